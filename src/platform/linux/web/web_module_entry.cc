// The one symbol the web module exports (everything else is hidden).
#include <type_traits>

#include "platform/linux/web/page_views_webkit.h"
#include "platform/linux/web/web_module.h"

extern "C" __attribute__((visibility("default"))) tobrin::platform::PageViews*
tobrin_make_page_views(const tobrin::platform::PageViewsOptions* options) {
  auto made = tobrin::platform::make_webkit_page_views(*options);
  return made ? made->release() : nullptr;
}

static_assert(std::is_same_v<decltype(&tobrin_make_page_views), tobrin::platform::WebModuleEntry>);
