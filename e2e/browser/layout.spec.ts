import { expect, type Locator, type Page, test } from '@playwright/test';

// Every screen at the widths people use it: a laptop with the side bar or a tablet held sideways
// (1024 × 700), a narrow window or a tablet upright (800), a phone (390). The layout follows the
// room the view has, and that room shrinks as the text-size setting grows, so the checks that
// measure run at each of the three sizes the settings page offers.

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

// app/shell/text-size.ts: the key and the sizes of 設定 → 顯示.
const textSizeKey = 'vossara-case-manager:font-scale';
const textSizes = ['normal', 'large', 'xlarge'] as const;

async function useTextSize(page: Page, size: (typeof textSizes)[number]) {
  await page.addInitScript(({ key, value }) => window.localStorage.setItem(key, value), {
    key: textSizeKey,
    value: size,
  });
}

const caseNumber = 'VSC-20260910-0001';

// Where an element would be cut off without scrolling sideways: past the window's edge, or past
// the edge of a box around it that clips or scrolls (a table's wrap scrolls on its own). Null
// when the whole element can be seen.
function sideCut(locator: Locator): Promise<string | null> {
  return locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    if (box.left < 0 || box.right > window.innerWidth + 0.5) {
      return `${Math.round(box.left)}–${Math.round(box.right)} px is outside the ${window.innerWidth} px window`;
    }
    for (let outer = element.parentElement; outer; outer = outer.parentElement) {
      if (getComputedStyle(outer).overflowX === 'visible') continue;
      const edge = outer.getBoundingClientRect();
      const left = edge.left + outer.clientLeft;
      const right = left + outer.clientWidth;
      if (box.left < left - 0.5 || box.right > right + 0.5) {
        return `${Math.round(box.left)}–${Math.round(box.right)} px is outside ${outer.className} (${Math.round(left)}–${Math.round(right)} px)`;
      }
    }
    return null;
  });
}

// A new draft quote in the quotes tab of the first demo case: its windows as prefilled, and a
// line for the fitting that gives it a total of the usual length.
async function caseWithQuote(page: Page) {
  await page.goto('/?demo=1&view=case&tab=報價');
  await page.getByRole('button', { name: /^＋ 新增報價/ }).click();
  const editor = page.getByRole('dialog', { name: `${caseNumber}-Q1 編輯報價` });
  await editor.getByRole('button', { name: '＋ 新增一行（安裝費、運費…）' }).click();
  await editor
    .getByLabel(/^品項名稱 /)
    .last()
    .fill('全室窗簾含安裝');
  await editor
    .getByLabel(/^品項單價 /)
    .last()
    .fill('86500');
  await editor.getByRole('button', { name: '儲存報價' }).click();
  await expect(editor).toBeHidden();
}

test.describe('at 1024 × 700', () => {
  test.use({ viewport: { width: 1024, height: 700 } });

  for (const size of textSizes) {
    test(`the case list leaves the customer room for a name (text size ${size})`, async ({
      page,
    }) => {
      await useTextSize(page, size);
      await page.goto('/?demo=1');
      const row = page.getByRole('row', { name: /王宅全室窗簾/ });
      const customer = row.locator('.case-list__customer');
      await expect(customer).toHaveText('王小姐');
      const { width, fontSize } = await customer.evaluate((element) => ({
        width: element.getBoundingClientRect().width,
        fontSize: Number.parseFloat(getComputedStyle(element).fontSize),
      }));
      // A CJK character is one em wide: fewer than six to a line breaks most names and titles.
      expect(width / fontSize).toBeGreaterThanOrEqual(6);
      await expect(customer).toBeVisible();
      expect(await sideCut(customer)).toBeNull();
      expect(await sideCut(row.getByText('2026/09/04'))).toBeNull();
    });

    test(`every button of a quote can be reached without scrolling sideways (text size ${size})`, async ({
      page,
    }) => {
      await useTextSize(page, size);
      await caseWithQuote(page);
      // Table or cards, whichever the room allows: the one that is shown.
      const quote = page
        .locator('.quotes')
        .getByRole('row', { name: new RegExp(`${caseNumber}-Q1`) })
        .or(
          page
            .getByRole('list', { name: '報價卡片' })
            .getByRole('listitem')
            .filter({ hasText: `${caseNumber}-Q1` }),
        )
        .filter({ visible: true });
      await expect(quote).toHaveCount(1);
      const buttons = quote.getByRole('button');
      await expect(buttons).toHaveText(['編輯', '列印／PDF', '標記已送出', '當面簽名', '作廢']);
      for (const button of await buttons.all()) {
        expect(await sideCut(button), (await button.textContent()) ?? '').toBeNull();
      }
      const last = buttons.last();
      await last.evaluate((element) => element.scrollIntoView({ block: 'nearest' }));
      await expect(last).toBeInViewport({ ratio: 1 });
      expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(
        1024,
      );
    });
  }
});

// The order lines are cards below 88rem of window (at 1366 too): each box under its own name.
for (const viewport of [
  { width: 390, height: 844 },
  { width: 1024, height: 700 },
]) {
  test.describe(`order-line cards at ${viewport.width} px`, () => {
    test.use({ viewport });

    test('show 下單規格 and name every box with a label that stays in sight', async ({ page }) => {
      await page.goto('/?demo=1&view=case&tab=進度與下單');
      const card = page
        .getByRole('list', { name: '下單項目' })
        .getByRole('listitem')
        .filter({ hasText: 'W01 落地窗｜布料' });
      await card.scrollIntoViewIfNeeded();
      await expect(card.getByText('資料庫品項', { exact: true })).toBeVisible();
      await expect(card.getByRole('group', { name: '資料庫品項' })).toBeVisible();

      const names = ['下單規格', '供應商', '單號', '品號', '色號', '數量', '單位'];
      for (const name of names) {
        await expect(card.getByLabel(name, { exact: true })).toBeVisible();
        await expect(card.locator('label').filter({ hasText: name })).toBeVisible();
      }
      // Filled in, an order number, a product code and a colour code still say which is which.
      await card.getByLabel('品號', { exact: true }).fill('R711');
      await card.getByLabel('色號', { exact: true }).fill('R711-05');
      await card.getByLabel('下單規格', { exact: true }).fill('雙開，左右各半');
      for (const name of ['下單規格', '品號', '色號', '單號']) {
        await expect(card.locator('label').filter({ hasText: name })).toBeVisible();
      }
      await expect(card.getByLabel('下單規格', { exact: true })).toHaveValue('雙開，左右各半');

      // No box of the card, check boxes included, goes without a label in sight.
      const unlabelled = await card.evaluate((element) =>
        Array.from(element.querySelectorAll('input, select, textarea'))
          .filter((box) => {
            const labels = Array.from((box as HTMLInputElement).labels ?? []);
            return !labels.some((label) => {
              const area = label.getBoundingClientRect();
              return area.width > 0 && area.height > 0 && (label.textContent ?? '').trim() !== '';
            });
          })
          .map((box) => box.outerHTML),
      );
      expect(unlabelled).toEqual([]);
      await expect(card.getByRole('checkbox', { name: /^已下單/ })).toBeVisible();
      await expect(card.getByRole('checkbox', { name: /^已到貨/ })).toBeVisible();
      expect(await sideCut(card)).toBeNull();
    });
  });
}

// Whether the page, the view, a table's wrap or a dialog scrolls sideways. The case board is
// left out: its columns scroll sideways by design, inside their own box.
async function expectNoSideScroll(page: Page, what: string) {
  const scrolled = await page.evaluate(() => {
    const boxes = [
      document.documentElement,
      ...document.querySelectorAll('.shell__view, .ui-table-wrap, .ui-dialog__body'),
    ];
    return boxes
      .filter((box) => box.getClientRects().length > 0)
      .filter((box) =>
        box === document.documentElement
          ? box.scrollWidth > window.innerWidth
          : box.scrollWidth > box.clientWidth + 1,
      )
      .map((box) => `${box.className || box.tagName}: ${box.scrollWidth} > ${box.clientWidth}`);
  });
  expect(scrolled, what).toEqual([]);
}

const screens = ['cases', 'measure', 'schedule', 'customers', 'orders', 'settings', 'help'];

// Every screen in turn, each tab of a case, the order library's search and the quote editor.
async function expectScreensFit(page: Page) {
  for (const view of screens) {
    await page.goto(`/?demo=1&view=${view}`);
    await expect(page.getByRole('navigation', { name: '主選單' })).toBeVisible();
    await expectNoSideScroll(page, view);
  }
  await page.goto('/?demo=1&view=orders');
  await page.getByLabel('搜尋下單品項').fill('a');
  await expect(page.getByText(/符合 \d+ 筆/)).toBeVisible();
  await expectNoSideScroll(page, 'orders search');

  await page.goto('/?demo=1&view=case');
  const tabs = page.getByRole('tab');
  await expect(tabs).toHaveCount(6);
  for (const tab of await tabs.all()) {
    expect(await sideCut(tab), (await tab.textContent()) ?? '').toBeNull();
    await tab.click();
    await expectNoSideScroll(page, `${await tab.textContent()} tab`);
  }
  await caseWithQuote(page);
  await expectNoSideScroll(page, 'quotes tab with a quote');
  await page.getByRole('button', { name: '編輯', exact: true }).filter({ visible: true }).click();
  const editor = page.getByRole('dialog', { name: /編輯報價$/ });
  await expect(editor).toBeVisible();
  await expectNoSideScroll(page, 'quote editor');
  for (const remove of await editor.getByRole('button', { name: '刪除此品項' }).all()) {
    expect(await sideCut(remove)).toBeNull();
  }
}

test.describe('at 800 × 900', () => {
  test.use({ viewport: { width: 800, height: 900 } });

  test('no screen scrolls sideways and no tab is past the edge', async ({ page }) => {
    await expectScreensFit(page);
  });
});

for (const viewport of [
  { width: 1366, height: 800 },
  { width: 1024, height: 700 },
]) {
  test.describe(`at ${viewport.width} × ${viewport.height}`, () => {
    test.use({ viewport });

    for (const size of textSizes) {
      test(`no screen scrolls sideways (text size ${size})`, async ({ page }) => {
        await useTextSize(page, size);
        await expectScreensFit(page);
      });
    }
  });
}

test.describe('at 390 × 844', () => {
  test.use({ viewport: { width: 390, height: 844 } });

  test('no screen scrolls sideways', async ({ page }) => {
    await expectScreensFit(page);
  });
});
