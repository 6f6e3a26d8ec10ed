// Refill reminders and the cylinder register, the owner's screen: the
// reminder choices, who is due, the stop list and what the reminders did;
// the licence and brands, the cylinders seen and those due for re-test.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { field, textInput, numberInput, selectInput, withBusy, errorBox } from '../components/form.js';
import { dataTable, badge } from '../components/table.js';
import { toast } from '../components/toast.js';
import { careApi } from '../refill_care_api.js';

const STATUS_TONE = { sent: 'ok', failed: 'danger', skipped: 'neutral' };

function remindersPanel() {
  const enabled = h('input', { type: 'checkbox', name: 'reminders_enabled' });
  const channel = selectInput([{ value: 'sms', label: 'SMS' }, { value: 'whatsapp', label: 'WhatsApp' }], { name: 'reminder_channel' });
  const text = h('textarea', { class: 'input', name: 'reminder_template', rows: 3, maxlength: 480 });
  const daysAhead = numberInput({ name: 'days_ahead', inputmode: 'numeric', value: '2' });
  const errors = errorBox();
  const lastRun = h('p', { class: 'hint' });
  const save = h('button', { type: 'submit', class: 'btn btn-primary', 'data-action': 'save-reminders' }, icon('check'), ' Save reminders');
  const runNow = h('button', { type: 'button', class: 'btn', 'data-action': 'run-reminders' }, icon('send'), ' Send due reminders now');
  const dueBody = h('div', { class: 'due-list' });
  const stopPhone = textInput({ type: 'tel', name: 'stop_phone', placeholder: '07xx xxx xxx' });
  const stopNote = textInput({ name: 'stop_note', placeholder: 'e.g. replied STOP' });
  const stopBody = h('div', { class: 'stop-list' });
  const reportBody = h('div', { class: 'reminder-report' });

  function fill(s) {
    enabled.checked = Boolean(s.enabled);
    channel.value = s.channel;
    text.value = s.template;
    daysAhead.value = String(s.days_ahead);
    lastRun.textContent = s.last_run_on ? `Last daily run: ${s.last_run_on}.` : 'No daily run yet.';
  }

  async function loadDue() {
    const res = await careApi.due(daysAhead.value.trim());
    if (!res.ok) return mount(dueBody, h('p', { class: 'error-text', role: 'alert' }, res.error));
    mount(dueBody, dataTable({
      caption: `Due within ${res.data.days} day(s)`,
      columns: [
        { label: 'Customer', cell: (d) => d.customer_name },
        { label: 'Phone', cell: (d) => d.customer_phone },
        { label: 'Item', cell: (d) => d.cylinder_name },
        { label: 'Last refill', cell: (d) => d.last_refill_at.slice(0, 10) },
        { label: 'Every', num: true, cell: (d) => `${d.interval_days} days` },
        { label: 'Due on', cell: (d) => d.due_on },
        { label: '', cell: (d) => (d.stopped ? badge('stopped', 'neutral')
          : h('button', { type: 'button', class: 'btn btn-ghost btn-sm', onClick: () => setStop(d.customer_phone, true, 'asked at the counter') }, icon('ban'), ' Stop')) },
      ],
      rows: res.data.items,
      rowClass: () => 'due-row',
      empty: h('p', { class: 'muted' }, 'Nobody is due in those days. A customer needs at least two refills of an item to be predicted.'),
    }));
  }

  async function loadStops() {
    const res = await careApi.stops();
    if (!res.ok) return mount(stopBody, h('p', { class: 'error-text', role: 'alert' }, res.error));
    mount(stopBody, dataTable({
      caption: 'Customers who asked for no reminders',
      columns: [
        { label: 'Phone', cell: (s) => s.customer_phone },
        { label: 'Note', cell: (s) => s.note },
        { label: 'Noted', cell: (s) => `${s.updated_at.slice(0, 16)}${s.updated_by ? ` by ${s.updated_by}` : ''}` },
        { label: '', cell: (s) => h('button', { type: 'button', class: 'btn btn-ghost btn-sm', onClick: () => setStop(s.customer_phone, false, '') }, icon('undo'), ' Remind again') },
      ],
      rows: res.data.items,
      rowClass: () => 'stop-row',
      empty: h('p', { class: 'muted' }, 'Nobody is on the stop list.'),
    }));
  }

  async function loadReport() {
    const res = await careApi.report(30);
    if (!res.ok) return mount(reportBody, h('p', { class: 'error-text', role: 'alert' }, res.error));
    const r = res.data;
    mount(reportBody,
      h('p', { class: 'report-figures' }, `Last 30 days: ${r.sent} sent, ${r.worked} followed by a refill, ${r.failed} failed, ${r.skipped} skipped.`),
      dataTable({
        caption: 'Reminders of the last 30 days',
        columns: [
          { label: 'When', cell: (e) => e.created_at.slice(0, 16) },
          { label: 'Customer', cell: (e) => `${e.customer_name} (${e.customer_phone})` },
          { label: 'Item', cell: (e) => e.cylinder_name },
          { label: 'Result', cell: (e) => badge(e.status, STATUS_TONE[e.status] || 'neutral') },
          { label: 'Why / what followed', cell: (e) => (e.worked ? `Refilled: ${e.worked_order_no}` : e.reason) },
        ],
        rows: r.items,
        rowClass: () => 'log-row',
        empty: h('p', { class: 'muted' }, 'No reminder yet.'),
      }));
  }

  async function setStop(phone, stop, note) {
    const res = await careApi.setStop(phone, stop, note);
    if (!res.ok) return toast(res.error, 'error');
    toast(stop ? `${phone}: no more reminders.` : `${phone} will be reminded again.`);
    await Promise.all([loadStops(), loadDue()]);
  }

  const form = h('form', { class: 'stack', novalidate: true, 'aria-label': 'Reminder settings' },
    h('label', { class: 'check' }, enabled, ' Send refill reminders'),
    h('div', { class: 'row-2' }, field('Channel', channel, { hint: 'Sent through the SMS or WhatsApp service set up under Integrations.' }),
      field('Days ahead', daysAhead, { hint: 'Remind this many days before the refill is due.' })),
    field('Message', text, { hint: '{name}, {item} and {phone} (the depot\u2019s phone) are filled in.' }),
    h('p', { class: 'hint' }, 'Sent once per customer per refill, only between 08:00 and 20:00, never to the stop list.'),
    lastRun, errors.el, h('div', { class: 'btn-row' }, save, runNow));
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const res = await withBusy(save, 'Saving\u2026', () => careApi.saveReminderSettings({
      enabled: enabled.checked, channel: channel.value, template: text.value, days_ahead: Number.parseInt(daysAhead.value, 10),
    }));
    if (!res.ok) return errors.show(res.error);
    errors.clear();
    fill(res.data);
    toast('Reminder settings saved.');
    loadDue();
  });
  runNow.addEventListener('click', async () => {
    const res = await withBusy(runNow, 'Sending\u2026', () => careApi.runNow());
    if (!res.ok) return toast(res.error, 'error');
    toast(`${res.data.sent} sent, ${res.data.failed} failed, ${res.data.skipped} skipped.`);
    loadReport();
  });
  const stopForm = h('form', { class: 'row-3 stop-form', novalidate: true, 'aria-label': 'Stop reminders to a customer' },
    field('Customer phone', stopPhone), field('Note', stopNote),
    h('div', { class: 'field' }, h('span', { class: 'label' }, '\u00a0'),
      h('button', { type: 'submit', class: 'btn' }, icon('ban'), ' Stop reminders')));
  stopForm.addEventListener('submit', async (e) => {
    e.preventDefault();
    await setStop(stopPhone.value.trim(), true, stopNote.value.trim());
    stopPhone.value = '';
    stopNote.value = '';
  });

  const el = h('section', { class: 'card stack', 'aria-label': 'Refill reminders' },
    h('h2', null, icon('bell'), ' Refill reminders'), form,
    h('h3', null, 'Who is due'), dueBody,
    h('h3', null, 'Stop list'), stopForm, stopBody,
    h('h3', null, 'What the reminders did'), reportBody);

  async function load() {
    const res = await careApi.reminderSettings();
    if (!res.ok) return mount(dueBody, h('p', { class: 'error-text', role: 'alert' }, res.error));
    fill(res.data);
    await Promise.all([loadDue(), loadStops(), loadReport()]);
  }
  return { el, load };
}

function registerPanel() {
  const licence = textInput({ name: 'licence_no', placeholder: 'e.g. EPRA/LPG/1234' });
  const brands = textInput({ name: 'authorised_brands', placeholder: 'e.g. K-Gas, Total' });
  const require = h('input', { type: 'checkbox', name: 'require_serial_seal' });
  const errors = errorBox();
  const save = h('button', { type: 'submit', class: 'btn btn-primary', 'data-action': 'save-register' }, icon('check'), ' Save register settings');
  const search = textInput({ name: 'register_q', placeholder: 'Serial, brand, customer or phone', 'data-search': '' });
  const listBody = h('div', { class: 'register-list' });
  const retestDays = numberInput({ name: 'retest_days', inputmode: 'numeric', value: '30' });
  const retestBody = h('div', { class: 'retest-list' });
  const retestSerial = textInput({ name: 'retest_serial', placeholder: 'Serial' });
  const retestDate = h('input', { type: 'date', class: 'input', name: 'retest_date' });

  const columns = [
    { label: 'Serial', cell: (c) => c.cylinder_serial },
    { label: 'Brand', cell: (c) => (c.swapped_from ? `${c.brand} (swapped from ${c.swapped_from})` : c.brand) },
    { label: 'Last customer', cell: (c) => [c.last_customer_name, c.last_customer_phone].filter(Boolean).join(' \u00b7 ') },
    { label: 'Last refill', cell: (c) => c.last_refill_at.slice(0, 16) },
    { label: 'Seal', cell: (c) => c.seal_no },
    { label: 'Re-test due', cell: (c) => c.retest_due || '\u2014' },
  ];

  async function loadList() {
    const res = await careApi.register(search.value.trim());
    if (!res.ok) return mount(listBody, h('p', { class: 'error-text', role: 'alert' }, res.error));
    mount(listBody, dataTable({ caption: 'Cylinders seen', columns, rows: res.data.items, rowClass: () => 'register-row',
      empty: h('p', { class: 'muted' }, 'No cylinder recorded yet: serials come with refill sales.') }));
  }
  async function loadRetest() {
    const res = await careApi.retestDue(retestDays.value.trim());
    if (!res.ok) return mount(retestBody, h('p', { class: 'error-text', role: 'alert' }, res.error));
    mount(retestBody, dataTable({ caption: `Due for re-test by ${res.data.until}`, columns, rows: res.data.items, rowClass: () => 'retest-row',
      empty: h('p', { class: 'muted' }, 'No cylinder is due for re-test in those days.') }));
  }

  const form = h('form', { class: 'stack', novalidate: true, 'aria-label': 'Register settings' },
    h('div', { class: 'row-2' }, field('Licence number', licence, { hint: 'Printed on every receipt.' }),
      field('Authorised brands', brands, { hint: 'Comma-separated. Items of any other brand cannot be sold.' })),
    h('label', { class: 'check' }, require, ' Require the cylinder serial and seal on every refill'),
    errors.el, h('div', { class: 'btn-row' }, save));
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const res = await withBusy(save, 'Saving\u2026', () => careApi.saveRegisterSettings({
      licence_no: licence.value, authorised_brands: brands.value, require_serial_seal: require.checked,
    }));
    if (!res.ok) return errors.show(res.error);
    errors.clear();
    toast('Register settings saved.');
  });
  search.addEventListener('input', () => loadList());
  retestDays.addEventListener('change', () => loadRetest());
  const retestForm = h('form', { class: 'row-3', novalidate: true, 'aria-label': 'Enter a re-test date' },
    field('Serial', retestSerial), field('Next re-test (from the stamp)', retestDate),
    h('div', { class: 'field' }, h('span', { class: 'label' }, '\u00a0'), h('button', { type: 'submit', class: 'btn' }, icon('calendar'), ' Save date')));
  retestForm.addEventListener('submit', async (e) => {
    e.preventDefault();
    const res = await careApi.setRetest(retestSerial.value.trim(), retestDate.value);
    if (!res.ok) return toast(res.error, 'error');
    toast('Re-test date saved.');
    retestSerial.value = '';
    await Promise.all([loadList(), loadRetest()]);
  });

  const el = h('section', { class: 'card stack', 'aria-label': 'Cylinder register' },
    h('h2', null, icon('qrcode'), ' Cylinder register'), form,
    h('h3', null, 'Cylinders'), field('Search', search), listBody,
    h('h3', null, 'Due for re-test'), h('div', { class: 'row-2' }, field('Within days', retestDays)), retestBody, retestForm);

  async function load() {
    const res = await careApi.registerSettings();
    if (res.ok) {
      licence.value = res.data.licence_no;
      brands.value = res.data.authorised_brands.join(', ');
      require.checked = Boolean(res.data.require_serial_seal);
    }
    await Promise.all([loadList(), loadRetest()]);
  }
  return { el, load };
}

export function refillCareView() {
  const reminders = remindersPanel();
  const register = registerPanel();
  const el = h('div', { class: 'stack refill-care' }, reminders.el, register.el);
  reminders.load();
  register.load();
  return { el, update() {} };
}
