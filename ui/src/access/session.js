// The staff session as this page knows it: the engine's access document
// (switches, roles, users, the signed-in account), the session token, and
// the answers every screen asks: may this account see that, do that?
import { api, sessionToken, setSessionToken } from '../api.js';
import { ACTION_FLAGS, effectiveActions, screenAllowed, allowedScreens, roleName } from './permissions.js';

const listeners = new Set();
let config = null; // null until read, or when the engine has no staff access
let loading = null;
let loaded = false; // the engine has answered once, either way

function notify() {
  for (const fn of listeners) fn();
}

// Keeps a configuration document; a token it carries becomes the session.
function accept(doc) {
  if (!doc || doc.ok !== true) return;
  const before = JSON.stringify(config);
  config = {
    enabled: doc.enabled === true,
    requireLoginOnStart: doc.requireLoginOnStart === true,
    autoLockMinutes: Number.isFinite(Number(doc.autoLockMinutes)) ? Math.max(0, Number(doc.autoLockMinutes)) : 0,
    roles: Array.isArray(doc.roles) ? doc.roles.filter((r) => r && typeof r === 'object') : [],
    users: Array.isArray(doc.users) ? doc.users.filter((u) => u && typeof u === 'object') : [],
    currentUser: doc.currentUser && typeof doc.currentUser === 'object' ? doc.currentUser : null,
    auditLog: Array.isArray(doc.auditLog) ? doc.auditLog.filter((e) => e && typeof e === 'object') : [],
  };
  if (typeof doc.token === 'string' && doc.token && config.currentUser) setSessionToken(doc.token);
  // A token the engine no longer knows (it restarted, or the session ended) is dropped.
  if (config.enabled && !config.currentUser) setSessionToken('');
  // A periodic read that changes nothing leaves the screens alone.
  if (JSON.stringify(config) !== before) notify();
}

function verbFor(flag) {
  const found = ACTION_FLAGS.find((f) => f.key === flag);
  return found ? found.verb : 'do this';
}

export const access = {
  get config() {
    return config;
  },
  // Staff Access is switched on: people sign in, and roles apply.
  get enabled() {
    return Boolean(config && config.enabled);
  },
  get user() {
    return config ? config.currentUser : null;
  },
  // Someone must sign in before anything can be changed.
  get signedOut() {
    return this.enabled && !this.user;
  },
  get token() {
    return sessionToken();
  },
  subscribe(fn) {
    listeners.add(fn);
    return () => listeners.delete(fn);
  },

  // Reads the access document again; resolves true when it was read.
  refresh({ quiet = true } = {}) {
    if (loading) return loading;
    loading = api.accessConfig({ quiet }).then((res) => {
      loading = null;
      const first = !loaded;
      loaded = true;
      if (res.ok) {
        accept(res.data);
      } else if (first || res.status === 404) {
        // An engine without staff access: everything stays as it always was.
        if (res.status === 404) config = null;
        notify();
      }
      return res.ok;
    });
    return loading;
  },
  // Takes the document a save answered with.
  accept,

  async signIn(userId, pin) {
    const previous = sessionToken();
    const res = await api.signIn(userId, pin);
    if (res.ok && res.data && res.data.token) {
      // Someone signing in over another's session ends that session.
      if (previous && previous !== res.data.token) api.signOut(previous);
      setSessionToken(res.data.token);
      accept(res.data.config);
    }
    return res;
  },
  async signOut() {
    if (sessionToken()) await api.signOut();
    setSessionToken('');
    if (config) config.currentUser = null;
    notify();
    await this.refresh();
  },

  // With Staff Access off, or on an engine without it, everything is allowed.
  can(flag) {
    if (!this.enabled) return true;
    return effectiveActions(config, this.user)[flag] === true;
  },
  canSee(screenId) {
    // Until the engine has answered, the screen asked for is shown (covered).
    if (!loaded) return true;
    if (!config) return screenId !== 'staff' && screenId !== 'audit';
    if (!config.enabled) return screenAllowed(config, config.currentUser || { roleId: 'admin' }, screenId);
    if (!this.user) return screenId === 'dashboard';
    return screenAllowed(config, this.user, screenId);
  },
  // The rider whose phone this account is (0: none). Such an account works
  // his own drops only, and sees his own money whatever the role says.
  get riderId() {
    if (!this.enabled || !this.user) return 0;
    const id = Number(this.user.riderId);
    return Number.isInteger(id) && id > 0 ? id : 0;
  },
  // Money totals: hidden from accounts without the flag and on the counter's set of screens.
  get showMoney() {
    if (!this.enabled) return true;
    return this.can('canViewFinancials') && !allowedScreens(config, this.user).frontDeskOnly;
  },
  // Why a button is off, or '' when the flag is held.
  denial(flag) {
    if (this.can(flag)) return '';
    if (!this.user) return `Sign in with your staff account to ${verbFor(flag)}.`;
    return `Your account (${roleName(config, this.user.roleId)}) cannot ${verbFor(flag)}.`;
  },
  // The first of several flags that is held, for actions the engine allows with either.
  canAny(...flags) {
    return flags.some((f) => this.can(f));
  },
  denialAny(...flags) {
    return this.canAny(...flags) ? '' : this.denial(flags[0]);
  },
};
