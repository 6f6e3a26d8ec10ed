// The dashboard's key figures: one aggregate query per table.
#include "depot/gas_water_db.h"
#include "depot/vocabulary.h"
#include "base/text.h"

namespace tovani {

namespace {

// Only the threshold column: the whole row carries the logo, which may be a
// large data URI. No row reads as 0, as the cleared settings record would.
int32_t LowStockThreshold(TGasWaterDB& db) {
  TStatement st = db.Prepare("SELECT low_full_alert FROM settings WHERE id = 1;");
  return st.Step() ? st.Int(0) : 0;
}

}  // namespace

void TGasWaterDB::ComputeKpis(TDepotKpis& out, bool count_today) {
  out = TDepotKpis{};
  double corrected_today = 0;
  int32_t threshold = LowStockThreshold(*this);
  {
    TStatement st = Prepare(
        "SELECT COUNT(*) AS skus, COALESCE(SUM(full_stock), 0) AS full_tot, "
        "COALESCE(SUM(empty_stock), 0) AS empty_tot, "
        "COALESCE(SUM(customer_held_empties), 0) AS held_tot, "
        "COALESCE(SUM(CASE WHEN full_stock <= :th THEN 1 ELSE 0 END), 0) AS low_cnt "
        "FROM cylinders WHERE active = 1;");
    st.Bind(":th", threshold);
    if (st.Step()) {
      out.active_skus_count = st.Int("skus");
      out.full_stock_total = st.Int("full_tot");
      out.empty_stock_total = st.Int("empty_tot");
      out.empties_out_total = st.Int("held_tot");
      out.low_full_count = st.Int("low_cnt");
    }
  }
  {
    const TOrderTotals& all = OrderTotals();
    out.total_deliveries_count = static_cast<int32_t>(all.count);
    if (all.whole_cents) {
      // The exact sum of whole cents: what rounding the sum of the amounts
      // to cents gives.
      out.sales_revenue = static_cast<double>(all.cents) / 100.0;
    } else {
      TStatement st = Prepare("SELECT COALESCE(SUM(total_amount), 0) AS rev FROM deliveries;");
      if (st.Step()) out.sales_revenue = RoundMoney(st.Double("rev"));
    }
  }
  // The orders stay as they were sold; revenue is net of what corrections
  // gave back (today's of today's).
  {
    TStatement st = Prepare(
        "SELECT COALESCE(SUM(CAST(ROUND(amount * 100) AS INTEGER)), 0), "
        "COALESCE(SUM(CASE WHEN created_at >= :today AND created_at < :today_end "
        "THEN CAST(ROUND(amount * 100) AS INTEGER) END), 0) FROM corrections;");
    const std::string today = LocalDate(Now());
    st.Bind(":today", today).Bind(":today_end", PrefixEnd(today));
    if (st.Step()) {
      out.sales_revenue = RoundMoney(out.sales_revenue - static_cast<double>(st.Int64(0)) / 100.0);
      corrected_today = static_cast<double>(st.Int64(1)) / 100.0;
    }
  }
  if (count_today) {
    // Today is the range of stamps that begin with today's date: the same
    // rows as comparing their first ten characters, without a function call
    // for each of them (the table has no index on the stamp).
    std::string today = LocalDate(Now());
    TStatement st = Prepare(
        "SELECT COUNT(*) AS cnt, COALESCE(SUM(total_amount), 0) AS rev FROM deliveries "
        "WHERE created_at >= :today AND created_at < :today_end;");
    st.Bind(":today", today).Bind(":today_end", PrefixEnd(today));
    if (st.Step()) {
      out.deliveries_today = st.Int("cnt");
      out.sales_today = RoundMoney(st.Double("rev") - corrected_today);
    }
  }
  {
    TStatement st = Prepare(
        "SELECT COUNT(*) AS cnt, COALESCE(SUM(cash_collected), 0) AS cash_tot, "
        "COALESCE(SUM(mpesa_collected), 0) AS mpesa_tot FROM riders WHERE active = 1;");
    if (st.Step()) {
      out.active_riders_count = st.Int("cnt");
      out.rider_cash_total = RoundMoney(st.Double("cash_tot"));
      out.rider_mpesa_total = RoundMoney(st.Double("mpesa_tot"));
    }
  }
  {
    TStatement st = Prepare(
        "SELECT COALESCE(SUM(deposit_held), 0) AS dep_tot FROM empties_ledger WHERE empties_owed > 0;");
    if (st.Step()) out.deposit_held_total = RoundMoney(st.Double("dep_tot"));
  }
  {
    TStatement st = Prepare("SELECT COALESCE(SUM(total_cost), 0) AS cost_tot FROM refill_batches;");
    if (st.Step()) out.refill_cost_total = RoundMoney(st.Double("cost_tot"));
  }
}

const TGasWaterDB::TOrderTotals& TGasWaterDB::OrderTotals() {
  const uint64_t restores = restores_->load();
  // This connection's own commits leave its data version as it is; the
  // reader's moves with every sale, so only the depot's connection asks.
  int64_t others = -1;
  if (!read_only_) {
    TStatement version = Prepare("PRAGMA data_version;");
    others = version.Step() ? version.Int64(0) : -1;
  }
  if (totals_.last_id < 0 || totals_.restores != restores || totals_.others_version != others)
    totals_ = TOrderTotals{.restores = restores, .last_id = 0, .others_version = others};
  // Only the orders after the last one counted, found by id without a scan.
  // Each amount is counted in whole cents, so the revenue is exact however
  // many orders it adds up; an amount that is not whole cents (written by
  // something other than this engine) sends the revenue back to a full sum.
  TStatement st = Prepare(
      "SELECT COUNT(*), COALESCE(SUM(CAST(ROUND(total_amount * 100) AS INTEGER)), 0), "
      "COALESCE(MAX(ABS(total_amount * 100 - ROUND(total_amount * 100))), 0), COALESCE(MAX(id), 0) "
      "FROM deliveries WHERE id > :after;");
  st.Bind(":after", totals_.last_id);
  if (st.Step() && st.Int64(0) > 0) {
    totals_.count += st.Int64(0);
    totals_.cents += st.Int64(1);
    totals_.whole_cents = totals_.whole_cents && st.Double(2) < 1e-6;
    totals_.last_id = st.Int64(3);
  }
  return totals_;
}

}  // namespace tovani
