// How the service's replies change a quote, and what the user is told about them.
import type { CaseRecord } from '../../../core/records';
import type { Quote, SignRequest, SignRequestStatus } from '../../quote';
import type { SignatureDetails } from '../store-signature';

// A reply that lacks what the client reads is a failure without a message of its own; the
// action then says what could not be done.
export class UnreadableReply extends Error {
  constructor() {
    super('');
  }
}

const textOf = (value: unknown): string => {
  if (typeof value !== 'string') throw new UnreadableReply();
  return value;
};

export function withNewSignRequest(
  quote: Quote,
  reply: Record<string, unknown>,
  now: string,
): Quote {
  const signRequest: SignRequest = {
    id: textOf(reply.id),
    url: textOf(reply.url),
    expiresAt: textOf(reply.expiresAt),
    status: 'pending',
    createdAt: now,
  };
  if (!signRequest.id || !signRequest.url) throw new UnreadableReply();
  return {
    ...quote,
    status: quote.status === 'draft' ? 'sent' : quote.status,
    signRequest,
    updatedAt: now,
  };
}

export type StatusReply =
  | { status: 'signed'; signature: SignatureDetails & { imageDataUrl: unknown } }
  // Kept as the service sent it, even a status this client does not know.
  | { status: string; signature: null };

export function readStatusReply(reply: Record<string, unknown>): StatusReply {
  const status = textOf(reply.status);
  const signature = reply.signature;
  if (status !== 'signed' || signature === null || typeof signature !== 'object') {
    return { status, signature: null };
  }
  const fields = signature as Record<string, unknown>;
  const terms = fields.acceptedTerms;
  if (!Array.isArray(terms) || !terms.every((term) => typeof term === 'string')) {
    throw new UnreadableReply();
  }
  const signedAt = textOf(fields.signedAt);
  if (Number.isNaN(Date.parse(signedAt))) throw new UnreadableReply();
  return {
    status,
    signature: {
      method: 'line',
      signerName: textOf(fields.signerName),
      signedAt,
      acceptedTerms: terms,
      imageDataUrl: fields.imageDataUrl,
    },
  };
}

export function withRequestStatus(quote: Quote, status: string, now: string): Quote {
  if (!quote.signRequest) return quote;
  return {
    ...quote,
    signRequest: { ...quote.signRequest, status: status as SignRequestStatus },
    updatedAt: now,
  };
}

const statusNotices: Record<string, string> = {
  pending: '客戶尚未簽署',
  expired: '簽署連結已過期，請重新產生',
  revoked: '簽署連結已撤銷',
  replaced: '已改為當面簽名',
};

export function statusNotice(status: string): string {
  return Object.hasOwn(statusNotices, status) ? (statusNotices[status] as string) : status;
}

export function signedNotice(quoteNumber: string, signedAt: string): string {
  return `${quoteNumber} 客戶已於 ${new Date(signedAt).toLocaleString('zh-TW')} 線上簽署`;
}

// A signed quote, or one whose link gave way to signing in person: the service has nothing left
// that may change it.
export function isSettled(quote: Pick<Quote, 'status' | 'signRequest'>): boolean {
  return quote.status === 'accepted' || quote.signRequest?.status === 'replaced';
}

// Our own service's operation beside the three of the protocol: the quote was signed in person,
// so the old link closes and tells the customer so.
export const signedInPersonPath = (requestId: string) =>
  `/v1/requests/${requestId}/signed-in-person`;

export function alsoSignedOnlineNotice(quoteNumber: string): string {
  return `${quoteNumber} 的客戶也已用 LINE 連結線上簽署；案件保留當面簽名，線上簽名不會存入。`;
}

export function linkNotClosedNotice(quoteNumber: string, reason: string): string {
  return `${quoteNumber} 已簽認，但舊的 LINE 簽署連結未能關閉：${reason || '無法連線到簽署服務'}。客戶若打開舊連結仍可簽署，程式不會再抓回該簽名。`;
}

// The case's quotes with one replaced, for an immediate save.
export function quotesWith(draft: CaseRecord, quote: Quote): Quote[] {
  return (draft.quotes ?? []).map((existing) => (existing.id === quote.id ? quote : existing));
}
