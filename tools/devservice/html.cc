/*
 * Turns plain text into pieces of HTML and of query strings. The functions keep no state and
 * return new strings. html_page passes its title through escape_html but inserts the body as it
 * stands, so callers escape text while they build the body.
 */
#include "html.h"

namespace tobrin::devservice {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input character is looked at once and output is never rescanned, so the ampersand of an
  // inserted entity is not escaped again: "<" ends as "&lt;".
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string html_page(std::string_view title, std::string_view body_html) {
  std::string page =
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
  page += escape_html(title);
  page +=
      "</title><style>"
      "body{font:15px system-ui,sans-serif;margin:2.5em auto;max-width:42em;padding:0 1em;"
      "color:#1f2320}"
      "a{color:#2b6b4f}h1{font-size:22px}h2{font-size:17px;margin-top:1.6em}"
      ".muted{color:#6b716d}.box{border:1px solid #d9ddd9;border-radius:8px;padding:1em 1.2em}"
      "button{font:inherit;padding:.5em 1.4em;margin-right:.6em;border-radius:6px;"
      "border:1px solid #2b6b4f;background:#fff;cursor:pointer}"
      "button.primary{background:#2b6b4f;color:#fff}li{margin:.3em 0}"
      "blockquote{margin:.3em 0 .3em 1em;color:#3d423f}"
      "</style></head><body>\n";
  page += body_html;
  page += "\n</body></html>\n";
  return page;
}

std::string form_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Plain char may be signed; without the cast a byte from 0x80 up could be negative and index
    // outside the hex table.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High half first: byte 0xC3 gives 12 and 3, written as %C3.
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 15]);
    }
  }
  return out;
}

}  // namespace tobrin::devservice
