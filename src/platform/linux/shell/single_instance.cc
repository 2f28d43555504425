/*
 * Keeps a single copy of the program running per folder, decided by a flock on a lock file and not
 * by the socket. A claim either wins the lock and binds the socket, or sends its encoded message
 * to the lock's holder and waits for the acknowledgement, trying again while nobody listens. The
 * holder reads each connection on the GLib loop until the sender ends its side, then decodes,
 * acknowledges and passes the message on. The lock is held for the guard's whole life, so the
 * socket path is bound and removed only under it.
 */
#include "platform/linux/shell/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/util/write_all.h"
#include "platform/linux/base/xdg_dirs.h"

namespace tobrin::platform {
namespace {

// The length is given because the text ends in a NUL that a plain C string would lose. That NUL
// also ends the magic like a field, which decode_received relies on.
constexpr std::string_view magic{"TOBRIN1\0", 8};
// Bytes kept per connection, 65536; a longer message is read to its end but only this much is
// stored.
constexpr std::size_t max_message = std::size_t{64} * 1024;
constexpr std::string_view acknowledgement = "ok";

// Reads errno, so call it straight after the failed call, before a close() can change the value.
std::string error_text(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
}

// The private folder must be ours alone: not a link, owned by us, mode 0700.
tl::expected<void, std::string> ensure_private_directory(const std::filesystem::path& directory) {
  // A folder left by an earlier run is fine here; the checks below decide whether it may be used.
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return tl::unexpected(error_text("cannot create " + directory.string()));
  }
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0) {
    return tl::unexpected(error_text("cannot read " + directory.string()));
  }
  // lstat does not follow links, so a link fails the folder test. The mask 077 picks the rights of
  // group and others: 0700 leaves 0 and passes, 0750 leaves 050 and is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    return tl::unexpected(directory.string() + " is not a private folder of this user");
  }
  return {};
}

tl::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The closing NUL must fit too. On Linux sun_path has 108 bytes, so 107 characters pass and 108
  // are refused instead of being cut to another path.
  if (text.size() >= sizeof(address.sun_path)) {
    return tl::unexpected("socket path too long: " + text);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Only nobody_listening makes claim try again; the other two end it.
enum class Handover { delivered, nobody_listening, failed };

// Sends the message and waits for the running copy's acknowledgement.
Handover hand_over(const sockaddr_un& address, const std::string& message,
                   std::chrono::steady_clock::time_point deadline) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return Handover::failed;
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    // Every connect error counts as nobody listening, such as a socket file not bound yet or one
    // whose copy has died.
    close(fd);
    return Handover::nobody_listening;
  }
  // Ending our writing side is what lets the other copy see the end of the message; without it
  // both sides would wait until the deadline. A true answer from write_all means failure.
  if (util::write_all(fd, message) || shutdown(fd, SHUT_WR) != 0) {
    close(fd);
    return Handover::failed;
  }
  std::string answer;
  while (answer.size() < acknowledgement.size()) {
    // Worked out anew each round, so an interrupted poll or an answer arriving in two parts cannot
    // stretch the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char buffer[8];
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got <= 0) {
      // The other side closed without an answer, as it does for a malformed message; the result is
      // then failed.
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return answer.starts_with(acknowledgement) ? Handover::delivered : Handover::failed;
}

}  // namespace

std::optional<InstanceMessage> decode_received(std::string_view bytes, bool cut) {
  if (!cut) {
    return decode_instance_message(bytes);
  }
  // A launch whose arguments did not fit still counts; it keeps the fields
  // that arrived whole.
  if (!bytes.starts_with(magic)) {
    return std::nullopt;
  }
  // Cuts after the last NUL: of "/tmp", "a" and a broken "bc" the first two stay. The magic's own
  // NUL means one is found in any case.
  auto message = decode_instance_message(bytes.substr(0, bytes.rfind('\0') + 1));
  // When not even the working directory arrived whole, an empty message stands for the launch.
  return message ? message : InstanceMessage{};
}

// One accepted launch. connections_ owns the record; its descriptor is closed by finish or by the
// guard's destructor.
struct SingleInstanceGuard::Connection {
  int fd = -1;
  unsigned source = 0;
  std::string bytes;
  bool cut = false;  // more than max_message arrived; the rest was dropped
};

// Each field ends in a NUL, the directory first: "/tmp" with the arguments "a" and "" gives the
// magic, "/tmp\0", "a\0" and "\0", so empty arguments survive.
std::string encode_instance_message(const InstanceMessage& message) {
  std::string bytes(magic);
  bytes += message.working_directory;
  bytes += '\0';
  for (const auto& arg : message.args) {
    bytes += arg;
    bytes += '\0';
  }
  return bytes;
}

std::optional<InstanceMessage> decode_instance_message(std::string_view bytes) {
  // Since the last byte is a NUL, each find in the loop succeeds and end + 1 never runs past the
  // bytes.
  if (!bytes.starts_with(magic) || !bytes.ends_with('\0')) {
    return std::nullopt;
  }
  bytes.remove_prefix(magic.size());
  InstanceMessage message;
  bool first = true;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    const std::string field(bytes.substr(0, end));
    if (first) {
      message.working_directory = field;
      first = false;
    } else {
      message.args.push_back(field);
    }
    bytes.remove_prefix(end + 1);
  }
  // The magic alone has no directory field and is malformed; an empty directory still has its NUL
  // and is accepted.
  if (first) {
    return std::nullopt;
  }
  return message;
}

std::optional<std::filesystem::path> instance_directory(std::string_view name) {
  const XdgDirs dirs(process_environment());
  const auto runtime = dirs.runtime_dir();
  if (!runtime) {
    return std::nullopt;
  }
  if (runtime == dirs.cache_home()) {
    // The cache folder standing in may not exist yet; GLib made it too.
    std::error_code ignored;
    std::filesystem::create_directories(*runtime, ignored);
  }
  return *runtime / std::string(name);
}

SingleInstanceGuard::SingleInstanceGuard(int lock_fd, int listen_fd,
                                         std::filesystem::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
  for (auto& connection : connections_) {
    // Sources go before their descriptors are closed, or GLib would go on polling a number that
    // may be reused.
    g_source_remove(connection->source);
    close(connection->fd);
  }
  if (listen_source_ != 0) {
    g_source_remove(listen_source_);
  }
  // Still holding the lock: nobody else can have bound the path meanwhile.
  unlink(socket_path_.c_str());
  close(listen_fd_);
  // Closing the descriptor releases the flock, so this stays after the unlink; the other way
  // round, a new copy's socket could be the one removed.
  close(lock_fd_);
}

tl::expected<std::unique_ptr<SingleInstanceGuard>, std::string> SingleInstanceGuard::claim(
    const std::filesystem::path& directory, const InstanceMessage& message,
    std::chrono::milliseconds limit) {
  if (auto made = ensure_private_directory(directory); !made) {
    return tl::unexpected(made.error());
  }
  const auto lock_path = directory / "instance.lock";
  const auto socket_path = directory / "instance.sock";
  const auto address = socket_address(socket_path);
  if (!address) {
    return tl::unexpected(address.error());
  }
  const std::string bytes = encode_instance_message(message);
  // One deadline covers all retries and the wait for the answer together.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // The lock file is never deleted: two launches could otherwise each lock a different file of
    // the same name. O_CLOEXEC keeps started programs from inheriting the descriptor and, with it,
    // the lock.
    const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) {
      return tl::unexpected(error_text("cannot open " + lock_path.string()));
    }
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      // The running copy from now on; a socket left by a copy that died goes.
      unlink(socket_path.c_str());
      const int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
      if (listen_fd < 0 ||
          bind(listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
          ::listen(listen_fd, 16) != 0) {
        // The text is built before the closes below, which may change errno.
        auto failure = error_text("cannot listen on " + socket_path.string());
        if (listen_fd >= 0) {
          close(listen_fd);
        }
        close(lock_fd);
        return tl::unexpected(failure);
      }
      return std::unique_ptr<SingleInstanceGuard>(
          new SingleInstanceGuard(lock_fd, listen_fd, socket_path));
    }
    close(lock_fd);
    switch (hand_over(*address, bytes, deadline)) {
      case Handover::delivered:
        return nullptr;
      case Handover::failed:
        // No retry here: the message may have been read already and could be delivered twice.
        return tl::unexpected(std::string("the running copy did not answer"));
      case Handover::nobody_listening:
        break;  // it is still starting, or it just ended: try again
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return tl::unexpected(std::string("the running copy did not answer"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void SingleInstanceGuard::listen(SecondInstanceHandler handler) {
  handler_ = std::move(handler);
  // A second call only replaces the handler. Launches that connect before the first call wait in
  // the socket's backlog, within their own limit.
  if (listen_source_ != 0) {
    return;
  }
  listen_source_ = g_unix_fd_add(
      listen_fd_, G_IO_IN,
      [](gint /*fd*/, GIOCondition /*condition*/, gpointer data) -> gboolean {
        static_cast<SingleInstanceGuard*>(data)->accept_connections();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void SingleInstanceGuard::accept_connections() {
  // Takes all waiting connections at once; the listening socket does not block, so accept4 fails
  // when none is left.
  while (true) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      return;
    }
    // Only this user's own launches may call the running copy.
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
      close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    struct Context {
      SingleInstanceGuard* guard;
      Connection* connection;
    };
    // Freed by the source's destroy callback, however the source ends. The Connection pointer
    // stays good while connections_ grows, since the vector moves only the owning pointers.
    auto* context = new Context{this, connection.get()};
    connection->source = g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint /*fd*/, GIOCondition /*condition*/, gpointer data) -> gboolean {
          auto* ctx = static_cast<Context*>(data);
          Connection* current = ctx->connection;
          char buffer[4096];
          const ssize_t got = read(current->fd, buffer, sizeof(buffer));
          if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            return G_SOURCE_CONTINUE;
          }
          if (got > 0) {
            // Read to the end even past the limit: the launch waits for
            // the answer, which comes only after its last byte.
            const auto room = max_message - current->bytes.size();
            const auto count = static_cast<std::size_t>(got);
            // With 65000 bytes held, room is 536: of a read of 4096 bytes 536 are kept and cut is
            // set. From then on room is 0 and nothing more is added.
            current->bytes.append(buffer, std::min(room, count));
            current->cut = current->cut || count > room;
            return G_SOURCE_CONTINUE;
          }
          // End of input or a read error. Returning G_SOURCE_REMOVE ends the source, and finish
          // frees the connection, so current must not be used after that call.
          current->source = 0;
          ctx->guard->finish(current);
          return G_SOURCE_REMOVE;
        },
        context, [](gpointer data) { delete static_cast<Context*>(data); });
    connections_.push_back(std::move(connection));
  }
}

void SingleInstanceGuard::finish(Connection* connection) {
  auto message = decode_received(connection->bytes, connection->cut);
  if (message) {
    // Answered before the handler runs, so the launch does not wait for its work. A malformed
    // message gets no answer, only the close.
    util::write_all(connection->fd, acknowledgement);
  }
  close(connection->fd);
  std::erase_if(connections_, [connection](const auto& held) { return held.get() == connection; });
  // The message owns its strings, so it outlives the connection erased above.
  if (message && handler_) {
    handler_(std::move(*message));
  }
}

}  // namespace tobrin::platform
