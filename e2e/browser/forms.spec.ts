import { expect, type Page, test } from '@playwright/test';

// Forms take values as a shop types them and refuse what makes no sense, with the reason in
// view: beside the field, and beside the button it holds back.
test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

const nav = (page: Page) => page.getByRole('navigation', { name: '主選單' });

test('the settings save bar stays in view while the page scrolls, and whole days are asked for', async ({
  page,
}) => {
  await page.setViewportSize({ width: 1280, height: 640 });
  await page.goto('/?demo=1&view=settings');
  const bar = page.locator('.settings-page__save');
  const save = bar.getByRole('button', { name: /^(儲存設定|已儲存)$/ });
  await expect(save).toHaveText('已儲存');
  await expect(bar).toContainText('沒有需要儲存的變更');
  // At the top of the page, far above the bar's place between the sections, it is in view.
  await expect(page.getByRole('heading', { name: '設定', level: 1 })).toBeInViewport();
  await expect(bar).toBeInViewport({ ratio: 1 });

  await page.getByLabel('公司名稱').fill('沃莎窗簾');
  await expect(save).toHaveText('儲存設定');
  await expect(bar).toContainText('有尚未儲存的變更');

  const days = page.getByLabel('報價有效天數');
  await days.scrollIntoViewIfNeeded();
  await days.fill('2.7');
  await expect(days).toHaveAttribute('aria-invalid', 'true');
  await expect(page.locator('.ui-field__error')).toHaveText('報價有效天數只能是整數，例如 30');
  await expect(save).toBeDisabled();
  await expect(bar).toContainText('報價有效天數只能是整數，例如 30');
  await expect(bar).toBeInViewport({ ratio: 1 });

  await days.fill('21');
  await expect(save).toBeEnabled();
  await save.click();
  await expect(save).toHaveText('已儲存');
  await expect(days).toHaveValue('21');
});

test('quick measurement: the case choice is searched, the unit remembered, an odd size asked about', async ({
  page,
}) => {
  await page.goto('/?demo=1&view=measure');
  await expect(nav(page).getByRole('button', { name: '快速丈量' })).toHaveAttribute(
    'aria-current',
    'page',
  );
  const choice = page.getByLabel('丈量案件', { exact: true });
  const cases = choice.locator('option:not([value=""]):not([value="__new__"])');
  // The screen loads when first opened: its choice fills once it is there.
  await expect(cases.first()).toBeAttached();
  const all = await cases.count();
  expect(all).toBeGreaterThan(0);
  await page.getByRole('checkbox', { name: '顯示已結案' }).check();
  expect(await cases.count()).toBeGreaterThanOrEqual(all);
  await page.getByRole('checkbox', { name: '顯示已結案' }).uncheck();

  const first = await cases.first().getAttribute('value');
  if (!first) throw new Error('no case to measure');
  await page.getByLabel('搜尋案件').fill(first);
  await expect(cases).toHaveCount(1);
  await expect(page.getByText('符合 1 件')).toBeVisible();
  await choice.selectOption(first);

  await page.getByLabel('丈量單位').selectOption('mm');
  await page.getByLabel('丈量寬度').fill('１８００mm');
  await page.getByLabel('丈量高度').fill('5');
  let asked = '';
  page.once('dialog', async (dialog) => {
    asked = dialog.message();
    await dialog.dismiss();
  });
  await page.getByRole('button', { name: '儲存並量下一扇' }).click();
  await expect.poll(() => asked).toContain('高 5 毫米');
  await expect(page.getByLabel('丈量高度')).toHaveValue('5');

  await page.getByLabel('丈量高度').fill('-5');
  await expect(page.getByLabel('丈量高度')).toHaveAttribute('aria-invalid', 'true');
  await expect(page.getByRole('button', { name: '儲存並量下一扇' })).toBeDisabled();
  await expect(page.locator('.measure__actions')).toContainText('高：請輸入有效的正數尺寸');
  await page.getByLabel('丈量高度').fill('2400');
  await page.getByRole('button', { name: '儲存並量下一扇' }).click();
  await expect(page.getByRole('status').filter({ hasText: /^已儲存/ })).toContainText(
    '180 × 240 公分',
  );

  // Back on the screen later on this computer, it is still in mm.
  await page.reload();
  await page.getByLabel('丈量案件', { exact: true }).selectOption(first);
  await expect(page.getByLabel('丈量單位')).toHaveValue('mm');
});

test('the item form refuses a quantity of 1.5 and a size in the wrong unit, and takes 公分 typed', async ({
  page,
}) => {
  await page.goto('/?demo=1&view=case');
  await page.getByRole('tab', { name: '窗戶' }).click();
  await page.getByRole('button', { name: '＋ 新增窗戶' }).click();
  const form = page.getByRole('dialog', { name: /窗戶資料/ });
  const confirm = form.getByRole('button', { name: '確定' });
  await form.getByLabel('數量').fill('1.5');
  await expect(form.getByLabel('數量')).toHaveAttribute('aria-invalid', 'true');
  await expect(confirm).toBeDisabled();
  await expect(form.locator('.ui-refusal')).toHaveText('數量請輸入 1 以上的整數');
  await expect(form.locator('.ui-refusal')).toBeInViewport();
  await form.getByLabel('數量').fill('2');
  await form.getByLabel('寬 (cm)').fill('2400');
  await expect(form.locator('.ui-refusal')).toHaveText(
    '寬：尺寸不可超過 2000 公分，請確認輸入單位',
  );
  await form.getByLabel('輸入單位').selectOption('mm');
  await expect(form.getByLabel('寬 (mm)')).toHaveValue('24000');
  await form.getByLabel('寬 (mm)').fill('２４００');
  await form.getByLabel('高 (mm)').fill('180公分');
  await expect(confirm).toBeEnabled();
  await confirm.click();
  await expect(form).toBeHidden();
  await expect(page.getByRole('row', { name: /240 × 180/ })).toBeVisible();
});

test('the quote editor says why it cannot save beside the button, in view, and marks the field', async ({
  page,
}) => {
  await page.setViewportSize({ width: 1280, height: 640 });
  await page.goto('/?demo=1&view=case&tab=報價');
  await page.getByRole('button', { name: /^＋ 新增報價/ }).click();
  const editor = page.getByRole('dialog', { name: /編輯報價$/ });
  await editor.getByRole('button', { name: '選擇窗材' }).first().click();
  await editor.getByLabel('搜尋報價窗材').fill('R711');
  await editor.getByRole('button', { name: '選用' }).click();
  const save = editor.getByRole('button', { name: '儲存報價' });
  await expect(save).toBeDisabled();
  const reason = editor.getByRole('alert');
  await expect(reason).toHaveText('請補齊所選品項的單價、單位及計價數量，才能儲存報價。');
  // The body scrolled to its end, the reason is still in view beside the button.
  await editor.locator('.ui-dialog__body').evaluate((body) => {
    body.scrollTop = body.scrollHeight;
  });
  await expect(reason).toBeInViewport({ ratio: 1 });
  await expect(save).toBeInViewport({ ratio: 1 });
  const quantity = editor.getByLabel(/^品項數量 /).first();
  await expect(quantity).toHaveAttribute('aria-invalid', 'true');
  await quantity.fill('12');
  await expect(quantity).not.toHaveAttribute('aria-invalid');
  await expect(save).toBeEnabled();
  await expect(reason).toBeHidden();
});
