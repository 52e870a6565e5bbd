// The preset palettes of the pen trays ("ink" for the pens, "marker" for the marker,
// "highlight" for the PDF highlighter), eight colour texts each, the swatches that show them and
// take dropped colours, and the palette editor page of the settings window. Palettes that
// differ from their defaults are stored in the preferences ("presetColors").
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/prefs/prefs.h"
#include "internal/doc/types.h"
#include "vexo/base/string_type.h"
#include "vexo/ui/color.h"
#include "vexo/ui/element.h"
#include "vexo/ui/theme.h"

namespace plenith::ink {

// The preferences a pen control reads and changes, and how a change is saved: save writes the
// settings file and redraws every window (every window's trays show the palettes and colours).
struct penPrefs {
  prefs::Preferences& p;
  std::function<void()> save;
};

// The stored slots of changed palettes, by palette name.
using presetMap = std::map<std::string, std::vector<std::string>>;

// A palette's name; names other than the three have no defaults and no slots.
class penPalette : public vexo::base::StringType<penPalette> {
 public:
  using StringType::StringType;
  static const penPalette Ink, Marker, Highlight;

  // The default slots; empty for other names.
  std::span<const std::string> defaults() const;
  // The stored slots when stored, else the defaults.
  std::vector<std::string> names(const presetMap& stored) const;
  // Slot 0 of "ink" (the theme's text colour) and of "highlight" is fixed.
  bool slotLocked(int64_t slot) const;
  // The colour shown for a slot's text.
  vexo::ui::Color swatch(const vexo::ui::Theme& t, std::string_view text) const;
  // Puts text into slot i; when text stands in another slot the two swap. Refuses (false) an
  // out-of-range or locked slot, an unchanged slot and a swap with a locked slot; else stores
  // the changed palettes and saves.
  bool replace(const penPrefs& pr, int64_t i, const std::string& text) const;
};
inline const penPalette penPalette::Ink{vexo::base::Listed, "ink"};
inline const penPalette penPalette::Marker{vexo::base::Listed, "marker"};
inline const penPalette penPalette::Highlight{vexo::base::Listed, "highlight"};

// The palette of a pen's colour well: "marker" for the marker, else "ink".
penPalette paletteForPen(const doc::PenKind& pen);

// Stored presets made usable: unknown palettes dropped, each slot a canonical hexadecimal text
// or one of its palette's default texts (else its default), locked slots reset, missing slots
// at their defaults, palettes equal to their defaults dropped.
presetMap normalizePresetColors(const presetMap& stored);
// Stores presets (none: every palette at its defaults) and saves.
void savePresetColors(const penPrefs& pr, presetMap presets);
// The palette's slots followed by the saved colours that are not among them.
std::vector<std::string> availablePenColors(const penPalette& palette, const prefs::Preferences& p);

// The cursor over a colour that can be dragged (the grabbing hand).
inline constexpr vexo::platform::Cursor kColorGrabCursor = 10;

// The payload of a colour dragged inside the window: a preset of the palette kind, or a saved
// colour (kind empty).
struct paletteColorDrag {
  std::string kind;
  std::string name;
};

// A 28 by 28 round swatch of colour keyed by key; label and tooltip are catalog keys.
vexo::ui::Element paletteSwatch(vexo::ui::Context& c, const vexo::ui::Theme& t,
                                const std::string& key, std::string_view label,
                                std::string_view tooltip, vexo::ui::Color colour);

// Slot i of the palette showing text in colour, keyed and labelled by label (translated): a
// drag source, and a drop target of colours from the same palette or the saved colours. The
// element, and whether a drop replaced a slot in this build.
std::pair<vexo::ui::Element, bool> presetSwatch(vexo::ui::Context& c, const vexo::ui::Theme& t,
                                                const penPalette& palette, const penPrefs& pr,
                                                const std::string& label, int64_t i,
                                                const std::string& text, vexo::ui::Color colour,
                                                bool selected);

// The palette editor page, shown by the settings' Defaults page while open; the settings view
// keeps the record as long as it lives.
struct paletteEditor {
  bool open = false;
  bool editing = false;  // the slot popover is open
  penPalette kind;       // the palette of the slot being edited
  int64_t slot = 0;
  vexo::ui::Color color;  // bound to the picker

  void view(vexo::ui::Context& c, const vexo::ui::Theme& t, const penPrefs& pr);
  void picker(vexo::ui::Context& c, const vexo::ui::Theme& t, const penPrefs& pr,
              vexo::ui::Element anchor);
};

}  // namespace plenith::ink
