// The SMS gateway: mSpace Bulk SMS or another provider, the channel plain
// SMS take (gateway or the GSM modem), and a test message.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { field, textInput, selectInput, segmented, setSegmented, withBusy, errorBox } from '../components/form.js';
import { toast } from '../components/toast.js';
import { sectionCard, saveButton, saveSettings } from './section.js';
import { secretField } from './secret_field.js';
import { providerConfig } from './provider_config.js';
import { providerRequestLink } from './provider_request.js';
import { sendCustomerSms } from './client.js';

const METHODS = [
  { value: 'POST_JSON', label: 'POST JSON' },
  { value: 'POST_XML', label: 'POST XML' },
  { value: 'GET', label: 'GET' },
];

export function smsSection({ onSent }) {
  const errors = errorBox();
  const save = saveButton('Save SMS settings');
  let channel = 'mspace';
  let fill = () => {};
  const endpoint = textInput({ name: 'mspaceEndpoint', type: 'url', spellcheck: 'false' });
  const username = textInput({ name: 'mspaceUsername', spellcheck: 'false' });
  const sender = textInput({ name: 'mspaceSenderId', spellcheck: 'false' });
  const method = selectInput(METHODS, { name: 'mspaceMethod' });
  const apiKey = secretField('mSpace secret key', {
    name: 'mspaceApiKey',
    onClear: async (button) => {
      const view = await saveSettings({ clearMspaceApiKey: true }, button, errors);
      if (view) fill(view);
    },
  });
  const mspaceBox = h('div', { class: 'stack' },
    field('mSpace endpoint', endpoint, { hint: 'Leave empty for the standard mSpace address.' }),
    h('div', { class: 'row-2' }, field('mSpace username', username), apiKey.el),
    h('div', { class: 'row-2' }, field('Sender ID', sender), field('Request method', method, { hint: 'POST JSON is the one mSpace recommends.' })));
  const provider = providerConfig('sms', { onProviderChange: (id) => { mspaceBox.hidden = id !== 'mspace'; } });
  const channelGroup = segmented('sms_channel', [
    { value: 'mspace', label: 'SMS gateway', icon: 'send' }, { value: 'modem', label: 'GSM modem', icon: 'mobile' },
  ], 'mspace', (v) => { channel = v; }, { label: 'Send SMS through' });

  const form = h('form', { class: 'stack', novalidate: true, 'aria-label': 'SMS gateway settings' },
    field('SMS provider', provider.select), mspaceBox, provider.keysBox,
    h('div', { class: 'field' }, h('span', { class: 'label' }, 'Send SMS through'), channelGroup,
      h('div', { class: 'hint' }, 'The GSM modem is chosen under Printers & hardware.')),
    errors.el,
    h('div', { class: 'form-actions' }, providerRequestLink('SMS'), save));

  // ---- test message ----
  const testPhone = textInput({ type: 'tel', name: 'test_phone', placeholder: '07xx xxx xxx' });
  const testText = textInput({ name: 'test_message', value: 'Test message from the depot.' });
  const testErrors = errorBox();
  const testBtn = h('button', { type: 'submit', class: 'btn' }, icon('send'), ' Send test SMS');
  const testForm = h('form', { class: 'stack', novalidate: true, 'aria-label': 'Test SMS' },
    h('h3', null, 'Test SMS'),
    h('div', { class: 'row-2' }, field('Phone', testPhone), field('Message', testText)),
    testErrors.el, h('div', { class: 'form-actions' }, testBtn));
  testForm.addEventListener('submit', async (e) => {
    e.preventDefault();
    const res = await withBusy(testBtn, 'Sending\u2026', () => sendCustomerSms(testPhone.value, testText.value));
    if (!res.ok) testErrors.show(res.error);
    else {
      testErrors.clear();
      toast(res.message);
    }
    onSent();
  });

  fill = (v) => {
    endpoint.value = v.mspaceEndpoint || '';
    username.value = v.mspaceUsername || '';
    sender.value = v.mspaceSenderId || '';
    method.value = METHODS.some((m) => m.value === v.mspaceMethod) ? v.mspaceMethod : 'POST_JSON';
    apiKey.set(Boolean(v.mspaceApiKeyConfigured), v.mspaceApiKeyMask);
    channel = v.defaultSmsChannel === 'modem' ? 'modem' : 'mspace';
    setSegmented(channelGroup, channel);
    provider.fill(v);
  };
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const problem = provider.problem();
    if (problem) return errors.show(problem);
    const body = { ...provider.body(), defaultSmsChannel: channel };
    if (provider.provider === 'mspace') {
      Object.assign(body, { mspaceEndpoint: endpoint.value, mspaceUsername: username.value, mspaceSenderId: sender.value,
        mspaceMethod: method.value, mspaceApiKey: apiKey.value() });
    }
    const view = await saveSettings(body, save, errors);
    if (view) fill(view);
  });
  return { el: sectionCard('sms', 'SMS gateway', 'comment', form, testForm), fill, saveButtons: [save], actionButtons: [testBtn] };
}
