#include "platform/linux/wayland/pipe_io_wayland.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tobrin::platform::wayland {
namespace {

// A pipe whose ends close with the test.
class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_.data(), O_CLOEXEC) != 0) {
      fds_ = {-1, -1};
    }
  }
  ~Pipe() {
    close_writer();
    if (fds_[0] >= 0) {
      close(fds_[0]);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool ok() const { return fds_[0] >= 0; }
  int reader() const { return fds_[0]; }
  int writer() const { return fds_[1]; }
  void close_writer() {
    if (fds_[1] >= 0) {
      close(fds_[1]);
      fds_[1] = -1;
    }
  }

 private:
  std::array<int, 2> fds_{-1, -1};
};

// Every case fits in the pipe's buffer, so the writer is done before the
// reader starts and no case depends on timing.
TEST(WaylandPipeRead, KeepsEveryByteUpToTheLimitAndRefusesOneMore) {
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t max_bytes;
    bool kept;
  };
  for (const Case c :
       {Case{"nothing", 0, 0, true}, Case{"at the limit", 1000, 1000, true},
        Case{"one over", 1001, 1000, false}, Case{"across read chunks", 40000, 40000, true},
        Case{"over, in a later chunk", 40000, 39999, false}}) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    ASSERT_TRUE(pipe.ok());
    std::string sent(c.size, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) {
      sent[i] = static_cast<char>('a' + i % 26);
    }
    write_all(pipe.writer(), sent, Clock::now() + std::chrono::minutes(1));
    pipe.close_writer();
    const std::optional<std::string> got =
        read_all(pipe.reader(), Clock::now() + std::chrono::minutes(1), c.max_bytes);
    if (c.kept) {
      EXPECT_EQ(got, sent);
    } else {
      EXPECT_EQ(got, std::nullopt);
    }
  }
}

TEST(WaylandPipeRead, AWriterThatNeverFinishesGivesNothing) {
  Pipe pipe;
  ASSERT_TRUE(pipe.ok());
  write_all(pipe.writer(), "partial", Clock::now() + std::chrono::minutes(1));
  // The writer stays open: the data is never complete.
  EXPECT_EQ(read_all(pipe.reader(), Clock::now(), 1000), std::nullopt);
}

}  // namespace
}  // namespace tobrin::platform::wayland
