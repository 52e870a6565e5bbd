/*
 * Keeps each palette as a list of colour texts, with a palette stored only while it differs from
 * its defaults. Edits from a drop or from the editor's popover go through penPalette::replace,
 * which works on copies and hands the whole new map to savePresetColors; that function alone
 * assigns the stored map and calls save. The views are rebuilt from the preferences, so after a
 * change they ask for another build with Invalidate. Between builds the editor keeps only which
 * slot is being edited, the draft colour and whether the popover is open.
 */
#include "internal/ink/presets.h"

#include <algorithm>

#include "internal/chrome/textsize.h"
#include "internal/ink/color.h"
#include "internal/ink/colorpicker.h"
#include "internal/ink/tables.h"
#include "internal/locale/locale.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"
#include "vexo/ui/overlay.h"
#include "vexo/ui/path.h"

namespace plenith::ink {

namespace ui = vexo::ui;
using locale::tr;
using locale::trf;

namespace {

struct defaultSlots {
  std::vector<std::string> ink, marker, highlight;
};

// Built on the first call and kept until the program ends, because defaults() returns spans into
// these vectors. The texts are copied into strings so that they can be compared with and copied
// into stored slots directly.
const defaultSlots& slotDefaults() {
  static const defaultSlots d = [] {
    defaultSlots s;
    for (std::string_view n : inkPaletteDefaults()) s.ink.emplace_back(n);
    s.marker = {"yellow", "green", "blue", "pink", "orange", "ink", "red", "purple"};
    for (std::string_view n : highlightPaletteDefaults()) s.highlight.emplace_back(n);
    return s;
  }();
  return d;
}

// The text with its first character upper-cased, as colour names are shown.
std::string capitalised(std::string s) {
  // Only an ASCII letter from a to z changes. "red" becomes "Red", while "#0f766e" and a text that
  // starts with a multi-byte character stay as they are.
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

// The padlock drawn over a fixed slot's swatch.
void paintPadlock(ui::Painter& p, ui::Rect r, ui::Color surface, ui::Color muted) {
  // The padlock's centre lies 7 in from the right and bottom edges. On a 28 by 28 swatch at the
  // origin that is (21, 21), with the backing disc from 15 to 27. The disc is filled first so that
  // the lock stays readable on top of the swatch's colour.
  const float cx = r.X + r.W - 7, cy = r.Y + r.H - 7;
  p.Fill({cx - 6, cy - 6, 12, 12}, surface, 6);
  ui::Path shackle;
  shackle.MoveTo(cx - 2, cy).LineTo(cx - 2, cy - 2).QuadTo(cx, cy - 6, cx + 2, cy - 2).LineTo(cx + 2, cy);
  p.StrokePath(shackle, 1, muted);
  p.Fill({cx - 3, cy - 1, 6, 5}, muted, 1);
}

}  // namespace

std::span<const std::string> penPalette::defaults() const {
  const defaultSlots& d = slotDefaults();
  if (*this == Ink) return d.ink;
  if (*this == Marker) return d.marker;
  if (*this == Highlight) return d.highlight;
  // The empty span is how other code recognises an unknown palette: normalizePresetColors skips
  // it, and with nothing stored replace finds no slot in range.
  return {};
}

std::vector<std::string> penPalette::names(const presetMap& stored) const {
  // A stored list is returned as it stands, neither checked nor filled up to the default length.
  // Callers must therefore use the size of the result and not assume eight slots;
  // normalizePresetColors is what brings stored lists to full length.
  if (auto it = stored.find(str()); it != stored.end()) return it->second;
  auto d = defaults();
  return {d.begin(), d.end()};
}

bool penPalette::slotLocked(int64_t slot) const {
  return slot == 0 && (*this == Ink || *this == Highlight);
}

ui::Color penPalette::swatch(const ui::Theme& t, std::string_view text) const {
  if (*this == Marker) return penSwatchColor(t, text, doc::PenKind::Marker);
  if (*this == Highlight) return highlightColor(text);
  return inkColor(t, text);
}

bool penPalette::replace(const penPrefs& pr, int64_t i, const std::string& text) const {
  std::vector<std::string> l = names(pr.p.PresetColors);
  // The range is tested first because the later tests index the list with i. An unchanged slot
  // counts as a refusal, so it causes no save.
  if (i < 0 || i >= int64_t(l.size()) || slotLocked(i) || l[size_t(i)] == text) return false;
  auto found = std::find(l.begin(), l.end(), text);
  // The text already stands in the locked slot 0, and swapping would move it out. For Ink, putting
  // "ink" into slot 3 ends here. An empty list can't get this far, as no i is in range for it.
  if (found == l.begin() && slotLocked(0)) return false;
  // The old text of slot i must move to the other slot before it is overwritten below. With the
  // default Marker slots, putting "ink" into slot 0 writes "yellow" to slot 5 and then "ink" to
  // slot 0. A text found nowhere just replaces slot i.
  if (found != l.end()) *found = l[size_t(i)];
  l[size_t(i)] = text;
  presetMap copy = pr.p.PresetColors;
  auto d = defaults();
  // The comparison with both end iterators also compares lengths, so a shorter stored list never
  // counts as the defaults. Erasing the entry keeps the rule that only changed palettes are
  // stored, on which the editor's Restore Presets button depends.
  if (std::equal(l.begin(), l.end(), d.begin(), d.end())) copy.erase(str());
  else copy[str()] = std::move(l);
  savePresetColors(pr, std::move(copy));
  return true;
}

penPalette paletteForPen(const doc::PenKind& pen) {
  return pen == doc::PenKind::Marker ? penPalette::Marker : penPalette::Ink;
}

presetMap normalizePresetColors(const presetMap& stored) {
  presetMap out;
  for (const auto& [name, list] : stored) {
    const penPalette palette(name);
    auto d = palette.defaults();
    if (d.empty()) continue;
    std::vector<std::string> slots(d.begin(), d.end());
    // The shorter length bounds the loop: extra stored entries are ignored, and slots without an
    // entry keep the default copied above.
    for (size_t i = 0; i < std::min(slots.size(), list.size()); ++i) {
      const auto [colour, hex] = parsePenColor(vexo::base::TrimSpace(list[i]));
      // A hexadecimal text is rewritten in one canonical form, so " #FFF " becomes "#ffffff" and
      // later comparisons by text work. Any other text must be one of this palette's own defaults,
      // though not necessarily that of slot i; otherwise the slot's default stays.
      if (hex) slots[i] = penColorHex(colour);
      else if (std::find(d.begin(), d.end(), list[i]) != d.end()) slots[i] = list[i];
    }
    // Done after the loop, which may have written slot 0 like any other. A stored "ink" list of
    // "red" and " #FFF " thus ends with "ink" in slot 0 and "#ffffff" in slot 1.
    if (palette.slotLocked(0)) slots[0] = d[0];
    if (!std::equal(slots.begin(), slots.end(), d.begin(), d.end())) out[name] = std::move(slots);
  }
  return out;
}

void savePresetColors(const penPrefs& pr, presetMap presets) {
  // Assigned before save runs, since save writes the preferences as they are then. An empty save
  // is allowed and leaves the change in memory only.
  pr.p.PresetColors = std::move(presets);
  if (pr.save) pr.save();
}

std::vector<std::string> availablePenColors(const penPalette& palette, const prefs::Preferences& p) {
  std::vector<std::string> out = palette.names(p.PresetColors);
  const size_t n = out.size();
  for (const std::string& c : p.CustomColors) {
    // Only the first n entries, the palette's own slots, are searched. The iterators are taken
    // anew in each round because push_back may move the vector's storage.
    if (std::find(out.begin(), out.begin() + ptrdiff_t(n), c) == out.begin() + ptrdiff_t(n)) {
      out.push_back(c);
    }
  }
  return out;
}

ui::Element paletteSwatch(ui::Context& c, const ui::Theme& t, const std::string& key,
                          std::string_view label, std::string_view tooltip, ui::Color colour) {
  c.Key(key);
  ui::Element b = ui::ButtonBase(c)
                      .Size(28, 28)
                      .Radius(14)
                      .Shrink(0)
                      .Justify(ui::AlignCenter)
                      .AlignItems(ui::AlignCenter)
                      .Label(tr(c, label))
                      .Tooltip(tr(c, tooltip));
  if (b.Hovered()) b.Background(t.Text.Alpha(0.09f));
  b.Draw([colour](ui::Painter& p, ui::Rect r) {
    ui::Path dot;
    // The dot's radius of 10 leaves room inside the 28 wide button for the ring of radius 13 that
    // presetSwatch draws around it.
    dot.Circle(r.X + r.W / 2, r.Y + r.H / 2, 10);
    p.FillPath(dot, colour);
  });
  return b;
}

std::pair<ui::Element, bool> presetSwatch(ui::Context& c, const ui::Theme& t,
                                          const penPalette& palette, const penPrefs& pr,
                                          const std::string& label, int64_t i,
                                          const std::string& text, ui::Color colour,
                                          bool selected) {
  // A locked slot returns before any drag or drop is set up, so its colour can be neither dragged
  // away nor replaced by a drop.
  if (palette.slotLocked(i)) {
    const char* tip = palette == penPalette::Ink ? "Fixed preset · Adapts to the theme"
                                                 : "Fixed preset";
    ui::Element e = paletteSwatch(c, t, label, label, tip, colour).Disabled(true);
    const ui::Color surface = t.Surface, muted = t.TextMuted;
    e.DrawOver([surface, muted](ui::Painter& p, ui::Rect r) { paintPadlock(p, r, surface, muted); });
    return {e, false};
  }
  ui::Element e = paletteSwatch(c, t, label, label, capitalised(text), colour)
                      .Drag(std::any(paletteColorDrag{palette.str(), text}))
                      .Cursor(kColorGrabCursor)
                      .Selected(selected);
  // An empty kind marks a saved colour, which any palette accepts; a preset is accepted only by
  // its own palette. The comparison of texts rules out dropping a swatch on itself. Hover feedback
  // and the drop share this test, so a swatch lights up only for a colour it would consider.
  auto candidate = [&](const paletteColorDrag& d) {
    return (d.kind.empty() || d.kind == palette.str()) && d.name != text;
  };
  const auto [over, isOver] = ui::DragOver<paletteColorDrag>(e);
  const bool hovering = isOver && candidate(over);
  if (hovering) e.Background(t.Accent.Alpha(0.16f));
  if (selected || hovering) {
    const ui::Color accent = t.Accent;
    e.DrawOver([accent](ui::Painter& p, ui::Rect r) {
      ui::Path ring;
      ring.Circle(r.X + r.W / 2, r.Y + r.H / 2, 13);
      p.StrokePath(ring, 2, accent);
    });
  }
  const auto [dropped, isDropped] = ui::Drop<paletteColorDrag>(e);
  // replace runs only for an accepted drop and has the last word: it still refuses a swap with a
  // locked slot, and then nothing is redrawn or reported as replaced.
  if (isDropped && candidate(dropped) && palette.replace(pr, i, dropped.name)) {
    c.Services().Invalidate();
    return {e, true};
  }
  return {e, false};
}

void paletteEditor::view(ui::Context& c, const ui::Theme& t, const penPrefs& pr) {
  ui::Column(c).FillWidth().Gap(12).Children([&] {
    ui::Row(c).AlignItems(ui::AlignCenter).Gap(8).Children([&] {
      c.Key("back-to-defaults");
      // The reset clears open along with the slot, the draft colour and the popover state. The
      // rest of this build still runs, on the cleared record.
      if (ui::Button(c, tr(c, "Back to Defaults")).Clicked()) {
        *this = {};
        c.Services().Invalidate();
      }
      ui::Text(c, tr(c, "Preset Colors")).FontSize(chrome::textSize(c, 15)).FontWeight(600).Grow(1).TextColor(t.Text);
      if (!pr.p.PresetColors.empty()) {
        c.Key("restore-presets");
        if (ui::Button(c, tr(c, "Restore Presets")).Clicked()) {
          // Closes the popover too, as the slot it was opened for is about to get another text.
          editing = false;
          savePresetColors(pr, {});
          c.Services().Invalidate();
        }
      }
    });
    // A stand-in for the settings window's section and rows until the settings pages land.
    auto section = [&](std::string_view title, ui::FuncRef body) {
      ui::Column(c).FillWidth().Gap(6).Children([&] {
        ui::Text(c, tr(c, title)).FontSize(chrome::textSize(c, 13)).FontWeight(600).TextColor(t.TextMuted);
        ui::Column(c).FillWidth().Gap(4).Radius(10).Background(t.Text.Alpha(0.045f)).Children(body);
      });
    };
    section("Toolbar Colors", [&] {
      struct row {
        std::string_view label;
        const penPalette& palette;
      };
      for (const row& r : {row{"Pen", penPalette::Ink}, row{"Marker", penPalette::Marker},
                           row{"PDF Highlighter", penPalette::Highlight}}) {
        ui::Row(c).FillWidth().AlignItems(ui::AlignCenter).Gap(8).Padding(6, 10).Children([&] {
          ui::Text(c, tr(c, r.label)).FontSize(chrome::textSize(c, 13)).Grow(1).TextColor(t.Text);
          ui::Row(c).Gap(2).Children([&] {
            // A copy, because a drop handled by presetSwatch replaces the stored lists while this
            // loop runs. The remaining swatches of this build still show the old texts; the build
            // requested by Invalidate shows the new ones.
            const std::vector<std::string> names = r.palette.names(pr.p.PresetColors);
            for (size_t i = 0; i < names.size(); ++i) {
              // Numbered from 1 for the reader, so "Marker preset 4" is slot 3. The label also
              // serves as the swatch's key and therefore has to differ between swatches.
              const std::string label = trf(c, "%[1]s preset %[2]d", tr(c, r.label), int64_t(i + 1));
              const ui::Color colour = r.palette.swatch(t, names[i]);
              auto [e, replaced] =
                  presetSwatch(c, t, r.palette, pr, label, int64_t(i), names[i], colour, false);
              if (e.Clicked()) {
                kind = r.palette;
                slot = int64_t(i);
                const auto [parsed, hex] = parsePenColor(names[i]);
                // A hexadecimal slot loads its parsed colour. A named one has no such value, so
                // the draft takes the colour shown for it, made fully opaque.
                color = hex ? parsed : ui::Color{colour.R, colour.G, colour.B, 255, {}};
                editing = true;
              }
              // At most one swatch matches, and it becomes the popover's anchor. The test follows
              // the click handling so that a click opens the popover at the new slot in the same
              // build.
              if (kind == r.palette && slot == int64_t(i)) picker(c, t, pr, e);
            }
          });
        });
      }
    });
    section("Saved Colors", [&] {
      ui::Column(c).Padding(6, 10).Gap(8).FillWidth().Children([&] {
        if (pr.p.CustomColors.empty()) {
          ui::Text(c, tr(c, "Click a preset to edit its color, or drag presets to swap them. "
                            "Save new colors from the pen toolbar."))
              .FontSize(chrome::textSize(c, 12))
              .TextColor(t.TextMuted);
          return;
        }
        c.Key("saved-palette-colors");
        ui::ScrollHorizontal(c).Row().FillWidth().Gap(6).Children([&] {
          for (const std::string& s : pr.p.CustomColors) {
            // The empty kind lets a saved colour be dropped on a preset of any palette.
            paletteSwatch(c, t, "saved:" + s, trf(c, "Saved color %s", s), s, parsePenColor(s).first)
                .Drag(std::any(paletteColorDrag{"", s}));
          }
        });
        ui::Text(c, tr(c, "Drag a saved color onto a preset to replace it, or click a preset to "
                          "edit it."))
            .FontSize(chrome::textSize(c, 12))
            .TextColor(t.TextMuted);
      });
    });
  });
}

void paletteEditor::picker(ui::Context& c, const ui::Theme& t, const penPrefs& pr, ui::Element anchor) {
  ui::PopoverBase(c, anchor, editing, [&](ui::Element panel) {
    panel.Padding(12).Gap(8).Radius(12).Background(t.Surface).Border(1, t.Border).Label(
        tr(c, "Edit preset color"));
    panel.Children([&] {
      ui::Scroll(c).Width(240).MaxHeight(260).Children([&] {
        c.Key("preset-color");
        // The picker edits the draft in color, not the preferences. Cancel can therefore simply
        // close the popover, and the next click on a preset loads the draft afresh.
        penColorPicker(c, t, &color, 240).Label(tr(c, "Preset color"));
      });
      ui::Row(c).Gap(8).Justify(ui::AlignEnd).Children([&] {
        c.Key("cancel");
        if (ui::Button(c, tr(c, "Cancel")).Clicked()) editing = false;
        c.Key("replace");
        if (ui::PrimaryButton(c, tr(c, "Replace color")).Clicked()) {
          // The swap rule holds here as well: a colour whose hexadecimal text stands in another
          // slot trades places with this one. The popover closes whether or not replace accepted
          // the text.
          kind.replace(pr, slot, penColorHex(color));
          editing = false;
          c.Services().Invalidate();
        }
      });
    });
  });
}

}  // namespace plenith::ink
