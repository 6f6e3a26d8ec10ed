// When an order leaves with a rider, the customer can be told by SMS.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { field, withBusy, errorBox } from '../components/form.js';
import { openModal } from '../components/modal.js';
import { toast } from '../components/toast.js';
import { sendCustomerSms } from './client.js';
import { dispatchText } from './texts.js';

// order: the delivery record just marked "Dispatched".
export function offerDispatchSms(order, settings) {
  const phone = String(order.customer_phone || '').trim();
  if (!phone) return;
  const text = h('textarea', { class: 'input', name: 'dispatch_message', rows: 3 }, dispatchText(order, settings));
  const errors = errorBox();
  const send = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('comment'), ' Send SMS');
  const skip = h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.close() }, 'Not now');
  const form = h('form', { class: 'stack', novalidate: true },
    h('p', null, `Tell ${order.customer_name || 'the customer'} (${phone}) that ${order.order_no} is on its way?`),
    field('Message', text), errors.el, h('div', { class: 'form-actions' }, skip, send));
  const modal = openModal({ title: 'Delivery notice', body: form });
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const res = await withBusy(send, 'Sending\u2026', () => sendCustomerSms(phone, text.value));
    if (!res.ok) return errors.show(res.error);
    modal.close();
    toast(res.message);
  });
}
