// Void or return an order line or its whole sale: the reason, how the money
// goes back and, above the limit, a supervisor's PIN. The answer is the
// correction slip, ready to print.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { openModal } from '../components/modal.js';
import { field, textInput, numberInput, selectInput, segmented, withBusy, errorBox } from '../components/form.js';
import { slipView } from '../components/slip.js';
import { printHtml } from '../components/print.js';
import { toast } from '../components/toast.js';
import { formatMoney } from '../format.js';
import { store, currency } from '../store.js';
import { workstationName } from '../workstation.js';
import { correctionApi, REASONS } from '../correction_api.js';

const REFUNDS = [
  { value: '', label: 'As it was paid' },
  { value: 'cash', label: 'Cash from the drawer' },
  { value: 'mpesa', label: 'M-Pesa reversal' },
  { value: 'to_follow', label: 'Refund to follow' },
  { value: 'none', label: 'Nothing to pay back (credit)' },
];

// order: a delivery record of the state document.
export function openCorrectionForm(order, { onDone } = {}) {
  let kind = 'void';
  let scope = 'line';
  const qty = numberInput({ name: 'correction_qty', value: String(order.qty) });
  const qtyField = field('Quantity', qty, { hint: `Of ${order.qty} on this line.` });
  const reason = selectInput(REASONS, { name: 'reason_code' });
  const reasonText = textInput({ name: 'reason_text', placeholder: 'What went wrong' });
  const refund = selectInput(REFUNDS, { name: 'refund_method' });
  const refundRef = textInput({ name: 'refund_ref', placeholder: 'QK12AB34CD', autocapitalize: 'characters' });
  const refundRefField = field('M-Pesa reversal code', refundRef);
  refundRefField.hidden = true;
  refund.addEventListener('change', () => { refundRefField.hidden = refund.value !== 'mpesa' && !(refund.value === '' && order.payment_method === 'M-Pesa'); });
  refund.dispatchEvent(new Event('change'));
  const pin = h('input', { type: 'password', class: 'input', name: 'supervisor_pin', inputmode: 'numeric', autocomplete: 'off' });
  const pinField = field('Supervisor PIN', pin, { hint: 'Above the limit set by the owner, a manager or the owner enters their PIN.' });
  const errors = errorBox();
  const button = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ' Record correction');
  const form = h('form', { class: 'stack', novalidate: true, 'aria-label': 'Correction' },
    h('p', { class: 'hint' }, 'The order stays as it was sold: the correction books the reverse of its stock, empties, rider figures and money.'),
    segmented('correction_kind', [{ value: 'void', label: 'Void (this shift)' }, { value: 'return', label: 'Return (later)' }], kind,
      (v) => { kind = v; }, { label: 'Kind' }),
    segmented('correction_scope', [{ value: 'line', label: `This line (${order.order_no})` }, { value: 'sale', label: 'The whole sale' }], scope,
      (v) => { scope = v; qtyField.hidden = v !== 'line'; }, { label: 'What to correct' }),
    qtyField,
    h('div', { class: 'row-2' }, field('Reason', reason), field('Details', reasonText)),
    h('div', { class: 'row-2' }, field('Money back', refund), refundRefField),
    pinField, errors.el, h('div', { class: 'form-actions' }, button));
  const modal = openModal({ title: `Void or return ${order.order_no}`, body: form });

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const body = { kind, reason_code: reason.value, reason_text: reasonText.value.trim(), refund_method: refund.value,
      refund_ref: refundRef.value.trim(), workstation: workstationName() };
    if (scope === 'line') {
      const n = Number.parseInt(qty.value, 10);
      if (!Number.isFinite(n) || n < 1) return errors.show('Enter the quantity to correct, 1 or more.');
      body.order_no = order.order_no;
      body.qty = n;
    } else {
      body.sale_ref = order.order_no;
    }
    if (body.reason_code === 'other' && !body.reason_text) return errors.show('Say what went wrong.');
    if (pin.value) body.supervisor_pin = pin.value;
    const res = await withBusy(button, 'Recording\u2026', () => correctionApi.create(body));
    if (!res.ok) {
      if (res.data && res.data.supervisor_required) {
        pin.value = '';
        pin.focus();
      }
      return errors.show(res.error);
    }
    const cur = currency(store.state);
    toast(`${kind === 'void' ? 'Void' : 'Return'} recorded: ${formatMoney(res.data.amount, cur)} reversed.`);
    // The form is done with: its slip opens in a dialog of its own.
    modal.close();
    openModal({ title: `Correction ${res.data.correction_id}`, body: h('div', { class: 'stack', dataset: { correction: String(res.data.correction_id) } },
      h('p', null, `Correction ${res.data.correction_id} of ${res.data.sale_ref}: ${formatMoney(res.data.amount, cur)}.`),
      slipView({ html: res.data.receipt_html, escpos: res.data.escpos },
        { print: () => printHtml(`Correction ${res.data.correction_id}`, res.data.receipt_html) })) });
    store.load();
    if (onDone) onDone(res.data);
  });
}
