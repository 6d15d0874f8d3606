// Traditional Chinese sort order for the catalogue and the library. The collator is made on first
// use: building it loads ICU's collation tables, which the first screen never needs.
let collator: Intl.Collator | undefined;

export function compareText(a: string, b: string): number {
  collator ??= new Intl.Collator('zh-Hant-TW');
  return collator.compare(a, b);
}
