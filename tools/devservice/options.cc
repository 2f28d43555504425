/*
 * Turns the command line into a CommandLine, or into one message for the first problem met.
 * parse_command_line walks the arguments once, and two lambdas, `value` and `integer`, fetch an
 * option's operand and move the index past it. Options that set the same field override each other
 * in order, and the one rule that spans two options is checked after the loop.
 */
#include "options.h"

#include <charconv>
#include <limits>

namespace tobrin::devservice {
namespace {

std::optional<long> parse_integer(std::string_view text, long low, long high) {
  long value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // The whole text must be a number within the inclusive limits. from_chars stops at the first
  // foreign character, so "80x" leaves ptr short of the end; it also takes no leading space or
  // plus sign, and reports a number too large for long as an error.
  if (text.empty() || error != std::errc{} || ptr != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string usage_text() {
  // The defaults and option names here are plain text, so they must be changed by hand together
  // with the options they describe.
  return "Usage: tobrin-devservice [options]\n"
         "\n"
         "Serves the Tobrin API (/api/v1) and web app on 127.0.0.1.\n"
         "\n"
         "  --port N                 port to listen on (default 47611; 0 picks a free one)\n"
         "  --data FILE              keep the notebooks and sessions in FILE\n"
         "  --user EMAIL             the signed-in user's e-mail (default dev@tobrin.test)\n"
         "  --access-token-seconds N lifetime of access tokens (default 900)\n"
         "  --code-seconds N         lifetime of authorization codes (default 120)\n"
         "  --wordnet DIR            WordNet database folder (default /usr/share/wordnet)\n"
         "  --no-wordnet             cards from the built-in table only\n"
         "  --job-step-ms N          card jobs move a step every N ms instead of every poll\n"
         "  --fail-jobs              every card job fails\n"
         "  --test-controls          enable the /__admin endpoint for tests\n"
         "  --auto-approve           approve connect requests without asking\n"
         "                           (needs --test-controls)\n"
         "  --quiet                  no request log on standard error\n"
         "  --help                   this text\n";
}

tl::expected<CommandLine, std::string> parse_command_line(std::span<const char* const> args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Taken before the index moves, so error messages still name the option and not its operand.
    const std::string_view arg = args[i];
    const auto value = [&]() -> tl::expected<std::string_view, std::string> {
      if (i + 1 >= args.size()) {
        return tl::unexpected(std::string(arg) + " needs a value");
      }
      // Advancing `i` makes the loop skip the operand. The next argument is taken whatever it
      // looks like: "--data --quiet" names a file "--quiet" and does not silence the log.
      return std::string_view(args[++i]);
    };
    // Passes on a missing operand's message unchanged. For a bad number it builds one from the
    // limits: "--port 70000" gives "--port needs a number from 0 to 65535".
    const auto integer = [&](long low, long high) -> tl::expected<long, std::string> {
      auto text = value();
      if (!text) {
        return tl::unexpected(text.error());
      }
      const auto number = parse_integer(*text, low, high);
      if (!number) {
        return tl::unexpected(std::string(arg) + " needs a number from " + std::to_string(low) +
                              " to " + std::to_string(high));
      }
      return *number;
    };
    if (arg == "--help" || arg == "-h") {
      // Reading goes on after this, so an unknown option later in the line is still an error.
      line.help = true;
    } else if (arg == "--port") {
      auto port = integer(0, 65535);
      if (!port) return tl::unexpected(port.error());
      line.service.port = static_cast<int>(*port);
    } else if (arg == "--data") {
      auto file = value();
      if (!file) return tl::unexpected(file.error());
      line.service.data_file = std::filesystem::path(*file);
    } else if (arg == "--user") {
      auto email = value();
      if (!email) return tl::unexpected(email.error());
      // The only test is for an "@" somewhere in the text.
      if (email->find('@') == std::string_view::npos) {
        return tl::unexpected(std::string("--user needs an e-mail address"));
      }
      line.service.user_email = std::string(*email);
    } else if (arg == "--access-token-seconds") {
      // The upper limit is 365 days, 31536000 seconds.
      auto seconds = integer(1, 86400L * 365);
      if (!seconds) return tl::unexpected(seconds.error());
      line.service.access_token_lifetime = std::chrono::seconds(*seconds);
    } else if (arg == "--code-seconds") {
      auto seconds = integer(1, 3600);
      if (!seconds) return tl::unexpected(seconds.error());
      line.service.code_lifetime = std::chrono::seconds(*seconds);
    } else if (arg == "--wordnet") {
      auto dir = value();
      if (!dir) return tl::unexpected(dir.error());
      line.service.wordnet_dir = std::filesystem::path(*dir);
    } else if (arg == "--no-wordnet") {
      // An empty path stands for no WordNet. A later --wordnet sets the folder again, so the last
      // of the two options wins.
      line.service.wordnet_dir.clear();
    } else if (arg == "--job-step-ms") {
      // Zero is allowed and selects one step per poll.
      auto step = integer(0, 600000);
      if (!step) return tl::unexpected(step.error());
      line.service.job_step_time = std::chrono::milliseconds(*step);
    } else if (arg == "--fail-jobs") {
      line.service.fail_jobs = true;
    } else if (arg == "--test-controls") {
      line.service.test_controls = true;
    } else if (arg == "--auto-approve") {
      line.service.auto_approve = true;
    } else if (arg == "--quiet") {
      line.quiet = true;
    } else {
      return tl::unexpected("unknown option " + std::string(arg));
    }
  }
  // Tested after the loop so that the two options may come in either order. It applies to a line
  // with --help as well.
  if (line.service.auto_approve && !line.service.test_controls) {
    return tl::unexpected(std::string("--auto-approve needs --test-controls"));
  }
  return line;
}

}  // namespace tobrin::devservice
