// cpp-httplib's server with one addition: a handler may drop its connection
// so that the client receives no answer at all, not even a status line.
#pragma once

#include <httplib.h>

namespace tobrin::devservice {

class HttpServer : public httplib::Server {
 public:
  // Called from inside a handler: nothing of the answer is written and the
  // connection is closed.
  static void drop_current_connection();

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool wait_for_next_request(socket_t sock) const;
};

}  // namespace tobrin::devservice
