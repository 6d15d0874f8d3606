// Writes a data folder of `count` realistic cases (3–8 windows with order
// lines, two quotes each) through the page's own repository code.
import { mkdir, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';

/** A FolderStorage over Node's file system, for building fixtures only. */
function diskStorage(root) {
  const full = (p) => path.join(root, p);
  const names = async (p, wantDirs) => {
    try {
      const entries = await readdir(full(p), { withFileTypes: true });
      return entries
        .filter((e) => !e.name.startsWith('.') && (wantDirs ? e.isDirectory() : e.isFile()))
        .map((e) => e.name)
        .sort();
    } catch {
      return [];
    }
  };
  return {
    exists: (p) =>
      stat(full(p)).then(
        () => true,
        () => false,
      ),
    readText: (p) => readFile(full(p), 'utf8').catch(() => null),
    readBytes: (p) =>
      readFile(full(p)).then(
        (b) => new Uint8Array(b),
        () => null,
      ),
    async writeText(p, text) {
      await mkdir(path.dirname(full(p)), { recursive: true });
      await writeFile(full(p), text);
    },
    async writeBytes(p, bytes) {
      await mkdir(path.dirname(full(p)), { recursive: true });
      await writeFile(full(p), bytes);
    },
    listDirs: (p) => names(p, true),
    listFiles: (p) => names(p, false),
    mkdir: (p) => mkdir(full(p), { recursive: true }).then(() => {}),
    remove: (p) => rm(full(p), { recursive: true, force: true }),
  };
}

const rooms = ['客廳', '主臥', '次臥', '書房', '餐廳', '和室', '兒童房', '更衣室'];
const curtainTypes = ['double-layer', 'roller', 'roman', 'zebra', 'venetian', null];

export async function generateDataFolder(core, root, count) {
  const repo = new core.CaseRepository(diskStorage(root));
  await repo.initialize('晨光窗簾行');
  let seed = 7;
  const rand = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  for (let i = 0; i < count; i++) {
    const windows = Array.from({ length: 3 + rand(6) }, (_, w) =>
      core.newCaseWindow({
        code: `W${w + 1}`,
        name: `${rooms[w % rooms.length]}窗`,
        room: rooms[w % rooms.length],
        curtainType: curtainTypes[rand(curtainTypes.length)],
        widthCm: 90 + rand(300),
        heightCm: 120 + rand(160),
        quantity: 1 + rand(2),
        hasMotor: rand(3) === 0,
      }),
    );
    const day = new Date(Date.UTC(2026, rand(12), 1 + rand(28)));
    let record = core.newCaseRecord({
      id: `SUN-2026${String(i).padStart(4, '0')}-${String(i + 1).padStart(4, '0')}`,
      customerId: `c-${i % 300}`,
      title: `${rooms[i % rooms.length]}窗簾工程 ${i + 1}`,
      address: `台北市大安區復興南路一段 ${i + 1} 號`,
      windows,
    });
    record = { ...record, windowOrderItems: core.expandOrderItems(windows) };
    for (let q = 0; q < 2; q++) {
      record = core.upsertQuote(
        record,
        core.newQuote(record, core.builtInQuoteDefaults, true, day),
      );
    }
    await repo.saveCase(record, `客戶${i % 300}`, null);
  }
}
