// Label wrapping and the room each shape needs around its label.
#include <algorithm>
#include <cmath>

#include "vexo/base/utf8.h"
#include "vexo/internal/mermaid/layout.h"

namespace vexo::mermaid {

std::vector<std::string> WrapLabel(std::string_view text, double width, double fontSize, const Measurer& measure) {
  std::vector<std::string> lines;
  auto fits = [&](std::string_view s) { return measure(s, fontSize).W <= width; };
  size_t i = 0;
  // The <= gives empty text one empty line, and text ending in '\n' a last empty one.
  while (i <= text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view para = text.substr(i, j - i);
    std::string line;
    size_t before = lines.size();
    size_t k = 0;
    while (k < para.size()) {
      size_t e = para.find(' ', k);
      if (e == std::string_view::npos) e = para.size();
      std::string_view word = para.substr(k, e - k);
      k = e + 1;
      // Runs of spaces yield empty words, so they collapse into the single space used for joining.
      if (word.empty()) continue;
      std::string joined = line.empty() ? std::string(word) : line + ' ' + std::string(word);
      if (fits(joined)) {
        line = std::move(joined);
        continue;
      }
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      // A word wider than the label breaks between runes.
      while (!word.empty() && !fits(word)) {
        size_t take = 0;
        while (take < word.size()) {
          size_t next = take + size_t(std::max(1, base::DecodeRune(word.substr(take)).size));
          // The first rune is taken even if it alone is too wide; otherwise nothing would be
          // removed from word and the loop would not end.
          if (take > 0 && !fits(word.substr(0, next))) break;
          take = next;
        }
        lines.emplace_back(word.substr(0, take));
        word.remove_prefix(take);
      }
      line = std::string(word);
    }
    // Keeps a blank paragraph as an empty line, but adds none when breaking a word has used it up.
    if (!line.empty() || lines.size() == before) lines.push_back(std::move(line));
    i = j + 1;
  }
  return lines;
}

base::SizeD ShapeSize(Shape shape, base::SizeD label, double fontSize) {
  double px = fontSize, py = fontSize * 0.6;
  double w = label.W + 2 * px, h = label.H + 2 * py;
  switch (shape) {
    case Shape::Rect:
    case Shape::Rounded:
      return {w, h};
    case Shape::Stadium:
      // Leaves h / 2 at each end for the round caps: a 40 by 20 label at size 16 has h 39.2 and
      // gets width 79.2.
      return {label.W + h, h};
    case Shape::Subroutine:
      return {w + 16, h};
    case Shape::Cylinder: {
      double ry = std::min(w / 6, fontSize * 0.6);
      return {w, h + 2 * ry};
    }
    case Shape::Circle: {
      // The label's diagonal is the smallest diameter that holds its corners: 40 by 30 gives 50,
      // plus 19.2 of padding at size 16.
      double d = std::hypot(label.W, label.H) + 2 * py;
      return {d, d};
    }
    case Shape::DoubleCircle: {
      double d = std::hypot(label.W, label.H) + 2 * py + 10;
      return {d, d};
    }
    case Shape::Asymmetric:
      return {w + h / 2, h};
    case Shape::Rhombus: {
      // A diamond with both diagonals s holds a centred label when its width and height together
      // are at most s, hence the sum.
      double s = label.W + label.H + 2 * py;
      return {s, s};
    }
    case Shape::Hexagon:
    case Shape::Parallelogram:
    case Shape::ParallelogramAlt:
    case Shape::Trapezoid:
    case Shape::TrapezoidAlt:
      return {w + h, h};
  }
  return {w, h};
}

}  // namespace vexo::mermaid
