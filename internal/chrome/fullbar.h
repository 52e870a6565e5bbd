// The top bar of every full-screen view (the PDF reader, notebooks, the Markdown and diagram
// view, a frame open full screen): its height, the bar with its back, title and page groups,
// and the back button that the canvas and library title bars share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

// The round expand button of a card w wide at camera zoom z: its box in the top-right corner of
// r, 28 px shrinking with the zoom to 16; none when the card is narrower on screen than four
// buttons.
std::optional<vexo::ui::Rect> expandButtonRect(double z, double w, vexo::ui::Rect r);
// The button itself, s across, bound to h and placed by the caller; label is translated.
vexo::ui::Element expandButton(vexo::ui::Context& c, const vexo::ui::Theme& t,
                               const vexo::ui::ElementKey& key, vexo::ui::Handle& h, float s,
                               const std::string& label, const std::function<void()>& action);

}  // namespace plenith::chrome
