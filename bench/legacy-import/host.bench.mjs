// The old edition's export at its largest imported the way a shop would: inside the real program,
// read, converted, previewed and written case by case into a real folder through the host's file
// commands. Reports the time of each step and the web process's highest resident memory.
// Budget: under 120 s and under 1.5 GB resident for 20,000 cases (about 50 MB of JSON).
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { coreBundle } from '../../e2e/desktop/core-bundle.mjs';
import { startHost } from '../../e2e/desktop/harness.mjs';
import { machineLoad } from '../stats.mjs';
import { exportText } from './export.mjs';

const COUNT = Number(process.env.COUNT ?? 20000);

// The highest resident memory of the program's web processes so far, in MB.
async function webProcessPeak() {
  let peak = 0;
  for (const pid of await readdir('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    const status = await readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
    if (!/^Name:\s+WebKitWebProces/m.test(status)) continue;
    const kb = Number(/^VmHWM:\s+(\d+)/m.exec(status)?.[1] ?? 0);
    peak = Math.max(peak, kb / 1024);
  }
  return peak;
}

const host = await startHost();
try {
  const { browser } = host;
  await browser.setTimeout({ script: 600_000 });
  await browser.execute(await coreBundle());
  // The file is made inside the page: sending 50 MB through the driver would time the driver.
  await browser.execute(`window.__exportText = ${exportText.toString()};`);
  const before = await webProcessPeak();
  const figures = await browser.executeAsync(
    (root, count, done) => {
      const c = window.vcmCore;
      (async () => {
        const repo = new c.CaseRepository(new c.NativeStorage(root));
        await repo.initialize('沃莎設計');
        const text = window.__exportText(count);
        const t0 = performance.now();
        const plan = c.planLegacyImport(c.readLegacyFile(text));
        const t1 = performance.now();
        const preview = await c.previewLegacyImport(repo, plan);
        const t2 = performance.now();
        const result = await c.applyLegacyImport(repo, plan);
        const t3 = performance.now();
        return {
          megabytes: text.length / 1e6,
          read: t1 - t0,
          preview: t2 - t1,
          write: t3 - t2,
          created: result.casesCreated,
          customers: result.customersCreated,
          skipped: preview.skipped.length,
        };
      })().then(done, (e) => done({ failure: String(e) }));
    },
    host.data,
    COUNT,
  );
  if (figures.failure) throw new Error(figures.failure);
  const peak = await webProcessPeak();
  const onDisk = (await readdir(path.join(host.data, 'cases'))).length;

  const s = (ms) => `${(ms / 1000).toFixed(1)} s`;
  console.log(
    `legacy import through the real program: ${COUNT} cases, ${figures.megabytes.toFixed(1)} MB of JSON; load ${machineLoad()}`,
  );
  console.log(
    `  read and convert ${s(figures.read)}, preview ${s(figures.preview)}, write ${s(figures.write)}, total ${s(figures.read + figures.preview + figures.write)} (budget 120 s)`,
  );
  console.log(
    `  web process resident at its highest: ${peak.toFixed(0)} MB, ${before.toFixed(0)} MB before the file was made (budget 1536 MB)`,
  );
  console.log(
    `  created ${figures.created} cases (${onDisk} folders on the disk), ${figures.customers} customers; ${figures.skipped} skipped`,
  );
} finally {
  await host.stop();
}
