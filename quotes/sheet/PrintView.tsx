import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import type { CaseRecord } from '../../core/records';
import type { CaseRepository } from '../../core/repository';
import { printPage } from '../../platform/print';
import { useStore } from '../../state/AppProvider';
import { Button } from '../../ui';
import { type Quote, quoteDefaultsOf } from '../quote';
import { QuoteSheet } from './QuoteSheet';

export type PrintViewProps = {
  quote: Quote;
  record: CaseRecord;
  customerName: string;
  customerPhone: string;
  onClose: () => void;
};

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : '';

// The signature picture of a signed quote, read from the case folder when the view opens and
// released when it closes or shows another quote. A picture that cannot be found stays blank.
function useSignatureUrl(
  repo: CaseRepository | null,
  caseId: string,
  imagePath: string | undefined,
): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    setUrl(null);
    if (!repo || !imagePath) return;
    let isCurrent = true;
    let made: string | null = null;
    const load = async () => {
      const folder = await repo.findCaseFolder(caseId);
      const bytes = folder === null ? null : await repo.readCaseFile(folder, imagePath);
      if (!bytes || !isCurrent) return;
      made = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'image/png' }));
      setUrl(made);
    };
    load().catch(() => {});
    return () => {
      isCurrent = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [repo, caseId, imagePath]);
  return url;
}

// The sheet on screen exactly as it prints, over everything; printing shows only the sheet.
export function PrintView({ quote, record, customerName, customerPhone, onClose }: PrintViewProps) {
  const { settings, logoUrl, repo, notify } = useStore();
  const signatureUrl = useSignatureUrl(repo, record.id, quote.signature?.imagePath);
  const [isPrinting, setIsPrinting] = useState(false);

  const print = async () => {
    setIsPrinting(true);
    try {
      await printPage();
    } catch (error) {
      const reason = messageOf(error);
      notify(`無法列印${reason ? `：${reason}` : ''}`, 'error');
    } finally {
      setIsPrinting(false);
    }
  };

  return createPortal(
    <div className="print-view" role="dialog" aria-modal="true" aria-label={`列印 ${quote.number}`}>
      <div className="print-view__bar">
        <p className="print-view__hint">列印時選「儲存為 PDF」即可得到 PDF 檔。</p>
        <div className="print-view__buttons">
          <Button variant="secondary" onClick={onClose}>
            關閉
          </Button>
          <Button variant="primary" disabled={isPrinting} onClick={() => void print()}>
            列印／另存 PDF
          </Button>
        </div>
      </div>
      <div className="print-view__paper">
        <QuoteSheet
          quote={quote}
          record={record}
          customerName={customerName}
          customerPhone={customerPhone}
          companyName={settings?.companyName ?? ''}
          defaults={quoteDefaultsOf(settings)}
          logoUrl={logoUrl}
          signatureUrl={signatureUrl}
        />
      </div>
    </div>,
    document.body,
  );
}
