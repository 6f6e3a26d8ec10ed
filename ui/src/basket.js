// The sale being put together at the counter: its lines and what the whole
// sale costs by the engine's rules (each line priced on its own, the delivery
// fee once for the sale).
import { roundMoney } from './format.js';
import { quote } from './pricing.js';

// line: {cylinderId, saleType, qty, returned, unitPrice (number|null), serial?, seal?}
export function lineQuote(line, item) {
  return quote({ saleType: line.saleType, qty: line.qty, returned: line.returned, unitPrice: line.unitPrice, riderId: 0, fee: null },
    item, {});
}

// entries: [{line, item}]; delivery: {riderId, fee (number|null)}.
// The totals of the lines, the fee charged once, and the empties they move.
export function basketQuote(entries, delivery, settings) {
  const lines = entries.map(({ line, item }) => lineQuote(line, item));
  const fee = quote({ saleType: 'Refill Exchange', qty: 0, returned: 0, unitPrice: null, riderId: delivery.riderId, fee: delivery.fee },
    null, settings || {}).fee;
  const sum = (key) => lines.reduce((s, q) => s + q[key], 0);
  const subtotal = roundMoney(sum('subtotal'));
  return {
    lines, fee, subtotal, total: roundMoney(subtotal + fee),
    qty: sum('qty'), returned: sum('returned'), owed: sum('owed'), deposit: roundMoney(sum('deposit')),
  };
}

// How many full units of each item the lines take: {cylinderId: qty}.
export function unitsByItem(lines) {
  const out = {};
  for (const l of lines) out[l.cylinderId] = (out[l.cylinderId] || 0) + Math.max(l.qty, 0);
  return out;
}

// The lines of POST /api/sale, priced as the screen showed them.
export function saleLines(entries) {
  return entries.map(({ line, item }) => {
    const q = lineQuote(line, item);
    const out = {
      cylinder_id: line.cylinderId,
      sale_type: q.saleType,
      qty: line.qty,
      empties_returned: q.saleType === 'Refill Exchange' ? line.returned : 0,
      unit_price: q.unitPrice,
    };
    // The cylinder's serial and seal go only when captured.
    if (line.serial) out.cylinder_serial = line.serial;
    if (line.seal) out.seal_no = line.seal;
    return out;
  });
}

// "GW-2026-004" for one order, "GW-2026-004 to GW-2026-007" for several.
export function orderRange(orderNos) {
  const nos = (orderNos || []).filter(Boolean);
  if (nos.length <= 1) return nos[0] || '';
  return `${nos[0]} to ${nos[nos.length - 1]}`;
}

// The engine names a refused line by its number ("Line 2: ..."); the clerk
// sees the item too, and nothing extra when the sale has one line.
// names: the item name of each line sent, in order.
export function lineError(error, names) {
  const m = /^Line (\d+): ([\s\S]*)$/.exec(String(error || ''));
  if (!m) return error;
  const n = Number(m[1]);
  if (names.length === 1 && n === 1) return m[2];
  return names[n - 1] ? `Line ${n} (${names[n - 1]}): ${m[2]}` : error;
}

// Empties brought beyond the refills they come with, by item: {cylinderId: n}.
// A refill takes one empty each; the rest can only settle shells owed.
export function extraEmpties(entries) {
  const out = {};
  for (const { line, item } of entries) {
    if (lineQuote(line, item).saleType !== 'Refill Exchange') continue;
    const extra = Math.max(line.returned, 0) - Math.max(line.qty, 0);
    if (extra > 0) out[line.cylinderId] = (out[line.cylinderId] || 0) + extra;
  }
  return out;
}

// For each item with extra empties, the customer's ledger line of that item
// (owes: the lines that still owe shells) and how many of the extras settle it.
export function emptiesToSettle(extras, owes) {
  return Object.entries(extras).map(([id, extra]) => {
    const row = owes.find((l) => l.cylinder_id === Number(id)) || null;
    return { cylinderId: Number(id), extra, row, settle: row ? Math.min(extra, row.empties_owed) : 0 };
  });
}
