// Pieces shared by the application's windows: the built-in icon set, the glass of bars and
// panels, the icon button of every bar, and the title-bar rules the canvas and library windows
// share.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "vexo/ui/element.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/theme.h"

namespace plenith::chrome {

// The icon of the built-in set with that name ("plus", "chevron-down"), or null when the set
// has no such icon; drawn in one colour, the element's text colour. The set is read once, on
// the first call. Any thread.
std::shared_ptr<const vexo::ui::SVG> icon(std::string_view name);

// e placed over the whole of its parent: absolute, all four offsets 0.
vexo::ui::Element fillParent(vexo::ui::Element e);

// Settings of the glass material; the zero value is the default glass. ScrollEdge is the
// variant that sits over scrolled content at a window edge.
struct Glass {
  float Blur = 0;
  float Saturation = 0;
  float Tint = 0;
  bool ScrollEdge = false;
};

// Paints e with the glass material: the default pane, or at a scroll edge the soft fade of
// the theme's background. The other settings are not read yet.
vexo::ui::Element glass(vexo::ui::Element e, const vexo::ui::Theme& t, const Glass& g = {});
// The same glass painted into r by a draw function.
void paintGlass(vexo::ui::Painter& p, vexo::ui::Rect r, float radius, const Glass& g = {});

// The icon button of every bar and panel: label is the translated label, shown as tooltip and
// accessible name; action runs in the frame in which the button is clicked. The caller may add
// settings to the returned element.
vexo::ui::Element barButton(vexo::ui::Context& c, const vexo::ui::Theme& t,
                            const vexo::ui::ElementKey& key, std::string_view iconName,
                            const std::string& label, bool active,
                            const std::function<void()>& action);

// The separator between groups of bar buttons: across a vertical bar a line 24 wide, in a
// horizontal one the common divider 16 high; margin 3, the border colour at 70 %.
vexo::ui::Element barDivider(vexo::ui::Context& c, const vexo::ui::Theme& t, bool vertical);

// The round glass Settings button of a window's title bar, size s across.
vexo::ui::Element settingsIconButton(vexo::ui::Context& c, const vexo::ui::Theme& t,
                                     const vexo::ui::ElementKey& key,
                                     const std::function<void()>& action, float s);

// Whether a title centred in a window of width w, with side padding p, keeps 8 units from the
// controls that end at left and begin at right; measured in 13-point type of weight 600.
bool centeredTitleFits(vexo::ui::Context& c, std::string_view text, double w, double p,
                       double left, double right);

// The glass pill of a title bar's search, h high: it grows from h to openWidth with a spring
// (at once when still), keeping its animated width in width. Its children go in the row that
// rowOf gives; open is how far it has opened, 0 to 1.
struct SearchPill {
  vexo::ui::Element box;
  float open = 0;
};
SearchPill searchPill(vexo::ui::Context& c, const vexo::ui::Theme& t, bool focused, bool isOpen,
                      float h, float openWidth, float& width, bool still);
// The row inside the pill that holds its field, padded from the round end as it opens.
vexo::ui::Element searchPillRow(vexo::ui::Context& c, const SearchPill& pill, float h,
                                float openWidth);

// The search field of a title bar's search pill: no box of its own, bound to field, focused
// when focus was asked for (which it clears), h high.
vexo::ui::Element pillSearchField(vexo::ui::Context& c, std::string& query, vexo::ui::Handle& field,
                                  bool& focus, const std::string& label,
                                  const std::string& placeholder, float h);
// The button that covers a closed search pill, width by h: true when it was clicked, which is
// the pill's owner's cue to open it.
bool searchPillOpener(vexo::ui::Context& c, const vexo::ui::Theme& t, float width, float h);

// The width a title-bar search field reserves: max(width, 240) when open, else max(width, s).
float titleSearchWidth(bool open, float width, float s);

}  // namespace plenith::chrome
