// Electronic tax invoices (KRA eTIMS) in the settings: the device KRA
// knows, the tax treatment the owner chooses, and the queue of invoices
// with KRA's answers and a resend for a refused one.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { field, textInput, selectInput, withBusy, errorBox } from '../components/form.js';
import { dataTable, badge } from '../components/table.js';
import { toast } from '../components/toast.js';
import { etimsApi, TAX_TYPES } from '../etims_api.js';

const STATUS_TONE = { accepted: 'ok', pending: 'warn', refused: 'danger' };

export function etimsPanel() {
  const enabled = h('input', { type: 'checkbox', name: 'etims_enabled' });
  const tin = textInput({ name: 'etims_tin', autocomplete: 'off', placeholder: 'P051234567X' });
  const branch = textInput({ name: 'etims_branch_id', autocomplete: 'off', placeholder: '00' });
  const serial = textInput({ name: 'etims_device_serial', autocomplete: 'off' });
  const environment = selectInput([{ value: 'sandbox', label: 'KRA sandbox (testing)' },
    { value: 'production', label: 'KRA production' }], { name: 'etims_environment' });
  const choose = [{ value: '', label: 'Choose\u2026' }, ...TAX_TYPES];
  const itemType = selectInput(choose, { name: 'etims_default_tax_type' });
  const feeType = selectInput(choose, { name: 'etims_fee_tax_type' });
  const depositType = selectInput([{ value: '', label: 'Not on the invoice' }, ...TAX_TYPES], { name: 'etims_deposit_tax_type' });
  const errors = errorBox();
  const save = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ' Save eTIMS settings');
  const queueBody = h('div', { class: 'stack etims-queue' });

  function fill(s) {
    enabled.checked = Boolean(s.enabled);
    tin.value = s.tin || '';
    branch.value = s.branch_id || '';
    serial.value = s.device_serial || '';
    environment.value = s.environment || 'sandbox';
    itemType.value = s.default_tax_type || '';
    feeType.value = s.fee_tax_type || '';
    depositType.value = s.deposit_tax_type || '';
  }

  async function loadQueue() {
    const res = await etimsApi.queue({ quiet: true });
    if (!res.ok) return mount(queueBody, h('p', { class: 'error-text', role: 'alert' }, res.error));
    const q = res.data;
    mount(queueBody,
      h('p', { class: 'etims-counts' }, `${q.pending} pending \u00b7 ${q.accepted} accepted \u00b7 ${q.refused} refused`),
      dataTable({
        caption: 'Tax invoices',
        columns: [
          { label: 'Invoice', cell: (i) => `${i.receipt_type === 'R' ? 'Credit note' : 'Invoice'} ${i.invoice_no}` },
          { label: 'Sale', cell: (i) => i.sale_ref },
          { label: 'Status', cell: (i) => badge(i.status, STATUS_TONE[i.status] || 'neutral') },
          { label: 'KRA receipt', cell: (i) => i.kra_receipt_no || '\u2014' },
          { label: 'Message', cell: (i) => i.message },
          { label: '', cell: (i) => (i.status === 'refused' ? resendButton(i) : '') },
        ],
        rows: q.items,
        rowClass: (i) => `etims-row etims-${i.status}`,
        empty: h('p', { class: 'muted' }, 'No tax invoice yet.'),
      }));
  }

  function resendButton(item) {
    const b = h('button', { type: 'button', class: 'btn btn-sm' }, icon('refresh'), ' Resend');
    b.addEventListener('click', () => withBusy(b, 'Resending\u2026', async () => {
      const res = await etimsApi.resend(item.invoice_no);
      if (!res.ok) return toast(res.error, 'error');
      toast(`Invoice ${item.invoice_no} goes to KRA again.`);
      await loadQueue();
    }));
    return b;
  }

  const form = h('form', { class: 'stack', novalidate: true, 'aria-label': 'eTIMS settings' },
    h('label', { class: 'check' }, enabled, ' Send every sale and credit note to KRA eTIMS'),
    h('div', { class: 'grid-2' },
      field('Taxpayer PIN', tin), field('Branch id', branch),
      field('Device serial', serial), field('KRA address', environment),
      field('Tax type of items (default)', itemType), field('Tax type of the delivery fee', feeType),
      field('Tax type of deposits', depositType)),
    errors.el,
    h('div', { class: 'btn-row' }, save));

  form.addEventListener('submit', (e) => {
    e.preventDefault();
    errors.clear();
    withBusy(save, 'Saving\u2026', async () => {
      const res = await etimsApi.saveSettings({
        enabled: enabled.checked, tin: tin.value, branch_id: branch.value, device_serial: serial.value,
        environment: environment.value, default_tax_type: itemType.value, fee_tax_type: feeType.value,
        deposit_tax_type: depositType.value,
      });
      if (!res.ok) return errors.show(res.error);
      fill(res.data);
      toast('eTIMS settings saved.');
      await loadQueue();
    });
  });

  const refresh = h('button', { type: 'button', class: 'btn btn-sm' }, icon('refresh'), ' Refresh');
  refresh.addEventListener('click', () => loadQueue());
  const el = h('section', { class: 'card stack etims-panel', 'aria-label': 'KRA eTIMS' },
    h('h2', null, icon('receipt'), ' Electronic tax invoices (KRA eTIMS)'),
    form,
    h('div', { class: 'card-head' }, h('h3', null, 'Invoices sent to KRA'), refresh),
    queueBody);

  (async () => {
    const res = await etimsApi.settings({ quiet: true });
    if (res.ok) fill(res.data);
    await loadQueue();
  })();
  return { el, load: loadQueue };
}
