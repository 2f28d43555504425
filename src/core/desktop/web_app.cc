/*
 * Joins the configured origin with "/words/" and the identifier, or with "/", and opens the
 * result.
 */
#include "core/desktop/web_app.h"

namespace tobrin::desktop {

void open_web_app(App& app, const std::optional<std::string>& word_id) {
  const std::string url =
      app.config.app_origin + (word_id ? "/words/" + *word_id : std::string("/"));
  (void)app.platform.urls.open_url(url);
}

}  // namespace tobrin::desktop
