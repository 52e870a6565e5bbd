// Private to the package: an element's text records, the style it sets (with the marks of
// the fields it gives), its text caches and its inline runs and line limits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// The text style an element sets; set marks the fields it gives, the rest is inherited.
struct textProps {
  uint32_t set = 0;
  std::string family;
  float size = 0;
  int weight = 0;
  bool italic = false;
  Color color;
  float lineHeight = 0;
  bool fixedLine = false;
  Align align = AlignAuto;
  bool underline = false, wavy = false, dotted = false, strike = false;
  float spacing = 0;
  std::string features;
  Color decoColor;
  float decoThick = 0;
  Color background, selection;
  std::string lang;
  float opticalScale = 0;

  // Back to the defaults, the strings emptied in place: a frame clears the text style of every
  // element that set one, and copying blank strings over them was a call each.
  void blank() {
    static_assert(sizeof(textProps) == 192, "blank the new member of textProps");
    set = 0;
    family.clear();
    size = 0;
    weight = 0;
    italic = false;
    color = {};
    lineHeight = 0;
    fixedLine = false;
    align = AlignAuto;
    underline = wavy = dotted = strike = false;
    spacing = 0;
    features.clear();
    decoColor = {};
    decoThick = 0;
    background = selection = {};
    lang.clear();
    opticalScale = 0;
  }
};
enum : uint32_t {
  tsFamily = 0x1,
  tsSize = 0x2,
  tsWeight = 0x4,
  tsItalic = 0x8,
  tsColor = 0x10,
  tsLineHeight = 0x20,
  tsAlign = 0x40,
  tsUnderline = 0x80,
  tsStrike = 0x100,
  tsSpacing = 0x200,
  tsFeatures = 0x400,
  tsDecoColor = 0x800,
  tsDecoThick = 0x1000,
  tsBackground = 0x2000,
  tsSelection = 0x4000,
  tsLang = 0x8000,
  tsOpticalScale = 0x10000,
};

// An element's text widths and its two most recent text layouts, so that measuring at one
// width and laying out at another costs one layout each, and an unchanged text none.
struct heldText {
  uint64_t gen = 0;  // the text system generation the cache belongs to
  text::Params leafKey;
  std::array<float, 2> leaf{};
  bool leafOK = false;
  std::array<std::shared_ptr<const text::Layout>, 2> at;
  uint8_t next = 0;
};

// Inline runs and line limits of text: a text element's own text before its children's were
// appended, and whether its spans hold the merged runs; an inline child's rune range in its
// parent's text, and its fragments, one per line piece, in window positions; the most lines a
// text shows, and how it ends when cut.
struct inlineRec {
  std::string ownText;
  bool paragraph = false;
  bool merged = false;
  std::array<int64_t, 2> runes{};
  std::vector<Rect> frags;
  int maxLines = 0;
  bool single = false, noWrap = false;
  std::string ellipsis;
};

}  // namespace vexo::ui::detail
