// Package-private pieces that the back ends share: page geometry in user space, the conversion of
// user-space rectangles to the displayed page, the rules for a page's character codes and link
// addresses, and each back end's opener.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/pdf/engine.h"
#include "vexo/pdf/pdf.h"

namespace vexo::pdf::detail {

// A page's geometry in PDF user space (y up): the smaller corner of its bounding box, its width
// and height, and its clockwise rotation (0, 90, 180 or 270).
struct box {
  double x = 0, y = 0, w = 0, h = 0;
  int rotation = 0;

  // The rectangle with user-space corners (x0, y0) and (x1, y1) on the displayed page.
  Rect rect(double x0, double y0, double x1, double y1) const;
};

// A box from any two corners and a rotation in degrees (normalised, rounded down to a quarter).
box makeBox(double left, double bottom, double right, double top, int64_t degrees);

// Builds a page's Text from its UTF-16 units in character order: CR LF is one "\n", a lone CR is
// "\n", both with a zero box; a surrogate pair is one rune with the first unit's box; 0, a lone
// surrogate and anything past U+10FFFF are U+FFFD. Stops at kMaxRunes.
class textBuilder {
 public:
  // charBox(i) gives the box of character i; generated(i) whether the engine made it up (its box
  // is then zero).
  template <typename Unit, typename BoxOf, typename Generated>
  void walk(int64_t n, Unit unit, BoxOf charBox, Generated generated) {
    for (int64_t i = 0; i < n && full() == false; i++) {
      uint32_t c = unit(i);
      if (c == 13 && i + 1 < n && unit(i + 1) == 10) continue;
      if (c == 13 || c == 10) {
        add(U'\n', {});
        continue;
      }
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
        uint32_t lo = unit(i + 1);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          add(static_cast<char32_t>((c - 0xD800) * 1024 + (lo - 0xDC00) + 0x10000), charBox(i));
          i++;
          continue;
        }
      }
      if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
      add(static_cast<char32_t>(c), generated(i) ? Rect{} : charBox(i));
    }
  }
  void add(char32_t r, Rect b) {
    if (full()) return;
    text.Runes.push_back(r);
    text.Boxes.push_back(b);
  }
  bool full() const { return static_cast<int64_t>(text.Runes.size()) >= kMaxRunes; }

  pdf::Text text;
};

// A link address of `len` bytes (without a terminator) is kept only from 1 to 65,535 bytes.
inline constexpr int64_t kMaxURL = 65535;
// Trailing zero bytes dropped.
std::string trimURL(std::string_view bytes);

// The stand-in over Poppler's core, where the build has it.
struct standInOptions {
  const base::Clock* clock = nullptr;  // the system clock when null
  std::chrono::nanoseconds deadline = std::chrono::seconds(10);
};
base::Result<std::unique_ptr<engine>> openStandIn(std::string_view data,
                                                  const standInOptions& o = {});

// A stand-in call that ran past its deadline.
inline const base::Error& ErrDeadline = base::NewSentinel("pdf: the page took too long");

}  // namespace vexo::pdf::detail
