// The old edition's export as a shop with years of cases would have it: three rooms of three
// windows each, long notes, one customer to every four cases. Self-contained, so that it can
// also be sent into the page as it is.
export function exportText(count) {
  const records = [];
  for (let i = 1; i <= count; i++) {
    const rooms = Array.from({ length: 3 }, (_, r) => ({
      name: ['客廳', '主臥', '書房'][r],
      windows: Array.from({ length: 3 }, (_, w) => ({
        id: `w-${i}-${r}-${w}`,
        code: `W${String(r * 3 + w + 1).padStart(2, '0')}`,
        widthCm: 120 + w * 30,
        heightCm: 210,
        quantity: 1,
        requirement: { install: 'inside', operation: 'cord' },
        note: '需加裝遮光內襯，施工前再確認插座位置。'.repeat(8),
      })),
    }));
    records.push({
      id: `VSC-2023${String((i % 12) + 1).padStart(2, '0')}01-${String(i).padStart(5, '0')}`,
      status: 'closed',
      createdAt: '2023-06-01T02:00:00.000Z',
      updatedAt: '2023-06-02T02:00:00.000Z',
      internalNote: '客戶希望週末施工。'.repeat(20),
      estimate: {
        customer: {
          name: `客戶${i % 5000}`,
          phone: `09${String(i % 5000).padStart(8, '0')}`,
          area: '台北市',
        },
        rooms,
      },
    });
  }
  return JSON.stringify({ records });
}
