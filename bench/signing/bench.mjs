// Drives the real signing service with the shop side's mixed traffic at a fixed rate: latency
// under steady load, then its memory over a long run. Figures only.
import http from 'node:http';
import {
  quotePayload,
  removeDataFolder,
  request,
  residentKiB,
  serviceExecutable,
  startService,
} from '../../e2e/service/harness.mjs';
import { machineLoad } from '../stats.mjs';

const RATE = Number(process.env.RATE ?? 200);
const DURATION = Number(process.env.DURATION ?? 30);
const KEYS = Number(process.env.KEYS ?? 50);
const MEMORY_REQUESTS = Number(process.env.MEMORY_REQUESTS ?? 100000);
const MEMORY_RATE = Number(process.env.MEMORY_RATE ?? 800);
const MEMORY_KEYS = Number(process.env.MEMORY_KEYS ?? 160);
const SAMPLE_EVERY = 10000;

const percentile = (sorted, p) =>
  sorted.length ? sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] : 0;

/**
 * Fires `total` requests on an open-loop schedule of `rate` per second, whatever the replies:
 * request i goes at start + i / rate and belongs to key i mod `keys`, so each key sends at
 * rate / keys. A key's every third request creates, the others ask for one of its own ids.
 * Latency counts from the scheduled time, so a late send is not hidden.
 */
async function drive(url, { rate, keys, total, prefix, onSettled = () => {} }) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 64 });
  const keyNames = Array.from(
    { length: keys },
    (_, k) => `bench-${prefix}-key-${String(k).padStart(4, '0')}`,
  );
  const ids = keyNames.map(() => []);
  const latencies = [];
  const failures = new Map();
  let settled = 0;
  let creates = 0;
  const fail = (what) => failures.set(what, (failures.get(what) ?? 0) + 1);

  const start = performance.now();
  const fire = (i, due) => {
    const k = i % keys;
    const round = Math.floor(i / keys);
    const known = ids[k];
    const creating = round % 3 === 0 || known.length === 0;
    if (creating) creates += 1;
    const sent = creating
      ? request(url, 'POST', '/v1/requests', { key: keyNames[k], body: quotePayload(i), agent })
      : request(url, 'GET', `/v1/requests/${known[Math.floor(Math.random() * known.length)]}`, {
          key: keyNames[k],
          agent,
        });
    sent
      .then(
        (reply) => {
          if (reply.status < 200 || reply.status > 299)
            fail(`${reply.status} ${reply.body?.error ?? ''}`.trim());
          else if (creating) known.push(reply.body.id);
        },
        (error) => fail(error.code ?? error.message),
      )
      .finally(() => {
        latencies.push(performance.now() - due);
        settled += 1;
        onSettled(settled);
        if (settled === total) finished();
      });
  };

  let finished;
  const done = new Promise((resolve) => {
    finished = resolve;
  });
  if (total === 0) finished();
  let next = 0;
  await new Promise((resolve) => {
    const tick = () => {
      const now = performance.now();
      while (next < total && start + (next * 1000) / rate <= now) {
        fire(next, start + (next * 1000) / rate);
        next += 1;
      }
      if (next >= total) return resolve();
      setTimeout(tick, Math.max(0, start + (next * 1000) / rate - performance.now()));
    };
    tick();
  });
  const sentIn = performance.now() - start;
  await done;
  const elapsed = performance.now() - start;
  agent.destroy();
  return { latencies, failures, creates, sentIn, elapsed };
}

function report(title, run, total) {
  const sorted = [...run.latencies].sort((a, b) => a - b);
  const errors = [...run.failures.values()].reduce((a, b) => a + b, 0);
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(title);
  console.log(
    `  sent ${total} (${run.creates} creates, ${total - run.creates} queries) in ${(run.sentIn / 1000).toFixed(1)} s; achieved ${((total * 1000) / run.sentIn).toFixed(1)} req/s sent, ${((total * 1000) / run.elapsed).toFixed(1)} req/s answered`,
  );
  console.log(
    `  errors ${errors}${errors ? ` (${[...run.failures].map(([what, n]) => `${what}: ${n}`).join(', ')})` : ''}  (goal 0)`,
  );
  console.log(
    `  latency median ${ms(percentile(sorted, 50))}  p95 ${ms(percentile(sorted, 95))}  p99 ${ms(percentile(sorted, 99))}  max ${ms(sorted.at(-1) ?? 0)}`,
  );
}

let service;
try {
  service = await startService({ openEnrolment: true });
} catch (error) {
  console.error(error.message);
  process.exit(1);
}
try {
  console.log(`signing service benchmark: ${serviceExecutable}; load at start ${machineLoad()}`);
  // Its first answer costs more than the rest (statements, caches): not part of the figures.
  await request(service.url, 'POST', '/v1/requests', {
    key: 'bench-warm-up-key-0',
    body: quotePayload(),
  });

  const total = Math.round(RATE * DURATION);
  const steady = await drive(service.url, { rate: RATE, keys: KEYS, total, prefix: 'steady' });
  report(
    `steady traffic: ${RATE} req/s open loop for ${DURATION} s over ${KEYS} keys (${(RATE / KEYS).toFixed(1)} req/s per key), 1/3 creates`,
    steady,
    total,
  );

  // A service that died mid-run has no memory to show; its requests show as errors.
  const sample = () => {
    try {
      return residentKiB(service.pid);
    } catch {
      return Number.NaN;
    }
  };
  const samples = [sample()];
  const memory = await drive(service.url, {
    rate: MEMORY_RATE,
    keys: MEMORY_KEYS,
    total: MEMORY_REQUESTS,
    prefix: 'memory',
    onSettled: (n) => {
      if (n % SAMPLE_EVERY === 0) samples[n / SAMPLE_EVERY] = sample();
    },
  });
  report(
    `memory run: ${MEMORY_REQUESTS} requests at ${MEMORY_RATE} req/s over ${MEMORY_KEYS} keys (${(MEMORY_RATE / MEMORY_KEYS).toFixed(1)} req/s per key)`,
    memory,
    MEMORY_REQUESTS,
  );
  const mib = (kib) => `${(kib / 1024).toFixed(1)}`;
  console.log(`  service RSS (MiB) every ${SAMPLE_EVERY} requests: ${samples.map(mib).join(' ')}`);
  const first = samples[0];
  const last = samples.at(-1);
  console.log(
    `  first ${mib(first)} MiB, last ${mib(last)} MiB, difference ${last >= first ? '+' : ''}${mib(last - first)} MiB`,
  );
  console.log(`  load at end ${machineLoad()}`);
} finally {
  await service.stop('SIGTERM');
  await removeDataFolder(service.data);
}
