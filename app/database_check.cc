/*
 * Guards the depot database before it opens. A missing or zero-length file is an error only while
 * the backups folder holds a regular file, and an existing file must begin with the 16-byte SQLite
 * header, its NUL included.
 */
#include "app/database_check.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tovani {
namespace {

constexpr char kSqliteHeader[] = "SQLite format 3";  // and its NUL: the first 16 bytes

bool FolderHasFiles(const std::string& folder) {
  std::error_code ec;
  // Any error ends the loop, so an unreadable or absent folder counts as holding no backups.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) return true;
  return false;
}

}  // namespace

void CheckDatabaseBeforeOpen(const TAppPaths& paths) {
  const std::string db = paths.DatabaseFile();
  std::error_code ec;
  const bool present = std::filesystem::exists(db, ec);
  const auto size = present ? std::filesystem::file_size(db, ec) : 0;
  // When the size cannot be read, ec is set and the file is not taken as empty, so it goes on to
  // the header check.
  if (!present || (!ec && size == 0)) {
    if (FolderHasFiles(paths.backups))
      throw std::runtime_error("the depot database " + db + " is missing, but the backups folder " + paths.backups +
                               " holds backups: starting now would open an empty depot. Put the database file "
                               "back, or move the backups folder aside, start Tovani Gas and restore the latest "
                               "backup from it.");
    return;
  }
  char head[sizeof kSqliteHeader] = {};
  std::ifstream in(db, std::ios::binary);
  in.read(head, sizeof head);
  // A file shorter than 16 bytes, or one that cannot be opened, reads fewer bytes and is refused
  // as if its header were wrong.
  if (in.gcount() != static_cast<std::streamsize>(sizeof head) || std::memcmp(head, kSqliteHeader, sizeof head) != 0)
    throw std::runtime_error("the depot database " + db +
                             " is not a database file (it was damaged or replaced). Move it aside, start Tovani "
                             "Gas and restore the latest backup from the backups folder " + paths.backups + ".");
}

}  // namespace tovani
