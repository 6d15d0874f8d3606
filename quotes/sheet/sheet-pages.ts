// How a quote sheet falls onto A4 pages. The web view of the desktop program does not repeat a
// table's headings on a new printed page, so the sheet is cut into pages here, each with its
// own headings, and every page prints as one sheet of paper.

// The measured heights of the sheet's parts, all in CSS pixels.
export type SheetHeights = {
  // The room for content on one page, inside the sheet's margins.
  page: number;
  // The company header and the three columns, on the first page only.
  lead: number;
  // The headings of the lines table, repeated on every page that holds lines.
  head: number;
  rows: number[];
  // The totals, the terms and the footer, each kept whole.
  tail: number[];
};

export type SheetPage = { rows: number[]; tail: number[] };

// Lines go onto a page while they fit, then the blocks after them; a part that does not fit
// starts the next page. A part taller than a page gets a page of its own rather than none.
export function paginateSheet(heights: SheetHeights): SheetPage[] {
  const pages: SheetPage[] = [{ rows: [], tail: [] }];
  let used = heights.lead;
  let isEmpty = true;
  const place = (height: number) => {
    if (!isEmpty && used + height > heights.page) {
      pages.push({ rows: [], tail: [] });
      used = 0;
    }
    used += height;
    isEmpty = false;
    return pages[pages.length - 1] as SheetPage;
  };
  heights.rows.forEach((height, i) => {
    const page = pages[pages.length - 1] as SheetPage;
    // A page's first line brings the headings with it.
    const needed =
      page.rows.length === 0 || used + height > heights.page ? height + heights.head : height;
    place(needed).rows.push(i);
  });
  heights.tail.forEach((height, i) => {
    place(height).tail.push(i);
  });
  return pages;
}

export const mmToPx = (mm: number) => (mm * 96) / 25.4;
