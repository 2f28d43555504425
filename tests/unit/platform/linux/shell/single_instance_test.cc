// The single-instance guard: hand-over to the running copy, racing launches,
// a socket left behind by a copy that died.
#include "platform/linux/shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "shell_test_support.h"

namespace tobrin::platform {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tobrin-instance-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    folder = root / "app.tobrin.desktop";
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  fs::path folder;
};

TEST(InstanceMessage, RoundTrips) {
  const InstanceMessage message{{"tobrin", "", "--x=1 2"}, "/home/a b"};
  const auto decoded = decode_instance_message(encode_instance_message(message));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->args, message.args);
  EXPECT_EQ(decoded->working_directory, message.working_directory);
  EXPECT_FALSE(decode_instance_message(""));
  EXPECT_FALSE(decode_instance_message("hello"));
  // The length is given because the literal holds a NUL: 7 characters of header, the NUL and "/x"
  // make 10. Without it the view would stop at 7.
  EXPECT_FALSE(decode_instance_message(std::string_view("TOBRIN1\0/x", 10)));
}

TEST_F(SingleInstanceTest, SecondLaunchHandsItsArgumentsToTheRunningCopy) {
  auto first = SingleInstanceGuard::claim(folder, {{"tobrin"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_NE(*first, nullptr);
  std::vector<InstanceMessage> received;
  (*first)->listen([&](InstanceMessage message) { received.push_back(std::move(message)); });

  // Three layers to tell apart: an empty optional means the thread has not finished, an error
  // means the claim failed, and a null guard means the launch was handed over. A guard that is not
  // null is the running copy.
  std::optional<tl::expected<std::unique_ptr<SingleInstanceGuard>, std::string>> second;
  // The second claim waits for the running copy's answer, which needs the main loop turning on
  // this thread, so it runs on a thread of its own. second is read only after join(), so the two
  // threads do not touch it together.
  std::thread launch([&] {
    second = SingleInstanceGuard::claim(folder, {{"tobrin", "--again"}, "/tmp"});
  });
  EXPECT_TRUE(test::spin_until([&] { return !received.empty(); }));
  launch.join();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(**second, nullptr);  // handed over: this launch ends
  ASSERT_EQ(received.size(), 1U);
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"tobrin", "--again"}));
  EXPECT_EQ(received[0].working_directory, "/tmp");
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

struct LaunchCase {
  const char* name;
  std::vector<std::string> args;
  // True asks for all arguments back. False only drops that demand; the prefix check still
  // applies.
  bool all_kept;  // the whole message fits what the running copy keeps
};

class SecondLaunch : public SingleInstanceTest, public ::testing::WithParamInterface<LaunchCase> {};

// However long its arguments, a later launch is answered and brings the
// running copy forward; arguments beyond what the running copy keeps are
// dropped whole, never cut in the middle.
TEST_P(SecondLaunch, IsAnsweredWhateverTheLengthOfItsArguments) {
  const std::vector<std::string>& sent = GetParam().args;
  auto first = SingleInstanceGuard::claim(folder, {{"tobrin"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_NE(*first, nullptr);
  std::vector<InstanceMessage> received;
  (*first)->listen([&](InstanceMessage message) { received.push_back(std::move(message)); });

  std::optional<tl::expected<std::unique_ptr<SingleInstanceGuard>, std::string>> second;
  std::thread launch([&] { second = SingleInstanceGuard::claim(folder, {sent, "/tmp"}); });
  EXPECT_TRUE(test::spin_until([&] { return !received.empty(); }));
  launch.join();
  ASSERT_TRUE(second);
  ASSERT_TRUE(*second) << second->error();
  EXPECT_EQ(**second, nullptr);
  ASSERT_EQ(received.size(), 1U);
  EXPECT_EQ(received[0].working_directory, "/tmp");
  const auto& got = received[0].args;
  // At least the first argument has to arrive, and what arrives must be the start of what was
  // sent, each argument whole. A shortened last argument would fail the std::equal().
  ASSERT_FALSE(got.empty());
  ASSERT_LE(got.size(), sent.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), sent.begin()));
  if (GetParam().all_kept) {
    EXPECT_EQ(got, sent);
  }
}

// Returns count + 1 arguments, "tobrin" first. The fill letter moves from a to z and round again,
// so a dropped or swapped neighbour shows up in a comparison.
std::vector<std::string> many_arguments(std::size_t count, std::size_t length) {
  std::vector<std::string> args{"tobrin"};
  for (std::size_t index = 0; index < count; ++index) {
    args.emplace_back(length, static_cast<char>('a' + index % 26));
  }
  return args;
}

// The second case carries 63 * 1023 + 6 = 64,455 characters and must arrive whole. The third has a
// single argument of 71,680 after the name, so dropping it leaves just "tobrin". The last sends
// about a megabyte and must still be answered.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SecondLaunch,
    ::testing::Values(LaunchCase{"short", {"tobrin", "--again"}, true},
                      LaunchCase{"just_under_the_limit", many_arguments(63, 1023), true},
                      LaunchCase{"one_argument_over_the_limit",
                                 {"tobrin", std::string(std::size_t{70} * 1024, 'x')},
                                 false},
                      LaunchCase{"a_megabyte_of_arguments", many_arguments(1024, 1024), false}),
    [](const ::testing::TestParamInfo<LaunchCase>& case_info) { return case_info.param.name; });

TEST_F(SingleInstanceTest, SocketOfACopyThatDiedIsTakenOver) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  // A bound socket nobody listens on any more, and a free lock.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // Zeroed, so the copied path ends in a NUL. The path has to stay below the 108 bytes Linux gives
  // sun_path.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder / "instance.sock").string();
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // Closing the descriptor leaves the socket's file behind; connecting to it is now refused, as
  // after a crash.
  close(fd);
  auto claimed = SingleInstanceGuard::claim(folder, {{"tobrin"}, "/"});
  ASSERT_TRUE(claimed) << claimed.error();
  EXPECT_NE(*claimed, nullptr);
}

TEST_F(SingleInstanceTest, RunningCopyThatNeverListensIsAnError) {
  auto first = SingleInstanceGuard::claim(folder, {{"tobrin"}, "/"});
  ASSERT_TRUE(first && *first);
  // No listen(): the connection is accepted by the kernel but never answered.
  auto second =
      SingleInstanceGuard::claim(folder, {{"tobrin"}, "/"}, std::chrono::milliseconds(200));
  // Silence must come back as an error and not as a null guard, or the launch would end as if it
  // had been handed over. The wait is cut to 200 ms to keep the test short.
  EXPECT_FALSE(second);
}

// Another user of the machine cannot hand the running copy a launch: the
// private folder keeps it out, and with the folder opened up the peer's user
// is still checked. The owner's own launch gets through.
TEST_F(SingleInstanceTest, AnotherUsersLaunchIsRefused) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "running a client as another user needs root and setpriv";
  }
  auto first = SingleInstanceGuard::claim(folder, {{"tobrin"}, "/"});
  ASSERT_TRUE(first && *first);
  std::vector<InstanceMessage> received;
  (*first)->listen([&](InstanceMessage message) { received.push_back(std::move(message)); });

  // The files lie outside root, which mkdtemp() made for the owner alone, and are readable by
  // others, since the client opens them as another user.
  const auto message_file = [&](const std::string& arg) {
    const auto path = fs::temp_directory_path() /
                      ("tobrin-instance-message-" + std::to_string(getpid()) + "-" + arg);
    std::ofstream(path, std::ios::binary) << encode_instance_message({{"tobrin", arg}, "/"});
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                              fs::perms::group_read);
    return path.string();
  };
  // The client exits with 3 when it cannot connect and with 0 once it has, answered or not, which
  // lets the test tell the folder's barrier from the check of the peer. Shutting down the sending
  // side marks the end of the message; recv() then waits until the running copy closes.
  const std::string client =
      "import socket,sys\n"
      "s=socket.socket(socket.AF_UNIX)\n"
      "try:\n"
      "  s.connect(sys.argv[1])\n"
      "except OSError:\n"
      "  sys.exit(3)\n"
      // A refused peer's connection is closed at once, maybe before
      // the message is all sent.
      "try:\n"
      "  s.sendall(open(sys.argv[2],'rb').read())\n"
      "  s.shutdown(socket.SHUT_WR)\n"
      "  while s.recv(4096): pass\n"
      "except (BrokenPipeError, ConnectionResetError):\n"
      "  pass\n";
  const std::string socket_path = (folder / "instance.sock").string();
  const auto as_nobody = [&](const std::string& file) {
    test::ChildProcess child({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                              "--clear-groups", "/usr/bin/python3", "-c", client, socket_path,
                              file});
    return child.wait(std::chrono::seconds(15));
  };

  const auto refused_file = message_file("--from-nobody");
  EXPECT_EQ(as_nobody(refused_file), 3);  // the folder is the owner's alone

  // Execute permission on both folders lets another user reach the socket by its path, and
  // connecting also needs write permission on the socket itself. With all three opened, the check
  // of the peer's user is what is left.
  fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(socket_path, fs::perms::all);
  EXPECT_EQ(as_nobody(refused_file), 0);  // connected, and closed without an answer

  const auto owner_file = message_file("--from-owner");
  test::ChildProcess owner({"/usr/bin/python3", "-c", client, socket_path, owner_file});
  EXPECT_EQ(owner.wait(std::chrono::seconds(15)), 0);
  EXPECT_TRUE(test::spin_until([&] { return !received.empty(); }));
  // The refused message was sent first, so a single entry with the owner's argument shows that it
  // was dropped.
  ASSERT_EQ(received.size(), 1U);
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"tobrin", "--from-owner"}));
  fs::remove(refused_file);
  fs::remove(owner_file);
}

TEST_F(SingleInstanceTest, FolderOpenToOthersIsRefused) {
  fs::create_directories(folder);
  // Mode 750, with read and entry for the group, is already too open: claim() gives an error.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_FALSE(SingleInstanceGuard::claim(folder, {{"tobrin"}, "/"}));
}

TEST_F(SingleInstanceTest, RacingLaunchesEndWithOneRunningCopy) {
  constexpr int launches = 5;
  std::vector<std::unique_ptr<test::ChildProcess>> children;
  children.reserve(launches);
  for (int index = 0; index < launches; ++index) {
    // The winner stays for 1500 ms, and the other four have to reach it in that time; a later one
    // would find no running copy and become a second. Each launch writes a report of its own.
    children.push_back(std::make_unique<test::ChildProcess>(std::vector<std::string>{
        SINGLE_INSTANCE_PROBE, folder.string(), "1500",
        (root / ("report-" + std::to_string(index))).string(), "launch-" + std::to_string(index)}));
  }
  for (auto& child : children) {
    EXPECT_EQ(child->wait(std::chrono::seconds(15)), 0);
  }
  int running = 0;
  int handed = 0;
  int got = 0;
  // Which launch wins is open, so all reports are added up: one "running", four "handed", and four
  // "got" lines from the winner, each ending in "/", the folder the probe sends.
  for (int index = 0; index < launches; ++index) {
    std::ifstream in(root / ("report-" + std::to_string(index)));
    std::string line;
    while (std::getline(in, line)) {
      running += line == "running" ? 1 : 0;
      handed += line.starts_with("handed ") ? 1 : 0;
      got += line.starts_with("got launch-") && line.ends_with(" in /") ? 1 : 0;
    }
  }
  EXPECT_EQ(running, 1);
  EXPECT_EQ(handed, launches - 1);
  EXPECT_EQ(got, launches - 1);
}

}  // namespace
}  // namespace tobrin::platform
