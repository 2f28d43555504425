// Writing a whole buffer to a file descriptor.
#pragma once

#include <string_view>
#include <system_error>

namespace tobrin::util {

// Writes every byte of `bytes` to `fd`, going on after a partial write or an
// interrupted call. A socket whose reader has gone gives EPIPE instead of
// raising SIGPIPE. An empty error code means everything was written.
std::error_code write_all(int fd, std::string_view bytes);

}  // namespace tobrin::util
