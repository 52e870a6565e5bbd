// Styled controls built on the element constructors.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "vexo/ui/element.h"

namespace vexo::ui {

// Unstyled controls. Each is a row that holds its children; a click (or Enter or Space while
// focused) applies to the caller's variable as the constructor returns. Enter defers to a
// window shortcut for Enter; Space does not.
Element ToggleBase(Context& c, bool& on);
Element CheckboxBase(Context& c, bool& checked);
// A radio button: chosen while value equals choice (a NaN value chooses none).
Element radioBase(Context& c, std::function<bool()> chosen, std::function<void()> choose);
template <typename T>
  requires std::equality_comparable<T> && std::copyable<T>
Element RadioBase(Context& c, T& value, T choice) {
  return radioBase(
      c, [&value, choice] { return value == choice; }, [&value, choice] { value = choice; });
}
// A column of radio buttons: one Tab stop, the arrow keys move and choose.
Element RadioGroup(Context& c, FuncRef build);

// Segmented choices: a row of segments, one Tab stop, the arrow keys move and choose; the
// track reads Changed when the choice moved.
struct SegmentedParts {
  Element Track;
  Context* c = nullptr;
  int* selected = nullptr;
  int n = 0;
  Element Segment(int i) const;
};
SegmentedParts SegmentedBase(Context& c, int& selected, int n);

// Tabs: a row of tabs; a click selects, the arrow keys, Home and End select and move the
// focus to the newly selected tab, wrapping at both ends.
struct TabsParts {
  Element List;
  Context* c = nullptr;
  int* selected = nullptr;
  int n = 0;
  bool* follow = nullptr;
  Element Tab(int i) const;
};
TabsParts TabsBase(Context& c, int& selected, int n);

// A link: accent-coloured text, underlined while hovered; a click opens the address when it is
// an http, https or mailto address, and refuses (with a log line) anything else.
Element Link(Context& c, std::string_view text, std::string url);

// Whether a link may open the address: its scheme is http, https or mailto, in any case.
bool LinkOpens(std::string_view url);

}  // namespace vexo::ui
