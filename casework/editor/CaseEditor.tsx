import { useEffect, useRef, useState } from 'react';
import { type CaseRecord, type CaseStatus, caseStatuses } from '../../core/records';
import { templateFor } from '../../core/templates';
import { applyStatus, statusLabel } from '../../core/workflow';
import { useStore } from '../../state/AppProvider';
import { useUnsavedEdits } from '../../state/unsaved-edits';
import {
  Button,
  createDialogEditsRegistry,
  DialogEditsContext,
  EmptyState,
  KeptEditsBar,
  planSaveKey,
  Select,
} from '../../ui';
import { findCustomer, unknownCustomer } from '../customer-name';
import { ConflictCopyBar } from './ConflictCopyBar';
import {
  applyKeptEdits,
  type CaseDraft,
  isDirty,
  keptClashes,
  layConflictCopy,
  openDraft,
  patchDraft,
  refreshDraft,
  startSending,
  stopSending,
} from './case-draft';
import { caseFieldLabel } from './case-fields';
import { caseTabs, initialTab } from './case-tabs';
import { DeleteCaseDialog } from './DeleteCaseDialog';
import type { CaseTabProps } from './tab-props';
import './case-editor.css';

const leaveQuestion = '有尚未儲存的變更，確定要離開？';

export type CaseEditorProps = {
  caseId: string;
  onBack: () => void;
  // Lets the main window ask before it switches away from unsaved edits.
  onGuard?: (mayLeave: (() => boolean) | null) => void;
};

// Follows the stored case: a newer stamp is taken in during render, so no frame shows a stale copy.
function useCaseDraft(stored: CaseRecord | undefined) {
  const [state, setState] = useState<CaseDraft | null>(() => (stored ? openDraft(stored) : null));
  let current = state;
  if (stored && (!current || stored.updatedAt !== current.stored.updatedAt)) {
    current = current ? refreshDraft(current, stored) : openDraft(stored);
    setState(current);
  }
  return [current, setState] as const;
}

export function CaseEditor({ caseId, onBack, onGuard }: CaseEditorProps) {
  const { cases, customers, settings, repo, saveCase, notify } = useStore();
  const entry = cases.find((candidate) => candidate.record.id === caseId);
  const [state, setState] = useCaseDraft(entry?.record);
  const template = templateFor(settings?.industry);
  const [tab, setTab] = useState(() => initialTab(template, window.location.search));
  const [deleting, setDeleting] = useState<'asking' | 'done' | null>(null);
  const [clashNote, setClashNote] = useState<string | null>(null);
  // What a laid-over conflict copy changed; "還原" brings back the working copy from before,
  // as long as nothing was typed since.
  const [copyNote, setCopyNote] = useState<{
    text: string;
    before: CaseRecord;
    applied: CaseRecord;
    stamp: string;
  } | null>(null);

  const hasUnsaved = state !== null && (isDirty(state) || state.kept !== null);
  useUnsavedEdits(hasUnsaved);
  const latest = useRef({ state, entry, hasUnsaved });
  latest.current = { state, entry, hasUnsaved };
  const idleWaiters = useRef<(() => void)[]>([]);
  const whenIdle = () => new Promise<void>((resolve) => idleWaiters.current.push(resolve));
  useEffect(() => {
    if (state?.sending) return;
    const waiting = idleWaiters.current;
    idleWaiters.current = [];
    for (const resolve of waiting) resolve();
  });

  // `fields` laid over the working copy are stored at once with the rest of it (the files tab:
  // a file written to the folder must be listed by the stored case). False when nothing was
  // stored; the state has already shown why.
  const save = async (fields?: Partial<CaseRecord>): Promise<boolean> => {
    // Files already written must be listed: a store from the files tab waits out a save that is
    // on its way (and the render that takes in its result) instead of giving up.
    while (fields && latest.current.state?.sending) await whenIdle();
    const { state: before, entry: stored } = latest.current;
    if (!before || !stored || before.sending) return false;
    const now = fields ? patchDraft(before, fields) : before;
    if (!fields && !isDirty(now)) return false;
    const sent = startSending(now);
    setState(sent);
    const { id: _id, schemaVersion: _v, createdAt: _c, updatedAt: _u, ...rest } = now.draft;
    try {
      await saveCase(stored.record, rest);
      if (!fields) notify('已儲存');
      setClashNote(null);
      return true;
    } catch {
      // The state has shown the failure; a conflict has already set the edits aside.
      return false;
    } finally {
      setState((after) => after && stopSending(after, sent.sending));
    }
  };
  const saveRef = useRef(save);
  saveRef.current = save;

  // Dialogs open over the tabs; the save key must not store the case past their typing.
  const [dialogs] = useState(createDialogEditsRegistry);
  // Counts saves asked for after a dialog was applied: they run once its edit is in the copy.
  const [queuedSaves, setQueuedSaves] = useState(0);
  useEffect(() => {
    if (queuedSaves === 0) return;
    void (async () => {
      while (latest.current.state?.sending) {
        await new Promise<void>((resolve) => idleWaiters.current.push(resolve));
      }
      await saveRef.current();
    })();
  }, [queuedSaves]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.toLowerCase() !== 's') {
        return;
      }
      event.preventDefault();
      const plan = planSaveKey(dialogs.open());
      if (plan.kind === 'refuse') {
        notify(plan.hint, 'error');
      } else if (plan.kind === 'apply-then-save') {
        plan.apply();
        setQueuedSaves((count) => count + 1);
      } else {
        void saveRef.current();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [dialogs, notify]);

  useEffect(() => {
    if (!onGuard) return;
    onGuard(() => !latest.current.hasUnsaved || window.confirm(leaveQuestion));
    return () => onGuard(null);
  }, [onGuard]);

  // Once deleted (or while the deletion reloads the folder) there is nothing left to show.
  if (deleting === 'done' || (deleting && !entry)) return null;
  if (!entry || !state) {
    return (
      <section className="case-editor">
        <EmptyState>
          <p>找不到案件 {caseId}。</p>
          <Button onClick={onBack}>回清單</Button>
        </EmptyState>
      </section>
    );
  }

  const { draft, kept } = state;
  const customer = findCustomer(customers, draft.customerId);
  const customerName = customer?.name ?? unknownCustomer;
  const dirty = isDirty(state);
  const patch = (fields: Partial<CaseRecord>) =>
    setState((before) => before && patchDraft(before, fields));
  const back = () => {
    if (!hasUnsaved || window.confirm(leaveQuestion)) onBack();
  };
  const applyMine = () => {
    const { state: applied, changedByBoth } = applyKeptEdits(state);
    setState(applied);
    setClashNote(
      changedByBoth.length > 0
        ? `兩邊都改過：${changedByBoth.map((field) => caseFieldLabel(field, template)).join('、')}`
        : null,
    );
  };
  const applyCopy = (theirs: CaseRecord, fields: (keyof CaseRecord)[]) => {
    const { state: laid, changedByBoth } = layConflictCopy(state, theirs, fields);
    const named = (list: readonly string[]) =>
      list.map((field) => caseFieldLabel(field, template)).join('、');
    let text = `已套用衝突副本的：${named(fields)}。`;
    if (changedByBoth.length > 0) text += `其中你也改過、以副本為準的：${named(changedByBoth)}。`;
    text += '確認後請儲存。';
    setState(laid);
    setCopyNote({ text, before: state.draft, applied: laid.draft, stamp: state.stored.updatedAt });
  };
  const undoCopy = () => {
    if (!copyNote) return;
    setState((before) => before && { ...before, draft: copyNote.before });
    setCopyNote(null);
  };
  const clashes = kept ? keptClashes(kept, state.stored) : [];
  const tabProps: CaseTabProps = {
    draft,
    patch,
    entry,
    template,
    customerName: customer?.name ?? '',
    customerPhone: customer?.phone ?? '',
    // The folder is open whenever a case shows.
    repo: repo as NonNullable<typeof repo>,
    storeNow: save,
  };
  const active = caseTabs.find((candidate) => candidate.label(template) === tab) ?? caseTabs[0];

  return (
    <DialogEditsContext.Provider value={dialogs}>
      <section className="case-editor">
        <header className="case-editor__header">
          <Button variant="ghost" className="case-editor__back" onClick={back}>
            ← 案件清單
          </Button>
          <div className="case-editor__identity">
            <div className="case-editor__number">{draft.id}</div>
            <h1 className="case-editor__heading">
              {customerName}｜{draft.title}
            </h1>
          </div>
          <div className="case-editor__actions">
            <Select
              aria-label="階段"
              className="case-editor__stage"
              value={draft.status}
              onChange={(event) =>
                setState(
                  (before) =>
                    before && {
                      ...before,
                      draft: applyStatus(
                        before.draft,
                        event.target.value as CaseStatus,
                        before.draft.updatedAt,
                      ),
                    },
                )
              }
            >
              {caseStatuses.map((status) => (
                <option key={status} value={status}>
                  {statusLabel(status, settings)}
                </option>
              ))}
            </Select>
            <Button
              variant="primary"
              disabled={!dirty || state.sending !== null}
              title="⌘S / Ctrl+S"
              onClick={() => void save()}
            >
              {dirty ? '儲存變更' : '已儲存'}
            </Button>
          </div>
        </header>

        {kept && (
          <KeptEditsBar
            message="另一台電腦已更新這個案件，你的變更尚未儲存。"
            clashes={clashes.map((field) => caseFieldLabel(field, template))}
            onApply={applyMine}
            onDiscard={() => setState({ ...state, kept: null })}
          />
        )}
        {entry.conflicts && entry.conflicts.length > 0 && (
          <ConflictCopyBar
            folder={entry.folder}
            conflicts={entry.conflicts}
            stored={state.stored}
            onApply={applyCopy}
          />
        )}
        {copyNote && copyNote.stamp === state.stored.updatedAt && (
          <div className="case-editor__note case-editor__note--copy" role="status">
            <span>{copyNote.text}</span>
            {copyNote.applied === draft && (
              <Button variant="ghost" onClick={undoCopy}>
                還原
              </Button>
            )}
          </div>
        )}
        {!kept && clashNote && (
          <p className="case-editor__note" role="status">
            {clashNote}。已套用你的版本，確認後請儲存。
          </p>
        )}

        <div className="case-editor__tabs" role="tablist">
          {caseTabs.map((candidate) => {
            const label = candidate.label(template);
            return (
              <button
                key={label}
                type="button"
                role="tab"
                aria-selected={label === tab}
                className="case-editor__tab"
                onClick={() => setTab(label)}
              >
                {label}
              </button>
            );
          })}
        </div>
        <div className="case-editor__content" role="tabpanel" aria-label={tab}>
          {/* A fresh tab each time: its own selections and dialogs do not carry over. */}
          <div key={tab}>
            {active?.render(tabProps, { askDelete: () => setDeleting('asking') })}
          </div>
        </div>

        {deleting === 'asking' && (
          <DeleteCaseDialog
            caseId={draft.id}
            folder={entry.folder}
            onClose={() => setDeleting(null)}
            onDeleted={() => {
              setDeleting('done');
              onBack();
            }}
          />
        )}
      </section>
    </DialogEditsContext.Provider>
  );
}
