// Opens addresses with the desktop's default handler: xdg-open, started
// directly (no shell) with the address as its only argument and with no
// descriptor of this program beyond standard input, output and error.
#pragma once

#include "core/ports/url_opener.h"

namespace tobrin::platform {

class XdgUrlOpener final : public ports::UrlOpener {
 public:
  tl::expected<void, std::string> open_url(std::string_view url) override;
};

}  // namespace tobrin::platform
