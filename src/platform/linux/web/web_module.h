// The web module, libtobrin-web.so: the WebKitGTK half of the window layer
// (page_views_webkit), kept out of the executable so that the start maps
// GTK alone; the shell opens it when it makes its first web view, once the
// tray and the shortcut are up. It lies beside the program in a build
// folder and in the package's private library folder once installed.
#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/shell/page_views.h"

namespace tobrin::platform {

inline constexpr const char* web_module_file = "libtobrin-web.so";
// extern "C"; null when the views cannot be made.
inline constexpr const char* web_module_entry = "tobrin_make_page_views";
using WebModuleEntry = PageViews* (*)(const PageViewsOptions* options);

// Where the module may be for the program at `executable`, in the order
// tried: the installed layout's folder, then beside the program.
std::vector<std::filesystem::path> web_module_candidates(const std::filesystem::path& executable);

// The first candidate that exists, or an error naming where it was looked for.
tl::expected<std::filesystem::path, std::string> find_web_module(
    const std::filesystem::path& executable);

// Opens the module (it stays loaded for the process's life) and makes the
// views with it.
tl::expected<std::unique_ptr<PageViews>, std::string> open_web_module(
    const std::filesystem::path& module, const PageViewsOptions& options);

}  // namespace tobrin::platform
