// What the integration operations are given and what they give back. They
// are plain functions of their inputs, so the route members in the manager
// only load settings, call them, record the SMS log entry and answer.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "platform/env.h"

namespace tovani {

// The answer of a route: a JSON text and its status.
struct TRouteAnswer {
  int status = 200;
  std::string body;
};

// One line of the SMS log, before its time is stamped.
struct TSmsLogEntry {
  std::string channel;  // the route the messages took
  std::string status;
  std::string summary;
  int recipients = 0;
};

// A send's answer and the SMS log entry it asks for, if any.
struct TSendOutcome {
  TRouteAnswer answer;
  std::optional<TSmsLogEntry> log;
};

// What every integration operation reads besides its request and settings.
struct TIntegrationContext {
  TEnv& env;
  const std::string& display_name;  // the app display name
  const std::string& app_slug;
  const std::atomic<bool>* cancel;  // outbound calls give up when it turns true
};

}  // namespace tovani
