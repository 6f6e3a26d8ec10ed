// What the clerk can do with a recorded sale besides the browser print: the
// text slip to the receipt printer, the cash drawer, and the slip's short
// text to the customer by SMS or WhatsApp.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { withBusy } from '../components/form.js';
import { toast } from '../components/toast.js';
import { access } from '../access/session.js';
import { cylinderById } from '../store.js';
import { integrationsApi, sendCustomerSms, sendCustomerWhatsApp, drawerOnCashSale } from './client.js';
import { receiptText } from './texts.js';
import { orderRange } from '../basket.js';

// The whole sale just recorded, as the receipt actions see it: what was sent,
// with the engine's order numbers, total and slip.
export function orderFromSale(result, body, state) {
  const orders = result.orders || [];
  const lines = (body.lines || []).map((l) => {
    const item = state ? cylinderById(state, l.cylinder_id) : null;
    return { qty: l.qty, cylinder_name: item ? item.brand_name : '' };
  });
  return {
    ...body, id: orders.length ? orders[0].id : 0, order_no: orderRange(orders.map((o) => o.order_no)),
    total_amount: result.total_amount, lines, escpos: result.escpos,
  };
}

// flags: every one is needed (the engine's print route also wants the right to record).
function actionButton(label, iconName, flags, task) {
  const denied = flags.map((f) => access.denial(f)).find(Boolean) || '';
  const button = h('button', { type: 'button', class: 'btn btn-ghost', disabled: Boolean(denied), title: denied || null },
    icon(iconName), ` ${label}`);
  button.addEventListener('click', async () => {
    const res = await withBusy(button, `${label}\u2026`, task);
    if (res.ok) toast(res.message);
    else toast(res.error, 'error');
  });
  return button;
}

async function printSlip(order) {
  const res = await integrationsApi.print({ title: `Receipt ${order.order_no}`, content: order.escpos || '' });
  return res.ok ? { ok: true, message: res.data.message || 'Receipt sent to the printer.' } : res;
}

async function openDrawer() {
  const res = await integrationsApi.openDrawer();
  return res.ok ? { ok: true, message: 'Cash drawer opened.' } : res;
}

// The buttons for one order; settings are the depot settings (name, currency).
export function receiptActions(order, settings) {
  const text = () => receiptText(order, settings);
  const phone = String(order.customer_phone || '').trim();
  return [
    order.escpos ? actionButton('Print receipt', 'receipt', ['canPrint', 'canCreate'], () => printSlip(order)) : null,
    order.payment_method === 'Cash' ? actionButton('Open drawer', 'cash', ['canCreate'], openDrawer) : null,
    phone ? actionButton('Send SMS', 'comment', ['canCreate'], () => sendCustomerSms(phone, text())) : null,
    phone ? actionButton('WhatsApp', 'send', ['canCreate'], () => sendCustomerWhatsApp(phone, text())) : null,
  ].filter(Boolean);
}

// On a cash sale, when this workstation opens the drawer every time.
export async function openDrawerAfterSale(order) {
  if (order.payment_method !== 'Cash' || !drawerOnCashSale()) return;
  const res = await openDrawer();
  if (!res.ok) toast(`The cash drawer did not open: ${res.error}`, 'error');
}
