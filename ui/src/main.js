// Entry point: the shell (navigation, progress, connection state) and the
// hash router that swaps the screens.
import { h, mount } from './dom.js';
import { icon } from './icons.js';
import { onBusyChange, NETWORK_ERROR } from './api.js';
import { watchEngine } from './engine_light.js';
import { store } from './store.js';
import { applyTheme } from './theme.js';
import { depotLogo } from './components/crest.js';
import { staffView } from './views/staff.js';
import { auditView } from './views/audit.js';
import { installAccess, allowedRoute } from './access/install.js';
import { dashboardView } from './views/dashboard.js';
import { saleView } from './views/sale.js';
import { shiftView } from './views/shift.js';
import { ordersView } from './views/orders.js';
import { catalogueView } from './views/catalogue.js';
import { ridersView } from './views/riders.js';
import { emptiesView } from './views/empties.js';
import { refillsView } from './views/refills.js';
import { reportsView } from './views/reports.js';
import { mpesaView } from './views/mpesa.js';
import { settingsView } from './views/settings.js';
import { integrationsView } from './views/integrations.js';
import { aboutView } from './views/about.js';
import { backupsView } from './views/backups.js';
import { appInfo } from './app_info.js';
import { alertCentre } from './components/alert_centre.js';
import { customersView } from './views/customers.js';
import { supportView } from './views/support.js';
import { businessView } from './views/business.js';
import { refillCareView } from './views/refill_care.js';
import { installUpdateBanner, installErrorReports } from './updates.js';

const ROUTES = [
  { id: 'dashboard', label: 'Dashboard', icon: 'dashboard', create: dashboardView },
  { id: 'sale', label: 'New sale', icon: 'sale', create: saleView },
  { id: 'shift', label: 'Shift', icon: 'clock', create: shiftView },
  { id: 'orders', label: 'Orders', icon: 'orders', create: ordersView },
  { id: 'catalogue', label: 'Catalogue', icon: 'catalogue', create: catalogueView },
  { id: 'riders', label: 'Riders', icon: 'riders', create: ridersView },
  { id: 'empties', label: 'Empties ledger', icon: 'empties', create: emptiesView },
  { id: 'refills', label: 'Refills', icon: 'refills', create: refillsView },
  { id: 'reports', label: 'Reports', icon: 'reports', create: reportsView },
  { id: 'mpesa', label: 'M-Pesa reconciliation', short: 'M-Pesa', icon: 'money', create: mpesaView },
  { id: 'care', label: 'Reminders & cylinder register', short: 'Reminders', icon: 'bell', create: refillCareView },
  { id: 'staff', label: 'Staff & roles', icon: 'staff', create: staffView },
  { id: 'audit', label: 'Audit log', icon: 'audit', create: auditView },
  { id: 'customers', label: 'Customers', icon: 'user', create: customersView },
  { id: 'settings', label: 'Settings', icon: 'settings', create: settingsView },
  { id: 'backups', label: 'Backups', icon: 'database', create: backupsView },
  { id: 'integrations', label: 'Integrations', icon: 'link', create: integrationsView },
  { id: 'business', label: 'Business & team sync', short: 'Business', icon: 'store', create: businessView },
  { id: 'support', label: 'Support', icon: 'comment', create: supportView },
  { id: 'about', label: 'About this workstation', short: 'About', icon: 'desktop', create: aboutView },
];
const BOTTOM_TABS = ['dashboard', 'sale', 'orders', 'empties'];
const POLL_MS = 20000;

let current = null; // {route, view}

function parseHash() {
  const parts = (location.hash || '').replace(/^#\/?/, '').split('/');
  const route = allowedRoute(ROUTES, ROUTES.find((r) => r.id === parts[0]) || ROUTES[0]);
  return { route, arg: parts.slice(1).join('/') };
}

export function navigate(path) {
  const target = `#/${path}`;
  if (location.hash === target) showRoute();
  else location.hash = target;
}

const ctx = { store, navigate };

// ---- shell ----
const progress = h('div', { class: 'progress', 'aria-hidden': 'true' }, h('div', { class: 'progress-bar' }));
const brandBox = h('div', { class: 'brand' });
const navList = h('ul', { class: 'nav-list' }, ROUTES.map((r) => h('li', null,
  h('a', { href: `#/${r.id}`, class: 'nav-link', dataset: { route: r.id } }, icon(r.icon), h('span', null, r.label)))));
const connection = h('div', { class: 'connection', role: 'status' });
const sidebar = h('aside', { class: 'sidebar', id: 'sidebar', 'aria-label': 'Main menu' },
  brandBox, h('nav', { 'aria-label': 'Screens' }, navList), connection);
const scrim = h('div', { class: 'scrim', onClick: () => setMenu(false) });
const menuButton = h('button', { type: 'button', class: 'icon-btn menu-btn', 'aria-label': 'Open menu',
  'aria-controls': 'sidebar', 'aria-expanded': 'false', onClick: () => setMenu(!document.body.classList.contains('menu-open')) }, icon('menu'));
const titleEl = h('h1', { class: 'page-title' });
const refreshButton = h('button', { type: 'button', class: 'icon-btn', 'aria-label': 'Reload figures', title: 'Reload figures',
  onClick: () => store.load() }, icon('refresh'));
const alerts = alertCentre();
const newSaleButton = h('a', { href: '#/sale', class: 'btn btn-primary topbar-sale', title: 'New sale (F2)' }, icon('plus'), h('span', null, ' New sale'));
const banner = h('div', { class: 'banner', role: 'alert', hidden: true });
const viewRoot = h('main', { id: 'view', class: 'view', tabindex: '-1' });
const bottomNav = h('nav', { class: 'bottom-nav', 'aria-label': 'Quick screens' },
  BOTTOM_TABS.map((id) => {
    const r = ROUTES.find((x) => x.id === id);
    return h('a', { href: `#/${r.id}`, class: 'tab', dataset: { route: r.id } }, icon(r.icon), h('span', null, r.id === 'empties' ? 'Empties' : r.label));
  }),
  h('button', { type: 'button', class: 'tab', onClick: () => setMenu(true) }, icon('menu'), h('span', null, 'More')));

function setMenu(open) {
  if (open) alerts.close();
  document.body.classList.toggle('menu-open', open);
  menuButton.setAttribute('aria-expanded', open ? 'true' : 'false');
  if (open) {
    const link = navList.querySelector('[aria-current=page]') || navList.querySelector('a');
    if (link) link.focus();
  }
}

function renderBrand(state) {
  const s = (state && state.settings) || {};
  mount(brandBox, depotLogo(s, 40), h('div', { class: 'brand-text' },
    h('div', { class: 'brand-name' }, s.depot_name || 'Tovani Gas'),
    h('div', { class: 'brand-sub' }, s.branch_name || '')));
}

let engine = { up: true };

function renderConnection(storeError) {
  // The light follows the engine itself, not only the last reload of the figures.
  const error = storeError || (engine.up ? '' : NETWORK_ERROR);
  const unreachable = !engine.up || (error && store.status === 0);
  mount(connection, h('span', { class: `dot ${error ? 'dot-off' : 'dot-on'}` }),
    !error ? 'Connected to depot engine' : unreachable ? 'Engine not reachable' : 'Engine refused the request');
  banner.hidden = !error;
  if (error) {
    mount(banner, icon('offline'), h('span', null, ` ${error} `),
      h('button', { type: 'button', class: 'btn btn-sm', onClick: () => store.load() }, 'Try again'));
  }
}

function showRoute() {
  const { route, arg } = parseHash();
  setMenu(false);
  alerts.close();
  if (current && current.view.destroy) current.view.destroy();
  for (const a of document.querySelectorAll('[data-route]')) {
    if (a.dataset.route === route.id) a.setAttribute('aria-current', 'page');
    else a.removeAttribute('aria-current');
  }
  // A long name gives way to its short form on a phone's top bar.
  if (route.short) mount(titleEl, h('span', { class: 'title-long' }, route.label), h('span', { class: 'title-short' }, route.short));
  else titleEl.textContent = route.label;
  const view = route.create(ctx, arg);
  current = { route, view };
  mount(viewRoot, view.el);
  viewRoot.dataset.screen = route.id;
  if (store.state) view.update(store.state);
  updateTitle();
  window.scrollTo(0, 0);
  if (view.focus) view.focus();
}

function updateTitle() {
  const name = store.state ? store.state.settings.depot_name : '';
  document.title = current ? `${current.route.label} · ${name || 'Tovani Gas'}` : 'Tovani Gas';
}

function onKey(e) {
  const typing = /^(INPUT|TEXTAREA|SELECT)$/.test(document.activeElement && document.activeElement.tagName);
  if (e.key === 'F2' || (e.altKey && (e.key === 'n' || e.key === 'N'))) {
    e.preventDefault();
    navigate('sale');
  } else if (e.key === '/' && !typing && !document.querySelector('dialog[open]')) {
    const search = viewRoot.querySelector('[data-search]');
    if (search) {
      e.preventDefault();
      search.focus();
    }
  } else if (e.key === 'Escape' && document.body.classList.contains('menu-open')) {
    setMenu(false);
  }
}

function start() {
  const app = document.getElementById('app');
  app.className = 'shell';
  mount(app,
    h('a', { class: 'skip-link', href: '#view', onClick: (e) => { e.preventDefault(); viewRoot.focus(); } }, 'Skip to content'),
    progress, sidebar, scrim,
    h('div', { class: 'main' },
      h('header', { class: 'topbar' }, menuButton, titleEl, h('div', { class: 'topbar-spacer' }), refreshButton, alerts.button, newSaleButton),
      banner, viewRoot),
    alerts.panel,
    bottomNav);
  onBusyChange((busy) => document.body.classList.toggle('is-busy', busy));
  installAccess({ newSaleButton, rerender: showRoute });
  installUpdateBanner(viewRoot);
  installErrorReports();
  renderBrand(null);
  engine = watchEngine((up) => {
    renderConnection(store.error);
    // Back after an outage: fetch the figures the screen missed.
    if (up && store.error) store.load({ quiet: true });
  });
  store.subscribe((state, error) => {
    renderConnection(error);
    // The alert list follows every reload of the figures, quietly.
    if (!error) appInfo.load({ quiet: true });
    if (state) {
      applyTheme(state.settings);
      renderBrand(state);
      updateTitle();
      if (current) current.view.update(state);
    }
  });
  window.addEventListener('hashchange', showRoute);
  document.addEventListener('keydown', onKey);
  // Hidden tabs do not poll; a tab shown again catches up at once.
  setInterval(() => {
    if (document.visibilityState === 'visible' && !document.querySelector('dialog[open]')) store.load({ quiet: true });
  }, POLL_MS);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') store.load({ quiet: true });
  });
  store.load();
  showRoute();
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
