// The add-or-edit dialogs of a staff account and of a role. A PIN is only
// ever typed here, never shown: the engine keeps a hash and says whether
// one is set.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { field, textInput, selectInput, withBusy, errorBox } from '../components/form.js';
import { openModal, confirmDialog } from '../components/modal.js';
import { toast } from '../components/toast.js';
import { store } from '../store.js';
import { access } from './session.js';
import { findRole, roleName } from './permissions.js';
import { flagsEditor, screensEditor, tabsEditor } from './permission_editors.js';
import { saveAccess, pinInput, validPin, PIN_RULE, localStamp } from './save.js';

const same = (a, b) => String(a || '').toLowerCase() === String(b || '').toLowerCase();

// The rider a phone account is linked to: none, or one of the depot's
// riders (a former rider stays on the list while an account names him).
function riderSelect(linked) {
  const riders = ((store.state && store.state.riders) || []).filter((r) => r.active || r.id === linked);
  const select = selectInput([{ value: '', label: 'None (not a rider)' }, ...riders.map((r) => ({ value: r.id, label: r.full_name }))], { name: 'rider' });
  select.value = riders.some((r) => r.id === linked) ? String(linked) : '';
  return select;
}

function suggestUsername(name) {
  return String(name || '').toLowerCase().normalize('NFD').replace(/[^a-z0-9]+/g, '.').replace(/^\.+|\.+$/g, '').slice(0, 24);
}

// The dialog's form: fields, the engine's refusal shown in place, and the
// save button kept busy while the engine answers.
function dialogForm({ title, wide, fields, saveLabel, extraActions = [], submit }) {
  const errors = errorBox();
  const save = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ` ${saveLabel}`);
  const form = h('form', { class: 'stack', novalidate: true, autocomplete: 'off' },
    ...fields, errors.el,
    h('div', { class: 'form-actions' }, ...extraActions,
      h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.dismiss() }, 'Cancel'), save));
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    errors.clear();
    const outcome = await withBusy(save, 'Saving\u2026', submit);
    if (outcome && outcome.error) {
      errors.show(outcome.error);
      errors.el.scrollIntoView({ block: 'nearest' });
      return;
    }
    if (outcome && outcome.done) {
      modal.close();
      toast(outcome.done);
    }
  });
  const modal = openModal({ title, body: form, wide });
  return { modal, errors };
}

// user: the account to edit, or null for a new one.
export function openUserForm(user) {
  const cfg = access.config;
  const isNew = !user;
  const v = user || { name: '', username: '', roleId: 'cashier', active: true, useCustomPermissions: false, hasPin: false };
  const name = textInput({ name: 'name', value: v.name || '', autocapitalize: 'words', required: true, placeholder: 'e.g. Jane Wanjiru' });
  const username = textInput({ name: 'username', value: v.username || '', autocapitalize: 'none', spellcheck: 'false', placeholder: 'e.g. jane' });
  let usernameTouched = !isNew;
  username.addEventListener('input', () => { usernameTouched = true; });
  name.addEventListener('input', () => { if (!usernameTouched) username.value = suggestUsername(name.value); });
  const role = selectInput(cfg.roles.map((r) => ({ value: r.id, label: r.name || r.id })), { name: 'role' });
  role.value = (findRole(cfg, v.roleId) || cfg.roles[0] || {}).id || '';
  const roleNote = h('div', { class: 'hint' });
  const rider = riderSelect(Number(v.riderId) || 0);
  const pin = pinInput({ name: 'pin', placeholder: v.hasPin ? 'Unchanged' : '4 to 8 digits' });
  const pin2 = pinInput({ name: 'pin_repeat' });
  const pinState = v.hasPin
    ? h('span', { class: 'badge badge-ok' }, icon('key'), ' PIN set')
    : h('span', { class: 'badge badge-warn' }, 'No PIN yet');
  const activeBox = h('input', { type: 'checkbox', name: 'active', checked: v.active !== false });
  const custom = h('input', { type: 'checkbox', name: 'custom', checked: v.useCustomPermissions === true });
  const customBox = h('div', { class: 'stack custom-perms' });
  let editors = null;

  function roleDefaults() {
    const r = findRole(cfg, role.value) || {};
    return { actions: r.actions || {}, views: r.allowedViews || [], tabs: r.allowedSuiteTabs || [] };
  }
  function buildEditors(from) {
    editors = { flags: flagsEditor(from.actions), screens: screensEditor(from.views), tabs: tabsEditor(from.tabs) };
    mount(customBox, editors.flags.el, editors.screens.el, editors.tabs.el);
  }
  function syncCustom() {
    customBox.hidden = !custom.checked;
    if (custom.checked && !editors) {
      buildEditors(v.useCustomPermissions === true
        ? { actions: v.actions || {}, views: v.allowedViews || [], tabs: v.allowedSuiteTabs || [] }
        : roleDefaults());
    }
  }
  function syncRole() {
    const r = findRole(cfg, role.value);
    roleNote.textContent = r ? r.description || '' : '';
  }
  const roleField = field('Role', role);
  roleField.appendChild(roleNote);
  custom.addEventListener('change', syncCustom);
  role.addEventListener('change', syncRole);
  syncCustom();
  syncRole();

  function check() {
    const n = name.value.trim();
    const u = username.value.trim();
    if (!n) return 'Type the person\u2019s name.';
    if (!u) return 'Type a user name for signing in.';
    if (/\s/.test(u)) return 'A user name cannot contain spaces.';
    const clash = access.config.users.find((o) => (!user || o.id !== user.id) && (same(o.username, u) || same(o.id, u)));
    if (clash) return `The user name \u201c${u}\u201d is already used by ${clash.name || clash.username}.`;
    if (pin.value || pin2.value || isNew) {
      if (!validPin(pin.value)) return isNew ? `Set a PIN for signing in. ${PIN_RULE}` : PIN_RULE;
      if (pin.value !== pin2.value) return 'The two PINs differ. Type the same PIN twice.';
    }
    return '';
  }

  async function submit() {
    const problem = check();
    if (problem) return { error: problem };
    const defaults = roleDefaults();
    const own = custom.checked && editors;
    const account = {
      ...(user || { id: '', createdAt: localStamp() }),
      name: name.value.trim(),
      username: username.value.trim(),
      roleId: role.value,
      active: activeBox.checked,
      useCustomPermissions: custom.checked,
      allowedViews: own ? editors.screens.value() : defaults.views,
      allowedSuiteTabs: own ? editors.tabs.value() : defaults.tabs,
      actions: own ? editors.flags.value() : { ...defaults.actions },
    };
    if (pin.value) account.pin = pin.value;
    // No link is no member at all, as an account was before links existed.
    const linkRider = (o) => {
      const copy = { ...o };
      if (rider.value) copy.riderId = Number(rider.value);
      else delete copy.riderId;
      return copy;
    };
    // The list as the engine last gave it, in case it changed meanwhile.
    const now = access.config.users;
    const users = isNew ? [...now, linkRider(account)] : now.map((o) => (o.id === user.id ? linkRider({ ...o, ...account }) : o));
    const changes = [];
    if (!isNew && !same(user.roleId, account.roleId)) changes.push(`role ${roleName(cfg, account.roleId)}`);
    if (!isNew && pin.value) changes.push('PIN changed');
    if (!isNew && (user.active !== false) !== account.active) changes.push(account.active ? 'reactivated' : 'suspended');
    const note = isNew
      ? `Added staff account ${account.name} (${roleName(cfg, account.roleId)})`
      : `Updated staff account ${account.name}${changes.length ? ` (${changes.join(', ')})` : ''}`;
    const res = await saveAccess({ users }, note);
    if (!res.ok) return { error: res.error };
    return { done: isNew ? `${account.name} can now sign in as \u201c${account.username}\u201d.` : `${account.name} saved.` };
  }

  dialogForm({
    title: isNew ? 'Add staff' : `Edit ${v.name || v.username}`,
    wide: true,
    saveLabel: isNew ? 'Add staff' : 'Save changes',
    submit,
    fields: [
      h('div', { class: 'row-2' }, field('Name', name), field('User name', username, { hint: 'Used to sign in; letters, digits and dots.' })),
      roleField,
      field('Rider', rider, { hint: 'A rider signing in lands on his own drops and can act for no other rider.' }),
      h('fieldset', { class: 'perm-group pin-group' },
        h('legend', null, isNew ? 'PIN' : 'Change PIN ', isNew ? null : pinState),
        h('div', { class: 'row-2' }, field(isNew ? 'PIN' : 'New PIN', pin), field('Repeat the PIN', pin2)),
        h('p', { class: 'hint' }, v.hasPin
          ? 'The current PIN is never shown. Leave both boxes empty to keep it.'
          : '4 to 8 digits. Tell the person their PIN in private.')),
      h('label', { class: 'check' }, activeBox, ' Can sign in (untick to suspend this account)'),
      h('label', { class: 'check' }, custom, ' Own permissions for this person instead of the role\u2019s'),
      customBox,
    ],
  });
  if (!isNew) name.focus();
}

// Quick suspend or reactivate from the staff list; resolves the engine's answer.
export async function setUserActive(user, active) {
  const users = access.config.users.map((o) => (o.id === user.id ? { ...o, active } : o));
  return saveAccess({ users }, `${active ? 'Reactivated' : 'Suspended'} staff account ${user.name || user.username}`);
}

function roleId(name, roles) {
  const base = `role-${String(name).toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '') || 'custom'}`;
  let id = base;
  for (let i = 2; roles.some((r) => same(r.id, id)); i += 1) id = `${base}-${i}`;
  return id;
}

// role: the role to edit, or null for a new one.
export function openRoleForm(role) {
  const cfg = access.config;
  const isNew = !role;
  const v = role || { name: '', description: '', isSystem: false, fullAccess: false, allowedViews: ['0'], allowedSuiteTabs: [], actions: { canPrint: true } };
  const name = textInput({ name: 'role_name', value: v.name || '', required: true, placeholder: 'e.g. Night shift' });
  const description = textInput({ name: 'description', value: v.description || '', placeholder: 'One line on what this role is for' });
  const flags = flagsEditor(v.actions || {});
  const screens = screensEditor(v.allowedViews || []);
  const tabs = tabsEditor(v.allowedSuiteTabs || []);
  const holders = cfg.users.filter((u) => role && same(u.roleId, role.id));
  const extraActions = [];
  let dialog = null;
  if (!isNew && !v.isSystem) {
    extraActions.push(h('button', {
      type: 'button', class: 'btn btn-ghost btn-danger-text', onClick: async () => {
        if (holders.length) {
          dialog.errors.show(`${holders.map((u) => u.name).join(', ')} ${holders.length === 1 ? 'holds' : 'hold'} this role. Give them another role first.`);
          return;
        }
        const ok = await confirmDialog({ title: 'Remove role', message: `Remove the role \u201c${v.name}\u201d?`, confirmLabel: 'Remove role', danger: true });
        if (!ok) return;
        const res = await saveAccess({ roles: access.config.roles.filter((r) => !same(r.id, role.id)) }, `Removed role ${v.name}`);
        if (!res.ok) {
          dialog.errors.show(res.error);
          return;
        }
        dialog.modal.close();
        toast(`Role \u201c${v.name}\u201d removed.`);
      },
    }, icon('trash'), ' Remove role'));
  }
  dialog = dialogForm({
    title: isNew ? 'Add a role' : `Edit role: ${v.name}`,
    wide: true,
    saveLabel: isNew ? 'Add role' : 'Save role',
    extraActions,
    fields: [
      h('div', { class: 'row-2' }, field('Role name', name), field('Description', description)),
      holders.length ? h('p', { class: 'hint' }, `Held by ${holders.map((u) => u.name).join(', ')}. Their own permissions, where set, stay as they are.`) : null,
      flags.el, screens.el, tabs.el,
    ],
    submit: async () => {
      if (!name.value.trim()) return { error: 'Type a name for the role.' };
      const updated = {
        id: isNew ? roleId(name.value.trim(), access.config.roles) : role.id,
        name: name.value.trim(),
        description: description.value.trim(),
        isSystem: v.isSystem === true,
        fullAccess: v.fullAccess === true,
        allowedViews: screens.value(),
        allowedSuiteTabs: tabs.value(),
        actions: flags.value(),
      };
      const now = access.config.roles;
      const roles = isNew ? [...now, updated] : now.map((r) => (same(r.id, role.id) ? { ...r, ...updated } : r));
      const res = await saveAccess({ roles }, `${isNew ? 'Added' : 'Updated'} role ${updated.name}`);
      if (!res.ok) return { error: res.error };
      return { done: `Role \u201c${updated.name}\u201d saved.` };
    },
  });
}
