// Scrolling the case list and opening the new case dialog in the real
// program, once with hardware acceleration forced off and once forced on,
// over a folder of many cases. Prints the frame intervals the page saw while
// it scrolled (one step per frame, as a wheel or trackpad gives them) and the
// time from the click to the first frame that shows the dialog.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { loadCore } from '../../e2e/desktop/core-bundle.mjs';
import { startHost } from '../../e2e/desktop/harness.mjs';
import { generateDataFolder } from '../repository/generate.mjs';
import { machineLoad, median } from '../stats.mjs';

const COUNT = Number(process.env.CASES ?? 1000);
const FRAMES = Number(process.env.FRAMES ?? 150);
const OPENINGS = Number(process.env.RUNS ?? 5);

const percentile = (xs, p) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

// Scrolls the main view down by `step` pixels each frame and resolves with
// the intervals between frames.
function scrollFrames(frames, step, done) {
  const view = document.querySelector('.shell__view');
  view.scrollTop = 0;
  const intervals = [];
  let last = 0;
  const tick = (now) => {
    if (last) intervals.push(now - last);
    last = now;
    if (intervals.length >= frames) return done(intervals);
    view.scrollTop += step;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

// Clicks the button and resolves with the milliseconds until the frame after
// the one that first holds the dialog: by then it has been painted.
function openDialog(label, done) {
  const button = [...document.querySelectorAll('button')].find(
    (b) => b.textContent.trim() === label,
  );
  const start = performance.now();
  button.click();
  const wait = () => {
    if (!document.querySelector('[role="dialog"]')) return requestAnimationFrame(wait);
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
  };
  requestAnimationFrame(wait);
}

function closeDialog(done) {
  document.querySelector('[role="dialog"] button[aria-label="關閉"]').click();
  const wait = () =>
    document.querySelector('[role="dialog"]') ? requestAnimationFrame(wait) : done();
  requestAnimationFrame(wait);
}

async function measure(setting, root) {
  process.env.VOSSARA_HARDWARE_ACCELERATION = setting;
  const host = await startHost();
  try {
    const { browser } = host;
    const preset = await host.invoke('automation:preset_folder_pick', { path: root });
    if (!preset.ok) throw new Error(preset.error);
    await (await browser.$('button=選擇資料夾…')).click();
    await (await browser.$('input[placeholder="搜尋案號、客戶、案名、地址…"]')).waitForDisplayed({
      timeout: 60000,
    });
    // Once unmeasured: the first pass lays out and paints the rows for the first time.
    await browser.executeAsync(scrollFrames, 30, 40);
    const intervals = await browser.executeAsync(scrollFrames, FRAMES, 40);
    const openings = [];
    for (let i = 0; i < OPENINGS; i++) {
      openings.push(await browser.executeAsync(openDialog, '＋ 新增案件'));
      await browser.executeAsync(closeDialog);
    }
    return { intervals, openings };
  } finally {
    await host.stop();
  }
}

const core = await loadCore();
const work = await mkdtemp(path.join(tmpdir(), 'vcm-bench-smooth-'));
const root = path.join(work, 'data');
try {
  await generateDataFolder(core, root, COUNT);
  console.log(
    `scrolling and dialogs: ${COUNT} cases, ${FRAMES} frames of scrolling, ${OPENINGS} dialog openings; load ${machineLoad()}`,
  );
  for (const setting of ['never', 'always']) {
    const { intervals, openings } = await measure(setting, root);
    const slow = intervals.filter((ms) => ms > 50).length;
    console.log(
      `  acceleration ${setting}: frame interval median ${median(intervals).toFixed(1)} ms, 95th percentile ${percentile(intervals, 0.95).toFixed(1)} ms, ${slow} of ${intervals.length} over 50 ms; new case dialog painted after median ${median(openings).toFixed(0)} ms (max ${Math.max(...openings).toFixed(0)} ms)`,
    );
  }
} finally {
  delete process.env.VOSSARA_HARDWARE_ACCELERATION;
  await rm(work, { recursive: true, force: true });
}
