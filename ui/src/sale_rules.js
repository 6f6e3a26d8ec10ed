// The counter's own checks on a sale before it goes to the engine: how the
// customer pays, the shape of an M-Pesa code, and sales worth a second look.
import { roundMoney } from './format.js';

// Alt + key picks the payment method from anywhere on the sale screen.
export const PAYMENTS = [
  { value: 'Cash', label: 'Cash', icon: 'cash', key: 'c' },
  { value: 'M-Pesa', label: 'M-Pesa', icon: 'mobile', key: 'm' },
  { value: 'Bank', label: 'Bank', icon: 'bank', key: 'b' },
  { value: 'Credit', label: 'Credit', icon: 'clock', key: 'r' },
];

export function paymentForKey(key) {
  const k = String(key || '').toLowerCase();
  return PAYMENTS.find((p) => p.key === k) || null;
}

export const PAYMENT_MISSING = 'Choose how the customer pays: Cash (Alt+C), M-Pesa (Alt+M), Bank (Alt+B) or Credit (Alt+R).';

// What the engine keeps of a code: letters and digits, upper case.
export function cleanCode(text) {
  return String(text || '').toUpperCase().replace(/[^0-9A-Z]/g, '');
}

// An M-Pesa sale carries the code from the customer's message (10 letters and
// digits) unless the clerk marks that it will follow.
export function mpesaCodeProblem(text, toFollow) {
  if (toFollow) return '';
  const code = String(text || '').trim();
  if (!code) return 'Enter the M-Pesa code from the customer\u2019s message, or tick \u201cCode to follow\u201d.';
  if (!/^[0-9A-Za-z]{10}$/.test(code)) return 'An M-Pesa code is 10 letters and digits, e.g. SJK801001A.';
  return '';
}

// Known orders that already carry this code.
export function ordersWithCode(deliveries, text) {
  const code = cleanCode(text);
  if (code.length < 10) return [];
  return (deliveries || []).filter((d) => cleanCode(d.mpesa_ref) === code);
}

// Change for cash tendered; null when nothing (or nothing readable) was tendered.
export function changeDue(total, tendered) {
  if (tendered == null || !Number.isFinite(tendered)) return null;
  return roundMoney(tendered - total);
}

// Keeps a phone number to the characters a phone number has.
export function phoneChars(text) {
  return String(text || '').replace(/[^0-9+()\s-]/g, '');
}
