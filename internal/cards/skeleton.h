// Skeletons: the placeholder lines drawn for card text too small to read. A skeleton is built
// from the card's text by estimating glyph widths in ems, without laying anything out: a bar
// per estimated line whose length, indent, height and tint follow the text's structure
// (paragraphs, headings, lists, quotes, code, tables, pictures, rules). Widths are fractions of
// the skeleton's width; heights are in line units (one line of body text).
//
// Building walks the Markdown blocks with a stack of its own, so deep nesting cannot exhaust
// the call stack, and stops at kMaxSkelLines lines, so a huge text gives a bounded skeleton.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/doc/canvas.h"
#include "vexo/ui/color.h"
#include "vexo/ui/element.h"
#include "vexo/ui/markdown/parser/document.h"

namespace vexo::ui {
class Painter;
}

namespace plenith::cards {

using skelKind = int;
inline constexpr skelKind skelText = 0, skelHeading = 1, skelList = 2, skelQuote = 3,
                          skelCode = 4, skelTable = 5, skelImage = 6, skelRule = 7, skelGap = 8;

// The most lines a skeleton holds; what lies beyond is left out.
inline constexpr size_t kMaxSkelLines = 1 << 15;

// The column layout of one table, shared by its rows.
struct skelColumns {
  std::vector<float> fractions;  // building: the ems a column needs; then its share, summing to 1
  std::vector<vexo::ui::markdown::parser::Align> align;
};

struct skelLine {
  skelKind kind = skelText;
  double reach = 0;   // the fraction of the room right of the indent the bar covers
  double indent = 0;  // the left offset as a fraction of the width
  double height = 1;  // line units
  double end = 0;     // line units from the top to the line's bottom
  bool bullet = false;
  bool header = false;
  std::shared_ptr<skelColumns> table;
  std::vector<float> cells;  // building: each cell's ems; then the fraction of its room
};

struct skeleton {
  std::string text;   // the card text it was built from
  double width = 0;   // the width in ems it was built for
  doc::Kind kind;     // the card kind it was built for
  std::vector<skelLine> lines;
  double total = 0;   // the sum of the line heights
};

// The estimated width of a text in ems: 1 for a Han, kana or Hangul rune and for the
// full-width forms, 0.28 for a space, 0.52 for any other rune.
double textEms(std::string_view s);

// A new skeleton of text for a card of the kind, width in ems.
std::shared_ptr<const skeleton> buildSkeleton(std::string_view text, double width,
                                              const doc::Kind& kind);

// The skeletons of a view's cards, rebuilt when a card's text, width or kind changes.
class skeletonCache {
 public:
  std::shared_ptr<const skeleton> of(const doc::Node& n, double width);
  // The card's entry, which stays put until the card is erased or pruned.
  std::shared_ptr<const skeleton>& entry(const doc::ID& id) { return cache[id]; }
  // The entry made current for the card's text, width and kind.
  static const std::shared_ptr<const skeleton>& refresh(std::shared_ptr<const skeleton>& slot,
                                                        const doc::Node& n, double width);
  void erase(const doc::ID& id) { cache.erase(id); }
  template <typename Keep>
  void prune(Keep keep) {
    std::erase_if(cache, [&](const auto& e) { return !keep(e.first); });
  }
  size_t size() const { return cache.size(); }

 private:
  std::unordered_map<doc::ID, std::shared_ptr<const skeleton>> cache;
};

// The lines that intersect [a, b) line units: first and one past the last.
std::pair<size_t, size_t> visibleLines(const skeleton& s, double a, double b);

// A filled rounded rectangle of a skeleton: rectangle, colour, corner radius.
struct skelBar {
  vexo::ui::Rect r;
  vexo::ui::Color c;
  float radius = 0;
};

// Where a skeleton is painted inside content rectangle r clipped to clip: the painted area (empty:
// nothing), the skeleton's top and the line pitch.
struct skelPlacement {
  vexo::ui::Rect area;
  float top = 0, pitch = 0;
  bool empty() const { return area.W <= 0 || area.H <= 0; }
};
skelPlacement placeSkeleton(const skeleton* s, vexo::ui::Rect r, vexo::ui::Rect clip, float pitch,
                            float scroll);

// Appends to out the bars of lines [first, last) of the skeleton for content rectangle r whose
// top line starts at y0.
void paintSkeletonLines(std::vector<skelBar>& out, const skeleton& s, size_t first, size_t last,
                        bool code, vexo::ui::Rect r, float y0, float p, vexo::ui::Color text,
                        vexo::ui::Color accent);

// Paints the visible lines of a skeleton clipped to clip: pitch 0 derives it from r; scroll in
// pixels.
void paintSkeleton(vexo::ui::Painter& p, const skeleton* s, bool code, vexo::ui::Rect r,
                   vexo::ui::Rect clip, float pitch, float scroll, vexo::ui::Color text,
                   vexo::ui::Color accent);

}  // namespace plenith::cards
