// The order lines that the measured windows call for.
import { type CaseWindow, newId, type OrderItemType, type WindowOrderItem } from './records';

const sewnCurtainTypes = new Set(['fabric', 'sheer', 'double', 'wave']);

export function newOrderItem(
  window: Pick<CaseWindow, 'id'>,
  type: OrderItemType,
  label: string,
): WindowOrderItem {
  return {
    id: newId(),
    windowId: window.id,
    type,
    label,
    supplierName: '',
    supplierNote: '',
    orderNumber: '',
    ordered: false,
    orderedAt: null,
    received: false,
    receivedAt: null,
  };
}

function windowOrderItems(window: CaseWindow): WindowOrderItem[] {
  const base = `${window.code} ${window.name}`;
  const line = (type: OrderItemType, what: string) =>
    newOrderItem(window, type, `${base}｜${what}`);
  const items: WindowOrderItem[] = [];
  const curtainType = window.curtainType;
  if (curtainType === null || curtainType === 'undecided') {
    items.push(line('system', '待確認品項'));
  } else if (sewnCurtainTypes.has(curtainType)) {
    items.push(line('track', '軌道'), line('fabric', '布料'), line('sewing', '車縫'));
  } else {
    items.push(line('system', '系統簾'));
  }
  if (window.needsMotorControl || curtainType === 'motorized') items.push(line('motor', '馬達'));
  return items;
}

export function expandOrderItems(windows: CaseWindow[]): WindowOrderItem[] {
  return windows.flatMap(windowOrderItems);
}

// Lines already worked on (supplier, order number, ticks) survive a change of the windows as long
// as their window still calls for a line of their type.
export function reconcileOrderItems(
  windows: CaseWindow[],
  existing: WindowOrderItem[],
): WindowOrderItem[] {
  return expandOrderItems(windows).map(
    (fresh) =>
      existing.find((line) => line.windowId === fresh.windowId && line.type === fresh.type) ??
      fresh,
  );
}
