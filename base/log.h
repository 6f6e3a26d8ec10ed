// The engine log: what a support call needs to read after the fact — the
// start and stop, the port served, each background job's failure, writes
// refused after the database moved, restore and update steps.
//
// A few lines a minute at most: a line repeated within ten minutes is
// folded into a count written when something else is logged. Every line is
// scrubbed of what may carry a secret before it is written (ScrubSecrets),
// and the file is the owner's alone. One log per process, like a server's
// own log: OpenEngineLog starts it, and until then LogEvent writes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace tovani {

struct TLogOptions {
  // Lines go to folder + "engine.log" (the folder is made, owner-only).
  std::string folder;
  // Standard error instead of a file: what systemd's journal takes.
  bool to_journal = false;
  // Past this size engine.log becomes engine.log.1 (and .1 becomes .2).
  size_t rotate_bytes = size_t{1} << 20;
  TClock clock = SystemClock();
};

void OpenEngineLog(TLogOptions options);
// Writes a pending repeat count and stops logging.
void CloseEngineLog();

// One line "2026-12-15T02:30:00Z area: text" (UTC), scrubbed.
void LogEvent(std::string_view area, std::string_view text);

// The end of the current log file, at most `max_bytes`, starting at a line;
// "" when logging to the journal or nothing is logged.
std::string EngineLogTail(size_t max_bytes);

// `text` with "***" in place of what may be a secret: the user and
// password of an address, an address's query, the value after a name that
// says password, passkey, PIN, secret, token or key ("pin=1234",
// "\"apiKey\":\"abc\"", "password: x"), and what follows "Bearer " or
// "Basic ".
std::string ScrubSecrets(std::string_view text);

}  // namespace tovani
