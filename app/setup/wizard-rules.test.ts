import { describe, expect, test } from 'vitest';
import { cleanPrefix, listFromText, settingsSummary } from './wizard-rules';

describe('cleanPrefix', () => {
  test.each([
    ['ab-x 12', 'ABX12'],
    ['abcdefgh', 'ABCDEF'],
    ['案號vsc', 'VSC'],
    ['ｖｓｃ1', '1'],
    ['', ''],
  ])('%j → %j', (typed, cleaned) => {
    expect(cleanPrefix(typed)).toBe(cleaned);
  });
});

describe('listFromText', () => {
  test('one trimmed name per line, blank lines dropped', () => {
    expect(listFromText('  小林 \n\n阿豪\r\n   \n')).toEqual(['小林', '阿豪']);
    expect(listFromText('')).toEqual([]);
  });
});

describe('settingsSummary', () => {
  const base = {
    companyName: '',
    templateName: '窗簾',
    hasLogo: false,
    statusLabels: {},
    hiddenStatuses: [],
    staffText: '',
    factoryText: '',
  };

  test.each([
    {
      summary: base,
      text: 'settings.json（公司名稱、窗簾、0 個階段改名、0 個隱藏階段、0 位負責人、0 間工廠）',
    },
    {
      summary: {
        ...base,
        companyName: ' 沃莎設計 ',
        hasLogo: true,
        statusLabels: { measured: '已勘場', installed: '  ', new: '' },
        hiddenStatuses: ['cancelled' as const, 'closed' as const],
        staffText: '小林\n\n阿豪\n ',
        factoryText: '大同窗簾',
      },
      text: 'settings.json（沃莎設計、窗簾、logo.png、1 個階段改名、2 個隱藏階段、2 位負責人、1 間工廠）',
    },
  ])('$text', ({ summary, text }) => {
    expect(settingsSummary(summary)).toBe(text);
  });
});
