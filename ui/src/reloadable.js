// A document the engine answers (the depot state, the app information),
// reloaded on demand, with its subscribers told after every load.
export function reloadable({ fetch, accept, failure }) {
  const listeners = new Set();
  let value = null;
  let error = '';
  let status = 200;
  let loading = null;
  const doc = {
    get value() {
      return value;
    },
    get error() {
      return error;
    },
    // 0 when the engine could not be reached at all.
    get status() {
      return status;
    },
    subscribe(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    // Concurrent callers share one request, except a caller that has just
    // changed something (`fresh`), who waits for a request made after it. A
    // failed reload keeps the last good document, so a dropped Wi-Fi does not
    // empty the screen.
    load({ quiet = false, fresh = false } = {}) {
      if (loading) return fresh ? loading.then(() => doc.load({ quiet })) : loading;
      loading = fetch({ quiet }).then((res) => {
        loading = null;
        status = res.status;
        if (res.ok && res.unchanged) {
          error = '';
        } else if (res.ok && res.data && res.data.ok) {
          value = accept(res.data);
          error = '';
        } else {
          error = res.error || failure;
        }
        for (const fn of listeners) fn(value, error);
        return res.ok;
      });
      return loading;
    },
  };
  return doc;
}
