// Times the catalogue browser of the order library in the real desktop program,
// over a library of the published catalogue's volume: 1,643 synthetic
// catalogue rows plus 500 items entered by hand (and the rows this build
// ships, merged in as at every load). Each figure runs from the user's event to
// the last change of the page with its layout done, medians over several runs.
//
// The synthetic rows reach the page as stored items of order-library.json: the
// list the screen receives is the same either way, and the program needs no
// way in for test data. Needs a build whose side bar opens the library screen.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { coreBundle } from '../../e2e/desktop/core-bundle.mjs';
import { startHost } from '../../e2e/desktop/harness.mjs';
import { generateDataFolder } from '../repository/generate.mjs';
import { machineLoad, median } from '../stats.mjs';

const HAND_MADE = Number(process.env.ITEMS ?? 500);
const RUNS = Number(process.env.RUNS ?? 7);

// Defines window.__benchSettle(action): runs the action and resolves, once the
// page has been quiet for a while, with the milliseconds from the action to
// the end of the last change (layout included).
function installProbe() {
  window.__benchSettle = (action) =>
    new Promise((resolve) => {
      let last = 0;
      const observer = new MutationObserver(() => {
        void document.body.offsetHeight;
        last = performance.now();
      });
      observer.observe(document.body, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
      const start = performance.now();
      action();
      void document.body.offsetHeight;
      last = Math.max(last, performance.now());
      let quietSince = performance.now();
      let seen = last;
      const check = () => {
        if (last !== seen) {
          seen = last;
          quietSince = performance.now();
        }
        if (performance.now() - quietSince > 150) {
          observer.disconnect();
          resolve(last - start);
        } else setTimeout(check, 10);
      };
      setTimeout(check, 10);
    });
}

async function settle(browser, script, ...args) {
  return browser.executeAsync(
    (body, params, done) => {
      const action = new Function('params', body);
      window.__benchSettle(() => action(params)).then(done);
    },
    script,
    args,
  );
}

const clickButtonScript = `
  const wanted = params[0];
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === wanted);
  if (!button) throw new Error('no button ' + wanted);
  button.click();
`;
// The n-th chip of the brand row (0-based).
const clickBrandScript = `
  const row = [...document.querySelectorAll('[role="group"]')].find(
    (group) => group.textContent.startsWith('品牌'),
  );
  row.querySelectorAll('button')[params[0]].click();
`;
const toggleInactiveScript = `
  const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === '顯示停用品項');
  label.querySelector('input').click();
`;
// Typing as an input event, the way React hears a keystroke.
const typeScript = `
  const box = document.querySelector('input[placeholder="搜尋工廠、品牌、系列、品號、色號…"]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(box, params[0]);
  box.dispatchEvent(new Event('input', { bubbles: true }));
`;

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

const code = await coreBundle();
globalThis.window = globalThis;
vm.runInThisContext(code);
const core = globalThis.vcmCore;

const work = await mkdtemp(path.join(tmpdir(), 'vcm-bench-library-'));
const root = path.join(work, 'data');
await generateDataFolder(core, root, 0);
const stamp = '2026-09-01T02:00:00.000Z';
const catalogue = core.mergeCatalogue([], core.syntheticCatalogue());
const items = [...handMadeItems(HAND_MADE, stamp), ...catalogue];
await writeFile(
  path.join(root, 'order-library.json'),
  core.toJsonText({ schemaVersion: 1, items, updatedAt: stamp }),
);

const host = await startHost();
try {
  const { browser } = host;
  const preset = await host.invoke('automation:preset_folder_pick', { path: root });
  if (!preset.ok) throw new Error(preset.error);
  await (await browser.$('button=選擇資料夾…')).click();
  await (await browser.$('button=下單資料庫')).waitForDisplayed({ timeout: 60000 });
  await browser.execute(installProbe);

  // The first opening also sorts the library for the screen; every opening regroups it.
  // The floor: switching to the customers screen, a small view, on the same machine and load.
  const floors = [];
  const opens = [];
  const brandPicks = [];
  const inactive = [];
  const searches = [];
  const clears = [];
  for (let run = 0; run < RUNS; run++) {
    floors.push(await settle(browser, clickButtonScript, '客戶'));
    opens.push(await settle(browser, clickButtonScript, '下單資料庫'));
    await browser.$('[role="group"]').waitForExist({ timeout: 10000 });
    brandPicks.push(await settle(browser, clickBrandScript, 1));
    brandPicks.push(await settle(browser, clickBrandScript, 0));
    inactive.push(await settle(browser, toggleInactiveScript));
    inactive.push(await settle(browser, toggleInactiveScript));
    searches.push(await settle(browser, typeScript, 's'));
    clears.push(await settle(browser, typeScript, ''));
  }
  const shown = await browser.execute(() =>
    [...document.querySelectorAll('[role="group"] button')]
      .slice(0, 3)
      .map((b) => b.textContent)
      .join(', '),
  );

  const line = (what, values, goal) =>
    console.log(
      `  ${what}: median ${median(values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms` +
        (goal ? `  (goal < ${goal} ms, ratio ${(median(values) / goal).toFixed(2)})` : ''),
    );
  console.log(
    `order library browser benchmark: ${catalogue.length} synthetic catalogue rows + ${HAND_MADE} hand-made items, ${RUNS} runs; load ${machineLoad()}`,
  );
  console.log(`  brand row starts: ${shown}`);
  line('floor: switching to the customers screen', floors);
  line('opening the library (browser over all brands)', opens, 100);
  console.log(`  opening the library / floor: ${(median(opens) / median(floors)).toFixed(2)}`);
  line('picking a brand', brandPicks);
  line('showing or hiding retired items (regroups all)', inactive);
  line('first search letter (browser to table)', searches);
  line('clearing the search (table back to browser)', clears);
} finally {
  await host.stop();
  await rm(work, { recursive: true, force: true });
}
