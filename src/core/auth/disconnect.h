// Signing out: the service is told when a token can be had, the session
// ends, the signed-out user's traces leave the settings, the notebook cache
// empties, and the pages hear "session:changed".
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <tl/expected.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "core/api/service_client.h"
#include "core/json/strict_parse.h"
#include "core/ports/event_sink.h"
#include "core/session/session.h"
#include "core/settings/settings.h"
#include "core/util/guarded.h"

namespace tobrin::auth {

// What disconnect works with. Everything referred to must outlive the task.
struct DisconnectParts {
  api::ServiceClient& service;
  session::Session& session;
  Guarded<settings::Settings>& settings;
  std::filesystem::path settings_path;
  Guarded<std::vector<json::Json>>& notebook_cache;
  ports::EventSink& events;
  // Runs the settings save off the io thread (TaskRuntime::blocking_executor()).
  asio::any_io_executor blocking;
};

// The locks are taken one after another, never together: the session lock,
// then the settings lock, then the notebook-cache lock. Rejects with
// "settings lock", the settings save's failure text, or "lock"; the session
// has ended by then all the same.
asio::awaitable<tl::expected<void, std::string>> disconnect(DisconnectParts parts);

}  // namespace tobrin::auth
