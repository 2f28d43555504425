// Reading request bodies: JSON only, one object, no duplicate keys.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <cstddef>
#include <string_view>

#include "reply.h"

namespace tobrin::devservice {

// Largest request body any route accepts.
inline constexpr std::size_t max_body_bytes = std::size_t{64} * 1024;

bool is_json_media_type(std::string_view content_type);

// The body as a JSON object, or the 400 answer that refuses it.
tl::expected<nlohmann::ordered_json, Reply> read_json_object(const httplib::Request& request);

}  // namespace tobrin::devservice
