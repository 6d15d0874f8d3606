// Importing the old browser edition's export at its largest: 20,000 cases in one file of about
// 50 MB, read, converted, previewed and written into a folder through the repository the page
// uses (here over its in-memory storage, so the figure is the import's own work), with the heap
// it takes on top of the file. Budget: under 60 s and under 1 GB of heap on a small office PC.
import { loadCore } from '../../e2e/desktop/core-bundle.mjs';
import { machineLoad } from '../stats.mjs';
import { exportText } from './export.mjs';

const COUNT = Number(process.env.COUNT ?? 20000);

const core = await loadCore();
const text = exportText(COUNT);
const repo = new core.CaseRepository(new core.MemoryStorage());
await repo.initialize('沃莎設計');
let peak = 0;
const sample = setInterval(() => {
  peak = Math.max(peak, process.memoryUsage().heapUsed);
}, 50);
const before = process.memoryUsage().heapUsed;
const t0 = performance.now();
const plan = core.planLegacyImport(core.readLegacyFile(text));
const t1 = performance.now();
const preview = await core.previewLegacyImport(repo, plan);
const t2 = performance.now();
const result = await core.applyLegacyImport(repo, plan);
const t3 = performance.now();
clearInterval(sample);
peak = Math.max(peak, process.memoryUsage().heapUsed);

const s = (ms) => `${(ms / 1000).toFixed(1)} s`;
console.log(
  `legacy import benchmark: ${COUNT} cases, ${(text.length / 1e6).toFixed(1)} MB of JSON; load ${machineLoad()}`,
);
console.log(
  `  read and convert ${s(t1 - t0)}, preview ${s(t2 - t1)}, write ${s(t3 - t2)}, total ${s(t3 - t0)} (budget 60 s)`,
);
console.log(
  `  heap on top of the file at its highest: ${((peak - before) / 2 ** 20).toFixed(0)} MB (budget 1024 MB)`,
);
console.log(
  `  created ${result.casesCreated} cases, ${result.customersCreated} customers; ${preview.skipped.length} skipped`,
);
