// Opens a stored order's slip again (reprint) in a dialog.
import { h, mount } from '../dom.js';
import { api } from '../api.js';
import { openModal } from '../components/modal.js';
import { slipView } from '../components/slip.js';
import { store } from '../store.js';
import { receiptActions } from '../integrations/receipt_actions.js';

// order: the delivery record, when known, for the drawer and customer
// messages; looked up among the loaded orders when not given. The slip can
// go to the receipt printer either way.
export async function openSlipModal(key, order) {
  const body = h('div', { class: 'slip-modal' }, h('p', { class: 'muted' }, h('span', { class: 'spinner' }), ' Loading the slip\u2026'));
  openModal({ title: `Slip ${key}`, body });
  const res = await api.receipt(key);
  if (!res.ok) {
    mount(body, h('div', { class: 'error-box', role: 'alert' }, res.error));
    return;
  }
  const known = order || ((store.state && store.state.deliveries) || [])
    .find((d) => d.id === res.data.id || d.order_no === res.data.order_no) || {};
  const actions = receiptActions({ ...known, id: res.data.id, order_no: res.data.order_no, escpos: res.data.escpos },
    store.state && store.state.settings);
  mount(body, slipView({ id: res.data.id, order_no: res.data.order_no, html: res.data.html, escpos: res.data.escpos }, { extraActions: actions }));
}
