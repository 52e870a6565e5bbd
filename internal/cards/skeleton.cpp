// Skeletons: see skeleton.h.
//
// Index: text widths · wrapping · Markdown blocks, paragraphs and tables · code and notes ·
// the cache · painting.
#include "internal/cards/skeleton.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/painter.h"

namespace plenith::cards {

namespace md = vexo::ui::markdown::parser;
using vexo::ui::Color;
using vexo::ui::Rect;

namespace {

// ---- text widths ----

bool wide(char32_t r) {
  using vexo::base::Script;
  // Decided before the script lookup: fullwidth letters and digits such as U+FF21 have the script
  // Latin or Common, which the test below would take for narrow.
  if (r >= 0xFF00 && r <= 0xFFEF) return true;
  if (r <= 0x2E80) return false;
  Script s = vexo::base::ScriptOf(r);
  return s == Script::Han || s == Script::Hiragana || s == Script::Katakana ||
         s == Script::Hangul;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

int64_t leading(std::string_view s) {
  int64_t n = 0;
  while (size_t(n) < s.size() && (s[size_t(n)] == ' ' || s[size_t(n)] == '\t')) ++n;
  return n;
}

// ---- building ----

struct builder {
  skeleton& s;
  bool full() const { return s.lines.size() >= kMaxSkelLines; }
  void add(skelLine l) {
    if (!full()) s.lines.push_back(std::move(l));
  }
  void gap(double h) { add({.kind = skelGap, .reach = 0, .indent = 0, .height = h}); }

  // Turns e ems of running text into lines for a width of w ems, i of them indent. Reach is a
  // share of the room right of the indent, indent a share of w: e = 100, w = 42, i = 2 leaves a
  // room of 40 and gives reaches 1, 1 and 0.5.
  void wrap(double e, double w, double i, skelKind k, double h) {
    i = std::min(i, std::max(w - 1, 0.0));
    // At least one em, so that the loop makes progress however deep the nesting.
    double room = std::max(w - i, 1.0);
    while (e > room && !full()) {
      add({.kind = k, .reach = 1, .indent = i / w, .height = h});
      e -= room;
    }
    // The rest, no shorter than 0.08 so that a single letter still shows. After a stop at the cap
    // e may exceed room, but add drops that line.
    add({.kind = k, .reach = std::max(e / room, 0.08), .indent = i / w, .height = h});
  }

  static double inlineEms(const md::Inline& n) {
    switch (n.Kind) {
      case md::InlineKindText:
      case md::InlineKindCode:
      case md::InlineKindMath:
        return textEms(n.Text);
      case md::InlineKindSoftBreak:
        return 0.28;
      case md::InlineKindFootnoteReference:
        return 0.52;
      default:
        return 0;
    }
  }

  void paragraph(std::span<const md::Inline> in, skelKind k, double w, double i, double h) {
    // Next reaching the end means the picture is the whole paragraph. It becomes a block 0.3 of
    // the room high, within 2.5 to 7: a room of 20 gives 6, one of 42 gives 7.
    if (!in.empty() && in[0].Kind == md::InlineKindImage && size_t(in[0].Next) >= in.size()) {
      add({.kind = skelImage,
           .reach = 0.9,
           .indent = i / w,
           .height = std::min(std::max(0.3 * (w - i), 2.5), 7.0)});
      return;
    }
    double sum = 0;
    for (const md::Inline& n : in) {
      if (n.Kind == md::InlineKindLineBreak) {
        // Each stretch between hard breaks wraps by itself; an empty one makes no line.
        if (sum != 0) wrap(sum, w, i, k, h);
        sum = 0;
        continue;
      }
      sum += inlineEms(n);
    }
    if (sum != 0) wrap(sum, w, i, k, h);
  }

  // The ems of a paragraph none of whose lines holds inline syntax (the characters that can
  // open emphasis, code, links, pictures, HTML, references, escapes or math) nor ends in a
  // blank that could make a hard break: its text is its lines, joined by soft breaks, so its
  // inlines need not be parsed. False for any other paragraph.
  static bool plainEms(md::Document& d, int64_t b, double& e) {
    int64_t n = d.LineCount(b);
    e = 0;
    for (int64_t k = 0; k < n; ++k) {
      std::string line = d.Line(b, k).first;
      if (line.find_first_of("`*_~[<&\\$!") != std::string::npos) return false;
      if (k + 1 < n && !line.empty() && (line.back() == ' ' || line.back() == '\t')) return false;
      // The 0.28 matches the soft break in inlineEms, so that this way and the parsed one agree:
      // lines of 10 and 5 letters make 5.2 + 0.28 + 2.6 = 8.08.
      e += textEms(trim(line)) + (k > 0 ? 0.28 : 0);
    }
    return true;
  }

  static double cellEms(md::Document& d, int64_t cell) {
    if (d.LineCount(cell) == 0) return 0;
    std::string first = d.Line(cell, 0).first;
    if (first.find_first_of("`*_~[<&\\$") == std::string::npos) return textEms(first);
    double e = 0;
    for (const md::Inline& n : d.Inlines(cell)) e += inlineEms(n);
    return e;
  }

  // Works in two passes. While rows are added, cells hold ems and fractions the widest need of
  // each column; afterwards both become shares, of the cell's room and of the table's width. With
  // w - i = 42 and widest cells of 4.5 and 30 ems the needs are 6 and 25.5, the fractions 0.19 and
  // 0.81, the rooms 6.5 and 32.5.
  void table(md::Document& d, int64_t t, double w, double i) {
    // Shared by the table's rows, so fractions settled after the rows are added still reach them.
    auto cols = std::make_shared<skelColumns>();
    const md::Block& b = d.Block(t);
    cols->align = b.Align();
    cols->fractions.assign(b.Align().size(), 0);
    size_t from = s.lines.size();
    for (const md::TableRow& row : d.Rows(t)) {
      skelLine l{.kind = skelTable, .reach = 1, .indent = i / w, .height = 17.0 / 11};
      l.header = row.Header;
      l.table = cols;
      size_t c = 0;
      for (int64_t cell = row.First; cell < row.Last; cell++) {
        if (c >= cols->fractions.size()) break;
        double e = cellEms(d, cell);
        l.cells.push_back(float(e));
        // A cell asks for 24 ems at most, so that one long text cannot starve the other columns;
        // the 1.5 is padding, taken off again for room.
        cols->fractions[c] = std::max(cols->fractions[c], float(std::min(e, 24.0) + 1.5));
        ++c;
      }
      add(std::move(l));
    }
    double sum = 0;
    for (float f : cols->fractions) sum += f;
    // Where the columns need more than the card has, rows are measured at the table's own width,
    // so a cell wraps only beyond the 24 em limit.
    double g = std::max(w - i, sum);
    if (sum <= 0) return;
    std::vector<double> room(cols->fractions.size());
    for (size_t c = 0; c < cols->fractions.size(); ++c) {
      cols->fractions[c] = float(cols->fractions[c] / sum);
      room[c] = std::max(cols->fractions[c] * g - 1.5, 1.0);
    }
    // A row keeps only the cells it has: those it lacks are blank.
    for (size_t k = from; k < s.lines.size(); ++k) {
      skelLine& l = s.lines[k];
      for (size_t c = 0; c < l.cells.size(); ++c) {
        double q = l.cells[c] / room[c];
        // The tallest cell sets the row's height: q = 1.4 takes two lines and gives 2 + 6/11,
        // where a single line has 1 + 6/11 = 17/11.
        if (q > 1) l.height = std::max(l.height, std::ceil(q) + 6.0 / 11);
        l.cells[c] = float(std::min(q, 1.0));
      }
    }
  }

  // One line for each source line, never wrapped. A blank line has reach 0 but keeps its height,
  // so the tint behind the block has no hole.
  void leafLines(md::Document& d, int64_t b, double w, double i) {
    int64_t n = d.LineCount(b);
    for (int64_t k = 0; k < n && !full(); ++k) {
      std::string line = d.Line(b, k).first;
      double e = textEms(trim(line));
      double m = std::min(0.9 * w, 0.35 * double(leading(line)) + i);
      add({.kind = skelCode,
           .reach = std::min(e / std::max(w - m, 1.0), 1.0),
           .indent = m / w,
           .height = 0.9});
    }
  }

  // Centres a bar over the share q of the room. Reach counts from the indent, hence the rescaling:
  // for q = 0.5 and i = 0 the indent is 0.25, and 2/3 of the remaining 0.75 is the half wanted.
  void math(md::Document& d, int64_t b, double w, double i) {
    double e = textEms(trim(d.Lines(b)));
    double q = std::min(std::max(e / std::max(w - i, 1.0), 0.12), 1.0);
    add({.kind = skelHeading,
         .reach = 2 * q / (1 + q),
         .indent = ((1 - q) * (w - i) * 0.5 + i) / w,
         .height = 1.6});
  }

  // One level of markdownBlocks: the children of parent still to visit.
  struct level {
    int64_t next, end;
    skelKind kind;
    double indent;
    bool first = true;
    size_t item = SIZE_MAX;  // a list item: the index of its first line
  };

  // Walks the block tree depth first on its own stack, so nesting costs no recursion. A leaf adds
  // lines; a container opens a level that hands its kind and indent to the blocks inside. The
  // innermost kind wins: a paragraph in a list item in a quote is skelList.
  void markdown(md::Document& d, double w) {
    constexpr std::array<double, 6> scale = {1.7, 1.35, 1.15, 1.02, 1.0, 0.95};
    std::vector<level> stack;
    auto open = [&](int64_t parent, skelKind k, double i, size_t item = SIZE_MAX) {
      stack.push_back({parent + 1, d.Block(parent).Next, k, std::min(i, 0.75 * w), true, item});
    };
    open(0, skelText, 0);
    while (!stack.empty() && !full()) {
      level& L = stack.back();
      if (L.next >= L.end) {
        size_t item = L.item;
        stack.pop_back();
        // The bullet waits for the item's end because its first line does not exist when the item
        // opens. An item that added no line has an index equal to the line count and gets none.
        if (item < s.lines.size()) s.lines[item].bullet = true;
        continue;
      }
      int64_t c = L.next;
      const md::Block& b = d.Block(c);
      L.next = b.Next;
      if (!L.first) gap(b.Kind == md::KindItem ? 0.18 : 0.55);
      L.first = false;
      skelKind k = L.kind;
      double i = L.indent;
      switch (b.Kind) {
        case md::KindParagraph: {
          double e = 0;
          if (plainEms(d, c, e)) {
            if (e != 0) wrap(e, w, i, k, 1);
          } else {
            paragraph(d.Inlines(c), k, w, i, 1);
          }
          break;
        }
        case md::KindHeading: {
          double sc = scale[size_t(std::clamp<int64_t>(b.Level, 1, 6) - 1)];
          // Larger type fits fewer ems: at scale 1.7 a width of 42 becomes 24.7. Dividing the
          // indent as well leaves its share of the width unchanged.
          paragraph(d.Inlines(c), skelHeading, w / sc, i / sc, sc);
          break;
        }
        case md::KindThematicBreak:
          add({.kind = skelRule, .reach = 1, .indent = i / w, .height = 0.6});
          break;
        case md::KindCodeBlock:
        case md::KindHTMLBlock:
          leafLines(d, c, w, i);
          break;
        case md::KindQuote:
          open(c, skelQuote, i + 1.05);  // L is not used past here: open may move it
          break;
        case md::KindList:
          open(c, k, i + 1.4);
          break;
        case md::KindItem:
          // The gap before the item is already in, so the line count is the index its first line
          // will get.
          open(c, skelList, i, s.lines.size());
          break;
        case md::KindTable:
          table(d, c, w, i);
          break;
        case md::KindFootnoteDefinition:
          open(c, k, i + 1);
          break;
        case md::KindMathBlock:
          math(d, c, w, i);
          break;
        default:
          break;
      }
    }
  }

  void code(std::string_view text, double w) {
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    size_t at = 0;
    while (!full()) {
      size_t nl = text.find('\n', at);
      std::string_view line = text.substr(at, nl == std::string_view::npos ? text.npos : nl - at);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      std::string_view t = trim(line);
      if (t.empty()) {
        gap(1);
      } else {
        // Counts characters instead of calling textEms: each takes the same 0.6 em, so 30 of them
        // in a width of 60 reach 0.32.
        double n = double(vexo::base::RuneCount(t));
        add({.kind = skelCode,
             .reach = std::min(0.6 * n / w + 0.02, 1.0),
             .indent = 0.3 * double(leading(line)) / w,
             .height = 1});
      }
      if (nl == std::string_view::npos) break;
      at = nl + 1;
    }
  }

  // Unlike in a Markdown paragraph, a newline ends the line here; an empty piece, also the one
  // after a final newline, becomes a gap.
  void note(std::string_view text, double w) {
    size_t at = 0;
    while (!full()) {
      size_t nl = text.find('\n', at);
      std::string_view piece =
          text.substr(at, nl == std::string_view::npos ? text.npos : nl - at);
      if (piece.empty()) {
        gap(1);
      } else {
        wrap(textEms(piece), w, 0, skelText, 1);
      }
      if (nl == std::string_view::npos) break;
      at = nl + 1;
    }
  }
};

}  // namespace

// Estimates a width without a font: 0.28 em for a space, 0.52 for a narrow character, 1 for a wide
// one. Two letters, a space and two Han characters give 1.04 + 0.28 + 2 = 3.32.
double textEms(std::string_view s) {
  // Counted, then weighed: most text is ASCII, which needs no decoding.
  int64_t spaces = 0, narrow = 0, full = 0;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++(b == ' ' ? spaces : narrow);
      ++i;
      continue;
    }
    auto [r, size] = vexo::base::DecodeRune(s.substr(i));
    ++(wide(r) ? full : narrow);
    i += size_t(size);
  }
  return 0.28 * double(spaces) + 0.52 * double(narrow) + double(full);
}

std::shared_ptr<const skeleton> buildSkeleton(std::string_view text, double width,
                                              const doc::Kind& kind) {
  auto s = std::make_shared<skeleton>();
  s->text = std::string(text);
  s->width = width;
  s->kind = kind;
  builder b{*s};
  if (kind == doc::Kind::Code) {
    b.code(text, width);
  } else if (kind == doc::Kind::Sticky) {
    b.note(text, width);
  } else {
    auto d = md::Document::New(127);
    d->Set(text);
    b.markdown(*d, width);
  }
  // Summed only now, since table still changes heights after adding its rows. Heights are
  // positive, so the ends rise, as the binary search in visibleLines requires.
  double total = 0;
  for (skelLine& l : s->lines) {
    total += l.height;
    l.end = total;
  }
  s->total = total;
  return s;
}

std::shared_ptr<const skeleton> skeletonCache::of(const doc::Node& n, double width) {
  // The caller gets its own share, so its skeleton outlives a later rebuild of the slot; refresh
  // returns a reference to the slot itself.
  return refresh(cache[n.ID], n, width);
}

const std::shared_ptr<const skeleton>& skeletonCache::refresh(
    std::shared_ptr<const skeleton>& slot, const doc::Node& n, double width) {
  if (!slot || slot->text != n.Text || slot->width != width || slot->kind != n.Kind) {
    slot = buildSkeleton(n.Text, width, n.Kind);
  }
  return slot;
}

// The half-open range of lines that touch a to b, in line units from the skeleton's top. With
// three lines of height 1, a = 1 and b = 2 give {1, 2}: a line that ends at a or starts at b is
// out.
std::pair<size_t, size_t> visibleLines(const skeleton& s, double a, double b) {
  auto it = std::upper_bound(s.lines.begin(), s.lines.end(), a,
                             [](double v, const skelLine& l) { return v < l.end; });
  size_t first = size_t(it - s.lines.begin()), last = first;
  while (last < s.lines.size() && s.lines[last].end - s.lines[last].height < b) ++last;
  return {first, last};
}

// ---- painting ----

skelPlacement placeSkeleton(const skeleton* s, Rect r, Rect clip, float pitch, float scroll) {
  if (!s || s->total <= 0 || r.W <= 0 || r.H <= 0) return {};
  float x0 = std::max(r.X, clip.X), y0 = std::max(r.Y, clip.Y);
  float x1 = std::min(r.X + r.W, clip.X + clip.W), y1 = std::min(r.Y + r.H, clip.Y + clip.H);
  if (x1 <= x0 || y1 <= y0) return {};
  // Without a given pitch the lines fill the height, but stay between 1/60 and 1/8 of the width.
  // For 300 by 200, a total of 10 gives 20; a total of 100 would give 2, is raised to 5 and runs
  // past the bottom.
  float p = pitch > 0 ? pitch
                      : std::min(std::max(r.H / float(s->total), r.W / 60), r.W / 8);
  // Scrolling stops where the last line meets the bottom; a skeleton shorter than r does not move.
  float top = r.Y - std::clamp(scroll, 0.0f, std::max(float(s->total) * p - r.H, 0.0f));
  return {{x0, y0, x1 - x0, y1 - y0}, top, p};
}

namespace {

// grid: the colour of a text line's bar, which the grid's lines and the cells' bars share.
void paintTableRow(std::vector<skelBar>& out, const skelLine& l, float L, float Y, float V,
                   float H, float p, Color T, Color grid) {
  float g = std::min(std::max(0.09f * p, 0.4f), 0.8f);
  if (l.header) {
    out.push_back({{L, Y, V, H}, T.Alpha(0.08f), 0});
    out.push_back({{L, Y, V, g}, grid, 0});
  }
  out.push_back({{L, Y + H - g, V, g}, grid, 0});
  float a = L;
  for (size_t c = 0; l.table && c < l.table->fractions.size(); ++c) {
    float cw = l.table->fractions[c] * V;
    out.push_back({{a, Y, g, H}, grid, 0});
    float d = std::min(0.35f * p, 0.18f * cw);
    // A row short of cells still draws its column lines.
    float cell = c < l.cells.size() ? l.cells[c] : 0;
    float e = cell * (cw - 2 * d);
    if (e > 0.4f) {
      float left = a + d;
      md::Align al = c < l.table->align.size() ? l.table->align[c] : md::AlignNone;
      // With the padding d taken off both sides, cw - 2 * d - e is the free space: half of it goes
      // before a centred bar, all of it before a right-aligned one.
      if (al == md::AlignCenter) left += (cw - 2 * d - e) / 2;
      if (al == md::AlignRight) left += cw - 2 * d - e;
      out.push_back({{left, Y + (H - 0.38f * p) / 2, e, 0.38f * p}, grid, 0.19f * p});
    }
    a += cw;
  }
  out.push_back({{L + V - g, Y, g, H}, grid, 0});
}

}  // namespace

void paintSkeletonLines(std::vector<skelBar>& out, const skeleton& s, size_t first, size_t last,
                        bool code, Rect r, float y0, float p, Color T, Color A) {
  float x = r.X, w = r.W;
  if (code) out.push_back({r, T.Alpha(0.04f), p / 2});
  float c = 0.42f * p, q = std::max(0.18f * p, 0.5f), t = std::max(0.12f * p, 0.4f);
  // Most bars (text, rules, tables) take this colour: worked out once, not a bar at a time.
  const Color text = T.Alpha(0.2f);
  for (size_t k = first; k < last && k < s.lines.size(); ++k) {
    const skelLine& l = s.lines[k];
    float Y = float(l.end - l.height) * p + y0, H = float(l.height) * p;
    // With w = 200, indent 0.1 and reach 0.5, the bar starts 20 into the card and is 90 long, half
    // of the 180 left.
    float L = float(l.indent) * w + x, V = float(l.reach) * (x + w - L);
    auto bar = [&](Color fill) {
      if (V > 0) out.push_back({{L, Y + (H - c) / 2, V, c}, fill, c / 2});
    };
    switch (l.kind) {
      case skelText:
      case skelList:
        bar(text);
        break;
      case skelHeading:
        if (V > 0) out.push_back({{L, Y + H / 4, V, H / 2}, T.Alpha(0.5f), H / 4});
        break;
      case skelQuote:
        out.push_back({{std::max(x, L - 0.65f * p), Y, q, H}, A.Alpha(0.5f), 0});
        bar(T.Alpha(0.16f));
        break;
      case skelCode: {
        // A code card has its background painted once above; in other cards each code line paints
        // its own strip, and adjoining strips form the block.
        if (!code) out.push_back({{x, Y, w, H}, T.Alpha(0.045f), 0});
        float in = code ? 0 : 0.6f * p;
        if (V - 2 * in > 0) {
          out.push_back({{L + in, Y + (H - 0.85f * c) / 2, V - 2 * in, 0.85f * c},
                         A.Alpha(0.28f), 0.425f * c});
        }
        break;
      }
      case skelTable:
        paintTableRow(out, l, L, Y, V, H, p, T, text);
        break;
      case skelImage:
        out.push_back({{L, Y, V, H}, A.Alpha(0.12f), 0.35f * p});
        break;
      case skelRule:
        if (V > 0) out.push_back({{L, Y + H / 2, V, t}, text, t / 2});
        break;
      default:
        break;
    }
    // Apart from the switch because an item's first line may be of another kind, such as a heading
    // or code.
    if (l.bullet) {
      out.push_back({{std::max(x, L - 0.8f * p), Y + (H - 0.34f * p) / 2, 0.34f * p, 0.34f * p},
                     T.Alpha(0.35f), 0.17f * p});
    }
  }
}

void paintSkeleton(vexo::ui::Painter& p, const skeleton* s, bool code, Rect r, Rect clip,
                   float pitch, float scroll, Color text, Color accent) {
  skelPlacement at = placeSkeleton(s, r, clip, pitch, scroll);
  // Also covers a null s, which is dereferenced below, and a placement with no pitch to divide by.
  if (at.empty()) return;
  auto [first, last] = visibleLines(*s, (at.area.Y - at.top) / at.pitch,
                                    (at.area.Y + at.area.H - at.top) / at.pitch);
  // The bars are worked out once. Within the area they need no clip: it would take no pixel
  // of theirs, and costs two ops a card. Through a transform the clip's edges are not on whole
  // pixels, so it stays.
  static thread_local std::vector<skelBar> bars;
  bars.clear();
  paintSkeletonLines(bars, *s, first, last, code, r, at.top, at.pitch, text, accent);
  bool inside = !p.Transformed();
  // A single bar that sticks out sends them all through the clip.
  for (size_t i = 0; inside && i < bars.size(); ++i) inside = at.area.Holds(bars[i].r);
  auto draw = [&] {
    for (const skelBar& b : bars) p.Fill(b.r, b.c, b.radius);
  };
  if (inside) {
    draw();
  } else {
    p.Clip(at.area, 0, draw);
  }
}

}  // namespace plenith::cards
