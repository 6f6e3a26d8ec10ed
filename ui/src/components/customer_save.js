// "Save to customers": one click at the counter keeps a new customer in
// the directory, so the next sale finds them by name, phone or tax PIN.
import { h } from '../dom.js';
import { icon } from '../icons.js';
import { withBusy } from './form.js';
import { toast } from './toast.js';
import { directory, saveToDirectory } from '../directory.js';
import { inDirectory } from '../customers.js';
import { access } from '../access/session.js';

const WALK_IN = 'walk-in customer';

export function customerSaveButton({ nameInput, phoneInput, estateInput }) {
  const button = h('button', { type: 'button', class: 'btn btn-ghost btn-sm', 'data-action': 'save-customer', hidden: true },
    icon('user-plus'), ' Save to customers');
  function sync() {
    const name = nameInput.value.trim();
    button.hidden = !name || name.toLowerCase() === WALK_IN || !access.can('canCreate') ||
      inDirectory(directory.list, name, phoneInput.value);
  }
  button.addEventListener('click', async () => {
    const name = nameInput.value.trim();
    const res = await withBusy(button, 'Saving\u2026', () => saveToDirectory({
      name, phone: phoneInput.value.trim(), address: estateInput.value.trim() }));
    if (res.ok) toast(`${name} saved to customers.`);
    else toast(res.error, 'error');
    sync();
  });
  // A pick from the recall list sets the fields without an input event.
  for (const input of [nameInput, phoneInput, estateInput]) for (const type of ['input', 'blur', 'focus']) input.addEventListener(type, sync);
  directory.subscribe(sync);
  if (!directory.list.length) directory.load({ quiet: true });
  return button;
}
