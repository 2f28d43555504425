#include "core/util/write_all.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace tobrin::util {
namespace {

// Both ends of a pipe or socket pair, closed at the end of the test.
struct Ends {
  int read = -1;
  int write = -1;
  Ends() = default;
  Ends(const Ends&) = delete;
  Ends& operator=(const Ends&) = delete;
  Ends(Ends&&) = delete;
  Ends& operator=(Ends&&) = delete;
  ~Ends() {
    close_read();
    if (write >= 0) {
      ::close(write);
    }
  }
  void close_read() {
    if (read >= 0) {
      ::close(read);
      read = -1;
    }
  }
};

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>('a' + i % 23);
  }
  return bytes;
}

// Reads until end of file in small pieces, so the writer keeps finding the
// pipe full and its writes come back partial.
std::string drain_slowly(int fd) {
  std::string received;
  char piece[1000];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n <= 0) {
      return received;
    }
    received.append(piece, static_cast<std::size_t>(n));
    std::this_thread::yield();
  }
}

TEST(WriteAll, DeliversEveryByteThroughPartialWrites) {
  // Many times a pipe's capacity: no single write can take it all.
  const std::string bytes = pattern(std::size_t{4} << 20U);
  for (const bool use_socket : {false, true}) {
    Ends ends;
    int fds[2];
    if (use_socket) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    } else {
      ASSERT_EQ(::pipe(fds), 0);
    }
    ends.read = fds[0];
    ends.write = fds[1];
    std::string received;
    std::thread reader([&] { received = drain_slowly(ends.read); });
    const std::error_code error = write_all(ends.write, bytes);
    ::close(ends.write);
    ends.write = -1;
    reader.join();
    EXPECT_FALSE(error) << error.message() << (use_socket ? " (socket)" : " (pipe)");
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes) << (use_socket ? "socket" : "pipe");
  }
}

std::atomic<int> interruptions{0};

TEST(WriteAll, GoesOnAfterASignalInterruptsIt) {
  // A handler without SA_RESTART: a blocked write returns EINTR, or a short count.
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = [](int) { interruptions.fetch_add(1); };
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  const std::string bytes = pattern(std::size_t{1} << 20U);
  Ends ends;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ends.read = fds[0];
  ends.write = fds[1];
  std::error_code error;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    error = write_all(ends.write, bytes);
    done = true;
  });
  // The writer blocks on the full pipe; interrupt it a few times before reading.
  const pthread_t writer_thread = writer.native_handle();
  for (int i = 0; i < 5 && !done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::pthread_kill(writer_thread, SIGUSR1);
  }
  std::string received;
  std::thread reader([&] { received = drain_slowly(ends.read); });
  writer.join();
  ::close(ends.write);
  ends.write = -1;
  reader.join();
  ::sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GT(interruptions.load(), 0);
  EXPECT_FALSE(error) << error.message();
  EXPECT_TRUE(received == bytes);
}

TEST(WriteAll, ReportsTheFailureWithoutASignal) {
  {
    // The reader has gone: EPIPE, and no SIGPIPE ends the test program.
    Ends ends;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ends.read = fds[0];
    ends.write = fds[1];
    ends.close_read();
    EXPECT_EQ(write_all(ends.write, "hello"), std::errc::broken_pipe);
  }
  EXPECT_EQ(write_all(-1, "hello"), std::errc::bad_file_descriptor);
  EXPECT_FALSE(write_all(-1, ""));  // nothing to write is no failure
}

}  // namespace
}  // namespace tobrin::util
