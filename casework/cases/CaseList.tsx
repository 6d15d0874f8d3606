import {
  type KeyboardEvent,
  memo,
  useCallback,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import type { CaseRecord, Settings } from '../../core/records';
import type { CaseEntry } from '../../core/repository';
import { statusLabel } from '../../core/workflow';
import { useStore } from '../../state/AppProvider';
import {
  Badge,
  Button,
  EmptyState,
  rowsToFill,
  ShortDate,
  TextInput,
  useGrowingSlice,
} from '../../ui';
import { classNames } from '../../ui/class-names';
import {
  type BoardColumn,
  boardColumns,
  customerNameOf,
  filterCases,
  stageTone,
} from './case-filter';
import { NewCaseDialog } from './NewCaseDialog';
import { UnreadableCases } from './UnreadableCases';
import './cases.css';

type View = 'list' | 'board';
type OpenCase = (caseId: string) => void;

// Enough to fill the window (a row is at least a line and its padding high); each keystroke builds
// no more than this.
export const rowsAtOnce = () => rowsToFill(40);
const cardsAtOnce = 24;

const orDash = (text: string | undefined) => (text ? text : '—');

// A hand-edited status still shows as something.
const labelOf = (record: CaseRecord, settings: Settings | null) =>
  statusLabel(record.status, settings) || String(record.status);

function openOnEnter(event: KeyboardEvent, open: () => void) {
  if (event.key === 'Enter' && event.target === event.currentTarget) {
    event.preventDefault();
    open();
  }
}

type RowProps = {
  record: CaseRecord;
  customerName: string;
  settings: Settings | null;
  onOpen: OpenCase;
  // A sync engine left another version of the case beside it.
  conflicted: boolean;
};

const ConflictBadge = () => (
  <Badge tone="amber" className="case-list__conflict">
    有衝突副本
  </Badge>
);

// Rows only re-render when their own case changes, not on every keystroke.
const CaseRow = memo(function CaseRow({
  record,
  customerName,
  settings,
  onOpen,
  conflicted,
}: RowProps) {
  const open = () => onOpen(record.id);
  return (
    <tr
      className="ui-table__row--link"
      tabIndex={0}
      onClick={open}
      onKeyDown={(event) => openOnEnter(event, open)}
    >
      <td className="case-list__col--number" data-label="案號">
        {record.id}
      </td>
      <td className="case-list__col--main">
        <span className="case-list__customer">
          {customerName}
          {conflicted && <ConflictBadge />}
        </span>
        <span className="case-list__title">
          {record.title}
          {record.address ? `｜${record.address}` : ''}
        </span>
      </td>
      <td className="case-list__col--stage">
        <Badge tone={stageTone[record.status] ?? 'gray'}>{labelOf(record, settings)}</Badge>
      </td>
      <td className="case-list__col--assignee" data-label="負責人">
        {orDash(record.assignedTo)}
      </td>
      <td
        className="case-list__col--next"
        data-label="下一步"
        title={record.nextAction || undefined}
      >
        <div className="case-list__next">{orDash(record.nextAction)}</div>
      </td>
      <td className="case-list__col--updated ui-table__num" data-label="更新">
        <ShortDate value={record.updatedAt} />
      </td>
    </tr>
  );
});

type ViewProps = {
  filtered: readonly CaseEntry[];
  customers: Parameters<typeof customerNameOf>[1];
  settings: Settings | null;
  onOpen: OpenCase;
};

function CaseTable({ filtered, customers, settings, onOpen }: ViewProps) {
  const { shown, hasMore, markerRef } = useGrowingSlice(filtered, rowsAtOnce());
  return (
    <div className="ui-table-wrap">
      <table className="ui-table case-list__table">
        <thead>
          <tr>
            <th className="case-list__col--number">案號</th>
            <th className="case-list__col--main">客戶／案名</th>
            <th className="case-list__col--stage">階段</th>
            <th className="case-list__col--assignee">負責人</th>
            <th className="case-list__col--next">下一步</th>
            <th className="case-list__col--updated ui-table__num">更新</th>
          </tr>
        </thead>
        <tbody>
          {shown.map(({ folder, record, conflicts }) => (
            <CaseRow
              key={folder}
              record={record}
              customerName={customerNameOf(record, customers)}
              settings={settings}
              onOpen={onOpen}
              conflicted={conflicts !== undefined && conflicts.length > 0}
            />
          ))}
        </tbody>
      </table>
      {hasMore && <div ref={markerRef} className="case-list__more" aria-hidden="true" />}
    </div>
  );
}

function BoardCard({ record, customerName, onOpen, conflicted }: Omit<RowProps, 'settings'>) {
  return (
    <button type="button" className="case-board__card" onClick={() => onOpen(record.id)}>
      <span className="case-board__customer">
        {customerName}
        {conflicted && <ConflictBadge />}
      </span>
      <span className="case-board__title">{record.title}</span>
      <span className="case-board__number">{record.id}</span>
      {record.nextAction ? <span className="case-board__next">{record.nextAction}</span> : null}
    </button>
  );
}

function BoardColumnView({
  column,
  customers,
  onOpen,
}: { column: BoardColumn } & Pick<ViewProps, 'customers' | 'onOpen'>) {
  const labelId = useId();
  const { shown, hasMore, markerRef } = useGrowingSlice(column.cards, cardsAtOnce);
  return (
    <section className="case-board__column" aria-labelledby={labelId}>
      <header className="case-board__header">
        <h2 id={labelId} className="case-board__label">
          {column.label}
        </h2>
        <span className="case-board__count">{column.cards.length}</span>
      </header>
      <div className="case-board__cards">
        {shown.map(({ folder, record, conflicts }) => (
          <BoardCard
            key={folder}
            record={record}
            customerName={customerNameOf(record, customers)}
            onOpen={onOpen}
            conflicted={conflicts !== undefined && conflicts.length > 0}
          />
        ))}
        {hasMore && <div ref={markerRef} className="case-board__more" aria-hidden="true" />}
      </div>
    </section>
  );
}

function CaseBoard({
  filtered,
  customers,
  settings,
  showClosed,
  onOpen,
}: ViewProps & {
  showClosed: boolean;
}) {
  const columns = useMemo(
    () => boardColumns(filtered, settings, showClosed),
    [filtered, settings, showClosed],
  );
  return (
    <div className="case-board">
      {columns.map((column) => (
        <BoardColumnView
          key={column.status}
          column={column}
          customers={customers}
          onOpen={onOpen}
        />
      ))}
    </div>
  );
}

const startView = (): View =>
  new URLSearchParams(window.location.search).get('view') === 'board' ? 'board' : 'list';

export function CaseList({
  onOpenCase,
  onImportLegacy,
}: {
  onOpenCase: OpenCase;
  // Opens the settings page at the old edition's import, for a folder still without cases.
  onImportLegacy?: () => void;
}) {
  const { cases, customers, settings, unreadableCases } = useStore();
  const [searchText, setSearchText] = useState('');
  const [showClosed, setShowClosed] = useState(false);
  const [view, setView] = useState<View>(startView);
  const [isCreating, setCreating] = useState(false);
  // Filtered in the same turn as the key: a paint of the box alone before the list would cost
  // more than the filtering, which only builds the rows that fill the window.
  const filtered = useMemo(
    () => filterCases(cases, customers, searchText, showClosed),
    [cases, customers, searchText, showClosed],
  );

  // One callback for the lifetime of the screen, so that the rows can skip re-rendering.
  const openRef = useRef(onOpenCase);
  useLayoutEffect(() => {
    openRef.current = onOpenCase;
  });
  const open = useCallback((caseId: string) => openRef.current(caseId), []);

  const shared = { filtered, customers, settings, onOpen: open };
  // With only set-aside cases, no "no cases yet" beneath them.
  const isOnlySetAside = cases.length === 0 && unreadableCases.length > 0;
  let body = null;
  if (filtered.length === 0) {
    body = isOnlySetAside ? null : (
      <EmptyState>
        {cases.length > 0 ? (
          '沒有符合的案件。'
        ) : onImportLegacy ? (
          <>
            還沒有案件。按「新增案件」建立第一筆，或
            <button type="button" className="ui-link" onClick={onImportLegacy}>
              到設定頁匯入舊版資料
            </button>
            。
          </>
        ) : (
          '還沒有案件。按「新增案件」建立第一筆，或到設定頁匯入舊版資料。'
        )}
      </EmptyState>
    );
  } else if (view === 'board') {
    body = <CaseBoard {...shared} showClosed={showClosed} />;
  } else {
    body = <CaseTable {...shared} />;
  }

  return (
    <section className="case-list">
      <div className="ui-toolbar">
        <TextInput
          type="search"
          aria-label="搜尋案件"
          placeholder="搜尋案號、客戶、案名、地址…"
          value={searchText}
          onChange={(event) => setSearchText(event.target.value)}
        />
        <label className="ui-check">
          <input
            type="checkbox"
            checked={showClosed}
            onChange={(event) => setShowClosed(event.target.checked)}
          />
          顯示已結案／取消
        </label>
        <div className="ui-toolbar__end">
          {/* biome-ignore lint/a11y/useSemanticElements: a fieldset would bring a legend and a frame */}
          <div className="case-list__switch" role="group" aria-label="檢視方式">
            {(
              [
                ['list', '清單'],
                ['board', '看板'],
              ] as const
            ).map(([name, label]) => (
              <Button
                key={name}
                className={classNames(view === name && 'case-list__switch--active')}
                aria-pressed={view === name}
                onClick={() => setView(name)}
              >
                {label}
              </Button>
            ))}
          </div>
          <Button variant="primary" onClick={() => setCreating(true)}>
            ＋ 新增案件
          </Button>
        </div>
      </div>

      <UnreadableCases />
      {body}

      {isCreating && (
        <NewCaseDialog
          onClose={() => setCreating(false)}
          onCreated={(caseId) => {
            setCreating(false);
            onOpenCase(caseId);
          }}
        />
      )}
    </section>
  );
}
