import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { zipSync } from 'fflate';
import { afterEach, describe, expect, onTestFinished, test, vi } from 'vitest';
import { renderInFolder, testRoot } from '../../casework/testing';
import { badEntryMessage, makeBackup, notBackupMessage, restoreBackup } from '../../core/backup';
import { newCaseRecord, newCustomer } from '../../core/builders';
import { legacyExportCommand, numberExists } from '../../core/legacy-import';
import type { CaseAttachment, Settings } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { MemoryStorage } from '../../core/storage/memory-storage';
import {
  commandsOf,
  type FakeUpdaterOptions,
  fakeUpdaterHost,
  settleLater,
} from '../../platform/testing';
import { useStore } from '../../state/AppProvider';
import { testWorld, type WatchedStorage } from '../../state/testing';
import { hasUnsavedEdits } from '../../state/unsaved-edits';
import { MainLayout } from '../shell/MainLayout';
import { SettingsPage } from './SettingsPage';
import { defaultSigningServiceUrl } from './signing-service';

const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10]);

async function storedSettings(storage: WatchedStorage): Promise<Settings> {
  return JSON.parse((await storage.readText('settings.json')) ?? 'null');
}

const openPage = (options: Parameters<typeof renderInFolder>[1] = {}) =>
  renderInFolder(<SettingsPage />, options);

const saveButton = () => screen.getByRole('button', { name: /^(儲存設定|已儲存)$/ });
const field = (label: string) => screen.getByLabelText(label);
const type = (label: string, value: string) =>
  fireEvent.change(field(label), { target: { value } });
const notices = () => within(screen.getByRole('list', { name: 'notices' }));
const writes = (storage: WatchedStorage) =>
  storage.changes.filter((change) => change.startsWith('write'));

async function save(storage: WatchedStorage): Promise<Settings> {
  const before = (await storedSettings(storage)).updatedAt;
  fireEvent.click(saveButton());
  expect(await notices().findByText('設定已儲存')).toBeInTheDocument();
  await waitFor(() => expect(saveButton()).toHaveTextContent('已儲存'));
  const saved = await storedSettings(storage);
  expect(saved.updatedAt).not.toBe(before);
  return saved;
}

// Another computer saves the settings behind the page's back.
async function theyChange(storage: WatchedStorage, fields: Partial<Settings>) {
  const repo = new CaseRepository(storage);
  const stored = await repo.loadSettings();
  if (!stored) throw new Error('settings missing');
  await repo.saveSettings({ ...stored, ...fields });
}

afterEach(() => {
  window.history.replaceState(null, '', '/');
  vi.restoreAllMocks();
});

describe('each section saves into settings.json', () => {
  test.each<[string, () => void, Partial<Settings>]>([
    [
      'company',
      () => {
        type('公司名稱', '沃莎窗簾');
        type('案號前綴', 'ab-12cd 34 窗簾ef');
        type('負責人（每行一位）', '  小林  \n\n阿豪');
        type('常用工廠（每行一間）', '大同工廠\n');
      },
      {
        companyName: '沃莎窗簾',
        caseNumberPrefix: 'AB12CD34EF',
        assignees: ['小林', '阿豪'],
        factories: ['大同工廠'],
      },
    ],
    [
      'quote header and defaults',
      () => {
        type('電話', '02-2345-6789');
        type('公司地址', '台北市中正路 1 號');
        type('匯款資訊（印在付款條件下方）', '玉山銀行 808');
        fireEvent.change(field('預設稅率'), { target: { value: '0' } });
        type('報價有效天數', '0');
      },
      {
        quoteDefaults: {
          phone: '02-2345-6789',
          address: '台北市中正路 1 號',
          taxId: '',
          bankInfo: '玉山銀行 808',
          paymentTerms: '簽約付 50%，安裝完成付 50%。',
          taxRateBasisPoints: 0,
          validDays: 1,
        },
      },
    ],
    [
      'stage names',
      () => {
        type('已完成丈量的名稱', '丈量完成');
        type('新案件的名稱', '詢問');
        type('新案件的名稱', '');
        fireEvent.click(screen.getByRole('checkbox', { name: '隱藏「已取消」' }));
        fireEvent.click(screen.getByRole('checkbox', { name: '隱藏「工廠製作中」' }));
        fireEvent.click(screen.getByRole('checkbox', { name: '隱藏「已取消」' }));
      },
      { statusLabels: { measured: '丈量完成' }, hiddenStatuses: ['in-production'] },
    ],
  ])('%s', async (_section, edit, expected) => {
    const { storage } = await openPage();
    expect(saveButton()).toBeDisabled();
    edit();
    expect(saveButton()).toHaveTextContent('儲存設定');
    expect(writes(storage)).toEqual([]);
    expect(await save(storage)).toMatchObject(expected);
  });

  test('an empty prefix is stored as empty, and the trade cannot be changed', async () => {
    const { storage } = await openPage({ industry: 'generic' });
    expect(field('行業模板')).toBeDisabled();
    expect(field('行業模板')).toHaveValue('通用（木工、水電、油漆、其他）');
    type('案號前綴', '');
    expect((await save(storage)).caseNumberPrefix).toBe('');
  });

  test('a stage label typed and erased leaves the page unchanged', async () => {
    await openPage();
    type('已安排丈量的名稱', '量');
    expect(saveButton()).toBeEnabled();
    type('已安排丈量的名稱', '');
    expect(saveButton()).toHaveTextContent('已儲存');
    expect(saveButton()).toBeDisabled();
  });

  test('"報價有效天數" takes whole numbers only and says so beside the field and the button', async () => {
    const { storage } = await openPage();
    const days = field('報價有效天數');
    expect(days).toHaveAttribute('min', '1');
    expect(days).toHaveAttribute('step', '1');
    type('報價有效天數', '2.7');
    expect(days).toHaveValue(2.7);
    expect(days).toHaveAttribute('aria-invalid', 'true');
    expect(days).toHaveAccessibleDescription(/報價有效天數只能是整數，例如 30/);
    expect(saveButton()).toBeDisabled();
    expect(saveButton()).toHaveTextContent('儲存設定');
    expect(saveButton()).toHaveAccessibleDescription('報價有效天數只能是整數，例如 30');
    fireEvent.click(saveButton());
    expect(writes(storage)).toEqual([]);
    // Leaving would lose what was typed, so it counts as unsaved.
    expect(hasUnsavedEdits()).toBe(true);

    type('報價有效天數', '21');
    expect(days).not.toHaveAttribute('aria-invalid');
    expect((await save(storage)).quoteDefaults?.validDays).toBe(21);
  });

  test('"報價有效天數" is never stored as the whole part of a fraction', async () => {
    const { storage } = await openPage();
    type('報價有效天數', '2');
    type('報價有效天數', '2.7');
    expect(saveButton()).toBeDisabled();
    type('報價有效天數', '3');
    expect((await save(storage)).quoteDefaults?.validDays).toBe(3);
  });

  test('a stage name of only spaces falls back to the default name, and stores nothing', async () => {
    const { storage } = await openPage();
    const name = field('已完成丈量的名稱');
    type('已完成丈量的名稱', '   ');
    expect(name).toHaveValue('   ');
    expect(saveButton()).toHaveTextContent('已儲存');
    fireEvent.blur(name);
    expect(name).toHaveValue('');
    expect(name).toHaveAttribute('placeholder', '已完成丈量');
    type('已完成丈量的名稱', '丈量好了');
    expect((await save(storage)).statusLabels).toEqual({ measured: '丈量好了' });
    type('已完成丈量的名稱', ' ');
    expect((await save(storage)).statusLabels).toEqual({});
  });

  test('a stored stage name of spaces shows as the default name', async () => {
    await renderInFolder(<MainLayout />, {
      prepare: async (folder) => {
        const repo = new CaseRepository(folder);
        const stored = await repo.loadSettings();
        if (!stored) throw new Error('settings missing');
        await repo.saveSettings({ ...stored, statusLabels: { new: '  ' } });
      },
    });
    fireEvent.click(screen.getByRole('button', { name: '設定' }));
    expect(await screen.findByLabelText('新案件的名稱')).toHaveValue('');
    expect(field('新案件的名稱')).toHaveAttribute('placeholder', '新案件');
    expect(saveButton()).toHaveTextContent('已儲存');
  });

  test.each([
    ['a stored name erased and typed again', '詢問', '詢問'],
    ['the default name typed over no stored name', undefined, '新案件'],
  ])('%s leaves the page clean', async (_case, stored, typed) => {
    await openPage({
      prepare: async (folder) => {
        const repo = new CaseRepository(folder);
        const settings = await repo.loadSettings();
        if (!settings) throw new Error('settings missing');
        const statusLabels = stored ? { new: stored, measured: '丈量好了' } : {};
        await repo.saveSettings({ ...settings, statusLabels });
      },
    });
    type('新案件的名稱', '');
    type('新案件的名稱', '詢');
    expect(saveButton()).toHaveTextContent('儲存設定');
    type('新案件的名稱', typed);
    expect(field('新案件的名稱')).toHaveValue(typed);
    expect(saveButton()).toHaveTextContent('已儲存');
    expect(saveButton()).toBeDisabled();
    expect(saveButton()).toHaveAccessibleDescription('沒有需要儲存的變更');
    expect(hasUnsavedEdits()).toBe(false);
  });

  test('the save bar says whether there is anything to save', async () => {
    await openPage();
    expect(saveButton()).toHaveAccessibleDescription('沒有需要儲存的變更');
    type('公司名稱', '沃莎窗簾');
    expect(saveButton()).toHaveAccessibleDescription('有尚未儲存的變更');
    expect(saveButton().closest('.settings-page__save')).not.toBeNull();
  });

  test('the text size applies at once and writes nothing to the folder', async () => {
    const { storage } = await openPage();
    fireEvent.click(screen.getByRole('button', { name: '特大' }));
    expect(document.documentElement.style.fontSize).toBe('20px');
    expect(window.localStorage.getItem('vossara-case-manager:font-scale')).toBe('xlarge');
    expect(screen.getByRole('button', { name: '特大' })).toHaveAttribute('aria-pressed', 'true');
    expect(saveButton()).toBeDisabled();
    expect(writes(storage)).toEqual([]);
  });
});

describe('online signing', () => {
  test('switched on with a new key on saving only; off after the question', async () => {
    const { storage } = await openPage();
    fireEvent.click(screen.getByRole('button', { name: '啟用線上簽署' }));
    expect(field('簽署服務網址')).toHaveValue(defaultSigningServiceUrl);
    expect(writes(storage)).toEqual([]);
    type('簽署服務網址', 'https://sign.example.tw');
    const saved = await save(storage);
    const key = saved.signing?.apiKey ?? '';
    expect(saved.signing?.serviceUrl).toBe('https://sign.example.tw');
    expect(key).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(screen.getByText(`${key.slice(0, 6)}…`)).toBeInTheDocument();

    const confirm = vi
      .spyOn(window, 'confirm')
      .mockReturnValueOnce(false)
      .mockReturnValueOnce(true);
    fireEvent.click(screen.getByRole('button', { name: '停用線上簽署' }));
    expect(confirm).toHaveBeenCalledWith(
      '停用後既有的簽署連結仍有效，但程式不會再抓回簽名。確定停用？',
    );
    expect(field('簽署服務網址')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '停用線上簽署' }));
    expect(screen.queryByLabelText('簽署服務網址')).not.toBeInTheDocument();
    expect('signing' in (await save(storage))).toBe(false);
  });

  test('switching off and on again before saving makes a new key', async () => {
    const { storage } = await openPage();
    fireEvent.click(screen.getByRole('button', { name: '啟用線上簽署' }));
    const first = (await save(storage)).signing?.apiKey;
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    fireEvent.click(screen.getByRole('button', { name: '停用線上簽署' }));
    fireEvent.click(screen.getByRole('button', { name: '啟用線上簽署' }));
    const second = (await save(storage)).signing?.apiKey;
    expect(second).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(second).not.toBe(first);
  });

  test('the key never shows whole: not in the text, the fields or the notices', async () => {
    const key = 'Zq3xV9pLk2Wm8Rt5Yb1Nc7Hd4Fg6Js0Ae2Ui8Oo4Pq6';
    const { storage } = await openPage({
      prepare: async (folder) => {
        const repo = new CaseRepository(folder);
        const stored = await repo.loadSettings();
        if (!stored) throw new Error('settings missing');
        await repo.saveSettings({
          ...stored,
          signing: { serviceUrl: 'https://sign.example.tw', apiKey: key },
        });
      },
    });
    expect(screen.getByText('Zq3xV9…')).toBeInTheDocument();
    // A save, and a save refused because another computer saved first, both tell the user.
    type('公司名稱', '沃莎窗簾');
    await save(storage);
    await theyChange(storage, { companyName: '他的' });
    type('公司名稱', '我的');
    fireEvent.click(saveButton());
    expect(await screen.findByRole('alert')).toBeInTheDocument();
    const shown = [
      document.body.textContent ?? '',
      ...[...document.querySelectorAll('input, textarea, select')].map(
        (control) => (control as HTMLInputElement).value,
      ),
      ...notices()
        .getAllByRole('listitem')
        .map((notice) => notice.textContent ?? ''),
    ];
    expect(shown.filter((text) => text.includes(key.slice(0, 7)))).toEqual([]);
  });
});

describe('unsaved edits survive reloads', () => {
  test("another computer's save sets them aside in a bar; mine can be laid over", async () => {
    const { storage } = await openPage();
    type('公司名稱', '我的公司');
    type('負責人（每行一位）', '小林');
    await theyChange(storage, { companyName: '他的公司', factories: ['大同工廠'] });
    fireEvent.click(saveButton());
    expect(
      await notices().findByText('設定已被其他裝置修改，請重新載入（已重新載入最新資料）'),
    ).toBeInTheDocument();
    const bar = await screen.findByRole('alert');
    expect(bar).toHaveTextContent('另一台電腦已更新設定，你的變更尚未儲存。');
    expect(bar).toHaveTextContent('兩邊都改過：公司名稱');
    expect(field('公司名稱')).toHaveValue('他的公司');
    expect(field('常用工廠（每行一間）')).toHaveValue('大同工廠');

    fireEvent.click(within(bar).getByRole('button', { name: '套用我的變更' }));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(field('公司名稱')).toHaveValue('我的公司');
    expect(field('負責人（每行一位）')).toHaveValue('小林');
    expect(await save(storage)).toMatchObject({
      companyName: '我的公司',
      assignees: ['小林'],
      factories: ['大同工廠'],
    });
  });

  test('"捨棄" keeps their settings and drops mine', async () => {
    const { storage } = await openPage();
    type('公司名稱', '我的公司');
    await theyChange(storage, { companyName: '他的公司' });
    fireEvent.click(saveButton());
    fireEvent.click(await screen.findByRole('button', { name: '捨棄' }));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(field('公司名稱')).toHaveValue('他的公司');
    expect(saveButton()).toBeDisabled();
  });

  test('a logo change is written at once and keeps the other edits unsaved on top', async () => {
    const { storage } = await openPage();
    type('案號前綴', 'ABC');
    type('電話', '02-1111-2222');
    const input = screen.getByLabelText('選擇 Logo 檔案');
    fireEvent.change(input, {
      target: { files: [new File([png], 'mine.png', { type: 'image/png' })] },
    });
    expect(await screen.findByRole('img', { name: 'logo' })).toBeInTheDocument();
    const written = await storedSettings(storage);
    expect(written.logoPath).toBe('logo.png');
    expect([written.caseNumberPrefix, written.quoteDefaults]).toEqual(['VSC', undefined]);
    expect(await storage.readBytes('logo.png')).toEqual(png);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(field('案號前綴')).toHaveValue('ABC');
    expect(field('電話')).toHaveValue('02-1111-2222');
    expect(saveButton()).toHaveTextContent('儲存設定');

    fireEvent.click(screen.getByRole('button', { name: '移除' }));
    await waitFor(async () => expect((await storedSettings(storage)).logoPath).toBeNull());
    expect(field('案號前綴')).toHaveValue('ABC');
    expect(await save(storage)).toMatchObject({
      logoPath: null,
      caseNumberPrefix: 'ABC',
      quoteDefaults: { phone: '02-1111-2222' },
    });
  });

  test('a picture that is not a PNG is refused and changes nothing', async () => {
    const { storage } = await openPage();
    fireEvent.change(screen.getByLabelText('選擇 Logo 檔案'), {
      target: { files: [new File(['jpeg'], 'photo.jpg', { type: 'image/jpeg' })] },
    });
    expect(await notices().findByText('Logo 只能是 PNG 圖片')).toBeInTheDocument();
    expect(writes(storage)).toEqual([]);
  });
});

describe('leaving the page', () => {
  const sideButton = (name: RegExp) =>
    within(screen.getByRole('navigation', { name: '主選單' })).getByRole('button', { name });

  test('asks before leaving unsaved edits, and not without them', async () => {
    window.history.replaceState(null, '', '/?view=settings');
    await renderInFolder(<MainLayout />);
    const confirm = vi
      .spyOn(window, 'confirm')
      .mockReturnValueOnce(false)
      .mockReturnValueOnce(true);
    type('公司名稱', '沃莎窗簾');
    fireEvent.click(sideButton(/^客戶/));
    expect(confirm).toHaveBeenCalledWith('有尚未儲存的變更，確定要離開？');
    expect(field('公司名稱')).toHaveValue('沃莎窗簾');
    fireEvent.click(sideButton(/^客戶/));
    await waitFor(() => expect(screen.queryByLabelText('公司名稱')).not.toBeInTheDocument());

    fireEvent.click(sideButton(/^設定/));
    expect(await screen.findByLabelText('公司名稱')).toHaveValue('沃莎設計');
    fireEvent.click(sideButton(/^客戶/));
    await waitFor(() => expect(screen.queryByLabelText('公司名稱')).not.toBeInTheDocument());
    expect(confirm).toHaveBeenCalledTimes(2);
  });

  test('closing the window counts the edits until saved or given up', async () => {
    const { storage } = await openPage();
    expect(hasUnsavedEdits()).toBe(false);
    type('公司名稱', '沃莎窗簾');
    expect(hasUnsavedEdits()).toBe(true);
    await save(storage);
    await waitFor(() => expect(hasUnsavedEdits()).toBe(false));
    type('公司名稱', '沃莎設計');
    expect(hasUnsavedEdits()).toBe(true);
    type('公司名稱', '沃莎窗簾');
    expect(hasUnsavedEdits()).toBe(false);
  });

  test('"更換資料夾…" closes the folder', async () => {
    const { world } = await openPage();
    expect(screen.getByText(testRoot)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '更換資料夾…' }));
    await waitFor(() => expect(world.remembered.root).toBeNull());
  });
});

describe('software update', () => {
  const checkButton = () => screen.getByRole('button', { name: /^(檢查更新|檢查中…)$/ });
  const question = '有新版本 v1.2.0，要現在更新並重新啟動嗎？';
  const check = 'plugin:updater|check';
  const install = 'plugin:updater|download_and_install';
  const restart = 'plugin:process|restart';

  // Presses the button and waits for the check, and what it led to, to be over.
  async function checkNow() {
    fireEvent.click(checkButton());
    await waitFor(() => expect(checkButton()).toHaveTextContent('檢查更新'));
  }

  test('says where updates come from', async () => {
    await openPage();
    const section = screen.getByRole('region', { name: '軟體更新' });
    expect(section).toHaveTextContent(
      '啟動時會自動檢查；也可以手動檢查。更新檔來自 GitHub Releases，並經簽章驗證。',
    );
  });

  test.each<[string, FakeUpdaterOptions | null]>([
    ['nothing newer is offered', {}],
    ['in a plain browser, without asking any host', null],
  ])('%s: 已是最新版本', async (_case, host) => {
    const invoke = host && fakeUpdaterHost(host);
    await openPage();
    await checkNow();
    const notice = notices().getByRole('listitem');
    expect(notice).toHaveTextContent('已是最新版本');
    expect(notice).toHaveAttribute('data-kind', 'info');
    if (invoke) expect(commandsOf(invoke)).toEqual([check]);
  });

  test('asked and declined, nothing is installed and nothing said', async () => {
    const invoke = fakeUpdaterHost({ version: '1.2.0' });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    await openPage();
    await checkNow();
    expect(confirm).toHaveBeenCalledExactlyOnceWith(question);
    expect(commandsOf(invoke)).toEqual([check]);
    expect(notices().queryAllByRole('listitem')).toEqual([]);
  });

  test('accepted, it installs and restarts', async () => {
    const invoke = fakeUpdaterHost({ version: '1.2.0' });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await openPage();
    await checkNow();
    expect(commandsOf(invoke)).toEqual([check, install, restart]);
    expect(notices().queryAllByRole('listitem')).toEqual([]);
  });

  test.each<[string, FakeUpdaterOptions, string]>([
    [
      'the check',
      { check: () => Promise.reject('無法取得更新資訊：連線逾時') },
      '檢查更新失敗：無法取得更新資訊：連線逾時',
    ],
    [
      'the install',
      { version: '1.2.0', download: () => Promise.reject('簽章驗證失敗') },
      '檢查更新失敗：簽章驗證失敗',
    ],
    ['the check, giving no reason,', { check: () => Promise.reject(undefined) }, '檢查更新失敗'],
  ])('when %s fails, an error notice says so', async (_case, host, message) => {
    fakeUpdaterHost(host);
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await openPage();
    await checkNow();
    const notice = notices().getByRole('listitem');
    expect(notice.textContent).toBe(message);
    expect(notice).toHaveAttribute('data-kind', 'error');
  });

  test.each<[string, 'check' | 'download']>([
    ['checking', 'check'],
    ['installing', 'download'],
  ])('while %s the button waits', async (_case, held) => {
    const rest = settleLater();
    const invoke = fakeUpdaterHost({
      version: '1.2.0',
      ...(held === 'check'
        ? { check: () => rest.promise.then(() => null) }
        : { download: () => rest.promise }),
    });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await openPage();
    fireEvent.click(checkButton());
    await waitFor(() => expect(commandsOf(invoke)).toContain(held === 'check' ? check : install));
    expect(checkButton()).toHaveTextContent('檢查中…');
    expect(checkButton()).toBeDisabled();
    fireEvent.click(checkButton());
    rest.resolve();
    await waitFor(() => expect(checkButton()).toHaveTextContent('檢查更新'));
    expect(checkButton()).toBeEnabled();
    expect(commandsOf(invoke).filter((cmd) => cmd === check)).toHaveLength(1);
  });
});

// The state's case numbers, shown beside the page.
function CaseNumbers() {
  const { cases } = useStore();
  return (
    <ul aria-label="cases in state">
      {cases.map((entry) => (
        <li key={entry.record.id}>{entry.record.id}</li>
      ))}
    </ul>
  );
}

describe('importing the old browser edition', () => {
  const existing = 'VSC-20260910-0001';
  // A case as the old edition stored it; 王小姐 without a phone is already in the folder.
  const legacy = (id: string, name = '王小姐', phone = '') => ({
    id,
    status: 'measured',
    createdAt: '2024-03-01T02:00:00.000Z',
    updatedAt: '2024-03-02T02:00:00.000Z',
    estimate: {
      customer: { name, phone, projectName: `${id} 窗簾` },
      rooms: [{ name: '客廳', windows: [{ code: 'W01', widthCm: 180, heightCm: 220 }] }],
    },
  });
  const goodFile = JSON.stringify([
    legacy('OLD-1', '李先生', '0912-345-678'),
    legacy('OLD-2'),
    legacy(existing),
    legacy(''),
  ]);

  const openWithCases = () =>
    renderInFolder(
      <>
        <SettingsPage />
        <CaseNumbers />
      </>,
      { cases: [{}] },
    );
  const stateCases = () =>
    within(screen.getByRole('list', { name: 'cases in state' }))
      .queryAllByRole('listitem')
      .map((item) => item.textContent);
  const chooser = () => screen.getByLabelText('選擇舊版匯出的 JSON 檔…');
  const choose = (text: string) =>
    fireEvent.change(chooser(), {
      target: { files: [new File([text], 'cases.json', { type: 'application/json' })] },
    });
  const dialog = () => screen.findByRole('dialog', { name: '匯入舊版案件' });
  const caseWrites = (storage: WatchedStorage) =>
    writes(storage).filter((change) => change.endsWith('/case.json'));

  test('the command is one selectable line, offered with a copy button', async () => {
    await openPage();
    const section = screen.getByRole('region', { name: '匯入舊版（網頁版）案件' });
    expect(section).toHaveTextContent(
      '在舊版網頁按 F12 開「開發者工具」→ Console，貼上下面這行並按 Enter，案件 JSON 會複製到剪貼簿：',
    );
    expect(section).toHaveTextContent(
      '貼到文字編輯器存成 .json，再用下面的按鈕選擇該檔案。照片不會一起搬，之後從案件頁補加。同名同電話會對到既有客戶，已存在的案號會略過。',
    );
    const command = within(section).getByText(legacyExportCommand);
    expect(command.tagName).toBe('CODE');
    expect(command).toHaveClass('ui-selectable');
    expect(chooser()).toHaveAttribute('accept', '.json,application/json');
    expect(chooser()).toBeEnabled();
  });

  test.each<[string, (text: string) => Promise<void>, string, string]>([
    ['the clipboard takes it', async () => {}, '已複製指令', 'info'],
    [
      'the clipboard refuses',
      () => Promise.reject(new Error('denied')),
      '無法複製，請手動選取指令',
      'error',
    ],
  ])('copying when %s', async (_case, take, message, kind) => {
    const writeText = vi.fn(take);
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    await openPage();
    fireEvent.click(screen.getByRole('button', { name: '複製' }));
    const notice = await notices().findByText(message);
    expect(notice).toHaveAttribute('data-kind', kind);
    expect(writeText).toHaveBeenCalledExactlyOnceWith(legacyExportCommand);
  });

  test('a file is previewed, written only on 匯入, and its cases reach the state', async () => {
    const { storage } = await openWithCases();
    expect(stateCases()).toEqual([existing]);
    choose(goodFile);
    const shown = await dialog();
    expect(shown).toHaveTextContent('將新增 2 件案件、新增客戶 1 位、對到既有客戶 1 位。');
    expect(shown).toHaveTextContent('略過 2 件：');
    expect(
      within(within(shown).getByRole('list', { name: '將略過的案件' }))
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual([`(無案號)：缺少案號或客戶姓名`, `${existing}：${numberExists}`]);
    expect(writes(storage)).toEqual([]);

    fireEvent.click(within(shown).getByRole('button', { name: '匯入' }));
    const notice = await notices().findByText('匯入完成：新增客戶 1、新增案件 2、略過 2');
    expect(notice).toHaveAttribute('data-kind', 'info');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await waitFor(() => expect(stateCases().sort()).toEqual(['OLD-1', 'OLD-2', existing]));
    expect(caseWrites(storage)).toHaveLength(2);
    expect(
      within(screen.getByRole('list', { name: '略過的案件' }))
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual([`(無案號)：缺少案號或客戶姓名`, `${existing}：${numberExists}`]);
    expect(chooser()).toHaveValue('');
  });

  test.each<[string, string]>([
    ['a file with nothing new', JSON.stringify([legacy(existing)])],
    ['an empty export', '[]'],
  ])('%s shows only 關閉 and writes nothing', async (_case, text) => {
    const { storage } = await openWithCases();
    choose(text);
    const shown = await dialog();
    expect(shown).toHaveTextContent('檔案裡沒有可以匯入的新案件。');
    expect(within(shown).queryByRole('button', { name: '匯入' })).not.toBeInTheDocument();
    fireEvent.click(within(shown).getByText('關閉'));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(writes(storage)).toEqual([]);
    expect(stateCases()).toEqual([existing]);
  });

  test('取消 writes nothing', async () => {
    const { storage } = await openWithCases();
    choose(goodFile);
    fireEvent.click(within(await dialog()).getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(writes(storage)).toEqual([]);
    expect(stateCases()).toEqual([existing]);
    expect(screen.queryByRole('list', { name: '略過的案件' })).not.toBeInTheDocument();
  });

  test.each<[string, string, string]>([
    ['not JSON', '{"records": [', '檔案不是合法的 JSON'],
    ['without a case list', '{"x": 1}', '找不到案件陣列；請用 README 裡的 Console 指令重新匯出'],
  ])('a file that is %s is refused with the reason', async (_case, text, message) => {
    const { storage } = await openWithCases();
    choose(text);
    const notice = await notices().findByText(message);
    expect(notice).toHaveAttribute('data-kind', 'error');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(writes(storage)).toEqual([]);
  });

  test('while importing, the dialog counts and its buttons wait', async () => {
    const { storage } = await openWithCases();
    const rest = settleLater();
    const write = storage.writeBytes.bind(storage);
    vi.spyOn(storage, 'writeBytes').mockImplementation(async (path, bytes) => {
      if (path.includes('OLD-2') && path.endsWith('/case.json')) await rest.promise;
      return write(path, bytes);
    });
    choose(goodFile);
    const shown = await dialog();
    fireEvent.click(within(shown).getByRole('button', { name: '匯入' }));
    expect(await within(shown).findByText('匯入中… 1 / 3')).toBeInTheDocument();
    expect(within(shown).getByRole('button', { name: '匯入' })).toBeDisabled();
    expect(within(shown).getByRole('button', { name: '取消' })).toBeDisabled();
    fireEvent.click(within(shown).getByRole('button', { name: '關閉' }));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    rest.resolve();
    expect(
      await notices().findByText('匯入完成：新增客戶 1、新增案件 2、略過 2'),
    ).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  test.each<[string, unknown, string]>([
    ['with a reason', new Error('磁碟已滿'), '磁碟已滿'],
    ['without one', undefined, '匯入失敗'],
  ])(
    'a write failing %s is told, and the folder is not reloaded',
    async (_case, error, message) => {
      const { storage } = await openWithCases();
      const write = storage.writeBytes.bind(storage);
      vi.spyOn(storage, 'writeBytes').mockImplementation(async (path, bytes) => {
        if (path.includes('OLD-2') && path.endsWith('/case.json')) throw error;
        return write(path, bytes);
      });
      choose(goodFile);
      fireEvent.click(within(await dialog()).getByRole('button', { name: '匯入' }));
      const notice = await notices().findByText(message);
      expect(notice).toHaveAttribute('data-kind', 'error');
      expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
      // OLD-1 was written before the failure, yet the state shows the folder as it was.
      expect(await storage.exists('customers.json')).toBe(true);
      expect(caseWrites(storage).some((change) => change.includes('OLD-1'))).toBe(true);
      expect(stateCases()).toEqual([existing]);
      expect(screen.queryByRole('list', { name: '略過的案件' })).not.toBeInTheDocument();
    },
  );

  describe('a phone backup', () => {
    const photoBytes = Uint8Array.from({ length: 500 }, (_, i) => (i * 31) & 255);
    // A phone's folder: 王小姐 (as in the open folder) with a case holding a photo, and a case
    // whose number the open folder has.
    async function phoneBackup() {
      const storage = new MemoryStorage();
      const repo = new CaseRepository(storage, () => '2026-09-02T02:00:00.000Z');
      await repo.initialize('手機');
      const customer = await repo.upsertCustomer(newCustomer({ name: '王小姐' }));
      const relativePath = 'photos/窗.jpg';
      const attachment = { id: 'a1', relativePath, fileName: '窗.jpg' } as CaseAttachment;
      const fresh = newCaseRecord({ id: 'PH-1', customerId: customer.id, title: '現場丈量' });
      const entry = await repo.saveCase(
        { ...fresh, attachments: [attachment] },
        customer.name,
        null,
      );
      await storage.writeBytes(repo.casePath(entry.folder, relativePath), photoBytes);
      const other = newCaseRecord({ id: existing, customerId: customer.id, title: '手機的' });
      await repo.saveCase(other, customer.name, null);
      return { zip: await makeBackup(storage), photo: `cases/${entry.folder}/${relativePath}` };
    }
    const backupChooser = () => screen.getByLabelText('匯入手機備份（.zip）…');
    const chooseZip = (bytes: Uint8Array) =>
      fireEvent.change(backupChooser(), {
        target: { files: [new File([bytes.slice()], 'backup.zip', { type: 'application/zip' })] },
      });

    test('is previewed, written only on 匯入, its files land beside its case', async () => {
      const { zip, photo } = await phoneBackup();
      const { storage } = await openWithCases();
      expect(backupChooser()).toHaveAttribute('accept', '.zip,application/zip');
      chooseZip(zip);
      const shown = await screen.findByRole('dialog', { name: '匯入手機備份' });
      expect(shown).toHaveTextContent('將新增 1 件案件、新增客戶 0 位、對到既有客戶 1 位。');
      expect(shown).toHaveTextContent(
        '案件的照片與附件會一起匯入；手機的設定與下單資料庫不會匯入。',
      );
      expect(
        within(within(shown).getByRole('list', { name: '將略過的案件' }))
          .getAllByRole('listitem')
          .map((item) => item.textContent),
      ).toEqual([`${existing}：${numberExists}`]);
      expect(writes(storage)).toEqual([]);

      fireEvent.click(within(shown).getByRole('button', { name: '匯入' }));
      expect(
        await notices().findByText('匯入完成：新增客戶 0、新增案件 1、略過 1'),
      ).toHaveAttribute('data-kind', 'info');
      await waitFor(() => expect(stateCases().sort()).toEqual(['PH-1', existing]));
      expect(Array.from((await storage.readBytes(photo)) ?? [])).toEqual(Array.from(photoBytes));
      expect(backupChooser()).toHaveValue('');
    });

    test.each<[string, () => Uint8Array, string]>([
      ['not a zip', () => new TextEncoder().encode('[]'), notBackupMessage],
      [
        'a zip with an entry out of the folder',
        () => zipSync({ 'settings.json': new Uint8Array(), '../x': new Uint8Array() }),
        badEntryMessage('../x'),
      ],
    ])('a file that is %s is refused with the reason', async (_case, bytes, message) => {
      const { storage } = await openWithCases();
      chooseZip(bytes());
      expect(await notices().findByText(message)).toHaveAttribute('data-kind', 'error');
      expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
      expect(writes(storage)).toEqual([]);
    });
  });
});

describe('the phone build’s own folder', () => {
  const phoneWorld = () =>
    testWorld({ desktop: false, phone: true, mobile: true, mobileRoot: async () => testRoot });

  test('is backed up as one zip, handed over as a download where there is no share sheet', async () => {
    const made: Blob[] = [];
    const { createObjectURL, revokeObjectURL } = URL;
    onTestFinished(() => {
      Object.assign(URL, { createObjectURL, revokeObjectURL });
    });
    URL.createObjectURL = vi.fn((blob: Blob) => {
      made.push(blob);
      return `blob:backup-${made.length}`;
    });
    URL.revokeObjectURL = vi.fn();
    await openPage({ world: phoneWorld(), cases: [{ title: '王宅' }] });
    expect(screen.getByRole('region', { name: '手機資料' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '備份資料夾' }));
    expect(
      await notices().findByText(/^已產生備份檔「案匣備份-20260919-1000\.zip」/),
    ).toBeInTheDocument();

    const restored = new MemoryStorage();
    await restoreBackup(restored, new Uint8Array(await (made.at(-1) as Blob).arrayBuffer()));
    expect(await restored.listDirs('cases')).toEqual(['VSC-20260910-0001_王小姐']);
    expect(await restored.exists('settings.json')).toBe(true);
  });

  test('is not offered on a computer', async () => {
    await openPage();
    expect(screen.queryByRole('region', { name: '手機資料' })).toBeNull();
  });
});
