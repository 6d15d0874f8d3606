import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { newCaseWindow } from '../../core/builders';
import type { CaseAttachment, CasePhoto, CaseRecord, Quote } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { jpegBytes } from '../../e2e/fixtures/images.mjs';
import type { WatchedStorage } from '../../state/testing';
import { CaseEditor } from '../editor/CaseEditor';
import { recordObjectUrls, renderInFolder, testRoot } from '../testing';
import { makeThumbnail } from './photo-thumbnail';
import { hostedGridSide } from './use-photo-images';

// The test environment cannot decode pictures: a small copy is a few bytes of its own.
vi.mock('./photo-thumbnail', async (original) => ({
  ...(await original<typeof import('./photo-thumbnail')>()),
  makeThumbnail: vi.fn(async () => new Blob(['small copy'], { type: 'image/jpeg' })),
}));

const caseId = 'VSC-20260910-0001';
const folder = `${caseId}_王小姐`;
const inCase = (path: string) => `cases/${folder}/${path}`;
const casePath = inCase('case.json');
const jpeg = new Uint8Array(jpegBytes(40, 30));

const item = (code: string, photos: CasePhoto[] = []) =>
  newCaseWindow({ id: `id-${code}`, code, room: '客廳', name: '大窗', photos });

const photoEntry = (id: string, relativePath: string, fields: Partial<CasePhoto> = {}) =>
  ({
    id,
    relativePath,
    fileName: relativePath.split('/').pop() ?? '',
    mimeType: 'image/jpeg',
    size: jpeg.length,
    note: '',
    createdAt: '2026-09-11T01:00:00.000Z',
    category: 'front',
    width: 40,
    height: 30,
    ...fields,
  }) satisfies CasePhoto;

const stamp = '2026-09-12T03:00:00.000Z';

// A quote the customer signed, whose picture is at `imagePath`.
const signedQuote = (number: string, imagePath: string): Quote => ({
  id: `q-${number}`,
  number,
  title: '王宅',
  status: 'accepted',
  items: [],
  discount: 0,
  taxRateBasisPoints: 500,
  subtotal: 0,
  taxAmount: 0,
  total: 0,
  validUntil: null,
  paymentTerms: '',
  notes: '',
  signature: {
    method: 'in-person',
    signerName: '王小姐',
    signedAt: stamp,
    imagePath,
    acceptedTerms: [],
  },
  createdAt: stamp,
  updatedAt: stamp,
});

const attachmentEntry = (id: string, relativePath: string, size: number, createdAt: string) =>
  ({
    id,
    relativePath,
    fileName: relativePath.split('/').pop() ?? '',
    mimeType: 'application/pdf',
    size,
    note: '',
    createdAt,
  }) satisfies CaseAttachment;

// The editor opened on this tab over a folder whose case has the given fields; `files` are put
// into the case folder first, as an earlier save would have.
async function openTab(
  fields: Partial<CaseRecord> = { windows: [item('W01')] },
  { industry = 'curtain', files = {} as Record<string, Uint8Array> } = {},
) {
  window.history.replaceState(null, '', '/?tab=照片與附件');
  return renderInFolder(<CaseEditor caseId={caseId} onBack={() => {}} />, {
    industry,
    cases: [{ title: '王宅', ...fields }],
    prepare: async (storage) => {
      for (const [path, bytes] of Object.entries(files))
        await storage.writeBytes(inCase(path), bytes);
    },
  });
}

async function storedCase(storage: WatchedStorage): Promise<CaseRecord> {
  return JSON.parse((await storage.readText(casePath)) ?? 'null');
}

const storedPhotos = async (storage: WatchedStorage) =>
  (await storedCase(storage)).windows.flatMap((w) => w.photos);

const pick = (label: string, ...files: File[]) =>
  fireEvent.change(screen.getByLabelText(label), { target: { files } });
const photoFile = (name = 'IMG_0012.jpg', bytes: Uint8Array = jpeg, type = 'image/jpeg') =>
  new File([bytes as BlobPart], name, { type });
const choose = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
const notices = () => within(screen.getByRole('list', { name: 'notices' }));
const grid = () => screen.getByRole('list', { name: '照片' });
const tiles = () => within(grid()).getAllByRole('listitem');
const attachmentRows = () =>
  within(screen.getByRole('list', { name: '附件清單' })).getAllByRole('listitem');
const idle = () => waitFor(() => expect(screen.getByLabelText('＋ 加入附件')).toBeEnabled());
const saveButton = () => screen.getByRole('button', { name: /^(儲存變更|已儲存)$/ });

// Another computer saves the case after this one opened it.
async function savedElsewhere(storage: WatchedStorage) {
  const repo = new CaseRepository(storage, () => '2026-09-30T00:00:00.000Z');
  const entry = await repo.loadCase(caseId);
  if (!entry) throw new Error('no case');
  await repo.saveCase({ ...entry.record, title: '別台改的' }, '王小姐', entry.record.updatedAt);
  storage.changes.length = 0;
}

// A plain browser's object addresses, which the test environment lacks.
let made: { url: string; blob: Blob }[];
let released: string[];
beforeEach(() => {
  ({ made, released } = recordObjectUrls('blob:test/'));
});

afterEach(() => {
  window.history.replaceState(null, '', '/');
  vi.restoreAllMocks();
});

describe('adding photos', () => {
  test('the same file twice to W01 as 左側 gets a second name, both listed with their size', async () => {
    const { storage } = await openTab({ windows: [item('W01'), item('W02')] });
    choose('類別', 'left');
    pick('＋ 加入照片', photoFile());
    await waitFor(async () => expect(await storedPhotos(storage)).toHaveLength(1));
    await idle();
    pick('＋ 加入照片', photoFile());
    await waitFor(async () => expect(await storedPhotos(storage)).toHaveLength(2));

    const stored = await storedCase(storage);
    expect(stored.windows[0]?.photos).toEqual([
      expect.objectContaining({
        relativePath: 'photos/W01_left_IMG_0012.jpg',
        fileName: 'IMG_0012.jpg',
        mimeType: 'image/jpeg',
        size: jpeg.length,
        category: 'left',
        width: 40,
        height: 30,
        note: '',
      }),
      expect.objectContaining({ relativePath: 'photos/W01_left_IMG_0012_2.jpg', category: 'left' }),
    ]);
    expect(stored.windows[1]?.photos).toEqual([]);
    expect(await storage.readBytes(inCase('photos/W01_left_IMG_0012_2.jpg'))).toEqual(jpeg);
    await waitFor(() => expect(tiles()).toHaveLength(2));
    expect(tiles().map((tile) => tile.textContent)).toEqual(['W01｜左側刪除', 'W01｜左側刪除']);
    // A successful save says nothing.
    expect(notices().queryAllByRole('listitem')).toEqual([]);
  });

  test('several photos at once go to the chosen item in the order chosen, after its own', async () => {
    const { storage } = await openTab({
      windows: [item('W01'), item('W02', [photoEntry('p0', 'photos/W02_front_old.jpg')])],
    });
    choose('窗戶', 'id-W02');
    choose('類別', 'obstacle');
    pick('＋ 加入照片', photoFile('b.jpg'), photoFile('a.jpg'));
    await waitFor(async () => expect(await storedPhotos(storage)).toHaveLength(3));
    const stored = await storedCase(storage);
    expect(stored.windows[1]?.photos.map((photo) => photo.relativePath)).toEqual([
      'photos/W02_front_old.jpg',
      'photos/W02_obstacle_b.jpg',
      'photos/W02_obstacle_a.jpg',
    ]);
    expect(storage.changes).toEqual([
      `write ${inCase('photos/W02_obstacle_b.jpg')}`,
      `write ${inCase('photos/W02_obstacle_a.jpg')}`,
      `write ${casePath}`,
    ]);
  });

  test('a file that is no picture is kept as a photo of 0 × 0', async () => {
    const { storage } = await openTab();
    const text = new TextEncoder().encode('這不是照片');
    pick('＋ 加入照片', photoFile('notes.txt', text, ''));
    await waitFor(async () => expect(await storedPhotos(storage)).toHaveLength(1));
    expect((await storedPhotos(storage))[0]).toMatchObject({
      relativePath: 'photos/W01_front_notes.txt',
      mimeType: 'application/octet-stream',
      width: 0,
      height: 0,
    });
  });

  test.each([
    ['curtain', '請先在「窗戶」分頁登錄窗戶'],
    ['generic', '請先在「項目」分頁登錄項目'],
  ])('a %s case without items writes nothing and says "%s"', async (industry, message) => {
    const { storage } = await openTab({ windows: [] }, { industry });
    pick('＋ 加入照片', photoFile());
    expect(await notices().findByText(message)).toBeInTheDocument();
    expect(storage.changes).toEqual([]);
  });

  test('a file that cannot be written stops the rest: nothing is listed, earlier files stay', async () => {
    const { storage } = await openTab();
    const write = storage.writeBytes.bind(storage);
    vi.spyOn(storage, 'writeBytes').mockImplementation(async (path, bytes) => {
      if (path.endsWith('broken.jpg')) throw new Error('磁碟已滿');
      await write(path, bytes);
    });
    pick('＋ 加入照片', photoFile('good.jpg'), photoFile('broken.jpg'), photoFile('last.jpg'));
    expect(await notices().findByText('無法存入「broken.jpg」：磁碟已滿')).toBeInTheDocument();
    await idle();
    expect(await storage.listFiles(inCase('photos'))).toEqual(['W01_front_good.jpg']);
    expect(await storedPhotos(storage)).toEqual([]);
    expect(saveButton()).toHaveTextContent('已儲存');
  });
});

describe('removing a photo', () => {
  const withPhoto = () =>
    openTab(
      { windows: [item('W01', [photoEntry('p1', 'photos/W01_front_a.jpg')])] },
      { files: { 'photos/W01_front_a.jpg': jpeg } },
    );

  test('stores the case without it first, then removes its file', async () => {
    const { storage } = await withPhoto();
    fireEvent.click(within(tiles()[0] as HTMLElement).getByRole('button', { name: '刪除' }));
    await waitFor(() =>
      expect(storage.changes).toEqual([
        `write ${casePath}`,
        `remove ${inCase('photos/W01_front_a.jpg')}`,
      ]),
    );
    expect(await storedPhotos(storage)).toEqual([]);
    expect(await screen.findByText(/^尚無照片。選擇窗戶與類別後加入/)).toBeInTheDocument();
  });

  test('復原 writes the file back under its name and lists it in its item again', async () => {
    const { storage } = await openTab(
      {
        windows: [
          item('W01', [
            photoEntry('p0', 'photos/W01_front_0.jpg'),
            photoEntry('p1', 'photos/W01_front_a.jpg'),
          ]),
        ],
      },
      { files: { 'photos/W01_front_0.jpg': jpeg, 'photos/W01_front_a.jpg': jpeg } },
    );
    const before = await storedPhotos(storage);
    fireEvent.click(within(tiles()[1] as HTMLElement).getByRole('button', { name: '刪除' }));
    const notice = await notices().findByText('已刪除照片「W01_front_a.jpg」');
    await waitFor(async () => expect(await storedPhotos(storage)).toHaveLength(1));
    fireEvent.click(within(notice).getByRole('button', { name: '復原' }));
    await waitFor(async () => expect(await storedPhotos(storage)).toEqual(before));
    expect(await storage.readBytes(inCase('photos/W01_front_a.jpg'))).toEqual(jpeg);
    expect(notices().queryByRole('button', { name: '復原' })).toBeNull();
  });

  test('leaving the tab takes the offer back', async () => {
    await withPhoto();
    fireEvent.click(within(tiles()[0] as HTMLElement).getByRole('button', { name: '刪除' }));
    expect(await notices().findByRole('button', { name: '復原' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: '備註' }));
    await waitFor(() => expect(notices().queryByRole('button', { name: '復原' })).toBeNull());
  });

  test('a refused save leaves the file in place for the case that still lists it', async () => {
    const { storage } = await withPhoto();
    await savedElsewhere(storage);
    fireEvent.click(within(tiles()[0] as HTMLElement).getByRole('button', { name: '刪除' }));
    expect(await notices().findByText(/已被其他裝置修改/)).toBeInTheDocument();
    await idle();
    expect(storage.changes).toEqual([]);
    expect(await storage.exists(inCase('photos/W01_front_a.jpg'))).toBe(true);
    expect((await storedPhotos(storage)).map((photo) => photo.id)).toEqual(['p1']);
  });
});

describe('attachments', () => {
  test('are listed in stored order with KB, date and where they are kept', async () => {
    await openTab({
      windows: [],
      attachments: [
        attachmentEntry('a1', 'attachments/合約.pdf', 1535, '2026-09-12T03:00:00.000Z'),
        attachmentEntry('a2', 'attachments/報價單.pdf', 2_621_440, '2026-09-14T03:00:00.000Z'),
      ],
    });
    const [first, second] = attachmentRows() as [HTMLElement, HTMLElement];
    expect(within(first).getByText('合約.pdf')).toBeInTheDocument();
    expect(within(first).getByText('1 KB · 2026/09/12')).toBeInTheDocument();
    expect(within(first).getByText('attachments/合約.pdf')).toBeInTheDocument();
    expect(within(second).getByText('2560 KB · 2026/09/14')).toBeInTheDocument();
  });

  test('one added with an unsaved basic-data edit stores both, and the case reads 已儲存', async () => {
    const { storage } = await openTab();
    expect(
      screen.getByText('尚無附件（報價單、合約、圖面…），會存進 attachments/。'),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: '基本資料' }));
    fireEvent.change(screen.getByLabelText('案名'), { target: { value: '王宅全室窗簾＋紗' } });
    fireEvent.click(screen.getByRole('tab', { name: '照片與附件' }));
    expect(saveButton()).toHaveTextContent('儲存變更');

    pick('＋ 加入附件', new File(['%PDF-1.4'], '報價單.pdf', { type: 'application/pdf' }));
    await waitFor(async () => expect((await storedCase(storage)).attachments).toHaveLength(1));
    const stored = await storedCase(storage);
    expect(stored.title).toBe('王宅全室窗簾＋紗');
    expect(stored.attachments[0]).toMatchObject({
      relativePath: 'attachments/報價單.pdf',
      fileName: '報價單.pdf',
      mimeType: 'application/pdf',
      size: 8,
    });
    await waitFor(() => expect(saveButton()).toHaveTextContent('已儲存'));
    expect(within(attachmentRows()[0] as HTMLElement).getByText('報價單.pdf')).toBeInTheDocument();
  });

  test('one added while the editor’s own save is on its way is stored right after it', async () => {
    const { storage } = await openTab();
    // Hold the case's write until the attachment has been written and wants storing.
    let release = () => {};
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    const write = storage.writeText.bind(storage);
    vi.spyOn(storage, 'writeText').mockImplementation(async (path, text) => {
      if (path === casePath) await held;
      return write(path, text);
    });
    fireEvent.click(screen.getByRole('tab', { name: '基本資料' }));
    fireEvent.change(screen.getByLabelText('案名'), { target: { value: '王宅＋紗' } });
    fireEvent.click(saveButton());
    fireEvent.click(screen.getByRole('tab', { name: '照片與附件' }));
    pick('＋ 加入附件', new File(['%PDF-1.4'], '合約.pdf', { type: 'application/pdf' }));
    await waitFor(() =>
      expect(storage.changes).toContain(`write ${inCase('attachments/合約.pdf')}`),
    );
    release();

    await waitFor(async () => expect((await storedCase(storage)).attachments).toHaveLength(1));
    expect((await storedCase(storage)).title).toBe('王宅＋紗');
    await waitFor(() => expect(saveButton()).toHaveTextContent('已儲存'));
    expect(screen.queryByText(/另一台電腦已更新/)).not.toBeInTheDocument();
  });

  test('deleting is at once, and 復原 writes the file back and lists it where it was', async () => {
    const pdf = new Uint8Array([37, 80, 68, 70, 1, 2, 3]);
    const { storage } = await openTab(
      {
        attachments: [
          attachmentEntry('a1', 'attachments/合約.pdf', 10, '2026-09-12T03:00:00.000Z'),
          attachmentEntry('a2', 'attachments/圖面.pdf', 10, '2026-09-12T03:00:00.000Z'),
        ],
      },
      { files: { 'attachments/合約.pdf': pdf, 'attachments/圖面.pdf': jpeg } },
    );
    const before = (await storedCase(storage)).attachments;
    fireEvent.click(
      within(attachmentRows()[0] as HTMLElement).getByRole('button', { name: '刪除' }),
    );
    await waitFor(() =>
      expect(storage.changes).toEqual([
        `write ${casePath}`,
        `remove ${inCase('attachments/合約.pdf')}`,
      ]),
    );
    expect((await storedCase(storage)).attachments.map((a) => a.id)).toEqual(['a2']);
    expect(attachmentRows()).toHaveLength(1);

    const notice = await notices().findByText('已刪除附件「合約.pdf」');
    fireEvent.click(within(notice).getByRole('button', { name: '復原' }));
    await waitFor(async () => expect((await storedCase(storage)).attachments).toEqual(before));
    expect(await storage.readBytes(inCase('attachments/合約.pdf'))).toEqual(pdf);
    expect(attachmentRows().map((row) => row.textContent)).toEqual([
      expect.stringContaining('合約.pdf'),
      expect.stringContaining('圖面.pdf'),
    ]);
  });

  test('the signature picture of a signed quote cannot be deleted here, and says why', async () => {
    const signature = attachmentEntry('a1', 'attachments/Q-001_簽名_王小姐.png', 10, stamp);
    await openTab({
      attachments: [signature, attachmentEntry('a2', 'attachments/圖面.pdf', 10, stamp)],
      quotes: [signedQuote('Q-001', signature.relativePath)],
    });
    const [signed, plain] = attachmentRows() as HTMLElement[];
    expect(within(signed as HTMLElement).queryByRole('button', { name: '刪除' })).toBeNull();
    expect(signed).toHaveTextContent('Q-001 的簽名，隨報價保存，不能刪除');
    expect(within(plain as HTMLElement).getByRole('button', { name: '刪除' })).toBeEnabled();
  });

  test('in a plain browser, opening one saves a copy of its bytes under its own name', async () => {
    await openTab(
      {
        attachments: [
          {
            ...attachmentEntry('a1', 'attachments/合約_2.pdf', 10, '2026-09-12'),
            fileName: '合約.pdf',
          },
        ],
      },
      { files: { 'attachments/合約_2.pdf': new TextEncoder().encode('%PDF-1.4 合約') } },
    );
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push(this);
    });
    fireEvent.click(
      within(attachmentRows()[0] as HTMLElement).getByRole('button', { name: '開啟' }),
    );
    await waitFor(() => expect(clicked).toHaveLength(1));
    expect(clicked[0]?.download).toBe('合約.pdf');
    const blob = made.find(({ url }) => clicked[0]?.href === url)?.blob;
    expect(blob?.type).toBe('application/pdf');
    expect(await blob?.text()).toBe('%PDF-1.4 合約');
  });
});

describe('showing photos in a plain browser', () => {
  const twoPhotos = {
    windows: [
      item('W01', [photoEntry('p1', 'photos/W01_front_a.jpg')]),
      item('W02', [photoEntry('p2', 'photos/W02_top_b.jpg', { category: 'top' })]),
    ],
  };

  test('each file becomes an object address, released when its photo goes and when the tab closes', async () => {
    const { storage } = await openTab(twoPhotos, {
      files: { 'photos/W01_front_a.jpg': jpeg, 'photos/W02_top_b.jpg': jpeg },
    });
    const first = await screen.findByRole('img', { name: 'W01｜正面 W01_front_a.jpg' });
    const second = await screen.findByRole('img', { name: 'W02｜上方／窗簾盒 W02_top_b.jpg' });
    const [firstUrl, secondUrl] = [first.getAttribute('src'), second.getAttribute('src')];
    expect(made.map(({ url }) => url).sort()).toEqual([firstUrl, secondUrl].sort());
    expect(new Uint8Array((await made[0]?.blob.arrayBuffer()) ?? new ArrayBuffer(0))).toEqual(jpeg);

    fireEvent.click(within(tiles()[0] as HTMLElement).getByRole('button', { name: '刪除' }));
    await waitFor(() => expect(released).toEqual([firstUrl]));
    await waitFor(async () => expect(await storedPhotos(storage)).toHaveLength(1));
    // The photo that stays keeps its address: nothing is read again.
    expect(made).toHaveLength(2);

    fireEvent.click(screen.getByRole('tab', { name: '備註' }));
    await waitFor(() => expect(released).toEqual([firstUrl, secondUrl]));
  });

  test('a missing file keeps a grey frame; a read still running when the tab closes is dropped', async () => {
    const { storage } = await openTab(twoPhotos, { files: { 'photos/W02_top_b.jpg': jpeg } });
    expect(await screen.findByRole('img', { name: /W02_top_b/ })).toBeInTheDocument();
    expect(within(tiles()[0] as HTMLElement).queryByRole('img')).not.toBeInTheDocument();

    const waiting: (() => void)[] = [];
    const read = vi
      .spyOn(storage, 'readBytes')
      .mockImplementation(() => new Promise((resolve) => waiting.push(() => resolve(jpeg))));
    fireEvent.click(screen.getByRole('tab', { name: '備註' }));
    fireEvent.click(screen.getByRole('tab', { name: '照片與附件' }));
    await waitFor(() => expect(read).toHaveBeenCalled());
    fireEvent.click(screen.getByRole('tab', { name: '備註' }));
    for (const finish of waiting) finish();
    await Promise.all(read.mock.results.map((result) => result.value));
    expect(made).toHaveLength(1);
  });
});

// An observer that reports only what the test says has come near the screen.
class NearScreen {
  static last: NearScreen | null = null;
  watched = new Set<Element>();
  constructor(private readonly report: IntersectionObserverCallback) {
    NearScreen.last = this;
  }
  observe(element: Element) {
    this.watched.add(element);
  }
  unobserve(element: Element) {
    this.watched.delete(element);
  }
  disconnect() {
    this.watched.clear();
  }
  show(elements: Element[], isIntersecting = true) {
    const entries = elements
      .filter((element) => this.watched.has(element))
      .map((target) => ({ target, isIntersecting }) as IntersectionObserverEntry);
    act(() => this.report(entries, this as unknown as IntersectionObserver));
  }
}

describe('showing a case full of large photos in a plain browser', () => {
  const large = { width: 4032, height: 3024 };
  const names = ['a', 'b', 'c'];
  const threePhotos = {
    windows: [
      item(
        'W01',
        names.map((name) => photoEntry(`p-${name}`, `photos/W01_front_${name}.jpg`, large)),
      ),
    ],
  };
  const files = Object.fromEntries(names.map((name) => [`photos/W01_front_${name}.jpg`, jpeg]));
  const frame = (i: number) => within(tiles()[i] as HTMLElement).getByTitle('看原尺寸');
  const picture = (name: string) =>
    screen.findByRole('img', { name: new RegExp(`_${name}\\.jpg$`) });

  beforeEach(() => {
    NearScreen.last = null;
    vi.mocked(makeThumbnail).mockClear();
    vi.stubGlobal('IntersectionObserver', NearScreen);
  });
  afterEach(() => vi.unstubAllGlobals());

  test('only photos near the screen are read, each as a small copy, the rest as they come near', async () => {
    const { storage } = await openTab(threePhotos, { files });
    const read = vi.spyOn(storage, 'readBytes');
    const observer = NearScreen.last as NearScreen;
    expect(observer).not.toBeNull();
    observer.show([frame(0)]);
    const first = await picture('a');
    expect(read.mock.calls.map(([path]) => path)).toEqual([inCase('photos/W01_front_a.jpg')]);
    expect(within(tiles()[1] as HTMLElement).queryByRole('img')).not.toBeInTheDocument();
    expect(within(tiles()[2] as HTMLElement).queryByRole('img')).not.toBeInTheDocument();
    const copy = made.find(({ url }) => url === first.getAttribute('src'));
    expect(await copy?.blob.text()).toBe('small copy');
    expect(makeThumbnail).toHaveBeenCalledTimes(1);

    observer.show([frame(2)]);
    await picture('c');
    expect(read.mock.calls.map(([path]) => path)).toEqual([
      inCase('photos/W01_front_a.jpg'),
      inCase('photos/W01_front_c.jpg'),
    ]);
    expect(within(tiles()[1] as HTMLElement).queryByRole('img')).not.toBeInTheDocument();
  });

  test('the viewer reads the whole photo and lets it go when closed; leaving releases every copy', async () => {
    await openTab(threePhotos, { files });
    const observer = NearScreen.last as NearScreen;
    observer.show([frame(0), frame(1)]);
    const thumbnails = [await picture('a'), await picture('b')].map((img) =>
      img.getAttribute('src'),
    );

    fireEvent.click(frame(1));
    const dialog = await screen.findByRole('dialog', { name: 'W01｜正面　W01_front_b.jpg' });
    const whole = within(dialog).getByRole('img').getAttribute('src') ?? '';
    expect(thumbnails).not.toContain(whole);
    const wholeBytes = made.find(({ url }) => url === whole)?.blob;
    expect(new Uint8Array((await wholeBytes?.arrayBuffer()) ?? new ArrayBuffer(0))).toEqual(jpeg);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await waitFor(() => expect(released).toEqual([whole]));

    fireEvent.click(screen.getByRole('tab', { name: '備註' }));
    await waitFor(() => expect([...released].sort()).toEqual([whole, ...thumbnails].sort()));
  });
});

test.each([
  [1, 320],
  [1.25, 400],
  [1.5, 480],
  [2, 640],
  [4, 960],
  [0.5, 320],
])('at a pixel density of %d the host makes grid copies %d pixels long', (density, side) => {
  expect(hostedGridSide(density)).toBe(side);
});

describe('showing photos in the desktop program', () => {
  beforeEach(() => {
    window.__HOST_INTERNALS__ = { invoke: vi.fn(async () => null) };
  });

  const address = (path: string, max?: number) => {
    const query = new URLSearchParams({ root: testRoot, path: inCase(path) });
    if (max) query.set('max', String(max));
    return `/__host__/case_file?${query}`;
  };

  test('the grid asks the host for small copies; a click shows the whole photo until Esc or a click', async () => {
    await openTab({ windows: [item('W01', [photoEntry('p1', 'photos/W01_front_a.jpg')])] });
    const thumbnail = screen.getByRole('img', { name: 'W01｜正面 W01_front_a.jpg' });
    // An ordinary screen (one device pixel to the CSS pixel) gets 320-pixel copies.
    expect(thumbnail).toHaveAttribute('src', address('photos/W01_front_a.jpg', 320));
    expect(thumbnail).toHaveAttribute('loading', 'lazy');
    expect(thumbnail).toHaveAttribute('decoding', 'async');
    expect(made).toEqual([]);

    for (const close of [
      () => fireEvent.keyDown(window, { key: 'Escape' }),
      () => fireEvent.click(within(screen.getByRole('dialog')).getByRole('img')),
    ]) {
      fireEvent.click(thumbnail);
      const dialog = screen.getByRole('dialog', { name: 'W01｜正面　W01_front_a.jpg' });
      expect(within(dialog).getByRole('img')).toHaveAttribute(
        'src',
        address('photos/W01_front_a.jpg'),
      );
      close();
      expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    }
  });

  test('a picture the host cannot serve leaves a grey frame that opens nothing', async () => {
    await openTab({ windows: [item('W01', [photoEntry('p1', 'photos/gone.jpg')])] });
    fireEvent.error(screen.getByRole('img', { name: /gone\.jpg/ }));
    expect(screen.queryByRole('img')).not.toBeInTheDocument();
    fireEvent.click(within(tiles()[0] as HTMLElement).getAllByRole('button')[0] as HTMLElement);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  // case.json travels through the shared folder, so its paths may lead anywhere.
  test.each(['photos/../../../.bashrc', '/usr/bin/xterm', 'photos/..\\..\\x.desktop', 'case.json'])(
    'a photo stored as %j is asked of nobody and stays a grey frame',
    async (path) => {
      await openTab({ windows: [item('W01', [photoEntry('p1', path)])] });
      expect(tiles()).toHaveLength(1);
      expect(screen.queryByRole('img')).not.toBeInTheDocument();
      expect(made).toEqual([]);
    },
  );

  test.each([
    'attachments/../../../bin/sh',
    '/usr/share/applications/xterm.desktop',
    'attachments/..\\..\\x.desktop',
    'attachments/sub/a.pdf',
    'case.json',
  ])('an attachment stored as %j is not handed to any program', async (path) => {
    await openTab({ attachments: [attachmentEntry('a1', path, 10, '2026-09-12')] });
    fireEvent.click(
      within(attachmentRows()[0] as HTMLElement).getByRole('button', { name: '開啟' }),
    );
    expect(await notices().findByText(`檔案的位置不正確，無法開啟：${path}`)).toBeInTheDocument();
    expect(window.__HOST_INTERNALS__?.invoke).not.toHaveBeenCalled();
  });

  test('opening an attachment hands its path to the default application', async () => {
    await openTab({
      attachments: [attachmentEntry('a1', 'attachments/圖面.dwg', 10, '2026-09-12')],
    });
    fireEvent.click(
      within(attachmentRows()[0] as HTMLElement).getByRole('button', { name: '開啟' }),
    );
    await waitFor(() =>
      expect(window.__HOST_INTERNALS__?.invoke).toHaveBeenCalledWith('plugin:opener|open_path', {
        path: `${testRoot}/${inCase('attachments/圖面.dwg')}`,
      }),
    );
  });
});
