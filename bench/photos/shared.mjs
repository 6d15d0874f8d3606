// What the photo benchmarks share: phone-sized photos, a data folder of cases with their photos,
// and the scripts they run inside the page.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { writeSetUpFolder } from '../../e2e/desktop/app-helpers.mjs';
import { jpegBytes } from '../../e2e/fixtures/images.mjs';

const stamp = '2026-09-10T02:00:00.000Z';

// 12-megapixel JPEGs with grain, as a phone takes them. The generator draws the same grain every
// time, so files differ by their quality; `count` of them are made from `distinct` encodings.
export function phonePhotos(count, { distinct = count, qualities = [85] } = {}) {
  const made = [];
  for (let i = 0; i < Math.min(count, distinct); i++) {
    made.push(jpegBytes(4032, 3024, { noise: true, quality: qualities[i % qualities.length] }));
  }
  return Array.from({ length: count }, (_, i) => made[i % made.length]);
}

const megabytes = (bytes) => (bytes / 1024 / 1024).toFixed(1);
export const sizeRange = (photos) => {
  const sizes = photos.map((p) => p.length);
  return `${megabytes(Math.min(...sizes))}–${megabytes(Math.max(...sizes))} MB`;
};

export const caseNumber = (n) => `VSC-20260910-${String(n).padStart(4, '0')}`;
export const caseFolderOf = (n) => `${caseNumber(n)}_王小姐`;

// A set-up data folder with one case per entry of `cases`, numbered from 1: its items, and each
// item's photos written to disk.
export async function writeDataFolder(core, root, cases) {
  const records = [];
  const files = [];
  for (const [c, { items = 3, photosPerItem = [] }] of cases.entries()) {
    const windows = [];
    for (let i = 0; i < items; i++) {
      const code = `W${String(i + 1).padStart(2, '0')}`;
      const photos = (photosPerItem[i] ?? []).map((bytes, n) => {
        const name = `IMG_${String(1000 + i * 100 + n)}.jpg`;
        const relativePath = `photos/${code}_front_${name}`;
        files.push([path.join(caseFolderOf(c + 1), relativePath), bytes]);
        return {
          id: `00000000-0000-4000-8000-${String(c * 100000 + i * 1000 + n).padStart(12, '0')}`,
          relativePath,
          fileName: name,
          mimeType: 'image/jpeg',
          size: bytes.length,
          note: '',
          createdAt: stamp,
          category: 'front',
          width: 4032,
          height: 3024,
        };
      });
      windows.push(core.newCaseWindow({ code, room: '客廳', name: `窗 ${i + 1}`, photos }));
    }
    records.push(
      core.newCaseRecord(
        { id: caseNumber(c + 1), customerId: 'c-wang', title: `王宅 ${c + 1}`, windows },
        stamp,
      ),
    );
  }
  await writeSetUpFolder(root, { cases: records });
  for (const [relativePath, bytes] of files) {
    const file = path.join(root, 'cases', relativePath);
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, bytes);
  }
}

// Page script: window.__blockProbe measures how long the main thread goes without running a
// zero-delay timer (the longest block, plus the timer's own few milliseconds) and, where the
// engine reports them, the long tasks.
export const installBlockProbe = `
  window.__blockProbe = {
    start() {
      const state = { last: performance.now(), maxGap: 0, running: true, tasks: [] };
      const tick = () => {
        const now = performance.now();
        state.maxGap = Math.max(state.maxGap, now - state.last);
        state.last = now;
        if (state.running) setTimeout(tick, 0);
      };
      setTimeout(tick, 0);
      if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
        state.observer = new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) state.tasks.push(entry.duration);
        });
        state.observer.observe({ type: 'longtask' });
      }
      this.state = state;
    },
    stop() {
      const state = this.state;
      state.running = false;
      state.observer?.disconnect();
      return {
        maxGap: state.maxGap,
        // The engine reports only tasks over 50 ms.
        longestTask: state.observer ? Math.max(50, ...state.tasks) : null,
      };
    },
  };
  window.__idleFloor = (ms, done) => {
    window.__blockProbe.start();
    setTimeout(() => done(window.__blockProbe.stop()), ms);
  };
`;

// Page script: window.__addPhotos(source, done) fetches the photos (from the bench's server, or
// through the bridge from a scratch folder), hands them to the photo picker at once, and reports
// how long until all are listed and the longest block from the hand-over until the pictures
// have had time to decode and paint.
export const installAddPhotos = `
  window.__addPhotos = async (source, done) => {
    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    const files = [];
    for (const [i, where] of source.items.entries()) {
      const bytes =
        source.kind === 'url'
          ? new Uint8Array(await (await fetch(where)).arrayBuffer())
          : await window.__HOST_INTERNALS__.invoke('fs_read_bytes', { root: source.root, path: where });
      files.push(new File([bytes], 'IMG_' + (2000 + i) + '.jpg', { type: 'image/jpeg' }));
    }
    const input = [...document.querySelectorAll('label')]
      .find((label) => label.textContent.trim() === '＋ 加入照片')
      ?.querySelector('input');
    if (!input) throw new Error('no photo picker');
    const tiles = () => document.querySelectorAll('ul[aria-label="照片"] > li').length;
    const before = tiles();
    const transfer = new DataTransfer();
    for (const file of files) transfer.items.add(file);
    await sleep(500);
    window.__blockProbe.start();
    const start = performance.now();
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    const isListed = () =>
      tiles() >= before + files.length && !document.querySelector('.files__progress');
    while (!isListed()) await sleep(20);
    const listed = performance.now() - start;
    await sleep(1500);
    done({ listed, ...window.__blockProbe.stop() });
  };
`;
