/*
 * Draws a pen's colour buttons and the popover behind them, and keeps the stored colours they
 * edit. inkColorWell works out the current pen and its palette and hands them to penColorWell,
 * which draws the preset buttons and, in the popover, the presets, the saved colours and the
 * picker. Colours travel as text, a name or a hex string, and a swatchFunc turns that text into
 * what is painted. The tray state holds the picker's colour and what is being edited; the picker's
 * colour reaches the preferences only through the commit button. normalizePenPreferences brings
 * stored values into the form these functions compare as plain text.
 */
#include "internal/ink/well.h"

#include <algorithm>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/ink/color.h"
#include "internal/ink/colorpicker.h"
#include "internal/ink/erase.h"
#include "internal/ink/pens.h"
#include "internal/ink/sizes.h"
#include "internal/locale/locale.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/overlay.h"
#include "vexo/ui/path.h"

namespace plenith::ink {

namespace ui = vexo::ui;
using locale::tr;
using locale::trf;

namespace {

// Compares exact text, so two spellings of one colour count as different; callers rely on colours
// being kept in normalised form.
bool contains(const std::vector<std::string>& l, std::string_view s) {
  return std::find(l.begin(), l.end(), s) != l.end();
}

// The "Toolbar presets" box: the palette's slots in 8 columns (4 below 268 wide); a click edits
// the slot in the picker without changing the pen's colour.
void presetColors(ui::Context& c, const ui::Theme& t, penTrayState& st, const penPrefs& pr,
                  const penPalette& palette, const std::string& current,
                  const swatchFunc& swatch, float width) {
  ui::Column(c).FillWidth().Padding(8).Gap(4).Radius(10).Background(t.Text.Alpha(0.045f)).Children([&] {
    ui::Text(c, tr(c, "Toolbar presets")).FontSize(chrome::textSize(c, 13)).FontWeight(600).TextColor(t.Text);
    // The width is the popover's: at 280 the slots stand in 8 columns, at 212 in 4.
    const int columns = width >= 268 ? 8 : 4;
    ui::Box(c).Grid().Columns(columns).FillWidth().JustifyItems(ui::AlignCenter).Gap(4).Children([&] {
      const std::vector<std::string> names = palette.names(pr.p.PresetColors);
      for (size_t i = 0; i < names.size(); ++i) {
        const std::string label = trf(c, "Toolbar preset %d", int64_t(i + 1));
        // The edited slot's colour is noted before presetSwatch runs, since that call can change
        // the presets; it stays empty when no slot is being edited.
        const std::string before = st.editPreset >= 0 && size_t(st.editPreset) < names.size()
                                       ? names[size_t(st.editPreset)]
                                       : std::string();
        auto [e, replaced] = presetSwatch(c, t, palette, pr, label, int64_t(i), names[i],
                                          swatch(names[i]), int64_t(i) == st.editPreset);
        // After a replacement the palette is read again. If the edited slot now holds another
        // colour or is gone, the picker goes back to the pen's current colour, so that a commit
        // can't overwrite a colour the user didn't open. With slot 2 being edited, a swap of slots
        // 0 and 2 ends the edit, while a swap of 0 and 1 leaves it alone.
        if (replaced && st.editPreset >= 0) {
          const std::vector<std::string> now = palette.names(pr.p.PresetColors);
          if (size_t(st.editPreset) >= now.size() || now[size_t(st.editPreset)] != before) {
            st.newColor(current, swatch(current));
          }
        }
        if (e.Clicked()) {
          // newColor loads the picker first and the slot is marked afterwards, so the mark is what
          // remains. The colour is not set on the pen here.
          st.newColor(names[i], swatch(names[i]));
          st.editPreset = int64_t(i);
        }
      }
    });
    ui::Text(c, tr(c, "Tap to edit · Drag to swap")).FontSize(chrome::textSize(c, 11)).TextColor(t.TextMuted);
  });
}

// The "Saved colors" box, present while there are saved colours.
void savedPenColors(ui::Context& c, const ui::Theme& t, penTrayState& st, const penPrefs& pr,
                    const penPalette& palette, const std::string& current,
                    const swatchFunc& swatch, const setColorFunc& set) {
  if (pr.p.CustomColors.empty()) return;
  ui::Column(c).Gap(4).FillWidth().Children([&] {
    ui::Text(c, tr(c, "Saved colors")).FontSize(chrome::textSize(c, 12)).FontWeight(600).TextColor(t.TextMuted);
    ui::Row(c).FillWidth().Wrap().Gap(4).Children([&] {
      const size_t n = std::min(pr.p.CustomColors.size(), kMaxSavedColors);
      for (size_t i = 0; i < n; ++i) {
        // A copy, because the menu below keeps the text and removing a colour replaces the list it
        // came from.
        const std::string s = pr.p.CustomColors[i];
        ui::Element e = colorSwatch(c, t, "saved:" + s, trf(c, "Saved color %s", s), swatch(s),
                                    s == current)
                            .Drag(std::any(paletteColorDrag{"", s}))
                            .Cursor(kColorGrabCursor);
        if (e.Clicked()) {
          set(s);
          st.colors = false;
        }
        // Resolved here so that the menu carries a plain colour instead of swatch, which in
        // inkColorWell refers to the theme.
        const ui::Color fallback = swatch(s);
        penTrayState* sp = &st;
        // The copy of pr still writes to the same preferences, as its p is a reference; only the
        // tray state is reached through a pointer.
        e.ContextMenu([sp, pr, palette, current, set, s, fallback](ui::Menu& m) {
          if (m.Item(tr("Edit color")).Chosen()) {
            sp->newColor(s, fallback);
            sp->editColor = s;
          }
          if (m.Item(tr("Remove color")).Chosen()) {
            removePenColor(pr, s);
            sp->colors = false;
            // A pen using the removed colour keeps it if a preset has the same text. Otherwise it
            // takes the first preset, so that it is not left with a colour that no button shows;
            // this needs a palette with at least one name.
            if (s == current && !contains(palette.names(pr.p.PresetColors), s)) {
              set(palette.names(pr.p.PresetColors).front());
            }
          }
        });
      }
    });
  });
}

}  // namespace

// A 24 wide round button around a 16 wide disc, leaving 4 on each side for the hover fill and the
// selection ring. The label must already be translated, and the caller handles the click on the
// returned element.
ui::Element colorSwatch(ui::Context& c, const ui::Theme& t, const std::string& key,
                        const std::string& label, ui::Color colour, bool selected) {
  c.Key(key);
  ui::Element b = ui::ButtonBase(c)
                      .Size(24, 24)
                      .Radius(12)
                      .Shrink(0)
                      .Justify(ui::AlignCenter)
                      .AlignItems(ui::AlignCenter)
                      .Label(label)
                      .Tooltip(label)
                      .Selected(selected);
  // Set after Selected, which would fill the button with the accent.
  if (b.Pressed()) {
    b.Background(t.Text.Alpha(0.18f));
  } else if (b.Hovered()) {
    b.Background(t.Text.Alpha(0.09f));
  } else {
    b.Background(ui::Color{});
  }
  if (selected) b.Border(2, t.Accent);
  b.Children([&] { ui::Box(c).Size(16, 16).Radius(8).Background(colour); });
  return b;
}

// Unlike colorSwatch it translates the label itself and runs action on a click; an empty action is
// allowed.
ui::Element swatch(ui::Context& c, const ui::Theme& t, const std::string& key,
                   std::string_view label, bool selected, const std::function<void()>& action,
                   ui::Color colour) {
  ui::Element b = colorSwatch(c, t, key, tr(c, label), colour, selected);
  if (action && b.Clicked()) action();
  return b;
}

// Changes the colour of the current pen only. The save callback is optional here and in the
// functions below.
void setInkColor(const penPrefs& pr, const std::string& text) {
  pr.p.PenColors = setPenColor(pr.p.PenColors, currentInkPen(pr.p.InkPen), text);
  if (pr.save) pr.save();
}

// Saves colour in place of previous, or at the end of the list when previous is empty or no longer
// there. Returns the hex text that was stored, which the commit button then sets on the pen.
std::string savePenColor(const penPrefs& pr, std::string_view previous, ui::Color colour) {
  const std::string text = penColorHex(colour);
  std::vector<std::string> copy = pr.p.CustomColors;
  auto at = previous.empty() ? copy.end() : std::find(copy.begin(), copy.end(), previous);
  if (at != copy.end()) *at = text;
  else copy.push_back(text);
  std::vector<std::string> kept = normalizePenColors(copy);
  // Past the cap the oldest make room: the colour just saved stays, and the list saved is the
  // list the next start loads.
  for (auto it = kept.begin(); kept.size() > kMaxSavedColors;) {
    // Walks from the front, stepping over the new colour and erasing others until the list fits. A
    // full list with one colour appended thus loses its first entry, and an edited colour standing
    // first is skipped so that the second goes instead.
    if (*it == text) ++it;
    else it = kept.erase(it);
  }
  pr.p.CustomColors = std::move(kept);
  if (pr.save) pr.save();
  return text;
}

// Drops every entry equal to text and saves even if none matched. The new list is built apart, so
// text may point into the stored one: it is not read after the assignment.
void removePenColor(const penPrefs& pr, std::string_view text) {
  std::vector<std::string> copy;
  for (const std::string& s : pr.p.CustomColors) {
    if (s != text) copy.push_back(s);
  }
  pr.p.CustomColors = std::move(copy);
  if (pr.save) pr.save();
}

void penColorWell(ui::Context& c, const ui::Theme& t, penTrayState& st, const penPrefs& pr,
                  const penTrayPlace& place, const std::string& key, bool vertical,
                  const std::string& current, const swatchFunc& swatch,
                  const penPalette& palette, std::string_view labelFormat,
                  const setColorFunc& set) {
  // The saved colour being edited can be removed while the picker is open; without this the title
  // would go on naming an edit of a colour that is gone.
  if (!st.editColor.empty() && !contains(pr.p.CustomColors, st.editColor)) st.editColor.clear();
  const std::vector<std::string> names = palette.names(pr.p.PresetColors);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string label = trf(c, labelFormat, tr(c, names[i]));
    // Keyed by slot and not by colour, so a button keeps its identity when its preset is replaced.
    if (colorSwatch(c, t, fmt::format("{}-color-{}", key, i), label, swatch(names[i]),
                    names[i] == current)
            .Clicked()) {
      set(names[i]);
      st.colors = st.widths = false;
    }
  }
  ui::Element more = chrome::barButton(c, t, key + "-more-colors", "plus", tr(c, "More colors"),
                                       st.colors, [&] {
                                         // Loaded on closing as well as on opening, so an
                                         // unfinished edit doesn't come back the next time. The
                                         // width popover closes because both belong to the same
                                         // tray.
                                         st.newColor(current, swatch(current));
                                         st.colors = !st.colors;
                                         st.widths = false;
                                       })
                         .Size(28, 24);
  ui::PopoverBase(c, more, st.colors, [&](ui::Element panel) {
    stylePenPopover(c, t, panel, more, vertical, "Pen colors", place, &st.escaped);
    // Between 156 and 280 wide with 48 left free: a view 800 wide gives 280, one 300 wide gives
    // 252.
    float w = float(std::min(280.0, std::max(156.0, place.VW - 48)));
    if (vertical) {
      const ui::Rect a = more.Bounds();
      // Beside a column the popover must fit on the wider side of the button. In a view 300 wide
      // with the button at 20 and 28 wide, that side has 252, less 40 is 212, so the width drops
      // from 252 to 212. Below 156 the popover keeps its width and is centred over the button.
      const float room = std::max(a.X, float(place.VW) - a.X - a.W) - 40;
      if (room >= 156) {
        w = std::min(w, room);
      } else {
        panel.AttachTo(more, ui::AnchorCenter, ui::AnchorCenter).Margin(0);
      }
    }
    panel.Children([&] {
      ui::Scroll(c)
          .Width(w)
          .MaxHeight(float(std::max(80.0, place.VH - place.fullTop - 140)))
          .Label(tr(c, "Pen color choices"))
          .Children([&] {
            ui::Column(c).Gap(12).FillWidth().Children([&] {
              presetColors(c, t, st, pr, palette, current, swatch, w);
              savedPenColors(c, t, st, pr, palette, current, swatch, set);
              ui::Row(c).AlignItems(ui::AlignCenter).Gap(6).FillWidth().Children([&] {
                // A preset edit takes precedence over a saved colour, here as in the commit below.
                // Slots count from 0 and titles from 1, so slot 2 reads as preset 3.
                std::string title = st.editPreset >= 0 ? trf(c, "Edit preset %d", st.editPreset + 1)
                                    : !st.editColor.empty() ? tr(c, "Edit saved color")
                                                            : tr(c, "New color");
                ui::Text(c, title).FontSize(chrome::textSize(c, 13)).FontWeight(600).TextColor(t.Text).Grow(1);
                if (st.editPreset >= 0 || !st.editColor.empty()) {
                  c.Key("new-color");
                  if (ui::Button(c, tr(c, "New color")).Clicked()) st.newColor(current, swatch(current));
                }
              });
              c.Key("custom-pen-color");
              // The picker writes straight into st.color, which is why Cancel only has to close
              // the popover.
              penColorPicker(c, t, &st.color, w).Label(tr(c, "Custom pen color"));
            });
          });
      // Outside the scroll area, so Cancel and the commit button stay in view however long the
      // list is.
      ui::Row(c).Gap(8).Justify(ui::AlignEnd).FillWidth().Children([&] {
        c.Key("cancel");
        if (ui::Button(c, tr(c, "Cancel")).Clicked()) st.colors = false;
        const bool preset = st.editPreset >= 0;
        c.Key("commit");
        if (ui::PrimaryButton(c, tr(c, preset ? "Replace color" : "Save color")).Clicked()) {
          if (preset) {
            const std::string text = penColorHex(st.color);
            // Worked out from the names read before the replacement, when the slot still had its
            // old colour. If the pen was using that colour it follows the slot to the new one;
            // otherwise, or if replace reports false, the pen keeps its own.
            const bool wasCurrent = size_t(st.editPreset) < names.size() &&
                                    names[size_t(st.editPreset)] == current;
            if (palette.replace(pr, st.editPreset, text) && wasCurrent) set(text);
          } else {
            set(savePenColor(pr, st.editColor, st.color));
          }
          st.colors = false;
        }
      });
    });
  });
}

void inkColorWell(ui::Context& c, const ui::Theme& t, penTrayState& st, const penPrefs& pr,
                  const penTrayPlace& place, const std::string& key, bool vertical, bool paper) {
  const doc::PenKind pen = currentInkPen(pr.p.InkPen);
  // The marker keeps its usual swatch colours on paper too; the other pens show theirs as paper
  // ink.
  const bool paperInk = paper && pen != doc::PenKind::Marker;
  swatchFunc swatch = [&t, pen, paperInk](std::string_view text) {
    return paperInk ? ink::paperInk(t, text) : penSwatchColor(t, text, pen);
  };
  penColorWell(c, t, st, pr, place, key, vertical, penColorName(pr.p.PenColors, pen), swatch,
               paletteForPen(pen), "Ink %s", [pr](const std::string& s) { setInkColor(pr, s); });
}

// Brings stored preferences into range and into the spelling that the comparisons above expect.
// Values that can't be used are replaced by defaults and not reported.
void normalizePenPreferences(prefs::Preferences& p) {
  p.InkWidth = normalizePenWidth(p.InkWidth);
  p.EraserSize = normalizeEraserSize(p.EraserSize);
  if (p.EraserMode != "pixel") p.EraserMode = "object";
  bool known = false;
  for (const inkPenOption& o : inkPens()) known = known || o.kind.str() == p.InkPen;
  if (!known) p.InkPen.clear();
  // Built afresh from the known pens: each gets an entry, "ink" when its stored colour is absent
  // or unreadable, and entries for other kinds fall away.
  std::unordered_map<doc::PenKind, std::string> colours;
  for (const inkPenOption& o : inkPens()) {
    std::string text = "ink";
    if (auto it = p.PenColors.find(o.kind); it != p.PenColors.end()) {
      const std::string_view stored = vexo::base::TrimSpace(it->second);
      const auto [parsed, hex] = parsePenColor(stored);
      const bool marker = o.kind == doc::PenKind::Marker;
      if (hex) {
        // Hex text is rewritten in penColorHex's form, so equal colours become equal strings.
        // Names are kept once trimmed, the highlight names for the marker alone.
        text = penColorHex(parsed);
      } else if (std::find(inkColorNames.begin(), inkColorNames.end(), stored) != inkColorNames.end() ||
                 (marker && std::find(highlightColorNames.begin(), highlightColorNames.end(),
                                      stored) != highlightColorNames.end())) {
        text = std::string(stored);
      }
    }
    colours[o.kind] = std::move(text);
  }
  // Replaced only after the loop, because stored views the strings of the old map.
  p.PenColors = std::move(colours);
  p.CustomColors = normalizePenColors(p.CustomColors);
  if (p.CustomColors.size() > kMaxSavedColors) p.CustomColors.resize(kMaxSavedColors);
  p.PresetColors = normalizePresetColors(p.PresetColors);
  // A hex colour is rewritten like the pens' and a known highlight name stays; any other text
  // becomes the first highlight name.
  if (const auto [parsed, hex] = parsePenColor(p.HighlightColor); hex) {
    p.HighlightColor = penColorHex(parsed);
  } else if (std::find(highlightColorNames.begin(), highlightColorNames.end(), p.HighlightColor) ==
             highlightColorNames.end()) {
    p.HighlightColor = highlightColorNames.front();
  }
}

}  // namespace plenith::ink
