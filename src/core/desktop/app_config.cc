/*
 * Copies the four values fixed at build time into a config; the timings, settings address and copy
 * rules keep their defaults.
 */
#include "core/desktop/app_config.h"

#include "tobrin/build_config.h"

namespace tobrin::desktop {

AppConfig AppConfig::from_build() {
  AppConfig config;
  config.api_origin = std::string(build::api_origin);
  config.app_origin = std::string(build::app_origin);
  config.version = std::string(build::version);
  config.development_build = build::development_build;
  return config;
}

}  // namespace tobrin::desktop
