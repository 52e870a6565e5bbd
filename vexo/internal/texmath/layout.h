// Math layout: a formula read by Parse set in type with TeX's rules, as an OpenType MATH table
// gives their constants. The result is a box of positioned glyphs and rules in pixels that a
// painter draws as it likes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vexo/internal/texmath/font.h"
#include "vexo/internal/texmath/parse.h"

namespace vexo::texmath {

// One mark of a typeset formula. A glyph's (X, Y) is its origin on its baseline; a rule's is
// its top left. Y grows downwards from the top of the box.
struct MathItem {
  enum KindT : uint8_t { Glyph, Rule };
  KindT Kind = Glyph;
  GlyphID Id = 0;
  float X = 0, Y = 0;
  float Size = 0;  // a glyph's pixels per em
  float W = 0, H = 0;  // a rule's extent
  bool HasColor = false;
  TexColor Color;
};

// A typeset formula in pixels. Overflow is how far ink reaches outside the box on any side.
struct MathBox {
  float Width = 0, Ascent = 0, Descent = 0, Overflow = 0;
  std::vector<MathItem> Items;
};

struct TypesetOptions {
  float Size = 20;        // pixels per em
  float MaxWidth = 0;     // 0: lines never break
  bool Display = true;    // display style; else text style
  bool Center = true;     // lines of a multi-line formula centred, else flush left
};

// Sets formulas in one font. Glyph bounds are kept once read; the object is safe to share
// between threads.
class Typesetter {
 public:
  explicit Typesetter(std::shared_ptr<const Font> font);
  const Font& font() const { return *font_; }
  const std::shared_ptr<const Font>& fontPtr() const { return font_; }

  // A parse error fails; an empty source gives an empty box.
  base::Result<MathBox> Typeset(std::string_view source, const TypesetOptions& o) const;
  MathBox Typeset(const Formula& f, const TypesetOptions& o) const;

  // The glyph's exact ink bounds in font units (cached).
  Box Bounds(GlyphID g) const;

 private:
  std::shared_ptr<const Font> font_;
  mutable std::mutex mu_;
  mutable std::unordered_map<GlyphID, Box> bounds_;
};

}  // namespace vexo::texmath
