// Customers the depot has served, recalled from the latest orders and the
// ledger lines the engine found for what was typed, so the clerk types a
// few letters of a phone or name.
const WALK_IN = 'walk-in customer';

function keyOf(name, phone) {
  const p = String(phone || '').trim().toLowerCase();
  return p ? `p:${p}` : `n:${String(name || '').trim().toLowerCase()}`;
}

// ledger: lines of the empties ledger (GET /api/ledger rows).
export function knownCustomers(state, ledger = []) {
  const byKey = new Map();
  const add = (name, phone, estate, stamp) => {
    const n = String(name || '').trim();
    if (!n || n.toLowerCase() === WALK_IN) return;
    const key = keyOf(n, phone);
    const prev = byKey.get(key);
    if (!prev || String(stamp) > String(prev.stamp)) {
      byKey.set(key, { name: n, phone: String(phone || '').trim(), estate: String(estate || '').trim(), stamp: stamp || '', owes: prev ? prev.owes : [] });
    }
  };
  for (const d of state.deliveries) add(d.customer_name, d.customer_phone, d.estate_address, d.created_at);
  for (const l of ledger) add(l.customer_name, l.customer_phone, l.estate_address, l.last_updated);
  for (const l of ledger) {
    if (l.empties_owed <= 0) continue;
    const c = byKey.get(keyOf(l.customer_name, l.customer_phone));
    if (c) c.owes.push(l);
  }
  return [...byKey.values()].sort((a, b) => String(b.stamp).localeCompare(String(a.stamp)));
}

function digits(s) {
  return String(s || '').replace(/\D/g, '');
}

export function findCustomers(customers, query, limit = 6) {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  const qd = digits(q);
  return customers.filter((c) => c.name.toLowerCase().includes(q) ||
    (qd.length >= 3 && digits(c.phone).includes(qd)) ||
    (c.estate && c.estate.toLowerCase().includes(q)) ||
    (c.kraPin && c.kraPin.toLowerCase().includes(q))).slice(0, limit);
}

// The recall list with the directory's customers added: those known from
// orders keep their ledger details, the directory adds the rest.
export function withDirectory(known, saved) {
  const out = [...known];
  const seen = new Set(known.map((c) => keyOf(c.name, c.phone)));
  for (const c of saved || []) {
    const name = String(c.name || '').trim();
    if (!name) continue;
    const key = keyOf(name, c.phone);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ name, phone: String(c.phone || '').trim(), estate: String(c.address || '').trim(), stamp: c.updatedAt || '',
      owes: [], kraPin: String(c.kraPin || ''), saved: true });
  }
  return out;
}

// True when the directory already holds this name and phone.
export function inDirectory(saved, name, phone) {
  const key = keyOf(name, phone);
  return (saved || []).some((c) => keyOf(c.name, c.phone) === key);
}

// What to ask the engine's ledger search for the customer typed: the phone
// once it has a few digits, else the name; '' for nothing yet.
export function ledgerSearchFor(name, phone) {
  const p = String(phone || '').trim();
  if (digits(p).length >= 3) return p;
  const n = String(name || '').trim();
  return n.length >= 2 && n.toLowerCase() !== WALK_IN ? n : '';
}

// Of these ledger rows, the customer's that still owe shells.
export function owedBy(ledger, name, phone) {
  const key = keyOf(name, phone);
  return ledger.filter((l) => l.empties_owed > 0 && keyOf(l.customer_name, l.customer_phone) === key);
}
