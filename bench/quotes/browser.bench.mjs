// Times the catalogue browser of the order library in the real desktop program,
// over a library of the published catalogue's volume: 1,643 synthetic
// catalogue rows plus 500 items entered by hand (and the rows this build
// ships, merged in as at every load). Each figure runs from the user's event to
// the last change of the page with its layout done, medians over several runs.
//
// The synthetic rows reach the page as stored items of order-library.json: the
// list the screen receives is the same either way, and the program needs no
// way in for test data. Needs a build whose side bar opens the library screen.
import { rm } from 'node:fs/promises';
import { loadCore } from '../../e2e/desktop/core-bundle.mjs';
import { startHost } from '../../e2e/desktop/harness.mjs';
import { clickButtonScript, installProbe, settle } from '../page-probe.mjs';
import { machineLoad, median } from '../stats.mjs';
import { libraryFolder } from './library-folder.mjs';

const HAND_MADE = Number(process.env.ITEMS ?? 500);
const RUNS = Number(process.env.RUNS ?? 7);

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

const core = await loadCore();
const { work, root, catalogue } = await libraryFolder(core, 'library', HAND_MADE);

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
