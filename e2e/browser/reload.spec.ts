import { expect, type Page, test } from '@playwright/test';

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

// A demo case open in the editor, with a mark that a reload would wipe out.
async function openCase(page: Page) {
  await page.goto('/?demo=1');
  await page.getByRole('row', { name: /李宅捲簾更換/ }).click();
  const title = page.getByLabel('案名');
  await title.click();
  await page.evaluate(() => {
    (window as { notReloaded?: boolean }).notReloaded = true;
  });
  return title;
}

const reloaded = (page: Page) =>
  page.evaluate(() => !(window as { notReloaded?: boolean }).notReloaded);

test('a reload with an unsaved case edit asks first, and a "no" keeps the edit', async ({
  page,
}) => {
  const title = await openCase(page);
  await title.fill('李宅捲簾更換（追加紗簾）');
  const [dialog] = await Promise.all([
    page.waitForEvent('dialog'),
    // Started after this script returns: the question holds up the script that reloads.
    page.evaluate(() => {
      setTimeout(() => window.location.reload());
    }),
  ]);
  expect(dialog.type()).toBe('beforeunload');
  await dialog.dismiss();
  await expect(title).toHaveValue('李宅捲簾更換（追加紗簾）');
  expect(await reloaded(page)).toBe(false);
  await expect(page.getByRole('button', { name: '儲存變更' })).toBeEnabled();
});

test('a reload without unsaved edits happens without asking', async ({ page }) => {
  const title = await openCase(page);
  const stored = await title.inputValue();
  // Edited and edited back: nothing left unsaved.
  await title.fill('李宅捲簾更換（追加紗簾）');
  await title.fill(stored);
  await expect(page.getByRole('button', { name: '已儲存' })).toBeDisabled();
  const asked: string[] = [];
  page.on('dialog', (dialog) => {
    asked.push(dialog.type());
    void dialog.accept();
  });
  await page.reload();
  expect(await reloaded(page)).toBe(true);
  expect(asked).toEqual([]);
});
