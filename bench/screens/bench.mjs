// Times the case screens of the real desktop program over a folder of 2,000
// cases: a keystroke in the case search, switching to the board, opening a
// case. Each figure runs from the user's event to the last change of the
// page with its layout done, medians over several runs.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { loadCore } from '../../e2e/desktop/core-bundle.mjs';
import { startHost } from '../../e2e/desktop/harness.mjs';
import { installProbe, settle } from '../page-probe.mjs';
import { generateDataFolder } from '../repository/generate.mjs';
import { machineLoad, median } from '../stats.mjs';

const COUNT = Number(process.env.CASES ?? 2000);
const RUNS = Number(process.env.RUNS ?? 7);

// Typing one character as an input event, the way React hears a keystroke.
const typeScript = `
  const box = document.querySelector('input[placeholder="搜尋案號、客戶、案名、地址…"]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(box, params[0]);
  box.dispatchEvent(new Event('input', { bubbles: true }));
`;
const clickScript = `
  const wanted = params[0];
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === wanted);
  button.click();
`;
const openFirstRowScript = `
  document.querySelector('tbody tr').click();
`;

async function writeCustomers(root) {
  const stamp = '2026-09-01T02:00:00.000Z';
  const customers = Array.from({ length: 300 }, (_, i) => ({
    id: `c-${i}`,
    name: `客戶${i}`,
    phone: `09${String(10000000 + i * 7919).slice(0, 8)}`,
    lineName: '',
    email: '',
    address: '',
    source: '',
    note: '',
    createdAt: stamp,
    updatedAt: stamp,
  }));
  await writeFile(
    path.join(root, 'customers.json'),
    `${JSON.stringify({ schemaVersion: 1, customers, updatedAt: stamp }, null, 2)}\n`,
  );
}

const core = await loadCore();

const work = await mkdtemp(path.join(tmpdir(), 'vcm-bench-screens-'));
const root = path.join(work, 'data');
await generateDataFolder(core, root, COUNT);
await writeCustomers(root);

const host = await startHost();
try {
  const { browser } = host;
  const preset = await host.invoke('automation:preset_folder_pick', { path: root });
  if (!preset.ok) throw new Error(preset.error);
  await (await browser.$('button=選擇資料夾…')).click();
  await (await browser.$('input[placeholder="搜尋案號、客戶、案名、地址…"]')).waitForDisplayed({
    timeout: 60000,
  });
  await browser.execute(installProbe);

  const keystrokes = [];
  const query = '客戶12';
  for (let run = 0; run < RUNS; run++) {
    for (let i = 1; i <= query.length; i++) {
      keystrokes.push(await settle(browser, typeScript, query.slice(0, i)));
    }
    for (let i = query.length - 1; i >= 0; i--) {
      keystrokes.push(await settle(browser, typeScript, query.slice(0, i)));
    }
  }

  const boards = [];
  const opens = [];
  for (let run = 0; run < RUNS; run++) {
    boards.push(await settle(browser, clickScript, '看板'));
    await settle(browser, clickScript, '清單');
    opens.push(await settle(browser, openFirstRowScript));
    await settle(browser, clickScript, '← 案件清單');
  }

  const line = (what, values, goal) =>
    console.log(
      `  ${what}: median ${median(values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms  (goal < ${goal} ms, ratio ${(median(values) / goal).toFixed(2)})`,
    );
  console.log(`case screens benchmark: ${COUNT} cases, ${RUNS} runs; load ${machineLoad()}`);
  line(`keystroke in the search (${keystrokes.length} keys)`, keystrokes, 16);
  line('switching to the board', boards, 100);
  line('opening a case from the list', opens, 50);
} finally {
  await host.stop();
  await rm(work, { recursive: true, force: true });
}
