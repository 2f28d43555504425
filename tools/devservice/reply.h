// An answer as the handlers build it, before it is written to the wire.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tobrin::devservice {

struct Reply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

Reply json_reply(int status, const nlohmann::ordered_json& body);

// An API refusal: {"code": ..., "message": ...}.
Reply error_reply(int status, std::string_view code, std::string_view message);

Reply no_content_reply();

Reply html_reply(int status, std::string html);

Reply redirect_reply(int status, std::string location);

}  // namespace tobrin::devservice
