/*
 * Handles excerpts from PDF pages: it builds their passages, Markdown quotes and titles, orders,
 * hit-tests and filters them, and computes card positions and pixel clips. The functions keep no
 * state between calls, but some depend on each other's output. excerptTitle recognises an unedited
 * card by comparing its text with what quotePassage produces, so a change to the quoting changes
 * titles. excerptMatches lowers only the stored text, so its query and tag must come in lower
 * case, as excerptQuery and excerptTagFilter return them.
 */
#include "internal/cards/excerpts.h"

#include <algorithm>
#include <cmath>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"

namespace plenith::cards {

namespace {

using vexo::base::DecodeLastRune;
using vexo::base::DecodeRune;
using vexo::base::IsSpace;

// Returns a view into s, so the caller's text must outlive the result.
std::string_view trimUnicode(std::string_view s) {
  while (!s.empty()) {
    auto r = DecodeRune(s);
    if (!IsSpace(r.rune)) break;
    s.remove_prefix(size_t(r.size));
  }
  while (!s.empty()) {
    auto r = DecodeLastRune(s);
    if (!IsSpace(r.rune)) break;
    s.remove_suffix(size_t(r.size));
  }
  return s;
}

// NaN before every number, two NaNs equal.
int compareNaNFirst(double a, double b) {
  // With a plain < a NaN would seem equal to every number, which breaks the ordering a sort relies
  // on.
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::string passageText(std::span<const char32_t> runes) {
  std::string out;
  for (char32_t r : runes) vexo::base::AppendRune(out, r);
  return std::string(trimUnicode(out));
}

std::string quotePassage(std::string_view text) {
  static constexpr std::string_view escaped = "\\`*_{}[]<>()#+-.!|~$=";
  std::string out = "> ";
  out.reserve(text.size() + text.size() / 4 + 2);
  while (!text.empty()) {
    // A CR LF pair is one line break; a lone CR passes through as an ordinary character. "a", CR
    // LF, "*b" becomes "> a" and "> \*b" on two lines.
    if (text.starts_with("\r\n")) {
      out += "\n> ";
      text.remove_prefix(2);
      continue;
    }
    auto r = DecodeRune(text);
    text.remove_prefix(size_t(r.size));
    if (r.rune == '\n') {
      out += "\n> ";
    } else {
      // The range test must come before the cast: U+012A cut down to a char would be 0x2A, an
      // asterisk, and get a backslash.
      if (r.rune < 0x80 && escaped.find(char(r.rune)) != std::string_view::npos) out += '\\';
      vexo::base::AppendRune(out, r.rune);
    }
  }
  return out;
}

double pushDown(double x, double y, double w, double h, std::span<const editor::Box> boxes) {
  // Each pass only moves down, to the bottom of a box plus 24; boxes are finite in number, so
  // it ends. A NaN box never overlaps.
  for (;;) {
    double next = y;
    for (const editor::Box& b : boxes) {
      // The comparisons are strict, so a gap of exactly 12 is free. The 24 added below exceeds
      // this margin, so the new place clears the box that caused the move.
      if (x + w > b.X - 12 && b.X + b.W + 12 > x && y + h > b.Y - 12 && b.Y + b.H + 12 > y) {
        // At y 0 with height 50, a box at Y 40 with height 100 moves y to 164; the lowest such
        // result among the overlapping boxes wins.
        next = std::max(next, b.Y + b.H + 24);
      }
    }
    if (next == y) return y;
    y = next;
  }
}

bool sourceContains(const doc::PDFSource& s, double px, double py) {
  for (const doc::PageRect& r : s.Rects) {
    // Edges count as inside.
    if (px >= r.X && px <= r.X + r.W && py >= r.Y && py <= r.Y + r.H) return true;
  }
  return false;
}

bool excerptBefore(const doc::PDFSource& a, const doc::PDFSource& b) {
  if (a.Page != b.Page) return a.Page < b.Page;
  if (a.Rects.empty() || b.Rects.empty()) return false;
  // The first rectangle alone places an excerpt on its page, by Y and then by X.
  if (int c = compareNaNFirst(a.Rects[0].Y, b.Rects[0].Y); c != 0) return c < 0;
  return compareNaNFirst(a.Rects[0].X, b.Rects[0].X) < 0;
}

std::string collapseSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool gap = false;
  while (!s.empty()) {
    auto r = DecodeRune(s);
    if (IsSpace(r.rune)) {
      // Leading space never sets the gap, and a trailing gap is never written, so " a  b " becomes
      // "a b".
      gap = !out.empty();
    } else {
      if (gap) out += ' ';
      gap = false;
      // Copies the original bytes instead of encoding the rune again, so malformed input stays as
      // it was.
      out.append(s.substr(0, size_t(r.size)));
    }
    s.remove_prefix(size_t(r.size));
  }
  return out;
}

std::string excerptTitle(const doc::Node& n, std::string_view imageTitle) {
  const auto& src = n.Source();
  if (!src) return {};
  if (src->Image) return std::string(imageTitle);
  std::string title = collapseSpace(src->Text);
  // The card's own text wins only once it differs from the generated quote; until then the title
  // comes from the source, without quote marks and backslashes.
  if (!trimUnicode(n.Text).empty() && n.Text != quotePassage(src->Text)) {
    title = collapseSpace(n.Text);
  }
  if (title.empty()) title = collapseSpace(n.Text);
  std::string_view rest = title;
  size_t cut = 0;
  for (int i = 0; i < 100 && cut < rest.size(); ++i) {
    // Counts runes but advances in bytes, so no character is split: 100 two-byte letters give a
    // cut of 200. A title of exactly 100 runes gets no ellipsis.
    cut += size_t(DecodeRune(rest.substr(cut)).size);
  }
  if (cut < title.size()) title = title.substr(0, cut) + "…";
  return title;
}

std::string_view excerptColor(const doc::PDFSource& s) {
  // The view may point into s, which must outlive it. Filtering by yellow also finds excerpts with
  // no colour set.
  return s.Color.empty() ? std::string_view("yellow") : std::string_view(s.Color);
}

std::string excerptQuery(std::string_view text) {
  return vexo::base::ToLower(trimUnicode(text));
}

std::string excerptTagFilter(std::string_view text) {
  if (text.starts_with('#')) text.remove_prefix(1);
  return vexo::base::ToLower(trimUnicode(text));
}

bool excerptMatches(const doc::Node& n, std::string_view query, std::string_view color,
                    std::string_view tag, std::string_view title) {
  const auto& src = n.Source();
  if (!src) return false;
  if (!color.empty() && excerptColor(*src) != color) return false;
  if (!tag.empty()) {
    bool any = false;
    for (const std::string& t : src->Tags) {
      // Part of a tag is enough: "bio" finds "Biology".
      if (vexo::base::ToLower(t).find(tag) != std::string::npos) {
        any = true;
        break;
      }
    }
    if (!any) return false;
  }
  if (query.empty()) return true;
  // The line feeds keep a one-line query from matching across two fields: "ab" and "cd" don't
  // match "bc".
  std::string all = src->Text + "\n" + n.Text + "\n";
  for (size_t i = 0; i < src->Tags.size(); ++i) {
    if (i > 0) all += ' ';
    all += src->Tags[i];
  }
  all += "\n";
  all += title;
  return vexo::base::ToLower(all).find(query) != std::string::npos;
}

regionClip excerptClip(double X, double Y, double W, double H) {
  regionClip c;
  // A longer side of 500 keeps scale 2, one of 4094 gets 0.5. Rounding outward below can add a
  // pixel, which brings 2047 to 2048.
  c.k = std::min(2.0, 2047 / std::max(W, H));
  // The region lies inside a page, so these are small; the clamp keeps a hostile source finite.
  auto whole = [](double v) {
    // The finite test comes first because clamp lets NaN through, and casting NaN to an integer is
    // undefined.
    return std::isfinite(v) ? int64_t(std::clamp(v, -1e9, 1e9)) : int64_t(0);
  };
  c.x0 = whole(std::floor(X * c.k));
  c.y0 = whole(std::floor(Y * c.k));
  c.x1 = whole(std::ceil((X + W) * c.k));
  c.y1 = whole(std::ceil((Y + H) * c.k));
  // A negative width or height reverses the edges: X 10 and W -4 at scale 2 give 20 and 12,
  // swapped to 12 and 20.
  if (c.x1 < c.x0) std::swap(c.x0, c.x1);
  if (c.y1 < c.y0) std::swap(c.y0, c.y1);
  return c;
}

std::string joinedTags(const doc::PDFSource& s) {
  std::string out;
  for (size_t i = 0; i < s.Tags.size(); ++i) {
    if (i > 0) out += ", ";
    out += s.Tags[i];
  }
  return out;
}

}  // namespace plenith::cards
