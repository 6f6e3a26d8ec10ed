// What an order will cost, worked out by the same rules the engine applies,
// so the total on screen is the total charged.
import { roundMoney } from './format.js';

export const SALE_TYPES = ['Refill Exchange', 'Outright + Cylinder', 'Credit Empty'];

// order: {saleType, qty, returned, unitPrice (number|null), riderId, fee (number|null)}
export function quote(order, item, settings) {
  const saleType = item && item.category === 'Accessory' ? 'Accessory' : order.saleType;
  const qty = order.qty;
  let returned = 0;
  let owed = 0;
  if (saleType === 'Refill Exchange') {
    returned = Math.min(Math.max(order.returned, 0), Math.max(qty, 0));
    owed = Math.max(qty - returned, 0);
  } else if (saleType === 'Credit Empty') {
    owed = Math.max(qty, 0);
  }
  const catalogue = item ? (saleType === 'Outright + Cylinder' ? item.outright_price : item.refill_price) : 0;
  const unitPrice = order.unitPrice != null && order.unitPrice > 0.001 ? roundMoney(order.unitPrice) : catalogue;
  let fee = 0;
  if (order.riderId > 0) fee = order.fee != null ? roundMoney(order.fee) : roundMoney(settings.default_delivery_fee || 0);
  else if (order.fee != null) fee = roundMoney(order.fee);
  if (fee < 0) fee = 0;
  const subtotal = roundMoney(qty * unitPrice);
  const total = roundMoney(qty * unitPrice + fee);
  const deposit = item ? roundMoney(owed * item.deposit_value) : 0;
  return { saleType, qty, returned, owed, unitPrice, catalogue, fee, subtotal, total, deposit };
}
