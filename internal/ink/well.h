// The colour well of a pen tray: the eight swatches of the pen's preset palette and "More
// colors", whose popover edits the palette's slots, lists the saved colours (choose, edit,
// remove, drag onto a preset) and makes new colours with the picker. The well never writes a
// pen's colour itself: set does.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "internal/ink/presets.h"
#include "internal/ink/tray.h"
#include "vexo/ui/element.h"
#include "vexo/ui/theme.h"

namespace plenith::ink {

// At most this many saved colours are kept and shown.
inline constexpr size_t kMaxSavedColors = 64;

// Turns a colour text into what a swatch shows.
using swatchFunc = std::function<vexo::ui::Color(std::string_view)>;
// Makes a colour text the pen's colour.
using setColorFunc = std::function<void(const std::string&)>;

// The colour swatch button of every colour well: 24 by 24 and round, keyed by key, a 16-unit
// dot of colour, the accent as a 2-unit border while selected, the text colour behind it at
// 0.09 while hovered and 0.18 while pressed. label is a catalog key (accessible name and
// tooltip); a click runs action. The element is returned for the caller to add to.
vexo::ui::Element swatch(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& key,
                         std::string_view label, bool selected,
                         const std::function<void()>& action, vexo::ui::Color colour);
// The same swatch for a label already translated, without an action.
vexo::ui::Element colorSwatch(vexo::ui::Context& c, const vexo::ui::Theme& t,
                              const std::string& key, const std::string& label,
                              vexo::ui::Color colour, bool selected);

// The well of tray key: current is the pen's colour text, labelFormat a catalog key with one
// "%s" for the slot's translated text. st must outlive the frame.
void penColorWell(vexo::ui::Context& c, const vexo::ui::Theme& t, penTrayState& st,
                  const penPrefs& pr, const penTrayPlace& place, const std::string& key,
                  bool vertical, const std::string& current, const swatchFunc& swatch,
                  const penPalette& palette, std::string_view labelFormat,
                  const setColorFunc& set);

// The well of the default pen ("Ink %s"), which sets the default pen's colour; on paper (the
// notebook) "ink" shows as the paper ink.
void inkColorWell(vexo::ui::Context& c, const vexo::ui::Theme& t, penTrayState& st,
                  const penPrefs& pr, const penTrayPlace& place, const std::string& key,
                  bool vertical, bool paper);

// Stores the default pen's colour text and saves.
void setInkColor(const penPrefs& pr, const std::string& text);
// Stores colour among the saved colours in place of previous (appended when previous is empty
// or gone), keeping each colour once and dropping the oldest past kMaxSavedColors, and saves;
// the colour's canonical text.
std::string savePenColor(const penPrefs& pr, std::string_view previous, vexo::ui::Color colour);
// Removes text from the saved colours and saves.
void removePenColor(const penPrefs& pr, std::string_view text);

// The pen preferences of a settings file made usable: widths and sizes normalised, pen colours
// one canonical hexadecimal text or known name per pen kind, saved colours canonical, unique
// and at most kMaxSavedColors, presets normalised, the eraser mode "object" or "pixel".
void normalizePenPreferences(prefs::Preferences& p);

}  // namespace plenith::ink
