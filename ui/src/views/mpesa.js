// The owner's M-Pesa reconciliation: import the till's statement, read the
// three lists of a period and the offers, and answer each item: settle a
// code to follow, fix a mistyped code, or explain it with a reason.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { currency } from '../store.js';
import { formatMoney, isoDate } from '../format.js';
import { field, textInput, withBusy, errorBox } from '../components/form.js';
import { dataTable, badge } from '../components/table.js';
import { toast } from '../components/toast.js';
import { request } from '../api.js';
import { workstationName } from '../workstation.js';

const mpesaApi = {
  importStatement: (csv) => request('POST', '/api/mpesa/statement', csv, { type: 'text/csv' }),
  lists: (from, to) => request('GET', `/api/mpesa/reconciliation?from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}`),
  resolve: (body) => request('POST', '/api/mpesa/resolve', body),
};

const ACTION_LABELS = { settle: 'Settle', fix_code: 'Fix code' };

export function mpesaView(ctx) {
  let state = ctx.store.state;
  const cur = () => currency(state);
  const today = isoDate(new Date());
  const from = h('input', { type: 'date', class: 'input', name: 'mpesa_from', value: today });
  const to = h('input', { type: 'date', class: 'input', name: 'mpesa_to', value: today });
  const file = h('input', { type: 'file', class: 'input', name: 'statement', accept: '.csv,text/csv' });
  const importErrors = errorBox();
  const importButton = h('button', { type: 'submit', class: 'btn' }, icon('upload'), ' Import statement');
  const importNote = h('p', { class: 'muted import-result', role: 'status' });
  const lists = h('div', { class: 'stack mpesa-lists' });

  const importForm = h('form', { class: 'card stack', novalidate: true, 'aria-label': 'Import a statement' },
    h('h2', null, 'Import the M-Pesa statement'),
    h('p', { class: 'muted' }, 'The CSV from the M-Pesa business portal or the e-mailed statement, or the spreadsheet saved as CSV. A file imported twice adds nothing.'),
    field('Statement file', file), importErrors.el, importNote,
    h('div', { class: 'form-actions' }, importButton));
  importForm.addEventListener('submit', async (e) => {
    e.preventDefault();
    importErrors.clear();
    const chosen = file.files && file.files[0];
    if (!chosen) return importErrors.show('Choose the statement file first.');
    const text = await chosen.text();
    const res = await withBusy(importButton, 'Importing\u2026', () => mpesaApi.importStatement(text));
    if (!res.ok) return importErrors.show(res.error);
    const d = res.data;
    importNote.textContent = `Imported ${d.imported} payment(s); ${d.duplicates} already imported; ${d.skipped} line(s) not a payment in.`;
    await load();
  });

  // The reason asked beside the item, then the answer sent.
  function explainForm(item, key) {
    const reason = textInput({ name: 'reason', placeholder: 'Refunded, paid for yesterday\u2019s order\u2026' });
    const errors = errorBox();
    const save = h('button', { type: 'submit', class: 'btn btn-sm' }, icon('check'), ' Save reason');
    const form = h('form', { class: 'inline-form stack', 'aria-label': `Explain ${item.receipt || item.sale_ref}` },
      field('Reason', reason), errors.el, save);
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      if (!reason.value.trim()) return errors.show('Say why this item is in order.');
      const res = await withBusy(save, 'Saving\u2026', () => mpesaApi.resolve({ action: 'explain', ...key, reason: reason.value.trim(), workstation: workstationName() }));
      if (!res.ok) return errors.show(res.error);
      toast('Explained.');
      await load();
    });
    return form;
  }

  function explainButton(item, key) {
    const cell = h('div', { class: 'btn-row' });
    const button = h('button', { type: 'button', class: 'btn btn-sm btn-ghost' }, 'Explain');
    button.addEventListener('click', () => {
      mount(cell, explainForm(item, key));
      cell.querySelector('input').focus();
    });
    cell.append(button);
    return cell;
  }

  function actionButton(s) {
    const button = h('button', { type: 'button', class: 'btn btn-sm' }, ACTION_LABELS[s.action] || s.action);
    button.addEventListener('click', async () => {
      const body = { action: s.action, sale_ref: s.sale_ref, receipt: s.receipt, workstation: workstationName() };
      if (s.action === 'fix_code') {
        const reason = window.prompt(`Why does sale ${s.sale_ref} get code ${s.receipt} instead of ${s.sale_code}?`, 'Code typed wrongly');
        if (!reason) return;
        body.reason = reason;
      }
      const res = await withBusy(button, 'Saving\u2026', () => mpesaApi.resolve(body));
      if (!res.ok) return toast(res.error, 'error');
      toast(`${s.sale_ref}: code ${res.data.mpesa_ref} ${s.action === 'settle' ? 'settled' : 'fixed'}.`);
      await load();
    });
    return button;
  }

  const orders = (i) => (i.order_nos || []).join(', ');
  const time = (t) => (t || '').slice(0, 16);

  function section(title, name, table, count, amount) {
    return h('section', { class: 'card stack', 'aria-label': title, dataset: { list: name } },
      h('div', { class: 'card-head' }, h('h2', null, title), badge(`${count} \u00b7 ${formatMoney(amount, cur())}`, count ? 'info' : 'neutral')),
      table);
  }

  function render(doc) {
    const c = cur();
    const money = (i) => formatMoney(i.amount, c);
    const t = doc.totals;
    const suggested = dataTable({
      caption: 'Suggested matches', rows: doc.suggested, rowClass: () => 'suggested-row',
      columns: [
        { label: 'Sale', cell: (s) => `${s.sale_ref} (${orders(s)})` },
        { label: 'Sale time', cell: (s) => time(s.sale_time) },
        { label: 'Code on the sale', cell: (s) => s.sale_code || 'to follow' },
        { label: 'Statement', cell: (s) => `${s.receipt} at ${time(s.time)}` },
        { label: 'Amount', num: true, cell: money },
        { label: '', cell: actionButton },
      ],
      empty: h('p', { class: 'muted' }, 'Nothing to offer.'),
    });
    const unrecorded = dataTable({
      caption: 'Paid but not recorded', rows: doc.unrecorded, rowClass: () => 'unrecorded-row',
      columns: [
        { label: 'Receipt', cell: (i) => i.receipt },
        { label: 'Time', cell: (i) => time(i.time) },
        { label: 'From', cell: (i) => i.other_party || '' },
        { label: 'Amount', num: true, cell: money },
        { label: '', cell: (i) => explainButton(i, { receipt: i.receipt }) },
      ],
      empty: h('p', { class: 'muted' }, 'Every payment on the statement is in a sale.'),
    });
    const missing = dataTable({
      caption: 'Recorded but not on the statement', rows: doc.missing, rowClass: () => 'missing-row',
      columns: [
        { label: 'Sale', cell: (i) => `${i.sale_ref} (${orders(i)})` },
        { label: 'Time', cell: (i) => time(i.time) },
        { label: 'Code', cell: (i) => i.receipt || 'to follow' },
        { label: 'Amount', num: true, cell: money },
        { label: '', cell: (i) => explainButton(i, { sale_ref: i.sale_ref }) },
      ],
      empty: h('p', { class: 'muted' }, 'Every M-Pesa sale is on the statement.'),
    });
    const matched = dataTable({
      caption: 'Matched', rows: doc.matched, rowClass: () => 'matched-row',
      columns: [
        { label: 'Receipt', cell: (i) => i.receipt },
        { label: 'Time', cell: (i) => time(i.time) },
        { label: 'Orders', cell: orders },
        { label: 'Amount', num: true, cell: money },
      ],
      empty: h('p', { class: 'muted' }, 'No payment matched yet.'),
    });
    const explained = doc.explained.length ? section('Explained', 'explained', dataTable({
      caption: 'Explained', rows: doc.explained, rowClass: () => 'explained-row',
      columns: [
        { label: 'Item', cell: (i) => i.receipt || i.sale_ref },
        { label: 'Reason', cell: (i) => i.reason },
        { label: 'By', cell: (i) => i.explained_by },
        { label: 'Amount', num: true, cell: money },
      ],
    }), t.explained.count, t.explained.amount) : null;
    mount(lists,
      section('Suggested matches', 'suggested', suggested, t.suggested.count, t.suggested.amount),
      section('Paid but not recorded', 'unrecorded', unrecorded, t.unrecorded.count, t.unrecorded.amount),
      section('Recorded but not on the statement', 'missing', missing, t.missing.count, t.missing.amount),
      section('Matched', 'matched', matched, t.matched.count, t.matched.amount),
      explained);
  }

  // Only the newest read is drawn: an older answer arriving late must not
  // bring back lists from before an import or an answer.
  let reads = 0;
  async function load() {
    const mine = ++reads;
    mount(lists, h('p', { class: 'muted' }, 'Reading the statement and the sales\u2026'));
    const res = await mpesaApi.lists(from.value || today, to.value || from.value || today);
    if (mine !== reads) return;
    if (!res.ok) return mount(lists, h('p', { class: 'error-text', role: 'alert' }, res.error));
    render(res.data);
  }

  from.addEventListener('change', () => load());
  to.addEventListener('change', () => load());
  const el = h('div', { class: 'mpesa stack' }, importForm,
    h('section', { class: 'card', 'aria-label': 'Period' },
      h('div', { class: 'row-2' }, field('From', from), field('To', to))),
    lists);
  load();
  return {
    el,
    update(next) {
      state = next;
    },
  };
}
