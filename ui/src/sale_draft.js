// A half-typed sale kept on this device until it is recorded or cleared, so a
// look at Orders or a reload does not lose it.
const KEY = 'tovani.sale.draft';

export function loadDraft() {
  try {
    const raw = localStorage.getItem(KEY);
    const draft = raw ? JSON.parse(raw) : null;
    return draft && typeof draft === 'object' ? draft : null;
  } catch {
    return null;
  }
}

// An untouched form is no draft: it is removed rather than kept.
export function saveDraft(draft, blank) {
  try {
    if (blank) localStorage.removeItem(KEY);
    else localStorage.setItem(KEY, JSON.stringify(draft));
  } catch {
    // Storage switched off or full: the draft lasts as long as this page.
  }
}

export function clearDraft() {
  saveDraft(null, true);
}
