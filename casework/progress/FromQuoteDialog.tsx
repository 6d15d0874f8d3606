import { useState } from 'react';
import { type CaseWindow, orderItemTypeLabels } from '../../core/records';
import { Button, Dialog, DialogCancelButton, EmptyState } from '../../ui';
import type { QuoteProposal, QuoteProposals } from './from-quote';
import { libraryOptionText } from './order-lines';

export type FromQuoteDialogProps = {
  found: QuoteProposals;
  windows: readonly CaseWindow[];
  onConfirm: (chosen: QuoteProposal[]) => void;
  onClose: () => void;
};

function proposalText(proposal: QuoteProposal, code: string): string {
  const amount = proposal.quantity === null ? '數量待補' : `${proposal.quantity}`;
  const unit = proposal.quantity === null ? '' : ` ${proposal.unit}`;
  const type = orderItemTypeLabels[proposal.item.type];
  return `${code} ${type}｜${libraryOptionText(proposal.item)}｜${amount}${unit}`;
}

// Everything proposed starts ticked; the user takes away what is not to be ordered.
export function FromQuoteDialog({ found, windows, onConfirm, onClose }: FromQuoteDialogProps) {
  const { proposals, unmatched } = found;
  const [unticked, setUnticked] = useState<ReadonlySet<string>>(() => new Set());
  const codes = new Map(windows.map((window) => [window.id, window.code]));
  const chosen = proposals.filter((proposal) => !unticked.has(proposal.key));
  const toggle = (key: string, on: boolean) =>
    setUnticked((before) => {
      const next = new Set(before);
      if (on) next.delete(key);
      else next.add(key);
      return next;
    });

  return (
    <Dialog
      title="從報價帶入下單項目"
      onClose={onClose}
      footer={
        <>
          <DialogCancelButton />
          <Button
            variant="primary"
            disabled={chosen.length === 0}
            onClick={() => onConfirm(chosen)}
          >
            帶入 {chosen.length} 項
          </Button>
        </>
      }
    >
      {proposals.length === 0 ? (
        <EmptyState>已簽認報價中的資料庫品項都已在下單項目中，沒有要帶入的項目。</EmptyState>
      ) : (
        <ul className="progress-proposals" aria-label="建議帶入的下單項目">
          {proposals.map((proposal) => (
            <li key={proposal.key}>
              <label className="ui-check">
                <input
                  type="checkbox"
                  checked={!unticked.has(proposal.key)}
                  onChange={(event) => toggle(proposal.key, event.target.checked)}
                />{' '}
                {proposalText(proposal, codes.get(proposal.windowId) ?? '?')}
              </label>
            </li>
          ))}
        </ul>
      )}
      {unmatched > 0 && (
        <p className="progress-proposals__note">
          另有 {unmatched}{' '}
          項報價品項找不到同一窗戶、同類型的下單項目，未列出；請先在窗戶資料選擇窗簾類型。
        </p>
      )}
    </Dialog>
  );
}
