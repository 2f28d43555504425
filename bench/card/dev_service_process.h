// The development service as a child process of a benchmark, on the port of
// the build's API origin, with its test controls on; and the one sign-in a
// benchmark needs before the program starts.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace tobrin::bench {

class DevServiceProcess {
 public:
  explicit DevServiceProcess(int port);
  // Stops the service.
  ~DevServiceProcess();
  DevServiceProcess(const DevServiceProcess&) = delete;
  DevServiceProcess& operator=(const DevServiceProcess&) = delete;

  // Starts it and waits until it answers; false when it does not (the port
  // is taken, most likely).
  bool start();

  // A POST to the admin endpoint; true on a 2xx answer.
  bool admin(const std::string& path, const std::string& json_body);

  // Plays the browser (the connect page set to allow) and the app's token
  // exchange once, and keeps the session in the Secret Service item where
  // the program looks for it at start. Nothing of it is printed.
  bool sign_in();

 private:
  struct Client;
  int port_;
  pid_t pid_ = -1;
  std::unique_ptr<Client> client_;
};

}  // namespace tobrin::bench
