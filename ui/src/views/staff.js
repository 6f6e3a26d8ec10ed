// Staff & roles: Staff Access on or off and how the workstation locks, the
// staff accounts, and the roles with what each may do.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { withBusy, errorBox } from '../components/form.js';
import { confirmDialog } from '../components/modal.js';
import { dataTable, badge } from '../components/table.js';
import { toast } from '../components/toast.js';
import { access } from '../access/session.js';
import { store, riderById } from '../store.js';
import { avatar } from '../access/avatar.js';
import { ACTION_FLAGS, roleName } from '../access/permissions.js';
import { screensSummary } from '../access/permission_editors.js';
import { saveAccess } from '../access/save.js';
import { openUserForm, openRoleForm, setUserActive } from '../access/staff_forms.js';
import { openTurnOn, lockMinutesSelect } from '../access/turn_on.js';

const SHORT_FLAGS = {
  canCreate: 'Record', canEdit: 'Change', canDelete: 'Delete', canExport: 'Export', canPrint: 'Print',
  canViewFinancials: 'Money', canManageSettings: 'Settings', canManageUsers: 'Staff', canApproveCorrections: 'Approve',
};

function statusCard(errors) {
  const cfg = access.config;
  if (!cfg.enabled) {
    return h('section', { class: 'card access-status access-off', 'aria-labelledby': 'access-title' },
      h('div', { class: 'access-status-icon', 'aria-hidden': 'true' }, icon('shield')),
      h('div', { class: 'access-status-text' },
        h('h2', { id: 'access-title' }, 'Staff Access is off'),
        h('p', { class: 'muted' }, 'Anyone who opens this interface on the depot network can use every screen, see the money and change the settings. Turn Staff Access on to give each person their own PIN and a role that fits their work.')),
      h('div', { class: 'access-status-actions' },
        h('button', { type: 'button', class: 'btn btn-primary btn-lg', onClick: openTurnOn }, icon('shield'), ' Turn on Staff Access')));
  }
  const requireOnStart = h('input', { type: 'checkbox', name: 'require_login', checked: cfg.requireLoginOnStart });
  const lockAfter = lockMinutesSelect(cfg.autoLockMinutes, { name: 'auto_lock', 'aria-label': 'Lock the screen' });
  const save = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), ' Save');
  const turnOff = h('button', { type: 'button', class: 'btn btn-ghost btn-danger-text' }, icon('ban'), ' Turn off Staff Access');
  const form = h('form', { class: 'access-switches', novalidate: true },
    h('label', { class: 'check' }, requireOnStart, ' Ask for a PIN whenever the interface opens'),
    h('div', { class: 'field' }, h('span', { class: 'label' }, 'Lock the screen'), lockAfter),
    h('div', { class: 'form-actions form-actions-start' }, save, turnOff));
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    errors.clear();
    const minutes = Number(lockAfter.value);
    const res = await withBusy(save, 'Saving\u2026', () => saveAccess({ requireLoginOnStart: requireOnStart.checked, autoLockMinutes: minutes },
      `Sign-in on start ${requireOnStart.checked ? 'on' : 'off'}, automatic lock ${minutes ? `after ${minutes} min` : 'off'}`));
    if (!res.ok) return errors.show(res.error);
    toast('Locking saved.');
  });
  turnOff.addEventListener('click', async () => {
    const ok = await confirmDialog({
      title: 'Turn off Staff Access',
      message: 'Anyone on the depot network will be able to use every screen without signing in. Staff accounts, PINs and roles are kept for when you turn it on again.',
      confirmLabel: 'Turn off', danger: true,
    });
    if (!ok) return;
    errors.clear();
    const res = await saveAccess({ enabled: false }, 'Turned off Staff Access');
    if (!res.ok) return errors.show(res.error);
    toast('Staff Access is off.');
  });
  const me = access.user;
  return h('section', { class: 'card access-status access-on', 'aria-labelledby': 'access-title' },
    h('div', { class: 'access-status-icon', 'aria-hidden': 'true' }, icon('lock')),
    h('div', { class: 'access-status-text' },
      h('h2', { id: 'access-title' }, 'Staff Access is on ', badge('On', 'ok')),
      h('p', { class: 'muted' }, 'Everyone signs in with their own PIN, and each role sees only its screens.',
        me ? ` You are signed in as ${me.name}.` : '')),
    form);
}

// The rider whose phone an account is, under its role.
function riderLine(user) {
  const id = Number(user.riderId) || 0;
  if (!id) return null;
  const rider = store.state ? riderById(store.state, id) : null;
  return h('div', { class: 'muted small', dataset: { rider: id } }, icon('truck'), ` Rider: ${rider ? rider.full_name : `no. ${id}`}`);
}

function staffCard(errors) {
  const cfg = access.config;
  const me = access.user;
  const rows = cfg.users;
  async function toggle(user, button) {
    errors.clear();
    const active = user.active === false;
    const res = await withBusy(button, active ? 'Reactivating\u2026' : 'Suspending\u2026', () => setUserActive(user, active));
    if (!res.ok) {
      errors.show(res.error);
      errors.el.scrollIntoView({ block: 'nearest' });
      return;
    }
    toast(`${user.name} ${active ? 'can sign in again' : 'is suspended'}.`);
  }
  return h('section', { class: 'card', 'aria-labelledby': 'staff-title' },
    h('div', { class: 'card-head' }, h('h2', { id: 'staff-title' }, icon('staff'), ' Staff'),
      h('button', { type: 'button', class: 'btn btn-primary', onClick: () => openUserForm(null) }, icon('user-plus'), ' Add staff')),
    errors.el,
    dataTable({
      caption: 'Staff accounts', rows,
      rowClass: (u) => (u.active === false ? 'row-muted' : ''),
      columns: [
        { label: 'Name', cell: (u) => h('div', { class: 'person' }, avatar(u, 36), h('div', null,
          h('strong', null, u.name || u.username), me && me.id === u.id ? h('span', { class: 'muted small' }, ' (you)') : null,
          h('div', { class: 'muted small' }, `@${u.username || ''}`))) },
        { label: 'Role', cell: (u) => [roleName(cfg, u.roleId), u.useCustomPermissions === true ? h('div', null, badge('Own permissions', 'info')) : null, riderLine(u)] },
        { label: 'PIN', cell: (u) => (u.hasPin ? badge('Set', 'ok') : badge('Not set', 'warn')) },
        { label: 'Status', cell: (u) => (u.active === false ? badge('Suspended', 'danger') : badge('Active', 'ok')) },
        { label: 'Since', cell: (u) => String(u.createdAt || '').slice(0, 10) },
        { label: '', className: 'actions', cell: (u) => h('div', { class: 'row-actions' },
          h('button', { type: 'button', class: 'btn btn-sm', 'aria-label': `Edit ${u.name}`, onClick: () => openUserForm(u) }, icon('edit'), ' Edit'),
          h('button', { type: 'button', class: 'btn btn-sm btn-ghost', 'aria-label': `${u.active === false ? 'Reactivate' : 'Suspend'} ${u.name}`,
            onClick: (e) => toggle(u, e.currentTarget) }, icon(u.active === false ? 'check' : 'ban'), u.active === false ? ' Reactivate' : ' Suspend')) },
      ],
    }));
}

function rolesCard() {
  const cfg = access.config;
  const holders = (role) => cfg.users.filter((u) => String(u.roleId).toLowerCase() === String(role.id).toLowerCase()).length;
  return h('section', { class: 'card', 'aria-labelledby': 'roles-title' },
    h('div', { class: 'card-head' }, h('h2', { id: 'roles-title' }, icon('shield'), ' Roles'),
      h('button', { type: 'button', class: 'btn', onClick: () => openRoleForm(null) }, icon('plus'), ' Add role')),
    h('p', { class: 'hint' }, 'A role says which screens its holders see and what they may do. The engine refuses anything a role does not allow, whatever screen it comes from.'),
    dataTable({
      caption: 'Roles', rows: cfg.roles,
      columns: [
        { label: 'Role', cell: (r) => [h('strong', null, r.name || r.id), h('div', { class: 'muted small role-desc' }, r.description || '')] },
        { label: 'Screens', cell: (r) => (r.fullAccess ? 'Every screen' : screensSummary(r.allowedViews)) },
        { label: 'May', cell: (r) => h('div', { class: 'flag-chips' }, ACTION_FLAGS.map((f) => {
          const on = r.fullAccess === true || (r.actions && r.actions[f.key] === true);
          return h('span', { class: `flag-chip${on ? ' flag-on' : ''}`, title: `${f.label}: ${on ? 'yes' : 'no'}` },
            on ? icon('check') : icon('close'), ` ${SHORT_FLAGS[f.key]}`);
        })) },
        { label: 'Staff', num: true, cell: (r) => String(holders(r)) },
        { label: '', className: 'actions', cell: (r) => (r.fullAccess === true
          ? h('span', { class: 'muted small' }, 'Always full access')
          : h('button', { type: 'button', class: 'btn btn-sm', 'aria-label': `Edit role ${r.name}`, onClick: () => openRoleForm(r) }, icon('edit'), ' Edit')) },
      ],
    }));
}

export function staffView() {
  const el = h('div', { class: 'staff stack' });
  const errors = errorBox();
  const statusErrors = errorBox();

  function render() {
    if (!access.config) {
      mount(el, h('p', { class: 'muted' }, h('span', { class: 'spinner' }), ' Reading the staff accounts\u2026'));
      return;
    }
    mount(el, statusCard(statusErrors), statusErrors.el, staffCard(errors), rolesCard());
  }
  const unsubscribe = access.subscribe(render);
  render();
  if (!access.config) access.refresh();
  return { el, update() {}, destroy: unsubscribe };
}
