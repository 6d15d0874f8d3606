import { useRef } from 'react';
import type { CaseTabProps } from '../../../casework/editor/tab-props';
import { caseQuotes, nowStamp } from '../../../core/records';
import { useStore } from '../../../state/AppProvider';
import { consentTerms, type Quote } from '../../quote';
import { closeLinkSignedInPerson } from '../online/signed-in-person';
import { signatureFileName, signedCaseFields } from '../store-signature';
import { type CanvasToPng, InPersonSigningDialog } from './InPersonSigningDialog';

export type InPersonSigningProps = Pick<CaseTabProps, 'draft' | 'entry' | 'repo' | 'storeNow'> & {
  quote: Quote;
  onClose: () => void;
  toPng?: CanvasToPng;
};

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : '';

// The signing dialog of the quotes tab, and the storing of what it hands back: the picture goes
// into the folder first, then the case is stored at once so that it lists it.
export function InPersonSigning({
  quote,
  draft,
  entry,
  repo,
  storeNow,
  onClose,
  toPng,
}: InPersonSigningProps) {
  const { notify, settings } = useStore();
  const latest = useRef(draft);
  latest.current = draft;

  const store = async (signed: Quote, signerName: string, png: Uint8Array) => {
    let relativePath: string;
    try {
      relativePath = await repo.writeCaseFile(
        entry.folder,
        'attachments',
        signatureFileName(signed.number, signerName, 'in-person'),
        png,
      );
    } catch (error) {
      const reason = messageOf(error);
      notify(`無法存入簽名圖${reason ? `：${reason}` : ''}`, 'error', { lasting: true });
      return;
    }
    const now = nowStamp();
    const details = {
      method: 'in-person' as const,
      signerName,
      signedAt: now,
      acceptedTerms: [...consentTerms],
    };
    const picture = { relativePath, size: png.length };
    // The working copy's quote: its link is the one to close.
    const current = caseQuotes(latest.current).find((q) => q.id === signed.id) ?? signed;
    // A save that fails has been reported by the app state; the picture stays unlisted.
    if (!(await storeNow(signedCaseFields(latest.current, current, details, picture, now)))) return;
    notify(`${signed.number} 已簽認並存檔`);
    const request = current.signRequest;
    const signing = settings?.signing;
    // Not awaited: the dialog closes on the stored signature, whatever the service does.
    if (signing && request?.status === 'pending') {
      void closeLinkSignedInPerson(signing, signed.number, request.id, now).then((notice) => {
        if (notice) notify(notice.text, notice.kind, { lasting: true });
      });
    }
  };

  return <InPersonSigningDialog quote={quote} onConfirm={store} onClose={onClose} toPng={toPng} />;
}
