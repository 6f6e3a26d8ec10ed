// Business details (name, tax PIN, contacts) and team sync between this
// workstation and the depot's other devices.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { api } from '../api.js';
import { appInfo } from '../app_info.js';
import { field, textInput, withBusy, errorBox } from '../components/form.js';
import { toast } from '../components/toast.js';
import { access } from '../access/session.js';

const PROFILE_FIELDS = [
  ['businessName', 'Business name'], ['kraPin', 'Tax PIN (KRA)'], ['phone', 'Phone'], ['email', 'E-mail'], ['address', 'Address'],
];

function profileCard() {
  const errors = errorBox();
  const inputs = Object.fromEntries(PROFILE_FIELDS.map(([name]) => [name, textInput({ name })]));
  const save = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ' Save business details');
  const form = h('form', { class: 'card stack', novalidate: true, 'aria-label': 'Business details' },
    h('h2', null, icon('store'), ' Business details'),
    h('div', { class: 'row-2' }, PROFILE_FIELDS.map(([name, label]) => field(label, inputs[name]))),
    errors.el, h('div', { class: 'form-actions' }, save));
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const body = Object.fromEntries(PROFILE_FIELDS.map(([name]) => [name, inputs[name].value]));
    const res = await withBusy(save, 'Saving\u2026', () => api.saveBusinessProfile(body));
    if (!res.ok) return errors.show(res.error);
    errors.clear();
    toast(res.data.message || 'Saved.');
    appInfo.load({ quiet: true });
  });
  api.businessProfile({ quiet: true }).then((res) => {
    if (!res.ok) return errors.show(res.error);
    for (const [name] of PROFILE_FIELDS) inputs[name].value = String((res.data.profile || {})[name] || '');
    save.disabled = !access.can('canManageSettings');
  });
  return form;
}

function syncCard() {
  const errors = errorBox();
  const room = textInput({ name: 'syncRoomCode', autocapitalize: 'characters', placeholder: 'At least 4 characters' });
  const passkey = textInput({ name: 'syncPasskey', type: 'password', autocomplete: 'new-password' });
  const auto = h('input', { type: 'checkbox', name: 'cloudSyncEnabled' });
  const last = h('p', { class: 'hint', 'aria-live': 'polite' });
  const saveBtn = h('button', { type: 'submit', class: 'btn' }, icon('check'), ' Save');
  const syncBtn = h('button', { type: 'button', class: 'btn btn-primary', 'data-action': 'sync-now' }, icon('refresh'), ' Sync now');
  const form = h('form', { class: 'card stack', novalidate: true, 'aria-label': 'Team sync' },
    h('h2', null, icon('exchange'), ' Team sync'),
    h('p', { class: 'muted' }, 'Devices that share the same sync code and password see one another\u2019s sales.'),
    h('div', { class: 'row-2' }, field('Team sync code', room), field('Team sync password', passkey)),
    h('label', { class: 'check' }, auto, ' Sync automatically every minute'), last, errors.el,
    h('div', { class: 'form-actions' }, saveBtn, syncBtn));
  function render(info) {
    const s = (info && info.integrations) || {};
    if (document.activeElement !== room) room.value = String(s.syncRoomCode || '');
    auto.checked = Boolean(s.cloudSyncEnabled);
    // The password is never shown back; the placeholder says one is kept.
    passkey.placeholder = s.syncPasskeyConfigured ? 'Saved \u2014 type to change' : 'At least 4 characters';
    last.textContent = s.lastCloudSyncAt ? `Last sync: ${s.lastCloudSyncAt}` : 'Not synced yet.';
  }
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const body = { syncRoomCode: room.value, cloudSyncEnabled: auto.checked };
    if (passkey.value.trim()) body.syncPasskey = passkey.value;
    const res = await withBusy(saveBtn, 'Saving\u2026', () => api.saveIntegrations(body));
    if (!res.ok) return errors.show(res.error);
    errors.clear();
    passkey.value = '';
    toast('Team sync settings saved.');
    appInfo.load({ quiet: true });
  });
  syncBtn.addEventListener('click', async () => {
    const res = await withBusy(syncBtn, 'Syncing\u2026', () => api.syncNow({ syncRoomCode: room.value, syncPasskey: passkey.value }));
    if (!res.ok) return errors.show(res.error);
    errors.clear();
    passkey.value = '';
    toast(res.data.message || 'Cloud Sync completed.');
    appInfo.load({ quiet: true });
  });
  const unsubscribe = appInfo.subscribe(render);
  render(appInfo.info);
  return { el: form, destroy: unsubscribe };
}

export function businessView() {
  const sync = syncCard();
  const el = h('div', { class: 'business stack' }, profileCard(), sync.el);
  appInfo.load({ quiet: true });
  return { el, update() {}, destroy: sync.destroy };
}
