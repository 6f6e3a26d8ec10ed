// The session table past its cap: a flood of sign-ins pushes out the
// longest-unused sessions, never the staff who are working.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite/access/sessions.h"

namespace tovani {
namespace {

TEST(SessionTableTest, PastTheCapTheLongestUnusedSessionGoes) {
  TSessionTable table;
  constexpr int64_t kDay = 24 * 60 * 60;
  const std::string clerk = table.Open("usr-cash", 100);
  const std::string idle = table.Open("usr-view", 101);
  std::vector<std::string> flood;
  for (int i = 0; i < 4094; ++i) flood.push_back(table.Open("usr-nopin", 200));
  EXPECT_EQ(table.Use(clerk, 300, kDay), "usr-cash");  // the clerk keeps working
  flood.push_back(table.Open("usr-nopin", 400));       // one past the cap
  EXPECT_EQ(table.Use(idle, 400, kDay), "") << "the longest-unused session went";
  EXPECT_EQ(table.Use(clerk, 400, kDay), "usr-cash");
  EXPECT_EQ(table.Use(flood.back(), 400, kDay), "usr-nopin");
}

}  // namespace
}  // namespace tovani
