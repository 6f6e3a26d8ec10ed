// The suite's JSON data files in the data folder: where they live, how one
// is read and written, and the read-modify-write that every owner runs
// under the manager lock.
//
// The files hold PIN hashes, gateway secrets and the backup password, so
// the folder is private to the engine's user (0700) and every file is 0600.
// A file is replaced whole through a scratch file and a rename: a crash
// leaves the old content or the new, never a truncated file (which would
// read as the file's default, e.g. Staff Access off).
#pragma once

#include <cstddef>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/json.h"
#include "platform/env.h"

namespace tovani {

// The JSON kind a data file must hold.
enum class TJsonKind { kObject, kArray };

// "No cap" for PrependCapped.
constexpr size_t kNoCap = std::numeric_limits<size_t>::max();

// The data folder + `name`.
std::string DataFilePath(const TAppPaths& paths, const std::string& name);

// Creates `folder` (and missing parents) with mode 0700, or tightens an
// existing one to 0700, and removes scratch files that a crash during a
// write left behind. Call once, before any data file is used. Raises
// std::system_error (or std::filesystem::filesystem_error) on failure.
void PrepareDataFolder(const std::string& folder);

// The value the file holds when it holds valid JSON of `kind` (any
// whitespace); nothing when it does not exist, is not valid JSON or holds
// another kind. Other errors while opening or reading (e.g. no permission,
// a folder at the path) raise std::system_error.
std::optional<TJson> ReadJsonFile(const std::string& path, TJsonKind kind);

// Replaces the file with `value` in the formatted form, mode 0600: a
// scratch file beside it is written, flushed to disk and renamed over the
// target, and the folder is flushed. Raises std::system_error on any
// failure; the old file is then unchanged and no scratch file is left.
// The folder must exist.
void WriteJsonFile(const std::string& path, const TJson& value);

// An empty object or array.
TJson EmptyJson(TJsonKind kind);

// Puts `entry` at the front of `array` and drops entries from the end until
// at most `cap` are left. A value that is not an array is first replaced by
// an empty array.
void PrependCapped(TJson& array, TJson entry, size_t cap);

// Read-modify-write of one data file under `lock`: takes the lock, loads
// the file (`fallback` when it is missing or not of fallback's kind, which
// must be an object or an array), calls `change(doc)`, saves, and releases
// the lock on every way out; errors raise after the lock is released.
// When `change` returns bool, false means "nothing changed": the file is
// then not written.
template <class Fn>
void UpdateJsonFile(std::mutex& lock, const std::string& path, const TJson& fallback, Fn&& change) {
  const TJsonKind kind = fallback.is_array() ? TJsonKind::kArray : TJsonKind::kObject;
  std::lock_guard<std::mutex> hold(lock);
  std::optional<TJson> loaded = ReadJsonFile(path, kind);
  TJson doc = loaded ? std::move(*loaded) : fallback;
  if constexpr (std::is_same_v<std::invoke_result_t<Fn&, TJson&>, bool>) {
    if (!change(doc)) return;
  } else {
    change(doc);
  }
  WriteJsonFile(path, doc);
}

// The same with the empty value of `kind` as the fallback.
template <class Fn>
void UpdateJsonFile(std::mutex& lock, const std::string& path, TJsonKind kind, Fn&& change) {
  UpdateJsonFile(lock, path, EmptyJson(kind), std::forward<Fn>(change));
}

}  // namespace tovani
