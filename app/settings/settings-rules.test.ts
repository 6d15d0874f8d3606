import { describe, expect, test } from 'vitest';
import { newSettings } from '../../core/builders';
import type { Settings } from '../../core/records';
import {
  applyKeptSettings,
  base64url,
  cleanSettingsPrefix,
  daysText,
  hasUnsaved,
  isChanged,
  keptSettingsClashes,
  keyPreview,
  listText,
  openSettingsDraft,
  patchSettings,
  readValidDays,
  refreshSettingsDraft,
  stageLabelText,
  withHiddenStage,
  withoutSigning,
  withQuoteDefaults,
  withSigning,
  withStageLabel,
} from './settings-rules';

const loaded = newSettings('沃莎設計', '2026-09-01T02:00:00.000Z');
const later = (
  settings: Settings,
  fields: Partial<Settings>,
  stamp = '2026-09-02T02:00:00.000Z',
) => ({
  ...settings,
  ...fields,
  updatedAt: stamp,
});

describe('typing rules', () => {
  test.each([
    ['vsc', 'VSC'],
    ['ab-12 c', 'AB12C'],
    ['窗簾abc123xyz789', 'ABC123XYZ789'],
    ['', ''],
    ['—_ !', ''],
  ])('the prefix %j becomes %j, with no length limit', (typed, prefix) => {
    expect(cleanSettingsPrefix(typed)).toBe(prefix);
  });

  test.each([
    ['30', 30],
    ['1', 1],
    ['0', 1],
    ['-5', 1],
    ['', 1],
    ['  ', 1],
    ['３０', 30],
  ])('valid days typed as %j store %i', (typed, days) => {
    expect(readValidDays(typed)).toEqual({ ok: true, days });
  });

  // Whole days only, and said so. (Before, "7.9" was stored as 7 and "abc" as 1.)
  test.each(['2.7', '7.9', '7.0', '1e3', '0x10', 'Infinity', 'abc', '9'.repeat(20)])(
    'valid days typed as %j are refused',
    (typed) => {
      expect(readValidDays(typed)).toEqual({
        ok: false,
        reason: '報價有效天數只能是整數，例如 30',
      });
    },
  );

  test('a quote default change stores the whole record over the built-in one', () => {
    expect(withQuoteDefaults(loaded, { phone: '02-1234-5678' }).quoteDefaults).toEqual({
      phone: '02-1234-5678',
      address: '',
      taxId: '',
      bankInfo: '',
      paymentTerms: '簽約付 50%，安裝完成付 50%。',
      taxRateBasisPoints: 500,
      validDays: 14,
    });
    // A partial stored record, as an older program may have left, is filled in as well.
    const partial = { ...loaded, quoteDefaults: { taxId: '12345678' } } as unknown as Settings;
    expect(withQuoteDefaults(partial, { validDays: 30 }).quoteDefaults).toMatchObject({
      taxId: '12345678',
      validDays: 30,
      taxRateBasisPoints: 500,
    });
  });

  test('a stage label is stored as typed and removed once emptied', () => {
    const named = withStageLabel(loaded, 'measured', '丈量好了');
    expect(named.statusLabels).toEqual({ measured: '丈量好了' });
    const emptied = withStageLabel(named, 'measured', '');
    expect(emptied.statusLabels).toEqual({});
    expect(isChanged({ stored: loaded, draft: emptied })).toBe(false);
  });

  test.each(['   ', '\u3000', ' 已完成丈量 ', '已完成丈量'])(
    'a stage label of %j, blank or the default name, is no label',
    (typed) => {
      const named = withStageLabel(loaded, 'measured', '丈量好了');
      expect(withStageLabel(named, 'measured', typed).statusLabels).toEqual({});
    },
  );

  test('a stage name erased and typed again leaves the page clean, whatever the key order', () => {
    const stored = { ...loaded, statusLabels: { new: '詢問', measured: '丈量好了' } };
    const erased = withStageLabel(stored, 'new', '');
    const again = withStageLabel(erased, 'new', '詢問');
    expect(Object.keys(again.statusLabels)).toEqual(['measured', 'new']);
    expect(isChanged({ stored, draft: again })).toBe(false);
    // A stored name that says nothing is the same as none.
    const blank = { ...loaded, statusLabels: { new: '  ', measured: '已完成丈量' } };
    expect(isChanged({ stored: blank, draft: loaded })).toBe(false);
    expect(isChanged({ stored: blank, draft: withStageLabel(loaded, 'new', '詢問') })).toBe(true);
  });

  test.each<[string | undefined, string | null, string]>([
    [undefined, null, ''],
    ['詢問', null, '詢問'],
    ['  ', null, ''],
    [undefined, '  ', '  '],
    [undefined, '新案件', '新案件'],
    ['詢問', '詢問', '詢問'],
    ['詢問', '別的', '詢問'],
  ])('the name field of a stage stored as %j and typed as %j shows %j', (stored, typed, shown) => {
    expect(stageLabelText('new', stored, typed)).toBe(shown);
  });

  test('a hidden stage is appended when ticked and removed when unticked', () => {
    const one = withHiddenStage(loaded, 'cancelled', true);
    const two = withHiddenStage(one, 'new', true);
    expect(two.hiddenStatuses).toEqual(['cancelled', 'new']);
    expect(withHiddenStage(two, 'cancelled', true).hiddenStatuses).toEqual(['new', 'cancelled']);
    expect(withHiddenStage(two, 'cancelled', false).hiddenStatuses).toEqual(['new']);
  });

  test.each([
    ['a', ['a']],
    ['  小林  \n\n阿豪', ['小林', '阿豪']],
    ['小林\n阿豪\n', ['小林', '阿豪']],
  ])('the list text keeps the typing %j while it says the same list', (typed, list) => {
    expect(listText(list, typed)).toBe(typed);
  });

  test('the list text shows the list once it changed from elsewhere', () => {
    expect(listText(['小林', '阿豪'], '小林\n')).toBe('小林\n阿豪');
    expect(listText(['小林'], null)).toBe('小林');
    expect(daysText(30, '')).toBe('30');
    expect(daysText(1, '')).toBe('');
    expect(daysText(14, null)).toBe('14');
    // A refused entry stays as typed while the copy keeps the last whole number.
    expect(daysText(2, '2.7')).toBe('2.7');
  });
});

describe('the signing key', () => {
  test.each([
    [[], ''],
    [[0xfb], '-w'],
    [[0xfb, 0xff], '-_8'],
    [[0xfb, 0xff, 0xbf], '-_-_'],
    [[0x4d, 0x61, 0x6e], 'TWFu'],
  ])('bytes %j are written %j in base64url without padding', (bytes, text) => {
    expect(base64url(new Uint8Array(bytes))).toBe(text);
  });

  test('32 bytes make a 43-character key that matches the standard encoding', () => {
    const bytes = Uint8Array.from({ length: 32 }, (_, i) => (i * 37 + 11) & 255);
    const expected = Buffer.from(bytes).toString('base64url');
    const enabled = withSigning(loaded, 'https://sign.example', bytes);
    expect(enabled.signing).toEqual({ serviceUrl: 'https://sign.example', apiKey: expected });
    expect(expected).toHaveLength(43);
    expect(keyPreview(expected)).toBe(`${expected.slice(0, 6)}…`);
    expect('signing' in withoutSigning(enabled)).toBe(false);
  });
});

describe('the working copy over reloaded settings', () => {
  test('with no edits, newer settings simply replace the copy', () => {
    const theirs = later(loaded, { companyName: '沃莎' });
    const state = refreshSettingsDraft(openSettingsDraft(loaded), theirs);
    expect(state.draft).toBe(theirs);
    expect(state.kept).toBeNull();
    expect(hasUnsaved(state)).toBe(false);
  });

  test("another computer's settings set unsaved edits aside, and they can be laid over", () => {
    const edited = patchSettings(openSettingsDraft(loaded), (draft) => ({
      ...draft,
      companyName: '我的公司',
      assignees: ['小林'],
    }));
    const theirs = later(loaded, { companyName: '他的公司', factories: ['大同工廠'] });
    const refreshed = refreshSettingsDraft(edited, theirs);
    expect(refreshed.draft).toBe(theirs);
    expect(refreshed.kept).not.toBeNull();
    expect(hasUnsaved(refreshed)).toBe(true);
    expect(keptSettingsClashes(refreshed)).toEqual(['companyName']);

    const { state, changedByBoth } = applyKeptSettings(refreshed);
    expect(changedByBoth).toEqual(['companyName']);
    expect(state.kept).toBeNull();
    expect(state.draft).toMatchObject({
      companyName: '我的公司',
      assignees: ['小林'],
      factories: ['大同工廠'],
      updatedAt: theirs.updatedAt,
    });
  });

  test('a change the page started itself takes the unsaved edits along, without the bar', () => {
    const edited = patchSettings(openSettingsDraft(loaded), (draft) => ({
      ...draft,
      caseNumberPrefix: 'ABC',
    }));
    const withLogo = later(loaded, { logoPath: 'logo.png' });
    const state = refreshSettingsDraft({ ...edited, layingOver: true }, withLogo);
    expect(state.kept).toBeNull();
    expect(state.stored).toBe(withLogo);
    expect(state.draft).toMatchObject({ caseNumberPrefix: 'ABC', logoPath: 'logo.png' });
    expect(isChanged(state)).toBe(true);
  });

  test('our own save lands under what was typed meanwhile', () => {
    const first = patchSettings(openSettingsDraft(loaded), (d) => ({ ...d, companyName: 'A' }));
    const sending = { ...first, sending: first.draft };
    const typedOn = patchSettings(sending, (d) => ({ ...d, caseNumberPrefix: 'XYZ' }));
    const saved = later(first.draft, {});
    const state = refreshSettingsDraft(typedOn, saved);
    expect(state.sending).toBeNull();
    expect(state.kept).toBeNull();
    expect(state.draft).toMatchObject({ companyName: 'A', caseNumberPrefix: 'XYZ' });
    expect(state.draft.updatedAt).toBe(saved.updatedAt);
  });

  test('the same stamp again changes nothing', () => {
    const edited = patchSettings(openSettingsDraft(loaded), (d) => ({ ...d, companyName: 'A' }));
    expect(refreshSettingsDraft(edited, { ...loaded })).toBe(edited);
  });
});
