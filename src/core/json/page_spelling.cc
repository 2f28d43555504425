/*
 * Writes a JSON value as compact text by walking it recursively, as deep as the value nests.
 * Floating-point numbers get their own spelling, while the other scalars go through the library's
 * dump. The number writer takes the shortest digits and the exponent, then picks plain, decimal or
 * exponent form by where the decimal point falls.
 */
#include "core/json/page_spelling.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tobrin::json {
namespace {

void write(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) {
          out += ',';
        }
        first = false;
        // Dumping the key as a JSON string adds quotes and escapes; the replace handler
        // substitutes invalid UTF-8 instead of throwing.
        out += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
        out += ':';
        write(member, out);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) {
          out += ',';
        }
        first = false;
        write(element, out);
      }
      out += ']';
      break;
    }
    case Json::value_t::number_float:
      out += javascript_number(value.get<double>());
      break;
    default:
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
      break;
  }
}

}  // namespace

std::string javascript_number(double value) {
  if (!std::isfinite(value)) {
    return "null";
  }
  if (value == 0) {
    return "0";  // also -0
  }
  std::string sign;
  if (value < 0) {
    sign = "-";
    value = -value;
  }
  // The shortest digits that read back as the same double, as "d.ddde±x".
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::scientific);
  const std::string scientific(buffer.data(), error == std::errc() ? end : buffer.data());
  const auto e = scientific.find('e');
  std::string digits = scientific.substr(0, e);
  // For 12.5 the text is "1.25e+01": digits become "125", k is 3 and n is 2.
  std::erase(digits, '.');
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  const auto k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // the value is 0.digits × 10^n

  // 1.5e20 has digits "15" and n 21, so 19 zeros follow; 1e21 has n 22 and takes the exponent
  // form.
  if (k <= n && n <= 21) {
    return sign + digits + std::string(static_cast<std::size_t>(n - k), '0');
  }
  if (0 < n && n <= 21) {
    return sign + digits.substr(0, static_cast<std::size_t>(n)) + "." +
           digits.substr(static_cast<std::size_t>(n));
  }
  // 0.000001 has n -5 and gets five zeros after the point; 1e-7 has n -6 and falls through.
  if (-6 < n && n <= 0) {
    return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  }
  std::string out = sign + digits.substr(0, 1);
  if (k > 1) {
    out += "." + digits.substr(1);
  }
  out += n - 1 >= 0 ? "e+" : "e-";
  // The sign is already written, so only the magnitude follows: 1.5e-7 has n - 1 = -7 and ends in
  // "e-7".
  out += std::to_string(std::abs(n - 1));
  return out;
}

std::string dump_as_page(const Json& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace tobrin::json
