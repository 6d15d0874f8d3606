// Closing a quote's old signing link once the quote is signed in person, so that the customer
// cannot sign it as well. It runs after the signature is stored and never undoes it: what went
// wrong is only told.
import type { SigningSettings } from '../../../core/records';
import type { ToastKind } from '../../../state/app-store';
import { alsoSignedOnlineNotice, linkNotClosedNotice, signedInPersonPath } from './online-signing';
import { callSigningService, SigningServiceError } from './signing-service';

export type ClosingNotice = { text: string; kind: ToastKind };

// Null when the link is closed; never throws.
export async function closeLinkSignedInPerson(
  signing: SigningSettings,
  quoteNumber: string,
  requestId: string,
  signedAt: string,
): Promise<ClosingNotice | null> {
  try {
    await callSigningService(signing, signedInPersonPath(requestId), 'POST', { signedAt });
    return null;
  } catch (error) {
    if (error instanceof SigningServiceError && error.code === 'already_signed') {
      return { text: alsoSignedOnlineNotice(quoteNumber), kind: 'info' };
    }
    const reason = error instanceof Error ? error.message : '';
    return { text: linkNotClosedNotice(quoteNumber, reason), kind: 'error' };
  }
}
