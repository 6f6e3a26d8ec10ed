// Refill reminders and the cylinder register on the engine.
import { request } from './api.js';

const days = (n) => (n == null || n === '' ? '' : `?days=${encodeURIComponent(n)}`);

export const careApi = {
  reminderSettings: () => request('GET', '/api/reminders/settings', undefined, { quiet: true }),
  saveReminderSettings: (body) => request('POST', '/api/reminders/settings', body),
  due: (n) => request('GET', `/api/reminders/due${days(n)}`),
  stops: () => request('GET', '/api/reminders/stop'),
  setStop: (phone, stop, note) => request('POST', '/api/reminders/stop', { customer_phone: phone, stop, note }),
  runNow: () => request('POST', '/api/reminders/run'),
  report: (n) => request('GET', `/api/reminders/report${days(n)}`),
  registerSettings: () => request('GET', '/api/cylinder-register/settings', undefined, { quiet: true }),
  saveRegisterSettings: (body) => request('POST', '/api/cylinder-register/settings', body),
  register: (q) => request('GET', `/api/cylinder-register?q=${encodeURIComponent(q || '')}`),
  retestDue: (n) => request('GET', `/api/cylinder-register/retest-due${days(n)}`),
  setRetest: (serial, date) => request('POST', '/api/cylinder-register/retest', { cylinder_serial: serial, retest_due: date }),
};
