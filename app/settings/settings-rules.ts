// What the settings page makes of the user's typing, and its working copy over the stored
// settings. Pure: the page supplies the random bytes and the clock-free records.
import { applyKept, hasEdits, mergeKeptEdits, sameValue } from '../../core/kept-edits';
import {
  type CaseStatus,
  caseStatusLabels,
  type QuoteDefaults,
  type Settings,
} from '../../core/records';
import { quoteDefaultsOf } from '../../quotes/quote';
import { listFromText, prefixCharacters } from '../setup/wizard-rules';

// Unlike the wizard's six characters, a prefix typed here keeps its full length.
export const cleanSettingsPrefix = prefixCharacters;

// Every change stores the whole record, so a stored one always has all its fields.
export function withQuoteDefaults(settings: Settings, change: Partial<QuoteDefaults>): Settings {
  return { ...settings, quoteDefaults: { ...quoteDefaultsOf(settings), ...change } };
}

export const wholeDaysRefusal = '報價有效天數只能是整數，例如 30';

export type DaysReading = { ok: true; days: number } | { ok: false; reason: string };

// Whole days only: "2.7" is refused, never stored as 2. A quote valid for no days at all cannot
// be signed, so anything below 1 (or nothing) stores 1.
export function readValidDays(text: string): DaysReading {
  const typed = text.normalize('NFKC').trim();
  if (typed === '') return { ok: true, days: 1 };
  const days = Number(typed);
  if (!/^-?[0-9]+$/.test(typed) || !Number.isSafeInteger(days)) {
    return { ok: false, reason: wholeDaysRefusal };
  }
  return { ok: true, days: Math.max(1, days) };
}

// The entry a stage's name field stores: none for a blank name or the default name itself, so
// that the stage never shows blank and a default typed back leaves nothing behind.
export function stageLabelEntry(status: CaseStatus, text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' || trimmed === caseStatusLabels[status] ? null : text;
}

export function withStageLabel(settings: Settings, status: CaseStatus, text: string): Settings {
  const { [status]: _dropped, ...others } = settings.statusLabels;
  const entry = stageLabelEntry(status, text);
  return { ...settings, statusLabels: entry === null ? others : { ...others, [status]: entry } };
}

// What a stage's name field shows: the typing while it still says what is stored (spaces, or
// the default name, say "no entry"), else the stored name; a blank stored one shows as empty,
// so the default reads through as the placeholder.
export function stageLabelText(
  status: CaseStatus,
  stored: string | undefined,
  typed: string | null,
): string {
  if (typed !== null && (stageLabelEntry(status, typed) ?? undefined) === stored) return typed;
  return stored !== undefined && stored.trim() !== '' ? stored : '';
}

export function withHiddenStage(settings: Settings, status: CaseStatus, hidden: boolean): Settings {
  const others = settings.hiddenStatuses.filter((candidate) => candidate !== status);
  return { ...settings, hiddenStatuses: hidden ? [...others, status] : others };
}

const base64urlDigits = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';

// Base64url without the trailing "=": 32 bytes make 43 characters.
export function base64url(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const chunk = ((bytes[i] ?? 0) << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    const digits = Math.min(4, Math.ceil(((bytes.length - i) * 8) / 6));
    for (let d = 0; d < digits; d++) text += base64urlDigits[(chunk >> (18 - 6 * d)) & 63];
  }
  return text;
}

export const signingKeyBytes = 32;

export function withSigning(
  settings: Settings,
  serviceUrl: string,
  keyBytes: Uint8Array,
): Settings {
  return { ...settings, signing: { serviceUrl, apiKey: base64url(keyBytes) } };
}

export function withoutSigning(settings: Settings): Settings {
  const { signing: _dropped, ...rest } = settings;
  return rest;
}

// The key is a shared secret: only enough of it shows to tell two folders' keys apart.
export function keyPreview(key: string): string {
  return `${key.slice(0, 6)}…`;
}

// The text of a field that edits a list or a number is kept as typed while it still says what
// the working copy holds; once the copy changed from elsewhere, the field shows the copy.
export function listText(list: readonly string[], typed: string | null): string {
  if (typed !== null && sameList(listFromText(typed), list)) return typed;
  return list.join('\n');
}

// A refused entry stays as typed, with its reason beside it; the working copy keeps the last
// whole number.
export function daysText(days: number, typed: string | null): string {
  if (typed === null) return String(days);
  const reading = readValidDays(typed);
  return !reading.ok || reading.days === days ? typed : String(days);
}

const sameList = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((item, i) => item === b[i]);

// The working copy. `kept` holds edits set aside when another computer's settings arrived;
// `sending` is the copy on its way to be saved; `layingOver` marks a change the page started
// itself (a logo), whose reload takes the unsaved edits along instead of setting them aside.
export type SettingsDraft = {
  stored: Settings;
  draft: Settings;
  kept: { base: Settings; mine: Settings } | null;
  sending: Settings | null;
  layingOver: boolean;
};

const stamp = ['updatedAt'] as const;

export function openSettingsDraft(stored: Settings): SettingsDraft {
  return { stored, draft: stored, kept: null, sending: null, layingOver: false };
}

// Stage names that say nothing (blank, or the default name) are no names.
function meaningfulLabels(labels: Settings['statusLabels']): Settings['statusLabels'] {
  const kept: Settings['statusLabels'] = {};
  for (const [status, label] of Object.entries(labels ?? {}) as [CaseStatus, string][]) {
    if (typeof label !== 'string' || stageLabelEntry(status, label) !== null) kept[status] = label;
  }
  return kept;
}

// By value, not by the order of keys: a stage name erased and typed again comes back last.
export function isChanged(state: Pick<SettingsDraft, 'stored' | 'draft'>): boolean {
  const { draft, stored } = state;
  return !sameValue(
    { ...draft, statusLabels: meaningfulLabels(draft.statusLabels) },
    { ...stored, statusLabels: meaningfulLabels(stored.statusLabels) },
  );
}

export function hasUnsaved(state: SettingsDraft): boolean {
  return isChanged(state) || state.kept !== null;
}

export function patchSettings(state: SettingsDraft, change: (draft: Settings) => Settings) {
  return { ...state, draft: change(state.draft) };
}

export function refreshSettingsDraft(state: SettingsDraft, stored: Settings): SettingsDraft {
  if (stored.updatedAt === state.stored.updatedAt) return state;
  const { sending } = state;
  // Our own save landed: what was typed since stays on top of it.
  if (sending && !hasEdits(sending, stored, stamp)) {
    const { merged } = mergeKeptEdits(sending, state.draft, stored, stamp);
    return { ...state, stored, draft: merged, sending: null };
  }
  if (!hasEdits(state.stored, state.draft, stamp)) return { ...state, stored, draft: stored };
  if (state.layingOver) {
    const { merged } = mergeKeptEdits(state.stored, state.draft, stored, stamp);
    return { ...state, stored, draft: merged };
  }
  return { ...state, stored, draft: stored, kept: { base: state.stored, mine: state.draft } };
}

export function applyKeptSettings(state: SettingsDraft): {
  state: SettingsDraft;
  changedByBoth: (keyof Settings)[];
} {
  return applyKept<Settings, SettingsDraft>(state);
}

export function keptSettingsClashes(state: SettingsDraft): (keyof Settings)[] {
  if (!state.kept) return [];
  return mergeKeptEdits(state.kept.base, state.kept.mine, state.stored, stamp).changedByBoth;
}

const fieldLabels: Partial<Record<keyof Settings, string>> = {
  companyName: '公司名稱',
  caseNumberPrefix: '案號前綴',
  logoPath: 'Logo',
  assignees: '負責人',
  factories: '常用工廠',
  quoteDefaults: '報價單抬頭與預設',
  signing: '線上簽署',
  statusLabels: '階段名稱',
  hiddenStatuses: '隱藏階段',
};

export function settingsFieldLabel(field: keyof Settings): string {
  return fieldLabels[field] ?? field;
}
