// Software updates: version comparison, file digests, which downloads are
// trusted, and the script that swaps in a downloaded engine after the
// running one has ended. The check itself and the pending script are the
// manager's (updates.cc).
#pragma once

#include <string>

namespace tovani {

// 1 when version `a` is newer than `b`, -1 when older, 0 when equal. Each
// is trimmed, loses one leading "v"/"V" and is split at "."; the first
// three parts are compared as decimal numbers (missing or not numeric: 0);
// later parts are ignored.
int CompareVersions(const std::string& a, const std::string& b);

// The file's SHA-256 as lower-case hexadecimal; empty when it does not
// exist or cannot be read.
std::string FileSha256(const std::string& path);

// True for an address an update may be downloaded from: https, or plain
// http to a loopback address (a test's fake service).
bool IsTrustedUpdateUrl(const std::string& url);

// True for a version text that may name a file: letters, digits, ".", "-"
// and "_" only, not empty and no "..".
bool IsSafeVersionText(const std::string& version);

// The update script's name in the updates folder, and its text. The script
// is run by /bin/sh with two arguments, the engine's executable and the
// downloaded program; the paths are never part of its text. It waits for
// the engine to end, keeps the old executable as ".bak", moves the new one
// into place with its run bit, starts it and deletes itself. It swaps
// nothing unless both files are there.
inline constexpr const char* kUpdateScriptName = "apply_update.sh";
std::string UpdateScriptText();

}  // namespace tovani
