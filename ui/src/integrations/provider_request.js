// "My provider is not listed": asks the vendor to add one, filed as a
// support request.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { field, textInput, withBusy, errorBox } from '../components/form.js';
import { openModal } from '../components/modal.js';
import { toast } from '../components/toast.js';
import { integrationsApi } from './client.js';

function openRequestForm(channelLabel) {
  const name = textInput({ name: 'providerName', placeholder: 'e.g. Celcom Africa' });
  const country = textInput({ name: 'country', placeholder: 'e.g. Kenya' });
  const contact = textInput({ name: 'contact', placeholder: 'Phone or e-mail for our reply' });
  const notes = h('textarea', { class: 'input', name: 'notes', rows: 3 });
  const errors = errorBox();
  const send = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('send'), ' Send request');
  const form = h('form', { class: 'stack', novalidate: true },
    h('p', { class: 'hint' }, `Tell us which ${channelLabel} provider you use; we will add it.`),
    field('Provider name', name), h('div', { class: 'row-2' }, field('Country', country), field('Contact', contact)),
    field('Notes', notes), errors.el, h('div', { class: 'form-actions' }, send));
  const modal = openModal({ title: `Request another ${channelLabel} provider`, body: form });
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const res = await withBusy(send, 'Sending\u2026', () => integrationsApi.requestProvider({
      channel: channelLabel, providerName: name.value, country: country.value, contact: contact.value, notes: notes.value,
    }));
    if (!res.ok) return errors.show(res.error);
    modal.close();
    toast(res.data.ticketRef ? `Request sent (ticket ${res.data.ticketRef}).` : 'Request sent.');
  });
}

export function providerRequestLink(channelLabel) {
  return h('button', { type: 'button', class: 'btn btn-ghost btn-sm', onClick: () => openRequestForm(channelLabel) },
    icon('plus'), ' My provider is not listed');
}
