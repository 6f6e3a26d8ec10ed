// What a staff account may see and do, read from the access document the
// engine hands out. The engine enforces the action flags itself; the screens
// and suite pages are only the interface's to hide.

export const ACTION_FLAGS = [
  { key: 'canCreate', label: 'Record sales & new records', verb: 'record new sales or records' },
  { key: 'canEdit', label: 'Change records', verb: 'change records' },
  { key: 'canDelete', label: 'Delete records', verb: 'delete records' },
  { key: 'canExport', label: 'Export & download', verb: 'export or download data' },
  { key: 'canPrint', label: 'Print', verb: 'print' },
  { key: 'canViewFinancials', label: 'See money totals & reports', verb: 'see money totals and reports' },
  { key: 'canManageSettings', label: 'Change settings', verb: 'change the depot settings' },
  { key: 'canManageUsers', label: 'Manage staff & roles', verb: 'manage staff and roles' },
  { key: 'canApproveCorrections', label: 'Approve voids & returns', verb: 'approve voids and returns' },
];

// The screen markers of the preset roles, as this interface expands them.
export const SCREEN_SETS = {
  __preset_frontdesk__: ['sale', 'shift', 'orders', 'empties', 'dashboard'],
  __preset_finance__: ['dashboard', 'orders', 'riders', 'reports', 'mpesa'],
  0: ['dashboard'],
};

export const SCREEN_CHOICES = [
  { value: '*', label: 'Every screen' },
  { value: '__preset_frontdesk__', label: 'Counter: new sale, shift, orders, empties, dashboard' },
  { value: '__preset_finance__', label: 'Finance: dashboard, orders, riders, reports, M-Pesa' },
  { value: '0', label: 'Dashboard only' },
];

export const SCREENS = [
  { id: 'dashboard', label: 'Dashboard' },
  { id: 'sale', label: 'New sale' },
  { id: 'shift', label: 'Shift' },
  { id: 'orders', label: 'Orders' },
  { id: 'catalogue', label: 'Catalogue' },
  { id: 'riders', label: 'Riders' },
  { id: 'empties', label: 'Empties ledger' },
  { id: 'refills', label: 'Refills' },
  { id: 'reports', label: 'Reports' },
  { id: 'mpesa', label: 'M-Pesa reconciliation' },
  { id: 'settings', label: 'Settings' },
];

// Pages of the suite runtime, governed by allowedSuiteTabs instead.
export const SUITE_TABS = [
  { id: 'customers', label: 'Customers' },
  { id: 'hardware', label: 'Printers & hardware' },
  { id: 'backups', label: 'Backups' },
  { id: 'updates', label: 'Updates' },
  { id: 'support', label: 'Support' },
  { id: 'about', label: 'About' },
];

// Screens that need a flag whatever the screen list says.
const SCREEN_FLAGS = { staff: 'canManageUsers', audit: 'canManageUsers', reports: 'canViewFinancials', mpesa: 'canViewFinancials', integrations: 'canManageSettings' };

const sameId = (a, b) => String(a || '').toLowerCase() === String(b || '').toLowerCase();

function list(value) {
  return Array.isArray(value) ? value.filter((v) => typeof v === 'string') : [];
}

export function findRole(config, roleId) {
  return ((config && config.roles) || []).find((r) => r && sameId(r.id, roleId)) || null;
}

function isOwner(config, user) {
  const role = findRole(config, user.roleId);
  return (role && role.fullAccess === true) || sameId(user.roleId, 'admin');
}

function active(user) {
  return Boolean(user) && user.active !== false;
}

// The eight flags in force for an account, in the engine's order of rules.
export function effectiveActions(config, user) {
  const out = {};
  const owner = active(user) && isOwner(config, user);
  const role = user ? findRole(config, user.roleId) : null;
  const own = user && user.useCustomPermissions === true && user.actions && typeof user.actions === 'object' ? user.actions : null;
  const source = own || (role && role.actions && typeof role.actions === 'object' ? role.actions : {});
  for (const { key } of ACTION_FLAGS) out[key] = active(user) && (owner || source[key] === true);
  return out;
}

function viewsOf(config, user) {
  if (!active(user)) return { views: [], tabs: [] };
  if (isOwner(config, user)) return { views: ['*'], tabs: ['*'] };
  const role = findRole(config, user.roleId) || {};
  const source = user.useCustomPermissions === true ? user : role;
  return { views: list(source.allowedViews), tabs: list(source.allowedSuiteTabs) };
}

// The screen ids an account may open; '*' stands for all.
export function allowedScreens(config, user) {
  const { views, tabs } = viewsOf(config, user);
  const screens = new Set();
  for (const v of views) for (const id of SCREEN_SETS[v] || [v]) screens.add(id);
  for (const t of tabs) screens.add(t === '*' ? '*tabs' : t);
  const frontDeskOnly = views.includes('__preset_frontdesk__') && !views.includes('*') && !views.includes('__preset_finance__');
  return { screens, frontDeskOnly };
}

// Screens that are a suite page of the role model under another name.
const SCREEN_TABS = { integrations: 'hardware' };

export function screenAllowed(config, user, screenId) {
  const actions = effectiveActions(config, user);
  const flag = SCREEN_FLAGS[screenId];
  if (flag && !actions[flag]) return false;
  const { screens } = allowedScreens(config, user);
  const tab = SCREEN_TABS[screenId] || screenId;
  if (SUITE_TABS.some((t) => t.id === tab)) return screens.has('*tabs') || screens.has(tab);
  return screens.has('*') || screens.has(screenId) || screenId === 'staff' || screenId === 'audit';
}

export function roleName(config, roleId) {
  const role = findRole(config, roleId);
  return role ? role.name || role.id : roleId || 'No role';
}

export function initials(name) {
  const words = String(name || '').replace(/[^\p{L}\p{N}\s]/gu, ' ').trim().split(/\s+/).filter(Boolean);
  if (!words.length) return '?';
  return (words[0][0] + (words.length > 1 ? words[words.length - 1][0] : '')).toUpperCase();
}
