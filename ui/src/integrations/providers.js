// The outside services each channel can use, with the keys each one needs.
// Keys marked secret are credentials: entered, never shown back.

const EMAIL_KEYS = [
  { key: 'apiKey', label: 'API key', secret: true, required: true },
  { key: 'fromEmail', label: 'From e-mail', required: true, type: 'email' },
  { key: 'fromName', label: 'From name', hint: 'Defaults to the app name.' },
];
const TWILIO_KEYS = [
  { key: 'accountSid', label: 'Account SID', required: true },
  { key: 'authToken', label: 'Auth token', secret: true, required: true },
  { key: 'fromNumber', label: 'From number', required: true },
];

export const CHANNELS = {
  sms: {
    setting: 'smsProvider', config: 'smsProviderConfig', fallback: 'mspace', title: 'SMS gateway',
    providers: [
      { id: 'mspace', label: 'mSpace Bulk SMS', keys: [] },
      { id: 'africastalking', label: 'Africa\u2019s Talking', keys: [
        { key: 'username', label: 'Username', required: true, hint: '\u201csandbox\u201d uses the test service.' },
        { key: 'apiKey', label: 'API key', secret: true, required: true },
        { key: 'senderId', label: 'Sender ID' }] },
      { id: 'twilio', label: 'Twilio', keys: TWILIO_KEYS },
      { id: 'vonage', label: 'Vonage', keys: [
        { key: 'apiKey', label: 'API key', secret: true, required: true },
        { key: 'apiSecret', label: 'API secret', secret: true, required: true },
        { key: 'senderId', label: 'Sender ID', hint: 'Defaults to the app name.' }] },
      { id: 'clicksend', label: 'ClickSend', keys: [
        { key: 'username', label: 'Username', required: true },
        { key: 'apiKey', label: 'API key', secret: true, required: true }] },
    ],
  },
  email: {
    setting: 'emailProvider', config: 'emailProviderConfig', fallback: 'resend', title: 'E-mail',
    providers: [
      { id: 'resend', label: 'Resend', keys: EMAIL_KEYS },
      { id: 'sendgrid', label: 'SendGrid', keys: EMAIL_KEYS },
      { id: 'brevo', label: 'Brevo', keys: EMAIL_KEYS },
      { id: 'mailgun', label: 'Mailgun', keys: [...EMAIL_KEYS, { key: 'domain', label: 'Mailgun domain', required: true }] },
      { id: 'postmark', label: 'Postmark', keys: EMAIL_KEYS },
    ],
  },
  whatsapp: {
    setting: 'waProvider', config: 'waProviderConfig', fallback: 'direct_wa', title: 'WhatsApp',
    providers: [
      { id: 'direct_wa', label: 'WhatsApp on this device', keys: [], note: 'No account needed: each message opens in WhatsApp on this device.' },
      { id: 'meta_cloud', label: 'WhatsApp Cloud API (Meta)', keys: [
        { key: 'phoneNumberId', label: 'Phone number ID', required: true },
        { key: 'accessToken', label: 'Access token', secret: true, required: true }] },
      { id: 'twilio_wa', label: 'Twilio WhatsApp', keys: TWILIO_KEYS },
      { id: 'ultramsg', label: 'UltraMsg', keys: [
        { key: 'instanceUrl', label: 'Instance URL', required: true, type: 'url' },
        { key: 'accessToken', label: 'Access token', secret: true, required: true }] },
    ],
  },
};

export function providerOf(channel, id) {
  const c = CHANNELS[channel];
  return c.providers.find((p) => p.id === id) || null;
}
