// The pieces of the role and staff forms that choose what a role or a person
// may do: the eight action flags, the screens and the suite pages.
import { h, uniqueId } from '../dom.js';
import { ACTION_FLAGS, SCREEN_CHOICES, SCREENS, SUITE_TABS } from './permissions.js';

function checkbox(name, value, label, checked, hint) {
  const input = h('input', { type: 'checkbox', name, value, checked: Boolean(checked) });
  return { input, el: h('label', { class: 'check check-card' }, input, h('span', null, label, hint ? h('span', { class: 'hint block' }, hint) : null)) };
}

// actions: the object of eight flags to start from.
export function flagsEditor(actions = {}) {
  const boxes = ACTION_FLAGS.map((f) => ({ key: f.key, ...checkbox('action', f.key, f.label, actions[f.key] === true) }));
  return {
    el: h('fieldset', { class: 'perm-group' }, h('legend', null, 'What they may do'),
      h('div', { class: 'check-grid' }, boxes.map((b) => b.el))),
    value() {
      const out = {};
      for (const b of boxes) out[b.key] = b.input.checked;
      return out;
    },
  };
}

// views: the allowedViews list to start from; a preset marker or '*' is
// one choice, anything else is a chosen list of screens.
export function screensEditor(views = []) {
  const group = uniqueId('screens');
  const preset = views.length === 1 && SCREEN_CHOICES.some((c) => c.value === views[0]) ? views[0] : views.length ? 'list' : '0';
  const radios = [...SCREEN_CHOICES, { value: 'list', label: 'Chosen screens' }].map((c) => {
    const input = h('input', { type: 'radio', name: group, value: c.value, checked: c.value === preset });
    return { input, el: h('label', { class: 'check' }, input, ` ${c.label}`) };
  });
  const boxes = SCREENS.map((s) => ({ id: s.id, ...checkbox('screen', s.id, s.label, views.includes(s.id)) }));
  const listBox = h('div', { class: 'check-grid check-grid-sub' }, boxes.map((b) => b.el));
  const sync = () => { listBox.hidden = !radios[radios.length - 1].input.checked; };
  for (const r of radios) r.input.addEventListener('change', sync);
  sync();
  return {
    el: h('fieldset', { class: 'perm-group' }, h('legend', null, 'Screens they see'),
      h('div', { class: 'radio-list' }, radios.map((r) => r.el)), listBox),
    value() {
      const picked = radios.find((r) => r.input.checked);
      if (!picked || picked.input.value !== 'list') return [picked ? picked.input.value : '0'];
      const chosen = boxes.filter((b) => b.input.checked).map((b) => b.id);
      return chosen.length ? chosen : ['0'];
    },
  };
}

// tabs: the allowedSuiteTabs list to start from.
export function tabsEditor(tabs = []) {
  const all = checkbox('tab', '*', 'All suite pages', tabs.includes('*'));
  const boxes = SUITE_TABS.map((t) => ({ id: t.id, ...checkbox('tab', t.id, t.label, tabs.includes(t.id)) }));
  const listBox = h('div', { class: 'check-grid check-grid-sub' }, boxes.map((b) => b.el));
  const sync = () => { listBox.hidden = all.input.checked; };
  all.input.addEventListener('change', sync);
  sync();
  return {
    el: h('fieldset', { class: 'perm-group' }, h('legend', null, 'Suite pages'), all.el, listBox),
    value() {
      return all.input.checked ? ['*'] : boxes.filter((b) => b.input.checked).map((b) => b.id);
    },
  };
}

// A short summary of a screen list for tables.
export function screensSummary(views) {
  const list = Array.isArray(views) ? views : [];
  const choice = list.length === 1 && SCREEN_CHOICES.find((c) => c.value === list[0]);
  if (choice) return choice.label;
  const names = list.map((v) => (SCREENS.find((s) => s.id === v) || { label: v }).label);
  return names.length ? names.join(', ') : 'No screens';
}
