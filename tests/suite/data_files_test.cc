// The suite's data files on a real disk: the written form, what damaged
// files read as, the list cap, private modes, failed writes, the locked
// read-modify-write, and whole-file replacement surviving SIGKILL.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "suite/data_files.h"
#include "suite/writer_documents.h"
#include "support/test_support.h"

// Declared here so posix_spawn can pass the test's own environment to the writer child.
extern char** environ;

namespace tovani {
namespace {

namespace fs = std::filesystem;
using testing::TTempDir;

// Binary mode keeps the CR bytes, so tests compare the exact written form.
std::string ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes bypassing the engine's writer, for planting damaged files or files with wider permission
// bits.
void WriteRaw(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Permission bits as a number, compared against octal literals such as 0700.
unsigned Mode(const std::string& path) { return static_cast<unsigned>(fs::status(path).permissions()); }

// Every name in the folder, sorted.
std::set<std::string> Names(const fs::path& folder) {
  // A set, so comparisons ignore directory order; names starting with a dot are listed too, which
  // lets tests see leftover scratch files.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A data folder prepared as the suite runtime prepares it.
class DataFilesTest : public ::testing::Test {
 protected:
  // tmp_ is declared before data_, so it is constructed first and its File() is usable in data_'s
  // initialiser.
  DataFilesTest() : data_(tmp_.File("data")) { PrepareDataFolder(data_); }
  std::string File(const std::string& name) const { return data_ + "/" + name; }

  TTempDir tmp_;
  std::string data_;
};

// The written form uses two-space indents, " : " between key and value, CRLF after every line
// including the last, and {} for an empty object.
TEST_F(DataFilesTest, WritesTheFormattedFormWithCrLfOnEveryLine) {
  TJson doc{{"name", "Depot \"A\""}, {"items", {1, TJson{{"k", "v"}}}}, {"none", TJson::object()}};
  const std::string path = File("tovani_business.json");
  WriteJsonFile(path, doc);
  EXPECT_EQ(ReadRaw(path),
            "{\r\n"
            "  \"name\" : \"Depot \\\"A\\\"\",\r\n"
            "  \"items\" : [\r\n"
            "    1,\r\n"
            "    {\r\n"
            "      \"k\" : \"v\"\r\n"
            "    }\r\n"
            "  ],\r\n"
            "  \"none\" : {}\r\n"
            "}\r\n");
  EXPECT_EQ(ReadJsonFile(path, TJsonKind::kObject), doc);
  // Only the target is left in the folder, so the write left no scratch file behind.
  EXPECT_EQ(Names(data_), std::set<std::string>{"tovani_business.json"});
}

TEST_F(DataFilesTest, ReadGivesNothingForMissingDamagedOrWrongKindFiles) {
  struct TCase {
    const char* content;  // nullptr: no file
    TJsonKind kind;
    const char* want;  // compact form, nullptr: nothing
  } cases[] = {
      {nullptr, TJsonKind::kArray, nullptr},
      {"", TJsonKind::kArray, nullptr},
      {"not json", TJsonKind::kObject, nullptr},
      {"[{\"a\" : 1},", TJsonKind::kArray, nullptr},  // truncated
      {"{\"a\":1}", TJsonKind::kArray, nullptr},
      {"[1]", TJsonKind::kObject, nullptr},
      {"null", TJsonKind::kObject, nullptr},
      {"\"text\"", TJsonKind::kArray, nullptr},
      {"[\"\xff\"]", TJsonKind::kArray, nullptr},  // not UTF-8
      // Any whitespace is accepted, not only the written form.
      {" \n\t[1,{\"b\":[]}]\n\n", TJsonKind::kArray, "[1,{\"b\":[]}]"},
      {"{\"a\":1}", TJsonKind::kObject, "{\"a\":1}"},
  };
  const std::string path = File("tovani_notifications.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(missing)");
    // Removing first keeps each case from seeing the previous case's file.
    fs::remove(path);
    if (c.content) WriteRaw(path, c.content);
    std::optional<TJson> got = ReadJsonFile(path, c.kind);
    if (c.want) {
      ASSERT_TRUE(got.has_value());
      // Comparing compact forms ignores the whitespace of the input, which the reader accepts in
      // any form.
      EXPECT_EQ(WriteJsonCompact(*got), c.want);
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
}

TEST_F(DataFilesTest, ReadErrorsOtherThanAMissingFileRaise) {
  // A folder at the file's path makes reading fail for a reason other than absence, which raises
  // instead of reading as nothing.
  fs::create_directory(File("tovani_tickets.json"));
  EXPECT_THROW(ReadJsonFile(File("tovani_tickets.json"), TJsonKind::kArray), std::system_error);
}

TEST(DataFilesCapTest, PrependKeepsTheNewestFirstUpToTheCap) {
  TJson list = TJson::array();
  // 26 prepends with a cap of 25 drop the oldest: afterwards list[0] holds n 26 and list[24] holds
  // n 2.
  for (int i = 1; i <= 26; ++i) PrependCapped(list, TJson{{"n", i}}, 25);
  ASSERT_EQ(list.size(), 25u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(list[i]["n"], 26 - i);

  TJson damaged = TJson::object();
  // A value that is not an array is replaced by a new array holding only the new item.
  PrependCapped(damaged, 7, 25);
  EXPECT_EQ(damaged, TJson::array({7}));

  TJson uncapped = TJson::array();
  // With kNoCap all 300 stay and the last one prepended, 299, is first.
  for (int i = 0; i < 300; ++i) PrependCapped(uncapped, i, kNoCap);
  EXPECT_EQ(uncapped.size(), 300u);
  EXPECT_EQ(uncapped.front(), 299);
}

TEST_F(DataFilesTest, FolderAndFilesArePrivate) {
  EXPECT_EQ(Mode(data_), 0700u);

  // A folder made earlier with the usual bits is tightened.
  fs::permissions(data_, fs::perms(0755));
  // The trailing slash is accepted, and an existing folder's mode is narrowed back to 0700.
  PrepareDataFolder(data_ + "/");
  EXPECT_EQ(Mode(data_), 0700u);

  // A file made earlier with wider bits is private again after a save.
  const std::string path = File("tovani_rbac.json");
  WriteRaw(path, "{}");
  fs::permissions(path, fs::perms(0644));
  // The planted 0644 file ends up 0600 after a save, and a file created by a save is 0600 too.
  WriteJsonFile(path, TJson{{"enabled", true}});
  EXPECT_EQ(Mode(path), 0600u);
  WriteJsonFile(File("tovani_integrations.json"), TJson::object());
  EXPECT_EQ(Mode(File("tovani_integrations.json")), 0600u);
}

TEST_F(DataFilesTest, PreparingTheFolderClearsScratchFilesLeftByACrash) {
  // A scratch file named as a dot, a data file's name and ".partial-" with a suffix is removed;
  // "notes.partial-1" does not have that form and stays.
  WriteRaw(File(".tovani_rbac.json.partial-Ab12Cd"), "{\"tru");
  WriteRaw(File("tovani_rbac.json"), "{}");
  WriteRaw(File("notes.partial-1"), "kept: not one of ours");
  PrepareDataFolder(data_);
  EXPECT_EQ(Names(data_), (std::set<std::string>{"notes.partial-1", "tovani_rbac.json"}));
}

TEST_F(DataFilesTest, AFailedWriteRaisesAndLeavesNoScratchFile) {
  // Failures that permission bits cannot cause for root.
  WriteRaw(File("blocker"), "a file, not a folder");
  fs::create_directory(File("tovani_customers.json"));
  WriteRaw(File("tovani_customers.json/inside"), "x");
  const std::set<std::string> before = Names(data_);
  for (const std::string& path :
       {File("blocker/tovani_sms_log.json"), File("missing/tovani_sms_log.json"), File("tovani_customers.json")}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(WriteJsonFile(path, TJson::array({1})), std::system_error);
    // The listing is compared after each failure, so a scratch file left by any one path shows up.
    EXPECT_EQ(Names(data_), before);
  }
  // The write did not replace or remove the folder it failed on.
  EXPECT_TRUE(fs::is_directory(File("tovani_customers.json")));
}

// The engine's own write code in a separate process, so a test can kill it
// or limit it. Standard output comes back on a pipe.
class TWriterProcess {
 public:
  explicit TWriterProcess(const std::vector<std::string>& args) {
    // The writer's path comes from the TOVANI_DATA_FILE_WRITER macro; the argv pointers point into
    // all, which lives until after posix_spawn.
    std::vector<std::string> all{TOVANI_DATA_FILE_WRITER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // Both ends are close-on-exec; the dup2 in the child makes an stdout copy without that flag,
    // so the child keeps only its stdout on the pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
    if (rc != 0) throw std::runtime_error("could not start the writer");
  }
  // A child not yet waited for is killed and reaped, so a failed ASSERT never leaves a writer
  // running.
  ~TWriterProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    ::close(out_);
  }
  TWriterProcess(const TWriterProcess&) = delete;
  TWriterProcess& operator=(const TWriterProcess&) = delete;

  // Everything the child writes until it closes its output, or until the
  // limit passes.
  std::string ReadOutput(size_t max_bytes, int timeout_ms) {
    std::string text;
    pollfd p{out_, POLLIN, 0};
    char buf[512];
    // Stops on a poll timeout, end of file or a read error; capping each read keeps text at most
    // max_bytes long.
    while (text.size() < max_bytes && ::poll(&p, 1, timeout_ms) == 1) {
      ssize_t n = ::read(out_, buf, std::min(sizeof buf, max_bytes - text.size()));
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    return text;
  }
  void Kill() { ::kill(pid_, SIGKILL); }
  // The wait status.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST_F(DataFilesTest, AWriteThatRunsOutOfSpaceKeepsTheOldFile) {
  const std::string path = File("tovani_backup_config.json");
  const TJson old{{"passphrase", "kept"}};
  WriteJsonFile(path, old);
  const std::string old_text = ReadRaw(path);
  // 4 KiB of file size is far less than the document needs.
  TWriterProcess writer({"limited", path, "4096"});
  // The child exits 0 only when the write raised; its message, printed to stdout, must name the
  // file.
  std::string message = writer.ReadOutput(4096, 30000);
  int status = writer.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not raise";
  EXPECT_NE(message.find("tovani_backup_config.json"), std::string::npos) << message;
  // The old bytes are intact and no scratch file remains.
  EXPECT_EQ(ReadRaw(path), old_text);
  EXPECT_EQ(Names(data_), std::set<std::string>{"tovani_backup_config.json"});
}

TEST_F(DataFilesTest, KilledWritersLeaveOneWholeDocument) {
  const TJson docs[] = {testing::WriterDocument(0), testing::WriterDocument(1)};
  const std::string path = File("tovani_notifications.json");
  std::mt19937 random(std::random_device{}());
  // A kill comes 0 to 8 ms after the first finished write, so across 30 rounds it lands at
  // different points of later writes.
  std::uniform_int_distribution<int> delay_us(0, 8000);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TWriterProcess writer({"loop", path});
    // Wait for one finished write, then kill it at a random moment.
    ASSERT_EQ(writer.ReadOutput(1, 30000), "r");
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    writer.Kill();
    int status = writer.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::optional<TJson> got = ReadJsonFile(path, TJsonKind::kArray);
    ASSERT_TRUE(got.has_value()) << "the file does not parse after a kill";
    // The file must parse and equal one of the two documents, never a mix or a truncation.
    EXPECT_TRUE(*got == docs[0] || *got == docs[1]) << "the file holds neither document";
  }
  // Whatever scratch files the kills left are cleared at the next start.
  PrepareDataFolder(data_);
  EXPECT_EQ(Names(data_), std::set<std::string>{"tovani_notifications.json"});
}

TEST_F(DataFilesTest, ConcurrentUpdatesAllLand) {
  const std::string path = File("tovani_tickets.json");
  std::mutex lock;
  constexpr int kThreads = 4;
  constexpr int kEach = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Four threads share one mutex, each prepending 15 distinct {t, i} items with no cap.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        UpdateJsonFile(lock, path, TJsonKind::kArray,
                       [&](TJson& list) { PrependCapped(list, TJson{{"t", t}, {"i", i}}, kNoCap); });
    });
  }
  for (auto& th : threads) th.join();
  std::optional<TJson> list = ReadJsonFile(path, TJsonKind::kArray);
  ASSERT_TRUE(list.has_value());
  std::set<std::string> seen;
  for (const auto& e : *list) seen.insert(WriteJsonCompact(e));
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
  // 60 distinct items and a length of 60 show that no update was lost or doubled.
  EXPECT_EQ(list->size(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(DataFilesTest, UpdateStartsFromTheFallbackAndReleasesTheLockOnErrors) {
  const std::string path = File("tovani_rbac.json");
  std::mutex lock;
  // A damaged file reads as the fallback; the save then replaces it.
  WriteRaw(path, "{\"enabled\":tr");
  // The damaged file reads as nothing, so the change starts from the given fallback object.
  UpdateJsonFile(lock, path, TJson{{"enabled", false}, {"users", TJson::array()}},
                 [](TJson& doc) { doc["users"].push_back("owner"); });
  EXPECT_EQ(WriteJsonCompact(*ReadJsonFile(path, TJsonKind::kObject)), R"({"enabled":false,"users":["owner"]})");

  const std::string before = ReadRaw(path);
  // The change edits the document and then throws; the exception reaches the caller unchanged.
  EXPECT_THROW(UpdateJsonFile(lock, path, TJsonKind::kObject,
                              [](TJson& doc) {
                                doc["enabled"] = true;
                                throw std::runtime_error("refused");
                              }),
               std::runtime_error);
  // try_lock succeeding shows the lock was released on the way out, and the file bytes show
  // nothing was written.
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
  EXPECT_EQ(ReadRaw(path), before);

  // A change that reports nothing changed writes nothing.
  const std::string untouched = File("tovani_sms_log.json");
  // Returning false means no change: nothing is written, and a missing file stays missing.
  UpdateJsonFile(lock, untouched, TJsonKind::kArray, [](TJson&) { return false; });
  EXPECT_FALSE(fs::exists(untouched));
}

}  // namespace
}  // namespace tovani
