import { useRef, useState } from 'react';
import {
  type CaseRecord,
  type FactoryOrderStatus,
  factoryOrderStatuses,
  factoryOrderStatusLabels,
  type InstallationStatus,
  installationStatuses,
  installationStatusLabels,
  type MeasurementStatus,
  measurementStatuses,
  measurementStatusLabels,
} from '../../core/records';
import { placesOf, reinsert } from '../../core/reinsert';
import { useStore } from '../../state/AppProvider';
import { useUndoOffers } from '../../state/use-undo-offers';
import { Button, Field, Select, TextArea, TextInput, useMediaQuery } from '../../ui';
import { AssigneeInput as ListOrTextInput } from '../editor/BasicTab';
import type { CaseTabProps } from '../editor/tab-props';
import { type AppointmentKind, exportAppointment } from './export-appointment';
import { FromQuoteDialog } from './FromQuoteDialog';
import {
  applyProposals,
  hasSignedQuote,
  proposeFromQuote,
  type QuoteProposals,
} from './from-quote';
import { OrderLines } from './OrderLines';
import { newGenericLine, replaceLine } from './order-lines';
import './progress.css';

function StatusSelect<T extends string>({
  value,
  values,
  labels,
  onChange,
}: {
  value: T;
  values: readonly T[];
  labels: Record<T, string>;
  onChange: (value: T) => void;
}) {
  return (
    <Field label="狀態">
      <Select value={value} onChange={(event) => onChange(event.target.value as T)}>
        {values.map((option) => (
          <option key={option} value={option}>
            {labels[option]}
          </option>
        ))}
      </Select>
    </Field>
  );
}

// Clearing a date picker stores null: "no date" is not an empty date.
function DateInput({
  label,
  value,
  onChange,
  onCalendar,
}: {
  label: string;
  value: string | null;
  onChange: (value: string | null) => void;
  onCalendar?: () => void;
}) {
  const input = (
    <TextInput
      type="date"
      aria-label={onCalendar ? label : undefined}
      value={value ?? ''}
      onChange={(event) => onChange(event.target.value === '' ? null : event.target.value)}
    />
  );
  if (!onCalendar) return <Field label={label}>{input}</Field>;
  return (
    <Field label={label} group>
      <div className="progress__date">
        {input}
        <Button
          variant="ghost"
          className="progress__calendar"
          title="加入系統行事曆"
          aria-label="加入系統行事曆"
          disabled={value === null}
          onClick={onCalendar}
        >
          📅
        </Button>
      </div>
    </Field>
  );
}

// The curtain table has three more columns than the generic one, so it gives way sooner.
const narrowWindow = (curtain: boolean) => `(max-width: ${curtain ? 87.99 : 63.99}rem)`;

export function ProgressTab({ draft, patch, template, entry, customerName, repo }: CaseTabProps) {
  const { settings, orderLibrary, root, notify } = useStore();
  const curtain = template.expandOrderItems !== null;
  const narrow = useMediaQuery(narrowWindow(curtain));
  // Worked out when the dialog opens, so ticking boxes works on a fixed list.
  const [proposed, setProposed] = useState<QuoteProposals | null>(null);
  const labels = template.progressLabels;
  const set = (fields: Partial<CaseRecord>) => patch(fields);
  const lines = draft.windowOrderItems;
  const offerUndo = useUndoOffers();
  const latest = useRef(draft);
  latest.current = draft;

  // The working copy, unsaved edits and all, is what goes to the calendar.
  const toCalendar = async (kind: AppointmentKind) => {
    try {
      const done = await exportAppointment({
        record: draft,
        customerName,
        template,
        kind,
        repo,
        root,
        folder: entry.folder,
      });
      if (done) notify('已產生行事曆事件，請在行事曆程式中確認加入');
    } catch (error) {
      const message = error instanceof Error ? error.message : '';
      notify(message || '無法開啟行事曆', 'error', { lasting: true });
    }
  };

  return (
    <div className="progress">
      <div className="progress__panels">
        <section className="progress__panel" aria-label={labels.measure}>
          <h3 className="progress__heading">{labels.measure}</h3>
          <StatusSelect<MeasurementStatus>
            value={draft.measurementStatus}
            values={measurementStatuses}
            labels={measurementStatusLabels}
            onChange={(measurementStatus) => set({ measurementStatus })}
          />
          <DateInput
            label={`${labels.measure}日期`}
            value={draft.measurementDate}
            onChange={(measurementDate) => set({ measurementDate })}
            onCalendar={() => void toCalendar('measurement')}
          />
          <Field
            label={`${labels.measure}備註`}
            hint="寫時段（例：下午 2:00–4:00）加入行事曆時會帶時間"
          >
            <TextArea
              rows={2}
              value={draft.measurementNote}
              onChange={(event) => set({ measurementNote: event.target.value })}
            />
          </Field>
        </section>

        <section className="progress__panel" aria-label={labels.factory}>
          <h3 className="progress__heading">{labels.factory}</h3>
          <StatusSelect<FactoryOrderStatus>
            value={draft.factoryOrderStatus}
            values={factoryOrderStatuses}
            labels={factoryOrderStatusLabels}
            onChange={(factoryOrderStatus) => set({ factoryOrderStatus })}
          />
          <ListOrTextInput
            label="工廠"
            value={draft.factoryName}
            assignees={settings?.factories ?? []}
            onChange={(factoryName) => set({ factoryName })}
          />
          <Field label="工廠單號">
            <TextInput
              value={draft.factoryOrderNumber}
              onChange={(event) => set({ factoryOrderNumber: event.target.value })}
            />
          </Field>
          <DateInput
            label="下單日期"
            value={draft.factoryOrderDate}
            onChange={(factoryOrderDate) => set({ factoryOrderDate })}
          />
        </section>

        <section className="progress__panel" aria-label={labels.install}>
          <h3 className="progress__heading">{labels.install}</h3>
          <StatusSelect<InstallationStatus>
            value={draft.installationStatus}
            values={installationStatuses}
            labels={installationStatusLabels}
            onChange={(installationStatus) => set({ installationStatus })}
          />
          <DateInput
            label={`${labels.install}日期`}
            value={draft.installationDate}
            onChange={(installationDate) => set({ installationDate })}
            onCalendar={() => void toCalendar('installation')}
          />
          <Field label="時段">
            <TextInput
              value={draft.installationTime}
              placeholder="例：上午 9:00–12:00"
              onChange={(event) => set({ installationTime: event.target.value })}
            />
          </Field>
        </section>
      </div>

      <OrderLines
        lines={lines}
        windows={draft.windows}
        library={orderLibrary}
        template={template}
        narrow={narrow}
        onChange={(line) => set({ windowOrderItems: replaceLine(lines, line) })}
        onDelete={(line) => {
          const place = placesOf(lines, (candidate) => candidate.id === line.id);
          set({ windowOrderItems: lines.filter((candidate) => candidate.id !== line.id) });
          offerUndo(`已刪除下單項目${line.label ? `「${line.label}」` : ''}`, () =>
            set({ windowOrderItems: reinsert(latest.current.windowOrderItems, place) }),
          );
        }}
        onAdd={() => set({ windowOrderItems: [...lines, newGenericLine(draft)] })}
        onFromQuote={
          hasSignedQuote(draft)
            ? () => setProposed(proposeFromQuote(draft, orderLibrary, curtain))
            : undefined
        }
      />
      {proposed && (
        <FromQuoteDialog
          found={proposed}
          windows={draft.windows}
          onClose={() => setProposed(null)}
          onConfirm={(chosen) => {
            set({ windowOrderItems: applyProposals(latest.current.windowOrderItems, chosen) });
            setProposed(null);
          }}
        />
      )}
    </div>
  );
}
