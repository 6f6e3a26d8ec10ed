// Printers & hardware: the receipt printer and the GSM modem picked from a
// scan of this workstation, a test print, and the cash drawer.
import { h, mount, uniqueId } from '../dom.js';
import { icon } from '../icons.js';
import { field, textInput, withBusy, errorBox } from '../components/form.js';
import { badge } from '../components/table.js';
import { toast } from '../components/toast.js';
import { appInfo } from '../app_info.js';
import { sectionCard, saveButton, saveSettings } from './section.js';
import { integrationsApi, drawerOnCashSale, setDrawerOnCashSale } from './client.js';

// A list of radio choices; value '' is the first (default) entry.
function choiceList(name, label, options, chosen) {
  return h('fieldset', { class: 'choice-list' }, h('legend', { class: 'label' }, label),
    options.map((o) => {
      const id = uniqueId(name);
      return h('div', { class: 'choice' },
        h('input', { type: 'radio', name, id, value: o.value, checked: o.value === chosen }),
        h('label', { for: id }, h('span', { class: 'choice-main' }, o.label), o.detail ? h('span', { class: 'muted small' }, o.detail) : null,
          o.status ? badge(o.status, o.status === 'Offline' ? 'danger' : 'ok') : null));
    }));
}

function chosenValue(box, name) {
  const input = box.querySelector(`input[name="${name}"]:checked`);
  return input ? input.value : '';
}

export function hardwareSection() {
  const errors = errorBox();
  const save = saveButton('Save hardware choices');
  let scan = { printers: [], modems: [] };
  let saved = {};
  let modemChoices = [];
  const printersBox = h('div');
  const modemsBox = h('div');
  const scanned = h('p', { class: 'hint' });
  // Shown after a scan that found no printer queue: "System default" then
  // prints nowhere, so say so and how to add one.
  const noPrinter = h('div', { class: 'note note-warn', role: 'note', hidden: true }, icon('print'),
    h('div', null, h('strong', null, 'No printer is attached to this workstation. '),
      'Receipts, test prints and the cash drawer need one. Connect the receipt printer (USB or network), ' +
      'add it to the computer\u2019s printers (the system\u2019s Printers settings, or http://localhost:631 on Linux), ' +
      'then press \u201cScan connected hardware\u201d again.'));
  const sim = textInput({ name: 'simNetwork', placeholder: 'e.g. Safaricom' });
  const scanBtn = h('button', { type: 'button', class: 'btn' }, icon('refresh'), ' Scan connected hardware');
  const testPrint = h('button', { type: 'button', class: 'btn' }, icon('print'), ' Test print');
  const drawerBtn = h('button', { type: 'button', class: 'btn' }, icon('cash'), ' Open cash drawer');
  const autoDrawer = h('input', { type: 'checkbox', name: 'drawer_every_cash_sale', checked: drawerOnCashSale() });
  autoDrawer.addEventListener('change', () => {
    setDrawerOnCashSale(autoDrawer.checked);
    toast(autoDrawer.checked ? 'The drawer opens on every cash sale on this workstation.' : 'The drawer opens only when asked.');
  });

  function render() {
    const printers = scan.printers.map((p) => ({ value: String(p.name || ''), label: String(p.name || ''),
      detail: ` ${p.port || ''}${p.isDefault ? ' \u00b7 system default' : ''}`, status: p.status }));
    if (saved.defaultPrinter && !printers.some((p) => p.value === saved.defaultPrinter)) {
      printers.push({ value: saved.defaultPrinter, label: saved.defaultPrinter, detail: ' (saved; not in the last scan)' });
    }
    mount(printersBox, choiceList('receipt_printer', 'Receipt printer',
      [{ value: '', label: 'System default printer' }, ...printers], saved.defaultPrinter || ''));
    const modems = scan.modems.map((m) => ({ value: String(m.port || ''), label: String(m.model || 'GSM modem'),
      detail: ` ${m.port || ''}${m.imei ? ` \u00b7 IMEI ${m.imei}` : ''}`, status: m.status, modem: m }));
    if (saved.modemPort && !modems.some((m) => m.value === saved.modemPort)) {
      modems.push({ value: saved.modemPort, label: saved.modemModel || 'GSM modem', detail: ` ${saved.modemPort} (saved; not in the last scan)`,
        modem: { port: saved.modemPort, model: saved.modemModel, imei: saved.modemImei } });
    }
    modemChoices = modems;
    mount(modemsBox, choiceList('gsm_modem', 'GSM modem', [{ value: '', label: 'No modem' }, ...modems], saved.modemPort || ''));
    noPrinter.hidden = !scan.scannedAt || scan.printers.length > 0;
    scanned.textContent = scan.scannedAt ? `Last scan: ${String(scan.scannedAt).slice(0, 16)}` : 'Not scanned yet on this run of the engine.';
  }

  scanBtn.addEventListener('click', async () => {
    const res = await withBusy(scanBtn, 'Scanning\u2026', () => integrationsApi.scanHardware());
    if (!res.ok) return errors.show(res.error);
    scan = { printers: res.data.printers || [], modems: res.data.modems || [], scannedAt: res.data.scannedAt };
    errors.clear();
    render();
    const count = (n, one, many) => (n === 0 ? `no ${many}` : n === 1 ? `1 ${one}` : `${n} ${many}`);
    toast(`Found ${count(scan.printers.length, 'printer', 'printers')} and ${count(scan.modems.length, 'modem', 'modems')}.`);
  });
  // With no printer found, "System default" prints nowhere: said at once and
  // left in view, rather than a spooler message that passes.
  const NO_PRINTER = 'No printer is attached to this workstation, so nothing was sent. ' +
    'Connect the receipt printer, add it to the computer\u2019s printers, then scan again.';
  function printerMissing() {
    return Boolean(scan.scannedAt) && scan.printers.length === 0 && !chosenValue(printersBox, 'receipt_printer');
  }
  testPrint.addEventListener('click', async () => {
    if (printerMissing()) return errors.show(NO_PRINTER);
    errors.clear();
    const res = await withBusy(testPrint, 'Printing\u2026', () => integrationsApi.print({ printerName: chosenValue(printersBox, 'receipt_printer') }));
    if (res.ok) toast(res.data.message || 'Sent to the printer.');
    else errors.show(res.error);
  });
  drawerBtn.addEventListener('click', async () => {
    if (printerMissing()) return errors.show(NO_PRINTER);
    errors.clear();
    const res = await withBusy(drawerBtn, 'Opening\u2026', () => integrationsApi.openDrawer(chosenValue(printersBox, 'receipt_printer')));
    if (res.ok) toast('Cash drawer opened.');
    else errors.show(res.error);
  });

  const form = h('form', { class: 'stack', novalidate: true, 'aria-label': 'Printers and hardware' },
    h('div', { class: 'form-actions form-actions-start' }, scanBtn, scanned),
    noPrinter,
    h('div', { class: 'row-2' }, printersBox, modemsBox),
    field('SIM network', sim, { hint: 'The network of the modem\u2019s SIM card.' }),
    h('label', { class: 'check' }, autoDrawer, ' Open the cash drawer on every cash sale (this workstation)'),
    errors.el,
    h('div', { class: 'form-actions' }, testPrint, drawerBtn, save));
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const port = chosenValue(modemsBox, 'gsm_modem');
    const choice = modemChoices.find((m) => m.value === port);
    const modem = choice ? choice.modem : { port: '', model: '', imei: '' };
    const view = await saveSettings({
      defaultPrinter: chosenValue(printersBox, 'receipt_printer'), modemPort: port,
      modemModel: String(modem.model || ''), modemImei: String(modem.imei || ''), simNetwork: sim.value,
    }, save, errors);
    if (view) fill(view);
  });

  function fill(v) {
    saved = v;
    sim.value = v.simNetwork || '';
    const cached = appInfo.info && appInfo.info.hardware;
    if (cached && !scan.scannedAt) scan = { printers: cached.printers || [], modems: cached.modems || [], scannedAt: cached.scannedAt };
    render();
  }
  return { el: sectionCard('hardware', 'Printers & hardware', 'print', form), fill, saveButtons: [save], actionButtons: [testPrint, drawerBtn] };
}
