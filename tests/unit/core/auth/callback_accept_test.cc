// The callback listener when accepting fails because the process has no
// descriptor left. This program replaces accept() with a counting wrapper
// around the C library's, so the attempts on the listener can be counted.
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/auth/callback_listener.h"

namespace {

std::atomic<int> watched_listener{-1};
std::atomic<int> accept_attempts{0};
std::function<void(int attempt)> before_attempt;  // set while no thread accepts

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int accept(int fd, sockaddr* __restrict address, socklen_t* __restrict length) {
  using Accept = int (*)(int, sockaddr*, socklen_t*);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  static const auto next = reinterpret_cast<Accept>(dlsym(RTLD_NEXT, "accept"));
  if (fd == watched_listener.load()) {
    const int attempt = ++accept_attempts;
    if (before_attempt) {
      before_attempt(attempt);
    }
  }
  return next(fd, address, length);
}

namespace tobrin::auth {
namespace {

// NOLINTNEXTLINE(cert-err58-cpp): a test constant.
const std::string expected_state(43, 's');

// Every descriptor number this process may still open, taken, so the next
// accept fails with EMFILE; given back by release().
class DescriptorExhaustion {
 public:
  DescriptorExhaustion() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = 256;
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd = dup(STDERR_FILENO); fd >= 0; fd = dup(STDERR_FILENO)) {
      taken_.push_back(fd);
    }
    exhausted_ = errno == EMFILE;
  }
  ~DescriptorExhaustion() { release(); }
  DescriptorExhaustion(const DescriptorExhaustion&) = delete;
  DescriptorExhaustion& operator=(const DescriptorExhaustion&) = delete;

  bool exhausted() const { return exhausted_; }
  void release() {
    for (const int fd : taken_) {
      close(fd);
    }
    taken_.clear();
    setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> taken_;
  bool exhausted_ = false;
};

// A browser's connection that has sent its whole request and waits in the
// listener's backlog.
int connect_and_send(std::uint16_t port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(request.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

class FailingAccept : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto port = open_callback_listener(listener_);
    ASSERT_TRUE(port);
    browser_ = connect_and_send(
        *port, "GET /callback?code=the-code&state=" + expected_state + " HTTP/1.1\r\n\r\n");
    ASSERT_GE(browser_, 0);
    accept_attempts = 0;
    watched_listener = listener_.native_handle();
  }
  void TearDown() override {
    watched_listener = -1;
    before_attempt = nullptr;
    close(browser_);
  }

  CallbackOutcome wait(CallbackLimits limits) {
    std::optional<CallbackOutcome> outcome;
    asio::co_spawn(io_, wait_for_callback(listener_, expected_state, cancel_, limits),
                   [&outcome](const std::exception_ptr& error, CallbackOutcome value) {
                     if (!error) {
                       outcome = std::move(value);
                     }
                   });
    io_.run();
    EXPECT_TRUE(outcome);
    return outcome.value_or(Cancelled{});
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor listener_{io_};
  CancelHandle cancel_;
  int browser_ = -1;
};

// Without descriptors every accept fails at once; the listener tries again
// about ten times a second instead of as fast as it can.
TEST_F(FailingAccept, IsRetriedAfterAPauseNotInALoop) {
  DescriptorExhaustion exhaustion;
  ASSERT_TRUE(exhaustion.exhausted());
  const auto outcome = wait({.wait = std::chrono::seconds(1), .read = std::chrono::seconds(5)});
  exhaustion.release();
  EXPECT_TRUE(std::holds_alternative<TimedOut>(outcome));
  EXPECT_GE(accept_attempts.load(), 1);
  EXPECT_LE(accept_attempts.load(), 12);  // one second at 100 ms apart, and the first
}

// The failures are ignored: once descriptors are free again, the waiting
// browser is answered and its code ends the wait.
TEST_F(FailingAccept, EndsOnceDescriptorsAreFreeAgain) {
  DescriptorExhaustion exhaustion;
  ASSERT_TRUE(exhaustion.exhausted());
  constexpr int failing_attempts = 3;
  before_attempt = [&exhaustion](int attempt) {
    if (attempt > failing_attempts) {
      exhaustion.release();
    }
  };
  const auto outcome = wait({.wait = std::chrono::seconds(60), .read = std::chrono::seconds(5)});
  ASSERT_TRUE(std::holds_alternative<CodeReceived>(outcome));
  EXPECT_EQ(std::get<CodeReceived>(outcome).code, "the-code");
  EXPECT_EQ(accept_attempts.load(), failing_attempts + 1);
}

}  // namespace
}  // namespace tobrin::auth
