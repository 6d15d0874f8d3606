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
};

export function statusNotice(status: string): string {
  return Object.hasOwn(statusNotices, status) ? (statusNotices[status] as string) : status;
}

export function signedNotice(quoteNumber: string, signedAt: string): string {
  return `${quoteNumber} 客戶已於 ${new Date(signedAt).toLocaleString('zh-TW')} 線上簽署`;
}

// The case's quotes with one replaced, for an immediate save.
export function quotesWith(draft: CaseRecord, quote: Quote): Quote[] {
  return (draft.quotes ?? []).map((existing) => (existing.id === quote.id ? quote : existing));
}
