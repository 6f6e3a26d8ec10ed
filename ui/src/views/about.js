// About this workstation: the engine's version and machine id, and the
// address a rider's phone opens, as a link and as a QR code to scan.
import { h, mount } from '../dom.js';
import { icon } from '../icons.js';
import { appInfo, isLoopbackUrl } from '../app_info.js';
import { qrCode } from '../components/qr.js';
import { copyText } from '../components/clipboard.js';
import { badge } from '../components/table.js';
import { errorBox, field, selectInput, textInput } from '../components/form.js';
import { api } from '../api.js';
import { toast } from '../components/toast.js';
import { workstationName, setWorkstationName, WORKSTATION_MAX } from '../workstation.js';

const PLATFORMS = { linux64: 'Linux, 64-bit', linux32: 'Linux, 32-bit' };
const UPDATE_STATES = {
  up_to_date: ['Up to date', 'ok'],
  checking: ['Checking for updates', 'info'],
  offline: ['Update service not reachable', 'warn'],
  downloading: ['Downloading an update', 'info'],
  ready_to_restart: ['Update ready: restart to install', 'warn'],
};

function updateBadge(update) {
  const status = String((update && update.status) || '');
  const [label, tone] = UPDATE_STATES[status] || [status.replace(/_/g, ' ') || 'Unknown', 'neutral'];
  return badge(label, tone);
}

function fact(label, value, extra) {
  return h('div', { class: 'fact' }, h('dt', null, label), h('dd', null, value, extra || null));
}

function copyButton(label, text, shownIn, done) {
  return h('button', { type: 'button', class: 'btn btn-ghost btn-sm', onClick: () => copyText(text, shownIn, done) },
    icon('copy'), ` ${label}`);
}

function hostOf(url) {
  try {
    return new URL(url).hostname;
  } catch {
    return '';
  }
}

// With several network addresses the owner says which one phones use (the
// depot Wi-Fi rather than a cable to the router, say).
function addressPicker(lan, url, errors) {
  const list = (Array.isArray(lan && lan.lanAddresses) ? lan.lanAddresses : []).filter((a) => a && a.address);
  if (list.length < 2) return null;
  const select = selectInput(list.map((a) => ({
    value: a.address,
    label: `${a.address} (${[a.interface, a.defaultRoute ? 'default route' : ''].filter(Boolean).join(', ')})`,
  })), { name: 'lanAddress' });
  select.value = hostOf(url);
  select.addEventListener('change', async () => {
    select.disabled = true;
    const res = await api.setLanAddress(select.value);
    select.disabled = false;
    if (!res.ok) {
      errors.show(res.error);
      select.value = hostOf(url);
      return;
    }
    errors.clear();
    toast(`Phones now open ${res.data.lanPhoneURL}`);
    appInfo.load();
  });
  return field('Address phones use', select,
    { hint: 'This workstation has several network addresses: pick the one on the network the phones join.' });
}

function phoneCard(url, picker) {
  const loopback = isLoopbackUrl(url);
  const link = h('a', { class: 'phone-link', href: url, target: '_blank', rel: 'noopener' }, url);
  return h('section', { class: `card phone-card${loopback ? ' phone-card-off' : ''}`, 'aria-labelledby': 'phone-title' },
    h('div', { class: 'card-head' }, h('h2', { id: 'phone-title' }, icon('mobile'), ' Open on a phone')),
    loopback
      ? h('div', { class: 'note note-warn', role: 'note' }, icon('wifi'),
        h('div', null, h('strong', null, 'No Wi-Fi or network address found. '),
          'This workstation only knows its own loopback address (127.0.0.1), which opens this computer itself: phones cannot reach it. ' +
          'Connect the workstation to the depot\u2019s Wi-Fi or network, then open this screen again to get an address phones can open.'))
      : null,
    h('div', { class: 'phone-body' },
      h('figure', { class: 'qr-frame' },
        qrCode(url, { label: `QR code for ${url}` }),
        h('figcaption', null, icon('qrcode'), ' Scan with the phone\u2019s camera')),
      h('div', { class: 'phone-side' },
        picker,
        h('div', { class: 'field' }, h('span', { class: 'label' }, 'Phone address'),
          h('div', { class: 'phone-url' }, link),
          h('div', null, copyButton('Copy address', url, link, 'Address copied.'))),
        h('ol', { class: 'phone-steps' },
          h('li', null, 'Connect the phone to the same Wi-Fi as this workstation.'),
          h('li', null, 'Point the phone\u2019s camera at the code and tap the link it shows.'),
          h('li', null, 'Add the page to the home screen, so riders open the depot with one tap.')))));
}

// The name this device gives itself; every sale made here carries it.
function workstationForm() {
  const input = textInput({ name: 'workstation', value: workstationName(), maxlength: String(WORKSTATION_MAX), 'aria-label': 'Workstation name' });
  const note = h('div', { class: 'hint', role: 'status' });
  const form = h('form', { class: 'workstation-form', novalidate: true, autocomplete: 'off' }, input,
    h('button', { type: 'submit', class: 'btn btn-sm' }, icon('check'), ' Save name'));
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const res = setWorkstationName(input.value);
    if (!res.ok) {
      note.textContent = res.error;
      note.classList.add('note-warn');
      return;
    }
    input.value = res.name;
    note.textContent = '';
    note.classList.remove('note-warn');
    toast(`This workstation is now \u201c${res.name}\u201d.`);
  });
  return h('div', null, form, note);
}

export function aboutView() {
  const el = h('div', { class: 'about' });
  const errors = errorBox();
  // Made once, so a reload of the details never drops a name being typed.
  const station = workstationForm();

  function render(info, error) {
    if (!info) {
      if (error) errors.show(error);
      mount(el, errors.el, error ? null : h('div', { class: 'card about-loading' },
        h('span', { class: 'spinner', 'aria-hidden': 'true' }), ' Reading the workstation details\u2026'));
      return;
    }
    errors.clear();
    const machine = h('code', { class: 'machine-id' }, String(info.machineId || ''));
    const platform = String(info.platform || '');
    const update = info.update || {};
    const latest = String(update.latestVersion || '');
    mount(el,
      errors.el,
      h('section', { class: 'card about-hero' },
        h('img', { src: '/app-icon.png', alt: '', width: 56, height: 56, class: 'about-icon' }),
        h('div', { class: 'about-title' },
          h('h2', null, String(info.appName || 'Tovani Gas')),
          h('p', { class: 'muted' }, `Version ${info.version || ''} \u00b7 ${PLATFORMS[platform] || platform}`),
          latest && latest !== info.version ? h('p', { class: 'small' }, `Newest version: ${latest}`) : null),
        h('div', { class: 'about-status' }, updateBadge(update))),
      h('div', { class: 'about-grid' },
        phoneCard(String(info.lanPhoneURL || ''), addressPicker(lan, String(info.lanPhoneURL || ''), errors)),
        h('section', { class: 'card', 'aria-labelledby': 'station-title' },
          h('div', { class: 'card-head' }, h('h2', { id: 'station-title' }, icon('desktop'), ' This workstation')),
          h('dl', { class: 'facts' },
            fact('Workstation name', station),
            fact('Machine ID', machine, copyButton('Copy', String(info.machineId || ''), machine, 'Machine ID copied.')),
            fact('Version', String(info.version || '')),
            fact('Platform', PLATFORMS[platform] || platform, PLATFORMS[platform] ? h('span', { class: 'muted small' }, ` (${platform})`) : null),
            fact('Opened here as', h('span', { class: 'break' }, location.origin + '/'))),
          h('p', { class: 'hint about-hint' },
            'Quote the machine ID when you call support: it names this computer and this installation. ' +
            'The workstation name is kept on this device and goes with every sale made here, so reports can say which till sold what.'))));
  }

  // The machine's addresses are asked apart from the details, and again
  // whenever the details change (a pick, a new lease).
  let lan = null;
  let gone = false;
  async function loadAddresses() {
    const res = await api.lanAddresses();
    if (gone || !res.ok) return;
    lan = res.data;
    render(appInfo.info, '');
  }
  const unsubscribe = appInfo.subscribe((info, error) => {
    render(info, error);
    if (info) loadAddresses();
  });
  render(appInfo.info, '');
  appInfo.load();
  return { el, update() {}, destroy() { gone = true; unsubscribe(); } };
}
