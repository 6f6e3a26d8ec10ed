// The payment part of the sale form: the method (nothing chosen until the
// clerk picks one), the M-Pesa code or "code to follow", and cash tendered.
// Fields that do not apply are disabled, never removed, so Tab always walks
// the same way.
import { h } from '../dom.js';
import { formatMoney, parseNumber } from '../format.js';
import { field, textInput, numberInput, segmented, setSegmented } from '../components/form.js';
import { PAYMENTS, PAYMENT_MISSING, cleanCode, mpesaCodeProblem, ordersWithCode, changeDue } from '../sale_rules.js';

// A pasted M-Pesa message gives its code: the first word of 10 letters and digits.
function codeFromText(text) {
  const word = String(text || '').toUpperCase().match(/\b[0-9A-Z]{10}\b/);
  return /\s/.test(text.trim()) && word ? word[0] : cleanCode(text).slice(0, 10);
}

export function paymentSection({ onChange, knownOrders }) {
  let method = '';
  const group = segmented('payment_method', PAYMENTS.map((p) => ({ value: p.value, label: p.label, icon: p.icon })), '',
    (v) => { method = v; sync(); onChange(); }, { label: 'Payment method' });
  for (const input of group.querySelectorAll('input')) {
    input.setAttribute('aria-keyshortcuts', `Alt+${PAYMENTS.find((p) => p.value === input.value).key.toUpperCase()}`);
  }
  const keysHint = h('div', { class: 'hint keys-hint' }, PAYMENTS.map((p) => `Alt+${p.key.toUpperCase()} ${p.label}`).join(' \u00b7 '));
  const codeInput = textInput({ name: 'mpesa_ref', placeholder: 'e.g. SJK801001A', autocapitalize: 'characters', spellcheck: 'false' });
  const toFollow = h('input', { type: 'checkbox', name: 'code_to_follow' });
  const codeNote = h('div', { class: 'hint', 'aria-live': 'polite' });
  const tenderedInput = numberInput({ name: 'cash_tendered', placeholder: 'Amount given' });
  const changeNote = h('div', { class: 'hint', 'aria-live': 'polite' });
  // A reference the payment gateway confirmed: it is the gateway's own form,
  // not a code typed from the customer's message, so the shape rule skips it.
  let confirmedRef = '';
  const codeColumn = h('div', null, field('M-Pesa code', codeInput), h('label', { class: 'check' }, toFollow, ' Code to follow'), codeNote);
  const el = [
    h('div', { class: 'field' }, h('span', { class: 'label' }, 'Payment method'), group, keysHint),
    h('div', { class: 'row-2' },
      codeColumn,
      h('div', null, field('Cash tendered', tenderedInput), changeNote)),
  ];

  codeInput.addEventListener('input', () => {
    const code = codeFromText(codeInput.value);
    if (code !== codeInput.value) codeInput.value = code;
    onChange();
  });
  toFollow.addEventListener('change', () => { sync(); onChange(); });
  tenderedInput.addEventListener('input', onChange);

  function sync() {
    setSegmented(group, method);
    codeInput.disabled = method !== 'M-Pesa' || toFollow.checked;
    toFollow.disabled = method !== 'M-Pesa';
    tenderedInput.disabled = method !== 'Cash';
  }

  function tendered() {
    return tenderedInput.value.trim() === '' ? null : parseNumber(tenderedInput.value, NaN);
  }

  function duplicates() {
    return method === 'M-Pesa' && !toFollow.checked ? ordersWithCode(knownOrders(), codeInput.value) : [];
  }

  const section = {
    el,
    get method() { return method; },
    choose(value) {
      method = value;
      sync();
      onChange();
    },
    // Puts a control (the payment prompt) under the code field.
    addToCode(node) {
      codeColumn.append(node);
    },
    // The gateway confirmed a payment: M-Pesa with its reference.
    setPaid(reference) {
      confirmedRef = cleanCode(reference);
      codeInput.value = confirmedRef;
      toFollow.checked = false;
      section.choose('M-Pesa');
    },
    focus() {
      (group.querySelector('input:checked') || group.querySelector('input')).focus();
    },
    // After the method is picked by key: the field the clerk fills next
    // (cash tendered, the code), else the method itself, so Enter records.
    focusNext() {
      const next = method === 'Cash' ? tenderedInput : method === 'M-Pesa' ? (toFollow.checked ? toFollow : codeInput) : null;
      if (next) {
        next.focus();
        if (next.select) next.select();
      } else section.focus();
    },
    contains(node) {
      return el.some((part) => part.contains(node));
    },
    get toFollow() { return method === 'M-Pesa' && toFollow.checked; },
    // The code in the box is the one the payment gateway confirmed.
    get confirmed() { return method === 'M-Pesa' && !toFollow.checked && Boolean(confirmedRef) && codeInput.value === confirmedRef; },
    // The cash handed over, when typed on a cash sale; otherwise null.
    tendered() {
      const t = method === 'Cash' ? tendered() : null;
      return Number.isFinite(t) ? t : null;
    },
    // The code sent to the engine: empty unless paid by M-Pesa with the code in hand.
    code() {
      return method === 'M-Pesa' && !toFollow.checked ? codeInput.value.trim() : '';
    },
    duplicates,
    // Draws the notes that depend on the total.
    refresh(total, cur) {
      const dup = duplicates();
      codeNote.textContent = dup.length
        ? `Already used on ${dup.map((d) => `${d.order_no} (${d.customer_name})`).join(', ')}.`
        : method === 'M-Pesa' && toFollow.checked ? 'The sale is recorded without a code and waits under \u201cCodes to follow\u201d.' : '';
      codeNote.classList.toggle('note-warn', dup.length > 0);
      const change = method === 'Cash' ? changeDue(total, tendered()) : null;
      changeNote.textContent = change == null ? '' : change < 0
        ? `Short by ${formatMoney(-change, cur)}` : `Change ${formatMoney(change, cur)}`;
      changeNote.classList.toggle('note-warn', change != null && change < 0);
      changeNote.dataset.change = change == null ? '' : String(change);
    },
    // Why the sale cannot be recorded as typed, or ''.
    problem(total, cur) {
      if (!method) return PAYMENT_MISSING;
      if (method === 'M-Pesa') {
        if (confirmedRef && codeInput.value === confirmedRef && !toFollow.checked) return '';
        return mpesaCodeProblem(codeInput.value, toFollow.checked);
      }
      if (method === 'Cash') {
        const t = tendered();
        if (t != null && !Number.isFinite(t)) return 'Enter the cash tendered as a number, e.g. 1500.';
        if (t != null && changeDue(total, t) < 0) return `The cash tendered is less than the total of ${formatMoney(total, cur)}.`;
      }
      return '';
    },
    change(total) {
      return method === 'Cash' ? changeDue(total, tendered()) : null;
    },
    snapshot() {
      return { payment: method, mpesa: codeInput.value, toFollow: toFollow.checked, tendered: tenderedInput.value };
    },
    restore(d) {
      confirmedRef = '';
      method = PAYMENTS.some((p) => p.value === d.payment) ? d.payment : '';
      codeInput.value = d.mpesa || '';
      toFollow.checked = Boolean(d.toFollow);
      tenderedInput.value = d.tendered || '';
      sync();
    },
    reset() {
      section.restore({});
    },
  };
  sync();
  return section;
}
