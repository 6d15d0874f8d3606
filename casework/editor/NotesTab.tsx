import { Button, Field, TextArea } from '../../ui';
import type { CaseTabProps } from './tab-props';

export function NotesTab({ draft, patch, onDelete }: CaseTabProps & { onDelete: () => void }) {
  return (
    <div className="case-notes">
      <Field label="內部備註（客戶看不到）">
        <TextArea
          className="case-notes__note"
          value={draft.internalNote}
          onChange={(event) => patch({ internalNote: event.target.value })}
        />
      </Field>
      <section className="case-notes__danger" aria-labelledby="case-notes-danger">
        <h3 id="case-notes-danger">刪除這個案件</h3>
        <p>會連同案件資料夾、照片與附件一起刪除，無法復原。</p>
        <Button variant="danger" onClick={onDelete}>
          刪除案件…
        </Button>
      </section>
    </div>
  );
}
