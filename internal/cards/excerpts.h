// The rules of excerpt cards that need no window: the passage a selection gives, its Markdown
// quotation, the push-down placement of a new card, the hit test and page order of sources,
// titles, and the sidebar's filters. The App builds the cards and views on top of these.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "internal/doc/canvas.h"
#include "internal/editor/geometry.h"

namespace plenith::cards {

// The runes as UTF-8 with Unicode white space trimmed at both ends.
std::string passageText(std::span<const char32_t> runes);

// The Markdown block quote of a passage: CR LF becomes LF (a lone CR stays), every line starts
// with "> ", and each of \`*_{}[]<>()#+-.!|~$= gets one backslash. The same text always
// gives the same quotation, so a card still holding it can be told from an edited one.
std::string quotePassage(std::string_view text);

// The y at which a card of w × h whose corner is at (x, y) lies clear of every box grown by 12
// on each side (an overlap needs positive area), moving only down to 24 below a box in the way.
double pushDown(double x, double y, double w, double h, std::span<const editor::Box> boxes);

// Whether one of the source's rectangles holds the page point, edges included; a NaN
// rectangle holds nothing.
bool sourceContains(const doc::PDFSource& s, double px, double py);

// The order of a PDF's excerpts: page, then the first rectangle's top and left (NaN first);
// sources without a rectangle are equal to every other source of their page.
bool excerptBefore(const doc::PDFSource& a, const doc::PDFSource& b);

// Runs of Unicode white space made one space, trimmed.
std::string collapseSpace(std::string_view s);

// The title of an excerpt card: imageTitle (translated by the caller) for an image excerpt;
// else the passage, or the card's own text once it is no longer the passage's quotation; cut
// to 100 code points and "…". Empty for a node without a source.
std::string excerptTitle(const doc::Node& n, std::string_view imageTitle);

// The colour an excerpt counts as: its own, "yellow" when empty.
std::string_view excerptColor(const doc::PDFSource& s);

// The sidebar's normal forms: the search text trimmed and lower-cased; the tag filter without
// one "#" that is its very first character, then trimmed and lower-cased.
std::string excerptQuery(std::string_view text);
std::string excerptTagFilter(std::string_view text);

// Whether a card passes the normalised filters (empty ones pass everything); title is the
// card's title as the search reads it.
bool excerptMatches(const doc::Node& n, std::string_view query, std::string_view color,
                    std::string_view tag, std::string_view title);

// The pixel rectangle and scale an image excerpt of a page region renders at: 2 pixels a
// point, fewer when the longer side would pass 2047 pixels; edges moved out to whole pixels.
struct regionClip {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double k = 0;
};
regionClip excerptClip(double X, double Y, double W, double H);

// The tags as the tag field shows them: joined with ", ".
std::string joinedTags(const doc::PDFSource& s);

}  // namespace plenith::cards
