// Customers directory: regular customers kept for instant recall at the
// counter, searchable by name, phone or tax PIN.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { field, textInput, errorBox } from '../components/form.js';
import { openRecordForm, openOnceWhenNew } from '../components/record_form.js';
import { dataTable, emptyState } from '../components/table.js';
import { confirmDialog } from '../components/modal.js';
import { toast } from '../components/toast.js';
import { directory } from '../directory.js';
import { access } from '../access/session.js';

function digits(s) {
  return String(s || '').replace(/\D/g, '');
}

export function matchesCustomer(c, query) {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const qd = digits(q);
  return String(c.name || '').toLowerCase().includes(q) ||
    (qd.length >= 3 && digits(c.phone).includes(qd)) ||
    String(c.kraPin || '').toLowerCase().includes(q);
}

function openCustomerForm(ctx, customer) {
  const isNew = !customer;
  const v = customer || {};
  const input = (name, props = {}) => textInput({ name, value: v[name] || '', ...props });
  const name = input('name', { required: true, autocapitalize: 'words' });
  const phone = input('phone', { type: 'tel', placeholder: '07xx xxx xxx' });
  const email = input('email', { type: 'email' });
  const kraPin = input('kraPin', { autocapitalize: 'characters', placeholder: 'e.g. P051234567X' });
  const address = input('address');
  const nfcTag = input('nfcTag', { autocapitalize: 'characters' });
  const notes = h('textarea', { name: 'notes', rows: 2 }, v.notes || '');
  openRecordForm(ctx, {
    title: isNew ? 'Add a customer' : `Edit ${v.name}`, route: 'customers', isNew, addLabel: 'Add customer',
    fields: [
      h('div', { class: 'row-2' }, field('Name', name), field('Phone', phone)),
      h('div', { class: 'row-2' }, field('E-mail', email), field('Tax PIN (KRA)', kraPin)),
      h('div', { class: 'row-2' }, field('Address / estate', address), field('NFC tag', nfcTag)),
      field('Notes', notes),
    ],
    check: () => (name.value.trim() ? '' : 'Enter customer name.'),
    send: async () => {
      const res = await api.saveCustomer({ id: v.id || '', name: name.value, phone: phone.value, email: email.value,
        kraPin: kraPin.value, address: address.value, nfcTag: nfcTag.value, notes: notes.value });
      if (res.ok) await directory.load({ fresh: true });
      return res;
    },
    savedText: () => `${name.value.trim()} saved.`,
  });
}

export function customersView(ctx, arg) {
  const errors = errorBox();
  const search = textInput({ type: 'search', name: 'customer-search', placeholder: 'Search by name, phone or tax PIN',
    'aria-label': 'Search customers', 'data-search': '' });
  const addBtn = h('button', { type: 'button', class: 'btn btn-primary', onClick: () => openCustomerForm(ctx, null) },
    icon('user-plus'), ' Add customer');
  const list = h('div', { class: 'customer-list' });
  const el = h('div', { class: 'customers' },
    h('div', { class: 'toolbar card' }, search, addBtn), errors.el, list);

  async function remove(c) {
    const yes = await confirmDialog({ title: 'Delete customer', message: `Delete ${c.name} from the customers directory? Orders and the empties ledger keep their records.`,
      confirmLabel: 'Delete', danger: true });
    if (!yes) return;
    const res = await api.deleteCustomer(c.id);
    if (!res.ok) return toast(res.error, 'error');
    toast(`${c.name} deleted.`);
    await directory.load({ fresh: true });
  }

  function render() {
    addBtn.hidden = !access.can('canCreate');
    if (directory.error && !directory.list.length) errors.show(directory.error);
    else errors.clear();
    const rows = directory.list.filter((c) => matchesCustomer(c, search.value));
    mount(list, dataTable({
      caption: 'Customers',
      columns: [
        { label: 'Name', cell: (c) => h('strong', null, c.name) },
        { label: 'Phone', cell: (c) => c.phone || '' },
        { label: 'Tax PIN', cell: (c) => c.kraPin || '' },
        { label: 'Address', cell: (c) => c.address || '' },
        { label: '', cell: (c) => [
          access.can('canEdit') ? h('button', { type: 'button', class: 'btn btn-sm', 'aria-label': `Edit ${c.name}`, onClick: () => openCustomerForm(ctx, c) }, icon('edit')) : null,
          access.can('canDelete') ? h('button', { type: 'button', class: 'btn btn-sm btn-ghost', 'aria-label': `Delete ${c.name}`, onClick: () => remove(c) }, icon('trash')) : null,
        ] },
      ],
      rows,
      empty: emptyState({ iconNode: icon('user'), title: directory.list.length ? 'No customer matches' : 'No customers saved yet',
        text: directory.list.length ? 'Try part of the name, the phone number or the tax PIN.' : 'Save regular customers here, or from the sale screen, to recall them at the counter.' }),
    }));
  }

  search.addEventListener('input', render);
  const unsubscribe = directory.subscribe(render);
  const openNew = openOnceWhenNew(arg, () => { if (access.can('canCreate')) openCustomerForm(ctx, null); });
  render();
  directory.load().then(openNew);
  // A fresh state follows a sign-in: the buttons follow the account.
  return { el, update: render, destroy: unsubscribe, focus: () => search.focus() };
}
