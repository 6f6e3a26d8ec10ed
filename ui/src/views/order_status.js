// Moving an order between its statuses. The everyday step, a dispatched order
// marked delivered, goes at once and can be undone for a few seconds; every
// other change alters what the order means and is confirmed first.
import { api } from '../api.js';
import { confirmDialog } from '../components/modal.js';
import { toast } from '../components/toast.js';

export const STATUSES = ['Dispatched', 'Delivered', 'Failed', 'Counter Sale'];
const UNDO_MS = 8000;

const MEANING = {
  Dispatched: 'It will show as out with the rider again, not yet delivered.',
  Delivered: 'It will show as delivered to the customer.',
  Failed: 'It will show as not delivered: the rider brought it back, and his trip expects no money for it.',
  'Counter Sale': 'It will show as collected at the counter instead of delivered.',
};

function everyday(from, to) {
  return from === 'Dispatched' && to === 'Delivered';
}

async function apply(ctx, d, status) {
  const res = await api.setDeliveryStatus(d.id, status);
  if (!res.ok) toast(res.error, 'error');
  await ctx.store.load({ quiet: true, fresh: true });
  return res.ok;
}

// Resolves true when the order now has the new status.
export async function changeStatus(ctx, d, status) {
  if (status === d.status) return false;
  if (!everyday(d.status, status) && !await confirmDialog({
    title: `Change ${d.order_no} to ${status}?`,
    message: `${d.order_no} is \u201c${d.status}\u201d. ${MEANING[status] || ''} Money and stock stay as they were booked.`,
    confirmLabel: `Change to ${status}`,
  })) return false;
  const before = d.status;
  if (!await apply(ctx, d, status)) return false;
  if (everyday(before, status)) {
    toast(`${d.order_no} is now ${status}.`, 'ok', {
      ms: UNDO_MS,
      action: {
        label: 'Undo',
        run: async () => {
          if (await apply(ctx, d, before)) toast(`${d.order_no} is back to ${before}.`);
        },
      },
    });
  } else {
    toast(`${d.order_no} is now ${status}.`);
  }
  return true;
}
