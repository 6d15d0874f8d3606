import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { makeBackup } from '../../core/backup';
import { StorageError } from '../../core/storage/folder-storage';
import { AppProvider, useStore } from '../../state/AppProvider';
import { browserTestRoot } from '../../state/app-store';
import { setUpFolder, type TestWorld, testWorld, WatchedStorage } from '../../state/testing';
import { SetupWizard } from './SetupWizard';

const home = '/home/me/案件';
const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10]);

// The wizard as the frame shows it: only while no set-up folder is open.
function WizardFrame({ mobile }: { mobile: boolean }) {
  const { ready, root, initialized, settings, toasts } = useStore();
  if (!ready) return null;
  return (
    <>
      {root && initialized ? (
        <p>已開啟 {settings?.companyName}</p>
      ) : (
        <SetupWizard mobile={mobile} />
      )}
      {toasts.map((toast) => (
        <p key={toast.id}>{toast.text}</p>
      ))}
    </>
  );
}

function showWizard(world: TestWorld, mobile = false) {
  render(
    <AppProvider environment={() => world.env}>
      <WizardFrame mobile={mobile} />
    </AppProvider>,
  );
}

const button = (name: string) => screen.getByRole('button', { name });
const next = () => fireEvent.click(button('下一步'));
const type = (element: HTMLElement, value: string) =>
  fireEvent.change(element, { target: { value } });

async function atCompanyStep(world = testWorld({ pickFolder: async () => home })) {
  showWizard(world);
  fireEvent.click(await screen.findByRole('button', { name: '選擇資料夾…' }));
  await screen.findByPlaceholderText('例：沃莎設計');
  return world;
}

beforeEach(() => {
  let n = 0;
  URL.createObjectURL = vi.fn(() => `blob:preview-${++n}`);
  URL.revokeObjectURL = vi.fn();
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the folder step', () => {
  test.each([
    {
      where: 'on a computer',
      world: () => testWorld(),
      mobile: false,
      action: '選擇資料夾…',
      text: /選擇存放資料的資料夾。建議放在 NAS、iCloud 或 Dropbox/,
    },
    {
      where: 'on a phone',
      world: () => testWorld({ mobile: true, mobileRoot: async () => null }),
      mobile: true,
      action: '使用手機本機資料夾',
      text: /手機版將資料保存於本機『檔案 → 我的 iPhone／iPad → 案匣』/,
    },
    {
      where: 'in the phone build, on any device',
      world: () => testWorld({ desktop: false, phone: true, mobileRoot: async () => null }),
      mobile: false,
      action: '使用手機本機資料夾',
      text: /只有案匣能開啟的資料夾裡（「檔案」App 看不到它）/,
    },
    {
      where: 'in a browser',
      world: () => testWorld({ desktop: false }),
      mobile: false,
      action: '以測試模式開始',
      text: /選擇存放資料的資料夾/,
    },
  ])('$where offers "$action"', async ({ world, mobile, action, text }) => {
    showWizard(world(), mobile);
    expect(await screen.findByRole('button', { name: action })).toBeInTheDocument();
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '下一步' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '換一個資料夾' })).not.toBeInTheDocument();
  });

  test('the browser warning shows outside the host and the phone build only', async () => {
    showWizard(testWorld({ desktop: false, phone: true, mobileRoot: async () => null }));
    await screen.findByRole('button', { name: '使用手機本機資料夾' });
    expect(screen.queryByText(/目前在瀏覽器裡執行，沒有檔案系統/)).toBeNull();
    cleanup();
    showWizard(testWorld({ desktop: false }));
    await screen.findByRole('button', { name: '以測試模式開始' });
    expect(screen.getByText(/目前在瀏覽器裡執行，沒有檔案系統/)).toBeInTheDocument();
    fireEvent.click(button('以測試模式開始'));
    expect(await screen.findByText(browserTestRoot)).toBeInTheDocument();
  });

  test('cancelling the picker stays on the folder step', async () => {
    const world = testWorld();
    showWizard(world);
    fireEvent.click(await screen.findByRole('button', { name: '選擇資料夾…' }));
    await waitFor(() => expect(world.env.pickFolder).toHaveBeenCalled());
    expect(button('選擇資料夾…')).toBeInTheDocument();
  });
});

describe('moving through the steps', () => {
  test('"下一步" waits for a company name that is more than spaces', async () => {
    await atCompanyStep();
    expect(screen.getByText(home)).toBeInTheDocument();
    expect(button('下一步')).toBeDisabled();
    type(screen.getByPlaceholderText('例：沃莎設計'), '   ');
    expect(button('下一步')).toBeDisabled();
    type(screen.getByPlaceholderText('例：沃莎設計'), '沃莎');
    expect(button('下一步')).toBeEnabled();
    expect(screen.queryByRole('button', { name: '上一步' })).not.toBeInTheDocument();
  });

  test.each([
    ['ab-x 12', 'ABX12'],
    ['abcdefgh', 'ABCDEF'],
  ])('the prefix %j becomes %j', async (typed, shown) => {
    await atCompanyStep();
    const prefix = screen.getByLabelText(/案號前綴/);
    type(prefix, typed);
    expect(prefix).toHaveValue(shown);
  });

  test('a template fills the stage names, and choosing again starts them over', async () => {
    await atCompanyStep();
    type(screen.getByPlaceholderText('例：沃莎設計'), '沃莎');
    next();
    fireEvent.click(screen.getByRole('button', { name: /通用/ }));
    next();
    expect(screen.getByPlaceholderText('待安排丈量')).toHaveValue('待勘場');
    const filled = screen.getAllByRole('textbox').filter((box) => (box as HTMLInputElement).value);
    expect(filled).toHaveLength(8);
    type(screen.getByPlaceholderText('新案件'), '剛進來');
    fireEvent.click(button('上一步'));
    fireEvent.click(screen.getByRole('button', { name: /窗簾/ }));
    next();
    for (const box of screen.getAllByRole('textbox')) expect(box).toHaveValue('');
  });

  test('"換一個資料夾" goes back to the folder step and forgets the folder', async () => {
    const world = await atCompanyStep();
    type(screen.getByPlaceholderText('例：沃莎設計'), '沃莎');
    next();
    fireEvent.click(button('換一個資料夾'));
    expect(await screen.findByRole('button', { name: '選擇資料夾…' })).toBeInTheDocument();
    expect(world.remembered.root).toBeNull();
  });
});

describe('finishing', () => {
  async function fillEverything() {
    type(screen.getByPlaceholderText('例：沃莎設計'), '  沃莎設計 ');
    type(screen.getByLabelText(/案號前綴/), '');
    const logo = new File([png], 'logo.png', { type: 'image/png' });
    fireEvent.change(screen.getByLabelText('選擇 Logo 檔案'), { target: { files: [logo] } });
    expect(await screen.findByAltText('logo 預覽')).toBeInTheDocument();
    next();
    fireEvent.click(screen.getByRole('button', { name: /通用/ }));
    next();
    type(screen.getByPlaceholderText('已完成丈量'), '');
    type(screen.getByPlaceholderText('新案件'), '詢價');
    fireEvent.click(screen.getAllByRole('checkbox', { name: '隱藏' })[10] as HTMLElement);
    next();
    type(screen.getByPlaceholderText(/小林/), '小林\n\n 阿豪 \n');
    type(screen.getByPlaceholderText(/大同窗簾/), '大同窗簾');
    next();
  }

  test('sets the folder up with everything chosen, and gives way to the main window', async () => {
    const world = await atCompanyStep();
    await fillEverything();
    expect(
      screen.getByText(
        'settings.json（沃莎設計、通用（木工、水電、油漆、其他）、logo.png、8 個階段改名、1 個隱藏階段、2 位負責人、1 間工廠）',
      ),
    ).toBeInTheDocument();
    fireEvent.click(button('建立並開始使用'));
    expect(await screen.findByText('已開啟 沃莎設計')).toBeInTheDocument();
    const storage = world.folders.get(home);
    const settings = JSON.parse((await storage?.readText('settings.json')) ?? '{}');
    expect(settings).toMatchObject({
      companyName: '沃莎設計',
      industry: 'generic',
      caseNumberPrefix: 'VSC',
      logoPath: 'logo.png',
      hiddenStatuses: ['cancelled'],
      assignees: ['小林', '阿豪'],
      factories: ['大同窗簾'],
    });
    expect(settings.statusLabels).toMatchObject({ new: '詢價', 'measurement-pending': '待勘場' });
    expect(settings.statusLabels).not.toHaveProperty('measured');
    expect(await storage?.readBytes('logo.png')).toEqual(png);
    expect(await storage?.exists('customers.json')).toBe(true);
  });

  test('a failed setup keeps the wizard as it was, with everything typed', async () => {
    const failing = new (class extends WatchedStorage {
      override async mkdir(): Promise<void> {
        throw new StorageError('無法建立資料夾：權限不足', 'io');
      }
    })();
    const world = testWorld({ pickFolder: async () => home, storageFor: () => failing });
    await atCompanyStep(world);
    await fillEverything();
    fireEvent.click(button('建立並開始使用'));
    expect(await screen.findByText('無法建立資料夾：權限不足')).toBeInTheDocument();
    // The notice shows before the wizard hears of the failure; wait for the wizard itself.
    await waitFor(() => expect(button('建立並開始使用')).toBeEnabled());
    for (let i = 0; i < 4; i++) fireEvent.click(button('上一步'));
    expect(screen.getByPlaceholderText('例：沃莎設計')).toHaveValue('  沃莎設計 ');
    expect(screen.getByAltText('logo 預覽')).toBeInTheDocument();
    expect(await failing.exists('settings.json')).toBe(false);
  });

  test('while the folder is being set up, the wizard cannot be left', async () => {
    let release = () => {};
    const slow = new (class extends WatchedStorage {
      override async mkdir(path: string): Promise<void> {
        await new Promise<void>((resolve) => {
          release = resolve;
        });
        await super.mkdir(path);
      }
    })();
    await atCompanyStep(testWorld({ pickFolder: async () => home, storageFor: () => slow }));
    await fillEverything();
    fireEvent.click(button('建立並開始使用'));
    await waitFor(() => expect(button('建立並開始使用')).toBeDisabled());
    expect(button('上一步')).toBeDisabled();
    expect(button('換一個資料夾')).toBeDisabled();
    release();
    expect(await screen.findByText('已開啟 沃莎設計')).toBeInTheDocument();
  });

  test('a picked file that is not a PNG is refused', async () => {
    await atCompanyStep();
    const photo = new File(['jpeg'], 'photo.jpg', { type: 'image/jpeg' });
    fireEvent.change(screen.getByLabelText('選擇 Logo 檔案'), { target: { files: [photo] } });
    expect(await screen.findByText('Logo 只能是 PNG 圖片')).toBeInTheDocument();
    expect(screen.queryByAltText('logo 預覽')).not.toBeInTheDocument();
  });

  test('removing the logo drops the preview and releases it', async () => {
    await atCompanyStep();
    const logo = new File([png], 'logo.png', { type: 'image/png' });
    fireEvent.change(screen.getByLabelText('選擇 Logo 檔案'), { target: { files: [logo] } });
    await screen.findByAltText('logo 預覽');
    fireEvent.click(button('移除'));
    expect(screen.queryByAltText('logo 預覽')).not.toBeInTheDocument();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:preview-1');
  });
});

describe('the phone build restores its folder from a backup', () => {
  const phoneWorld = () =>
    testWorld({ desktop: false, phone: true, mobile: true, mobileRoot: async () => '案件資料' });
  const pickBackup = async (bytes: Uint8Array) => {
    const input = await screen.findByLabelText('從備份還原…');
    fireEvent.change(input, {
      target: {
        files: [new File([bytes as BlobPart], '案匣備份.zip', { type: 'application/zip' })],
      },
    });
  };

  test('a backup fills the device folder, which then opens set up', async () => {
    const office = testWorld();
    const zip = await makeBackup(await setUpFolder(office, home, { cases: [{ title: '王宅' }] }));
    const world = phoneWorld();
    showWizard(world, true);
    await pickBackup(zip);
    expect(await screen.findByText('已開啟 沃莎設計')).toBeInTheDocument();
    expect(screen.getByText('已從備份還原')).toBeInTheDocument();
    const restored = world.folders.get('案件資料');
    expect(await restored?.listDirs('cases')).toEqual(['VSC-20260910-0001_王小姐']);
  });

  test('a file that is no backup is told, and the wizard stays with nothing written', async () => {
    const world = phoneWorld();
    showWizard(world, true);
    await pickBackup(new TextEncoder().encode('not a zip'));
    expect(await screen.findByText('無法從備份還原：這不是案匣的備份檔')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('例：沃莎設計')).toBeInTheDocument();
    expect(await world.folders.get('案件資料')?.listFiles('')).toEqual([]);
  });

  test('the computer’s wizard offers no restore', async () => {
    await atCompanyStep();
    expect(screen.queryByLabelText('從備份還原…')).toBeNull();
  });
});
