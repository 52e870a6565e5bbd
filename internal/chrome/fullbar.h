// The top bar of every full-screen view (the PDF reader, notebooks, the Markdown and diagram
// view, a frame open full screen): its height, the bar with its back, title and page groups,
// and the back button that the canvas and library title bars share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vexo/ui/element.h"
#include "vexo/ui/theme.h"

namespace plenith::chrome {

// The height of a full-screen view's top bar: the title bar's height of the window being built
// (38 when it reports none) plus its top inset; 38 outside a build.
double fullTop(vexo::ui::Context& c);

// A glass pill h high with a chevron and the destination; destination and tooltip are the
// untranslated texts, its accessible name "Back to %s" with the translated destination.
vexo::ui::Element backButton(vexo::ui::Context& c, const vexo::ui::Theme& t,
                             const vexo::ui::ElementKey& key, const std::string& destination,
                             const std::string& tooltip, const std::function<void()>& action,
                             float h);

// What a full-screen bar shows. Builders receive the button size.
struct FullBar {
  double height = 0;
  int64_t page = 0, pages = 0;  // no page group when pages is 0
  // A page overview is open: the bar is solid and shows its page as text.
  bool overview = false;
  // The back button, when back is set: its untranslated destination and tooltip.
  std::string backDestination, backTooltip;
  std::function<void()> back;
  std::function<void(float)> title;
  // The page-number field; none shows the page as text.
  std::function<void(float)> pageField;
  std::vector<std::function<void(float)>> trailing;
};

vexo::ui::Element fullBar(vexo::ui::Context& c, const vexo::ui::Theme& t, const FullBar& bar);

}  // namespace plenith::chrome
