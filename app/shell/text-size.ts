// The text size is a preference of this computer: kept in the web view's local storage, never in
// the data folder. Every length of the interface is in rem, so the root size scales it all.
export const textSizes = [
  { id: 'normal', label: '標準', rootPx: 16 },
  { id: 'large', label: '大', rootPx: 18 },
  { id: 'xlarge', label: '特大', rootPx: 20 },
] as const;

export type TextSize = (typeof textSizes)[number]['id'];

export const textSizeKey = 'vossara-case-manager:font-scale';
const fallback: TextSize = 'large';

const sizeOf = (id: string | null) => textSizes.find((size) => size.id === id);

export function readTextSize(): TextSize {
  try {
    return sizeOf(window.localStorage.getItem(textSizeKey))?.id ?? fallback;
  } catch {
    return fallback;
  }
}

export function applyTextSize(id: string): void {
  const size = sizeOf(id) ?? sizeOf(fallback);
  document.documentElement.style.fontSize = `${size?.rootPx ?? 18}px`;
  try {
    window.localStorage.setItem(textSizeKey, id);
  } catch {
    // Not remembered on this computer; the size still applies for now.
  }
}
