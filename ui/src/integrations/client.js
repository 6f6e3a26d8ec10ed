// The engine's integration routes: settings, messaging, hardware and
// customer payments. Every call answers as request() does ({ok, data, error}).
import { request } from '../api.js';
import { appInfo } from '../app_info.js';

export const integrationsApi = {
  save: (body) => request('POST', '/api/tovani/integrations', body),
  sendSms: (body) => request('POST', '/api/tovani/sms/send', body),
  sendMessage: (body) => request('POST', '/api/tovani/messaging/send', body),
  requestProvider: (body) => request('POST', '/api/tovani/provider-request', body),
  scanHardware: () => request('POST', '/api/tovani/hardware/scan'),
  print: (body) => request('POST', '/api/tovani/hardware/print', body),
  openDrawer: (printerName) => request('POST', '/api/tovani/hardware/cash-drawer', printerName ? { printerName } : {}),
  chargeMpesa: (body) => request('POST', '/api/tovani/customer-paystack/charge', body),
  verifyPaystack: (reference) =>
    request('GET', `/api/tovani/customer-paystack/verify?reference=${encodeURIComponent(reference)}`, undefined, { quiet: true }),
};

// Kenyan numbers as WhatsApp wants them: the country code and the digits.
export function internationalPhoneKE(text) {
  const digits = String(text || '').replace(/\D/g, '');
  if (digits.startsWith('0') && digits.length === 10) return `254${digits.slice(1)}`;
  if (/^[17]\d{8}$/.test(digits)) return `254${digits}`;
  return digits;
}

// Opens WhatsApp with the message typed in, for the clerk to send.
export function openWhatsApp(phone, text) {
  const number = internationalPhoneKE(phone);
  window.open(`https://wa.me/${number}?text=${encodeURIComponent(text)}`, '_blank', 'noopener');
}

// Open the cash drawer on every cash sale: a preference of this workstation.
const DRAWER_KEY = 'tovani.drawer.everyCashSale';
export function drawerOnCashSale() {
  try {
    return localStorage.getItem(DRAWER_KEY) === '1';
  } catch {
    return false;
  }
}
export function setDrawerOnCashSale(on) {
  try {
    localStorage.setItem(DRAWER_KEY, on ? '1' : '0');
  } catch {
    // Storage switched off: the drawer stays a button press.
  }
}

// {ok, message, error} of one send: the engine's own words either way. An
// mSpace answer that no recipient was accepted comes back as not ok, with
// its message as the reason.
function outcome(res, fallback) {
  const data = res.data || {};
  if (res.ok && data.ok !== false) return { ok: true, message: data.message || fallback, data };
  return { ok: false, error: data.error || data.message || res.error, data };
}

// A text to a customer's phone on the configured route: mSpace or the GSM
// modem (both logged), or the chosen SMS provider.
export async function sendCustomerSms(recipient, message) {
  if (!appInfo.info) await appInfo.load({ quiet: true });
  const v = (appInfo.info && appInfo.info.integrations) || {};
  const viaProvider = v.defaultSmsChannel !== 'modem' && (v.smsProvider || 'mspace') !== 'mspace';
  const res = viaProvider
    ? await integrationsApi.sendMessage({ channel: 'sms', recipient, message })
    : await integrationsApi.sendSms({ recipient, message });
  return outcome(res, 'SMS sent.');
}

// A WhatsApp message: through the chosen provider, or WhatsApp itself opened
// with the text typed in when the depot sends from its own phone.
export async function sendCustomerWhatsApp(recipient, message) {
  const res = await integrationsApi.sendMessage({ channel: 'whatsapp', recipient, message });
  const result = outcome(res, 'WhatsApp message sent.');
  if (result.ok && result.data.directWa) openWhatsApp(recipient, message);
  return result;
}
