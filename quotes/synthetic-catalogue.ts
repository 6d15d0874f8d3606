// A made-up catalogue with the published shape of the supplier data (brands, categories, row and
// line counts, price ranges), for tests that need volume. Not product data.
import type { CatalogueItem } from '../core/catalogue';

type Section = {
  brand: string;
  category: string;
  rows: number;
  lines: number;
  prices: [number, number] | null;
};

export const syntheticSections: readonly Section[] = [
  { brand: '海星', category: '實木百葉', rows: 10, lines: 2, prices: null },
  { brand: 'APEX', category: '捲簾', rows: 255, lines: 4, prices: [70, 280] },
  { brand: 'APEX', category: '風琴簾38mm', rows: 544, lines: 36, prices: [240, 480] },
  { brand: 'APEX', category: '木百葉', rows: 196, lines: 30, prices: [250, 340] },
  { brand: 'APEX', category: '鋁百葉25mm', rows: 63, lines: 1, prices: [160, 240] },
  { brand: 'APEX', category: '鋁百葉15mm', rows: 63, lines: 1, prices: [200, 280] },
  { brand: 'APEX', category: '鋁百葉50mm', rows: 56, lines: 2, prices: [240, 300] },
  { brand: 'APEX', category: '水紗簾', rows: 17, lines: 3, prices: [300, 360] },
  { brand: 'APEX', category: '柔絲百葉55mm', rows: 24, lines: 2, prices: [300, 400] },
  { brand: 'APEX', category: '樂活絲', rows: 15, lines: 1, prices: [520, 540] },
  { brand: 'APEX', category: '凡賽絲', rows: 20, lines: 2, prices: [340, 420] },
  { brand: 'APEX', category: '調光捲簾', rows: 283, lines: 3, prices: [158, 420] },
  { brand: 'APEX', category: 'UNI捲簾', rows: 52, lines: 1, prices: [133, 200] },
  { brand: 'APEX', category: 'UNI陽光捲簾', rows: 45, lines: 6, prices: [145, 193] },
];

// Rows of a section are spread over its lines in consecutive runs, as a spreadsheet lists them;
// a section with one line uses the bare category as its series.
export function syntheticCatalogue(): CatalogueItem[] {
  const rows: CatalogueItem[] = [];
  syntheticSections.forEach((section, sectionIndex) => {
    for (let i = 0; i < section.rows; i++) {
      const line = Math.floor((i * section.lines) / section.rows);
      const series = section.lines === 1 ? section.category : `${section.category}／線${line + 1}`;
      const productCode = `S${sectionIndex}-${i}`;
      const [low, high] = section.prices ?? [null, null];
      const price = i % 2 === 0 ? low : high;
      rows.push({
        id: `material-${(rows.length + 1).toString(16).padStart(24, '0')}`,
        brand: section.brand,
        series,
        productCode,
        colorCode: price !== null ? productCode : `${productCode}-51`,
        publicListPrice: price,
        priceUnit: price === null ? null : '才',
        sourceNotes: price !== null ? [`來源：測試型錄.pdf，PDF第${sectionIndex + 1}頁。`] : [],
        sourceWorkbook: '窗材品項資料庫_簡易版_v4.xlsx',
        sourceRow: rows.length + 2,
      });
    }
  });
  return rows;
}
