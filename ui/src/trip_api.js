// A rider's trip on the engine: the send-out, the open trip, the hand-over
// (previewed before it is saved) and the rider's ledger.
import { request } from './api.js';

export const tripApi = {
  open: (body) => request('POST', '/api/trip/open', body),
  // The rider's open trip; a 404 means he is not out.
  ofRider: (riderId) => request('GET', `/api/trip?rider_id=${encodeURIComponent(riderId)}`, undefined, { quiet: true }),
  close: (body) => request('POST', '/api/trip/close', body),
  day: (date) => request('GET', `/api/trip/day${date ? `?date=${encodeURIComponent(date)}` : ''}`),
  ledger: (riderId) => request('GET', `/api/rider-ledger?rider_id=${encodeURIComponent(riderId)}`),
  saveLedger: (body) => request('POST', '/api/rider-ledger', body),
};
