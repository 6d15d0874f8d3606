// When two phone texts name the same line, and when a search is a phone number: people type
// "0912-345-678", "0912 345 678", "+886 912 345 678" or "０９１２３４５６７８" for one phone.

export type PhoneNumber = {
  // The digits of the number in the domestic form ("0912345678"); empty when it has none.
  main: string;
  // The digits after an extension marker ("#123", "分機 123", "ext. 123", "轉123"); often empty.
  extension: string;
};

// Read left to right, so "ext" is taken whole before its "x" could be; a lone "x" marks an
// extension only right after a digit ("1234 x56").
const extensionMarker = /#|分機|內線|轉|ext(?:ension)?\.?|(?<=\d\s*)x/i;

// Written inside a number, never part of it.
const separators = /[\s\-‐‑‒–—―−.()]/g;

// 886 without its "+" is the country code only with a whole Taiwanese number after it (eight or
// nine digits without the leading 0); a shorter run such as "8861-2345" is a local number.
const bareCountryCode = /^886\d{8,9}$/;

function domestic(main: string): string {
  const compact = main.replace(/[^\d+]/g, '');
  const digits = compact.replace(/\+/g, '');
  let national: string;
  if (compact.startsWith('+886')) national = digits.slice(3);
  else if (bareCountryCode.test(digits)) national = digits.slice(3);
  else return digits;
  if (national === '') return '';
  // "+886 (0)2 2700 1234" already carries the 0 that the country code stands for.
  return national.startsWith('0') ? national : `0${national}`;
}

// The number's text and the extension's text, NFKC-folded so that full-width digits and signs
// are plain ones.
function split(text: string): { number: string; extension: string } {
  // A hand-edited book may hold anything in place of a phone.
  if (typeof text !== 'string') return { number: '', extension: '' };
  const folded = text.normalize('NFKC');
  const marker = folded.match(extensionMarker);
  if (marker?.index === undefined) return { number: folded, extension: '' };
  return {
    number: folded.slice(0, marker.index),
    extension: folded.slice(marker.index + marker[0].length),
  };
}

export function readPhone(text: string): PhoneNumber {
  const { number, extension } = split(text);
  return { main: domestic(number), extension: extension.replace(/\D/g, '') };
}

export const phoneDigits = (text: string): string => readPhone(text).main;

// The same line when the numbers agree and the extensions do too, or one of the two names no
// extension: "02-2700-1234" is the switchboard of "02-2700-1234 #12". Two extensions that
// differ are two people. A phone without digits is nobody's, so it is never the same as another.
export function samePhone(a: string, b: string): boolean {
  const first = readPhone(a);
  const second = readPhone(b);
  if (first.main === '' || first.main !== second.main) return false;
  return first.extension === '' || second.extension === '' || first.extension === second.extension;
}

// Fewer digits than this would find half the book.
export const phoneQueryLength = 4;

// The digits a search is looking for when it is a phone number or part of one ("345678",
// "0912 345", "＋886 912"); null when the search is anything else.
export function phoneQuery(searchText: string): string | null {
  const cleaned = searchText.normalize('NFKC').replace(separators, '');
  if (!/^\+?\d+$/.test(cleaned)) return null;
  const digits = domestic(cleaned);
  return digits.length >= phoneQueryLength ? digits : null;
}

// What a phone query is looked for in: the number in its domestic form and, when it was typed
// otherwise, its digits as typed ("886912…"). The extension is not searched.
export function phoneSearchDigits(text: string): readonly string[] {
  const { number } = split(text);
  const main = domestic(number);
  if (main === '') return [];
  const typed = number.replace(/\D/g, '');
  return typed === main ? [main] : [main, typed];
}

export const phoneHas = (searched: readonly string[], query: string): boolean =>
  searched.some((digits) => digits.includes(query));
