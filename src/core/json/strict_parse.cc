#include "core/json/strict_parse.h"

#include <set>
#include <string>
#include <vector>

#include "core/json/bounded_parse.h"

namespace tobrin::json {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Builds the document from parser events, keeping the keys seen in each open
// object so that a repeated one stops the parse.
class StrictBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) { return put(Json(value)); }
  bool string(string_t& value) { return put(Json(std::move(value))); }
  static bool binary(binary_t& /*value*/) { return false; }

  bool start_object(std::size_t /*size*/) { return open(Json::object()); }
  bool key(string_t& name) {
    auto& frame = stack_.back();
    if (!frame.keys.insert(name).second) {
      return false;
    }
    frame.pending_key = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(Json::array()); }
  bool end_array() { return close(); }

  static bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                          const nlohmann::detail::exception& /*error*/) {
    return false;
  }

  Json take() { return std::move(root_); }

 private:
  struct Frame {
    Json value;
    std::set<std::string> keys;
    std::string pending_key;
  };

  bool put(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Frame& frame = stack_.back();
    if (frame.value.is_object()) {
      frame.value.emplace(std::move(frame.pending_key), std::move(value));
    } else {
      frame.value.push_back(std::move(value));
    }
    return true;
  }

  bool open(Json container) {
    // Deeper than any document of ours: refused like invalid JSON.
    if (stack_.size() >= max_nesting) {
      return false;
    }
    stack_.push_back(Frame{std::move(container), {}, {}});
    return true;
  }

  bool close() {
    Json done = std::move(stack_.back().value);
    stack_.pop_back();
    return put(std::move(done));
  }

  std::vector<Frame> stack_;
  Json root_;
};

}  // namespace

std::optional<Json> parse_strict(std::string_view text) {
  // The library skips a leading UTF-8 byte order mark; it is not white space.
  if (text.starts_with(byte_order_mark)) {
    return std::nullopt;
  }
  StrictBuilder builder;
  try {
    if (!Json::sax_parse(text, &builder, Json::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/false)) {
      return std::nullopt;
    }
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return builder.take();
}

}  // namespace tobrin::json
