// The tray icon: a notebook outline (an upright rounded rectangle, its spine
// a third from the left, two short bars on the upper right), drawn in one
// colour, dark for light panels and light for dark ones.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <vector>

namespace tobrin::platform {

enum class PanelShade { light, dark };

inline constexpr int tray_image_width = 32;
inline constexpr int tray_image_height = 36;

// The image at `scale` (1 = 32 x 36 pixels), with alpha. Caller unrefs.
GdkPixbuf* tray_pixbuf(PanelShade panel, int scale);

// The same pixels as ARGB32 in network byte order, as a StatusNotifierItem's
// IconPixmap carries them.
std::vector<std::uint8_t> tray_argb_pixels(PanelShade panel, int scale);

}  // namespace tobrin::platform
