// The catalogue: every item with its three stock counts; add and edit.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { formatMoney, formatCount, parseNumber } from '../format.js';
import { currency } from '../store.js';
import { dataTable, emptyState, badge } from '../components/table.js';
import { field, textInput, numberInput, selectInput } from '../components/form.js';
import { openRecordForm, openOnceWhenNew } from '../components/record_form.js';
import { access } from '../access/session.js';
import { careApi } from '../refill_care_api.js';

const CATEGORIES = ['LPG 6kg', 'LPG 13kg', 'LPG 50kg', 'Water 20L', 'Water 10L', 'Accessory'];

function openItemForm(ctx, item) {
  const state = ctx.store.state;
  const isNew = !item;
  const v = item || { sku: '', brand_name: '', category: 'LPG 13kg', refill_price: 0, outright_price: 0, deposit_value: 0, full_stock: 0, empty_stock: 0, customer_held_empties: 0, active: 1 };
  const sku = textInput({ name: 'sku', value: v.sku, required: true, autocapitalize: 'characters', placeholder: 'e.g. KGAS-13' });
  const brand = textInput({ name: 'brand_name', value: v.brand_name, required: true, placeholder: 'e.g. K-Gas 13kg' });
  const categoryOptions = CATEGORIES.map((c) => ({ value: c, label: c }));
  if (!CATEGORIES.includes(v.category)) categoryOptions.push({ value: v.category, label: v.category });
  const category = selectInput(categoryOptions, { name: 'category' });
  category.value = v.category;
  const money = (name, value) => numberInput({ name, value: Number(value).toFixed(2) });
  const count = (name, value) => numberInput({ name, value: String(value), inputmode: 'numeric' });
  const refill = money('refill_price', v.refill_price);
  const outright = money('outright_price', v.outright_price);
  const deposit = money('deposit_value', v.deposit_value);
  const full = count('full_stock', v.full_stock);
  const empty = count('empty_stock', v.empty_stock);
  const held = count('customer_held_empties', v.customer_held_empties);
  const active = h('input', { type: 'checkbox', name: 'active', checked: Boolean(v.active) });
  // The brand the register records for refills; sent only once known, so a
  // failed read never clears it.
  const maker = textInput({ name: 'brand', placeholder: 'e.g. K-Gas' });
  let makerKnown = isNew;
  if (!isNew && access.can('canManageSettings')) {
    careApi.registerSettings().then((res) => {
      if (!res.ok) return;
      const row = (res.data.item_brands || []).find((b) => b.cylinder_id === item.id);
      if (!maker.value) maker.value = row ? row.brand : '';
      makerKnown = true;
    });
  }
  const skuNote = h('div', { class: 'hint', 'aria-live': 'polite' });
  const cur = currency(state);

  sku.addEventListener('input', () => {
    const code = sku.value.trim().toUpperCase();
    const clash = state.cylinders.find((c) => c.sku.toUpperCase() === code && (!item || c.id !== item.id));
    skuNote.textContent = clash
      ? (isNew ? `SKU ${clash.sku} already exists (${clash.brand_name}): saving will update that item, counts included.`
        : `SKU ${clash.sku} belongs to ${clash.brand_name}; choose another code.`)
      : '';
  });

  openRecordForm(ctx, {
    title: isNew ? 'Add an item' : `Edit ${v.brand_name}`, wide: true, route: 'catalogue', isNew, addLabel: 'Add item',
    fields: [
      h('div', { class: 'row-2' }, field('SKU code', sku, { hint: 'Letters, digits, - and _; stored in capitals.' }), field('Item name', brand)),
      skuNote,
      h('div', { class: 'row-2' }, field('Category', category, { hint: 'Accessories are always sold as \u201cAccessory\u201d and only use the full count.' }),
        field('Brand (cylinder register)', maker, { hint: 'The marketer\u2019s brand; leave empty for water and accessories.' })),
      h('div', { class: 'row-3' }, field(`Refill price (${cur})`, refill), field(`Outright price (${cur})`, outright), field(`Deposit per shell (${cur})`, deposit)),
      h('div', { class: 'row-3' }, field('Full at depot', full), field('Empty at depot', empty), field('With customers', held)),
      h('p', { class: 'hint' }, 'Counts are set exactly as typed: use this to correct stock after a physical count.'),
      h('label', { class: 'check' }, active, ' Active (offered for sale)'),
    ],
    check: () => {
      for (const [input, label] of [[refill, 'refill price'], [outright, 'outright price'], [deposit, 'deposit']]) {
        if (!Number.isFinite(parseNumber(input.value, NaN))) return `Enter the ${label} as a number.`;
      }
      for (const [input, label] of [[full, 'full'], [empty, 'empty'], [held, 'with-customers']]) {
        if (!/^\s*-?\d+\s*$/.test(input.value)) return `Enter the ${label} count as a whole number.`;
      }
      return '';
    },
    send: () => api.saveCylinder({
      id: item ? item.id : 0, sku: sku.value, brand_name: brand.value, category: category.value,
      refill_price: parseNumber(refill.value), outright_price: parseNumber(outright.value), deposit_value: parseNumber(deposit.value),
      full_stock: parseInt(full.value, 10), empty_stock: parseInt(empty.value, 10), customer_held_empties: parseInt(held.value, 10),
      active: active.checked ? 1 : 0,
      ...(makerKnown || maker.value.trim() ? { brand: maker.value.trim() } : {}),
    }),
    savedText: () => (isNew ? `${brand.value.trim()} added to the catalogue.` : `${brand.value.trim()} saved.`),
  });
  if (!isNew) brand.focus();
}

export function catalogueView(ctx, arg) {
  let state = null;
  let showInactive = false;
  const search = h('input', { type: 'search', class: 'input', placeholder: 'Search name, SKU or category\u2026', 'aria-label': 'Search items', 'data-search': '' });
  const inactiveToggle = h('input', { type: 'checkbox' });
  const addBtn = h('button', { type: 'button', class: 'btn btn-primary', onClick: () => openItemForm(ctx, null) }, icon('plus'), ' Add item');
  const totals = h('div', { class: 'chips' });
  const list = h('div');
  const el = h('div', { class: 'catalogue' },
    h('div', { class: 'toolbar card' },
      h('div', { class: 'search-box' }, icon('search'), search),
      h('div', { class: 'toolbar-row' }, h('label', { class: 'check' }, inactiveToggle, ' Show inactive items'), addBtn)),
    totals, list);
  search.addEventListener('input', render);
  inactiveToggle.addEventListener('change', () => { showInactive = inactiveToggle.checked; render(); });

  function render() {
    if (!state) return;
    addBtn.hidden = !access.can('canCreate');
    const cur = currency(state);
    const q = search.value.trim().toLowerCase();
    const rows = state.cylinders.filter((c) => (showInactive || c.active) &&
      (!q || `${c.brand_name} ${c.sku} ${c.category}`.toLowerCase().includes(q)));
    const k = state.kpis;
    mount(totals,
      badge(`${formatCount(k.full_stock_total)} full`, 'ok'), badge(`${formatCount(k.empty_stock_total)} empty`, 'neutral'),
      badge(`${formatCount(k.empties_out_total)} with customers`, 'info'),
      k.low_full_count ? badge(`${formatCount(k.low_full_count)} low`, 'danger') : null);
    if (!state.cylinders.length) {
      mount(list, emptyState({ iconNode: icon('catalogue'), title: 'The catalogue is empty',
        text: 'Add each gas cylinder size, water bottle and accessory you sell, with its prices, deposit and the stock you have now.',
        actions: access.can('canCreate') ? [h('button', { type: 'button', class: 'btn btn-primary', onClick: () => openItemForm(ctx, null) }, icon('plus'), ' Add your first item')] : [] }));
      return;
    }
    mount(list, dataTable({
      caption: 'Catalogue items',
      rows,
      rowClass: (c) => (c.active ? '' : 'row-muted'),
      empty: emptyState({ title: 'No matching items', text: showInactive ? '' : 'Inactive items are hidden; tick \u201cShow inactive items\u201d to include them.' }),
      columns: [
        { label: 'Item', cell: (c) => [h('strong', null, c.brand_name), h('div', { class: 'muted small' }, `${c.sku} \u00b7 ${c.category}`)] },
        { label: 'Refill', num: true, cell: (c) => formatMoney(c.refill_price, cur) },
        { label: 'Outright', num: true, cell: (c) => formatMoney(c.outright_price, cur) },
        { label: 'Deposit', num: true, cell: (c) => formatMoney(c.deposit_value, cur) },
        { label: 'Full', num: true, cell: (c) => [h('strong', null, formatCount(c.full_stock)), c.is_low_full ? [' ', badge('Low', 'danger')] : null] },
        { label: 'Empty', num: true, cell: (c) => formatCount(c.empty_stock) },
        { label: 'With customers', num: true, cell: (c) => formatCount(c.customer_held_empties) },
        { label: 'Status', cell: (c) => (c.active ? badge('Active', 'ok') : badge('Inactive', 'neutral')) },
        { label: '', className: 'actions', cell: (c) => access.can('canEdit') && h('button', { type: 'button', class: 'btn btn-sm', 'aria-label': `Edit ${c.brand_name}`, onClick: () => openItemForm(ctx, c) }, icon('edit'), ' Edit') },
      ],
    }));
  }

  const openNew = openOnceWhenNew(arg, () => { if (access.can('canCreate')) openItemForm(ctx, null); });
  function update(next) {
    state = next;
    render();
    openNew();
  }
  return { el, update };
}
