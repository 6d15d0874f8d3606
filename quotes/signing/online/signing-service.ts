// The client side of the online signing service: the one place that talks to it, so that the
// key is added to requests here and never leaves in a message.
import type { QuoteItem, Settings, SigningSettings } from '../../../core/records';
import { consentTerms, type Quote, quoteDefaultsOf } from '../../quote';

export type SigningMethod = 'GET' | 'POST' | 'DELETE';

// A refusal or a broken reply of the service; its message is meant for the user, its code (the
// reply's `error`, empty when none) for the caller that must tell refusals apart.
export class SigningServiceError extends Error {
  override name = 'SigningServiceError';
  constructor(
    message: string,
    readonly code = '',
  ) {
    super(message);
  }
}

const refusals: Record<string, string> = {
  unauthorized: '簽署服務拒絕金鑰',
  not_found: '找不到簽署請求',
  already_signed: '已簽署，無法撤銷',
};

export function signingAddress(serviceUrl: string, path: string): string {
  return (serviceUrl.endsWith('/') ? serviceUrl.slice(0, -1) : serviceUrl) + path;
}

async function replyBody(response: Response): Promise<Record<string, unknown>> {
  try {
    const parsed: unknown = JSON.parse(await response.text());
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)
      ? (parsed as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

// The web client's own words ("Failed to fetch", "Load failed") inside a sentence that says what
// could not be reached, less anything that could carry the key: no client is known to echo
// request headers, but a message shown to the user is not the place to find out.
function connectionMessage(error: unknown, apiKey: string): string {
  const raw = error instanceof Error ? error.message : String(error ?? '');
  const text = apiKey ? raw.split(apiKey).join('…') : raw;
  return text ? `無法連線到簽署服務（${text}）` : '無法連線到簽署服務';
}

const loopbackHosts = new Set(['127.0.0.1', 'localhost', '[::1]']);

// The key goes in every request, so it travels only encrypted: https, or plain http to this
// computer itself (a service run beside the program, or a test's).
export const insecureServiceMessage = '簽署服務位址必須以 https:// 開頭';

function carriesKeySafely(address: string): boolean {
  try {
    const url = new URL(address);
    return (
      url.protocol === 'https:' || (url.protocol === 'http:' && loopbackHosts.has(url.hostname))
    );
  } catch {
    return false;
  }
}

export async function callSigningService(
  signing: SigningSettings,
  path: string,
  method: SigningMethod = 'GET',
  body?: unknown,
): Promise<Record<string, unknown>> {
  const address = signingAddress(signing.serviceUrl, path);
  if (!carriesKeySafely(address)) throw new SigningServiceError(insecureServiceMessage);
  let response: Response;
  try {
    response = await fetch(address, {
      method,
      headers: {
        authorization: `Bearer ${signing.apiKey}`,
        'content-type': 'application/json',
      },
      body: body === undefined ? undefined : JSON.stringify(body),
      // The service never needs this folder's cookies or a login of the browser.
      credentials: 'omit',
      cache: 'no-store',
    });
  } catch (error) {
    throw new SigningServiceError(connectionMessage(error, signing.apiKey));
  }
  const reply = await replyBody(response).catch(() => ({}) as Record<string, unknown>);
  if (response.status < 200 || response.status > 299) {
    const code = typeof reply.error === 'string' ? reply.error : '';
    throw new SigningServiceError(
      Object.hasOwn(refusals, code)
        ? (refusals[code] as string)
        : `簽署服務錯誤（${response.status}）`,
      code,
    );
  }
  return reply;
}

export type SignRequestPayload = {
  company: {
    name: string;
    phone?: string;
    address?: string;
    taxId?: string;
    bankInfo?: string;
  };
  customerName: string;
  caseId: string;
  // The quote as the customer reads it: its own fields, each line reduced to what is printed.
  quote: Pick<
    Quote,
    | 'number'
    | 'title'
    | 'discount'
    | 'taxRateBasisPoints'
    | 'subtotal'
    | 'taxAmount'
    | 'total'
    | 'validUntil'
    | 'paymentTerms'
    | 'notes'
  > & {
    items: Pick<QuoteItem, 'name' | 'spec' | 'unit' | 'quantity' | 'unitPrice' | 'lineTotal'>[];
  };
  terms: string[];
};

// Built key by key, in the order the service documents, so that the JSON text has that order.
export function signRequestPayload(
  settings: Pick<Settings, 'companyName' | 'quoteDefaults'>,
  caseId: string,
  customerName: string,
  quote: Quote,
): SignRequestPayload {
  const company: SignRequestPayload['company'] = { name: settings.companyName };
  if (settings.quoteDefaults) {
    const defaults = quoteDefaultsOf(settings);
    company.phone = defaults.phone;
    company.address = defaults.address;
    company.taxId = defaults.taxId;
    company.bankInfo = defaults.bankInfo;
  }
  return {
    company,
    customerName,
    caseId,
    quote: {
      number: quote.number,
      title: quote.title,
      items: quote.items.map((item) => ({
        name: item.name,
        spec: item.spec,
        unit: item.unit,
        quantity: item.quantity,
        unitPrice: item.unitPrice,
        lineTotal: item.lineTotal,
      })),
      discount: quote.discount,
      taxRateBasisPoints: quote.taxRateBasisPoints,
      subtotal: quote.subtotal,
      taxAmount: quote.taxAmount,
      total: quote.total,
      validUntil: quote.validUntil || null,
      paymentTerms: quote.paymentTerms,
      notes: quote.notes,
    },
    terms: [...consentTerms],
  };
}

export const invalidSignatureMessage = '簽署服務錯誤（回傳的簽名圖無效）';
export const maxSignatureBytes = 2 * 1024 * 1024;
const pngPrefix = 'data:image/png;base64,';
const pngSignature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

// The picture comes from another party and is written into the customer's folder, so only a
// PNG of sane size gets through; anything else is refused before a byte is written.
export function signatureBytes(dataUrl: unknown): Uint8Array {
  if (typeof dataUrl !== 'string' || !dataUrl.startsWith(pngPrefix)) {
    throw new SigningServiceError(invalidSignatureMessage);
  }
  const text = dataUrl.slice(pngPrefix.length);
  // Checked before decoding, so that a huge reply is not decoded just to be thrown away.
  if (text.length > Math.ceil(maxSignatureBytes / 3) * 4) {
    throw new SigningServiceError(invalidSignatureMessage);
  }
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    throw new SigningServiceError(invalidSignatureMessage);
  }
  const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
  const isPng = pngSignature.every((byte, i) => bytes[i] === byte);
  if (!isPng || bytes.length <= pngSignature.length || bytes.length >= maxSignatureBytes) {
    throw new SigningServiceError(invalidSignatureMessage);
  }
  return bytes;
}
