// The loopback listener of a connect under abuse from local processes: junk
// connections by the thousand, a client trickling one byte a second, an
// oversized request, another user guessing the state. The browser's own
// callback must still be served, and no descriptor may stay behind.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "connect_fixture.h"
#include "core/auth/callback_reply.h"
#include "support/browser.h"

namespace tobrin::auth {
namespace {

using namespace std::chrono_literals;
using testing::callback_request;
using testing::connect_loopback;

const std::string success_reply = callback_reply_bytes(CallbackReply::success);
const std::string bad_request_reply = callback_reply_bytes(CallbackReply::bad_request);

// Sends what the peer takes; a peer that closes early is no failure here.
void send_quietly(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void drain(int fd) {
  char piece[4096];
  while (::recv(fd, piece, sizeof piece, 0) > 0) {
  }
}

// Inodes of the TCP sockets (IPv4) whose local or remote port is `port`.
std::set<std::string> socket_inodes_on_port(std::uint16_t port) {
  std::set<std::string> inodes;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    auto port_of = [](const std::string& address) {
      return static_cast<std::uint16_t>(
          std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
    };
    if (port_of(local) == port || port_of(remote) == port) {
      inodes.insert(inode);
    }
  }
  return inodes;
}

// This process's open descriptors and what each refers to, leaving out the
// connections to the fake service (its pool and its server come and go on
// their own schedule).
std::map<int, std::string> descriptors_except_service(int service_port) {
  const auto service_sockets = socket_inodes_on_port(static_cast<std::uint16_t>(service_port));
  std::map<int, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code failed;
    const auto target = std::filesystem::read_symlink(entry.path(), failed).string();
    if (failed) continue;  // the directory's own descriptor, already closed
    if (target.starts_with("socket:[")) {
      const auto inode = target.substr(8, target.size() - 9);
      if (service_sockets.contains(inode)) continue;
    }
    found.emplace(std::stoi(entry.path().filename().string()), target);
  }
  return found;
}

class ListenerAbuse : public testing::ConnectFixture {
 protected:
  ListenerAbuse() { limits_.read = 2s; }

  // One connect played to its end by the browser, so the pools of the client
  // and of the service hold what they hold after any connect.
  void warm_up() {
    const auto result = start_connect();
    const auto page = this->page(started_.size() - 1);
    ASSERT_EQ(testing::browser_exchange(page.port, callback_request("code=w&state=" + page.state)),
              success_reply);
    ASSERT_EQ(outcome(result), "user 01HNEW");
  }
};

TEST_F(ListenerAbuse, JunkTrickleAndOversizeLeaveTheCallbackWorkingAndNoDescriptorBehind) {
  warm_up();
  const auto before = descriptors_except_service(service_.port());

  const auto result = start_connect();
  const auto page = this->page(1);
  ASSERT_NE(page.port, 0);

  // First in line: a client sending the start of a callback one byte a second
  // for as long as the listener keeps it.
  std::atomic<bool> stop_trickle{false};
  std::atomic<bool> trickle_connected{false};
  std::thread trickle([&] {
    const int fd = connect_loopback(page.port);
    if (fd < 0) return;
    trickle_connected = true;
    const std::string slow = "GET /callback?state=" + page.state + "&code=slow";
    for (std::size_t i = 0; !stop_trickle; ++i) {
      if (::send(fd, &slow[i % slow.size()], 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(1s);
    }
    ::close(fd);
  });
  for (int i = 0; i < 1000 && !trickle_connected; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(trickle_connected);

  // A request of 1 MB, cut by the listener long before its end.
  std::thread oversize([&] {
    const int fd = connect_loopback(page.port);
    if (fd < 0) return;
    send_quietly(fd, "GET /callback?state=" + page.state + "&code=" + std::string(1 << 20, 'x'));
    drain(fd);
    ::close(fd);
  });

  // 1,000 junk connections from 8 clients at once: noise, binary, half
  // requests, nothing at all, requests that close before the reply.
  const std::vector<std::string> junk = {
      "",
      std::string("\0\xff\xfe\x01", 4),
      "\r\n\r\n",
      "GET\r\n\r\n",
      "GET /callback HTTP/1.1\r\n\r\n",
      "GET /callback?code=c&state=" + page.state + "x HTTP/1.1\r\n\r\n",
      "DELETE /callback?code=c&state=" + page.state + " HTTP/1.1\r\n\r\n",
      "GET http://evil.example/callback?code=c HTTP/1.1\r\n\r\n",
      "GET /callback?code=\xc3\x28&state=" + page.state + " HTTP/1.1\r\n\r\n",
      std::string(5000, 'A'),
  };
  constexpr int junk_clients = 8;
  constexpr int junk_per_client = 125;
  std::atomic<int> junk_sent{0};
  std::vector<std::thread> clients;
  for (int client = 0; client < junk_clients; ++client) {
    clients.emplace_back([&, client] {
      std::mt19937 random(static_cast<unsigned>(client));
      for (int i = 0; i < junk_per_client; ++i) {
        const int fd = connect_loopback(page.port);
        if (fd < 0) continue;
        send_quietly(fd, junk[random() % junk.size()]);
        ::shutdown(fd, SHUT_WR);
        if (random() % 2 == 0) drain(fd);  // the others go without waiting
        ::close(fd);
        ++junk_sent;
      }
    });
  }
  for (auto& client : clients) client.join();
  oversize.join();
  EXPECT_EQ(junk_sent.load(), junk_clients * junk_per_client);

  // The browser comes back last and is served.
  EXPECT_EQ(testing::browser_exchange(page.port, callback_request("code=good&state=" + page.state)),
            success_reply);
  stop_trickle = true;
  trickle.join();
  EXPECT_EQ(outcome(result), "user 01HNEW");
  const auto exchanges = service_.requests_to(testing::token_path);
  ASSERT_EQ(exchanges.size(), 2U);
  EXPECT_EQ(json::parse_strict(exchanges[1].body)->value("code", ""), "good");

  EXPECT_FALSE(testing::port_accepts(page.port));
  EXPECT_EQ(descriptors_except_service(service_.port()), before);
}

// Another local user cannot tell the state; whatever it sends is answered as
// a wrong callback and the browser's callback still ends the wait.
TEST_F(ListenerAbuse, AnotherUsersGuessIsRefusedAndTheWaitGoesOn) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "running a client as another user needs root and setpriv";
  }
  const auto result = start_connect();
  const auto page = this->page(0);
  std::string guess = page.state;
  guess.back() = guess.back() == 'A' ? 'B' : 'A';
  const auto reply_file =
      std::filesystem::temp_directory_path() / ("tobrin-guess-" + std::to_string(::getpid()));
  const std::string client =
      "import socket,sys\n"
      "s=socket.create_connection(('127.0.0.1'," +
      std::to_string(page.port) +
      "))\n"
      "s.sendall(b'GET /callback?code=stolen&state=" +
      guess +
      " HTTP/1.1\\r\\n\\r\\n')\n"
      "data=b''\n"
      "while True:\n"
      "  piece=s.recv(4096)\n"
      "  if not piece: break\n"
      "  data+=piece\n"
      "sys.stdout.buffer.write(data)\n";
  const std::string command =
      "setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 -c \"" + client +
      "\" > " + reply_file.string();
  ASSERT_EQ(std::system(command.c_str()), 0);  // NOLINT(concurrency-mt-unsafe)
  std::ifstream in(reply_file, std::ios::binary);
  const std::string reply((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(reply_file);
  EXPECT_EQ(reply, bad_request_reply);

  EXPECT_EQ(testing::browser_exchange(page.port, callback_request("code=good&state=" + page.state)),
            success_reply);
  EXPECT_EQ(outcome(result), "user 01HNEW");
  const auto exchanges = service_.requests_to(testing::token_path);
  ASSERT_EQ(exchanges.size(), 1U);
  EXPECT_EQ(json::parse_strict(exchanges[0].body)->value("code", ""), "good");
}

}  // namespace
}  // namespace tobrin::auth
