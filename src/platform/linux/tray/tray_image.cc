/*
 * Draws the notebook icon with cairo and hands it out in two pixel layouts. Both public functions
 * start from the same private drawing on an ARGB32 surface and differ only in how they copy it
 * out: one as a GdkPixbuf, the other as a byte vector for D-Bus. Nothing is cached, so each call
 * draws anew and destroys its surface before it returns.
 */
#include "platform/linux/tray/tray_image.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cstring>

namespace tobrin::platform {
namespace {

cairo_surface_t* draw(PanelShade panel, int scale) {
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, tray_image_width * scale, tray_image_height * scale);
  cairo_t* cr = cairo_create(surface);
  // From here on all coordinates are in units of the 32 x 36 image. At scale 2 the 2-unit line
  // comes out 4 pixels wide.
  cairo_scale(cr, scale, scale);
  const double ink = panel == PanelShade::light ? 0.0 : 1.0;
  cairo_set_source_rgba(cr, ink, ink, ink, 0.92);
  cairo_set_line_width(cr, 2.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

  // The cover: 24 x 30, centred, corners of radius 3.
  constexpr double left = 4;
  constexpr double top = 3;
  constexpr double width = 24;
  constexpr double height = 30;
  constexpr double radius = 3;
  constexpr double degrees = G_PI / 180.0;
  // The arcs go clockwise from the top right corner. Cairo joins each arc to the end of the one
  // before with a straight line, which gives the sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, left + width - radius, top + radius, radius, -90 * degrees, 0);
  cairo_arc(cr, left + width - radius, top + height - radius, radius, 0, 90 * degrees);
  cairo_arc(cr, left + radius, top + height - radius, radius, 90 * degrees, 180 * degrees);
  cairo_arc(cr, left + radius, top + radius, radius, 180 * degrees, 270 * degrees);
  cairo_close_path(cr);
  cairo_stroke(cr);

  // The spine, a third of the way in.
  constexpr double spine = left + width / 3;
  cairo_move_to(cr, spine, top);
  cairo_line_to(cr, spine, top + height);
  cairo_stroke(cr);

  // Two label bars in the upper half of the right-hand part.
  cairo_move_to(cr, spine + 5, top + 8);
  cairo_line_to(cr, left + width - 5, top + 8);
  cairo_move_to(cr, spine + 5, top + 13);
  cairo_line_to(cr, left + width - 8, top + 13);
  cairo_stroke(cr);

  cairo_destroy(cr);
  // Completes pending drawing before callers read the surface's memory directly.
  cairo_surface_flush(surface);
  return surface;
}

}  // namespace

GdkPixbuf* tray_pixbuf(PanelShade panel, int scale) {
  cairo_surface_t* surface = draw(panel, scale);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, tray_image_width * scale,
                                                  tray_image_height * scale);
  cairo_surface_destroy(surface);
  return pixbuf;
}

std::vector<std::uint8_t> tray_argb_pixels(PanelShade panel, int scale) {
  cairo_surface_t* surface = draw(panel, scale);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Cairo keeps native-endian premultiplied words; the item wants
      // straight ARGB bytes, most significant first.
      std::uint32_t word = 0;
      // Rows are found by the stride, which cairo may make larger than width * 4.
      std::memcpy(
          &word,
          data + (static_cast<std::ptrdiff_t>(y) * stride) + (static_cast<std::ptrdiff_t>(x) * 4),
          4);
      const std::uint32_t alpha = word >> 24U;
      auto channel = [&](unsigned shift) -> std::uint8_t {
        const std::uint32_t value = (word >> shift) & 0xffU;
        // Undoes the premultiplication: a stored 100 at alpha 200 gives 100 * 255 / 200 = 127.
        // Alpha 0 would divide by zero, and the cap keeps the result within a byte.
        return static_cast<std::uint8_t>(alpha == 0 ? 0 : std::min(255U, value * 255U / alpha));
      };
      pixels.push_back(static_cast<std::uint8_t>(alpha));
      pixels.push_back(channel(16));
      pixels.push_back(channel(8));
      pixels.push_back(channel(0));
    }
  }
  cairo_surface_destroy(surface);
  return pixels;
}

}  // namespace tobrin::platform
