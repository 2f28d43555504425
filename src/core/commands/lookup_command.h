// The `lookup` command: a word's meaning through the service's card jobs.
#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

#include "core/commands/command_surface.h"
#include "core/desktop/app.h"

namespace tobrin::commands {

inline constexpr int max_card_polls = 40;
inline constexpr std::size_t headword_limit = 60;
inline constexpr std::size_t hint_limit = 200;

// Posts the card job, then polls it every `app.config.poll_interval` while
// it is "queued" or "running", at most 40 times, and answers the first card
// of a "done" job. Anything else ends in ai_unavailable; a failed request in
// its own kind; bad arguments in "error" before anything is sent.
asio::awaitable<CommandResult> lookup_command(desktop::App& app, std::string notebook_id,
                                              std::string headword,
                                              std::optional<std::string> hint);

}  // namespace tobrin::commands
