#include "window_icon.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <utility>

namespace kolvanto {
namespace {

// The artwork on a 256-pixel grid, scaled to the surface.
void drawArtwork(cairo_surface_t* surface, int size) {
  Owned<cairo_t, cairo_destroy> context(cairo_create(surface));
  cairo_t* cr = context.get();
  cairo_scale(cr, size / 256.0, size / 256.0);
  auto roundedRect = [cr](double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
    cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
  };
  const auto teal = [cr] { cairo_set_source_rgb(cr, 0x0f / 255.0, 0x76 / 255.0, 0x6e / 255.0); };
  const auto white = [cr] { cairo_set_source_rgb(cr, 1, 1, 1); };

  roundedRect(0, 0, 256, 256, 56);
  teal();
  cairo_fill(cr);
  // The house.
  cairo_move_to(cr, 128, 46);
  for (auto [x, y] : {std::pair{38, 122}, {62, 122}, {62, 204}, {194, 204}, {194, 122}, {218, 122}})
    cairo_line_to(cr, x, y);
  cairo_close_path(cr);
  white();
  cairo_set_line_width(cr, 8);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
  roundedRect(108, 148, 40, 56, 6);
  teal();
  cairo_fill(cr);
  // The orange disc with "Ar".
  cairo_arc(cr, 186, 186, 46, 0, 2 * G_PI);
  cairo_set_source_rgb(cr, 0xf9 / 255.0, 0x73 / 255.0, 0x16 / 255.0);
  cairo_fill_preserve(cr);
  white();
  cairo_stroke(cr);
  // "Ar" as plain outlines of a heavy sans-serif: laying out text would load the fonts, which
  // costs the window tens of milliseconds while its page is starting.
  cairo_save(cr);
  cairo_translate(cr, -4, 0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_move_to(cr, 160, 203);
  for (auto [x, y] : {std::pair{174.0, 170.0},
                      {184.0, 170.0},
                      {198.0, 203.0},
                      {189.0, 203.0},
                      {186.5, 196.0},
                      {171.5, 196.0},
                      {169.0, 203.0}})
    cairo_line_to(cr, x, y);
  cairo_close_path(cr);
  cairo_move_to(cr, 174, 189);
  cairo_line_to(cr, 179, 176);
  cairo_line_to(cr, 184, 189);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_rectangle(cr, 200, 178, 8, 25);
  cairo_fill(cr);
  cairo_set_line_width(cr, 7);
  cairo_move_to(cr, 204, 193);
  cairo_curve_to(cr, 204, 183, 210, 181.5, 218, 181.5);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

// Drawn with cairo: decoding the SVG would load an SVG library of several megabytes into the
// program for this one image.
GObjectPtr<GdkPixbuf> drawIcon(int size) {
  Owned<cairo_surface_t, cairo_surface_destroy> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
  drawArtwork(surface.get(), size);
  return adoptRef(gdk_pixbuf_get_from_surface(surface.get(), 0, 0, size, size));
}

}  // namespace kolvanto
