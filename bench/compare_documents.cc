// compare_documents: asks two builds of the engine, each on its own copy of
// the same database, for the same documents (the dashboard state, every
// report kind with and without date bounds, the exports) and checks that
// the answers are the same bytes. For changes that must not change what
// the engine answers.
//   compare_documents --db=FILE --before=APPDIR [--after=APPDIR] [--keep=DIR]
// --before / --after: built application folders (--after defaults to this
// build's); --keep: also write each answer there, for diff.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/digest.h"
#include "bench/harness/bench_report.h"
#include "bench/harness/engine_process.h"
#include "bench/harness/loopback_http.h"

namespace tovani::bench {
namespace {

namespace fs = std::filesystem;

struct TAnswer {
  int status = 0;
  std::string content_type;
  std::string body;
};

// The newest day with orders in `db` ("" when none): a file written on an
// earlier day has none today, and one day's bounds should select rows.
std::string NewestDay(const std::string& db) {
  sqlite3* h = nullptr;
  std::string day;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT substr(MAX(created_at), 1, 10) FROM deliveries;", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      day = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return day;
}

std::vector<std::string> Targets(const std::string& newest_day) {
  const std::time_t now = std::time(nullptr);
  const std::string today = LocalDate(now), week_ago = LocalDateDaysBefore(now, 6),
                    month_ago = LocalDateDaysBefore(now, 30), year_ago = LocalDateDaysBefore(now, 400);
  std::vector<std::string> out = {"/api/state"};
  std::vector<std::string> bounds = {
      "", "from=" + today + "&to=" + today, "from=" + week_ago + "&to=" + today, "from=" + month_ago,
      "to=" + week_ago, "from=" + today + "&to=" + week_ago, "from=" + year_ago + "&to=" + today,
      "from=2025/03/01&to=" + today};
  if (!newest_day.empty()) bounds.push_back("from=" + newest_day + "&to=" + newest_day);
  for (const char* kind : {"sales", "cylinder_audit", "empties_owed", "riders"}) {
    for (const std::string& b : bounds) {
      const std::string query = std::string("type=") + kind + (b.empty() ? "" : "&" + b);
      out.push_back("/api/report-preview?" + query);
      out.push_back("/api/export/csv?" + query);
      out.push_back("/api/export/excel?" + query);
      if (std::strcmp(kind, "sales")) break;  // the bounds change only the period line of the others
    }
  }
  return out;
}

std::string HeaderOf(const std::string& head, const std::string& name) {
  std::string lower;
  for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  size_t end = head.find("\r\n", at);
  std::string v = head.substr(at, end - at);
  while (!v.empty() && v.front() == ' ') v.erase(v.begin());
  return v;
}

std::vector<TAnswer> AskAll(const std::string& built_app, const std::string& folder, const std::string& db,
                            const std::vector<std::string>& targets) {
  PrepareAppFolder(built_app, folder);
  fs::create_directories(folder + "/data");
  fs::copy_file(db, folder + "/data/gas_water.sqlite3", fs::copy_options::overwrite_existing);
  TEngineProcess engine(folder);
  engine.Start(120000);
  std::vector<TAnswer> out;
  for (const std::string& t : targets) {
    TLoopbackAnswer a = Exchange(engine.Port(), RequestText("GET", t), true, 600);
    // A streamed answer is compared by what it carries, not by its chunking;
    // one cut short is never equal.
    std::string body = std::move(a.body);
    if (HeaderOf(a.head, "transfer-encoding").find("chunked") != std::string::npos) {
      std::string decoded;
      body = DecodeChunked(body, decoded) ? std::move(decoded) : "<cut short> " + decoded;
    }
    out.push_back({a.status, HeaderOf(a.head, "content-type"), std::move(body)});
  }
  engine.Signal(SIGTERM);
  engine.Wait(60000);
  return out;
}

}  // namespace
}  // namespace tovani::bench

int main(int argc, char** argv) {
  using namespace tovani::bench;
  std::string db, before, after = TOVANI_APP_DIR, keep;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--db=", 5)) db = argv[i] + 5;
    else if (!std::strncmp(argv[i], "--before=", 9)) before = argv[i] + 9;
    else if (!std::strncmp(argv[i], "--after=", 8)) after = argv[i] + 8;
    else if (!std::strncmp(argv[i], "--keep=", 7)) keep = argv[i] + 7;
  }
  if (db.empty() || before.empty()) {
    std::fprintf(stderr, "usage: %s --db=FILE --before=APPDIR [--after=APPDIR] [--keep=DIR]\n", argv[0]);
    return 2;
  }
  const std::string work = (fs::temp_directory_path() / ("compare_documents_" + std::to_string(getpid()))).string();
  int differ = 0;
  std::vector<std::string> targets;
  try {
    targets = Targets(NewestDay(db));
    const std::vector<TAnswer> a = AskAll(before, work + "/before", db, targets);
    const std::vector<TAnswer> b = AskAll(after, work + "/after", db, targets);
    for (size_t i = 0; i < targets.size(); ++i) {
      const bool same = a[i].status == b[i].status && a[i].content_type == b[i].content_type && a[i].body == b[i].body;
      differ += same ? 0 : 1;
      std::printf("%s %3d %10zu %s %s\n", same ? "SAME" : "DIFF", b[i].status, b[i].body.size(),
                  tovani::Sha256Hex(b[i].body).substr(0, 16).c_str(), targets[i].c_str());
      if (!keep.empty()) {
        fs::create_directories(keep + "/before");
        fs::create_directories(keep + "/after");
        const std::string name = std::to_string(i) + ".txt";
        std::ofstream(keep + "/before/" + name, std::ios::binary) << a[i].body;
        std::ofstream(keep + "/after/" + name, std::ios::binary) << b[i].body;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);
  std::printf("FIGURE documents before and after: %d of %zu differ %s\n", differ, targets.size(),
              Verdict(differ == 0));
  return differ ? 1 : 0;
}
