import { useCallback, useState } from 'react';

// A list of thousands (cases, customers) would make every keystroke rebuild thousands of rows.
// Only the first page is built; the next comes when the marker after it scrolls into sight. A
// page without IntersectionObserver gets everything at once.
export function useGrowingSlice<T>(items: readonly T[], pageSize: number) {
  const canGrow = typeof IntersectionObserver !== 'undefined';
  const [grown, setGrown] = useState({ items, count: pageSize });
  // A new list starts again from its first page.
  const count = grown.items === items ? grown.count : pageSize;
  const shown = canGrow && items.length > count ? items.slice(0, count) : items;
  const hasMore = shown.length < items.length;
  // Observing again after each page also catches a marker that is still in sight.
  const markerRef = useCallback(
    (marker: Element | null) => {
      if (!marker) return;
      const observer = new IntersectionObserver((seen) => {
        if (seen.some((entry) => entry.isIntersecting)) {
          setGrown({ items, count: count + pageSize });
        }
      });
      observer.observe(marker);
      return () => observer.disconnect();
    },
    [items, count, pageSize],
  );
  return { shown, hasMore, markerRef };
}

// A first page that just fills the window, for rows at least `rowHeight` pixels high: every row
// built on a keystroke costs time, and rows below the window are not seen until a scroll.
export const rowsToFill = (rowHeight: number): number =>
  Math.max(12, Math.ceil(window.innerHeight / rowHeight) + 2);
