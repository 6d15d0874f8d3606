import { useId, useMemo, useState } from 'react';
import { templateFor } from '../../core/templates';
import { useStore } from '../../state/AppProvider';
import { Badge, Button, EmptyState } from '../../ui';
import { appointmentLabel } from './appointments';
import { exportCalendar } from './export-calendar';
import { localDateText, rowDateText, type ScheduleRow, scheduleOf } from './schedule';
import './schedule.css';

type OpenCase = (caseId: string) => void;

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : '');

function Row({
  row,
  label,
  isBusy,
  onOpen,
  onExport,
}: {
  row: ScheduleRow;
  label: string;
  isBusy: boolean;
  onOpen: OpenCase;
  onExport: (row: ScheduleRow) => void;
}) {
  const { record } = row;
  return (
    <li className="schedule-row">
      <div className="schedule-row__when">
        <span className="schedule-row__date">{rowDateText(row.date)}</span>
        <span className="schedule-row__time">{row.timeText || '未填時段'}</span>
      </div>
      <div className="schedule-row__kind">
        <Badge tone={row.kind === 'measurement' ? 'amber' : 'green'}>{label}</Badge>
      </div>
      <button type="button" className="schedule-row__case" onClick={() => onOpen(row.caseId)}>
        <span className="schedule-row__who">{`${row.customerName}｜${record.title}`}</span>
        <span className="schedule-row__where">
          {`${record.address || '未填地址'}${record.assignedTo ? `｜${record.assignedTo}` : ''}`}
        </span>
      </button>
      <Button
        className="schedule-row__add"
        title="加入系統行事曆"
        disabled={isBusy}
        onClick={() => onExport(row)}
      >
        📅 加入行事曆
      </Button>
    </li>
  );
}

export function ScheduleScreen({ onOpenCase }: { onOpenCase: OpenCase }) {
  const { cases, customers, settings, repo, root, notify } = useStore();
  const [busy, setBusy] = useState<string | null>(null);
  const overdueId = useId();
  const upcomingId = useId();
  const template = templateFor(settings?.industry);
  const { measure, install } = template.progressLabels;
  // Read at every render, so a screen left open overnight catches up at the next change.
  const today = localDateText(new Date());
  const { overdue, upcoming } = useMemo(
    () => scheduleOf(cases, customers, template, today),
    [cases, customers, template, today],
  );

  const labelOf = (row: ScheduleRow) => appointmentLabel(row.kind, template.progressLabels);

  const exportOne = async (row: ScheduleRow) => {
    setBusy(row.uid);
    try {
      const listed = row.record.attachments.map((attachment) => attachment.relativePath);
      const fileName = `${row.caseId}_${labelOf(row)}.ics`;
      if (await exportCalendar(repo, root, row.folder, [row], fileName, listed)) {
        notify('已產生行事曆事件，請在行事曆程式中確認加入');
      }
    } catch (failure) {
      notify(messageOf(failure) || '無法開啟行事曆', 'error', { lasting: true });
    } finally {
      setBusy(null);
    }
  };

  // Always a download: one file for several cases belongs in no single case folder.
  const exportUpcoming = async () => {
    setBusy('all');
    try {
      // Told only once a file was written: a cancelled save dialog says nothing.
      if (await exportCalendar(null, null, null, upcoming, `行程_${today}.ics`)) {
        notify(`已匯出 ${upcoming.length} 筆行程`);
      }
    } catch (failure) {
      notify(messageOf(failure) || '匯出失敗', 'error', { lasting: true });
    } finally {
      setBusy(null);
    }
  };

  const rows = (list: ScheduleRow[]) =>
    list.map((row) => (
      <Row
        key={`${row.folder}:${row.kind}`}
        row={row}
        label={labelOf(row)}
        isBusy={busy === row.uid}
        onOpen={onOpenCase}
        onExport={exportOne}
      />
    ));

  return (
    <section className="schedule">
      <div className="ui-toolbar">
        <p className="schedule__intro">
          {`未結案案件的${measure}與${install}日期。加入行事曆後，Apple 行事曆／Google 日曆／Outlook 都能提醒。`}
        </p>
        <div className="ui-toolbar__end">
          <Button
            variant="primary"
            disabled={upcoming.length === 0 || busy === 'all'}
            onClick={exportUpcoming}
          >
            {`📅 匯出全部即將到來（${upcoming.length}）`}
          </Button>
        </div>
      </div>

      {overdue.length > 0 && (
        <section className="schedule__group" aria-labelledby={overdueId}>
          <h2 id={overdueId} className="schedule__heading schedule__heading--overdue">
            {`已過期未完成（${overdue.length}）`}
          </h2>
          <ul className="schedule__list schedule__list--overdue">{rows(overdue)}</ul>
        </section>
      )}

      <section className="schedule__group" aria-labelledby={upcomingId}>
        <h2 id={upcomingId} className="schedule__heading">
          即將到來
        </h2>
        {upcoming.length > 0 ? (
          <ul className="schedule__list">{rows(upcoming)}</ul>
        ) : (
          <EmptyState>
            {`沒有排定的${measure}或${install}。到案件的「進度與下單」填日期就會出現在這裡。`}
          </EmptyState>
        )}
      </section>
    </section>
  );
}
