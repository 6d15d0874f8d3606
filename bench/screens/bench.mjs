// Times the screens of the real desktop program over a data folder of ten years of cases (see
// bench/repository/generate.mjs): a keystroke in the case search, switching to the board,
// opening a case; opening the schedule and a case from it; opening the customers and a keystroke
// in their search; opening quick measurement and a keystroke in its case search. Each figure
// runs from the user's event to the last change of the page with its layout done, medians over
// RUNS (default 7); a screen's first opening, which also loads its script, is shown apart.
// Also the web process's PSS once the folder is loaded, beside the size of the folder's JSON
// documents. CASES (default 2000) may list several sizes (CASES=2000,10000): each gets a program
// of its own, and the memory of the larger ones is held against the smallest.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { loadCore } from '../../e2e/desktop/core-bundle.mjs';
import { executable, startHost } from '../../e2e/desktop/harness.mjs';
import { installProbe, settle, settleOn } from '../page-probe.mjs';
import { documentBytes, generateDataFolder } from '../repository/generate.mjs';
import { programPids, webProcessMemory } from '../startup/memory.mjs';
import { machineLoad, median, recordFigure } from '../stats.mjs';

const SIZES = (process.env.CASES ?? '2000').split(',').map(Number);
const RUNS = Number(process.env.RUNS ?? 7);
// The web process's memory is read once it has stopped moving: what loading left behind is
// collected a while after the list is drawn.
const STEADY_MB = 2;
const STEADY_MS = 3000;
const GIVE_UP_MS = 20000;

const caseSearch = '搜尋案號、客戶、案名、地址…';
const customerSearch = '搜尋姓名、電話、LINE、地址…';
const measureSearch = '搜尋案號、客戶、電話、地址';

// Typing one character as an input event, the way React hears a keystroke.
const typeScript = `
  const box = document.querySelector('input[placeholder="' + params[0] + '"]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(box, params[1]);
  box.dispatchEvent(new Event('input', { bubbles: true }));
`;
const clickScript = `
  const wanted = params[0];
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === wanted);
  button.click();
`;
// The side bar's buttons; the cases button carries its count ("案件 (2000)").
const navigateScript = `
  const wanted = params[0];
  const buttons = document.querySelectorAll('nav[aria-label="主選單"] button');
  [...buttons].find((b) => b.textContent.trim().startsWith(wanted)).click();
`;
const clickFirstScript = `
  document.querySelector(params[0]).click();
`;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// PSS and RSS once the last STEADY_MS of readings stayed within STEADY_MB, and how long it took.
async function steadyMemory(program) {
  const start = performance.now();
  const readings = [];
  for (;;) {
    readings.push({ at: performance.now(), ...webProcessMemory(program) });
    const last = readings.at(-1).at;
    const pss = readings.filter((r) => r.at >= last - STEADY_MS).map((r) => r.pss);
    const spanned = last - readings[0].at >= STEADY_MS;
    const gaveUp = performance.now() - start > GIVE_UP_MS;
    if ((spanned && Math.max(...pss) - Math.min(...pss) < STEADY_MB) || gaveUp) {
      return { ...readings.at(-1), seconds: (performance.now() - start) / 1000, gaveUp };
    }
    await sleep(500);
  }
}
const megabytes = (bytes) => bytes / 1024 / 1024;

// Types `text` one character at a time and takes it back the same way.
async function typeAndErase(browser, placeholder, text) {
  const keys = [];
  for (let i = 1; i <= text.length; i++) {
    keys.push(await settle(browser, typeScript, placeholder, text.slice(0, i)));
  }
  for (let i = text.length - 1; i >= 0; i--) {
    keys.push(await settle(browser, typeScript, placeholder, text.slice(0, i)));
  }
  return keys;
}

// Opens a screen from the case list RUNS + 1 times; the first opening loads the screen's script.
async function openings(browser, button, selector) {
  const times = [];
  for (let run = 0; run <= RUNS; run++) {
    times.push(await settleOn(browser, selector, navigateScript, button));
    if (run < RUNS) await settle(browser, navigateScript, '案件');
  }
  return { first: times[0], again: times.slice(1) };
}

async function measureSize(core, count) {
  const work = await mkdtemp(path.join(tmpdir(), 'vcm-bench-screens-'));
  const root = path.join(work, 'data');
  try {
    const folder = await generateDataFolder(core, root, count);
    const documents = await documentBytes(root);
    const before = new Set(programPids(executable));
    const host = await startHost();
    try {
      const { browser } = host;
      const program = programPids(executable).find((pid) => !before.has(pid));
      const preset = await host.invoke('automation:preset_folder_pick', { path: root });
      if (!preset.ok) throw new Error(preset.error);
      await (await browser.$('button=選擇資料夾…')).click();
      await (await browser.$(`input[placeholder="${caseSearch}"]`)).waitForDisplayed({
        timeout: 120000,
      });
      const loaded = await steadyMemory(program);
      await browser.execute(installProbe);

      // Looked up as a shop looks up a regular: the customer with the most cases.
      const name = folder.busiest.name;
      const keystrokes = [];
      for (let run = 0; run < RUNS; run++) {
        keystrokes.push(...(await typeAndErase(browser, caseSearch, name)));
      }
      const boards = [];
      const opens = [];
      // The first case opened also loads the editor's script.
      for (let run = 0; run <= RUNS; run++) {
        if (run > 0) {
          boards.push(await settle(browser, clickScript, '看板'));
          await settle(browser, clickScript, '清單');
        }
        opens.push(await settleOn(browser, '.case-editor__back', clickFirstScript, 'tbody tr'));
        await settle(browser, clickScript, '← 案件清單');
      }

      const schedule = await openings(browser, '行程', 'section.schedule');
      const fromSchedule = [];
      const hasRows = await browser.execute(() => !!document.querySelector('.schedule-row__case'));
      for (let run = 0; hasRows && run < RUNS; run++) {
        if (run > 0) await settle(browser, navigateScript, '行程');
        fromSchedule.push(
          await settleOn(browser, '.case-editor__back', clickFirstScript, '.schedule-row__case'),
        );
        await settle(browser, clickScript, '← 案件清單');
      }
      await settle(browser, navigateScript, '案件');

      const customers = await openings(browser, '客戶', 'section.customers');
      const customerKeys = [];
      for (let run = 0; run < RUNS; run++) {
        customerKeys.push(...(await typeAndErase(browser, customerSearch, name)));
      }
      await settle(browser, navigateScript, '案件');

      const measure = await openings(browser, '快速丈量', '.measure');
      const measureKeys = [];
      for (let run = 0; run < RUNS; run++) {
        measureKeys.push(...(await typeAndErase(browser, measureSearch, name)));
      }
      await settle(browser, navigateScript, '案件');
      const visited = await steadyMemory(program);

      const bench = `screens ${count}`;
      console.log(
        `screens benchmark: ${count} cases, ${folder.customers} customers, ${RUNS} runs, medians; load ${machineLoad()}`,
      );
      const line = (figure, values, goal, extra = '') => {
        const value = median(values);
        console.log(
          `  ${figure}: median ${value.toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms${extra}  (goal ≤ ${goal} ms, ratio ${(value / goal).toFixed(2)})`,
        );
        recordFigure({ bench, figure, value, unit: 'ms', goal });
      };
      const steadyText = (m) =>
        m.gaveUp
          ? `still moving after ${m.seconds.toFixed(0)} s`
          : `after ${m.seconds.toFixed(0)} s`;
      const keysOf = (keys) => ` over ${keys.length} keys`;
      const opening = (figure, { first, again }, goal) => {
        line(figure, again, goal, `; first opening ${first.toFixed(1)} ms`);
        recordFigure({ bench, figure: `${figure}, first time`, value: first, unit: 'ms' });
      };
      line('keystroke in the case search', keystrokes, 16, keysOf(keystrokes));
      line('switching to the board', boards, 100);
      opening('opening a case from the list', { first: opens[0], again: opens.slice(1) }, 50);
      opening('opening the schedule (行程)', schedule, 100);
      if (fromSchedule.length > 0) line('opening a case from the schedule', fromSchedule, 50);
      opening('opening the customers (客戶)', customers, 100);
      line('keystroke in the customer search', customerKeys, 16, keysOf(customerKeys));
      opening('opening quick measurement (快速丈量)', measure, 100);
      line('keystroke in its case search', measureKeys, 16, keysOf(measureKeys));
      console.log(
        `  web process PSS: ${loaded.pss.toFixed(0)} MB once loaded (RSS ${loaded.rss.toFixed(0)} MB; steady ${steadyText(loaded)}), ${visited.pss.toFixed(0)} MB after every screen (${steadyText(visited)}); the folder's JSON documents ${megabytes(documents).toFixed(1)} MB`,
      );
      recordFigure({ bench, figure: 'web process PSS once loaded', value: loaded.pss, unit: 'MB' });
      recordFigure({
        bench,
        figure: 'web process PSS after every screen',
        value: visited.pss,
        unit: 'MB',
      });
      recordFigure({
        bench,
        figure: "the folder's JSON documents",
        value: megabytes(documents),
        unit: 'MB',
      });
      return { count, pss: loaded.pss, documents: megabytes(documents) };
    } finally {
      await host.stop();
    }
  } finally {
    await rm(work, { recursive: true, force: true });
  }
}

const core = await loadCore();
const sizes = [];
for (const count of SIZES) sizes.push(await measureSize(core, count));

// Memory should grow with the documents, not with the number of cases: at most half as much
// again as the smallest folder's, plus the larger folder's documents.
const [base, ...larger] = [...sizes].sort((a, b) => a.count - b.count);
for (const size of larger) {
  const goal = 1.5 * base.pss + size.documents;
  console.log(
    `screens benchmark: web process PSS at ${size.count} cases ${size.pss.toFixed(0)} MB against 1.5 × ${base.pss.toFixed(0)} MB (at ${base.count}) + ${size.documents.toFixed(0)} MB of documents = ${goal.toFixed(0)} MB (ratio ${(size.pss / goal).toFixed(2)})`,
  );
  recordFigure({
    bench: `screens ${size.count}`,
    figure: `web process PSS against 1.5 × PSS at ${base.count} + documents`,
    value: size.pss,
    unit: 'MB',
    goal,
  });
}
