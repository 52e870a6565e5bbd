// Position mapping of TextLayout, one table run against each text engine: UTF-16 units,
// surrogate pairs, combining marks, emoji sequences and right-to-left runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vexo/ui/text_layout.h"

namespace vexo::ui::testcases {

struct positionCase {
  const char* name;
  std::string text;
  std::vector<int64_t> starts;  // cluster starts in UTF-16 units, then the length
};

inline const std::vector<positionCase>& positionCases() {
  static const std::vector<positionCase> cases = {
      {"empty", "", {0}},
      {"ascii", "abc", {0, 1, 2, 3}},
      {"emoji in the middle", "a\U0001F600b", {0, 1, 3, 4}},
      {"combining acute", "e\u0301", {0, 2}},
      {"combining after a letter", "xe\u0301\u0323y", {0, 1, 4, 5}},
      {"family emoji", "\U0001F469\u200D\U0001F469\u200D\U0001F467!", {0, 8, 9}},
      {"flag", "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", {0, 4, 8}},
      {"skin tone", "\U0001F44D\U0001F3FDx", {0, 4, 5}},
      {"hebrew with points", "\u05E9\u05C1\u05DC\u05D5\u05DD", {0, 2, 3, 4, 5}},
      {"arabic in latin", "ab \u0645\u0631\u062D\u0628\u0627 cd",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"astral letters", "\U0001D400\U0001D401", {0, 2, 4}},
  };
  return cases;
}

// Checks every index from before the start to past the end against the table.
inline void checkPositions(text::System& sys) {
  Font f;
  f.Size = 10;
  for (const positionCase& c : positionCases()) {
    SCOPED_TRACE(c.name);
    auto tl = detail::shapeTextAligned(sys, c.text, {}, {}, f);
    ASSERT_TRUE(tl);
    int64_t len = c.starts.back();
    EXPECT_EQ(tl->units.back(), len);
    for (int64_t i = -2; i <= len + 2; ++i) {
      SCOPED_TRACE(i);
      int64_t k = std::clamp<int64_t>(i, 0, len);
      auto at = std::upper_bound(c.starts.begin(), c.starts.end(), k) - 1;
      int64_t down = *at;
      int64_t prev = at == c.starts.begin() ? 0 : *(at - 1);
      int64_t next = at + 1 == c.starts.end() ? len : *(at + 1);
      EXPECT_EQ(tl->PreviousBoundary(i), prev);
      EXPECT_EQ(tl->NextBoundary(i), next);
      EXPECT_EQ(tl->Caret(i), tl->Caret(down));
      EXPECT_EQ(tl->CaretAt({i, text::Downstream}), tl->CaretAt({down, text::Downstream}));
      EXPECT_EQ(tl->Caret(i).W, 1);
      EXPECT_EQ(tl->MoveCaret({i, 0}, 0).Index, down);
      // A range ending inside a cluster covers all of it.
      platform::TextRange part{0, i}, whole{0, k == down ? down : next};
      EXPECT_EQ(tl->SelectionRects({&part, 1}), tl->SelectionRects({&whole, 1}));
      platform::TextRange swapped{i, 0};
      EXPECT_EQ(tl->SelectionRects({&swapped, 1}), tl->SelectionRects({&part, 1}));
    }
    // Every caret stop and hit lands on a cluster start.
    for (auto [x, y] : {std::pair{-5.0f, 1.0f}, {3.0f, 2.0f}, {12.0f, 3.0f}, {500.0f, 4.0f}}) {
      int64_t hit = tl->IndexAt({x, y});
      EXPECT_TRUE(std::binary_search(c.starts.begin(), c.starts.end(), hit)) << hit;
    }
    TextCaretPosition p{0, 0};
    for (size_t step = 0; step < c.starts.size() + 2; ++step) {
      p = tl->MoveCaret(p, 1);
      EXPECT_TRUE(std::binary_search(c.starts.begin(), c.starts.end(), p.Index)) << p.Index;
    }
    std::vector<TextLine> lines = tl->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().Start, 0);
    EXPECT_EQ(lines.back().End, len);
    for (const platform::TextRange& r : tl->SelectionRanges({0, 0}, {len, 0})) {
      EXPECT_TRUE(std::binary_search(c.starts.begin(), c.starts.end(), r.Start));
      EXPECT_TRUE(std::binary_search(c.starts.begin(), c.starts.end(), r.End));
    }
  }
}

}  // namespace vexo::ui::testcases
