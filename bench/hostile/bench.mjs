// A crafted shared folder against the real program: a 500 MB case.json and pixel bombs (PNGs a
// few hundred bytes long that say they are 25,000 pixels square). Times how long each takes to be
// refused and the longest the page waits between two frames meanwhile; and, for comparison, the
// same frame gaps while the host reads two thousand real documents in one call.
import { mkdir, truncate, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { startHost } from '../../e2e/desktop/harness.mjs';
import { pngHeaderBomb } from '../../e2e/fixtures/images.mjs';
import { machineLoad, median } from '../stats.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const BOMBS = 6;
const DOCUMENTS = 2000;

const host = await startHost();
try {
  const cases = path.join(host.data, 'cases');
  await mkdir(path.join(cases, 'huge'), { recursive: true });
  // Sparse: what the host looks at is the size the file says it has.
  await writeFile(path.join(cases, 'huge/case.json'), '');
  await truncate(path.join(cases, 'huge/case.json'), 500 * 1024 * 1024);
  await mkdir(path.join(cases, 'bombs/photos'), { recursive: true });
  for (let i = 0; i < BOMBS; i++) {
    await writeFile(path.join(cases, `bombs/photos/bomb-${i}.png`), pngHeaderBomb(25000, 25000));
  }
  const paths = [];
  for (let i = 0; i < DOCUMENTS; i++) {
    const folder = path.join(cases, `c${i}`);
    await mkdir(folder);
    await writeFile(
      path.join(folder, 'case.json'),
      JSON.stringify({ id: `c${i}`, note: 'x'.repeat(2000) }),
    );
    paths.push(`cases/c${i}/case.json`);
  }

  const measured = await host.browser.executeAsync(
    (root, runs, bombs, documentPaths, done) => {
      const invoke = window.__HOST_INTERNALS__.invoke;
      // The longest gap between two frames while `work` runs.
      const longestGap = async (work) => {
        let last = performance.now();
        let longest = 0;
        let running = true;
        const frame = () => {
          const now = performance.now();
          longest = Math.max(longest, now - last);
          last = now;
          if (running) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
        const start = performance.now();
        const outcome = await work();
        const took = performance.now() - start;
        running = false;
        return { took, gap: longest, outcome };
      };
      const image = (src) =>
        new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve('loaded');
          img.onerror = () => resolve('refused');
          img.src = src;
        });
      (async () => {
        const huge = [];
        const pictures = [];
        const documents = [];
        for (let i = 0; i < runs; i++) {
          huge.push(
            await longestGap(() =>
              invoke('fs_read_text', { root, path: 'cases/huge/case.json' }).then(
                () => 'read',
                (e) => String(e),
              ),
            ),
          );
          pictures.push(
            await longestGap(() =>
              Promise.all(
                Array.from({ length: bombs }, (_, n) =>
                  image(
                    `/__host__/case_file?${new URLSearchParams({ root, path: `cases/bombs/photos/bomb-${n}.png`, max: '480', run: String(i) })}`,
                  ),
                ),
              ),
            ),
          );
          documents.push(
            await longestGap(() =>
              invoke('fs_read_texts', { root, paths: documentPaths }).then((texts) => texts.length),
            ),
          );
        }
        done({ huge, pictures, documents });
      })().catch((e) => done({ failure: String(e) }));
    },
    host.data,
    RUNS,
    BOMBS,
    paths,
  );
  if (measured.failure) throw new Error(measured.failure);

  const ms = (x) => `${x.toFixed(1)} ms`;
  const report = (label, runs) =>
    console.log(
      `  ${label}: ${ms(median(runs.map((r) => r.took)))} to answer, longest frame gap ${ms(median(runs.map((r) => r.gap)))}; answered ${JSON.stringify(runs[0].outcome)}`,
    );
  console.log(`hostile folder benchmark: ${RUNS} runs each, medians; load ${machineLoad()}`);
  report('500 MB case.json', measured.huge);
  report(`${BOMBS} pixel bombs as thumbnails`, measured.pictures);
  report(`${DOCUMENTS} documents in one fs_read_texts (for comparison)`, measured.documents);
} finally {
  await host.stop();
}
