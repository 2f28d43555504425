// The test's side of the browser: plain blocking sockets to the loopback
// listener of a connect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/loopback_probe.h"  // port_accepts

namespace tobrin::testing {

// Connects to 127.0.0.1:port, sends `request`, and answers everything the
// listener sent back until it closed the connection ("" when it closed
// without a reply); nullopt when the connection could not be made or the
// listener neither answered nor closed within 10 seconds.
std::optional<std::string> browser_exchange(std::uint16_t port, const std::string& request);

// The same from a local address outside 127.0.0.0/8 (in network byte
// order), as a peer on the network would come.
std::optional<std::string> browser_exchange_from(std::uint32_t source, std::uint16_t port,
                                                 const std::string& request);

// An IPv4 address of this machine outside 127.0.0.0/8, if it has one.
std::optional<std::uint32_t> non_loopback_address();

// A blocking socket connected to 127.0.0.1:port with 10-second send and
// receive limits, or -1; the caller closes it.
int connect_loopback(std::uint16_t port);

// A connection that sends nothing; closed when the object goes.
class SilentConnection {
 public:
  explicit SilentConnection(std::uint16_t port);
  ~SilentConnection();
  SilentConnection(const SilentConnection&) = delete;
  SilentConnection& operator=(const SilentConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Everything received until the listener closed it; nullopt on a timeout.
  std::optional<std::string> read_until_closed() const;

 private:
  int fd_ = -1;
};

}  // namespace tobrin::testing
