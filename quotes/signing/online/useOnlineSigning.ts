// The four online-signing actions of the quotes tab. Each call of the service ends in an
// immediate save of the case, so what the service holds and what the folder records stay close.
import { useRef, useState } from 'react';
import type { CaseTabProps } from '../../../casework/editor/tab-props';
import { caseQuotes, nowStamp } from '../../../core/records';
import { useStore } from '../../../state/AppProvider';
import type { Quote } from '../../quote';
import type { QuoteAction } from '../../quote-actions';
import { signatureFileName, signedCaseFields } from '../store-signature';
import {
  isSettled,
  quotesWith,
  readStatusReply,
  signedNotice,
  statusNotice,
  withNewSignRequest,
  withRequestStatus,
} from './online-signing';
import { callSigningService, signatureBytes, signRequestPayload } from './signing-service';

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : '';

// The prompt that follows shows the link anyway, so a refused or missing clipboard costs nothing.
async function copyText(text: string) {
  try {
    await navigator.clipboard?.writeText(text);
  } catch {}
}

const busyActions: ReadonlySet<QuoteAction> = new Set([
  '產生 LINE 簽署連結',
  '檢查簽署狀態',
  '撤銷連結',
]);

export type OnlineSigning = {
  handlersFor(quote: Quote): Partial<Record<QuoteAction, () => void>>;
  isDisabled(quote: Quote, action: QuoteAction): boolean;
};

type Props = Pick<CaseTabProps, 'draft' | 'entry' | 'repo' | 'storeNow' | 'customerName'>;

export function useOnlineSigning({
  draft,
  entry,
  repo,
  storeNow,
  customerName,
}: Props): OnlineSigning {
  const { settings, notify } = useStore();
  const [busyId, setBusyId] = useState<string | null>(null);
  // One call at a time: a ref, so that a second click in the same tick is already refused.
  const running = useRef(false);
  const latest = useRef(draft);
  latest.current = draft;
  const signing = settings?.signing;

  // The quote as the working copy holds it now, not as it was when the button was drawn.
  const current = (quote: Quote) =>
    caseQuotes(latest.current).find((existing) => existing.id === quote.id) ?? quote;

  async function run(quote: Quote, fallback: string, work: () => Promise<void>) {
    if (running.current) return;
    running.current = true;
    setBusyId(quote.id);
    try {
      await work();
    } catch (error) {
      notify(messageOf(error) || fallback, 'error');
    } finally {
      running.current = false;
      setBusyId(null);
    }
  }

  const storeQuote = (quote: Quote) => storeNow({ quotes: quotesWith(latest.current, quote) });

  function create(quote: Quote) {
    if (!settings || !signing) {
      notify('請先到設定頁啟用線上簽署', 'error');
      return;
    }
    void run(quote, '無法建立簽署連結', async () => {
      const payload = signRequestPayload(settings, latest.current.id, customerName, current(quote));
      const reply = await callSigningService(signing, '/v1/requests', 'POST', payload);
      const changed = withNewSignRequest(current(quote), reply, nowStamp());
      // A refused save has been reported already; a link the case does not record is not handed out.
      if (!(await storeQuote(changed))) return;
      const url = changed.signRequest?.url ?? '';
      await copyText(url);
      window.prompt('簽署連結已建立並複製，請貼到 LINE 傳給客戶：', url);
    });
  }

  function check(quote: Quote) {
    const request = quote.signRequest;
    if (!signing || !request || isSettled(current(quote))) return;
    void run(quote, '無法查詢簽署狀態', async () => {
      const reply = readStatusReply(
        await callSigningService(signing, `/v1/requests/${request.id}`),
      );
      // Signed in person while the service answered: that signature stays, and the closing of the
      // link has told the user about any second one.
      if (isSettled(current(quote))) {
        notify(statusNotice('replaced'));
        return;
      }
      if (!reply.signature) {
        if (await storeQuote(withRequestStatus(current(quote), reply.status, nowStamp()))) {
          notify(statusNotice(reply.status));
        }
        return;
      }
      const { imageDataUrl, ...details } = reply.signature;
      const bytes = signatureBytes(imageDataUrl);
      const wanted = signatureFileName(quote.number, details.signerName, 'line');
      const relativePath = await repo.writeCaseFile(entry.folder, 'attachments', wanted, bytes);
      const picture = { relativePath, size: bytes.length };
      const fields = signedCaseFields(latest.current, current(quote), details, picture, nowStamp());
      if (await storeNow(fields)) notify(signedNotice(quote.number, details.signedAt));
    });
  }

  function copy(quote: Quote) {
    const url = quote.signRequest?.url;
    if (!url) return;
    void copyText(url).then(() => {
      window.prompt('簽署連結：', url);
    });
  }

  function revoke(quote: Quote) {
    const request = quote.signRequest;
    if (!signing || !request || running.current) return;
    if (!window.confirm('撤銷後客戶打開連結會看到「連結已撤銷」。確定？')) return;
    void run(quote, '無法撤銷', async () => {
      await callSigningService(signing, `/v1/requests/${request.id}`, 'DELETE');
      if (await storeQuote(withRequestStatus(current(quote), 'revoked', nowStamp()))) {
        notify('已撤銷簽署連結');
      }
    });
  }

  return {
    handlersFor: (quote) => ({
      '產生 LINE 簽署連結': () => create(quote),
      檢查簽署狀態: () => check(quote),
      複製連結: () => copy(quote),
      撤銷連結: () => revoke(quote),
    }),
    isDisabled: (quote, action) => busyId === quote.id && busyActions.has(action),
  };
}
