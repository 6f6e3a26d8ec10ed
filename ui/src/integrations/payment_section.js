// Paystack (M-Pesa prompts) and PayPal merchant keys.
import { h } from '../dom.js';
import { field, textInput, segmented, setSegmented, errorBox } from '../components/form.js';
import { sectionCard, saveButton, saveSettings } from './section.js';
import { secretField } from './secret_field.js';

export function paymentSection() {
  const errors = errorBox();
  const save = saveButton('Save payment keys');
  let paypalMode = 'live';
  const paystackPublic = textInput({ name: 'paystackPublicKey', placeholder: 'pk_live_\u2026', spellcheck: 'false' });
  const currency = textInput({ name: 'paystackCurrency', maxlength: 3, autocapitalize: 'characters' });
  const paypalId = textInput({ name: 'paypalClientId', spellcheck: 'false' });
  const mode = segmented('paypal_mode', [{ value: 'live', label: 'Live' }, { value: 'sandbox', label: 'Sandbox (testing)' }],
    'live', (v) => { paypalMode = v; }, { label: 'PayPal mode' });
  let fill = () => {};
  const clear = (flag) => async (button) => {
    const view = await saveSettings({ [flag]: true }, button, errors);
    if (view) fill(view);
  };
  const paystackSecret = secretField('Paystack secret key', { name: 'paystackSecretKey', hint: 'sk_live_\u2026 or sk_test_\u2026', onClear: clear('clearPaystackSecret') });
  const paypalSecret = secretField('PayPal client secret', { name: 'paypalClientSecret', onClear: clear('clearPaypalSecret') });

  const form = h('form', { class: 'stack', novalidate: true, 'aria-label': 'Payment gateways' },
    h('h3', null, 'Paystack \u00b7 M-Pesa prompts'),
    h('p', { class: 'hint' }, 'Sends an M-Pesa payment prompt to the customer\u2019s phone from the sale screen.'),
    h('div', { class: 'row-2' }, field('Paystack public key', paystackPublic), paystackSecret.el),
    field('Currency', currency, { hint: 'KES for M-Pesa.' }),
    h('h3', null, 'PayPal'),
    h('div', { class: 'row-2' }, field('PayPal client ID', paypalId), paypalSecret.el),
    h('div', { class: 'field' }, h('span', { class: 'label' }, 'PayPal mode'), mode),
    errors.el, h('div', { class: 'form-actions' }, save));
  const el = sectionCard('payments', 'Payments', 'money', form);

  fill = (v) => {
    paystackPublic.value = v.paystackPublicKey || '';
    currency.value = v.paystackCurrency || 'KES';
    paystackSecret.set(Boolean(v.paystackSecretConfigured), v.paystackSecretMask);
    paypalId.value = v.paypalClientId || '';
    paypalSecret.set(Boolean(v.paypalSecretConfigured), v.paypalSecretMask);
    paypalMode = v.paypalMode === 'sandbox' ? 'sandbox' : 'live';
    setSegmented(mode, paypalMode);
  };
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const view = await saveSettings({
      paystackPublicKey: paystackPublic.value, paystackSecretKey: paystackSecret.value(), paystackCurrency: currency.value,
      paypalClientId: paypalId.value, paypalClientSecret: paypalSecret.value(), paypalMode,
    }, save, errors);
    if (view) fill(view);
  });
  return { el, fill, saveButtons: [save] };
}
