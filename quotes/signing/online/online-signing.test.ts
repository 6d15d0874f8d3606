import { describe, expect, test } from 'vitest';
import type { Quote, QuoteStatus } from '../../quote';
import { readStatusReply, UnreadableReply, withNewSignRequest } from './online-signing';

const quote = (status: QuoteStatus): Quote => ({
  id: 'q1',
  number: 'VSC-1-Q1',
  title: '',
  status,
  items: [],
  discount: 0,
  taxRateBasisPoints: 0,
  subtotal: 0,
  taxAmount: 0,
  total: 0,
  validUntil: null,
  paymentTerms: '',
  notes: '',
  signature: null,
  createdAt: '2026-09-10T02:00:00.000Z',
  updatedAt: '2026-09-10T02:00:00.000Z',
});
const now = '2026-09-11T02:00:00.000Z';
const reply = { id: 'r1', url: 'https://sign.example.test/r1', expiresAt: '2026-09-25' };

describe('withNewSignRequest', () => {
  test.each<[QuoteStatus, QuoteStatus]>([
    ['draft', 'sent'],
    ['sent', 'sent'],
  ])('a %s quote becomes %s with a pending request', (before, after) => {
    const changed = withNewSignRequest(quote(before), reply, now);
    expect(changed.status).toBe(after);
    expect(changed.signRequest).toEqual({ ...reply, status: 'pending', createdAt: now });
    expect(changed.updatedAt).toBe(now);
  });

  test.each([
    ['no id', { ...reply, id: undefined }],
    ['an empty link', { ...reply, url: '' }],
    ['a link that is not text', { ...reply, url: ['x'] }],
  ])('a reply with %s is unreadable', (_, given) => {
    expect(() => withNewSignRequest(quote('draft'), given, now)).toThrow(UnreadableReply);
  });
});

describe('readStatusReply', () => {
  const signature = {
    imageDataUrl: 'data:image/png;base64,AAAA',
    signerName: '王小姐',
    signedAt: '2026-09-12T06:30:00.000Z',
    acceptedTerms: ['a'],
  };

  test('a signed reply carries the signature as the service gave it, made online', () => {
    expect(readStatusReply({ status: 'signed', signature })).toEqual({
      status: 'signed',
      signature: { method: 'line', ...signature },
    });
  });

  test.each([
    ['a time that is no time', { ...signature, signedAt: 'gestern' }],
    ['no name', { ...signature, signerName: undefined }],
    ['terms that are not a list of texts', { ...signature, acceptedTerms: [1] }],
  ])('a signature with %s is unreadable', (_, given) => {
    expect(() => readStatusReply({ status: 'signed', signature: given })).toThrow(UnreadableReply);
  });

  test('any other status passes as it came, without a signature', () => {
    expect(readStatusReply({ status: 'expired', signature })).toEqual({
      status: 'expired',
      signature: null,
    });
    expect(() => readStatusReply({ state: 'pending' })).toThrow(UnreadableReply);
  });
});
