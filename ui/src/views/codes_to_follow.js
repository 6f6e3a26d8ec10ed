// M-Pesa sales recorded with "code to follow": listed until someone enters the
// code from the customer's message, each settled on its own line.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { formatMoney, shortStamp } from '../format.js';
import { textInput, withBusy } from '../components/form.js';
import { toast } from '../components/toast.js';
import { access } from '../access/session.js';
import { cleanCode, mpesaCodeProblem } from '../sale_rules.js';
import { sendConfirmingReuse } from '../reused_code.js';
import { orderRange } from '../basket.js';
import { workstationName } from '../workstation.js';

// currency(): the depot's currency code; onSettled(): after a code is stored.
export function codesToFollow({ currency, onSettled }) {
  const list = h('ul', { class: 'codes-list' });
  const count = h('span', { class: 'badge badge-warn' });
  const el = h('section', { class: 'card codes-card', 'aria-labelledby': 'codes-title', hidden: true },
    h('div', { class: 'card-head' }, h('h2', { id: 'codes-title' }, icon('mobile'), ' Codes to follow '), count),
    h('p', { class: 'hint' }, 'Sales paid by M-Pesa whose confirmation had not come yet. Enter the code from the customer\u2019s message to settle one.'),
    list);
  let loading = false;

  function itemRow(item) {
    const nos = orderRange(item.order_nos);
    const code = textInput({ name: 'settle_code', placeholder: 'e.g. SJK801001A', autocapitalize: 'characters', spellcheck: 'false',
      'aria-label': `Confirmation code for ${nos}` });
    const error = h('div', { class: 'hint note-warn', role: 'alert' });
    const button = h('button', { type: 'submit', class: 'btn btn-primary btn-sm' }, icon('check'), ' Settle');
    code.addEventListener('input', () => {
      const kept = cleanCode(code.value).slice(0, 10);
      if (kept !== code.value) code.value = kept;
    });
    const form = h('form', { class: 'codes-form', novalidate: true, autocomplete: 'off' }, code, button);
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      const problem = mpesaCodeProblem(code.value, false);
      if (problem) {
        error.textContent = problem;
        code.focus();
        return;
      }
      error.textContent = '';
      const mpesaRef = code.value;
      const res = await withBusy(button, 'Settling\u2026', () => sendConfirmingReuse((confirmed) => api.settleMpesa({
        sale_ref: item.sale_ref, mpesa_ref: mpesaRef, workstation: workstationName(), ...(confirmed ? { confirm_reused_code: true } : {}),
      })));
      if (res.cancelled) return;
      if (!res.ok) {
        error.textContent = res.error;
        return;
      }
      toast(`M-Pesa code ${mpesaRef} recorded for ${nos}.`);
      await load();
      if (onSettled) onSettled();
    });
    return h('li', { class: 'codes-item', dataset: { saleRef: item.sale_ref } },
      h('div', { class: 'codes-facts' },
        h('strong', null, nos),
        h('span', { class: 'codes-total' }, formatMoney(item.total_amount, currency())),
        h('span', { class: 'muted small' }, [item.customer_name, item.customer_phone, item.sale_ref, shortStamp(item.created_at)]
          .filter(Boolean).join(' \u00b7 '))),
      form, error);
  }

  function render(items) {
    el.hidden = items.length === 0;
    count.textContent = String(items.length);
    mount(list, items.map(itemRow));
  }

  // Reads the open items again; quiet, and only once the access document
  // says this account may settle them, so a background read never raises a
  // sign-in prompt.
  async function load() {
    if (loading || !access.config || access.signedOut || !access.can('canCreate')) return;
    loading = true;
    try {
      const res = await api.mpesaOpen({ quiet: true });
      if (res.ok) render(Array.isArray(res.data.items) ? res.data.items : []);
    } finally {
      loading = false;
    }
  }

  // A sign-in or a change of account may open the list.
  const unsubscribe = access.subscribe(() => load());
  return { el, load, destroy: unsubscribe };
}
