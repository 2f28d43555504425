/*
 * Wraps a reply in one shared object that the copies of the returned function own together. An
 * atomic flag lets the first result through, and the destructor answers when the last copy goes
 * without one.
 */
#include "core/commands/reply_once.h"

#include <atomic>
#include <memory>
#include <utility>

#include "core/util/rejection.h"

namespace tobrin::commands {
namespace {

class Once {
 public:
  explicit Once(CommandReply reply) : reply_(std::move(reply)) {}
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;
  Once(Once&&) = delete;
  Once& operator=(Once&&) = delete;
  ~Once() { answer(rejected(Rejection::error)); }

  void answer(CommandResult result) {
    // exchange() returns the previous value, so of two threads arriving together just one sees
    // false and replies.
    if (!answered_.exchange(true)) {
      reply_(std::move(result));
    }
  }

 private:
  CommandReply reply_;
  std::atomic<bool> answered_{false};
};

}  // namespace

CommandReply reply_once(CommandReply reply) {
  auto once = std::make_shared<Once>(std::move(reply));
  return [once](CommandResult result) { once->answer(std::move(result)); };
}

}  // namespace tobrin::commands
