// Stocking a test depot through its own business operations: each helper
// records a failure in the running test and returns the new row's id.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "depot/gas_water_db.h"

namespace tovani::testing {

inline int32_t SaveTestItem(TGasWaterDB& db, const TCylinderSave& item) {
  int32_t id = 0;
  std::string error;
  EXPECT_TRUE(db.SaveCylinder(item, id, error)) << error;
  return id;
}

inline int32_t SaveTestRider(TGasWaterDB& db, const TRiderSave& rider) {
  int32_t id = 0;
  std::string error;
  EXPECT_TRUE(db.SaveRider(rider, id, error)) << error;
  return id;
}

}  // namespace tovani::testing
