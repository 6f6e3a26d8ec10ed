// Dialogs built on <dialog>: focus stays inside; Escape, the close button and
// a click beside the dialog ask before dropping anything typed in it.
import { h } from '../dom.js';
import { icon } from '../icons.js';

// close(): closes at once (after a save, or a choice made). dismiss(): the
// person asks to leave; once something was typed, they are asked first.
export function openModal({ title, body, wide = false, onClose }) {
  const closeBtn = h('button', { type: 'button', class: 'icon-btn', 'aria-label': 'Close', onClick: () => dismiss() }, icon('close'));
  const content = h('div', { class: 'modal-body' }, body);
  const dialog = h('dialog', { class: `modal${wide ? ' modal-wide' : ''}`, 'aria-label': title },
    h('header', { class: 'modal-head' }, h('h2', null, title), closeBtn),
    content);
  let closed = false;
  let typed = false;
  let asking = false;
  function close() {
    if (closed) return;
    closed = true;
    if (dialog.open) dialog.close();
    dialog.remove();
    if (onClose) onClose();
  }
  async function dismiss() {
    if (closed || asking) return;
    if (!typed) {
      close();
      return;
    }
    asking = true;
    const drop = await confirmDialog({
      title: 'Discard what you typed?',
      message: `What you typed in \u201c${title}\u201d is lost if you close it now.`,
      confirmLabel: 'Discard', cancelLabel: 'Keep editing', danger: true,
    });
    asking = false;
    if (drop) close();
  }
  // A PIN or password is quicker typed again than asked about.
  const note = (e) => { if (e.target.type !== 'password') typed = true; };
  content.addEventListener('input', note);
  content.addEventListener('change', note);
  // Escape is handled here rather than by the browser, which would close the
  // dialog before anything could be asked.
  dialog.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || e.defaultPrevented) return;
    e.preventDefault();
    dismiss();
  });
  dialog.addEventListener('cancel', (e) => {
    e.preventDefault();
    dismiss();
  });
  dialog.addEventListener('close', close);
  dialog.addEventListener('click', (e) => {
    if (e.target === dialog) dismiss(); // a click on the backdrop
  });
  document.body.appendChild(dialog);
  dialog.showModal();
  const first = content.querySelector('input:not([type=hidden]):not([disabled]), select, textarea');
  if (first) first.focus();
  return { dialog, content, close, dismiss };
}

// Resolves true when the user confirms. Cancel takes the focus, so a reflex
// Enter never deletes, discards or records anything; safe: false gives the
// focus to the confirm button, for questions where nothing can be lost.
export function confirmDialog({ title, message, confirmLabel = 'Confirm', cancelLabel = 'Cancel', danger = false, safe = true }) {
  return new Promise((resolve) => {
    let answer = false;
    const ok = h('button', { type: 'button', class: `btn ${danger ? 'btn-danger' : 'btn-primary'}`,
      onClick: () => { answer = true; modal.close(); } }, confirmLabel);
    const cancel = h('button', { type: 'button', class: 'btn btn-ghost', onClick: () => modal.close() }, cancelLabel);
    const modal = openModal({
      title,
      body: [h('div', { class: 'confirm-message' }, message), h('div', { class: 'form-actions' }, cancel, ok)],
      onClose: () => resolve(answer),
    });
    (safe ? cancel : ok).focus();
  });
}
