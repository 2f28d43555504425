/*
 * Builds the default record, with a new device identifier on each call.
 */
#include "core/settings/settings.h"

#include "core/crypto/uuid.h"

namespace tobrin::settings {

Settings default_settings() {
  Settings fresh;
  fresh.device_id = crypto::new_uuid_v4();
  return fresh;
}

}  // namespace tobrin::settings
