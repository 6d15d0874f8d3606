// The case editor's working copy and what happens to it when the stored case changes.
import {
  applyKept,
  hasEdits,
  keepingItemsOf,
  mergeKeptEdits,
  sameValue,
} from '../../core/kept-edits';
import type { CaseRecord } from '../../core/records';

// Edits set aside when another computer's version arrived while they were unsaved.
export type KeptEdits = { base: CaseRecord; mine: CaseRecord };

export type CaseDraft = {
  // The stored record the working copy was taken from; its stamp tells a newer one apart.
  stored: CaseRecord;
  draft: CaseRecord;
  kept: KeptEdits | null;
  // The working copy this editor sent to be saved, until the save has answered.
  sending: CaseRecord | null;
};

const stamp = ['updatedAt'] as const;

export function openDraft(stored: CaseRecord): CaseDraft {
  return { stored, draft: stored, kept: null, sending: null };
}

export function isDirty(state: Pick<CaseDraft, 'stored' | 'draft'>): boolean {
  return JSON.stringify(state.draft) !== JSON.stringify(state.stored);
}

const sameContent = (a: CaseRecord, b: CaseRecord) => !hasEdits(a, b, stamp);

// A newer stored record never silently drops typing: our own save lands under what was typed
// since, and another computer's version sets unsaved edits aside for the user to apply or drop.
export function refreshDraft(state: CaseDraft, stored: CaseRecord): CaseDraft {
  if (stored.updatedAt === state.stored.updatedAt) return state;
  const { sending } = state;
  if (sending && sameContent(stored, sending)) {
    const { merged } = mergeKeptEdits(sending, state.draft, stored, stamp);
    return { ...state, stored, draft: merged, sending: null };
  }
  if (!hasEdits(state.stored, state.draft, stamp)) {
    return { ...state, stored, draft: stored };
  }
  return { stored, draft: stored, kept: { base: state.stored, mine: state.draft }, sending };
}

export function applyKeptEdits(state: CaseDraft): {
  state: CaseDraft;
  changedByBoth: (keyof CaseRecord)[];
} {
  return applyKept<CaseRecord, CaseDraft>(state);
}

// The fields the user would lay over the newer version, and which of them it changed as well.
export function keptClashes(kept: KeptEdits, stored: CaseRecord): (keyof CaseRecord)[] {
  return mergeKeptEdits(kept.base, kept.mine, stored, stamp).changedByBoth;
}

// While a save is on its way a second one would find our own first save newer and be refused.
export function startSending(state: CaseDraft): CaseDraft {
  return { ...state, sending: state.draft };
}

// Only the save that set `sent` clears it: a store queued behind it may have started its own.
export function stopSending(state: CaseDraft, sent: CaseRecord | null = state.sending): CaseDraft {
  return state.sending && state.sending === sent ? { ...state, sending: null } : state;
}

export function patchDraft(state: CaseDraft, fields: Partial<CaseRecord>): CaseDraft {
  return { ...state, draft: { ...state.draft, ...fields } };
}

const ownFields = ['id', 'schemaVersion', 'createdAt', 'updatedAt'] as const;

// A sync engine's conflict copy has no known common ancestor with the stored case, so what its
// computer changed cannot be told from what this one did: a field that differs may be the copy's
// edit or this side's. The user therefore sees every differing field and picks which to take.
// Items and fields the copy lacks count as unchanged (they may have been added here), so taking
// a list adds the copy's items and takes its version of shared ones without dropping any.
export function copyDifferences(stored: CaseRecord, copy: CaseRecord): (keyof CaseRecord)[] {
  const theirs = keepingItemsOf(copy, stored);
  const skipped = new Set<string>(ownFields);
  return (Object.keys(theirs) as (keyof CaseRecord)[]).filter(
    (key) => !skipped.has(key) && !sameValue(theirs[key], stored[key]),
  );
}

// The chosen fields of the copy laid over the working copy as unsaved edits, through the
// kept-edits merge with the stored case as the base: the user's own unsaved edits stay, except
// where they clash with a chosen field, which the copy then wins and `changedByBoth` names.
export function layConflictCopy(
  state: CaseDraft,
  copy: CaseRecord,
  chosen: readonly (keyof CaseRecord)[],
): { state: CaseDraft; changedByBoth: (keyof CaseRecord)[] } {
  const theirs = keepingItemsOf(copy, state.stored);
  const picked: Record<string, unknown> = { ...state.stored };
  for (const field of chosen) picked[field] = theirs[field];
  const { merged, changedByBoth } = mergeKeptEdits(
    state.stored,
    picked as CaseRecord,
    state.draft,
    ownFields,
  );
  return { state: { ...state, draft: merged }, changedByBoth };
}
