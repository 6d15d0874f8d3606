// Times the quote editor and its catalogue picker in the real desktop program,
// over a library of the published catalogue's volume (1,643 synthetic
// catalogue rows plus 500 items entered by hand, and the rows this build ships)
// and a case whose draft quote has 40 lines: a keystroke in the picker's
// search, opening the picker's browser over all brands, one edit of a line.
// Each figure runs from the user's event to the last change of the page with
// its layout done, medians over several runs.
//
// As in the library browser benchmark, the synthetic rows reach the page as
// stored items of order-library.json. The program reloads the folder after
// every save and sorts the picker's candidates once per load, so each run
// reloads the page to time a first opening as well as a repeated one.
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { loadCore } from '../../e2e/desktop/core-bundle.mjs';
import { startHost } from '../../e2e/desktop/harness.mjs';
import { clickButtonScript, installProbe, settle } from '../page-probe.mjs';
import { machineLoad, median } from '../stats.mjs';
import { libraryFolder } from './library-folder.mjs';

const HAND_MADE = Number(process.env.ITEMS ?? 500);
const LINES = Number(process.env.LINES ?? 40);
const RUNS = Number(process.env.RUNS ?? 7);
const EDITS_PER_RUN = 8;
// Typed in full width, as a Chinese keyboard gives it; narrows from every
// synthetic row to a handful.
const QUERY = 'Ｓ２－１２';
// The address opens the editor on this case, on its quotes tab.
const caseId = 'VSC-20260910-0001';

// Typing as an input event, the way React hears a keystroke.
const typeScript = `
  const box = document.querySelector(params[0]);
  if (!box) throw new Error('no field ' + params[0]);
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(box, params[1]);
  box.dispatchEvent(new Event('input', { bubbles: true }));
`;
const searchBox = '.quote-picker input[type="search"]';
const titleBox = '[role="dialog"] .ui-field:first-child input';
const quantityOf = (line) =>
  `ul[aria-label="報價品項"] > li:nth-child(${line + 1}) input[aria-label^="品項數量 "]`;

const rooms = ['客廳', '主臥', '次臥', '書房', '餐廳', '和室', '兒童房', '更衣室'];
const curtainTypes = ['double', 'roller', 'roman', 'zebra', 'honeycomb'];

// One window per line, each line priced, with the totals a save would have stored.
function caseWithQuote(core, customerId, stamp) {
  const windows = Array.from({ length: LINES }, (_, i) =>
    core.newCaseWindow({
      code: `W${i + 1}`,
      name: `${rooms[i % rooms.length]}窗`,
      room: rooms[i % rooms.length],
      curtainType: curtainTypes[i % curtainTypes.length],
      widthCm: 90 + ((i * 37) % 300),
      heightCm: 120 + ((i * 53) % 160),
      quantity: 1 + (i % 2),
    }),
  );
  let record = core.newCaseRecord(
    { id: caseId, customerId, title: '整棟窗簾工程', status: 'measured', windows },
    stamp,
  );
  record = { ...record, windowOrderItems: core.expandOrderItems(windows) };
  const draft = core.newQuote(record, core.builtInQuoteDefaults, true, new Date(stamp));
  const items = draft.items.map((item, i) => {
    const unitPrice = 1000 + i * 50;
    return { ...item, unitPrice, lineTotal: item.quantity * unitPrice };
  });
  const subtotal = items.reduce((sum, item) => sum + item.lineTotal, 0);
  const taxAmount = Math.round((subtotal * draft.taxRateBasisPoints) / 10_000);
  const quote = { ...draft, items, subtotal, taxAmount, total: subtotal + taxAmount };
  return core.upsertQuote(record, quote);
}

const core = await loadCore();

const { work, root, stamp, catalogue } = await libraryFolder(core, 'picker', HAND_MADE);
const customer = core.newCustomer({
  id: 'c-bench',
  name: '林先生',
  createdAt: stamp,
  updatedAt: stamp,
});
await writeFile(
  path.join(root, 'customers.json'),
  core.toJsonText({ schemaVersion: 1, customers: [customer], updatedAt: stamp }),
);
const caseFolder = path.join(root, 'cases', `${caseId}_${customer.name}`);
await mkdir(caseFolder, { recursive: true });
await writeFile(
  path.join(caseFolder, 'case.json'),
  core.toJsonText(caseWithQuote(core, customer.id, stamp)),
);

const host = await startHost();
try {
  const { browser } = host;
  const preset = await host.invoke('automation:preset_folder_pick', { path: root });
  if (!preset.ok) throw new Error(preset.error);
  await (await browser.$('button=選擇資料夾…')).click();
  await (await browser.$('nav[aria-label="主選單"]')).waitForDisplayed({ timeout: 60000 });

  const editorOpens = [];
  const firstOpens = [];
  const opens = [];
  const keystrokes = [];
  const edits = [];
  const floors = [];
  let matches = '';
  for (let run = 0; run < RUNS; run++) {
    // A fresh load: the program reopens the folder it remembers.
    await browser.url(`app://localhost/?view=case&tab=${encodeURIComponent('報價')}`);
    await (await browser.$('button=編輯')).waitForClickable({ timeout: 60000 });
    await browser.execute(installProbe);
    editorOpens.push(await settle(browser, clickButtonScript, '編輯'));
    await (await browser.$(quantityOf(LINES - 1))).waitForExist({ timeout: 10000 });

    firstOpens.push(await settle(browser, clickButtonScript, '＋ 從窗材資料庫選擇'));
    await settle(browser, clickButtonScript, '取消選材');
    for (let i = 0; i < 2; i++) {
      opens.push(await settle(browser, clickButtonScript, '＋ 從窗材資料庫選擇'));
      await settle(browser, clickButtonScript, '取消選材');
    }

    await settle(browser, clickButtonScript, '＋ 從窗材資料庫選擇');
    for (let i = 1; i <= QUERY.length; i++) {
      keystrokes.push(await settle(browser, typeScript, searchBox, QUERY.slice(0, i)));
    }
    matches = await browser.$('.quote-picker__notice').getText();
    for (let i = QUERY.length - 1; i >= 0; i--) {
      keystrokes.push(await settle(browser, typeScript, searchBox, QUERY.slice(0, i)));
    }
    await settle(browser, clickButtonScript, '取消選材');

    for (let i = 0; i < EDITS_PER_RUN; i++) {
      const line = (run * EDITS_PER_RUN + i * 5) % LINES;
      edits.push(await settle(browser, typeScript, quantityOf(line), String(3 + ((run + i) % 5))));
    }
    // The floor: a letter in the quote's title, which draws no line again.
    for (let i = 0; i < EDITS_PER_RUN; i++) {
      floors.push(
        await settle(
          browser,
          typeScript,
          titleBox,
          `整棟窗簾工程${'甲乙丙'.slice(0, 1 + (i % 3))}`,
        ),
      );
    }
    await settle(browser, clickButtonScript, '取消');
  }

  const ms = (value) => `${value.toFixed(1)} ms`;
  const line = (what, values, goal) =>
    console.log(
      `  ${what}: median ${ms(median(values))}, max ${ms(Math.max(...values))}` +
        (goal ? `  (goal < ${goal} ms, ratio ${(median(values) / goal).toFixed(2)})` : ''),
    );
  console.log(
    `quote picker benchmark: ${catalogue.length} synthetic catalogue rows + ${HAND_MADE} hand-made items, a quote of ${LINES} lines, ${RUNS} runs; load ${machineLoad()}`,
  );
  console.log(`  search ${QUERY} shows: ${matches.split('。')[0]}`);
  line('opening the quote editor', editorOpens);
  line('first opening of the picker after a load (browser over all brands)', firstOpens, 100);
  line('opening the picker again (browser over all brands)', opens, 100);
  line(`keystroke in the picker's search (${keystrokes.length} keys)`, keystrokes, 16);
  // Per key, so a slow step (browser to rows, rows to browser) stands out.
  const keys = QUERY.length * 2;
  const perKey = Array.from({ length: keys }, (_, i) => {
    const typed = i < QUERY.length ? QUERY.slice(0, i + 1) : QUERY.slice(0, keys - 1 - i);
    const values = keystrokes.filter((_, k) => k % keys === i);
    return `${typed || '(empty)'} ${median(values).toFixed(0)}`;
  });
  console.log(`    medians by key, typing then erasing (ms): ${perKey.join(', ')}`);
  line(`one edit of a line in the ${LINES}-line quote (${edits.length} edits)`, edits, 16);
  line("floor: a letter in the quote's title", floors);
  console.log(`  line edit / floor: ${(median(edits) / median(floors)).toFixed(2)}`);
} finally {
  await host.stop();
  await rm(work, { recursive: true, force: true });
}
