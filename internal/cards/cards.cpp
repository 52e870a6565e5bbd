/*
 * Works out card colours and geometry purely from the theme, card and camera passed in, keeping no
 * state, so callers with equal arguments agree.
 */
#include "internal/cards/cards.h"

#include <algorithm>

namespace plenith::cards {

using vexo::ui::Color;
using vexo::ui::RGB;

Color canvasColor(const vexo::ui::Theme& t) { return t.Dark ? t.Background : t.Surface; }

Color cardFill(const vexo::ui::Theme& t) { return t.Dark ? t.Surface : t.Background; }

Color stickyColor(std::string_view name) {
  if (name == "blue") return RGB(0xbe, 0xdb, 0xff);
  if (name == "grey") return RGB(0xe2, 0xe3, 0xe7);
  if (name == "pink") return RGB(0xff, 0xcd, 0xdb);
  if (name == "green") return RGB(0xc4, 0xe9, 0xc7);
  return RGB(0xff, 0xec, 0xa0);
}

Color frameFill(const vexo::ui::Theme& t, std::string_view name) {
  // Tested before the lookup, since stickyColor would turn an empty name into yellow.
  if (name.empty()) return t.Text.Alpha(0.025f);
  return stickyColor(name).Alpha(t.Dark ? 0.12f : 0.32f);
}

double storedHeight(const doc::Node& n) {
  // The negated comparison also gives a code card with a negative or NaN height 240.
  return n.Kind == doc::Kind::Code && !(n.H > 0) ? 240 : n.H;
}

double cardRoom(const doc::Node& n) { return std::max(n.W - 34, 40.0); }

bool readableAt(const doc::Node& n, double z, double base) {
  return (n.Kind == doc::Kind::Code ? 13 : base) * z >= 4;
}

bool inViewport(const editor::Box& b, const doc::Camera& cam, double vw, double vh,
                double margin) {
  // The camera offset is in canvas units, added before scaling: X 500 with offset -300 at zoom 2
  // lands at 400.
  double x = (b.X + cam.X) * cam.Z, y = (b.Y + cam.Y) * cam.Z;
  double w = b.W * cam.Z, h = b.H * cam.Z;
  return x + w > -margin && x < vw + margin && y + h > -margin && y < vh + margin;
}

}  // namespace plenith::cards
