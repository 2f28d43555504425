// One running copy per user: a lock file and a Unix socket in a private
// folder of $XDG_RUNTIME_DIR. The copy holding the lock listens on the
// socket; a later launch hands it its arguments and working directory.
#pragma once

#include <tl/expected.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tobrin::platform {

struct InstanceMessage {
  std::vector<std::string> args;
  std::string working_directory;
};

using SecondInstanceHandler = std::function<void(InstanceMessage message)>;

// $XDG_RUNTIME_DIR/<name> (the user's cache folder stands in without that
// variable), or nullopt when there is no usable folder.
std::optional<std::filesystem::path> instance_directory(std::string_view name);

class SingleInstanceGuard {
 public:
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard(SingleInstanceGuard&&) = delete;
  SingleInstanceGuard& operator=(SingleInstanceGuard&&) = delete;

  // Makes this process the running copy, or hands `message` to the running
  // copy: a guard in the first case, null in the second. Launches racing each
  // other end with one running copy; a copy that does not answer within
  // `limit` is an error. Call before anything else of the program starts.
  static tl::expected<std::unique_ptr<SingleInstanceGuard>, std::string> claim(
      const std::filesystem::path& directory, const InstanceMessage& message,
      std::chrono::milliseconds limit = std::chrono::seconds(5));

  // Answers later launches on the default GLib main context (main thread).
  void listen(SecondInstanceHandler handler);

 private:
  struct Connection;
  SingleInstanceGuard(int lock_fd, int listen_fd, std::filesystem::path socket_path);
  void accept_connections();
  void finish(Connection* connection);

  int lock_fd_;
  int listen_fd_;
  std::filesystem::path socket_path_;
  unsigned listen_source_ = 0;
  SecondInstanceHandler handler_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

// The wire form of a message, and back (nullopt when malformed).
std::string encode_instance_message(const InstanceMessage& message);
std::optional<InstanceMessage> decode_instance_message(std::string_view bytes);
// What the running copy makes of the bytes a launch sent, `cut` when only
// their first part was kept: a cut message of this program still counts,
// with the fields that arrived whole.
std::optional<InstanceMessage> decode_received(std::string_view bytes, bool cut);

}  // namespace tobrin::platform
