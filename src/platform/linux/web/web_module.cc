/*
 * Finds the web module on disk, loads it and has it build the page views. The path that
 * find_web_module returns is what open_web_module takes; both report failure as a readable error
 * text.
 */
#include "platform/linux/web/web_module.h"

#include <dlfcn.h>

#include <system_error>

#ifndef TOBRIN_WEB_MODULE_DIR
#error "TOBRIN_WEB_MODULE_DIR: the module's folder relative to the program's"
#endif

namespace tobrin::platform {

std::vector<std::filesystem::path> web_module_candidates(const std::filesystem::path& executable) {
  const auto folder = executable.parent_path();
  // With the program at /opt/a/bin/p and a module folder of ../lib/a, the first candidate lies in
  // /opt/a/lib/a. The path is shortened as text only; symbolic links are not resolved.
  return {(folder / TOBRIN_WEB_MODULE_DIR / web_module_file).lexically_normal(),
          folder / web_module_file};
}

tl::expected<std::filesystem::path, std::string> find_web_module(
    const std::filesystem::path& executable) {
  std::string tried;
  for (const auto& candidate : web_module_candidates(executable)) {
    std::error_code error;
    // This overload does not throw; a path that cannot be checked counts as absent.
    if (std::filesystem::is_regular_file(candidate, error)) {
      return candidate;
    }
    tried += (tried.empty() ? "" : ", ") + candidate.string();
  }
  return tl::unexpected("the web module " + std::string(web_module_file) +
                        " is missing (looked for " + tried + ")");
}

tl::expected<std::unique_ptr<PageViews>, std::string> open_web_module(
    const std::filesystem::path& module, const PageViewsOptions& options) {
  const std::string failed = "cannot load the web module " + module.string() + ": ";
  // Never closed: WebKit's threads and types outlive any view.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW makes a function that cannot be resolved fail here instead of at a later call.
  if (handle == nullptr) {
    // Opened on the main thread only; nothing else calls dlopen meanwhile.
    const char* why = dlerror();  // NOLINT(concurrency-mt-unsafe)
    return tl::unexpected(failed + (why != nullptr ? why : "unknown error"));
  }
  // dlsym answers a data pointer; POSIX guarantees it converts to a function's.
  auto entry =
      reinterpret_cast<WebModuleEntry>(  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
          dlsym(handle, web_module_entry));
  if (entry == nullptr) {
    return tl::unexpected(failed + "it has no " + web_module_entry);
  }
  // The entry hands over ownership. Destroying the views runs the module's code, so that too needs
  // the module still loaded.
  std::unique_ptr<PageViews> views(entry(&options));
  if (!views) {
    return tl::unexpected(failed + "it made no web views");
  }
  return views;
}

}  // namespace tobrin::platform
