// What a signature changes in a case, however it was collected: the quote becomes accepted and
// keeps the signature, the picture is listed among the attachments, and the signed total becomes
// the quoted amount.
import {
  type CaseAttachment,
  type CaseRecord,
  caseQuotes,
  type QuoteSignature,
  randomUuid,
  type SignatureMethod,
} from '../../core/records';
import type { Quote } from '../quote';

// The file name and the attachment note tell at a glance how the customer signed.
const methodWords: Record<SignatureMethod, string> = {
  'in-person': '簽名',
  line: '線上簽名',
};

// The wanted name; the repository swaps out characters a file name cannot hold and numbers a
// name that is taken, while the signature keeps the name as typed.
export function signatureFileName(
  quoteNumber: string,
  signerName: string,
  method: SignatureMethod,
): string {
  return `${quoteNumber}_${methodWords[method]}_${signerName}.png`;
}

export function signatureNote(quoteNumber: string, method: SignatureMethod): string {
  return `${quoteNumber} ${methodWords[method]}`;
}

// Everything of the signature but where its picture ended up.
export type SignatureDetails = Omit<QuoteSignature, 'imagePath'>;

// The picture as the repository wrote it: "attachments/{final name}" and its byte count.
export type StoredPicture = { relativePath: string; size: number };

export type SignedCaseFields = Pick<CaseRecord, 'quotes' | 'quotedAmount' | 'attachments'>;

export function signedQuote(
  quote: Quote,
  details: SignatureDetails,
  imagePath: string,
  now: string,
): Quote {
  const signed: Quote = {
    ...quote,
    status: 'accepted',
    signature: { ...details, acceptedTerms: [...details.acceptedTerms], imagePath },
    updatedAt: now,
  };
  // The service has the request as signed too; a link opened later shows so.
  if (details.method === 'line' && quote.signRequest) {
    signed.signRequest = { ...quote.signRequest, status: 'signed' };
  }
  // A link still open no longer counts: no later check may bring a second signature over this one.
  if (details.method === 'in-person' && quote.signRequest?.status === 'pending') {
    signed.signRequest = { ...quote.signRequest, status: 'replaced' };
  }
  return signed;
}

// The fields to store at once. `draft` should be the working copy as it is after the picture was
// written, so that nothing changed meanwhile is lost.
export function signedCaseFields(
  draft: CaseRecord,
  quote: Quote,
  details: SignatureDetails,
  picture: StoredPicture,
  now: string,
): SignedCaseFields {
  const accepted = signedQuote(quote, details, picture.relativePath, now);
  const quotes = caseQuotes(draft);
  const at = quotes.findIndex((existing) => existing.id === quote.id);
  const attachment: CaseAttachment = {
    id: randomUuid(),
    relativePath: picture.relativePath,
    fileName: picture.relativePath.split('/').pop() ?? picture.relativePath,
    mimeType: 'image/png',
    size: picture.size,
    note: signatureNote(quote.number, details.method),
    createdAt: now,
  };
  return {
    quotes: at === -1 ? [...quotes, accepted] : quotes.with(at, accepted),
    // What the customer signed is the amount, whichever quote of the list it is.
    quotedAmount: accepted.total,
    attachments: [...draft.attachments, attachment],
  };
}
