// TRowCursor: the rows of one listing, read forward, each carrying the
// columns of the listing's table (depot/tables.h), addressed by their place
// in that table's column list or by the record member they fill.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "depot/statement.h"
#include "depot/tables.h"

namespace tovani {

class TGasWaterDB;

class TRowCursor {
 public:
  TRowCursor(TRowCursor&&) = default;

  // Advances to the next row; false when there is none. Raises TDbError.
  bool Next() { return st_.Step(); }

  const TTable& Table() const { return table_; }

  // The current row's value of the column at `place` in the table's list;
  // a text stays valid until the next call of Next.
  std::string_view Text(int place) { return st_.TextView(index_[place]); }
  int32_t Int(int place) { return st_.Int(index_[place]); }
  int64_t Int64(int place) { return st_.Int64(index_[place]); }
  double Real(int place) { return st_.Double(index_[place]); }

  // The current row's value of the column that fills kMember, as the
  // member holds it (a text as a view).
  template <auto kMember>
  auto Get() {
    using TTraits = TMemberTraits<decltype(kMember)>;
    assert(&table_ == &TTableOf<typename TTraits::Record>::kTable);
    const int kPlace = kColumnPlace<kMember>;
    assert(kPlace >= 0 && "the member is filled by no column");
    if constexpr (std::is_same_v<typename TTraits::Value, std::string>) return Text(kPlace);
    else if constexpr (std::is_same_v<typename TTraits::Value, int32_t>) return Int(kPlace);
    else return Real(kPlace);
  }

 private:
  friend class TGasWaterDB;
  // Finds the table's columns among the statement's by name; raises
  // TDbError when one is missing.
  TRowCursor(TStatement st, const TTable& table);

  TStatement st_;
  const TTable& table_;
  std::vector<int> index_;  // place in the table's list -> column of the statement
};

}  // namespace tovani
