// The till's shift: whether shifts are on (and, for the settings right, the
// switch and the tolerance), opening with a float, cash in and out, the X
// report, and the close with counts that ends in a printable Z report.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { formatMoney, parseNumber } from '../format.js';
import { currency } from '../store.js';
import { depotName } from '../components/print_page.js';
import { field, textInput, numberInput, segmented, withBusy, errorBox } from '../components/form.js';
import { toast } from '../components/toast.js';
import { shiftReportBlock, printButtons } from '../components/shift_report.js';
import { shiftDayPanel } from './shift_day.js';
import { access } from '../access/session.js';
import { workstationName } from '../workstation.js';
import { shiftApi, COUNTED_METHODS } from '../shift_api.js';
import { shiftOpenForm } from './shift_open.js';

export function shiftView(ctx) {
  let state = ctx.store.state;
  let settings = null;
  let report = null; // the open shift's X report, or null
  let lastZ = null; // the Z report of the close just made
  const cur = () => currency(state);

  // ---- settings ----
  const settingsBox = h('section', { class: 'card stack', 'aria-label': 'Shift settings' });
  let switchShown = false; // whether the settings form was drawn
  function renderSettings() {
    if (!settings) return mount(settingsBox, h('p', { class: 'muted' }, 'Reading the shift settings\u2026'));
    const status = h('p', { class: 'shift-status' }, settings.enabled
      ? `Shifts are on: a sale needs an open shift at its till. Over/short allowed without a supervisor: ${formatMoney(settings.tolerance, cur())}.`
      : 'Shifts are off: sales need no open shift.');
    const deposits = h('p', { class: 'shift-status muted' }, settings.deposits_in_money
      ? 'Deposits are paid at the till and paid back from the drawer.' : 'Deposits are recorded on the empties ledger only.');
    switchShown = access.can('canManageSettings');
    if (!switchShown) return mount(settingsBox, h('h2', null, 'Shifts'), status, deposits);
    const enabled = h('input', { type: 'checkbox', name: 'shifts_enabled', checked: settings.enabled });
    const tolerance = numberInput({ name: 'tolerance', value: Number(settings.tolerance).toFixed(2) });
    const money = h('input', { type: 'checkbox', name: 'deposits_in_money', checked: Boolean(settings.deposits_in_money) });
    const errors = errorBox();
    const save = h('button', { type: 'submit', class: 'btn btn-sm' }, icon('check'), ' Save shift settings');
    const form = h('form', { class: 'stack', novalidate: true, 'aria-label': 'Shift settings' },
      h('label', { class: 'check' }, enabled, ' Work in shifts (a sale needs an open shift)'),
      field('Tolerance', tolerance, { hint: 'The over/short a close may show without a supervisor\u2019s PIN.' }),
      h('label', { class: 'check' }, money, ' Take deposits in money (the customer pays the deposit with the sale; it is paid back from the drawer when the shells come back)'),
      errors.el, h('div', { class: 'form-actions' }, save));
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      const tol = parseNumber(tolerance.value, NaN);
      if (!Number.isFinite(tol) || tol < 0) return errors.show('Enter the tolerance as an amount of 0 or more.');
      const res = await withBusy(save, 'Saving\u2026', () => shiftApi.saveSettings({ enabled: enabled.checked, tolerance: tol, deposits_in_money: money.checked }));
      if (!res.ok) return errors.show(res.error);
      settings = res.data;
      toast('Shift settings saved.');
      renderSettings();
    });
    mount(settingsBox, h('h2', null, 'Shifts'), status, deposits, form);
  }

  // ---- the till's shift ----
  const tillBox = h('div', { class: 'stack' });

  function cashForm() {
    let direction = 'out';
    const amount = numberInput({ name: 'cash_amount' });
    const reason = textInput({ name: 'cash_reason', placeholder: 'Float top-up, an expense, cash to the bank' });
    const errors = errorBox();
    const button = h('button', { type: 'submit', class: 'btn' }, icon('check'), ' Record cash');
    const form = h('form', { class: 'card stack', novalidate: true, 'aria-label': 'Cash in or out' },
      h('h2', null, 'Cash in or out of the drawer'),
      segmented('cash_direction', [{ value: 'in', label: 'Cash in' }, { value: 'out', label: 'Cash out' }], direction,
        (v) => { direction = v; }, { label: 'Direction' }),
      h('div', { class: 'row-2' }, field('Amount', amount), field('Reason', reason)),
      errors.el, h('div', { class: 'form-actions' }, button));
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      const value = parseNumber(amount.value, NaN);
      if (!Number.isFinite(value) || value <= 0) return errors.show('Enter the amount, above 0.');
      if (!reason.value.trim()) return errors.show('Say why the cash goes in or out.');
      const res = await withBusy(button, 'Recording\u2026', () => shiftApi.cash({
        workstation: workstationName(), direction, amount: value, reason: reason.value.trim() }));
      if (!res.ok) return errors.show(res.error);
      toast(`Cash ${direction} of ${formatMoney(value, cur())} recorded.`);
      await load();
    });
    return form;
  }

  function closeForm() {
    const counts = Object.fromEntries(COUNTED_METHODS.map((m) => [m, numberInput({ name: `count_${m}` })]));
    const pin = h('input', { type: 'password', class: 'input', name: 'supervisor_pin', inputmode: 'numeric', autocomplete: 'off' });
    const pinField = field('Supervisor PIN', pin, { hint: 'The count is over or short beyond the tolerance: someone with the settings right enters their PIN.' });
    pinField.hidden = true;
    const errors = errorBox();
    const button = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ' Close shift');
    const form = h('form', { class: 'card stack', novalidate: true, 'aria-label': 'Close the shift' },
      h('h2', null, 'Close the shift'),
      h('p', { class: 'hint' }, 'Count the drawer and the M-Pesa till and enter what you counted.'),
      h('div', { class: 'row-2' }, COUNTED_METHODS.map((m) => field(`Counted ${m}`, counts[m]))),
      pinField, errors.el, h('div', { class: 'form-actions' }, button));
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      const counted = {};
      for (const m of COUNTED_METHODS) {
        const v = parseNumber(counts[m].value, NaN);
        if (!Number.isFinite(v) || v < 0) return errors.show(`Enter the ${m} counted, 0 if none.`);
        counted[m] = v;
      }
      const body = { workstation: workstationName(), counted };
      if (!pinField.hidden && pin.value) body.supervisor_pin = pin.value;
      const res = await withBusy(button, 'Closing\u2026', () => shiftApi.close(body));
      if (!res.ok) {
        if (res.data && res.data.supervisor_required) {
          pinField.hidden = false;
          pin.value = '';
          pin.focus();
        }
        return errors.show(res.error);
      }
      lastZ = res.data;
      report = null;
      toast(`Shift closed: Z report No. ${lastZ.z_no}.`);
      renderTill();
      day.load();
    });
    return form;
  }

  function zPanel() {
    return h('section', { class: 'card stack z-panel' }, shiftReportBlock(lastZ, cur()),
      h('div', { class: 'form-actions' }, printButtons(lastZ, cur(), icon, depotName())));
  }

  function renderTill() {
    const parts = [];
    if (lastZ) parts.push(zPanel());
    if (!report) {
      const open = shiftOpenForm({ onOpened: (r) => { report = r; lastZ = null; toast('Shift opened.'); renderTill(); } });
      parts.push(h('section', { class: 'card stack' }, h('h2', null, `No open shift at ${workstationName()}`), open.el));
    } else {
      parts.push(h('section', { class: 'card stack x-panel' }, shiftReportBlock(report, cur()),
        h('div', { class: 'form-actions' }, h('button', { type: 'button', class: 'btn btn-sm', onClick: () => load() }, icon('refresh'), ' Refresh X report'))));
      parts.push(cashForm(), closeForm());
    }
    mount(tillBox, parts);
  }

  async function load() {
    const [s, r] = await Promise.all([shiftApi.settings(), shiftApi.report(workstationName())]);
    if (s.ok) settings = s.data;
    report = r.ok ? r.data : null;
    if (!r.ok && r.status !== 404) toast(r.error, 'error');
    renderSettings();
    renderTill();
  }

  // The owner's day, for those who may see what the drawers should hold.
  const day = shiftDayPanel({ currency: cur });
  // The settings switch is the settings right's: drawn again when the
  // access document comes in or another account signs in.
  // Only a change of right redraws it, so a typed tolerance is not lost.
  const unsubscribe = access.subscribe(() => {
    if (access.can('canManageSettings') !== switchShown) renderSettings();
  });
  const el = h('div', { class: 'shift stack' }, settingsBox, tillBox, day.el);
  renderSettings();
  load();
  return {
    el,
    // A reload of the figures leaves the forms as typed.
    update(next) {
      state = next;
    },
    destroy() {
      unsubscribe();
      day.destroy();
    },
  };
}
