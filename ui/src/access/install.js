// Wires staff access into the shell: reads the access document at start,
// shows the lock when a sign-in is required, locks after the idle minutes,
// hides the screens a role may not open, and answers a refusal of the gate
// with the engine's message and a way to sign in.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { onAccessRefused } from '../api.js';
import { store } from '../store.js';
import { toast } from '../components/toast.js';
import { access } from './session.js';
import { accessControls } from './header.js';
import { showLockScreen, lockScreenOpen } from './lock_screen.js';

const REFRESH_MS = 60000;
const IDLE_CHECK_MS = 5000;
const ACTIVITY = ['pointerdown', 'keydown', 'wheel', 'touchstart', 'input'];

let routesSeen = [];
let signOutHere = () => {};

// Signs the person out and shows the lock for the next one (a shared phone).
export function signOutAndLock() {
  signOutHere();
}

// A rider's phone opens on his own drops.
const RIDER_HOME = '#/orders/mine';

// The route to show for the one asked for: itself, or the first this account
// may open (the address is corrected, and the person told).
export function allowedRoute(routes, wanted) {
  routesSeen = routes;
  if (access.canSee(wanted.id)) return wanted;
  const first = routes.find((r) => access.canSee(r.id)) || routes[0];
  if (access.enabled && location.hash && first !== wanted) toast(`${wanted.label} is not open to your account.`, 'info');
  history.replaceState(null, '', `#/${first.id}`);
  return first;
}

// What a change of account can change on the page, as one comparable text.
function signature() {
  const user = access.user;
  const screens = routesSeen.map((r) => (access.canSee(r.id) ? r.id : '')).join(',');
  return JSON.stringify([access.enabled, user && user.id, screens, access.showMoney,
    ['canCreate', 'canEdit', 'canDelete', 'canExport', 'canPrint', 'canManageSettings', 'canManageUsers'].map((f) => access.can(f))]);
}

// newSaleButton: the top bar's new-sale link, before which the controls go.
// rerender(): shows the current route again.
export function installAccess({ newSaleButton, rerender }) {
  const notice = h('div', { class: 'access-notice', role: 'alert', hidden: true });
  const controls = accessControls({ lock: () => lock(false), signOut: () => lock(true), signIn: () => signIn() });
  newSaleButton.before(controls.el);
  newSaleButton.closest('.topbar').after(notice);
  let viewSignature = ''; // the account the screens were last drawn for
  let lastActivity = Date.now();
  let lastUserId = '';
  let locking = false;

  signOutHere = () => lock(true);

  function signIn(reason) {
    showLockScreen({ reason, onClose: applyRoute });
  }

  // Locking ends the session; the next person signs in with their own PIN.
  async function lock(signOut, reason) {
    const previous = access.user;
    locking = true;
    try {
      await access.signOut();
    } finally {
      locking = false;
    }
    if (!access.enabled) return;
    showLockScreen({ preselect: signOut || !previous ? '' : previous.id, reason, onClose: applyRoute });
  }

  function applyNav() {
    for (const link of document.querySelectorAll('[data-route]')) {
      const hidden = !access.canSee(link.dataset.route);
      const item = link.closest('li') || link;
      item.hidden = hidden;
    }
    newSaleButton.hidden = !access.canSee('sale') || !access.canAny('canCreate', 'canEdit');
  }

  // The screen in view stays when it may still be seen, so nothing typed on
  // it is lost; its buttons follow the account with a fresh state.
  function applyRoute() {
    const current = (location.hash || '').replace(/^#\/?/, '').split('/')[0];
    const shown = routesSeen.find((r) => r.id === current) || routesSeen[0];
    if (shown && !access.canSee(shown.id)) rerender();
    else if (signature() !== viewSignature) store.load({ quiet: true });
  }

  function onChange() {
    controls.render();
    applyNav();
    const user = access.user;
    if (user && user.id !== lastUserId) {
      lastActivity = Date.now();
      hideNotice();
      if (access.riderId && location.hash !== RIDER_HOME) location.hash = RIDER_HOME;
    }
    const ended = !user && lastUserId && access.enabled;
    const previousId = lastUserId;
    lastUserId = user ? user.id : '';
    // The screen stays as it is beneath the lock that follows.
    if (locking) return;
    // A session that ended beneath the screen (the engine restarted, the
    // account was signed out elsewhere), or nobody signed in while Staff
    // Access is on (the depot's records are for staff only): the lock
    // covers the page as it is.
    if (!lockScreenOpen() && (ended || access.signedOut)) {
      showLockScreen({
        preselect: previousId,
        reason: ended ? 'Your session has ended. Sign in again to carry on; what you typed is kept.' : '',
        onClose: applyRoute,
      });
    }
    if (access.signedOut && lockScreenOpen()) return;
    applyRoute();
  }

  function showNotice(message) {
    const action = access.user ? 'Sign in as someone else' : 'Sign in';
    mount(notice, icon('lock'), h('span', { class: 'access-notice-text' }, message),
      h('button', { type: 'button', class: 'btn btn-sm btn-primary', onClick: () => { hideNotice(); signIn(message); } }, action),
      h('button', { type: 'button', class: 'icon-btn', 'aria-label': 'Dismiss', onClick: hideNotice }, icon('close')));
    notice.hidden = false;
  }
  function hideNotice() {
    notice.hidden = true;
  }

  access.subscribe(onChange);
  store.subscribe(() => { viewSignature = signature(); });
  onAccessRefused(({ error, path }) => {
    // The staff screen answers its own refusals (it asks for an Admin PIN).
    if (path.startsWith('/api/tovani/rbac/')) return;
    showNotice(error);
    access.refresh();
  });

  for (const type of ACTIVITY) {
    document.addEventListener(type, () => { lastActivity = Date.now(); }, { capture: true, passive: true });
  }
  setInterval(() => {
    const minutes = access.config ? access.config.autoLockMinutes : 0;
    if (!access.enabled || !access.user || !minutes || lockScreenOpen()) return;
    if (Date.now() - lastActivity >= minutes * 60000) {
      lock(false, `Locked after ${minutes} minute${minutes === 1 ? '' : 's'} without use.`);
    }
  }, IDLE_CHECK_MS);
  setInterval(() => {
    if (document.visibilityState === 'visible' && !lockScreenOpen()) access.refresh();
  }, REFRESH_MS);

  // The screen stays covered until it is known whether a sign-in comes first.
  document.body.classList.add('access-checking');
  access.refresh().then(() => document.body.classList.remove('access-checking'));
}
