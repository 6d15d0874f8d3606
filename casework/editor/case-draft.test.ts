import { describe, expect, test } from 'vitest';
import { newCaseRecord } from '../../core/builders';
import type { CaseRecord } from '../../core/records';
import {
  applyKeptEdits,
  isDirty,
  openDraft,
  patchDraft,
  refreshDraft,
  startSending,
  stopSending,
} from './case-draft';

const stored = newCaseRecord(
  { id: 'VSC-20260910-0001', customerId: 'c1', title: '王宅', address: '中正路' },
  '2026-09-10T02:00:00.000Z',
);
const savedAs = (record: CaseRecord, fields: Partial<CaseRecord> = {}): CaseRecord => ({
  ...record,
  ...fields,
  updatedAt: '2026-09-11T02:00:00.000Z',
});

describe('the working copy follows the stored case', () => {
  test('typing and undoing it leaves nothing to save', () => {
    const typed = patchDraft(openDraft(stored), { title: '王宅全室' });
    expect(isDirty(typed)).toBe(true);
    expect(isDirty(patchDraft(typed, { title: '王宅' }))).toBe(false);
  });

  test('our own save comes back as the new stored copy', () => {
    const sent = startSending(patchDraft(openDraft(stored), { title: '王宅全室' }));
    const after = refreshDraft(sent, savedAs(sent.draft));
    expect(after.draft).toEqual(savedAs(sent.draft));
    expect([isDirty(after), after.kept, after.sending]).toEqual([false, null, null]);
  });

  test('what was typed while our save was on its way stays, still unsaved', () => {
    const sent = startSending(patchDraft(openDraft(stored), { title: '王宅全室' }));
    const typedMeanwhile = patchDraft(sent, { nextAction: '週三回覆' });
    const after = refreshDraft(typedMeanwhile, savedAs(sent.draft));
    expect([after.draft.title, after.draft.nextAction]).toEqual(['王宅全室', '週三回覆']);
    expect(after.draft.updatedAt).toBe('2026-09-11T02:00:00.000Z');
    expect(isDirty(after)).toBe(true);
    expect(after.kept).toBeNull();
  });

  test('another computer’s version replaces a clean copy without a word', () => {
    const after = refreshDraft(openDraft(stored), savedAs(stored, { address: '北新路' }));
    expect(after.draft.address).toBe('北新路');
    expect(after.kept).toBeNull();
  });

  test('another computer’s version sets unsaved edits aside, to be laid over it', () => {
    const typed = patchDraft(openDraft(stored), { title: '我的', address: '我的地址' });
    const theirs = savedAs(stored, { address: '他的地址', assignedTo: '小林' });
    const refreshed = refreshDraft(typed, theirs);
    expect(refreshed.draft).toEqual(theirs);
    expect(refreshed.kept?.mine.title).toBe('我的');

    const { state, changedByBoth } = applyKeptEdits(refreshed);
    expect(state.kept).toBeNull();
    expect([state.draft.title, state.draft.address, state.draft.assignedTo]).toEqual([
      '我的',
      '我的地址',
      '小林',
    ]);
    expect(state.draft.updatedAt).toBe(theirs.updatedAt);
    expect(changedByBoth).toEqual(['address']);
    expect(isDirty(state)).toBe(true);
  });

  test('a refused save sets the edits aside the same way, and a new try is possible', () => {
    const sent = startSending(patchDraft(openDraft(stored), { title: '我的' }));
    const refreshed = stopSending(refreshDraft(sent, savedAs(stored, { title: '他的' })));
    expect(refreshed.draft.title).toBe('他的');
    expect(refreshed.kept?.mine.title).toBe('我的');
    expect(refreshed.sending).toBeNull();
  });

  test('the same stamp changes nothing', () => {
    const typed = patchDraft(openDraft(stored), { title: '我的' });
    expect(refreshDraft(typed, stored)).toBe(typed);
  });
});
