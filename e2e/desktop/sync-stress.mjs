// Three programs, each on its own copy of one data folder kept in step by three Syncthing peers,
// edit customers, order-library items and cases at random paces, and no save that reported
// success may be silently undone. Long-running, so a script rather than part of `make test`:
//
//   xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- \
//     node e2e/desktop/sync-stress.mjs --seed 7 --edits 120 [--keep]
//
// Each edit runs in one program's page through the program's own repository over the real
// host, from a copy of the element read at some earlier moment (or just now), as an editing
// dialog left open would. Between edits the peers are left to sync, raced, or one is paused for
// a while, as a seeded generator decides (the seed fixes the paces and choices; what each copy
// holds still depends on timing, so two runs of one seed differ). At the end everything runs
// again until all three folders hold the same files, and every save that succeeded is accounted
// for:
//
// - kept: the element in the final document, or in a conflict copy the program reports
//   (Syncthing's ".sync-conflict-" or the host's "(conflicted copy …)"), holds the value saved;
//   values are unique per save, so holding it means this save's write survived there.
// - superseded: a later successful save of the same element wrote the same field (or deleted the
//   item) over a version that descends from this one. A save writes the copy it started from,
//   so its version descends from the version of that copy's stamp, and so on back to set-up;
//   a save made without ever seeing this one does not supersede it, however late it came.
// - lost: neither. A deleted item is kept while the final library, or a reported copy of it no
//   older than the delete, lacks it; one that is back is a delete undone.
//
// Exit status: 0 when nothing was lost, 1 when something was, 2 when the check itself failed.
import { createHash } from 'node:crypto';
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { coreBundle } from './core-bundle.mjs';
import { startHost } from './harness.mjs';
import { startPeers } from './syncthing.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const resultsDir = path.resolve(here, '../../test-results/sync-stress');

const programNames = ['A', 'B', 'C'];
const fieldsOf = {
  customer: ['note', 'phone', 'address'],
  item: ['note', 'orderSpec', 'colorCode'],
  case: ['nextAction', 'internalNote', 'measurementNote'],
};
const caseIds = ['VSC-20261215-0001', 'VSC-20261215-0002', 'VSC-20261215-0003'];

// The program's side: set-up, reads and edits through its own repository over the host.
const pageSteps = `
window.vcmStress = {
  repository(root) {
    const c = window.vcmCore;
    return new c.CaseRepository(new c.NativeStorage(root));
  },
  async setUp(root, plan) {
    const c = window.vcmCore;
    const repo = this.repository(root);
    await repo.initialize('沃莎設計');
    const saved = { customers: [], items: [], cases: [] };
    for (const fields of plan.customers) {
      saved.customers.push(await repo.upsertCustomer(c.newCustomer(fields)));
    }
    for (const item of plan.items) saved.items.push(await repo.upsertOrderLibraryItem(item));
    for (const { fields, extra, customerName } of plan.cases) {
      const record = { ...c.newCaseRecord(fields), ...extra };
      saved.cases.push((await repo.saveCase(record, customerName, null)).record);
    }
    return saved;
  },
  // What this computer's folder holds now: the copies later edits may start from.
  async view(root, caseIds) {
    const repo = this.repository(root);
    const cases = {};
    for (const id of caseIds) cases[id] = (await repo.loadCase(id))?.record ?? null;
    return {
      customers: (await repo.loadCustomers()).customers,
      items: (await repo.loadOrderLibrary()).items,
      cases,
    };
  },
  async edit(root, op) {
    const repo = this.repository(root);
    const out = { ok: false };
    try {
      if (op.kind === 'customer') {
        const copy =
          op.copy ?? (await repo.loadCustomers()).customers.find((x) => x.id === op.id);
        if (!copy) return { skipped: true };
        out.base = copy.updatedAt;
        // A copy read from the book, as the program's editor saves it.
        const wasStored = { wasStored: true };
        out.stamp = (
          await repo.upsertCustomer({ ...copy, [op.field]: op.value }, undefined, wasStored)
        ).updatedAt;
      } else if (op.kind === 'item' && op.action === 'create') {
        out.base = null;
        out.stamp = (await repo.upsertOrderLibraryItem(op.item)).updatedAt;
      } else if (op.kind === 'item') {
        const copy = op.copy ?? (await repo.loadOrderLibrary()).items.find((x) => x.id === op.id);
        if (!copy) return { skipped: true };
        out.base = copy.updatedAt;
        if (op.action === 'delete') {
          out.docStamp = (await repo.deleteOrderLibraryItem(op.id, undefined, copy.updatedAt)).updatedAt;
        } else {
          const saved = await repo.upsertOrderLibraryItem(
            { ...copy, [op.field]: op.value },
            undefined,
            { wasStored: true },
          );
          out.stamp = saved.updatedAt;
        }
      } else {
        const copy = op.copy ?? (await repo.loadCase(op.id))?.record;
        if (!copy) return { skipped: true };
        out.base = copy.updatedAt;
        const entry = await repo.saveCase({ ...copy, [op.field]: op.value }, '', copy.updatedAt);
        out.stamp = entry.record.updatedAt;
      }
      out.ok = true;
    } catch (error) {
      out.code = error.code ?? error.name;
      out.message = error.message;
    }
    out.view = await this.view(root, op.caseIds).catch(() => null);
    return out;
  },
  // The conflict copies the program shows, as paths in the data folder.
  async conflictCopies(root) {
    const repo = this.repository(root);
    const copies = (await repo.listDocumentConflicts()).map((copy) => ({
      path: copy.fileName,
      original: copy.original,
    }));
    for (const entry of (await repo.scanCases()).cases) {
      for (const copy of entry.conflicts ?? []) {
        copies.push({
          path: 'cases/' + entry.folder + '/' + copy.fileName,
          original: 'case.json',
          caseId: entry.record.id,
        });
      }
    }
    return copies;
  },
};`;

// mulberry32: small, seedable, good enough to choose paces and edits.
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  return {
    next,
    int,
    pick: (list) => list[int(list.length)],
    weighted(choices) {
      let r = next() * Object.values(choices).reduce((sum, w) => sum + w, 0);
      for (const [choice, weight] of Object.entries(choices)) {
        r -= weight;
        if (r < 0) return choice;
      }
      return Object.keys(choices)[0];
    },
  };
}

const pace = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function runIn(host, step, ...args) {
  const call = () =>
    host.browser.executeAsync(
      (name, values, done) => {
        if (!window.vcmStress) {
          done({ missing: true });
          return;
        }
        window.vcmStress[name](...values).then(
          (value) => done({ value }),
          (error) => done({ failure: `${error.name}: ${error.message}` }),
        );
      },
      step,
      args,
    );
  let result = await call();
  // A page that reloaded has lost the bundle.
  if (result.missing) {
    await host.browser.execute(host.code);
    result = await call();
  }
  if (result.failure) throw new Error(`${step} in program ${host.name}: ${result.failure}`);
  return result.value;
}

async function filesUnder(folder, prefix = '') {
  const files = new Map();
  for (const entry of await readdir(path.join(folder, prefix), { withFileTypes: true })) {
    const rel = prefix ? `${prefix}/${entry.name}` : entry.name;
    // Syncthing's own marker and its files being pulled are no part of the folder's content.
    if (rel === '.stfolder' || rel === '.stversions' || /(^|\/)\.syncthing\..*\.tmp$/.test(rel)) {
      continue;
    }
    if (entry.isDirectory()) {
      for (const [k, v] of await filesUnder(folder, rel)) files.set(k, v);
    } else if (entry.isFile()) {
      files.set(rel, await readFile(path.join(folder, rel)));
    }
  }
  return files;
}

const digest = (bytes) => createHash('sha1').update(bytes).digest('hex');

async function sameEverywhere(folders) {
  const trees = await Promise.all(folders.map((folder) => filesUnder(folder)));
  const shape = (tree) =>
    JSON.stringify([...tree.entries()].map(([name, bytes]) => [name, digest(bytes)]).sort());
  const first = shape(trees[0]);
  return trees.every((tree) => shape(tree) === first);
}

function setUpPlan(now) {
  const value = (field, id) => `${field}:setup-${id}`;
  const customerNames = ['王小姐', '陳先生', '林太太', '張老闆'];
  const customers = customerNames.map((name, i) => {
    const id = `c${i + 1}`;
    return {
      id,
      name,
      ...Object.fromEntries(fieldsOf.customer.map((f) => [f, value(f, id)])),
    };
  });
  const items = [1, 2, 3, 4].map((k) => libraryItem(`i${k}`, now, (f) => value(f, `i${k}`)));
  const cases = caseIds.map((id, i) => ({
    fields: { id, customerId: customers[i].id, title: `${customers[i].name}客廳` },
    extra: Object.fromEntries(fieldsOf.case.map((f) => [f, value(f, id)])),
    customerName: customers[i].name,
  }));
  return { customers, items, cases };
}

function libraryItem(id, now, valueFor) {
  return {
    id,
    type: 'fabric',
    supplierName: '台北布行',
    brand: '雅緻',
    series: '經典',
    productName: `遮光布 ${id}`,
    productCode: `F-${id}`,
    unit: '碼',
    active: true,
    createdAt: now,
    updatedAt: now,
    ...Object.fromEntries(fieldsOf.item.map((f) => [f, valueFor(f)])),
  };
}

const documentOf = (kind, id, caseFolders) =>
  kind === 'customer'
    ? 'customers.json'
    : kind === 'item'
      ? 'order-library.json'
      : `cases/${caseFolders[id]}/case.json`;

async function main() {
  const { values: options } = parseArgs({
    options: {
      seed: { type: 'string', default: '7' },
      edits: { type: 'string', default: '120' },
      keep: { type: 'boolean', default: false },
    },
  });
  const seed = Number(options.seed);
  const editCount = Number(options.edits);
  if (!Number.isInteger(seed) || !Number.isInteger(editCount) || editCount < 1) {
    throw new Error('usage: sync-stress.mjs --seed N --edits N [--keep]');
  }
  const random = generator(seed);
  const started = Date.now();
  const base = await mkdtemp(path.join(tmpdir(), 'vcm-sync-stress-'));
  const hosts = [];
  let group;
  let lost = 0;
  let failed = false;
  try {
    const code = `${await coreBundle()}\n${pageSteps}`;
    for (const name of programNames) {
      const host = await startHost({ home: path.join(base, `home-${name}`) });
      Object.assign(host, { name, code });
      hosts.push(host);
      await host.browser.execute(code);
    }
    group = await startPeers(base, ['a', 'b', 'c'], {
      folders: { a: hosts[0].data, b: hosts[1].data, c: hosts[2].data },
      maxConflicts: -1,
      pullerPauseS: 1,
    });
    const peers = group.peers;
    const result = await stress({ hosts, group, peers, random, editCount, started });
    lost = result.lost;
    const log = path.join(resultsDir, `seed-${seed}.json`);
    await mkdir(resultsDir, { recursive: true });
    await writeFile(log, JSON.stringify({ seed, editCount, ...result.log }, null, 1));
    console.log(`  full record: ${path.relative(process.cwd(), log)}`);
    console.log(`  took ${Math.round((Date.now() - started) / 1000)} s`);
  } catch (error) {
    failed = true;
    if (group) console.error(group.logs().slice(-6000));
    throw error;
  } finally {
    await Promise.all(hosts.map((host) => host.stop({ keepHome: true })));
    await group?.stop();
    if (options.keep || lost > 0 || failed) console.log(`  folders kept in ${base}`);
    else await rm(base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
  return lost > 0 ? 1 : 0;
}

async function stress({ hosts, group, peers, random, editCount, started }) {
  const at = () => (Date.now() - started) / 1000;
  const events = [];
  const note = (what, fields = {}) => events.push({ t: at(), what, ...fields });
  const records = [];
  const history = hosts.map(() => []);
  const diskSince = peers.map(() => 0);

  // Syncthing keeps only the latest disk events; fetched after every round, they tell what it
  // found and brought in when.
  async function collectDiskEvents() {
    for (const [i, peer] of peers.entries()) {
      const list = (await peer.diskEvents(diskSince[i])) ?? [];
      for (const event of list) {
        diskSince[i] = Math.max(diskSince[i], event.id);
        if (event.data?.folder !== undefined && event.data.folder !== 'vcm-data') continue;
        events.push({
          t: (Date.parse(event.time) - started) / 1000,
          what: event.type === 'RemoteChangeDetected' ? 'pulled' : 'found',
          peer: peer.name,
          path: event.data?.path,
          action: event.data?.action,
          modifiedBy: event.data?.modifiedBy,
        });
      }
    }
  }

  const settle = async (what) => {
    await group.sync(what);
    note('settled', {
      peers: group
        .active()
        .map((p) => p.name)
        .join(''),
    });
  };

  // Set-up, through the first program, then to everyone.
  const now = new Date().toISOString();
  const plan = setUpPlan(now);
  const saved = await runIn(hosts[0], 'setUp', hosts[0].data, plan);
  const caseFolders = {};
  for (const name of await readdir(path.join(hosts[0].data, 'cases'))) {
    const id = caseIds.find((c) => name.startsWith(`${c}_`));
    if (id) caseFolders[id] = name;
  }
  const setUpRecord = (kind, element, fields) =>
    records.push({
      n: 0,
      program: 'A',
      mode: 'set-up',
      kind,
      id: element.id,
      action: 'create',
      fields,
      ok: true,
      base: null,
      stamp: element.updatedAt,
    });
  const pickFields = (kind, source) =>
    Object.fromEntries(fieldsOf[kind].map((f) => [f, source[f]]));
  for (const c of saved.customers) setUpRecord('customer', c, pickFields('customer', c));
  for (const item of saved.items) setUpRecord('item', item, pickFields('item', item));
  for (const record of saved.cases) setUpRecord('case', record, pickFields('case', record));
  await group.sync('the set-up folder to reach every peer', () =>
    sameEverywhere(peers.map((peer) => peer.folder)),
  );
  note('settled', { peers: 'abc', detail: 'set-up' });
  for (const [i, host] of hosts.entries()) {
    history[i].push({ n: 0, view: await runIn(host, 'view', host.data, caseIds) });
  }

  // A copy read some time ago on this computer, or none for one read at the moment of saving.
  const copySource = (p) => (random.next() < 0.35 ? null : random.pick(history[p]));

  function planEdit(n, p) {
    const name = programNames[p];
    const kind = random.weighted({ customer: 1, item: 1, case: 1 });
    const source = copySource(p);
    const latest = history[p].at(-1).view;
    const value = (field) => `${field}:${n}${name}`;
    if (kind === 'customer') {
      const id = random.pick(plan.customers).id;
      const field = random.pick(fieldsOf.customer);
      const copy = source?.view.customers.find((c) => c.id === id) ?? null;
      return { kind, action: 'set', id, field, value: value(field), copy, from: copy && source.n };
    }
    if (kind === 'case') {
      const id = random.pick(caseIds);
      const field = random.pick(fieldsOf.case);
      const copy = source?.view.cases[id] ?? null;
      return { kind, action: 'set', id, field, value: value(field), copy, from: copy && source.n };
    }
    const pool = (source ?? { view: latest }).view.items;
    const r = random.next();
    if (pool.length === 0 || r < 0.2 || (r < 0.3 && pool.length > 6)) {
      const id = `i${n}${name}`;
      const item = libraryItem(id, new Date().toISOString(), value);
      return { kind, action: 'create', id, item, fields: pickFields('item', item) };
    }
    const element = random.pick(pool);
    const copy = source ? element : null;
    const from = source ? source.n : null;
    if (r < 0.4 && pool.length > 2) {
      return { kind, action: 'delete', id: element.id, copy, from };
    }
    const field = random.pick(fieldsOf.item);
    return { kind, action: 'set', id: element.id, field, value: value(field), copy, from };
  }

  let count = 0;
  let mode = '';
  async function edit(p) {
    const n = ++count;
    const op = planEdit(n, p);
    const t0 = at();
    const result = await runIn(hosts[p], 'edit', hosts[p].data, {
      kind: op.kind,
      action: op.action,
      id: op.id,
      field: op.field,
      value: op.value,
      item: op.item,
      copy: op.copy,
      caseIds,
    });
    const record = {
      n,
      program: programNames[p],
      mode,
      kind: op.kind,
      id: op.id,
      action: op.action,
      fields: op.fields ?? (op.field ? { [op.field]: op.value } : {}),
      copyFrom: op.copy ? op.from : 'fresh',
      t0,
      t1: at(),
      ok: result.ok === true,
      skipped: result.skipped === true,
      code: result.code,
      message: result.message,
      base: result.base,
      stamp: result.stamp,
      docStamp: result.docStamp,
    };
    records.push(record);
    note('edit', { n });
    if (result.view) {
      history[p].push({ n, view: result.view });
      if (history[p].length > 10) history[p].shift();
    }
  }

  // Scans started without waiting, so that edits go on while Syncthing works.
  const scanning = new Set();
  const scanErrors = [];
  function scanSoon(p) {
    const peer = peers[p];
    if (group.isPaused(peer)) return;
    note('scan', { peer: peer.name });
    const scan = peer.scan().catch((error) => scanErrors.push(error));
    scanning.add(scan);
    scan.finally(() => scanning.delete(scan));
  }
  async function scansDone() {
    await Promise.all([...scanning]);
    if (scanErrors.length > 0) throw scanErrors[0];
  }

  const rounds = {
    // Every edit reaches every peer before the next.
    async settled(length) {
      for (let i = 0; i < length && count < editCount; i++) {
        await edit(random.int(3));
        await settle(`edit ${count} to reach every peer`);
      }
    },
    // Edits on different programs back to back or at once, with no waiting for Syncthing.
    async racing(length) {
      for (let i = 0; i < length && count < editCount; ) {
        const width = Math.min(length - i, editCount - count, 1 + random.int(3));
        const order = [0, 1, 2].sort(() => random.next() - 0.5).slice(0, width);
        const how = random.next();
        if (how < 0.3) {
          // Each program saves again and again while Syncthing brings in the others' saves.
          const runs = order.map((p) => ({ p, times: 1 + random.int(3), gap: random.int(100) }));
          const budget = Math.min(editCount - count, 2 * width + 2);
          let planned = 0;
          await Promise.all(
            runs.map(async ({ p, times, gap }) => {
              for (let k = 0; k < times && planned < budget; k++) {
                planned++;
                await edit(p);
                scanSoon(p);
                await pace(gap);
              }
            }),
          );
          i += planned;
          continue;
        }
        if (how < 0.65) {
          await Promise.all(order.map((p) => edit(p).then(() => scanSoon(p))));
        } else {
          for (const p of order) {
            await edit(p);
            scanSoon(p);
            await pace(random.int(250));
          }
        }
        i += width;
        await pace(random.int(600));
      }
      await scansDone();
    },
    // One computer off for a while, editing on its own, then back.
    async paused(length) {
      await settle('every peer before one pauses');
      const p = random.int(3);
      note('pause', { peer: peers[p].name });
      await group.setFolderPaused(peers[p], true);
      for (let i = 0; i < length && count < editCount; i++) {
        const q = random.next() < 0.5 ? p : random.pick([0, 1, 2].filter((x) => x !== p));
        await edit(q);
        scanSoon(q);
        await pace(100 + random.int(400));
        if (random.next() < 0.25) {
          await scansDone();
          await settle('the running peers');
        }
      }
      await scansDone();
      note('resume', { peer: peers[p].name });
      await group.setFolderPaused(peers[p], false);
    },
  };

  const modeCounts = { settled: 0, racing: 0, paused: 0 };
  while (count < editCount) {
    mode = random.weighted({ settled: 3, racing: 4.5, paused: 2.5 });
    modeCounts[mode]++;
    note('round', { mode });
    await rounds[mode](3 + random.int(6));
    await collectDiskEvents();
  }

  // Everything runs again, and the three folders come to hold the same files.
  for (const peer of peers) {
    if (group.isPaused(peer)) await group.setFolderPaused(peer, false);
  }
  await scansDone();
  const folders = peers.map((peer) => peer.folder);
  await group.sync('all three folders to agree', () => sameEverywhere(folders), {
    timeoutMs: 300000,
  });
  note('settled', { peers: 'abc', detail: 'final' });
  await collectDiskEvents();

  return account({ hosts, records, events, caseFolders, modeCounts });
}

async function readJsonIn(folder, rel) {
  try {
    return JSON.parse(await readFile(path.join(folder, rel), 'utf8'));
  } catch (error) {
    return { unreadable: error.message };
  }
}

// Every successful save, its fate: kept in the final documents or a reported conflict copy,
// superseded, or lost; printed with counts, and each loss with its story.
async function account({ hosts, records, events, caseFolders, modeCounts }) {
  const folder = hosts[0].data;
  const copies = await runIn(hosts[0], 'conflictCopies', hosts[0].data);
  const finals = {
    customer: await readJsonIn(folder, 'customers.json'),
    item: await readJsonIn(folder, 'order-library.json'),
  };
  const versions = []; // { where, kind, id, element, docStamp }
  const addList = (where, kind, document) => {
    const list = kind === 'customer' ? document.customers : document.items;
    for (const element of list ?? []) {
      versions.push({ where, kind, id: element.id, element, docStamp: document.updatedAt });
    }
  };
  addList('final', 'customer', finals.customer);
  addList('final', 'item', finals.item);
  for (const id of caseIds) {
    const record = await readJsonIn(folder, `cases/${caseFolders[id]}/case.json`);
    versions.push({ where: 'final', kind: 'case', id, element: record });
  }
  const libraryVersions = [{ where: 'final', document: finals.item }];
  for (const copy of copies) {
    const document = await readJsonIn(folder, copy.path);
    if (copy.original === 'customers.json') addList(copy.path, 'customer', document);
    else if (copy.original === 'order-library.json') {
      addList(copy.path, 'item', document);
      libraryVersions.push({ where: copy.path, document });
    } else if (copy.original === 'case.json') {
      versions.push({ where: copy.path, kind: 'case', id: copy.caseId, element: document });
    }
  }

  const successes = records.filter((r) => r.ok);
  const keyOf = (r) => `${r.kind}/${r.id}`;
  const byKey = new Map();
  for (const r of successes) {
    if (!byKey.has(keyOf(r))) byKey.set(keyOf(r), []);
    byKey.get(keyOf(r)).push(r);
  }
  // The saves a save's version descends from, through the stamps of the copies they started
  // from. Two saves that wrote the same stamp both count: that can only hide a loss, never
  // invent one.
  const ancestry = new Map();
  const ancestorsOf = (r) => {
    if (ancestry.has(r)) return ancestry.get(r);
    const found = new Set();
    const queue = r.base ? [r.base] : [];
    const seen = new Set();
    while (queue.length > 0) {
      const stamp = queue.shift();
      if (seen.has(stamp)) continue;
      seen.add(stamp);
      for (const parent of byKey.get(keyOf(r)) ?? []) {
        if (parent.stamp === stamp) {
          found.add(parent);
          if (parent.base) queue.push(parent.base);
        }
      }
    }
    ancestry.set(r, found);
    return found;
  };
  const stampCounts = new Map();
  for (const r of successes.filter((s) => s.stamp)) {
    const k = `${keyOf(r)}@${r.stamp}`;
    stampCounts.set(k, (stampCounts.get(k) ?? 0) + 1);
  }
  const sharedStamps = [...stampCounts.values()].filter((c) => c > 1).length;

  const fates = [];
  for (const r of successes) {
    const mine = versions.filter((v) => v.kind === r.kind && v.id === r.id);
    if (r.action === 'delete') {
      const keptIn = libraryVersions.find(
        ({ document }) =>
          Array.isArray(document.items) &&
          !document.items.some((item) => item.id === r.id) &&
          (document.updatedAt ?? '') >= (r.docStamp ?? ''),
      );
      const fate = keptIn ? (keptIn.where === 'final' ? 'final' : 'copy') : 'lost';
      fates.push({
        r,
        fate,
        where: keptIn?.where,
        lostFields: fate === 'lost' ? ['(deleted)'] : [],
      });
      continue;
    }
    const fieldFates = Object.entries(r.fields).map(([field, value]) => {
      const holder = mine.find((v) => v.element?.[field] === value);
      if (holder)
        return { field, fate: holder.where === 'final' ? 'final' : 'copy', where: holder.where };
      const later = (byKey.get(keyOf(r)) ?? []).find(
        (s) => s !== r && (s.action === 'delete' || field in s.fields) && ancestorsOf(s).has(r),
      );
      return later ? { field, fate: 'superseded', by: later.n } : { field, fate: 'lost' };
    });
    const order = ['lost', 'copy', 'superseded', 'final'];
    const fate = order.find((f) => fieldFates.some((x) => x.fate === f)) ?? 'final';
    fates.push({
      r,
      fate,
      fields: fieldFates,
      lostFields: fieldFates.filter((x) => x.fate === 'lost').map((x) => x.field),
    });
  }

  const edits = records.filter((r) => r.n > 0);
  const counts = (list, keyFn) => {
    const out = {};
    for (const x of list) out[keyFn(x)] = (out[keyFn(x)] ?? 0) + 1;
    return out;
  };
  const refusals = edits.filter((r) => !r.ok && !r.skipped);
  const byFate = counts(
    fates.filter((f) => f.r.n > 0),
    (f) => f.fate,
  );
  const setUpLost = fates.filter((f) => f.r.n === 0 && f.fate === 'lost').length;
  const lostFates = fates.filter((f) => f.fate === 'lost');
  const show = (object) =>
    Object.entries(object)
      .map(([k, v]) => `${k} ${v}`)
      .join(', ');

  console.log(
    `sync-stress: ${edits.length} edits on ${programNames.length} programs (rounds: ${show(modeCounts)})`,
  );
  console.log(
    `  successes ${edits.filter((r) => r.ok).length} (${show(
      counts(
        edits.filter((r) => r.ok),
        (r) => `${r.kind} ${r.action}`,
      ),
    )})`,
  );
  console.log(
    `  refusals ${refusals.length} (${show(counts(refusals, (r) => `${r.code}: ${r.message?.replace(/VSC-\d{8}-\d{4}/g, '…')}`))})`,
  );
  console.log(`  skipped ${edits.filter((r) => r.skipped).length} (element gone when read)`);
  console.log(
    `  conflict copies reported ${copies.length} (${show(counts(copies, (c) => (c.path.includes('.sync-conflict-') ? 'Syncthing' : 'program')))})`,
  );
  const undone = lostFates.filter((f) => f.r.action === 'delete').length;
  console.log(
    `  kept in final documents ${byFate.final ?? 0}, only in a conflict copy ${byFate.copy ?? 0}, superseded ${byFate.superseded ?? 0}, lost ${byFate.lost ?? 0}${undone ? ` (${undone} of them deletes undone)` : ''}${setUpLost ? ` (and ${setUpLost} set-up saves lost)` : ''}`,
  );
  if (sharedStamps > 0) {
    console.log(`  note: ${sharedStamps} stamps written by two saves of one element`);
  }
  // Syncthing names a conflict copy by the second and by the computer whose version won. Two
  // computers losing to one version in the same second (or one computer twice) make copies of
  // one name, and Syncthing keeps only one of them: the other is gone from every computer,
  // whatever the program did.
  const madeBy = new Map();
  for (const event of events) {
    if (event.what !== 'found' || !event.path?.includes('.sync-conflict-')) continue;
    madeBy.set(event.path, (madeBy.get(event.path) ?? 0) + 1);
  }
  const collided = [...madeBy.values()].filter((made) => made > 1).length;
  if (collided > 0) {
    console.log(
      `  conflict copies made twice under one name, one of each dropped by Syncthing: ${collided}`,
    );
  }

  for (const fate of lostFates) {
    console.log(
      await storyOf(fate, { hosts, records, events, versions, caseFolders, ancestorsOf }),
    );
  }
  console.log(
    lostFates.length === 0 ? 'PASS: no save lost' : `FAIL: ${lostFates.length} saves lost`,
  );
  return {
    lost: lostFates.length,
    log: {
      records,
      events,
      copies,
      fates: fates.map((f) => ({
        n: f.r.n,
        kind: f.r.kind,
        id: f.r.id,
        fate: f.fate,
        fields: f.fields,
      })),
    },
  };
}

const describe = (r) => {
  const what =
    r.action === 'delete'
      ? 'deleted'
      : Object.entries(r.fields)
          .map(([f, v]) => `${f}=${JSON.stringify(v)}`)
          .join(' ');
  const from = r.copyFrom === 'fresh' ? 'read at once' : `from its view after #${r.copyFrom}`;
  const result = r.ok
    ? `ok -> ${r.stamp ?? r.docStamp}`
    : r.skipped
      ? 'skipped'
      : `refused (${r.code}: ${r.message})`;
  return `#${r.n} ${r.program} ${r.kind} ${r.id} ${r.action} ${what}; copy ${from} @${r.base ?? '-'}; ${result}`;
};

// How a save came to be lost: the versions left of its element, where else its value is on
// disk, and what the programs and Syncthing did with the document from the save on.
async function storyOf(fate, { hosts, records, events, versions, caseFolders, ancestorsOf }) {
  const r = fate.r;
  const lines = [
    `LOST (${fate.lostFields.join(', ')}) ${describe(r)} [${r.mode}, ${r.t0.toFixed(2)}-${r.t1.toFixed(2)} s]`,
  ];
  const mine = versions.filter((v) => v.kind === r.kind && v.id === r.id);
  for (const v of mine) {
    const producer = records.find(
      (s) => s.ok && s.kind === r.kind && s.id === r.id && s.stamp === v.element?.updatedAt,
    );
    const chain = producer ? [producer, ...ancestorsOf(producer)].map((s) => `#${s.n}`) : [];
    lines.push(
      `  ${v.where}: stamp ${v.element?.updatedAt} from ${producer ? `#${producer.n}` : 'no recorded save'}; descends from ${chain.join(' <- ') || '?'}`,
    );
  }
  if (mine.length === 0) lines.push('  the element is in no final document and no reported copy');
  if (r.action === 'delete') {
    const back = mine.find((v) => v.where === 'final');
    const writer = records.find(
      (s) => s.ok && s.kind === r.kind && s.id === r.id && s.stamp === back?.element?.updatedAt,
    );
    if (writer) {
      lines.push(
        `  the item is back: #${writer.n} (${writer.program}) saved it at ${writer.t0.toFixed(2)} s from a copy that does not descend from the delete`,
      );
    }
  }
  const needles = Object.values(r.fields);
  if (r.action !== 'delete') {
    for (const host of hosts) {
      const tree = await filesUnder(host.data);
      for (const [name, bytes] of tree) {
        const text = bytes.toString('utf8');
        if (needles.some((needle) => text.includes(JSON.stringify(needle)))) {
          lines.push(`  value still on disk in ${host.name}: ${name}`);
        }
      }
    }
  }
  const document = documentOf(r.kind, r.id, caseFolders);
  const related = records.filter(
    (s) => s.n > 0 && documentOf(s.kind, s.id, caseFolders) === document,
  );
  const last = Math.max(
    r.t1 + 3,
    ...related.filter((s) => s.kind === r.kind && s.id === r.id).map((s) => s.t1),
  );
  const story = [
    ...related.map((s) => ({ t: s.t0, line: describe(s) })),
    ...events
      .filter(
        (e) =>
          (e.what === 'pulled' || e.what === 'found') &&
          typeof e.path === 'string' &&
          // the document and its conflict copies
          e.path.startsWith(document.replace(/\.json$/, '')),
      )
      .map((e) => ({
        t: e.t,
        line: `${e.peer} ${e.what} ${e.action} ${e.path}${e.modifiedBy ? ` (by ${e.modifiedBy.slice(0, 7)})` : ''}`,
      })),
    ...events
      .filter((e) => ['pause', 'resume', 'settled', 'round'].includes(e.what))
      .map((e) => ({ t: e.t, line: `${e.what} ${e.peer ?? e.peers ?? e.mode ?? ''}` })),
  ]
    .filter((x) => x.t >= r.t0 - 2 && x.t <= last + 1)
    .sort((x, y) => x.t - y.t);
  lines.push(`  what happened to ${document}:`);
  for (const x of story.slice(0, 120)) lines.push(`    ${x.t.toFixed(2).padStart(8)} ${x.line}`);
  if (story.length > 120) lines.push(`    … ${story.length - 120} more in the full record`);
  return lines.join('\n');
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.error(`sync-stress could not finish: ${error.stack ?? error}`);
    process.exit(2);
  },
);
