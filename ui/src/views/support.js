// Support: a request to the software maker, and the requests sent from
// this workstation with their references and whether they reached support.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { appInfo } from '../app_info.js';
import { field, textInput, withBusy, errorBox } from '../components/form.js';
import { dataTable, emptyState, badge } from '../components/table.js';
import { toast } from '../components/toast.js';

export function supportView() {
  const errors = errorBox();
  const name = textInput({ name: 'name', autocapitalize: 'words' });
  const email = textInput({ name: 'email', type: 'email' });
  const phone = textInput({ name: 'phone', type: 'tel', placeholder: 'WhatsApp number' });
  const subject = textInput({ name: 'subject' });
  const message = h('textarea', { name: 'message', rows: 5 });
  const attachLog = h('input', { type: 'checkbox', name: 'attachLog' });
  const send = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('send'), ' Send to support');
  const form = h('form', { class: 'card stack', novalidate: true, 'aria-label': 'Support request' },
    h('h2', null, icon('comment'), ' Ask for help'),
    h('div', { class: 'row-2' }, field('Your name', name), field('Subject', subject)),
    h('div', { class: 'row-2' }, field('E-mail', email), field('WhatsApp phone', phone, { hint: 'Give at least one, so we can reply.' })),
    field('How can we help?', message),
    h('label', { class: 'check' }, attachLog, ' Attach the engine\u2019s recent log (it holds no passwords or PINs)'), errors.el, h('div', { class: 'form-actions' }, send));
  const tickets = h('section', { class: 'card' });
  const el = h('div', { class: 'support' }, form, tickets);

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    errors.clear();
    const res = await withBusy(send, 'Sending\u2026', () => api.supportTicket({ name: name.value, email: email.value,
      phone: phone.value, subject: subject.value, message: message.value, attachLog: attachLog.checked }));
    if (!res.ok) return errors.show(res.error);
    toast(res.data.synced ? `Sent to support: ${res.data.ticketRef}` : `Saved as ${res.data.ticketRef}; it is sent when the workstation is online.`);
    subject.value = '';
    message.value = '';
    appInfo.load({ quiet: true });
  });

  function render(info) {
    const list = (info && Array.isArray(info.tickets) ? info.tickets : []).filter((t) => t && typeof t === 'object');
    mount(tickets, h('h2', null, icon('history'), ' Requests from this workstation'), dataTable({
      caption: 'Support requests',
      columns: [
        { label: 'Reference', cell: (t) => h('code', null, String(t.ticketRef || '')) },
        { label: 'Subject', cell: (t) => String(t.subject || '') },
        { label: 'Sent', cell: (t) => String(t.createdAt || '') },
        { label: 'Status', cell: (t) => (t.synced ? badge('Reached support', 'ok') : badge('Waiting to send', 'warn')) },
      ],
      rows: list,
      empty: emptyState({ iconNode: icon('comment'), title: 'No requests yet', text: 'Requests you send appear here with their reference.' }),
    }));
  }
  const unsubscribe = appInfo.subscribe(render);
  render(appInfo.info);
  appInfo.load({ quiet: true });
  return { el, update() {}, destroy: unsubscribe };
}
