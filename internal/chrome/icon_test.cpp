/*
 * Checks the icon set from three sides: the embedded file names against kNames, the lookup by
 * exact name, and the look of each drawing in pixels and SVG attributes. kNames is the reference,
 * so adding or removing an icon file means changing that list and the expected count with it. The
 * drawing test goes through the public lookup first and then reads the embedded text directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/chrome/chrome.h"
#include "internal/chrome/internal.h"
#include "vexo/internal/svg/doc.h"

namespace plenith::chrome {
namespace {

// The set the canvas view names.
const std::vector<std::string> kNames = {
    "arrow-down-a-z", "arrow-down-wide-narrow", "bold", "book-open", "braces", "chevron-down",
    "chevron-left", "chevron-right", "chevron-up", "chevrons-up-down", "circle-alert",
    "circle-check", "circle-help", "circle", "clock-3", "cloud", "code", "columns-2", "command",
    "copy", "ellipsis", "eraser", "file-plus", "file-text", "fit-width", "flag", "fold",
    "folder-plus", "folder", "frame", "hand", "heading-1", "heading-2", "heading-3", "heart",
    "highlighter", "image-off", "image", "info", "italic", "layout-grid", "lightbulb", "link",
    "list-ordered", "list-todo", "list", "maximize-2", "minus", "network", "notebook-page",
    "notebook", "palette", "pause", "pen-line", "pencil", "plus", "redo-2", "refresh-cw",
    "search", "settings", "sigma", "sliders-horizontal", "smile-plus", "square-code", "star",
    "sticky-note", "strikethrough", "table", "text-cursor", "text-quote", "trash-2", "type",
    "undo-2", "unfold", "workflow", "x"};

TEST(Icon, TheSetIsExactlyTheNamedIcons) {
  // The fixed count catches an icon dropped from the list and the folder together, which the
  // comparison below would not notice.
  ASSERT_EQ(kNames.size(), 76u);
  std::vector<std::string> embedded;
  for (size_t i = 0; i < detail::kIconFilesCount; ++i) {
    std::string name(detail::kIconFiles[i].first);
    embedded.push_back(name.substr(0, name.size() - 4));
  }
  // Both lists are sorted, so neither the embedding order nor the order of kNames matters, while a
  // missing, extra or doubled name still fails.
  std::sort(embedded.begin(), embedded.end());
  std::vector<std::string> want = kNames;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(embedded, want);
}

TEST(Icon, NamesOutsideTheSetHaveNoIcon) {
  EXPECT_NE(icon("plus"), nullptr);
  // This compares pointers, so it holds only if both calls return the same parsed object.
  EXPECT_EQ(icon("plus"), icon("plus"));  // read once
  // The lookup takes the bare name as it is: no extension, no change of case, no folder.
  for (std::string_view name : {"plus.svg", "Plus", "", ".svg", "icons/plus", "no-such-icon"}) {
    EXPECT_EQ(icon(name), nullptr) << name;
  }
}

// Every icon, drawn at 24 pixels in the middle of a 48-pixel image, inks a fair part of its
// box and nothing outside it. The own drawings keep the set's style: a 24-unit view box,
// stroke 2, round caps and joins.
TEST(Icon, EveryIconDrawsWithinItsBox) {
  for (const std::string& name : kNames) {
    auto svg = icon(name);
    ASSERT_NE(svg, nullptr) << name;
    EXPECT_EQ(svg->Size(), (std::pair<float, float>{24, 24})) << name;
    // Four bytes a pixel, all zero at first, so any alpha above zero afterwards was put there by
    // the drawing.
    std::vector<uint8_t> px(48 * 48 * 4);
    auto drawn = svg->doc.DrawRotated(vexo::svg::Target{px.data(), 48 * 4, {0, 0, 48, 48}},
                                      vexo::scene::Color{0, 0, 0, 255}, 24, 24, 0);
    ASSERT_TRUE(drawn.has_value()) << name;
    int inside = 0, outside = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 48; ++x) {
        // The alpha is the fourth byte of a pixel; for x 12, y 12 it is at (12 × 48 + 12) × 4 + 3
        // = 2355.
        if (px[size_t((y * 48 + x) * 4 + 3)] == 0) continue;
        // A 24-pixel box centred in 48 pixels covers 12 to 35 both ways.
        bool in = x >= 12 && x < 36 && y >= 12 && y < 36;
        (in ? inside : outside)++;
      }
    }
    // More than 24 of the box's 576 pixels must carry ink, which rules out a blank or nearly blank
    // drawing.
    EXPECT_GT(inside, 24) << name;
    EXPECT_EQ(outside, 0) << name;
  }
  // The attributes are searched for as literal text, so an icon file must also match their quoting
  // and spacing.
  for (size_t i = 0; i < detail::kIconFilesCount; ++i) {
    std::string_view svg = detail::kIconFiles[i].second;
    for (std::string_view attr : {"viewBox=\"0 0 24 24\"", "stroke-width=\"2\"",
                                  "stroke-linecap=\"round\"", "stroke-linejoin=\"round\""}) {
      EXPECT_NE(svg.find(attr), std::string_view::npos) << detail::kIconFiles[i].first << " " << attr;
    }
  }
}

}  // namespace
}  // namespace plenith::chrome
