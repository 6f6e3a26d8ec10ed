// Whether the engine is answering, as the status light shows it: every call
// reports its outcome, and a light ping every few seconds notices an engine
// that stopped while the screen sat idle.
import { api, onReachability } from './api.js';

const PING_MS = 4000;

export function watchEngine(onChange) {
  let up = true;
  onReachability((yes) => {
    if (yes === up) return;
    up = yes;
    onChange(up);
  });
  setInterval(() => {
    if (document.visibilityState === 'visible') api.ping();
  }, PING_MS);
  return { get up() { return up; } };
}
