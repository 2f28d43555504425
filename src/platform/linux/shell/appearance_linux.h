// The desktop's light or dark style as its sources say it: the settings
// portal (org.freedesktop.portal.Settings, GNOME 42+ and Plasma 5.24+),
// GNOME's GSettings key, and GTK's own settings; each followed while the
// program runs. Main thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/ports/appearance_source.h"
#include "platform/linux/base/glib_ptr.h"
#include "platform/linux/rules/appearance_readings.h"

namespace tobrin::platform {

// GTK's own style settings (prefer-dark and the theme's name) into
// `readings`; the last word where neither the portal nor GNOME says one.
void read_gtk_style(AppearanceReadings& readings);

class DesktopAppearance final : public ports::AppearanceSource {
 public:
  // Asks the portal, when one runs or starts later, without waiting for
  // it; its answer counts as a change. gtk_init() must have run.
  DesktopAppearance();
  ~DesktopAppearance() override;
  DesktopAppearance(const DesktopAppearance&) = delete;
  DesktopAppearance& operator=(const DesktopAppearance&) = delete;
  DesktopAppearance(DesktopAppearance&&) = delete;
  DesktopAppearance& operator=(DesktopAppearance&&) = delete;

  // The style color_scheme picks from the readings.
  ports::ColorScheme read() const override;
  void set_change_handler(std::function<void()> changed) override;

 private:
  AppearanceReadings readings() const;
  void ask_portal(const char* method);
  void on_portal_answer(const char* method, GVariant* reply, const GError* error);
  void set_portal(std::optional<std::uint32_t> value);
  void changed() const;

  ObjectPtr<GDBusConnection> bus_;
  ObjectPtr<GCancellable> cancellable_;
  guint signal_id_ = 0;
  guint watch_id_ = 0;
  ObjectPtr<GSettings> gnome_;
  std::optional<std::uint32_t> portal_;
  std::function<void()> changed_;
};

}  // namespace tobrin::platform
