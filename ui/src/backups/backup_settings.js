// The backup settings: automatic runs and their interval, the folders (with
// the cloud-drive folders found on this computer), how many copies to keep,
// the password (set or changed, never shown), notifications and Remote Cloud.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { field, textInput, numberInput, selectInput, withBusy, errorBox } from '../components/form.js';
import { toast } from '../components/toast.js';
import { backupApi } from './backup_api.js';

const INTERVALS = [
  { value: 'hourly', label: 'Every hour' },
  { value: '6hours', label: 'Every 6 hours' },
  { value: 'daily', label: 'Every day' },
  { value: 'weekly', label: 'Every week' },
];

function checkbox(name, label) {
  const input = h('input', { type: 'checkbox', name });
  return { input, el: h('label', { class: 'check' }, input, h('span', null, label)) };
}

// onSaved(statusDoc) after a save the engine accepted.
export function backupSettings({ onSaved }) {
  const enabled = checkbox('enabled', 'Back up automatically');
  const interval = selectInput(INTERVALS, { name: 'interval' });
  const keepCount = numberInput({ name: 'keepCount', inputmode: 'numeric' });
  const localFolder = textInput({ name: 'localFolder', spellcheck: 'false' });
  const networkFolder = textInput({ name: 'networkFolder', spellcheck: 'false', placeholder: 'None' });
  const password = h('input', { type: 'password', class: 'input', name: 'passphrase', autocomplete: 'new-password' });
  const passwordHint = h('span');
  // A new password is typed twice: a slip of the finger would seal every
  // later backup with a password nobody knows.
  const repeat = h('input', { type: 'password', class: 'input', name: 'passphraseRepeat', autocomplete: 'new-password' });
  const repeatField = field('Repeat the backup password', repeat, { hint: 'The same password again, to be sure of it.' });
  // Once a password is saved, changing it or the folders takes that password.
  const current = h('input', { type: 'password', class: 'input', name: 'currentPassphrase', autocomplete: 'current-password' });
  const currentField = field('Current backup password', current,
    { hint: 'Needed to change the password or the backup folders.' });
  const notifications = checkbox('notificationsEnabled', 'Desktop notifications when a backup is saved or fails');
  const remote = checkbox('remoteCloudEnabled', 'Also send every backup to Remote Cloud');
  const cloudEmail = textInput({ name: 'cloudEmail', type: 'email', autocomplete: 'email', placeholder: 'owner@example.com' });
  const drives = h('div', { class: 'chips drive-chips' });
  const errors = errorBox();
  const save = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ' Save backup settings');
  let dirty = false;
  let denied = false;

  function chooseButton(target) {
    const b = h('button', { type: 'button', class: 'btn btn-sm' }, icon('search'), ' Choose\u2026');
    b.addEventListener('click', async () => {
      errors.clear();
      const res = await withBusy(b, 'Waiting\u2026', () => backupApi.pickFolder(target.value.trim()));
      if (res.data && res.data.ok && res.data.path) {
        target.value = res.data.path;
        dirty = true;
      } else if (res.data && res.data.cancelled) {
        toast('No folder chosen. Type the folder\u2019s path instead.', 'info');
      } else if (!res.ok) {
        errors.show(res.error);
      }
    });
    return b;
  }
  const pickers = [chooseButton(localFolder), chooseButton(networkFolder)];

  const form = h('form', { class: 'card stack backup-settings', novalidate: true, 'aria-labelledby': 'backup-settings-title' },
    h('h2', { id: 'backup-settings-title' }, icon('settings'), ' Backup settings'),
    h('div', { class: 'row-2' },
      h('div', { class: 'field' }, h('span', { class: 'label' }, 'Automatic backups'), enabled.el,
        h('div', { class: 'hint' }, 'The engine backs up on its own while it runs, and catches up on a missed run when it starts.')),
      field('How often', interval)),
    h('div', { class: 'row-2' },
      h('div', { class: 'field' }, h('label', { for: 'backup-local' }, 'Backup folder on this device'),
        h('div', { class: 'folder-row' }, localFolder, pickers[0])),
      field('Copies to keep in each folder', keepCount, { hint: 'Between 3 and 365; the oldest are removed.' })),
    h('div', { class: 'field' }, h('label', { for: 'backup-shared' }, 'Drive / shared folder'),
      h('div', { class: 'folder-row' }, networkFolder, pickers[1]),
      drives,
      h('div', { class: 'hint' }, 'A second copy of every backup, e.g. in a Google Drive, OneDrive or Dropbox folder, or a USB disk. Leave empty for none.')),
    field('Backup password', password, { hint: passwordHint }),
    repeatField,
    currentField,
    h('div', { class: 'stack' }, notifications.el, remote.el),
    field('Remote Cloud account e-mail', cloudEmail, { hint: 'Optional: without one, remote copies belong to this computer.' }),
    errors.el,
    h('div', { class: 'form-actions' }, save));
  localFolder.id = 'backup-local';
  networkFolder.id = 'backup-shared';
  form.addEventListener('input', () => { dirty = true; });
  form.addEventListener('change', () => { dirty = true; });
  password.addEventListener('input', () => { repeatField.hidden = !password.value; });

  function fill(doc) {
    const c = doc.config || {};
    enabled.input.checked = c.enabled === true;
    interval.value = INTERVALS.some((i) => i.value === c.interval) ? c.interval : 'daily';
    keepCount.value = String(c.keepCount ?? 30);
    localFolder.value = c.localFolder || '';
    networkFolder.value = c.networkFolder || '';
    password.value = '';
    repeat.value = '';
    repeatField.hidden = true;
    current.value = '';
    currentField.hidden = !c.passphraseConfigured;
    password.placeholder = c.passphraseConfigured ? 'Saved \u2014 type a new one to change it' : 'At least 4 characters';
    passwordHint.textContent = c.passphraseConfigured
      ? 'A password is saved; it is never shown. Backups made with the old password still need the old one.'
      : 'Seals every backup; at least 4 characters. Write it down somewhere safe: a backup cannot be opened without it.';
    notifications.input.checked = c.notificationsEnabled !== false;
    remote.input.checked = c.remoteCloudEnabled === true;
    cloudEmail.value = c.cloudEmail || '';
    const found = Array.isArray(doc.detectedDrives) ? doc.detectedDrives : [];
    mount(drives, found.map((d) => h('button', { type: 'button', class: 'chip', title: d.path, disabled: denied,
      onClick: () => { networkFolder.value = d.path; dirty = true; } }, icon('upload'), ` Use ${d.name}`)));
    dirty = false;
  }

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const keep = Number(keepCount.value.trim());
    if (!Number.isInteger(keep)) return errors.show('Enter how many copies to keep as a whole number, e.g. 30.');
    if (password.value && password.value !== repeat.value) {
      repeat.focus();
      return errors.show('The two backup passwords are not the same. Type the new password again in both boxes.');
    }
    errors.clear();
    const body = {
      enabled: enabled.input.checked, interval: interval.value, keepCount: keep,
      localFolder: localFolder.value, networkFolder: networkFolder.value,
      notificationsEnabled: notifications.input.checked, remoteCloudEnabled: remote.input.checked, cloudEmail: cloudEmail.value,
    };
    if (password.value.trim()) body.passphrase = password.value;
    if (current.value.trim()) body.currentPassphrase = current.value;
    const res = await withBusy(save, 'Saving\u2026', () => backupApi.saveSettings(body));
    if (!res.ok) return errors.show(res.error);
    toast('Backup settings saved.');
    fill(res.data);
    onSaved(res.data);
  });

  return {
    el: form,
    // A reload leaves what the owner is typing alone.
    update(doc) {
      if (!dirty) fill(doc);
    },
    deny(reason) {
      denied = Boolean(reason);
      for (const control of form.querySelectorAll('input, select, button')) control.disabled = denied;
      if (reason) save.title = reason;
      else save.removeAttribute('title');
    },
  };
}
