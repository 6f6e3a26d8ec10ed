// New sale or delivery: the counter's main screen. A sale is a basket of item
// lines with one customer, one delivery and one payment; the screen shows the
// total as the engine will charge it, and the engine's slip once recorded.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { formatMoney, formatCount, parseNumber, roundMoney } from '../format.js';
import { currency, cylinderById, riderById } from '../store.js';
import { SALE_TYPES } from '../pricing.js';
import { basketQuote, saleLines, unitsByItem, orderRange, lineError, extraEmpties, emptiesToSettle } from '../basket.js';
import { knownCustomers, findCustomers, owedBy, withDirectory, ledgerSearchFor } from '../customers.js';
import { debounced } from '../ledger_pages.js';
import { directory } from '../directory.js';
import { customerSaveButton } from '../components/customer_save.js';
import { attachSuggestions } from '../components/suggest.js';
import { field, textInput, numberInput, selectInput, segmented, setSegmented, withBusy, errorBox } from '../components/form.js';
import { slipView } from '../components/slip.js';
import { emptyState } from '../components/table.js';
import { confirmDialog, openModal } from '../components/modal.js';
import { shiftOpenForm } from './shift_open.js';
import { paymentForKey, phoneChars, PAYMENT_MISSING } from '../sale_rules.js';
import { keptDraft } from '../drafts.js';
import { paymentSection } from './sale_payment.js';
import { basketLines, itemName } from './sale_lines.js';
import { codesToFollow } from './codes_to_follow.js';
import { confirmReusedCode, sendConfirmingReuse } from '../reused_code.js';
import { workstationName } from '../workstation.js';
import { shiftApi } from '../shift_api.js';
import { printHtml } from '../components/print.js';
import { access } from '../access/session.js';
import { denyButton, denialNote } from '../access/guard.js';
import { receiptActions, orderFromSale, openDrawerAfterSale } from '../integrations/receipt_actions.js';
import { mpesaRequestButton } from '../integrations/mpesa_request.js';

const SALE_TYPE_HINTS = {
  'Refill Exchange': 'Customer brings empties and takes full units at the refill price. Empties not brought are owed.',
  'Outright + Cylinder': 'Customer buys the cylinder with its gas at the outright price. Nothing is owed.',
  'Credit Empty': 'Customer takes full units at the refill price without bringing empties; all are owed.',
  Accessory: 'Accessories are plain item sales at the catalogue price; no shells are involved.',
};

function matchItems(cylinders, query) {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  const q = query.trim().toLowerCase();
  return cylinders
    .filter((c) => c.active)
    .filter((c) => {
      const text = `${c.brand_name} ${c.sku} ${c.category}`.toLowerCase();
      return words.every((w) => text.includes(w));
    })
    .sort((a, b) => {
      const rank = (c) => (c.sku.toLowerCase() === q ? 0 : c.sku.toLowerCase().startsWith(q) ? 1 : c.brand_name.toLowerCase().startsWith(q) ? 2 : 3);
      return rank(a) - rank(b) || a.brand_name.localeCompare(b.brand_name);
    })
    .slice(0, 8);
}

function narrowScreen() {
  return window.matchMedia('(max-width: 999px)').matches;
}

// Stored under the key the sale draft has always had on this device.
const saleDraft = keptDraft('sale');

export function saleView(ctx) {
  let state = ctx.store.state;
  // The ledger lines the engine found for the customer typed: what they owe
  // and whom the recall list offers besides the latest orders.
  let ledgerLines = [];
  let ledgerAsked = 0;
  let customers = state ? knownCustomers(state, ledgerLines) : [];
  // The line being typed in the item fields.
  const order = {};
  // The lines already put in the sale, and where a line taken back for
  // editing goes when it is added again (-1: at the end).
  let lines = [];
  let editingAt = -1;
  // The draft left by an earlier visit, put back once the catalogue is known;
  // until then nothing overwrites it.
  let pendingDraft = saleDraft.load();

  // ---- item ----
  const itemInput = textInput({ placeholder: 'Type part of the item name or SKU, e.g. 13kg', 'aria-describedby': 'item-info', name: 'item' });
  const itemInfo = h('div', { class: 'item-info', id: 'item-info', 'aria-live': 'polite' });
  // ---- the line being typed ----
  const saleTypeGroup = segmented('sale_type', SALE_TYPES.map((t) => ({ value: t, label: t })), 'Refill Exchange',
    (v) => { order.saleType = v; syncPrice(); refresh(); }, { label: 'Sale type' });
  const saleTypeHint = h('div', { class: 'hint' });
  const qtyInput = numberInput({ inputmode: 'numeric', name: 'qty', value: '1', 'aria-label': 'Quantity' });
  const returnedInput = numberInput({ inputmode: 'numeric', name: 'empties_returned', value: '1' });
  const returnedField = field('Empties returned', returnedInput, { hint: 'Follows the quantity until you change it.' });
  for (const input of [qtyInput, returnedInput]) input.addEventListener('focus', () => input.select());
  const priceInput = numberInput({ name: 'unit_price' });
  const priceHint = h('div', { class: 'hint' });
  // The refilled cylinder for the register. A barcode scanner types the
  // serial fast and ends with Enter: that Enter moves on to the seal.
  const serialInput = textInput({ name: 'cylinder_serial', placeholder: 'Scan or type', autocapitalize: 'characters', spellcheck: 'false' });
  const sealInput = textInput({ name: 'seal_no', placeholder: 'Seal number', autocapitalize: 'characters', spellcheck: 'false' });
  const markFields = h('div', { class: 'row-2 mark-fields' }, field('Cylinder serial or QR', serialInput), field('Seal number', sealInput));
  const addButton = h('button', { type: 'button', class: 'btn btn-block', 'data-action': 'add-line', onClick: () => addLine() },
    icon('plus'), ' Add to sale (Enter)');
  const basket = basketLines({ onEdit: editLine, onRemove: removeLine });
  // Says what Enter did and what comes next; read out at once.
  const nextStep = h('div', { class: 'next-step', role: 'alert' });
  // ---- delivery and payment ----
  const riderSelect = selectInput([{ value: 0, label: 'Counter sale (customer collects)' }], { name: 'rider' });
  const riderNote = h('div', { class: 'hint', 'aria-live': 'polite' });
  const riderField = field('Counter or rider', riderSelect);
  riderField.append(riderNote);
  const feeInput = numberInput({ name: 'delivery_fee' });
  const feeField = field('Delivery fee', feeInput, { hint: 'One fee for the whole sale. Left empty, a rider delivery takes the settings\u2019 default fee.' });
  // A change to the payment makes the last note on what comes next stale.
  const pay = paymentSection({ onChange: () => { nextStep.textContent = ''; refresh(); }, knownOrders: () => (state ? state.deliveries : []) });
  pay.addToCode(mpesaRequestButton(() => ({
    amount: currentQuote().total, phone: phoneInput.value.trim(), currency: currency(state),
    problem: !saleEntries().length ? 'Choose an item first: the prompt asks for the sale total.'
      : !phoneInput.value.trim() ? 'Enter the customer\u2019s phone number for the M-Pesa prompt.' : '',
  }), (reference) => pay.setPaid(reference)));
  // ---- customer ----
  const phoneInput = textInput({ type: 'tel', name: 'customer_phone', placeholder: '07xx xxx xxx' });
  const nameInput = textInput({ name: 'customer_name', placeholder: 'Walk-In Customer', autocapitalize: 'words' });
  const estateInput = textInput({ name: 'estate_address', placeholder: 'Depot Counter' });
  const customerNote = h('div', { class: 'customer-note', 'aria-live': 'polite' });

  const lineFields = h('fieldset', null, h('legend', null, h('span', { class: 'legend-num' }, '1'), ' Items'),
    basket.el,
    field('Item', itemInput), itemInfo,
    h('div', { class: 'field' }, h('span', { class: 'label' }, 'Sale type'), saleTypeGroup, saleTypeHint),
    h('div', { class: 'row-3' }, field('Quantity', qtyInput), returnedField,
      h('div', { class: 'field' }, h('label', { for: 'unit-price' }, 'Unit price'), priceInput, priceHint)),
    markFields,
    addButton);
  const form = h('form', { class: 'card sale-form', id: 'sale-form', novalidate: true, autocomplete: 'off', 'aria-label': 'New sale' },
    lineFields,
    h('fieldset', null, h('legend', null, h('span', { class: 'legend-num' }, '2'), ' Delivery & payment'),
      h('div', { class: 'row-2 row-wide-first' }, riderField, feeField),
      pay.el),
    h('fieldset', null, h('legend', null, h('span', { class: 'legend-num' }, '3'), ' Customer'),
      h('div', { class: 'row-2' }, field('Phone', phoneInput), field('Name', nameInput)),
      field('Estate / address', estateInput), customerNote, customerSaveButton({ nameInput, phoneInput, estateInput })));
  priceInput.id = 'unit-price';

  // ---- summary and result ----
  const summary = h('div', { class: 'summary-lines' });
  // Empties brought beyond the refills settle shells the customer owes,
  // returned on the ledger once the sale is recorded; or it says why not.
  const settleCheck = h('input', { type: 'checkbox', name: 'settle_owed', checked: true });
  const settleText = h('span');
  const settleLabel = h('label', { class: 'check' }, settleCheck, ' ', settleText);
  const settleWhy = h('p', { class: 'hint settle-why' });
  const settleNote = h('div', { class: 'settle-note', 'aria-live': 'polite', hidden: true }, settleLabel, settleWhy);
  const errors = errorBox();
  const denied = denialNote();
  const clearBtn = h('button', { type: 'button', class: 'btn btn-ghost btn-block', 'data-action': 'clear-sale',
    onClick: () => { resetOrder(); itemInput.focus(); } }, icon('close'), ' Clear this sale');
  const submit = h('button', { type: 'submit', form: 'sale-form', class: 'btn btn-primary btn-lg btn-block', 'data-action': 'record-sale' },
    icon('check'), ' Record sale');
  const slipPanel = h('section', { class: 'card slip-panel', hidden: true, 'aria-label': 'Last recorded sale', tabindex: '-1' });
  // The last sale's slip as one line, once the next sale is begun: its change
  // and print buttons never sit beside a new sale.
  let lastSlip = null; // () => the banner and slip of the last sale, built anew
  const foldedSlip = h('div', { class: 'slip-folded' });
  const codes = codesToFollow({ currency: () => currency(state), onSettled: () => ctx.store.load({ quiet: true }) });
  // Below the desk width the summary sits below the form: this bar keeps the
  // total, the payment and the Record button in sight while the clerk types.
  const barFigures = h('div', { class: 'sale-bar-figures', 'aria-hidden': 'true' });
  const barSubmit = h('button', { type: 'submit', form: 'sale-form', class: 'btn btn-primary', 'data-action': 'record-sale-bar',
    title: 'Record this sale' }, icon('check'), ' Record');
  const saleBar = h('div', { class: 'sale-bar', role: 'group', 'aria-label': 'Sale total' }, barFigures, barSubmit);
  const side = h('aside', { class: 'sale-side' },
    h('section', { class: 'card summary-card', 'aria-label': 'Order summary' },
      h('h2', null, 'Order summary'), summary, settleNote, nextStep, errors.el, denied.el, submit, clearBtn,
      h('p', { class: 'hint center' }, 'Enter adds the item line \u00b7 Enter in the empty item box, the payment or the customer records the sale \u00b7 kept as a draft until recorded or cleared')),
    slipPanel, codes.el);
  const body = h('div', { class: 'sale-body' });
  const el = h('div', { class: 'sale' }, body);

  function clearLine() {
    Object.assign(order, { cylinderId: 0, saleType: 'Refill Exchange', returnedTouched: false, priceTouched: false });
    itemInput.value = '';
    qtyInput.value = '1';
    returnedInput.value = '1';
    priceInput.value = '';
    serialInput.value = '';
    sealInput.value = '';
    setSegmented(saleTypeGroup, 'Refill Exchange');
  }

  function resetOrder() {
    form.reset();
    clearLine();
    lines = [];
    editingAt = -1;
    order.feeTouched = false;
    feeInput.value = '';
    pay.reset();
    phoneInput.value = '';
    nameInput.value = '';
    estateInput.value = '';
    riderSelect.value = '0';
    settleCheck.checked = true;
    syncFee();
    errors.clear();
    nextStep.textContent = '';
    refresh();
  }

  // The whole sale as typed, for the draft kept on this device.
  function snapshot() {
    return {
      lines, editingAt,
      cylinderId: order.cylinderId, item: itemInput.value, saleType: order.saleType, qty: qtyInput.value,
      returned: returnedInput.value, returnedTouched: order.returnedTouched, price: priceInput.value,
      serial: serialInput.value, seal: sealInput.value,
      rider: riderSelect.value, fee: feeInput.value, feeTouched: order.feeTouched,
      phone: phoneInput.value, name: nameInput.value, estate: estateInput.value, ...pay.snapshot(),
    };
  }

  // Nothing of a sale typed yet.
  function blankSale(d = snapshot()) {
    return !lines.length && !d.item.trim() && !d.phone.trim() && !d.name.trim() && !d.estate.trim() && !d.payment &&
      d.qty === '1' && !d.price.trim();
  }

  function keepDraft() {
    if (pendingDraft) return;
    const d = snapshot();
    saleDraft.save(d, blankSale(d));
  }

  // A kept line, if it still names an item of the catalogue and reads as one.
  function keptLine(l) {
    if (!l || typeof l !== 'object' || !cylinderById(state, l.cylinderId)) return null;
    const whole = (n) => (Number.isInteger(n) ? n : null);
    if (whole(l.qty) == null || whole(l.returned) == null) return null;
    return {
      cylinderId: l.cylinderId, saleType: SALE_TYPES.includes(l.saleType) ? l.saleType : 'Refill Exchange', qty: l.qty, returned: l.returned,
      unitPrice: Number.isFinite(l.unitPrice) ? l.unitPrice : null,
      serial: typeof l.serial === 'string' ? l.serial : '', seal: typeof l.seal === 'string' ? l.seal : '',
    };
  }

  function loadLine(l) {
    const item = l.cylinderId ? cylinderById(state, l.cylinderId) : null;
    Object.assign(order, {
      cylinderId: item ? item.id : 0, saleType: SALE_TYPES.includes(l.saleType) ? l.saleType : 'Refill Exchange',
      returnedTouched: Boolean(l.returnedTouched), priceTouched: Boolean(String(l.price || '').trim()),
    });
    itemInput.value = l.item || '';
    qtyInput.value = l.qty || '1';
    returnedInput.value = l.returned || qtyInput.value;
    priceInput.value = l.price || '';
    serialInput.value = typeof l.serial === 'string' ? l.serial : '';
    sealInput.value = typeof l.seal === 'string' ? l.seal : '';
    setSegmented(saleTypeGroup, order.saleType);
  }

  function restoreDraft(d) {
    lines = (Array.isArray(d.lines) ? d.lines : []).map(keptLine).filter(Boolean);
    editingAt = Number.isInteger(d.editingAt) && d.editingAt <= lines.length ? d.editingAt : -1;
    loadLine(d);
    if ([...riderSelect.options].some((o) => o.value === d.rider)) riderSelect.value = d.rider;
    order.feeTouched = Boolean(d.feeTouched);
    feeInput.value = d.fee || '';
    phoneInput.value = d.phone || '';
    nameInput.value = d.name || '';
    estateInput.value = d.estate || '';
    pay.restore(d);
  }

  function chosenItem() {
    return state && order.cylinderId ? cylinderById(state, order.cylinderId) : null;
  }

  // The line in the item fields as it reads now; numbers not yet readable count as nothing.
  function typedLine() {
    const qty = parseNumber(qtyInput.value, NaN);
    return {
      cylinderId: order.cylinderId, saleType: order.saleType,
      qty: Number.isFinite(qty) ? qty : 0,
      returned: parseNumber(returnedInput.value, 0),
      unitPrice: priceInput.value.trim() === '' ? null : parseNumber(priceInput.value, 0),
      serial: serialInput.value.trim(), seal: sealInput.value.trim(),
    };
  }

  // Every line of the sale with its item: those put in, then the one being typed.
  function saleEntries() {
    const entries = lines.map((line) => ({ line, item: cylinderById(state, line.cylinderId) }));
    const item = chosenItem();
    if (item) entries.push({ line: typedLine(), item, typing: true });
    return entries;
  }

  function delivery() {
    const riderId = Number(riderSelect.value) || 0;
    return { riderId, fee: riderId > 0 && feeInput.value.trim() !== '' ? parseNumber(feeInput.value, 0) : null };
  }

  // Where the depot takes deposits in money (a till setting), the customer
  // pays the deposit with the sale: what is due is the total and the deposit.
  let depositsInMoney = false;
  shiftApi.settings({ quiet: true }).then((res) => {
    if (!res.ok || Boolean(res.data.deposits_in_money) === depositsInMoney) return;
    depositsInMoney = Boolean(res.data.deposits_in_money);
    if (state) refresh();
  });
  function withDue(q) {
    q.depositDue = depositsInMoney ? q.deposit : 0;
    q.due = roundMoney(q.total + q.depositDue);
    return q;
  }

  function currentQuote() {
    return withDue(basketQuote(saleEntries(), delivery(), state ? state.settings : {}));
  }

  // The catalogue price shows as the price box's placeholder: typing replaces
  // it rather than being appended to it, and an empty box sells at it.
  function syncPrice() {
    const item = chosenItem();
    if (!item) {
      priceInput.placeholder = '';
      return;
    }
    const type = item.category === 'Accessory' ? 'Accessory' : order.saleType;
    const price = type === 'Outright + Cylinder' ? item.outright_price : item.refill_price;
    priceInput.placeholder = roundMoney(price).toFixed(2);
  }

  function syncFee() {
    const riderId = Number(riderSelect.value) || 0;
    feeInput.disabled = riderId <= 0;
    if (riderId <= 0 && !order.feeTouched) feeInput.value = '';
    feeInput.placeholder = riderId > 0 && state ? roundMoney(state.settings.default_delivery_fee || 0).toFixed(2) : '';
    const rider = riderId > 0 && state ? state.riders.find((r) => r.id === riderId) : null;
    riderNote.textContent = rider ? [rider.bike_plate, rider.route_zone].filter(Boolean).join(' \u00b7 ') : '';
  }

  function pickItem(item, moveOn = true) {
    order.cylinderId = item.id;
    itemInput.value = item.brand_name;
    order.priceTouched = false;
    priceInput.value = '';
    refresh();
    if (moveOn) {
      qtyInput.focus();
      qtyInput.select();
    }
  }

  // Asks the engine's ledger for the customer typed; the answer to the
  // latest question is the one kept.
  async function askLedger() {
    const q = ledgerSearchFor(nameInput.value, phoneInput.value);
    const ticket = ++ledgerAsked;
    if (!q) {
      ledgerLines = [];
    } else {
      const res = await api.ledger({ q, size: 50, sort: 'name' }, { quiet: true });
      if (ticket !== ledgerAsked || !res.ok) return;
      ledgerLines = res.data.rows || [];
    }
    if (!state) return;
    customers = knownCustomers(state, ledgerLines);
    for (const list of customerLists) list.revise();
    refresh();
  }
  const lookUpLedger = debounced(askLedger, 200);

  function pickCustomer(c, moveOn) {
    nameInput.value = c.name;
    phoneInput.value = c.phone;
    estateInput.value = c.estate;
    lookUpLedger();
    refresh();
    if (moveOn) estateInput.focus();
  }

  // Why the line in the item fields cannot go into the sale, or ''.
  function lineProblem() {
    const item = chosenItem();
    if (!item) return 'Choose an item: type part of its name or SKU and pick it from the list.';
    const type = item.category === 'Accessory' ? 'Accessory' : order.saleType;
    if (!/^\s*-?\d+\s*$/.test(qtyInput.value)) return 'Enter the quantity as a whole number.';
    if (type === 'Refill Exchange' && !/^\s*-?\d*\s*$/.test(returnedInput.value)) return 'Enter the empties returned as a whole number.';
    if (priceInput.value.trim() && !Number.isFinite(parseNumber(priceInput.value, NaN))) return 'Enter the unit price as a number, e.g. 1250.00.';
    return '';
  }

  // The line in the item fields, as it is kept in the sale.
  function lineToKeep() {
    return {
      cylinderId: order.cylinderId, saleType: order.saleType,
      qty: parseInt(qtyInput.value, 10), returned: parseInt(returnedInput.value || '0', 10) || 0,
      unitPrice: priceInput.value.trim() === '' ? null : parseNumber(priceInput.value, 0),
      serial: serialInput.value.trim(), seal: sealInput.value.trim(),
    };
  }

  function putLine() {
    const line = lineToKeep();
    if (editingAt >= 0 && editingAt <= lines.length) lines.splice(editingAt, 0, line);
    else lines.push(line);
    editingAt = -1;
    clearLine();
  }

  // Enter on the item line: the line goes into the sale and the item box is
  // ready for the next one.
  function addLine() {
    const problem = lineProblem();
    if (problem) {
      nextStep.textContent = '';
      errors.show(problem);
      return;
    }
    errors.clear();
    const item = chosenItem();
    const qty = parseInt(qtyInput.value, 10);
    putLine();
    refresh();
    nextStep.textContent = `Added ${formatCount(qty)} \u00d7 ${item.brand_name}. ` + (pay.method
      ? 'Type the next item, or press Enter in the empty item box to record the sale.'
      : `Type the next item, or ${PAYMENT_MISSING.charAt(0).toLowerCase()}${PAYMENT_MISSING.slice(1)}`);
    itemInput.focus();
  }

  // A line taken back into the item fields; what was being typed there goes
  // into the sale first, so nothing typed is lost.
  function editLine(i) {
    if (chosenItem()) {
      const problem = lineProblem();
      if (problem) {
        errors.show(problem);
        return;
      }
      putLine();
    } else if (editingAt >= 0) {
      editingAt = -1;
    }
    const [line] = lines.splice(i, 1);
    if (!line) return;
    editingAt = i;
    const item = cylinderById(state, line.cylinderId);
    loadLine({
      cylinderId: line.cylinderId, item: itemName(item), saleType: line.saleType, qty: String(line.qty),
      returned: String(line.returned), returnedTouched: line.returned !== line.qty, price: line.unitPrice == null ? '' : String(line.unitPrice),
      serial: line.serial || '', seal: line.seal || '',
    });
    errors.clear();
    nextStep.textContent = '';
    refresh();
    qtyInput.focus();
  }

  function removeLine(i) {
    lines.splice(i, 1);
    if (editingAt > i) editingAt -= 1;
    nextStep.textContent = '';
    refresh();
    itemInput.focus();
  }

  function line(label, value, cls = '') {
    return h('div', { class: `sum-line ${cls}`.trim() }, h('span', null, label), h('span', null, value));
  }

  function refresh() {
    if (!state) return;
    const cur = currency(state);
    const item = chosenItem();
    // The returned count follows the quantity before the quote reads it, so
    // the summary never shows the previous keystroke's quantity.
    if (!order.returnedTouched) returnedInput.value = qtyInput.value;
    syncPrice();
    const entries = saleEntries();
    const q = withDue(basketQuote(entries, delivery(), state.settings));
    const typing = item ? q.lines[q.lines.length - 1] : null;
    const units = unitsByItem(entries.map((e) => e.line));
    const isAccessory = item && item.category === 'Accessory';
    // The sale type cannot be chosen for accessories.
    for (const input of saleTypeGroup.querySelectorAll('input')) input.disabled = Boolean(isAccessory);
    saleTypeGroup.classList.toggle('is-locked', Boolean(isAccessory));
    saleTypeHint.textContent = isAccessory ? `Sold as \u201cAccessory\u201d: ${SALE_TYPE_HINTS.Accessory}` : SALE_TYPE_HINTS[order.saleType];
    returnedInput.disabled = (typing ? typing.saleType : order.saleType) !== 'Refill Exchange';
    const priceName = typing && typing.saleType === 'Outright + Cylinder' ? 'outright' : 'refill';
    priceHint.textContent = typing
      ? (order.priceTouched && Math.abs(typing.unitPrice - typing.catalogue) > 0.004
        ? `Changed from the catalogue ${priceName} price ${formatMoney(typing.catalogue, cur)}`
        : isAccessory ? `Accessories sell at their catalogue refill price, ${formatMoney(typing.catalogue, cur)}; leave empty to use it`
          : `Catalogue ${priceName} price ${formatMoney(typing.catalogue, cur)}; leave empty to use it`)
      : '';
    pay.refresh(q.due, cur);
    basket.render(entries.filter((e) => !e.typing), q.lines, cur);

    if (item) {
      mount(itemInfo,
        h('div', { class: 'item-chip' }, icon(item.category.startsWith('Water') ? 'water' : item.category === 'Accessory' ? 'cubes' : 'fire'),
          h('strong', null, ` ${item.brand_name}`), h('span', { class: 'muted' }, ` \u00b7 ${item.sku} \u00b7 ${item.category}`)),
        h('div', { class: 'item-stock' },
          h('span', { class: item.full_stock < units[item.id] ? 'stock-bad' : item.is_low_full ? 'stock-low' : '' }, `${formatCount(item.full_stock)} full`),
          ` \u00b7 ${formatCount(item.empty_stock)} empty \u00b7 ${formatCount(item.customer_held_empties)} with customers \u00b7 deposit ${formatMoney(item.deposit_value, cur)}`));
    } else {
      mount(itemInfo, h('span', { class: 'muted' }, itemInput.value.trim() ? 'No item chosen: pick one from the list.'
        : lines.length ? 'Type the next item, or record the sale.' : 'Pick an item to see its stock and price.'));
    }

    const out = [];
    const riderId = delivery().riderId;
    if (entries.length) {
      // The lines scroll on their own, so the total and the Record button
      // below them stay put however long the sale.
      out.push(h('div', { class: 'sum-items' }, entries.map((e, i) => {
        const lq = q.lines[i];
        return h('div', { class: `sum-item${e.typing && lines.length ? ' sum-typing' : ''}` },
          h('div', { class: 'sum-item-head' }, h('strong', null, itemName(e.item)), h('span', null, formatMoney(lq.subtotal, cur))),
          h('div', { class: 'muted small' }, `${lq.saleType} \u00b7 ${formatCount(lq.qty)} \u00d7 ${formatMoney(lq.unitPrice, cur)}` +
            (e.typing && lines.length ? ' \u00b7 being typed' : '')));
      })));
      out.push(line(entries.length > 1 ? `Items subtotal (${entries.length} lines)` : 'Item subtotal', formatMoney(q.subtotal, cur)));
      out.push(line(riderId > 0 ? `Delivery fee (${(riderById(state, riderId) || {}).full_name || 'rider'})` : 'Delivery fee (counter)', formatMoney(q.fee, cur)));
      out.push(line('Total payable', formatMoney(q.total, cur), 'sum-total'));
      if (q.depositDue > 0) {
        out.push(line('Deposit (refundable, paid now)', formatMoney(q.depositDue, cur), 'sum-deposit'));
        out.push(line('Total due with the deposit', formatMoney(q.due, cur), 'sum-total'));
      }
      if (q.total <= 0) out.push(h('p', { class: 'stock-warning' }, icon('warn'), ' The total is zero: check the price.'));
      out.push(line('Payment', pay.method ? (pay.toFollow ? 'M-Pesa, code to follow' : pay.method) : 'not chosen yet', pay.method ? '' : 'sum-warn'));
      const change = pay.change(q.due);
      if (change != null) out.push(line(change < 0 ? 'Short by' : 'Change', formatMoney(Math.abs(change), cur), change < 0 ? 'sum-warn' : 'sum-change'));
      if (q.lines.some((lq) => lq.saleType === 'Refill Exchange' || lq.saleType === 'Credit Empty')) {
        out.push(line('Empties returned', formatCount(q.returned)));
        out.push(line('Empties owed by this order', formatCount(q.owed), q.owed > 0 ? 'sum-warn' : ''));
        if (q.owed > 0) {
          out.push(h('p', { class: 'hint' }, q.depositDue > 0
            ? `The deposit of ${formatMoney(q.deposit, cur)} is paid now and paid back when the shells come back.`
            : `A deposit of ${formatMoney(q.deposit, cur)} is recorded on the customer\u2019s empties ledger.`));
        }
      }
      const ids = Object.keys(units).map(Number);
      for (const id of ids) {
        const it = cylinderById(state, id);
        if (!it || units[id] <= it.full_stock) continue;
        out.push(h('p', { class: 'stock-warning' }, icon('warn'), ids.length > 1 ? ` ${it.brand_name}: only ` : ' Only ',
          `${formatCount(it.full_stock)} full unit(s) on hand.`));
      }
      if (ids.length === 1) {
        const it = cylinderById(state, ids[0]);
        if (it && units[ids[0]] > 0 && units[ids[0]] <= it.full_stock) {
          out.push(h('p', { class: 'hint' }, `Full stock after this sale: ${formatCount(it.full_stock - units[ids[0]])}`));
        }
      }
    } else {
      out.push(h('p', { class: 'muted' }, 'Choose an item to see the price and total.'));
    }
    mount(summary, out);
    const change = pay.change(q.due);
    mount(barFigures, entries.length
      ? [h('span', null, `${entries.length} line${entries.length === 1 ? '' : 's'}`), h('strong', { class: 'bar-total' }, formatMoney(q.due, cur)),
        h('span', { class: pay.method ? 'bar-method' : 'bar-method bar-warn' }, pay.method ? (pay.toFollow ? 'M-Pesa, code to follow' : pay.method) : 'Payment not chosen'),
        change != null ? h('span', { class: change < 0 ? 'bar-warn' : 'sum-change' }, change < 0 ? `Short ${formatMoney(-change, cur)}` : `Change ${formatMoney(change, cur)}`) : null]
      : null);
    saleBar.hidden = !entries.length;
    if (!blankSale()) foldSlip();

    const owes = owedBy(ledgerLines, nameInput.value, phoneInput.value);
    showSettlement(emptiesToSettle(extraEmpties(entries), owes));
    mount(customerNote, owes.length
      ? h('div', { class: 'owes' }, icon('empties'), ' Owes ',
        owes.map((l, i) => [i ? ', ' : '', `${formatCount(l.empties_owed)} \u00d7 ${l.cylinder_name}`]),
        ` (deposit ${formatMoney(owes.reduce((s, l) => s + l.deposit_held, 0), cur)} held)`)
      : null);
    // Every change is kept as a draft at once; a blank form removes it.
    keepDraft();
  }

  // settling: emptiesToSettle() of the sale as typed.
  function showSettlement(settling) {
    const some = settling.filter((x) => x.settle > 0);
    settleNote.hidden = !settling.length;
    settleLabel.hidden = !some.length;
    const row = (x) => x.row;
    settleText.textContent = some.length ? `Return the extra empties to the ledger: ${some.map((x) =>
      `${formatCount(x.settle)} \u00d7 ${row(x).cylinder_name} of the ${formatCount(row(x).empties_owed)} ${row(x).customer_name} owes`).join('; ')}` : '';
    const who = nameInput.value.trim() || 'this walk-in customer';
    const name = (x) => itemName(cylinderById(state, x.cylinderId));
    settleWhy.textContent = settling.filter((x) => x.extra > x.settle).map((x) => (x.settle
      ? `${formatCount(x.extra - x.settle)} more ${name(x)} empty not counted: ${row(x).customer_name} owes only ${formatCount(row(x).empties_owed)}.`
      : `${formatCount(x.extra)} extra ${name(x)} empty not counted: a refill takes one empty each, and ${who} owes no ${name(x)} shells. ` +
        'Type the customer who owes it to return it to the ledger, or hand it back.')).join(' ');
  }

  // The owed shells the extra empties settle, when the clerk leaves that ticked.
  function settlementsToSend() {
    if (!settleCheck.checked) return [];
    return emptiesToSettle(extraEmpties(saleEntries()), owedBy(ledgerLines, nameInput.value, phoneInput.value)).filter((x) => x.settle > 0);
  }

  // The extra empties go back on the customer's ledger once the sale stands,
  // with this till's name so a shift counts the deposit released.
  async function settleOwed(settling, result) {
    const nos = orderRange((Array.isArray(result.orders) ? result.orders : []).map((o) => o.order_no));
    const out = [];
    for (const x of settling) {
      const res = await api.returnEmpties({ ledger_id: x.row.id, qty_returned: x.settle, notes: `Brought with ${nos}`, workstation: workstationName() });
      out.push({ ...x, name: itemName(cylinderById(state, x.cylinderId)), ok: res.ok, error: res.error,
        released: res.ok ? roundMoney(x.row.deposit_held - res.data.deposit_held) : 0,
        paidBack: res.ok ? Number(res.data.deposit_paid_back) || 0 : 0 });
    }
    return out;
  }

  function fillRiders() {
    const selected = riderSelect.value;
    const options = [h('option', { value: '0' }, 'Counter sale (customer collects)')];
    const active = state.riders.filter((r) => r.active);
    const inactive = state.riders.filter((r) => !r.active);
    // The name alone fits the closed box; the plate and route go beneath it.
    const label = (r) => r.full_name;
    if (active.length) options.push(h('optgroup', { label: 'Deliver with rider' }, active.map((r) => h('option', { value: String(r.id) }, label(r)))));
    if (inactive.length) options.push(h('optgroup', { label: 'Inactive riders' }, inactive.map((r) => h('option', { value: String(r.id) }, label(r)))));
    riderSelect.replaceChildren(...options);
    riderSelect.value = [...riderSelect.options].some((o) => o.value === selected) ? selected : '0';
  }

  // Why the sale cannot be recorded as typed, or ''. A line still in the
  // item fields is part of the sale.
  function validate(q) {
    if (itemInput.value.trim() || chosenItem() || !lines.length) {
      const problem = lineProblem();
      if (problem) return problem;
    }
    if (!feeInput.disabled && feeInput.value.trim() && !Number.isFinite(parseNumber(feeInput.value, NaN))) return 'Enter the delivery fee as a number, e.g. 100.00.';
    return pay.problem(q.due, currency(state));
  }

  // Sales that are allowed but usually a slip of the hand: the clerk
  // confirms. Resolves null to stop, else whether a reused code was confirmed.
  async function confirmOddities(q) {
    const cur = currency(state);
    if (q.total <= 0 && !await confirmDialog({
      title: `Record a sale of ${formatMoney(q.total, cur)}?`,
      message: 'The total of this sale is zero: the customer pays nothing. Check the unit price before recording it.',
      confirmLabel: `Record at ${formatMoney(q.total, cur)}`, danger: true,
    })) return null;
    // A code on an order this screen knows is asked about before sending;
    // one further back in the history the engine refuses, and is asked then.
    const dup = pay.duplicates();
    if (!dup.length) return false;
    const known = dup.map((d) => `${d.order_no} (${d.customer_name}, ${formatMoney(d.total_amount, cur)})`).join(', ');
    return await confirmReusedCode(`The code ${pay.code()} is already on ${known}.`) ? true : null;
  }

  function saleBody() {
    const d = delivery();
    const body = {
      lines: saleLines(saleEntries()),
      rider_id: d.riderId,
      payment_method: pay.method,
      mpesa_ref: pay.code(),
      customer_name: nameInput.value.trim(),
      customer_phone: phoneInput.value.trim(),
      estate_address: estateInput.value.trim(),
      workstation: workstationName(),
    };
    if (d.riderId > 0) body.delivery_fee = currentQuote().fee;
    if (pay.toFollow) body.mpesa_to_follow = true;
    if (pay.confirmed) body.mpesa_confirmed = true;
    if (pay.tendered() != null) body.cash_tendered = pay.tendered();
    return body;
  }

  async function onSubmit(e) {
    e.preventDefault();
    if (submit.disabled) return;
    const q = currentQuote();
    const problem = validate(q);
    nextStep.textContent = '';
    if (problem) {
      errors.show(problem);
      if (!pay.method) pay.focus();
      return;
    }
    errors.clear();
    const reuse = await confirmOddities(q);
    if (reuse == null) return;
    const sent = saleBody();
    const settling = settlementsToSend();
    const res = await withBusy(submit, 'Recording sale\u2026', () => sendConfirmingReuse(
      (confirmed) => api.createSale(confirmed ? { ...sent, confirm_reused_code: true } : sent), reuse));
    if (res.cancelled) return;
    if (!res.ok && res.data && res.data.shift_required) {
      offerShift(res.error);
      return;
    }
    if (!res.ok) {
      // Without an answer the clerk cannot know whether the sale was stored.
      errors.show(res.status === 0 ? `${res.error} Look in Orders before recording this sale again, in case it went through.`
        : lineError(res.error, sent.lines.map((l) => itemName(cylinderById(state, l.cylinder_id)))));
      return;
    }
    const settled = await settleOwed(settling, res.data);
    // The banner above the slip says it was recorded; no toast covers the slip.
    showSlip(res.data, sent, q, settled);
    openDrawerAfterSale(sent);
    resetOrder();
    if (sent.mpesa_to_follow) codes.load();
    await ctx.store.load({ quiet: true });
    // On a phone the slip stays in view; at the counter the next sale starts.
    if (narrowScreen()) slipPanel.focus({ preventScroll: true });
    else itemInput.focus();
  }

  // Shifts are on and this till has none open: the opening form comes over
  // the sale, which stays as typed and is recorded once the shift is open.
  function offerShift(message) {
    errors.show(message);
    let opened = false;
    const open = shiftOpenForm({ onOpened: () => { opened = true; modal.close(); } });
    const modal = openModal({ title: 'Open a shift', body: open.el,
      onClose: () => { if (opened) { errors.clear(); form.requestSubmit(); } } });
    open.focus();
  }

  // result: the engine's answer; sent: the request; q: the quote it was sent
  // with; settled: settleOwed()'s answers.
  function showSlip(result, sent, q, settled) {
    const cur = currency(state);
    const orders = Array.isArray(result.orders) ? result.orders : [];
    const nos = orderRange(orders.map((o) => o.order_no));
    const status = (orders[0] && orders[0].status) || result.status || '';
    const engineOwed = result.empties_owed_added != null ? result.empties_owed_added
      : orders.some((o) => o.empties_owed_added != null) ? orders.reduce((s, o) => s + (o.empties_owed_added || 0), 0) : null;
    const owed = engineOwed != null ? engineOwed : q.owed;
    const change = sent.cash_tendered != null && result.change != null ? result.change : null;
    const printWhole = orders.length > 1 ? () => printHtml(`Receipt ${nos}`, result.receipt_html || '') : null;
    const order = orderFromSale(result, sent, state);
    lastSlip = (extra = []) => [
      h('div', { class: 'success-banner', role: 'status' }, icon('check'),
        h('div', null, h('strong', null, `Sale recorded \u00b7 ${nos}`),
          h('div', null, [formatMoney(result.total_amount, cur), status, orders.length > 1 ? `${orders.length} lines` : '',
            owed > 0 ? `${owed} empty owed` : ''].filter(Boolean).join(' \u00b7 ')),
          change != null ? h('div', { class: 'change-due', dataset: { change: String(change) } }, `Change to give: ${formatMoney(change, cur)}`) : null,
          settled.map((x) => (x.ok
            ? h('div', { class: 'settled' }, `${formatCount(x.settle)} owed ${x.name} returned to ${x.row.customer_name}\u2019s ledger \u00b7 ${x.paidBack > 0 ? `pay back ${formatMoney(x.paidBack, cur)} from the drawer` : `deposit released ${formatMoney(x.released, cur)}`}`)
            : h('div', { class: 'settle-refused', role: 'alert' }, `The sale is recorded, but ${formatCount(x.settle)} owed ${x.name} was not returned: ${x.error} Take it in Empties ledger.`))))),
      slipView({ id: orders.length ? orders[0].id : 0, order_no: nos, html: result.receipt_html, escpos: result.escpos }, {
        print: printWhole,
        extraActions: [...receiptActions(order, state.settings), ...extra],
      })];
    mount(foldedSlip, h('span', null, `Last sale ${nos} \u00b7 ${formatMoney(result.total_amount, cur)}`),
      h('button', { type: 'button', class: 'btn btn-ghost btn-sm', 'data-action': 'show-last-slip', onClick: openLastSlip }, icon('eye'), ' Show its slip'));
    slipPanel.hidden = false;
    slipPanel.classList.remove('is-folded');
    mount(slipPanel, h('div', { class: 'slip-full' }, lastSlip([h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => { slipPanel.hidden = true; itemInput.focus(); } }, icon('plus'), ' Next sale')])),
      foldedSlip);
    if (narrowScreen()) slipPanel.scrollIntoView({ block: 'start' });
  }

  function foldSlip() {
    if (slipPanel.hidden || slipPanel.classList.contains('is-folded')) return;
    slipPanel.classList.add('is-folded');
    // The slip's own buttons are gone: the focus is not left on one of them.
    if (slipPanel.contains(document.activeElement) && document.activeElement !== slipPanel) itemInput.focus();
  }

  function openLastSlip() {
    if (lastSlip) openModal({ title: 'Last recorded sale', body: h('div', { class: 'slip-modal stack' }, lastSlip()) });
  }

  // ---- wiring ----
  form.addEventListener('submit', onSubmit);
  // Enter after a scanned serial goes on to the seal: never the sale, never the line.
  serialInput.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    sealInput.focus();
  });
  // Enter on the item line adds it to the sale; Enter in an empty item box,
  // the payment or the customer records the sale.
  form.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    const t = e.target;
    if (t.tagName !== 'INPUT') return;
    if (lineFields.contains(t)) {
      if (t === itemInput && !itemInput.value.trim() && lines.length) return;
      e.preventDefault();
      addLine();
    } else if (t.type === 'radio' || t.type === 'checkbox') {
      e.preventDefault();
      form.requestSubmit();
    }
  });
  itemInput.addEventListener('input', () => {
    const item = chosenItem();
    if (item && itemInput.value !== item.brand_name) {
      order.cylinderId = 0;
      if (!order.priceTouched) priceInput.value = '';
    }
    refresh();
  });
  attachSuggestions(itemInput, {
    source: (query) => (state ? matchItems(state.cylinders, query) : []),
    enterPicksFirst: true,
    render: (c) => [
      h('div', { class: 'sg-main' }, h('strong', null, c.brand_name), h('span', { class: 'muted' }, ` ${c.sku} \u00b7 ${c.category}`)),
      h('div', { class: 'sg-side' }, h('span', { class: c.full_stock <= 0 ? 'stock-bad' : '' }, `${formatCount(c.full_stock)} full`),
        ` \u00b7 ${formatMoney(c.category !== 'Accessory' && order.saleType === 'Outright + Cylinder' ? c.outright_price : c.refill_price, currency(state))}`),
    ],
    onPick: pickItem,
  });
  const customerSuggest = {
    source: (query) => findCustomers(withDirectory(customers, directory.list), query),
    minChars: 2,
    render: (c) => [h('div', { class: 'sg-main' }, h('strong', null, c.name), h('span', { class: 'muted' }, ` ${c.phone}`)),
      h('div', { class: 'sg-side' }, c.estate, c.owes.length ? h('span', { class: 'badge badge-warn' }, ` owes ${c.owes.reduce((s, l) => s + l.empties_owed, 0)}`) : null)],
    onPick: pickCustomer,
  };
  // Enter in the phone box takes the highlighted regular customer, as the item
  // list does: a partial number is never recorded as a walk-in by a reflex.
  const customerLists = [attachSuggestions(phoneInput, { ...customerSuggest, enterPicksFirst: true }),
    attachSuggestions(nameInput, customerSuggest)];
  qtyInput.addEventListener('input', refresh);
  returnedInput.addEventListener('input', () => { order.returnedTouched = true; refresh(); });
  priceInput.addEventListener('input', () => { order.priceTouched = priceInput.value.trim() !== ''; refresh(); });
  feeInput.addEventListener('input', () => { order.feeTouched = true; refresh(); });
  riderSelect.addEventListener('change', () => { order.feeTouched = false; feeInput.value = ''; syncFee(); refresh(); });
  phoneInput.addEventListener('input', () => {
    const kept = phoneChars(phoneInput.value);
    if (kept !== phoneInput.value) {
      const pos = Math.max(0, phoneInput.selectionStart - (phoneInput.value.length - kept.length));
      phoneInput.value = kept;
      phoneInput.setSelectionRange(pos, pos);
    }
  });
  for (const input of [phoneInput, nameInput, estateInput]) input.addEventListener('input', refresh);
  for (const input of [phoneInput, nameInput]) input.addEventListener('input', lookUpLedger);
  // Alt + C, M, B or R picks the payment method wherever the focus is, and
  // moves on to what the method asks for next.
  function onKey(e) {
    if (!e.altKey || e.ctrlKey || e.metaKey || !body.contains(form) || document.querySelector('dialog[open]')) return;
    const p = paymentForKey(e.key);
    if (!p) return;
    e.preventDefault();
    pay.choose(p.value);
    pay.focusNext();
  }
  document.addEventListener('keydown', onKey);
  resetOrder();

  function update(next) {
    const first = !state;
    state = next;
    customers = knownCustomers(state, ledgerLines);
    for (const list of customerLists) list.revise();
    lookUpLedger();
    if (!state.cylinders.some((c) => c.active)) {
      mount(body, emptyState({
        iconNode: icon('catalogue'), title: 'Add an item before the first sale',
        text: 'The catalogue is empty. Add the gas cylinders, water bottles and accessories you sell, with their prices and the stock on hand.',
        actions: [h('a', { href: '#/catalogue/new', class: 'btn btn-primary' }, icon('plus'), ' Add an item')],
      }));
      return;
    }
    if (!body.contains(form)) {
      mount(body, h('div', { class: 'sale-layout' }, form, side), saleBar);
      itemInput.focus();
    }
    // Another till may have left a code to follow since the last look.
    codes.load();
    fillRiders();
    if (pendingDraft) {
      const draft = pendingDraft;
      pendingDraft = null;
      restoreDraft(draft);
    }
    syncFee();
    refresh();
    const reason = access.denialAny('canCreate', 'canEdit');
    denyButton(submit, reason);
    denyButton(barSubmit, reason);
    denied.set(reason);
    if (first) itemInput.focus();
  }

  return {
    el,
    update,
    focus: () => { if (body.contains(form)) itemInput.focus(); },
    destroy: () => {
      document.removeEventListener('keydown', onKey);
      codes.destroy();
    },
  };
}
