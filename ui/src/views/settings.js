// Depot settings: details shown on slips and reports, money rules, brand
// colour and logo, and the three presets.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { formatMoney, parseNumber } from '../format.js';
import { brandColour } from '../theme.js';
import { PRESETS, SETTING_LABELS } from '../presets.js';
import { field, textInput, numberInput, withBusy, errorBox } from '../components/form.js';
import { confirmDialog } from '../components/modal.js';
import { toast } from '../components/toast.js';
import { depotLogo } from '../components/crest.js';
import { shrinkImage } from '../logo.js';
import { access } from '../access/session.js';
import { denyButton, denialNote } from '../access/guard.js';
import { keptDraft } from '../drafts.js';
import { etimsPanel } from './etims_panel.js';

const TEXT_FIELDS = ['depot_name', 'branch_name', 'address_line', 'phone', 'tax_pin', 'paybill_no', 'till_no', 'receipt_footer'];

// What was typed and not saved yet outlives a look at another screen.
const draft = keptDraft('settings');
const KEPT_FIELDS = [...TEXT_FIELDS, 'currency', 'default_delivery_fee', 'low_full_alert', 'brand_color'];

function showValue(key, value, currency) {
  if (key === 'default_delivery_fee') return formatMoney(value, currency);
  if (value === '' || value == null) return '(empty)';
  return String(value);
}

export function settingsView(ctx, arg) {
  let state = null;
  let loadedFrom = null; // the settings the form was filled from
  let logo = null; // the logo data URI being edited
  const inputs = {};
  for (const key of TEXT_FIELDS) inputs[key] = textInput({ name: key });
  inputs.receipt_footer = h('textarea', { class: 'input', name: 'receipt_footer', rows: 2 });
  inputs.currency = textInput({ name: 'currency', maxlength: 8, autocapitalize: 'characters', list: 'currency-list' });
  inputs.default_delivery_fee = numberInput({ name: 'default_delivery_fee' });
  inputs.low_full_alert = numberInput({ name: 'low_full_alert', inputmode: 'numeric' });
  const colourPicker = h('input', { type: 'color', class: 'colour-picker', 'aria-label': 'Pick the brand colour' });
  inputs.brand_color = textInput({ name: 'brand_color', maxlength: 9, placeholder: '#0891b2' });
  colourPicker.addEventListener('input', () => { inputs.brand_color.value = colourPicker.value; });
  inputs.brand_color.addEventListener('input', () => {
    if (/^#[0-9a-f]{6}$/i.test(inputs.brand_color.value.trim())) colourPicker.value = inputs.brand_color.value.trim();
  });
  const logoBox = h('div', { class: 'logo-preview' });
  const logoFile = h('input', { type: 'file', accept: 'image/*', class: 'sr-only', id: 'logo-file', name: 'logo' });
  const logoNote = h('div', { class: 'hint', 'aria-live': 'polite' });
  const removeLogo = h('button', { type: 'button', class: 'btn btn-sm btn-ghost' }, icon('trash'), ' Remove logo');
  const errors = errorBox();
  const denied = denialNote();
  const save = h('button', { type: 'submit', class: 'btn btn-primary btn-lg' }, icon('check'), ' Save settings');
  const discard = h('button', { type: 'button', class: 'btn btn-ghost', hidden: true }, icon('undo'), ' Discard changes');
  const keptNote = h('div', { class: 'note', role: 'status', hidden: true }, icon('info'),
    h('span', null, 'Changes typed earlier and not saved yet are back in the form. Save settings to keep them, or discard them.'));

  function renderLogo() {
    mount(logoBox, depotLogo({ logo_data_uri: logo || '', brand_color: inputs.brand_color.value }, 64));
    removeLogo.hidden = !logo;
  }
  logoFile.addEventListener('change', async () => {
    const file = logoFile.files && logoFile.files[0];
    logoFile.value = '';
    if (!file) return;
    logoNote.textContent = 'Preparing the logo\u2026';
    try {
      logo = await shrinkImage(file, 192);
      logoNote.textContent = `Logo ready (${Math.round(logo.length / 1024)} KB). Save settings to keep it.`;
    } catch {
      logoNote.textContent = 'That file could not be read as an image. Choose a PNG, JPEG or SVG picture.';
    }
    renderLogo();
    keep();
  });
  removeLogo.addEventListener('click', () => {
    logo = '';
    logoNote.textContent = 'The logo will be removed when you save.';
    renderLogo();
    keep();
  });

  const form = h('form', { class: 'settings-form stack', novalidate: true, 'aria-label': 'Depot settings' },
    h('section', { class: 'card stack' }, h('h2', null, 'Depot details'),
      h('p', { class: 'hint' }, 'Printed on every slip and report.'),
      h('div', { class: 'row-2' }, field('Depot name', inputs.depot_name), field('Branch', inputs.branch_name)),
      h('div', { class: 'row-2' }, field('Address', inputs.address_line), field('Phone', inputs.phone)),
      h('div', { class: 'row-3' }, field('Tax PIN', inputs.tax_pin), field('M-Pesa paybill', inputs.paybill_no), field('M-Pesa till', inputs.till_no)),
      field('Slip footer', inputs.receipt_footer, { hint: 'A line at the bottom of each slip, e.g. a safety reminder.' })),
    h('section', { class: 'card stack' }, h('h2', null, 'Money & stock'),
      h('div', { class: 'row-3' },
        field('Currency code', inputs.currency, { hint: 'Shown before every amount, e.g. KES 1,250.00.' }),
        field('Default delivery fee', inputs.default_delivery_fee, { hint: 'Added to rider deliveries unless changed on the order.' }),
        field('Low-stock alert', inputs.low_full_alert, { hint: 'An item is low at or below this many full units.' })),
      h('datalist', { id: 'currency-list' }, ['KES', 'USD', 'UGX', 'TZS', 'RWF', 'EUR', 'GBP', 'ZAR', 'NGN'].map((c) => h('option', { value: c })))),
    h('section', { class: 'card stack' }, h('h2', null, 'Brand'),
      h('div', { class: 'row-2' },
        h('div', { class: 'field' }, h('label', { for: 'brand-colour' }, 'Brand colour'),
          h('div', { class: 'colour-row' }, colourPicker, inputs.brand_color),
          h('div', { class: 'hint' }, 'Used across this interface, the slips and the reports.')),
        h('div', { class: 'field' }, h('span', { class: 'label' }, 'Logo'),
          h('div', { class: 'logo-row' }, logoBox,
            h('label', { for: 'logo-file', class: 'btn btn-sm' }, icon('upload'), ' Upload logo'), logoFile, removeLogo),
          logoNote))),
    keptNote, errors.el, denied.el,
    h('div', { class: 'form-actions' }, discard, save));
  inputs.brand_color.id = 'brand-colour';

  const presetCards = h('div', { class: 'preset-grid' });
  const presetSection = h('section', { class: 'card stack', id: 'presets', 'aria-labelledby': 'presets-title' },
    h('h2', { id: 'presets-title' }, 'Presets'),
    h('p', { class: 'hint' }, 'A preset replaces the depot details, payment numbers, currency, fee, alert level, slip footer and brand colour in one step. Your logo and all records (items, orders, riders, ledger) stay as they are.'),
    presetCards);

  function fill(settings) {
    loadedFrom = settings;
    for (const key of TEXT_FIELDS) inputs[key].value = settings[key] || '';
    inputs.currency.value = settings.currency || '';
    inputs.default_delivery_fee.value = Number(settings.default_delivery_fee || 0).toFixed(2);
    inputs.low_full_alert.value = String(settings.low_full_alert ?? 0);
    inputs.brand_color.value = settings.brand_color || '';
    colourPicker.value = brandColour(settings);
    logo = settings.logo_data_uri || '';
    logoNote.textContent = '';
    renderLogo();
    keep();
  }

  // The typed values over the saved ones, as kept in the draft.
  function putBack(kept) {
    for (const key of KEPT_FIELDS) {
      if (typeof kept.values[key] === 'string') inputs[key].value = kept.values[key];
    }
    if (/^#[0-9a-f]{6}$/i.test(inputs.brand_color.value.trim())) colourPicker.value = inputs.brand_color.value.trim();
    if (typeof kept.logo === 'string') logo = kept.logo;
    renderLogo();
    keep();
    keptNote.hidden = !isDirty();
  }

  // Stores the form while it differs from the saved settings; drops it once not.
  function keep() {
    const dirty = isDirty();
    discard.hidden = !dirty;
    if (!dirty) keptNote.hidden = true;
    const values = {};
    for (const key of KEPT_FIELDS) values[key] = inputs[key].value;
    draft.save({ values, logo }, !dirty);
  }

  function isDirty() {
    if (!loadedFrom) return false;
    const s = loadedFrom;
    return TEXT_FIELDS.some((k) => inputs[k].value !== (s[k] || '')) || inputs.currency.value !== (s.currency || '') ||
      parseNumber(inputs.default_delivery_fee.value, NaN) !== Number(s.default_delivery_fee) ||
      inputs.low_full_alert.value !== String(s.low_full_alert) || inputs.brand_color.value !== (s.brand_color || '') ||
      logo !== (s.logo_data_uri || '');
  }

  form.addEventListener('input', keep);
  discard.addEventListener('click', async () => {
    const ok = await confirmDialog({ title: 'Discard changes', danger: true, confirmLabel: 'Discard changes',
      message: 'The changes typed in the settings are dropped and the saved settings shown again.' });
    if (ok) fill(loadedFrom);
  });

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const fee = parseNumber(inputs.default_delivery_fee.value, NaN);
    if (!Number.isFinite(fee)) return errors.show('Enter the default delivery fee as a number, e.g. 100.00.');
    if (!/^\s*-?\d+\s*$/.test(inputs.low_full_alert.value)) return errors.show('Enter the low-stock alert as a whole number.');
    errors.clear();
    const body = { currency: inputs.currency.value, default_delivery_fee: fee, low_full_alert: parseInt(inputs.low_full_alert.value, 10), brand_color: inputs.brand_color.value };
    for (const key of TEXT_FIELDS) body[key] = inputs[key].value;
    if (logo !== (loadedFrom.logo_data_uri || '')) body.logo_data_uri = logo;
    const res = await withBusy(save, 'Saving\u2026', () => api.saveSettings(body));
    if (!res.ok) return errors.show(res.error);
    toast('Settings saved. New slips use them at once.');
    fill(res.data.settings);
    await ctx.store.load({ quiet: true });
  });

  async function applyPreset(preset) {
    const cur = state.settings;
    const changes = Object.keys(SETTING_LABELS).filter((k) => String(cur[k] ?? '') !== String(preset.values[k] ?? '') &&
      !(k === 'default_delivery_fee' && Number(cur[k]) === Number(preset.values[k])));
    const message = h('div', { class: 'stack' },
      h('p', null, `Apply \u201c${preset.title}\u201d? It replaces these settings:`),
      changes.length
        ? h('table', { class: 'diff-table' },
          h('thead', null, h('tr', null, h('th', null, 'Setting'), h('th', null, 'Now'), h('th', null, 'After'))),
          h('tbody', null, changes.map((k) => h('tr', null, h('th', { scope: 'row' }, SETTING_LABELS[k]),
            h('td', null, showValue(k, cur[k], cur.currency)), h('td', null, showValue(k, preset.values[k], preset.values.currency))))))
        : h('p', { class: 'muted' }, 'Your settings already match this preset.'),
      h('p', { class: 'hint' }, 'Your logo, items, orders, riders and the empties ledger are not changed.'),
      isDirty() ? h('p', { class: 'note note-warn' }, 'The changes typed in the form above and not saved are dropped.') : null);
    const ok = await confirmDialog({ title: 'Apply preset', message, confirmLabel: 'Apply preset' });
    if (!ok) return;
    const res = await api.applyPreset(preset.key);
    if (!res.ok) {
      toast(res.error, 'error');
      return;
    }
    toast(`Preset \u201c${preset.title}\u201d applied.`);
    await ctx.store.load();
    fill(ctx.store.state.settings);
  }

  function renderPresets() {
    mount(presetCards, PRESETS.map((p) => h('article', { class: `preset${state.settings.preset_type === p.key ? ' preset-current' : ''}` },
      h('h3', null, p.title), h('p', { class: 'small' }, p.summary),
      h('p', { class: 'muted small' }, p.values.depot_name),
      h('button', { type: 'button', class: 'btn btn-sm', onClick: () => applyPreset(p), disabled: !access.can('canManageSettings'), title: access.denial('canManageSettings') || null },
        state.settings.preset_type === p.key ? 'Apply again' : 'Apply preset'))));
  }

  const etims = etimsPanel();
  const el = h('div', { class: 'settings' }, form, presetSection, etims.el);
  let scrolled = false;
  return {
    el,
    update(next) {
      state = next;
      // A reload while the owner is typing must not undo the typing; the
      // first fill puts back what was typed on an earlier visit.
      if (!loadedFrom) {
        const kept = draft.load();
        fill(state.settings);
        if (kept && kept.values) putBack(kept);
      } else if (!isDirty()) fill(state.settings);
      const reason = access.denial('canManageSettings');
      denyButton(save, reason);
      denied.set(reason);
      renderPresets();
      if (arg === 'presets' && !scrolled) {
        scrolled = true;
        presetSection.scrollIntoView({ block: 'start' });
      }
    },
  };
}
