/*
 * Changes the shared settings and saves them in one locked step; after a save error, memory is
 * ahead of the file until a later save succeeds.
 */
#include "core/settings/update_settings.h"

#include "core/settings/settings_file.h"
#include "core/util/rejection.h"

namespace tobrin::settings {

tl::expected<Settings, std::string> update_settings(Guarded<Settings>& current,
                                                    const std::filesystem::path& path,
                                                    const std::function<void(Settings&)>& change) {
  auto held = current.lock();
  if (!held) {
    return rejected(Rejection::settings_lock);
  }
  change(**held);
  if (auto saved = save_settings(path, **held); !saved) {
    return tl::unexpected(std::move(saved.error()));
  }
  // Copied while the lock is still held, so the answer is exactly the record just saved.
  return **held;
}

}  // namespace tobrin::settings
