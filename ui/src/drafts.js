// Half-typed work kept on this device until it is saved or cleared, so a look
// at another screen or a reload does not lose it: one stored draft per form.
export function keptDraft(name) {
  const key = `tovani.${name}.draft`;
  return {
    load() {
      try {
        const raw = localStorage.getItem(key);
        const draft = raw ? JSON.parse(raw) : null;
        return draft && typeof draft === 'object' ? draft : null;
      } catch {
        return null;
      }
    },
    // An untouched form is no draft: it is removed rather than kept.
    save(draft, blank) {
      try {
        if (blank) localStorage.removeItem(key);
        else localStorage.setItem(key, JSON.stringify(draft));
      } catch {
        // Storage switched off or full: the draft lasts as long as this page.
      }
    },
    clear() {
      this.save(null, true);
    },
  };
}
