// The short texts sent to customers' phones (one SMS long where it can be).
import { formatMoney, formatCount } from '../format.js';

function depotName(settings) {
  return (settings && settings.depot_name) || 'Tovani Gas';
}

function paidBy(order) {
  if (order.payment_method === 'Credit') return 'on credit';
  if (order.payment_method === 'M-Pesa' && order.mpesa_ref) return `paid by M-Pesa ${order.mpesa_ref}`;
  if (order.payment_method === 'M-Pesa' && order.mpesa_to_follow) return 'paid by M-Pesa (code to follow)';
  return `paid by ${order.payment_method}`;
}

// order: a delivery record (order_no, qty, cylinder_name, total_amount, payment_method, mpesa_ref, rider_name),
// or a whole sale with its `lines` ({qty, cylinder_name}) in place of qty and cylinder_name.
export function receiptText(order, settings) {
  const currency = (settings && settings.currency) || 'KES';
  const lines = order.lines && order.lines.length ? order.lines : [order];
  const items = lines.map((l) => `${formatCount(l.qty)} x ${l.cylinder_name}`).join(', ');
  return `${depotName(settings)}: ${order.order_no} ${items}, ${formatMoney(order.total_amount, currency)} ${paidBy(order)}. Thank you!`;
}

export function dispatchText(order, settings) {
  const rider = order.rider_name && !/^counter/i.test(order.rider_name) ? ` with ${order.rider_name}` : '';
  return `${depotName(settings)}: your order ${order.order_no} (${formatCount(order.qty)} x ${order.cylinder_name}) is on its way${rider}.`;
}
