/*
 * Runs the service as a child process and talks to it over HTTP on 127.0.0.1. start() spawns it
 * and polls until it answers, so it comes before admin() and sign_in(). sign_in() sets the
 * approval through admin(), takes a code from a redirect, exchanges it for a session and saves
 * that. pid_ is above zero only while there is a child still to be reaped, which the destructor
 * relies on.
 */
#include "bench/card/dev_service_process.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "core/crypto/base64url.h"
#include "core/crypto/random.h"
#include "core/crypto/sha256.h"
#include "core/session/records.h"
#include "platform/linux/keyring/session_store_secret.h"
#include "tobrin/build_config.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace tobrin::bench {

struct DevServiceProcess::Client {
  explicit Client(int port) : http("127.0.0.1", port) {
    http.set_connection_timeout(2);
    http.set_read_timeout(10);
  }
  httplib::Client http;
};

DevServiceProcess::DevServiceProcess(int port)
    : port_(port), client_(std::make_unique<Client>(port)) {}

DevServiceProcess::~DevServiceProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Blocks until the service has exited, so no zombie is left behind.
    waitpid(pid_, nullptr, 0);
  }
}

bool DevServiceProcess::start() {
  std::vector<std::string> args = {TOBRIN_DEVSERVICE_PATH, "--port", std::to_string(port_),
                                   "--test-controls", "--quiet"};
  // These pointers refer into the strings of args, which must stay unchanged until the spawn; the
  // null entry ends the list.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    // Equal only once the child has exited, and this call then reaps it; pid_ is cleared so the
    // destructor cannot signal a reused process id.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (auto answer = client_->http.Get("/__admin/settings"); answer && answer->status == 200) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // On a timeout the child may still be running; pid_ stays set so that the destructor stops it.
  return false;
}

bool DevServiceProcess::admin(const std::string& path, const std::string& json_body) {
  auto answer = client_->http.Post(path, json_body, "application/json");
  return answer && answer->status / 100 == 2;
}

bool DevServiceProcess::sign_in() {
  if (!admin("/__admin/connect", R"({"approve":"allow"})")) {
    return false;
  }
  const std::string verifier = crypto::base64url_encode(crypto::random_bytes(32));
  // S256 hashes the encoded text of the verifier, not its raw bytes. The verifier itself is sent
  // only later, with the code.
  const std::string challenge = crypto::base64url_encode(crypto::sha256(verifier));
  // Nothing listens there: the redirect carrying the code is read, not followed.
  const std::string redirect = "http://127.0.0.1:9/callback";
  auto page = client_->http.Get(
      "/connect-desktop?redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcallback&state=bench"
      "&code_challenge=" +
      challenge + "&code_challenge_method=S256");
  if (!page || page->status / 100 != 3) {
    return false;
  }
  const std::string location = page->get_header_value("Location");
  const auto start = location.find("code=");
  if (start == std::string::npos) {
    return false;
  }
  const auto end = location.find('&', start);
  // For /callback?code=abc&state=bench, start is 10 and end is 18, so 18 - 10 - 5 = 3 characters
  // are taken; with no & after it, the code runs to the end.
  const std::string code =
      location.substr(start + 5, end == std::string::npos ? std::string::npos : end - start - 5);
  const nlohmann::json request = {{"code", code},
                                  {"codeVerifier", verifier},
                                  {"redirectUri", redirect},
                                  {"device", nlohmann::json::object()}};
  auto token = client_->http.Post("/api/v1/auth/desktop/token", request.dump(), "application/json");
  if (!token || token->status != 200) {
    return false;
  }
  const auto session = session::parse_auth_session(token->body);
  if (!session || !session->refresh_token || !session->user) {
    return false;
  }
  platform::SecretSessionStore store(build::api_origin);
  return store
      .save({.refresh_token = *session->refresh_token, .user = session::to_user(*session->user)})
      .has_value();
}

}  // namespace tobrin::bench
