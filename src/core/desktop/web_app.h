// The web app in the user's browser.
#pragma once

#include <optional>
#include <string>

#include "core/desktop/app.h"

namespace tobrin::desktop {

// The web app's start page, or a word's page, in the default browser.
// Failures are dropped. `word_id` must already be checked by the caller.
void open_web_app(App& app, const std::optional<std::string>& word_id);

}  // namespace tobrin::desktop
