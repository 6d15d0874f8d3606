// The order library both quote benchmarks load: the published catalogue's volume of synthetic
// rows plus items a shop entered by hand, stored as order-library.json of a fresh data folder.
import { mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { generateDataFolder } from '../repository/generate.mjs';

const types = ['track', 'fabric', 'sewing', 'system', 'motor'];
const suppliers = ['大明窗飾', '永泰布行', '宏昌軌道', '順發車縫', '立揚電機', '新光窗簾', ''];
const brands = ['南亞', '名家', 'APEX', '', '福樂', '雅緻'];
const families = ['遮光布', '紗簾', '蛇形軌道', '羅馬簾', '蜂巢簾', '馬達'];

// Items a shop enters by hand: every type, a few suppliers and brands, series
// of one to three segments, some retired.
function handMadeItems(count, stamp) {
  return Array.from({ length: count }, (_, i) => {
    const family = families[i % families.length];
    const depth = i % 3;
    const series = [family, `系列${i % 9}`, `款${i % 4}`].slice(0, depth + 1).join('／');
    const code = `H${String(i).padStart(4, '0')}`;
    return {
      id: `hand-${i}`,
      type: types[i % types.length],
      supplierName: suppliers[i % suppliers.length],
      brand: brands[i % brands.length],
      series,
      productName: `${family} ${code}`,
      productCode: code,
      colorCode: i % 4 === 0 ? `${code}-${i % 30}` : code,
      unit: ['才', '碼', '米', '組', '支'][i % 5],
      orderSpec: i % 2 === 0 ? '固定 2 倍\n打摺車縫' : '',
      note: '',
      publicListPrice: i % 5 === 0 ? null : 100 + (i % 40) * 10,
      publicListPriceUnit: '才',
      active: i % 25 !== 0,
      createdAt: stamp,
      updatedAt: stamp,
    };
  });
}

/** A data folder with no cases and that library; `work` holds it and is the caller's to remove. */
export async function libraryFolder(core, name, handMade) {
  const work = await mkdtemp(path.join(tmpdir(), `vcm-bench-${name}-`));
  const root = path.join(work, 'data');
  await generateDataFolder(core, root, 0);
  const stamp = '2026-09-01T02:00:00.000Z';
  const catalogue = core.mergeCatalogue([], core.syntheticCatalogue());
  const items = [...handMadeItems(handMade, stamp), ...catalogue];
  await writeFile(
    path.join(root, 'order-library.json'),
    core.toJsonText({ schemaVersion: 1, items, updatedAt: stamp }),
  );
  return { work, root, stamp, catalogue };
}
