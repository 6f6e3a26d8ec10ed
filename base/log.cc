/*
 * Keeps one process-wide engine log behind a mutex. It writes UTC-stamped lines either to standard
 * error for the journal, or to engine.log in a configured folder with size-based rotation.
 * LogEvent removes credentials from the text and flattens it to one line. It folds an identical
 * line repeated within kFoldSeconds into a count, which is written when a different line arrives
 * or the log closes. Until OpenEngineLog runs, and after CloseEngineLog, events are dropped.
 * EngineLogTail reads back the end of the file.
 */
#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace tovani {
namespace {

constexpr std::time_t kFoldSeconds = 600;

struct TLogState {
  std::mutex mutex;
  bool open = false;
  TLogOptions options;
  std::string file;  // folder + "engine.log"; "" with the journal
  std::string last;  // the last line's "area: text", for folding repeats
  // Set only when a line is written, so a run of repeats is measured from its first line, not its
  // latest.
  std::time_t last_at = 0;
  int repeats = 0;   // times `last` came again and was not written
};

TLogState& State() {
  static TLogState state;
  return state;
}

std::string Stamp(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

void Rotate(const TLogState& s) {
  std::error_code ec;
  namespace fs = std::filesystem;
  // Nothing happens below rotate_bytes, or when the size cannot be read. .1 moves to .2 first,
  // replacing any older .2, then the live file becomes .1, and the next open creates a fresh file.
  if (fs::file_size(s.file, ec) < s.options.rotate_bytes || ec) return;
  fs::rename(s.file + ".1", s.file + ".2", ec);
  fs::rename(s.file, s.file + ".1", ec);
}

// Under the state's mutex.
void WriteLine(TLogState& s, std::time_t at, const std::string& body) {
  std::string line = Stamp(at) + " " + body + "\n";
  if (s.options.to_journal) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return;
  }
  Rotate(s);
  // The file is opened per line with O_APPEND, so a rotated or removed file is recreated on the
  // next line. Mode 0600 limits it to the owner.
  int fd = ::open(s.file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;  // a log that cannot be written must never stop the engine
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    // write may take only part of the line, so the loop continues until everything is written or
    // an error stops it.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void FlushRepeats(TLogState& s, std::time_t at) {
  if (s.repeats == 0) return;
  // Three folded repeats of "db: slow" write "db: slow (3 more times)", and a single repeat writes
  // "(once more)". The line carries the time of the event that ends the run.
  WriteLine(s, at, s.last + (s.repeats == 1 ? " (once more)" : " (" + std::to_string(s.repeats) + " more times)"));
  s.repeats = 0;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

bool NamesSecret(std::string_view name) {
  std::string n;
  for (char c : name)
    if (c != '_' && c != '-') n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"password", "passwd", "passkey", "passphrase", "secret", "token", "apikey", "authorization"})
    if (n.find(word) != std::string::npos) return true;
  // "pin" and "key" only as the end of a name: "shipping" and "keyboard" are no secrets.
  auto ends = [&](std::string_view tail) { return n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0; };
  // "user_pin" becomes "userpin" and matches, while "pwd" matches only as the whole name.
  return ends("pin") || ends("key") || n == "pwd";
}

// The end of the value that starts at `i`: a quoted string, else up to a
// blank or a separator.
size_t ValueEnd(std::string_view t, size_t i) {
  if (i < t.size() && (t[i] == '"' || t[i] == '\'')) {
    char q = t[i];
    size_t j = i + 1;
    while (j < t.size() && t[j] != q) j += t[j] == '\\' ? 2 : 1;
    return j < t.size() ? j + 1 : t.size();
  }
  size_t j = i;
  while (j < t.size() && !std::isspace(static_cast<unsigned char>(t[j])) && t[j] != '&' && t[j] != ',' && t[j] != ';' &&
         t[j] != '}' && t[j] != ')')
    ++j;
  return j;
}

}  // namespace

std::string ScrubSecrets(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  size_t i = 0;
  while (i < t.size()) {
    // An address: keep its scheme, host and path, mask its user and query.
    if (t.compare(i, 3, "://") == 0) {
      out += "://";
      i += 3;
      size_t end = i;
      while (end < t.size() && !std::isspace(static_cast<unsigned char>(t[end])) && t[end] != '"' && t[end] != '\'') ++end;
      std::string_view url = t.substr(i, end - i);
      size_t slash = url.find('/');
      // The last "@" before the first "/" ends the user part: "u:pw@host/p?x=1" becomes
      // "***@host/p?***".
      size_t at = url.rfind('@', slash);
      if (at != std::string_view::npos) {
        out += "***@";
        url.remove_prefix(at + 1);
      }
      size_t query = url.find('?');
      out += url.substr(0, query);
      if (query != std::string_view::npos) out += "?***";
      i = end;
      continue;
    }
    // "Bearer x" / "Basic x": the credential follows the word.
    for (std::string_view word : {std::string_view("Bearer "), std::string_view("Basic ")}) {
      // The word must not continue a name, so "XBearer " is copied as ordinary text.
      if (t.compare(i, word.size(), word) == 0 && (i == 0 || !IsNameChar(t[i - 1]))) {
        out += word;
        i += word.size();
        size_t end = ValueEnd(t, i);
        if (end > i) out += "***";
        i = end;
      }
    }
    if (i >= t.size()) break;
    // A name followed by "=" or ":" (the name may be quoted, as in JSON).
    if (IsNameChar(t[i]) && (i == 0 || !IsNameChar(t[i - 1]))) {
      size_t j = i;
      while (j < t.size() && IsNameChar(t[j])) ++j;
      std::string_view name = t.substr(i, j - i);
      size_t k = j;
      // A closing quote after the name is skipped, so "password": "x" in JSON is caught.
      if (k < t.size() && (t[k] == '"' || t[k] == '\'')) ++k;
      while (k < t.size() && t[k] == ' ') ++k;
      if (k < t.size() && (t[k] == '=' || t[k] == ':') && NamesSecret(name)) {
        ++k;
        while (k < t.size() && t[k] == ' ') ++k;
        out.append(t.substr(i, k - i));
        // "Authorization: Bearer x": the scheme and its credential are one value.
        size_t from = k;
        for (std::string_view word : {std::string_view("Bearer "), std::string_view("Basic ")})
          if (t.compare(k, word.size(), word) == 0) from = k + word.size();
        size_t end = ValueEnd(t, from);
        if (end > k) out += "***";
        i = end;
        continue;
      }
      // The whole name is copied at once, so the scan resumes after it instead of inside it.
      out.append(name);
      i = j;
      continue;
    }
    out += t[i++];
  }
  return out;
}

void OpenEngineLog(TLogOptions options) {
  TLogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.options = std::move(options);
  s.file.clear();
  s.last.clear();
  s.repeats = 0;
  if (!s.options.to_journal) {
    std::string folder = s.options.folder;
    // An empty folder stays empty, so the file is "engine.log" relative to the working directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    s.file = folder + "engine.log";
    ::chmod(s.file.c_str(), 0600);  // a file left by an older run
  }
  s.open = true;
}

void CloseEngineLog() {
  TLogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) return;
  FlushRepeats(s, s.options.clock());
  s.open = false;
}

void LogEvent(std::string_view area, std::string_view text) {
  TLogState& s = State();
  std::string body = std::string(area) + ": " + ScrubSecrets(text);
  for (char& c : body)
    if (c == '\n' || c == '\r') c = ' ';  // one event, one line
  // Scrubbing happens before the lock, so the lock covers only the comparison and the write.
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.open) return;
  const std::time_t now = s.options.clock();
  // Only a byte-identical line within the window folds. Any other line, or the same one after the
  // window, is written.
  if (body == s.last && now - s.last_at < kFoldSeconds) {
    ++s.repeats;
    return;
  }
  // Flushing first puts the count of the earlier run before the new line.
  FlushRepeats(s, now);
  WriteLine(s, now, body);
  s.last = std::move(body);
  s.last_at = now;
}

std::string EngineLogTail(size_t max_bytes) {
  TLogState& s = State();
  std::string file;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Journal mode has no file, so there is nothing to read back.
    if (!s.open || s.file.empty()) return "";
    file = s.file;
  }
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return "";
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  // Reads at most the last max_bytes bytes, or the whole file when it is shorter.
  long from = size > static_cast<long>(max_bytes) ? size - static_cast<long>(max_bytes) : 0;
  std::fseek(f, from, SEEK_SET);
  std::string tail(static_cast<size_t>(size - from), '\0');
  tail.resize(std::fread(tail.data(), 1, tail.size(), f));
  std::fclose(f);
  // Starting mid-file usually cuts a line, so everything up to the first line break is dropped.
  // With no line break at all, the tail is empty.
  if (from > 0) {
    size_t nl = tail.find('\n');
    tail.erase(0, nl == std::string::npos ? tail.size() : nl + 1);
  }
  return tail;
}

}  // namespace tovani
