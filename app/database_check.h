// The checks on the depot database file before it is opened, so that a
// lost or swapped file stops the engine with words the depot can act on
// instead of a bare SQLite error or a silently empty depot.
#pragma once

#include "platform/env.h"

namespace tovani {

// Raises std::runtime_error naming the file and the backups folder when
// the database file is missing (or empty) while the backups folder holds
// files, or when the file does not begin as an SQLite database does.
// A first start (no database, no backups) passes.
void CheckDatabaseBeforeOpen(const TAppPaths& paths);

}  // namespace tovani
