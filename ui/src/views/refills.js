// Refill batches: units filled by a supplier, from the depot's empties or
// bought in new; and the latest batches.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { formatMoney, formatCount, parseNumber, roundMoney, isoDate } from '../format.js';
import { currency, cylinderById } from '../store.js';
import { dataTable, emptyState } from '../components/table.js';
import { field, textInput, numberInput, selectInput, segmented, withBusy, errorBox } from '../components/form.js';
import { toast } from '../components/toast.js';
import { access } from '../access/session.js';
import { denyButton, denialNote } from '../access/guard.js';

export function refillsView(ctx) {
  let state = null;
  let source = 'convert_empties';
  const itemSelect = selectInput([], { name: 'cylinder_id' });
  // The box holds the name alone; the whole name, SKU and stock go beneath it.
  const itemNote = h('div', { class: 'hint', 'aria-live': 'polite' });
  const itemField = field('Item', itemSelect);
  itemField.append(itemNote);
  const qty = numberInput({ inputmode: 'numeric', name: 'qty_refilled', placeholder: 'e.g. 20' });
  const unitCost = numberInput({ name: 'unit_cost', placeholder: 'e.g. 950.00' });
  const sourceGroup = segmented('source_mode', [
    { value: 'convert_empties', label: 'Refilled from depot empties', icon: 'refresh' },
    { value: 'new_purchase', label: 'New full units bought', icon: 'truck' },
  ], source, (v) => { source = v; preview(); }, { label: 'Source of the batch' });
  const supplier = textInput({ name: 'supplier_name', value: 'Bottling Plant' });
  const batchDate = h('input', { type: 'date', class: 'input', name: 'batch_date', value: isoDate(new Date()) });
  const notes = textInput({ name: 'notes', placeholder: 'Optional, e.g. delivery note number' });
  const previewBox = h('div', { class: 'refill-preview', 'aria-live': 'polite' });
  const errors = errorBox();
  const denied = denialNote();
  const result = h('div', { 'aria-live': 'polite' });
  const save = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ' Record batch');
  const form = h('form', { class: 'card stack refill-form', novalidate: true, 'aria-label': 'Record a refill batch' },
    h('h2', null, icon('refills'), ' Record a refill batch'),
    itemField,
    h('div', { class: 'row-2' }, field('Quantity filled', qty), field('Unit cost', unitCost)),
    h('div', { class: 'field' }, h('span', { class: 'label' }, 'Source'), sourceGroup),
    h('div', { class: 'row-2' }, field('Supplier', supplier), field('Batch date', batchDate)),
    field('Notes', notes),
    previewBox, errors.el, denied.el, h('div', { class: 'form-actions' }, save), result);
  const recent = h('section', { class: 'card', 'aria-labelledby': 'batches-title' },
    h('h2', { id: 'batches-title' }, 'Recent batches'), h('div'));
  const body = h('div');
  const el = h('div', { class: 'refills' }, body);

  function preview() {
    if (!state) return;
    const cur = currency(state);
    const item = cylinderById(state, Number(itemSelect.value));
    itemNote.textContent = item ? `${item.brand_name} (${item.sku}) \u00b7 ${formatCount(item.full_stock)} full, ${formatCount(item.empty_stock)} empty` : '';
    const n = parseInt(qty.value, 10);
    const cost = parseNumber(unitCost.value, 0);
    if (!item || !Number.isFinite(n) || n <= 0) {
      mount(previewBox, h('p', { class: 'muted' }, 'Enter the quantity to see the stock change and the cost.'));
      return;
    }
    const converts = source === 'new_purchase' || item.category === 'Accessory' ? 0 : Math.min(item.empty_stock, n);
    mount(previewBox,
      h('div', { class: 'sum-line' }, h('span', null, 'Total cost'), h('strong', null, formatMoney(roundMoney(n * cost), cur))),
      h('div', { class: 'sum-line' }, h('span', null, 'Full stock'), h('span', null, `${formatCount(item.full_stock)} \u2192 ${formatCount(item.full_stock + n)}`)),
      h('div', { class: 'sum-line' }, h('span', null, 'Empty at depot'), h('span', null, `${formatCount(item.empty_stock)} \u2192 ${formatCount(item.empty_stock - converts)}`)),
      source === 'convert_empties' && converts < n && item.category !== 'Accessory'
        ? h('p', { class: 'hint' }, `Only ${formatCount(item.empty_stock)} empties at the depot: the other ${formatCount(n - converts)} count as new units.`) : null);
  }
  for (const input of [qty, unitCost]) input.addEventListener('input', preview);
  itemSelect.addEventListener('change', preview);

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    if (!/^\s*-?\d+\s*$/.test(qty.value)) return errors.show('Enter the quantity filled as a whole number.');
    if (unitCost.value.trim() && !Number.isFinite(parseNumber(unitCost.value, NaN))) return errors.show('Enter the unit cost as a number, e.g. 950.00.');
    errors.clear();
    const item = cylinderById(state, Number(itemSelect.value));
    const res = await withBusy(save, 'Recording batch\u2026', () => api.addRefillBatch({
      cylinder_id: Number(itemSelect.value), qty_refilled: parseInt(qty.value, 10), unit_cost: parseNumber(unitCost.value, 0),
      source_mode: source, supplier_name: supplier.value, batch_date: batchDate.value, notes: notes.value,
    }));
    if (!res.ok) return errors.show(res.error);
    const r = res.data;
    const cur = currency(state);
    mount(result, h('div', { class: 'success-banner', role: 'status' }, icon('check'),
      h('div', null, h('strong', null, `Batch recorded: ${formatCount(r.qty_refilled)} \u00d7 ${item ? item.brand_name : ''}`),
        h('div', null, `Total cost ${formatMoney(r.total_cost, cur)} \u00b7 ${formatCount(r.empties_converted)} empties converted`),
        h('div', null, `Now ${formatCount(r.new_full_stock)} full \u00b7 ${formatCount(r.new_empty_stock)} empty at the depot`))));
    toast('Refill batch recorded.');
    qty.value = '';
    notes.value = '';
    await ctx.store.load({ quiet: true });
    qty.focus();
  });

  function renderRecent() {
    const cur = currency(state);
    mount(recent.lastChild, dataTable({
      caption: 'Recent refill batches', rows: state.batches,
      empty: h('p', { class: 'muted' }, 'No batches recorded yet.'),
      columns: [
        { label: 'Date', cell: (b) => b.batch_date },
        { label: 'Item', cell: (b) => [h('strong', null, b.cylinder_name), b.notes ? h('div', { class: 'muted small' }, b.notes) : null] },
        { label: 'Supplier', cell: (b) => b.supplier_name },
        { label: 'Qty', num: true, cell: (b) => formatCount(b.qty_refilled) },
        { label: 'Unit cost', num: true, cell: (b) => formatMoney(b.unit_cost, cur) },
        { label: 'Total', num: true, cell: (b) => h('strong', null, formatMoney(b.total_cost, cur)) },
      ],
    }));
  }

  function update(next) {
    state = next;
    if (!state.cylinders.length) {
      mount(body, emptyState({ iconNode: icon('refills'), title: 'Add items before recording refills',
        text: 'Refill batches add full units to a catalogue item.',
        actions: [h('a', { href: '#/catalogue/new', class: 'btn btn-primary' }, icon('plus'), ' Add an item')] }));
      return;
    }
    const selected = itemSelect.value;
    itemSelect.replaceChildren(...state.cylinders.map((c) => h('option', { value: String(c.id) },
      `${c.brand_name}${c.active ? '' : ' (inactive)'}`)));
    if ([...itemSelect.options].some((o) => o.value === selected)) itemSelect.value = selected;
    else {
      // Refills are about shells: start on the first cylinder or bottle, not an accessory.
      const first = state.cylinders.find((c) => c.active && c.category !== 'Accessory');
      if (first) itemSelect.value = String(first.id);
    }
    if (!body.contains(form)) mount(body, h('div', { class: 'grid-2 grid-form' }, form, recent));
    preview();
    renderRecent();
    const reason = access.denialAny('canCreate', 'canEdit');
    denyButton(save, reason);
    denied.set(reason);
  }
  return { el, update };
}
