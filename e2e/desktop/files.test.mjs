// Case files served to image elements by address, a calendar file handed to
// the default calendar program, and a download started by the page: all
// through the real program, with real files.
import assert from 'node:assert/strict';
import { mkdir, readFile, symlink, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { jpegBytes, pngBytes } from '../fixtures/images.mjs';
import { homeWithOpenRecorder, waitFor } from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const folder = 'VSC-20260910-0001_王小姐';

describe('case files, calendar hand-over and downloads', () => {
  let host;
  let record;
  before(async () => {
    const prepared = await homeWithOpenRecorder();
    record = prepared.record;
    host = await startHost({ home: prepared.home });
  });
  after(async () => {
    await host?.stop();
  });

  // As the page builds it (URLSearchParams: a space comes as '+').
  const address = (relative, max, root = host.data) => {
    const query = new URLSearchParams({ root, path: `cases/${folder}/${relative}` });
    if (max !== undefined) query.set('max', String(max));
    return `/__host__/case_file?${query}`;
  };

  // Each address set on an <img> of the page; its natural size once loaded,
  // or 'error'.
  const loadImages = (addresses) =>
    host.browser.executeAsync((list, done) => {
      const loads = list.map(
        (src) =>
          new Promise((resolve) => {
            const img = document.createElement('img');
            img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
            img.onerror = () => resolve('error');
            img.src = src;
            document.body.append(img);
          }),
      );
      Promise.all(loads).then(done);
    }, addresses);

  const fetchStatus = (addresses) =>
    host.browser.executeAsync((list, done) => {
      Promise.all(
        list.map((src) =>
          fetch(src).then((r) => [r.status, r.headers.get('content-type')?.split(';')[0] ?? '']),
        ),
      ).then(done);
    }, addresses);

  test('photos show by address, whole and scaled down, and nothing outside the folder does', async () => {
    const photos = path.join(host.data, 'cases', folder, 'photos');
    await mkdir(photos, { recursive: true });
    await writeFile(path.join(photos, 'W01_front_IMG 0012.jpg'), jpegBytes(640, 480));
    await writeFile(path.join(photos, 'W01_plan_掃描.png'), pngBytes(300, 400, { alpha: true }));
    await writeFile(path.join(photos, 'notes.txt'), '不是圖片');
    const outside = path.join(host.home, 'outside.jpg');
    await writeFile(outside, jpegBytes(64, 64));
    await symlink(outside, path.join(photos, 'W01_link.jpg'));

    const sizes = await loadImages([
      address('photos/W01_front_IMG 0012.jpg'),
      address('photos/W01_front_IMG 0012.jpg', 160),
      address('photos/W01_plan_掃描.png'),
      address('photos/W01_plan_掃描.png', 160),
      address('photos/W01_front_IMG 0012.jpg', 4096),
      address('../../../outside.jpg', 160),
      address('photos/W01_link.jpg'),
    ]);
    assert.deepEqual(sizes, [
      [640, 480],
      [160, 120],
      [300, 400],
      [120, 160],
      [640, 480],
      'error',
      'error',
    ]);

    const answers = await fetchStatus([
      address('photos/W01_front_IMG 0012.jpg'),
      address('photos/W01_plan_掃描.png', 160),
      address('photos/W01_front_IMG 0012.jpg', 160),
      address('../../../outside.jpg'),
      address('photos/W01_link.jpg', 160),
      address('photos/missing.jpg'),
      address('photos/notes.txt', 160),
      address('photos/W01_front_IMG 0012.jpg', 8),
      address('photos/W01_front_IMG 0012.jpg', undefined, 'relative/root'),
    ]);
    assert.deepEqual(answers, [
      [200, 'image/jpeg'],
      [200, 'image/png'],
      [200, 'image/jpeg'],
      [403, 'text/plain'],
      [403, 'text/plain'],
      [404, 'text/plain'],
      [415, 'text/plain'],
      [400, 'text/plain'],
      [400, 'text/plain'],
    ]);
  });

  test('a calendar file opens with the default calendar program', async () => {
    const ics = path.join(host.data, 'cases', folder, 'attachments', '行程_2026-12-15.ics');
    await mkdir(path.dirname(ics), { recursive: true });
    await writeFile(
      ics,
      'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Vossara//Case Manager//ZH\r\nEND:VCALENDAR\r\n',
    );
    const opened = await host.invoke('plugin:opener|open_path', { path: ics });
    assert.ok(opened.ok, opened.error);
    await waitFor(
      () =>
        readFile(record, 'utf8').then(
          (t) => t.split('\n').includes(ics),
          () => false,
        ),
      'the calendar program to be started with the file',
    );
  });

  test('a download started by the page lands under its own name', async () => {
    const downloads = path.join(host.home, 'chosen downloads');
    const preset = await host.invoke('automation:preset_download_folder', { path: downloads });
    assert.ok(preset.ok, preset.error);
    const text =
      'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:沃莎設計 行程\r\nEND:VCALENDAR\r\n';
    // As the schedule exports its calendar: a link over an object address, clicked by script.
    await host.browser.execute((body) => {
      const url = URL.createObjectURL(new Blob([body], { type: 'text/calendar' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = '行程_2026-12-15.ics';
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 5000);
    }, text);
    const file = path.join(downloads, '行程_2026-12-15.ics');
    await waitFor(
      () =>
        readFile(file).then(
          (b) => b.equals(Buffer.from(text)),
          () => false,
        ),
      'the downloaded file',
    );
    // The program still shows its own page.
    assert.equal(await host.browser.execute(() => location.href), 'app://localhost/index.html');
  });
});
