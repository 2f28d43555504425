// Building the web pages: escaping and the shared page frame.
#pragma once

#include <string>
#include <string_view>

namespace tobrin::devservice {

// Text safe inside an element or a quoted attribute value.
std::string escape_html(std::string_view text);

// A whole page: `title` is escaped here, `body_html` must already be.
std::string html_page(std::string_view title, std::string_view body_html);

// HTML-form encoding of a query value: letters, digits, "*-._" unchanged,
// space as "+", every other byte as %XX.
std::string form_encode(std::string_view text);

}  // namespace tobrin::devservice
