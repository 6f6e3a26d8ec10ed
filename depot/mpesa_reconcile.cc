// M-Pesa statements and the reconciliation of a period: statement lines
// against the sales paid by M-Pesa, on the receipt code first, then offers
// of the same amount near in time for what the code leaves over.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "base/clock.h"
#include "base/text.h"
#include "depot/gas_water_db.h"
#include "depot/input_checks.h"
#include "depot/mpesa_statement.h"
#include "depot/order_steps.h"
#include "depot/vocabulary.h"

namespace tovani {
namespace {

// A period is refused once its first and last days lie this many days apart or more: the same day
// twice is 0 days, 365 days apart still passes, 366 apart does not.
constexpr int kMaxPeriodDays = 366;
// The longest explanation reason kept, in characters as CleanField counts them.
constexpr size_t kMaxReasonChars = 300;


// "yyyy-mm-dd" with a month and a day that can be.
bool IsDay(std::string_view day) {
  // Checks shape and ranges only: month 1 to 12 and day 1 to 31, whatever the month.
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (day[i] < '0' || day[i] > '9') return false;
  // For "....-07-09" the digits give month 7 and mday 9.
  const int month = (day[5] - '0') * 10 + (day[6] - '0'), mday = (day[8] - '0') * 10 + (day[9] - '0');
  return month >= 1 && month <= 12 && mday >= 1 && mday <= 31;
}

// Where a sale's code came from, by its payment's status.
std::string CodeSource(const std::string& status) {
  // kMpesaConfirmed gives "gateway", kMpesaSettled gives "settled", and any other status, the
  // empty one included, gives "sale".
  if (status == kMpesaConfirmed) return "gateway";
  if (status == kMpesaSettled) return "settled";
  return "sale";
}

// One sale paid by M-Pesa (or an order of its own) within the period.
struct TRecorded {
  // Starts with the sale's own code, amount and time in receipt, amount and time; a matching
  // statement line later replaces them.
  TMpesaItem item;  // sale_ref, order_nos, sale_time, sale_amount, sale_code, payment_status, source
  // True only when a sales row covered the order; a lone order stays false and so gets no action
  // when it is left over.
  bool is_sale = false;
  // Set when a statement line of the period carries this item's sale_code.
  bool matched = false;
};

// The sale an order belongs to, with its payment; the order alone when it
// has none.
void ReadOwner(TGasWaterDB& db, int32_t order_id, TMpesaItem& item) {
  // The sale with the greatest first order at or below the order is its only candidate. With sales
  // covering 10 to 12 and 13 to 15, order 14 finds 13 to 15. Order 16 also finds 13 to 15, but the
  // check on last_order_id rejects it, so the order stands alone.
  TStatement st = db.Prepare(
      "SELECT s.sale_ref, s.first_order_id, s.last_order_id, s.total_amount, s.created_at, p.mpesa_ref, "
      "p.mpesa_status FROM sales s LEFT JOIN sale_payments p ON p.sale_id = s.id "
      "WHERE s.first_order_id <= :id ORDER BY s.first_order_id DESC LIMIT 1;");
  st.Bind(":id", order_id);
  // The sale is kept only when its last order reaches this order. All of its orders are listed,
  // paid by M-Pesa or not.
  if (st.Step() && st.Int(2) >= order_id) {
    item.sale_ref = st.Text(0);
    item.sale_amount = st.Double(3);
    item.sale_time = st.Text(4);
    item.sale_code = st.Text(5);
    item.payment_status = st.Text(6);
    TStatement orders = db.Prepare("SELECT order_no FROM deliveries WHERE id BETWEEN :a AND :b ORDER BY id;");
    orders.Bind(":a", st.Int(1)).Bind(":b", st.Int(2));
    while (orders.Step()) item.order_nos.push_back(orders.Text(0));
  } else {
    TDeliveryRecord d;
    // An order that cannot be read leaves the item empty except for its source.
    if (!db.GetDelivery(order_id, d)) return;
    item.sale_ref = d.order_no;
    item.order_nos = {d.order_no};
    item.sale_amount = d.total_amount;
    item.sale_time = d.created_at;
    item.sale_code = d.mpesa_ref;
    item.payment_status = d.mpesa_ref.empty() ? "" : kMpesaEntered;
  }
  item.source = CodeSource(item.payment_status);
}

// The M-Pesa sales of the period, oldest first: every sale whose order rows
// were stamped within it, through the orders' stamp index and the sales'
// first-order index.
std::vector<TRecorded> RecordedBetween(TGasWaterDB& db, const std::string& from, const std::string& to) {
  // The columns of one M-Pesa order of the period that the walk below needs.
  struct TOrder {
    int32_t id;
    std::string order_no, code, time;
    double amount;
  };
  std::vector<TOrder> orders;
  {
    // Stamps compare as text, so with to ending in 23:59:59 the whole last day is inside.
    TStatement st = db.Prepare(
        "SELECT id, order_no, mpesa_ref, created_at, total_amount FROM deliveries "
        "WHERE created_at BETWEEN :from AND :to AND payment_method = :method ORDER BY id;");
    st.Bind(":from", from).Bind(":to", to).Bind(":method", kPayMpesa);
    while (st.Step()) orders.push_back({st.Int(0), st.Text(1), st.Text(2), st.Text(3), st.Double(4)});
  }
  std::vector<TRecorded> out;
  // No M-Pesa orders means there are no ids to bound the sales query.
  if (orders.empty()) return out;
  out.reserve(orders.size());  // at most one item per order, without a second copy while it grows
  TStatement st = db.Prepare(
      "SELECT s.sale_ref, s.first_order_id, s.last_order_id, s.total_amount, s.created_at, p.mpesa_ref, "
      "p.mpesa_status FROM sales s LEFT JOIN sale_payments p ON p.sale_id = s.id "
      "WHERE s.first_order_id BETWEEN :lo AND :hi ORDER BY s.first_order_id;");
  // Only sales whose first order lies between the period's first and last M-Pesa order ids,
  // ascending, so they can be walked in step with the orders.
  st.Bind(":lo", orders.front().id).Bind(":hi", orders.back().id);
  bool more = st.Step();
  // A merge over two id-ordered lists. Sales that end before the current order are skipped. Take
  // orders 5, 6 and 9 with sales 5 to 6 and 8 to 9: sale 5 to 6 takes orders 5 and 6 as one item.
  // Sale 8 to 9 then takes order 9, and lists only order 9 because order 8 is not among the
  // period's M-Pesa orders.
  for (size_t i = 0; i < orders.size();) {
    while (more && st.Int(2) < orders[i].id) more = st.Step();
    TRecorded& r = out.emplace_back();
    TMpesaItem& item = r.item;
    if (more && st.Int(1) <= orders[i].id) {
      r.is_sale = true;
      item.sale_ref = st.Text(0);
      item.sale_amount = st.Double(3);
      item.sale_time = st.Text(4);
      item.sale_code = st.Text(5);
      item.payment_status = st.Text(6);
      const int32_t last = st.Int(2);
      // Consumes every period order up to the sale's last one, so each order ends up in exactly
      // one item.
      for (; i < orders.size() && orders[i].id <= last; ++i) item.order_nos.push_back(orders[i].order_no);
      more = st.Step();
    } else {
      const TOrder& o = orders[i++];
      item.sale_ref = o.order_no;
      item.order_nos = {o.order_no};
      item.sale_amount = o.amount;
      item.sale_time = o.time;
      item.sale_code = o.code;
      item.payment_status = o.code.empty() ? "" : kMpesaEntered;
    }
    item.source = CodeSource(item.payment_status);
    // Until a line matches, the item shows the sale's own code, amount and time.
    item.receipt = item.sale_code;
    item.amount = item.sale_amount;
    item.time = item.sale_time;
  }
  return out;
}

void ReadLine(TStatement& st, TMpesaStatementLine& line) { ReadRecord(st, line); }

// A statement line as an item of the lists.
void FillFromLine(const TMpesaStatementLine& line, TMpesaItem& item) {
  item.receipt = line.receipt;
  item.amount = line.amount;
  item.time = line.completed_at;
  item.other_party = line.other_party;
}

TMpesaItem LineItem(const TMpesaStatementLine& line) {
  TMpesaItem item;
  FillFromLine(line, item);
  item.source = "statement";
  return item;
}

// Offers, for each sale left over that a code could still settle or
// correct, the unmatched line of its amount nearest in time within the
// window; a line is offered once, to the sale nearest to it first.
void Suggest(const std::vector<TMpesaItem>& missing, const std::vector<TMpesaItem>& unrecorded,
             std::vector<TMpesaItem>& suggested) {
  // One possible offer: a left-over sale, a line of the same amount, and the seconds between them.
  struct TPair {
    int64_t gap;
    size_t sale, line;
  };
  // Lines are grouped by whole cents, so an amount matches only when it is equal to the cent.
  std::unordered_map<int64_t, std::vector<size_t>> lines_by_cents;
  for (size_t j = 0; j < unrecorded.size(); ++j) lines_by_cents[Cents(unrecorded[j].amount)].push_back(j);
  std::vector<TPair> pairs;
  for (size_t i = 0; i < missing.size(); ++i) {
    const TMpesaItem& sale = missing[i];
    // Only items given an action (sales that a code could settle or correct) get offers. Suggest
    // runs before the actions are cleared.
    if (sale.action.empty()) continue;
    int64_t sale_at = 0;
    // A sale or line whose stamp does not parse gets no offer.
    if (!StampSeconds(sale.sale_time, sale_at)) continue;
    auto found = lines_by_cents.find(Cents(sale.sale_amount));
    if (found == lines_by_cents.end()) continue;
    for (size_t j : found->second) {
      int64_t line_at = 0;
      if (!StampSeconds(unrecorded[j].time, line_at)) continue;
      const int64_t gap = std::llabs(line_at - sale_at);
      if (gap <= kMpesaSuggestMinutes * 60) pairs.push_back({gap, i, j});
    }
  }
  // Offers go out greedily, nearest first; equal gaps fall back to sale index, then line index, so
  // the same input always gives the same offers. If sale B is 60 s from line X and sale A is 120 s
  // from it, B gets X and A gets nothing unless another line is near it.
  std::sort(pairs.begin(), pairs.end(), [](const TPair& a, const TPair& b) {
    return a.gap != b.gap ? a.gap < b.gap : a.sale != b.sale ? a.sale < b.sale : a.line < b.line;
  });
  std::vector<bool> sale_taken(missing.size()), line_taken(unrecorded.size());
  std::vector<std::pair<size_t, size_t>> chosen;
  for (const TPair& p : pairs) {
    if (sale_taken[p.sale] || line_taken[p.line]) continue;
    sale_taken[p.sale] = line_taken[p.line] = true;
    chosen.emplace_back(p.sale, p.line);
  }
  // Puts the offers back in the order of the missing list.
  std::sort(chosen.begin(), chosen.end());
  for (auto [i, j] : chosen) {
    // The copy keeps the sale's fields and action; the line's receipt, amount, time and other
    // party replace the sale's own.
    TMpesaItem item = missing[i];
    const TMpesaItem& line = unrecorded[j];
    item.receipt = line.receipt;
    item.amount = line.amount;
    item.time = line.time;
    item.other_party = line.other_party;
    suggested.push_back(std::move(item));
  }
}

}  // namespace

bool TGasWaterDB::ImportMpesaStatement(std::string_view text, std::string_view staff_name, TMpesaImportResult& out,
                                       std::string& error) {
  error.clear();
  out = TMpesaImportResult{};
  TMpesaStatementRead read;
  // Nothing is stored when the statement cannot be read, and the failing line is reported.
  if (!ReadMpesaStatement(text, read)) {
    error = read.error;
    out.error_line = read.error_line;
    return false;
  }
  out.skipped = read.skipped;
  const std::string by = ActorName(std::string(staff_name), "Owner");
  // All lines of one import share a single import stamp.
  const std::string at = LocalStamp(Now());
  // All the inserts are committed together.
  TWriteScope tx(*this);
  for (const TMpesaStatementRow& row : read.rows) {
    // A receipt already stored counts as a duplicate. This includes a receipt that appears earlier
    // in the same statement, since that line's insert is visible here. Re-importing an overlapping
    // statement therefore adds only new receipts.
    TStatement known = Prepare("SELECT 1 FROM mpesa_statement WHERE receipt = :receipt;");
    known.Bind(":receipt", row.receipt);
    if (known.Step()) {
      ++out.duplicates;
      continue;
    }
    InsertRecord(TMpesaStatementLine{.receipt = row.receipt,
                                     .completed_at = row.completed_at,
                                     .amount = row.amount,
                                     .details = row.details,
                                     .other_party = row.other_party,
                                     .imported_by = by,
                                     .imported_at = at});
    ++out.imported;
  }
  tx.Commit();
  return true;
}

bool TGasWaterDB::ReconcileMpesa(std::string_view from_day, std::string_view to_day, TMpesaReconciliation& out,
                                 std::string& error) {
  error.clear();
  out = TMpesaReconciliation{};
  int64_t from_s = 0, to_s = 0;
  // Both days must parse and to must not be before from; the two checks share one message.
  if (!IsDay(from_day) || !IsDay(to_day) || !StampSeconds(std::string(from_day) + " 00:00:00", from_s) ||
      !StampSeconds(std::string(to_day) + " 00:00:00", to_s) || to_s < from_s) {
    error = "Give the dates as yyyy-mm-dd, from on or before to.";
    return false;
  }
  if ((to_s - from_s) / 86400 >= kMaxPeriodDays) {
    error = "Reconcile at most " + std::to_string(kMaxPeriodDays) + " days at a time.";
    return false;
  }
  // Inclusive text bounds covering both whole days.
  const std::string from = std::string(from_day) + " 00:00:00", to = std::string(to_day) + " 23:59:59";

  std::vector<TRecorded> recorded = RecordedBetween(*this, from, to);
  // Several sales may carry one code, so each code maps to every index that carries it.
  std::unordered_map<std::string, std::vector<size_t>> by_code;
  for (size_t i = 0; i < recorded.size(); ++i)
    if (!recorded[i].item.sale_code.empty()) by_code[recorded[i].item.sale_code].push_back(i);

  // Explanations name either a receipt or a sale_ref. The "R" and "S" prefixes in explained_by
  // keep a receipt and a sale_ref of the same text apart.
  std::map<std::string, std::string> explained_lines, explained_sales;  // key -> reason
  std::map<std::string, std::string> explained_by;
  {
    TStatement st = Prepare("SELECT * FROM mpesa_explanations ORDER BY id;");
    while (st.Step()) {
      TMpesaExplanation e;
      ReadRecord(st, e);
      const std::string key = e.receipt.empty() ? "S" + e.sale_ref : "R" + e.receipt;
      (e.receipt.empty() ? explained_sales[e.sale_ref] : explained_lines[e.receipt]) = e.reason;
      explained_by[key] = e.explained_by;
    }
  }
  // The item is copied; a key with no recorded author gives an empty explained_by.
  auto explain = [&](TMpesaItem item, const std::string& key, const std::string& reason) {
    item.reason = reason;
    item.explained_by = explained_by[key];
    out.explained.push_back(std::move(item));
  };

  // The period's lines: on the code against the period's sales, else
  // against any order that carries the code.
  {
    TStatement st =
        Prepare("SELECT * FROM mpesa_statement WHERE completed_at BETWEEN :from AND :to ORDER BY completed_at, id;");
    st.Bind(":from", from).Bind(":to", to);
    while (st.Step()) {
      TMpesaStatementLine line;
      ReadLine(st, line);
      // Every sale carrying the code is marked matched, so none of them is reported missing. The
      // first sale becomes the item, and the others' order numbers are appended to it.
      auto hit = by_code.find(line.receipt);
      TMpesaItem item;
      if (hit != by_code.end()) {
        for (size_t i : hit->second) recorded[i].matched = true;
        item = recorded[hit->second.front()].item;
        for (size_t k = 1; k < hit->second.size(); ++k)
          for (const std::string& no : recorded[hit->second[k]].item.order_nos) item.order_nos.push_back(no);
      } else {
        // A code unknown among the period's sales may still be on an order outside the period; the
        // lowest-id order carrying it is used.
        TStatement use = Prepare("SELECT id FROM deliveries WHERE mpesa_ref = :code AND mpesa_ref <> '' ORDER BY id LIMIT 1;");
        use.Bind(":code", line.receipt);
        if (!use.Step()) {
          auto why = explained_lines.find(line.receipt);
          // A line no order carries is explained if a reason was recorded for its receipt, else
          // listed as unrecorded.
          if (why != explained_lines.end()) explain(LineItem(line), "R" + line.receipt, why->second);
          else out.unrecorded.push_back(LineItem(line));
          continue;
        }
        const int32_t order_id = use.Int(0);
        ReadOwner(*this, order_id, item);
      }
      // The line's receipt, amount, time and other party replace the sale's own.
      FillFromLine(line, item);
      out.matched.push_back(std::move(item));
    }
  }

  // The period's sales no line of the period matched: on the code against
  // the rest of the statement, else left over. The look-ups are skipped
  // when every stored line lies within the period.
  bool lines_outside = false;
  {
    // Tells whether any stored line falls outside the period. When none does, the per-sale code
    // look-ups below can find nothing new.
    TStatement st = Prepare(
        "SELECT EXISTS (SELECT 1 FROM mpesa_statement WHERE completed_at < :from OR completed_at > :to);");
    st.Bind(":from", from).Bind(":to", to);
    lines_outside = st.Step() && st.Int(0) != 0;
  }
  // Sized once: a month's list grown by doubling would hold two copies.
  out.missing.reserve(static_cast<size_t>(
      std::count_if(recorded.begin(), recorded.end(), [](const TRecorded& r) { return !r.matched; })));
  for (TRecorded& r : recorded) {
    if (r.matched) continue;
    TMpesaItem& item = r.item;
    // A sale of the period can be matched by a line dated outside it.
    if (lines_outside && !item.sale_code.empty()) {
      TStatement st =
          Prepare("SELECT receipt, completed_at, amount, other_party FROM mpesa_statement WHERE receipt = :code;");
      st.Bind(":code", item.sale_code);
      if (st.Step()) {
        item.receipt = st.Text(0);
        item.time = st.Text(1);
        item.amount = st.Double(2);
        item.other_party = st.Text(3);
        out.matched.push_back(std::move(item));
        continue;
      }
    }
    auto why = explained_sales.find(item.sale_ref);
    if (why != explained_sales.end()) {
      const std::string key = "S" + item.sale_ref;
      explain(std::move(item), key, why->second);
      continue;
    }
    // A sale whose payment is to follow is offered "settle"; any other sale is offered "fix_code";
    // a lone order gets no action.
    if (r.is_sale) item.action = item.payment_status == kMpesaToFollow ? "settle" : "fix_code";
    out.missing.push_back(std::move(item));
  }
  // Outside-period matches are appended after the period's lines; the stable sort by time merges
  // them and keeps lines with equal times in their order.
  std::stable_sort(out.matched.begin(), out.matched.end(),
                   [](const TMpesaItem& a, const TMpesaItem& b) { return a.time < b.time; });
  Suggest(out.missing, out.unrecorded, out.suggested);
  // Actions only steer Suggest; the missing list is returned without them.
  for (TMpesaItem& item : out.missing) item.action.clear();
  return true;
}

bool TGasWaterDB::ListMpesaCodes(std::string_view from_day, std::string_view to_day, std::vector<TMpesaItem>& codes,
                                 std::string& error) {
  codes.clear();
  TMpesaReconciliation r;
  if (!ReconcileMpesa(from_day, to_day, r, error)) return false;
  // Every item that carries a receipt, from all four lists; the suggestions are not included.
  for (auto* list : {&r.matched, &r.unrecorded, &r.missing, &r.explained})
    for (const TMpesaItem& item : *list)
      if (!item.receipt.empty()) codes.push_back(item);
  // An item with no sale_ref came from the statement alone.
  for (TMpesaItem& item : codes)
    if (item.sale_ref.empty()) item.source = "statement";
  std::sort(codes.begin(), codes.end(), [](const TMpesaItem& a, const TMpesaItem& b) {
    return a.time != b.time ? a.time < b.time : a.receipt < b.receipt;
  });
  // After the sort, items with one receipt and one time sit together; unique keeps the first of
  // each run.
  codes.erase(std::unique(codes.begin(), codes.end(),
                          [](const TMpesaItem& a, const TMpesaItem& b) { return a.receipt == b.receipt; }),
              codes.end());
  return true;
}

bool TGasWaterDB::ResolveMpesa(const TMpesaResolveRequest& req, TSaleResult& out, std::string& error) {
  error.clear();
  out = TSaleResult{};
  // The action is matched case-insensitively, ignoring surrounding blanks.
  const std::string action = AsciiLower(Trim(req.action));
  if (action == "settle")
    return SettleMpesa({.sale_ref = req.sale_ref,
                        .mpesa_ref = req.receipt,
                        .confirm_reused_code = req.confirm_reused_code,
                        .workstation = req.workstation,
                        .staff_name = req.staff_name},
                       out, error);
  if (action == "fix_code") return FixMpesaCode(req, out, error);
  if (action != "explain") {
    error = "Action must be \"settle\", \"fix_code\" or \"explain\".";
    return false;
  }
  std::string reason, workstation;
  // Both texts are cleaned and length-checked before anything is looked up.
  if (!CleanField(req.reason, kMaxReasonChars, "Reason", reason, error) ||
      !CleanField(req.workstation, kMaxNameChars, "Workstation name", workstation, error))
    return false;
  if (reason.empty()) {
    error = "Give the reason the item is explained.";
    return false;
  }
  const std::string receipt = AsciiUpper(Trim(req.receipt)), ref = AsciiUpper(Trim(req.sale_ref));
  // Exactly one of the receipt and the sale_ref must be given.
  if (receipt.empty() == ref.empty()) {
    error = "Name either the receipt of a statement line or the sale_ref of a sale to explain.";
    return false;
  }
  TMpesaExplanation e;
  e.receipt = receipt;
  e.reason = reason;
  if (!receipt.empty()) {
    TStatement st = Prepare("SELECT 1 FROM mpesa_statement WHERE receipt = :r;");
    st.Bind(":r", receipt);
    if (!st.Step()) {
      error = "Receipt " + CleanText(receipt) + " is not on an imported statement.";
      return false;
    }
  } else {
    // GetSale fills out, which is reset on failure so the caller sees no sale.
    if (!GetSale(ref, out)) {
      out = TSaleResult{};
      error = "Sale " + CleanText(req.sale_ref) + " was not found.";
      return false;
    }
    // The sale_ref stored is the sale's own, not the caller's text.
    e.sale_ref = out.sale.sale_ref;
  }
  {
    // An empty parameter switches off its side of the test, so only the key that was given is
    // checked.
    TStatement st = Prepare(
        "SELECT 1 FROM mpesa_explanations WHERE (:r <> '' AND receipt = :r) OR (:s <> '' AND sale_ref = :s);");
    st.Bind(":r", e.receipt).Bind(":s", e.sale_ref);
    if (st.Step()) {
      out = TSaleResult{};
      error = (e.receipt.empty() ? "Sale " + e.sale_ref : "Receipt " + e.receipt) + " is already explained.";
      return false;
    }
  }
  // The staff name, falling back to the workstation, and then to "Owner".
  e.explained_by = ActorName(req.staff_name, workstation.empty() ? "Owner" : workstation);
  e.explained_at = LocalStamp(Now());
  TWriteScope tx(*this);
  InsertRecord(e);
  tx.Commit();
  return true;
}

}  // namespace tovani
