// The three starting configurations the engine offers, shown before one is
// applied so the owner sees what will be replaced.
export const PRESETS = [
  {
    key: 'lpg_depot_ke',
    title: 'LPG depot (Kenya)',
    summary: 'Gas cylinders first, water on the side. KES, delivery fee 100, low-stock alert at 10.',
    values: {
      depot_name: 'Tovani Gas: LPG & Water', branch_name: 'Main Depot', currency: 'KES', paybill_no: '', till_no: '',
      tax_pin: '', phone: '', receipt_footer: 'Safety First \u2014 Verify cylinder seal before accepting.',
      default_delivery_fee: 100, low_full_alert: 10, brand_color: '#0891b2', address_line: '',
    },
  },
  {
    key: 'water_refill_shop_ke',
    title: 'Water refill shop (Kenya)',
    summary: 'Purified water refills with LPG. KES, delivery fee 50, low-stock alert at 15.',
    values: {
      depot_name: 'Tovani Pure Springs Water & LPG Hub', branch_name: 'Kilimani Estate Refill & Dispenser Depot',
      currency: 'KES', paybill_no: '522000', till_no: '800281', tax_pin: 'P000000028W', phone: '0700000300',
      receipt_footer: 'RO-Purified Mineral Water & Safe LPG Refills \u2014 Please return 20L bottles clean!',
      default_delivery_fee: 50, low_full_alert: 15, brand_color: '#0891b2', address_line: 'Argwings Kodhek Rd, Kilimani, Nairobi',
    },
  },
  {
    key: 'global_gas_water_usd',
    title: 'Gas & water distributor (USD)',
    summary: 'Propane and water distribution priced in US dollars. Delivery fee 5, low-stock alert at 10.',
    values: {
      depot_name: 'Tovani Propane & Aqua Distribution Depot', branch_name: 'Metro Dispatch & Cylinder Yard',
      currency: 'USD', paybill_no: 'ACH-000280', till_no: 'POS-2800', tax_pin: 'TAX-00-0000028', phone: '+1-555-010-0300',
      receipt_footer: 'Thank you for your order! Inspect cylinder valve seal upon delivery.',
      default_delivery_fee: 5, low_full_alert: 10, brand_color: '#0891b2', address_line: '280 Harbor Industrial Pkwy, Metro District',
    },
  },
];

export const SETTING_LABELS = {
  depot_name: 'Depot name', branch_name: 'Branch', currency: 'Currency', paybill_no: 'Paybill number',
  till_no: 'Till number', tax_pin: 'Tax PIN', phone: 'Phone', receipt_footer: 'Slip footer',
  default_delivery_fee: 'Default delivery fee', low_full_alert: 'Low-stock alert (full units)',
  brand_color: 'Brand colour', address_line: 'Address',
};
