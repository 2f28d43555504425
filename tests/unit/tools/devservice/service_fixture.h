// A development service started in-process on a free port, and a client
// that talks to it over real HTTP.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "service.h"

namespace tobrin::devservice::testing {

using Json = nlohmann::ordered_json;

struct Answer {
  int status = 0;
  Json json;  // null when the body is not JSON
  std::string body;
  httplib::Headers headers;
};

// What the connect flow hands the desktop.
struct Tokens {
  std::string access;
  std::string refresh;
};

class ServiceFixture : public ::testing::Test {
 protected:
  // Options every test starts from: port 0, quiet, built-in cards only.
  static ServiceOptions base_options();

  void start(ServiceOptions options);
  void start() { start(base_options()); }
  void TearDown() override;

  httplib::Client client() const;
  Answer get(const std::string& path, const std::string& token = "") const;
  Answer post(const std::string& path, const Json& body, const std::string& token = "",
              const httplib::Headers& extra = {}) const;
  Answer post_raw(const std::string& path, const std::string& body, const std::string& content_type,
                  const std::string& token = "") const;
  Answer admin(const std::string& method, const std::string& path,
               const Json& body = nullptr) const;

  // The hidden "request" field of a connect page, empty when missing.
  static std::string request_field(const std::string& page_body);
  // The redirect URI a desktop listening on `port` would send.
  static std::string redirect_uri(int port = 53123);
  // A code issued through the connect page's Allow button for `challenge`.
  std::string allow_on_connect_page(const std::string& challenge,
                                    const std::string& redirect = redirect_uri()) const;
  // The whole connect: page, Allow, token exchange.
  Tokens connect() const;

  static std::string verifier();  // a fresh 43-character verifier
  static std::string challenge_for(const std::string& verifier);

  std::unique_ptr<DevService> service_;
};

// A path in the test temporary folder, unique to this process.
std::filesystem::path temp_path(const std::string& name);

// The query value `name` of a Location header.
std::optional<std::string> query_value(const std::string& location, const std::string& name);

}  // namespace tobrin::devservice::testing
