// Online signing from the page in a browser, against a signing service on another origin: the
// link is made with the folder's own key, and once the customer has signed the picture comes
// back into the case.
import { expect, type Page, test } from '@playwright/test';
import { pngBytes } from '../fixtures/images.mjs';
import { type SigningService, startSigningService } from '../fixtures/signing-service.mjs';

const caseId = 'VSC-20260910-0001';
const quoteNumber = `${caseId}-Q1`;
let service: SigningService;

test.beforeAll(async () => {
  // The page makes its own key; the service takes whichever it is sent.
  service = await startSigningService({ apiKey: null });
});
test.afterAll(() => service.close());

const quoteRow = (page: Page) => page.getByRole('row', { name: new RegExp(quoteNumber) });

test('a link made with the folder’s key is signed by the customer and brings the picture back', async ({
  page,
}) => {
  // A long walk through four screens: give it room on a loaded machine.
  test.setTimeout(90_000);
  await page.goto('/?demo=1&view=settings');
  await page.getByRole('button', { name: '啟用線上簽署' }).click();
  await page.getByLabel('簽署服務網址').fill(service.url);
  await page.getByRole('button', { name: '儲存設定' }).click();
  await expect(page.getByRole('button', { name: '已儲存' })).toBeVisible();

  await page
    .getByRole('navigation', { name: '主選單' })
    .getByRole('button', { name: /案件/ })
    .click();
  await page.getByPlaceholder('搜尋案號、客戶、案名、地址…').fill(caseId);
  await page.getByRole('row', { name: new RegExp(caseId) }).click();
  await page.getByRole('tab', { name: '報價' }).click();
  await page.getByRole('button', { name: /新增報價/ }).click();
  await page.getByRole('button', { name: '儲存報價' }).click();

  // Answered as it opens: the prompt may come before the click has settled, and a click
  // awaited first would then wait on the prompt it opened.
  const prompts: Array<{ message: string; link: string }> = [];
  page.once('dialog', (dialog) => {
    prompts.push({ message: dialog.message(), link: dialog.defaultValue() });
    void dialog.dismiss();
  });
  await quoteRow(page).getByRole('button', { name: '產生 LINE 簽署連結' }).click();
  await expect
    .poll(() => prompts)
    .toEqual([
      { message: '簽署連結已建立並複製，請貼到 LINE 傳給客戶：', link: `${service.url}/s/req-1` },
    ]);
  await expect(quoteRow(page)).toContainText('已送出');

  // Across origins, with the folder's key as made by the settings page, never shown whole.
  const created = service.requests.find((request) => request.method === 'POST');
  const key = /^Bearer ([A-Za-z0-9_-]{43})$/.exec(created?.headers.authorization ?? '')?.[1];
  expect(key).toBeDefined();
  expect(created?.headers.origin).toBe(new URL(page.url()).origin);
  expect(JSON.parse(created?.body ?? '{}').quote.number).toBe(quoteNumber);

  service.markSigned('req-1', {
    imageDataUrl: `data:image/png;base64,${pngBytes(240, 80, { alpha: true }).toString('base64')}`,
    signerName: '王小姐',
    signedAt: '2026-09-12T06:30:00.000Z',
    acceptedTerms: ['我已詳閱本報價單的品項、規格、數量與金額'],
  });
  await quoteRow(page).getByRole('button', { name: '檢查簽署狀態' }).click();
  await expect(quoteRow(page)).toContainText('已簽認');
  await expect(quoteRow(page)).toContainText('王小姐');

  await page.getByRole('tab', { name: '照片與附件' }).click();
  await expect(page.getByText(`attachments/${quoteNumber}_線上簽名_王小姐.png`)).toBeVisible();
  expect(await page.locator('body').textContent()).not.toContain(key as string);
});
