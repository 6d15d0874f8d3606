// Order lines proposed from the signed quote's library lines ("從報價帶入下單項目").
//
// Curtain lines are derived from the windows, one per window and type, and a derivation keeps
// only lines it would make itself (reconcileOrderItems). A line added beside them would vanish at
// the next window edit, so for curtain work a proposal fills the derived line of the same window
// and type instead, and only while that line has no product yet. Generic work keeps whatever
// lines it holds, so there a proposal is a new line.
import { newOrderItem } from '../../core/order-items';
import {
  type CaseRecord,
  caseQuotes,
  type OrderLibraryItem,
  type QuoteItem,
  type WindowOrderItem,
} from '../../core/records';
import { chooseLibraryItem } from './order-lines';

export type QuoteProposal = {
  key: string;
  windowId: string;
  item: OrderLibraryItem;
  quoteLine: QuoteItem;
  unit: string;
  quantity: number | null;
  // The derived curtain line to fill; null adds a new line.
  targetId: string | null;
};

export type QuoteProposals = {
  proposals: QuoteProposal[];
  // Curtain quote lines with no derived line of their window and type to go on.
  unmatched: number;
};

type Source = Pick<CaseRecord, 'windowOrderItems' | 'quotes'>;

export const hasSignedQuote = (record: Pick<CaseRecord, 'quotes'>): boolean =>
  caseQuotes(record).some((quote) => quote.status === 'accepted');

// A line someone has already given a product keeps it.
const hasProduct = (line: WindowOrderItem): boolean =>
  Boolean(line.libraryItemId) ||
  (line.productName ?? '').trim() !== '' ||
  (line.productCode ?? '').trim() !== '';

// The quote counts in its own unit; the amount carries over only when the order unit is the same.
function orderAmount(quoteLine: QuoteItem, item: OrderLibraryItem) {
  const unit = item.unit.trim() || quoteLine.unit.trim();
  const sameUnit = unit === quoteLine.unit.trim();
  const quantity = sameUnit && quoteLine.quantity > 0 ? quoteLine.quantity : null;
  return { unit, quantity };
}

export function proposeFromQuote(
  record: Source,
  library: readonly OrderLibraryItem[],
  curtain: boolean,
): QuoteProposals {
  const byId = new Map(library.map((item) => [item.id, item]));
  const lines = record.windowOrderItems;
  const proposals: QuoteProposal[] = [];
  let unmatched = 0;
  // An order line is the same product when it has the same library item on the same window.
  const identity = (itemId: string, windowId: string) => JSON.stringify([itemId, windowId]);
  const present = new Set(
    lines.flatMap((line) =>
      line.libraryItemId ? [identity(line.libraryItemId, line.windowId)] : [],
    ),
  );

  const signed = caseQuotes(record).filter((quote) => quote.status === 'accepted');
  for (const quoteLine of signed.flatMap((quote) => quote.items)) {
    const item = quoteLine.libraryItemId ? byId.get(quoteLine.libraryItemId) : undefined;
    if (!item) continue;
    const windowId = quoteLine.windowId ?? '';
    if (present.has(identity(item.id, windowId))) continue;
    let targetId: string | null = null;
    if (curtain) {
      const target = lines.find((line) => line.windowId === windowId && line.type === item.type);
      if (!target || quoteLine.windowId === null) {
        unmatched += 1;
        continue;
      }
      const taken = proposals.some((proposal) => proposal.targetId === target.id);
      if (hasProduct(target) || taken) continue;
      targetId = target.id;
    }
    present.add(identity(item.id, windowId));
    proposals.push({
      key: `${quoteLine.id}:${item.id}`,
      windowId,
      item,
      quoteLine,
      ...orderAmount(quoteLine, item),
      targetId,
    });
  }
  return { proposals, unmatched };
}

function filled(line: WindowOrderItem, proposal: QuoteProposal): WindowOrderItem {
  return {
    ...chooseLibraryItem(line, proposal.item),
    unit: proposal.unit,
    quantity: line.quantity ?? proposal.quantity,
  };
}

// Lines already on the order are left as they are; only the chosen proposals are applied.
export function applyProposals(
  lines: readonly WindowOrderItem[],
  chosen: readonly QuoteProposal[],
): WindowOrderItem[] {
  const byTarget = new Map(
    chosen.flatMap((proposal) =>
      proposal.targetId === null ? [] : [[proposal.targetId, proposal] as const],
    ),
  );
  const kept = lines.map((line) => {
    const proposal = byTarget.get(line.id);
    return proposal ? filled(line, proposal) : line;
  });
  const added = chosen
    .filter((proposal) => proposal.targetId === null)
    .map((proposal) =>
      filled(
        {
          ...newOrderItem({ id: proposal.windowId }, proposal.item.type, proposal.quoteLine.name),
          quantity: null,
        },
        proposal,
      ),
    );
  return [...kept, ...added];
}
