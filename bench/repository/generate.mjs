// Writes a data folder of `count` cases as a shop gathers them over ten years (2017–2026):
// customers who come back, older cases closed or cancelled, recent ones at every stage with
// their measurement and installation dates, windows with order lines, quotes, notes. Records
// are made by the page's own builders and written by its repository, so the files are the
// program's own; a seeded generator writes the same folder every time.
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

// mulberry32: small, fast, and the same sequence on every machine.
function randomSource(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  const hex = (n) => Array.from({ length: n }, () => int(16).toString(16)).join('');
  return {
    next,
    int,
    between: (low, high) => low + int(high - low + 1),
    pick: (list) => list[int(list.length)],
    chance: (p) => next() < p,
    // Shaped like the page's randomUUID, which the records' ids come from.
    uuid: () => `${hex(8)}-${hex(4)}-4${hex(3)}-${(8 + int(4)).toString(16)}${hex(3)}-${hex(12)}`,
  };
}

const dayMs = 86_400_000;
const firstDay = Date.UTC(2017, 0, 3) / dayMs;
// The folder's "today": recent cases and their appointments gather around it.
const lastDay = Date.UTC(2026, 11, 18) / dayMs;

const dateText = (day) => new Date(day * dayMs).toISOString().slice(0, 10);
// A Taipei wall-clock time of that day, as the program stamps it (UTC).
const stampOf = (day, minutes = 600) =>
  new Date(day * dayMs + (minutes - 480) * 60_000).toISOString();

const surnames = [...'陳林黃張李王吳劉蔡楊許鄭謝郭洪曾邱廖賴周徐蘇葉莊呂江何蕭羅高簡朱鍾游彭詹'];
const givenChars = [...'美淑雅怡婷惠玉秀麗芳家志明俊建文宏偉信宗豪佳欣宜君慧珍瑋承翔冠廷'];
const studioFirst = ['禾', '森', '璞', '沐', '境'];
const studioSecond = ['序', '光', '木', '簡', '日'];
const studioEnds = ['室內設計', '空間設計', '設計工作室', '裝修工程行', '建設'];
const places = [
  ['台北市', '大安區', ['復興南路一段', '和平東路二段', '信義路四段', '敦化南路二段']],
  ['台北市', '內湖區', ['成功路四段', '民權東路六段', '內湖路一段']],
  ['新北市', '板橋區', ['文化路一段', '中山路二段', '民生路三段']],
  ['新北市', '中和區', ['中和路', '景平路', '連城路']],
  ['桃園市', '桃園區', ['中正路', '經國路', '大興西路二段']],
  ['新竹市', '東區', ['光復路二段', '建功一路', '關新路']],
  ['台中市', '西屯區', ['文心路三段', '市政路', '河南路二段']],
  ['台中市', '北屯區', ['崇德路三段', '敦富路', '后庄路']],
  ['台南市', '東區', ['崇學路', '林森路二段', '東寧路']],
  ['高雄市', '左營區', ['博愛二路', '明誠二路', '文自路']],
];
const sources = [
  '朋友介紹',
  'Google 搜尋',
  'Facebook 粉專',
  'LINE 官方帳號',
  '路過門市',
  '老客戶',
  '',
];
const customerNotes = [
  '白天上班，晚上七點後再聯絡',
  '有養貓，布料要耐抓',
  '先傳 LINE 再打電話',
  '',
];
const rooms = ['客廳', '主臥', '次臥', '書房', '餐廳', '小孩房', '和室', '更衣室'];
const windowShapes = ['窗', '落地窗', '小窗', '側窗'];
const windowTypes = ['standard', 'standard', 'standard', 'floor', 'floor', 'corner', 'bay', 'tall'];
const curtainChoices = [
  'fabric',
  'double',
  'double',
  'sheer',
  'wave',
  'roller',
  'roller',
  'zebra',
  'honeycomb',
  'wood-blind',
  'roman',
  'motorized',
];
const installMethods = ['inside', 'outside', 'wall', 'ceiling', 'box'];
const operations = ['manual', 'cord', 'electric'];
const windowNotes = ['冷氣在右上方，軌道避開', '窗框不平，量三點取最小', '要遮光 90% 以上', ''];
const timeSlots = ['上午 9:00', '上午 10:30', '下午 1:30', '下午 2:00–3:00', '下午 4:00', ''];
const assignees = ['阿明', '小芳', '志豪'];
const factories = ['永新窗簾工廠', '宏達百葉', '大東布行'];
const nextActions = {
  new: '電話聯絡約丈量',
  'measurement-pending': '等客戶回覆丈量時間',
  'measurement-scheduled': '帶樣品冊去丈量',
  measured: '做報價單給客戶',
  'factory-pending': '確認布號後下單',
  'factory-ordered': '等工廠回覆交期',
  'in-production': '跟工廠確認出貨日',
  'installation-scheduled': '安裝前一天電話提醒',
  installed: '收尾款',
};
const internalNotes = ['客戶對價格敏感，報價留折扣空間', '大樓管委會要先申請施工', '車位在 B2', ''];
const quoteNotes = ['含安裝與舊簾拆除', '布料以實際選定色號為準', ''];
const designerTitles = ['樣品屋', '辦公室', '住宅案', '店面', '民宿'];
const homeTitles = ['新居', '住家', '老屋翻修', '套房', '透天'];

// Through "measured" … "closed": the stages whose cases have their windows measured.
const measuredFrom = 3;

function customerPlan(random, count) {
  if (count === 0) return [];
  // Most customers come once or twice; some (designers, builders) bring many cases.
  const wanted = Array.from({ length: Math.max(1, Math.round(count / 3)) }, () => {
    const r = random.next();
    return r < 0.6 ? 1 : r < 0.8 ? 2 : r < 0.9 ? random.between(3, 4) : random.between(5, 12);
  });
  let total = wanted.reduce((sum, n) => sum + n, 0);
  const heavy = wanted.map((n, i) => (n >= 5 ? i : -1)).filter((i) => i >= 0);
  if (heavy.length === 0) heavy.push(0);
  for (let k = 0; total < count; k++, total++) wanted[heavy[k % heavy.length]] += 1;
  for (let i = 0; total > count; i = (i + 1) % wanted.length) {
    if (wanted[i] > 1) {
      wanted[i] -= 1;
      total -= 1;
    }
  }
  return wanted;
}

function personName(random) {
  const surname = random.pick(surnames);
  return random.chance(0.75)
    ? `${surname}${random.pick(givenChars)}${random.pick(givenChars)}`
    : `${surname}${random.pick(['小姐', '先生', '太太'])}`;
}

function phoneNumber(random) {
  const digits = (n) => Array.from({ length: n }, () => random.int(10)).join('');
  return random.chance(0.85)
    ? `09${digits(2)}-${digits(3)}-${digits(3)}`
    : `0${random.pick(['2', '3', '4', '7'])}-${digits(4)}-${digits(4)}`;
}

function addressOf(random) {
  const [city, district, roads] = random.pick(places);
  const lane = random.chance(0.3) ? `${random.between(2, 300)}巷` : '';
  const floor = random.chance(0.7) ? `${random.between(2, 24)}樓` : '';
  return `${city}${district}${random.pick(roads)}${lane}${random.between(1, 400)}號${floor}`;
}

function newCustomers(core, random, plan) {
  return plan.map((cases) => {
    const isStudio = cases >= 5 && random.chance(0.5);
    const name = isStudio
      ? `${random.pick(studioFirst)}${random.pick(studioSecond)}${random.pick(studioEnds)}`
      : personName(random);
    return {
      isStudio,
      customer: core.newCustomer({
        id: random.uuid(),
        name,
        phone: phoneNumber(random),
        lineName: random.chance(0.5)
          ? name.slice(0, 2) + random.pick(['', '🌿', 'Amy', '媽媽'])
          : '',
        email: random.chance(0.2) ? `user${random.int(100000)}@gmail.com` : '',
        address: addressOf(random),
        source: isStudio ? '設計師合作' : random.pick(sources),
        note: random.chance(0.15) ? random.pick(customerNotes) : '',
      }),
    };
  });
}

// How far a case got: older ones are mostly closed, recent ones spread over the stages in the
// order work goes, about a stage every twelve days.
function stageOf(core, random, age) {
  const stages = core.caseStatuses;
  const closed = stages.indexOf('closed');
  if (age > 150) {
    const r = random.next();
    if (r < 0.88) return { status: 'closed', reached: closed };
    if (r < 0.97) return { status: 'cancelled', reached: random.between(0, measuredFrom + 1) };
    // Left open: never closed after the installation, or the customer went quiet.
    const reached = random.pick([stages.indexOf('installed'), measuredFrom]);
    return { status: stages[reached], reached };
  }
  const reached = Math.max(0, Math.min(closed, Math.floor(age / 12) + random.between(-2, 1)));
  if (random.chance(0.07))
    return { status: 'cancelled', reached: Math.min(reached, measuredFrom + 1) };
  return { status: stages[reached], reached };
}

function newWindows(core, random, count) {
  return Array.from({ length: count }, (_, w) => {
    const room = rooms[w % rooms.length];
    const curtainType = random.chance(0.05) ? null : random.pick(curtainChoices);
    const hasCurtainBox = random.chance(0.3);
    return core.newCaseWindow({
      id: random.uuid(),
      code: `W${w + 1}`,
      name: `${room}${random.pick(windowShapes)}`,
      room,
      windowType: random.pick(windowTypes),
      curtainType,
      widthCm: random.between(60, 420),
      heightCm: random.between(90, 290),
      quantity: random.chance(0.15) ? 2 : 1,
      installMethod: random.pick(installMethods),
      operation: curtainType === 'motorized' ? 'electric' : random.pick(operations),
      isFloorToCeiling: random.chance(0.2),
      hasCurtainBox,
      boxWidthCm: hasCurtainBox ? random.between(100, 400) : 0,
      boxDepthCm: hasCurtainBox ? random.between(12, 25) : 0,
      hasInterference: random.chance(0.1),
      needsMotorControl: random.chance(0.12),
      note: random.chance(0.2) ? random.pick(windowNotes) : '',
    });
  });
}

function newQuotes(core, random, record, { firstDay: day, accepted, cancelled }) {
  const revisions = random.chance(0.3) ? 2 : 1;
  let next = record;
  for (let q = 0; q < revisions; q++) {
    const madeOn = day + q * random.between(2, 10);
    const made = core.newQuote(
      next,
      core.builtInQuoteDefaults,
      true,
      new Date(stampOf(madeOn, 900)),
    );
    const items = made.items.map((item) => {
      const window = record.windows.find((candidate) => candidate.id === item.windowId);
      const squareMetres = ((window?.widthCm ?? 100) * (window?.heightCm ?? 100)) / 10_000;
      const perSquareMetre = random.between(9, 45) * 100;
      return {
        ...item,
        id: random.uuid(),
        unitPrice: Math.max(1500, Math.round((squareMetres * perSquareMetre) / 10) * 10),
      };
    });
    items.push({
      id: random.uuid(),
      windowId: null,
      name: '安裝工資',
      spec: '含舊簾拆除',
      unit: '式',
      quantity: 1,
      unitPrice: random.between(8, 30) * 100,
      lineTotal: 0,
    });
    const last = q === revisions - 1;
    const status = last ? (accepted ? 'accepted' : cancelled ? 'void' : 'sent') : 'sent';
    const quote = core.computeQuoteTotals({
      ...made,
      id: random.uuid(),
      status,
      items,
      discount: random.chance(0.4) ? random.between(1, 20) * 100 : 0,
      notes: random.pick(quoteNotes),
    });
    next = core.upsertQuote(next, quote);
  }
  return next;
}

function newCase(core, random, { index, day, customer, isStudio, address, photos }) {
  const id = `VSC-${dateText(day).replaceAll('-', '')}-${String(index + 1).padStart(4, '0')}`;
  const age = lastDay - day;
  const { status, reached } = stageOf(core, random, age);
  const measured = reached >= measuredFrom;
  const windowCount = measured
    ? random.between(1, 8)
    : random.chance(0.3)
      ? random.between(1, 3)
      : 0;
  const windows = newWindows(core, random, windowCount);
  const surname = customer.name.slice(0, 1);
  const title = isStudio
    ? `${random.pick(designerTitles)}窗簾 ${address.slice(3, 6)}`
    : `${surname}宅${random.pick(homeTitles)}窗簾`;
  let record = core.newCaseRecord(
    {
      id,
      customerId: customer.id,
      title,
      address,
      assignedTo: random.pick(assignees),
      windows,
    },
    stampOf(day, random.between(540, 1140)),
  );
  const orderLines = core.expandOrderItems(windows).map((line) => ({ ...line, id: random.uuid() }));
  record = { ...record, windowOrderItems: orderLines };
  record = core.applyStatus(record, core.caseStatuses[reached], record.createdAt);
  if (status === 'cancelled') record = { ...record, status };

  // When things happened, for a case that went through the stages it reached.
  const stages = core.caseStatuses;
  const measuredOn = day + random.between(2, 10);
  const orderedOn = measuredOn + random.between(3, 14);
  let installedOn = orderedOn + random.between(14, 35);
  let lastOn = day;
  const isOpen = status !== 'closed' && status !== 'cancelled';
  const fields = {
    budget: random.chance(0.3) ? random.between(2, 30) * 10_000 : null,
    internalNote: random.chance(0.25) ? random.pick(internalNotes) : '',
    nextAction: isOpen ? (nextActions[status] ?? '') : '',
  };
  if (reached >= stages.indexOf('measurement-scheduled')) {
    // An appointment still ahead lands around the folder's today: some past due, most coming.
    const on =
      reached === stages.indexOf('measurement-scheduled') && isOpen
        ? lastDay + random.between(-4, 14)
        : measuredOn;
    Object.assign(fields, {
      measurementDate: dateText(on),
      measurementNote: random.pick(timeSlots),
    });
    lastOn = Math.max(lastOn, Math.min(on, lastDay));
  }
  if (measured) {
    record = newQuotes(
      core,
      random,
      { ...record, ...fields },
      {
        firstDay: Math.min(measuredOn + random.between(1, 4), lastDay),
        accepted: reached > measuredFrom,
        cancelled: status === 'cancelled',
      },
    );
    lastOn = Math.max(lastOn, Math.min(measuredOn + 4, lastDay));
  }
  if (reached >= stages.indexOf('factory-ordered')) {
    const factoryName = random.pick(factories);
    const number = `PO${dateText(orderedOn).replaceAll('-', '')}${random.between(10, 99)}`;
    Object.assign(fields, {
      factoryName,
      factoryOrderNumber: number,
      factoryOrderDate: dateText(orderedOn),
    });
    const received = reached >= stages.indexOf('installation-scheduled');
    record = {
      ...record,
      windowOrderItems: record.windowOrderItems.map((line) => ({
        ...line,
        supplierName: factoryName,
        orderNumber: number,
        ordered: true,
        orderedAt: stampOf(orderedOn, 660),
        received,
        receivedAt: received ? stampOf(installedOn - random.between(2, 7), 900) : null,
      })),
    };
    lastOn = Math.max(lastOn, Math.min(orderedOn, lastDay));
  }
  if (reached >= stages.indexOf('installation-scheduled')) {
    if (reached === stages.indexOf('installation-scheduled') && isOpen) {
      installedOn = lastDay + random.between(-3, 21);
    }
    Object.assign(fields, {
      installationDate: dateText(installedOn),
      installationTime: random.pick(timeSlots),
    });
    lastOn = Math.max(lastOn, Math.min(installedOn + random.between(0, 20), lastDay));
  }
  if (isOpen) lastOn = Math.max(lastOn, lastDay - random.between(0, 20));
  record = { ...record, ...fields };
  const files = [];
  if (photos && record.windows.length > 0)
    record = withPhotos(random, record, photos, files, stampOf(measuredOn, 700));
  return { record, updatedAt: stampOf(Math.max(day, Math.min(lastOn, lastDay)), 1020), files };
}

// A few pictures on the windows, named as quick measurement names them.
function withPhotos(random, record, variants, files, createdAt) {
  const windows = record.windows.map((window) => ({ ...window, photos: [...window.photos] }));
  for (let n = random.between(2, 4); n > 0; n--) {
    const window = random.pick(windows);
    const bytes = random.pick(variants);
    const fileName = `IMG_${random.between(1000, 9999)}.jpg`;
    const relativePath = `photos/${window.code}_${fileName}`;
    if (files.some((file) => file.relativePath === relativePath)) continue;
    files.push({ relativePath, bytes });
    window.photos.push({
      id: random.uuid(),
      relativePath,
      fileName,
      mimeType: 'image/jpeg',
      size: bytes.length,
      note: '',
      createdAt,
      category: random.pick(['front', 'front', 'left', 'right', 'top', 'obstacle']),
      width: 640,
      height: 480,
    });
  }
  return { ...record, windows };
}

/**
 * Writes the folder. Options: `seed`; `photos`, about how many cases get a few small JPEGs in
 * their photos folder (none by default). Resolves with what a benchmark may search for: the
 * customer with the most cases.
 */
export async function generateDataFolder(core, root, count, { seed = 7, photos = 0 } = {}) {
  const random = randomSource(seed);
  const repo = new core.CaseRepository(diskStorage(root));
  const setUp = stampOf(firstDay - 30);
  await repo.initialize('晨光窗簾行', setUp, { assignees, factories });

  const plan = customerPlan(random, count);
  const people = newCustomers(core, random, plan);
  // Each customer's cases fall at random points of the ten years.
  const slots = plan.flatMap((cases, c) => Array.from({ length: cases }, () => c));
  for (let i = slots.length - 1; i > 0; i--) {
    const j = random.int(i + 1);
    [slots[i], slots[j]] = [slots[j], slots[i]];
  }
  let pictures = null;
  if (photos > 0) {
    const { jpegBytes } = await import('../../e2e/fixtures/images.mjs');
    pictures = [80, 85, 90].map((quality) => jpegBytes(640, 480, { quality }));
  }
  const photoEvery = photos > 0 ? Math.max(1, Math.floor(count / photos)) : 0;

  const firstCase = new Map();
  const seenAddress = new Map();
  const pending = [];
  const span = lastDay - firstDay;
  for (let i = 0; i < count; i++) {
    // The shop grows: later years hold more cases than the first ones.
    const day = firstDay + Math.floor(span * ((i + random.next()) / count) ** 0.8);
    const { customer, isStudio } = people[slots[i]];
    // A designer's cases are all over town; a family mostly stays at one address.
    const address =
      isStudio || (seenAddress.has(customer.id) && random.chance(0.3))
        ? addressOf(random)
        : customer.address;
    seenAddress.set(customer.id, address);
    if (!firstCase.has(customer.id)) firstCase.set(customer.id, day);
    const withPhotos = photoEvery > 0 && i % photoEvery === photoEvery - 1;
    const { record, updatedAt, files } = newCase(core, random, {
      index: i,
      day,
      customer,
      isStudio,
      address,
      photos: withPhotos ? pictures : null,
    });
    pending.push(
      repo
        .addNewCase(record, customer.name, updatedAt)
        .then(({ folder }) =>
          Promise.all(
            files.map(({ relativePath, bytes }) =>
              repo.storage.writeBytes(repo.casePath(folder, relativePath), bytes),
            ),
          ),
        ),
    );
    // A few writes at a time keep the disk busy without holding every case in memory.
    if (pending.length >= 32) await Promise.all(pending.splice(0));
  }
  await Promise.all(pending);
  // The book lists customers in the order they first came.
  const book = people
    .filter(({ customer }) => firstCase.has(customer.id))
    .map(({ customer }) => {
      const since = stampOf(firstCase.get(customer.id), 570);
      return { ...customer, createdAt: since, updatedAt: since };
    })
    .sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
  await repo.saveCustomers(book, setUp, stampOf(lastDay, 1080));

  const busiest = plan.indexOf(Math.max(0, ...plan));
  return { cases: count, customers: book.length, busiest: people[busiest]?.customer ?? null };
}

/** Bytes of the folder's JSON documents: what the program reads and keeps when it loads. */
export async function documentBytes(root) {
  let total = 0;
  const walk = async (folder) => {
    for (const entry of await readdir(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) await walk(full);
      else if (entry.name.endsWith('.json')) total += (await stat(full)).size;
    }
  };
  await walk(root);
  return total;
}
