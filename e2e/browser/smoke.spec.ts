import { expect, test } from '@playwright/test';

test('the built page starts in browser mode without errors', async ({ page }) => {
  const problems: string[] = [];
  page.on('pageerror', (err) => problems.push(`pageerror: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push(`console: ${msg.text()} (${msg.location().url})`);
  });

  await page.goto('/');

  await expect(page).toHaveTitle('案匣');
  await expect(page.locator('html')).toHaveAttribute('lang', 'zh-Hant');
  await expect(page.getByRole('heading', { level: 1, name: '案匣' })).toBeVisible();
  await expect(page.getByRole('button', { name: '以測試模式開始' })).toBeVisible();
  // The static placeholder must give way once React has mounted.
  await expect(page.getByText('載入中…')).toHaveCount(0);
  expect(problems).toEqual([]);
});

test('the raw document shows a loading placeholder before scripts run', async ({ request }) => {
  const response = await request.get('/');
  expect(response.ok()).toBe(true);
  expect(response.headers()['content-type']).toContain('text/html');
  const html = await response.text();
  expect(html).toContain('載入中…');
  expect(html).not.toMatch(/content-security-policy/i);
});

test.describe('with JavaScript disabled', () => {
  test.use({ javaScriptEnabled: false });

  test('the placeholder is visible', async ({ page }) => {
    await page.goto('/');
    await expect(page.getByText('載入中…')).toBeVisible();
  });
});
