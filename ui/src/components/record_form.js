// The add-or-edit dialog of one record (a catalogue item, a rider): the
// Cancel and save buttons, the save sent with its button busy, the engine's
// refusal shown in the form, and on success a notice and a fresh state.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { withBusy, errorBox } from './form.js';
import { openModal } from './modal.js';
import { toast } from './toast.js';

// fields: the form's content above the error box; check(): a message that
// stops the save, or ''; send(): the API call; savedText(): the notice.
// route: the view's hash, whose "/new" form is forgotten on close.
export function openRecordForm(ctx, { title, wide = false, route, isNew, addLabel, fields, check, send, savedText }) {
  const errors = errorBox();
  const save = h('button', { type: 'submit', class: 'btn btn-primary' }, icon('check'), isNew ? ` ${addLabel}` : ' Save changes');
  const form = h('form', { class: 'stack', novalidate: true },
    ...fields,
    errors.el,
    h('div', { class: 'form-actions' }, h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.dismiss() }, 'Cancel'), save));
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const problem = check ? check() : '';
    if (problem) return errors.show(problem);
    errors.clear();
    const res = await withBusy(save, 'Saving\u2026', send);
    if (!res.ok) return errors.show(res.error);
    modal.close();
    toast(savedText());
    await ctx.store.load();
  });
  const modal = openModal({ title, body: form, wide,
    onClose: () => { if (location.hash === `#/${route}/new`) history.replaceState(null, '', `#/${route}`); } });
  return modal;
}

// Calls open() on the first update of a view reached by its "/new" route.
export function openOnceWhenNew(arg, open) {
  let opened = false;
  return () => {
    if (arg === 'new' && !opened) {
      opened = true;
      open();
    }
  };
}
