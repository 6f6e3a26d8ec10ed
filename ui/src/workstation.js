// The name this device goes by at the depot ("Till 1", "Front counter"):
// kept on the device, sent with every sale so reports can say where it was made.
const KEY = 'tovani.workstation';
export const DEFAULT_WORKSTATION = 'Till 1';
export const WORKSTATION_MAX = 40;

function clean(text) {
  return String(text ?? '').replace(/[\x00-\x1f\x7f]/g, ' ').replace(/\s+/g, ' ').trim();
}

export function workstationName() {
  try {
    return clean(localStorage.getItem(KEY)).slice(0, WORKSTATION_MAX) || DEFAULT_WORKSTATION;
  } catch {
    return DEFAULT_WORKSTATION;
  }
}

// Resolves {ok, name} or {ok: false, error} with the reason in the clerk's words.
export function setWorkstationName(text) {
  const name = clean(text);
  if (!name) return { ok: false, error: 'Enter a name for this workstation, e.g. Till 1.' };
  if (name.length > WORKSTATION_MAX) return { ok: false, error: `Keep the workstation name to ${WORKSTATION_MAX} characters.` };
  try {
    localStorage.setItem(KEY, name);
  } catch {
    return { ok: false, error: 'This browser does not keep data for the depot page, so the name cannot be saved.' };
  }
  return { ok: true, name };
}
