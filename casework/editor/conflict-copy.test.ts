import { expect, test } from 'vitest';
import { newCaseRecord, newCaseWindow } from '../../core/builders';
import type { CaseRecord } from '../../core/records';
import { copyDifferences, isDirty, layConflictCopy, openDraft, patchDraft } from './case-draft';

const stored = newCaseRecord(
  {
    id: 'VSC-20260910-0001',
    customerId: 'c1',
    title: '王宅',
    address: '中正路',
    windows: [newCaseWindow({ id: 'w1', code: 'W01', room: '客廳' })],
  },
  '2026-09-11T02:00:00.000Z',
);
// The other computer's version: an older stamp, its own title and a window added there, and no
// trace of the window added here after the two parted.
const copy: CaseRecord = {
  ...stored,
  title: '王宅（追加窗簾盒）',
  assignedTo: '阿豪',
  windows: [
    stored.windows[0] as CaseRecord['windows'][number],
    newCaseWindow({ id: 'w9', code: 'W09', room: '書房' }),
  ],
  createdAt: '2026-09-01T00:00:00.000Z',
  updatedAt: '2026-09-10T05:00:00.000Z',
};
const storedHere: CaseRecord = {
  ...stored,
  windows: [...stored.windows, newCaseWindow({ id: 'w2', code: 'W02', room: '主臥' })],
};

test('every field the copy holds differently is offered, its own stamps and lacking items aside', () => {
  expect(copyDifferences(storedHere, copy)).toEqual(['title', 'assignedTo', 'windows']);
  expect(copyDifferences(storedHere, { ...storedHere, updatedAt: copy.updatedAt })).toEqual([]);
  // A window only this side has is no difference: it may have been added here.
  expect(copyDifferences(storedHere, { ...storedHere, windows: stored.windows })).toEqual([]);
});

test('the chosen fields are laid over the working copy as unsaved edits, dropping nothing', () => {
  const typed = patchDraft(openDraft(storedHere), { nextAction: '週五前回報價' });
  const { state, changedByBoth } = layConflictCopy(typed, copy, ['assignedTo', 'windows']);
  expect(changedByBoth).toEqual([]);
  expect(state.draft).toEqual({
    ...storedHere,
    assignedTo: '阿豪',
    nextAction: '週五前回報價',
    windows: [...storedHere.windows, copy.windows[1]],
  });
  // Unsaved, on the stored record's stamp, so that a save goes through.
  expect(state.stored).toBe(storedHere);
  expect(isDirty(state)).toBe(true);
});

test('where my unsaved edit clashes with a chosen field, the copy wins and the field is named', () => {
  const typed = patchDraft(openDraft(storedHere), { title: '王宅主臥', address: '中山路' });
  const { state, changedByBoth } = layConflictCopy(typed, copy, ['title']);
  expect(state.draft.title).toBe('王宅（追加窗簾盒）');
  expect(state.draft.address).toBe('中山路');
  expect(changedByBoth).toEqual(['title']);
});

test('nothing chosen changes nothing', () => {
  const typed = patchDraft(openDraft(storedHere), { title: '王宅主臥' });
  expect(layConflictCopy(typed, copy, []).state.draft).toEqual(typed.draft);
});
