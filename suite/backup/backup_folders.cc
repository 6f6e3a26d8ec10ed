/*
 * Names, lists, rotates and locates backup files on disk. A name made by BackupFileName carries
 * its local creation time, so byte-sorted names run from oldest to newest: the listing walks that
 * order backwards, and rotation deletes from its front. One directory scan, SortedNames, serves
 * both. The canonical-path helper backs the two comparisons that test whether a path lies in a
 * folder. Filesystem calls report errors through error codes, which end as a shorter listing, a
 * skipped file or false.
 */
#include "suite/backup/backup_folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "base/clock.h"
#include "base/text.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBackupExtension = ".tvnbkp";

bool IsFolder(const std::string& path) {
  std::error_code ec;
  // An empty path is refused before any filesystem call, and a failed check counts as not a
  // folder.
  return !path.empty() && fs::is_directory(path, ec);
}

// The names of the regular files in `folder` that `wanted` accepts, sorted.
template <class Wanted>
std::vector<std::string> SortedNames(const std::string& folder, Wanted wanted) {
  std::vector<std::string> names;
  std::error_code ec;
  // A failed open or a failed step ends the scan with whatever was gathered so far; entries whose
  // type cannot be read are skipped.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    std::string name = it->path().filename().string();
    // The predicate sees the lowercased name, yet the original spelling is kept so callers can
    // open the real file.
    if (wanted(AsciiLower(name))) names.push_back(std::move(name));
  }
  // Byte order: since each name holds its time stamp, older backups of one slug sort first.
  std::sort(names.begin(), names.end());
  return names;
}

std::string WithoutTrailingSeparator(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The path with links and ".." resolved, without a trailing separator.
fs::path Canonical(const std::string& path, std::error_code& ec) {
  fs::path p = fs::weakly_canonical(Trim(path), ec);
  // "/a/b/" canonicalizes to a path with an empty filename; stepping to the parent makes it equal
  // to "/a/b".
  if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
  return p;
}

}  // namespace

std::string BackupFileName(const std::string& slug, std::time_t at) {
  std::tm tm{};
  localtime_r(&at, &tm);
  char stamp[32];
  // Local time in 15 characters, well inside the 32-byte buffer.
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
  return slug + "_" + stamp + std::string(kBackupExtension);
}

std::string UniqueBackupFileName(const std::string& slug, std::time_t at, const std::vector<std::string>& folders) {
  const std::string first = BackupFileName(slug, at);
  const std::string stem = first.substr(0, first.size() - kBackupExtension.size());
  auto taken = [&folders](const std::string& name) {
    for (const std::string& folder : folders) {
      std::error_code ec;
      if (!Trim(folder).empty() && fs::exists(JoinPath(Trim(folder), name), ec)) return true;
    }
    return false;
  };
  std::string name = first;
  // Tries _02 upward while the name exists in any of the folders. The bare name sorts before its
  // _02 variant because '.' precedes '_', and the zero padding keeps _09 before _10.
  for (int n = 2; taken(name) && n < 1000; ++n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "_%02d", n);
    name = stem + suffix + std::string(kBackupExtension);
  }
  return name;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

void ListBackups(const std::string& folder, const std::string& location, const std::string& slug, TJson& out) {
  const std::string dir = Trim(folder);
  if (!IsFolder(dir)) return;
  const std::vector<std::string> names =
      SortedNames(dir, [](const std::string& lower) { return EndsWith(lower, kBackupExtension); });
  const std::string prefix = AsciiLower(slug) + "_";
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string full = JoinPath(dir, *it);
    struct stat st;
    // A file that cannot be stat'ed is still listed, with an empty modifiedAt and a size of 0.
    const bool found = ::stat(full.c_str(), &st) == 0;
    TJson e = TJson::object();
    e["fileName"] = *it;
    e["fullPath"] = full;
    e["location"] = location;
    e["matchesApp"] = StartsWith(AsciiLower(*it), prefix);
    e["modifiedAt"] = found ? LocalStamp(st.st_mtime) : "";
    e["sizeBytes"] = found ? static_cast<int64_t>(st.st_size) : 0;
    out.push_back(std::move(e));
  }
}

void RotateBackups(const std::string& folder, const std::string& slug, int64_t keep) {
  const std::string dir = Trim(folder);
  // A keep of 1 or less turns rotation off rather than deleting down to one file or none.
  if (keep <= 1 || !IsFolder(dir)) return;
  const std::string prefix = AsciiLower(slug) + "_";
  std::vector<std::string> names = SortedNames(dir, [&prefix](const std::string& lower) {
    return StartsWith(lower, prefix) && EndsWith(lower, kBackupExtension);
  });
  // With 32 matches and keep 30, names[0] and names[1] are deleted. With keep or fewer matches the
  // test fails at once, so the unsigned difference never wraps.
  for (size_t i = 0; names.size() - i > static_cast<size_t>(keep); ++i) {
    std::error_code ec;
    fs::remove(JoinPath(dir, names[i]), ec);
  }
}

TJson DetectCloudFolders(TEnv& env, const std::string& slug) {
  struct TCandidate {
    const char* client;
    std::string folder;
  };
  std::vector<TCandidate> candidates;
  const std::string home = WithoutTrailingSeparator(Trim(env.Var("HOME")));
  if (!home.empty()) {
    candidates.push_back({"Google Drive", home + "/Google Drive"});
    candidates.push_back({"Google Drive", home + "/My Drive"});
  }
  // The environment's OneDrive folders come before home/OneDrive, so when both name the same
  // folder, this entry is the one kept.
  candidates.push_back({"OneDrive", env.Var("OneDrive")});
  candidates.push_back({"OneDrive (Work)", env.Var("OneDriveCommercial")});
  if (!home.empty()) {
    candidates.push_back({"OneDrive", home + "/OneDrive"});
    candidates.push_back({"Dropbox", home + "/Dropbox"});
    candidates.push_back({"iCloud Drive", home + "/iCloudDrive"});
    candidates.push_back({"Nextcloud", home + "/Nextcloud"});
    candidates.push_back({"pCloud Drive", home + "/pCloudDrive"});
  }
  TJson found = TJson::array();
  std::set<std::string> seen;
  for (const TCandidate& c : candidates) {
    const std::string root = WithoutTrailingSeparator(Trim(c.folder));
    // Duplicates are caught case-insensitively on the cleaned root, and the first candidate wins;
    // missing or blank roots fail IsFolder.
    if (!IsFolder(root) || !seen.insert(AsciiLower(root)).second) continue;
    TJson e = TJson::object();
    e["name"] = c.client;
    e["path"] = root + "/Tovani Backups/" + slug;
    e["root"] = root;
    found.push_back(std::move(e));
  }
  return found;
}

bool IsFileInFolder(const std::string& file, const std::string& folder) {
  if (Trim(file).empty() || Trim(folder).empty()) return false;
  std::error_code ec;
  const fs::path f = Canonical(file, ec);
  if (ec) return false;
  const fs::path d = Canonical(folder, ec);
  // Only direct children pass: d/x.tvnbkp is in d, while d/sub/x.tvnbkp, or a link in d that
  // resolves elsewhere, is not.
  return !ec && f.parent_path() == d;
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  const fs::path x = Canonical(a, ec);
  if (ec) return false;
  const fs::path y = Canonical(b, ec);
  return !ec && x == y;
}

}  // namespace tovani
