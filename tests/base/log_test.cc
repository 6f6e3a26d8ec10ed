// The engine log's own rules: what is scrubbed, how repeats fold, how the
// file rotates, and that the file is the owner's alone.
#include "base/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace tovani::testing {
namespace {

TEST(ScrubSecrets, MasksWhatMayCarryASecret) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"pin=4827 accepted", "pin=*** accepted"},
      {"supervisor_pin: 4827", "supervisor_pin: ***"},
      {R"({"syncPasskey":"abc d","room":"R1"})", R"({"syncPasskey":***,"room":"R1"})"},
      {"host=db.local password=s3cr3t dbname=ho", "host=db.local password=*** dbname=ho"},
      {"GET https://user:pw@api.example.ke/v1/send?apikey=K1&to=07 failed",
       "GET https://***@api.example.ke/v1/send?*** failed"},
      {"postgresql://ho:Pa55@127.0.0.1:5432/ho", "postgresql://***@127.0.0.1:5432/ho"},
      {"Authorization: Bearer eyJ.abc", "Authorization: ***"},
      {"sent with Bearer tok123, then", "sent with Bearer ***, then"},
      {"X-Api-Key: k-77 and cmcKey='zz'", "X-Api-Key: *** and cmcKey=***"},
      // Names that merely contain the letters are no secrets.
      {"shipping: 3, keyboard: us, ping: ok", "shipping: 3, keyboard: us, ping: ok"},
      {"Invalid PIN.", "Invalid PIN."},
  };
  for (const auto& c : cases) EXPECT_EQ(ScrubSecrets(c.in), c.out) << c.in;
}

class EngineLogFile : public ::testing::Test {
 protected:
  void Open(size_t rotate_bytes = size_t{1} << 20) {
    OpenEngineLog({.folder = Folder(), .rotate_bytes = rotate_bytes, .clock = [this] { return now_; }});
  }
  ~EngineLogFile() override { CloseEngineLog(); }
  std::string Folder() const { return dir_.File("logs"); }
  std::string Read(const std::string& name = "engine.log") const {
    std::ifstream in(Folder() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  TTempDir dir_;
  std::time_t now_ = 1765800000;  // 2025-12-15T12:00:00Z
};

TEST_F(EngineLogFile, OwnerOnlyLinesStampedInUtcOneLineEach) {
  Open();
  LogEvent("backup", "failed:\nthe folder is gone");
  struct stat st {};
  ASSERT_EQ(stat((Folder() + "/engine.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Read(), "2025-12-15T12:00:00Z backup: failed: the folder is gone\n");
}

TEST_F(EngineLogFile, RepeatsWithinTenMinutesFoldIntoACount) {
  Open();
  for (int i = 0; i < 5; ++i) {
    LogEvent("update check", "no answer");
    now_ += 60;
  }
  LogEvent("engine", "stopped");  // writes the count first
  now_ += 3600;
  LogEvent("update check", "no answer");  // an hour on: a line of its own again
  LogEvent("update check", "no answer");
  CloseEngineLog();
  EXPECT_EQ(Read(),
            "2025-12-15T12:00:00Z update check: no answer\n"
            "2025-12-15T12:05:00Z update check: no answer (4 more times)\n"
            "2025-12-15T12:05:00Z engine: stopped\n"
            "2025-12-15T13:05:00Z update check: no answer\n"
            "2025-12-15T13:05:00Z update check: no answer (once more)\n");
}

TEST_F(EngineLogFile, RotatesBySizeKeepingTwoOldFilesAndTailStartsAtALine) {
  Open(200);
  for (int i = 0; i < 30; ++i) LogEvent("job", "line number " + std::to_string(i) + " of the rotation test");
  const std::string current = Read(), older = Read("engine.log.1"), oldest = Read("engine.log.2");
  EXPECT_LE(current.size(), 200u + 80u);
  EXPECT_NE(current.find("line number 29 "), std::string::npos);
  EXPECT_FALSE(older.empty());
  EXPECT_FALSE(oldest.empty());
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/engine.log.3"));
  const std::string tail = EngineLogTail(100);
  ASSERT_FALSE(tail.empty());
  EXPECT_EQ(tail.rfind("2025-", 0), 0u) << tail;  // a whole line, not the middle of one
  EXPECT_EQ(current.substr(current.size() - tail.size()), tail);
}

}  // namespace
}  // namespace tovani::testing
