// The command line of tobrin-devservice.
#pragma once

#include <tl/expected.hpp>

#include <span>
#include <string>

#include "service.h"

namespace tobrin::devservice {

struct CommandLine {
  ServiceOptions service;
  bool quiet = false;
  bool help = false;
};

// Failure comes back as text in place of a CommandLine, so test the result before reading its
// service options.
tl::expected<CommandLine, std::string> parse_command_line(std::span<const char* const> args);

std::string usage_text();

}  // namespace tobrin::devservice
