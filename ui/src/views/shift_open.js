// The form that opens a shift at this till with an opening float; used on
// the Shift screen and, when a sale is refused for want of a shift, in a
// dialog over the sale screen.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { parseNumber } from '../format.js';
import { field, numberInput, withBusy, errorBox } from '../components/form.js';
import { workstationName } from '../workstation.js';
import { shiftApi } from '../shift_api.js';

// onOpened(report): the engine's report of the new shift.
export function shiftOpenForm({ onOpened }) {
  const floatInput = numberInput({ name: 'opening_float', placeholder: '0.00' });
  const errors = errorBox();
  const button = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ' Open shift');
  const form = h('form', { class: 'stack shift-open', novalidate: true, 'aria-label': 'Open a shift' },
    h('p', null, `Open a shift at ${workstationName()}: count the cash in the drawer and enter it as the opening float.`),
    field('Opening float', floatInput, { hint: 'The cash in the drawer before the first sale.' }),
    errors.el, h('div', { class: 'form-actions' }, button));
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const amount = parseNumber(floatInput.value, NaN);
    if (!Number.isFinite(amount) || amount < 0) return errors.show('Enter the opening float as an amount, e.g. 2000.');
    errors.clear();
    const res = await withBusy(button, 'Opening\u2026', () => shiftApi.open(workstationName(), amount));
    if (!res.ok) return errors.show(res.error);
    onOpened(res.data);
  });
  return { el: form, focus: () => floatInput.focus() };
}
