// Package-private helpers of the code editor.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/internal/rope/text.h"
#include "vexo/internal/platform/surface.h"
#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/input.h"

namespace vexo::editor::detail {

// The text with "\r\n" and a lone "\r" turned into "\n", built piece by piece; ends tells
// how each line ended.
rope::Text buildLF(std::string_view s, lineEnds& ends);
// About what a change list keeps alive: its records, the bytes it replaced and inserted, and
// the leaves and nodes its edit copied in the texts before and after it.
int64_t pinnedBytes(const changeList& list);
// An undo step's list whose removed and inserted bytes together pass this keeps them as ropes.
inline constexpr int64_t kShortListBytes = int64_t{64} << 10;

// One list of splices against the text before the first of lists that leaves the text that
// applying lists one after another leaves, each list sorted and in the coordinates of the text
// the one before it left. Its texts point into bytes, which it fills. An undo step of many
// edits goes into the text in one pass this way, not one pass per edit.
void composeSplices(std::span<const std::span<const rope::Splice>> lists, std::string& bytes,
                    std::vector<rope::Splice>& out);
// The change records of sorted splices applied in one pass, given the lines of their old
// starts and ends (lines[2i], lines[2i + 1]) as the pass found them.
std::shared_ptr<changeList> changesOf(std::span<const rope::Splice> splices,
                                      std::span<const int64_t> lines);

// Wrap measuring that the fit-content editors of one window share in one pass, builds and
// paints together (element.cpp). A canvas of many code cards measures all of them again when
// its zoom changes; twenty cards of 2,000 lines took up to 110 ms in one frame. What is left
// over is measured in the frames after, and the heights settle then.
inline constexpr int64_t kFitFrameNs = 60'000'000;
struct fitShare {
  const void* window = nullptr;
  base::Clock::Time frame{};
  const void* first = nullptr;  // the first fit-content editor built in the pass
  int64_t spent = 0;
  // What the window may still spend in this pass. A pass starts with a new window or frame
  // time, or when the pass's first editor builds again (frames may share a time stamp).
  int64_t left(const void* w, base::Clock::Time f, const void* e);
  int64_t remaining() const { return kFitFrameNs - spent; }
};
fitShare& fitShares();

inline constexpr platform::Cursor kArrowCursor = 0, kHandCursor = 1;

// The input handler of every part built over the editor (bars, popups, hunk parts): pointer
// input over a part stops at it and never reaches the text area below.
inline bool shield(const ui::InputEvent&) { return false; }

}  // namespace vexo::editor::detail
