/*
 * Builds the page of default tools and document options over one preferences record, reached
 * through pr. A control shows the record's current value and writes a change back to it; the
 * pickers, sliders and menus then save through pr, while the switches save through
 * savePreferences. Some stored values are first mapped to one the page can offer, such as an
 * unknown pen kind or a fractional line spacing, and that mapping alone does not alter the record.
 * The sections are rebuilt on each pass, so a choice can add or remove a row, as the notebook
 * ruling does.
 */
#include "internal/settings/defaults.h"

#include <algorithm>
#include <cmath>

#include "internal/cards/cards.h"
#include "internal/ink/picker.h"
#include "internal/ink/pens.h"
#include "internal/ink/sizes.h"
#include "internal/ink/well.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "internal/settings/blocks.h"
#include "vexo/ui/api.h"

namespace plenith::settings {

namespace ui = vexo::ui;
using locale::tr;
using locale::trNoop;

namespace {

// These names are both what is stored in NoteColor and what is looked up for display; the label is
// derived from them.
const std::vector<std::string> kNoteColors = {"yellow", "blue", "green", "pink", "grey"};

// A colour name as its label: the first letter upper-cased ("#0f766e" stays as it is).
std::string colourLabel(std::string_view name) {
  // Just an ASCII lower-case first letter is changed: 'y' is 121, minus 97 plus 65 gives 89, 'Y',
  // so "yellow" becomes "Yellow". An empty name stays empty.
  std::string s(name);
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

// The default pen as the picker offers it: a stored "fountain", or any pen it does not offer,
// is the plain pen.
doc::PenKind currentPen(const prefs::Preferences& p) {
  // Compares the stored text with the offered kinds, so text that is no known pen at all needs no
  // separate parsing or error path.
  for (const ink::inkPenOption& o : ink::inkPenChoices()) {
    if (o.kind.str() == p.InkPen) return o.kind;
  }
  return doc::PenKind::Plain;
}

}  // namespace

// Draws one round button per name and hands the clicked name to choose; it stores nothing itself.
// The display function turns a name into the colour to paint, so the same code serves note colours
// and pen palettes.
void settingsColors(ui::Context& c, std::string_view prefix, const std::vector<std::string>& names,
                    std::string_view current,
                    const std::function<ui::Color(std::string_view)>& display,
                    const std::function<void(const std::string&)>& choose) {
  const ui::Theme& t = c.Theme();
  ui::ScrollHorizontal(c).MaxWidth(320).Children([&] {
    ui::Row(c).Gap(6).Children([&] {
      for (const std::string& name : names) {
        // The prefix keeps rows apart when they offer the same name: "yellow" under "pref-note"
        // gives "pref-note-yellow", under "pref-hi" it gives "pref-hi-yellow".
        c.Key(std::string(prefix) + "-" + name);
        const std::string label = tr(c, colourLabel(name));
        ui::Element b = ui::ButtonBase(c);
        b.Width(26).Height(26).Radius(13).Center().Label(label).Tooltip(label);
        // If the current colour is not among the names, no swatch gets the accent ring.
        if (name == current) b.Border(2, t.Accent);
        b.Children([&] {
          ui::Box(c).Width(18).Height(18).Radius(9).Background(display(name)).Border(
              1, t.Text.Alpha(0.12f));
        });
        // Unlike settingsMenu, a click on the colour already in use still calls choose, so it
        // stores and saves again.
        if (b.Clicked()) choose(name);
      }
    });
  });
}

void settingsWidths(ui::Context& c, const ui::Theme& t, const ink::penPrefs& pr) {
  // The slider works on InkWidth through the pointer, so the callback ignores the number it is
  // given and just saves.
  ink::penWidthSlider(c, t, "default-pen-width", &pr.p.InkWidth, [&pr](double) { pr.save(); });
}

void settingsDefaults(ui::Context& c, const ui::Theme& t, ink::paletteEditor& editor,
                      const ink::penPrefs& pr) {
  // A reference, not a copy: the edits below must land in the same record that pr saves.
  prefs::Preferences& p = pr.p;
  auto save = [&pr] { pr.save(); };
  ui::Column(c).Gap(18).Children([&] {
    settingsSection(c, trNoop("Notes"), {[&] {
                      settingsRow(c, trNoop("Colour"), [&] {
                        settingsColors(
                            c, "pref-note", kNoteColors, p.NoteColor,
                            [](std::string_view n) { return cards::stickyColor(n); },
                            [&](const std::string& n) {
                              p.NoteColor = n;
                              save();
                            });
                      });
                    }});

    // The pen is worked out once, so the palette and the selected colour agree. With "fountain"
    // stored, both are those of the plain pen, while the record keeps "fountain" until the user
    // picks something.
    const doc::PenKind pen = currentPen(p);
    const ink::penPalette palette = ink::paletteForPen(pen);
    // A pen with no stored colour, or an empty one, is shown with "ink" selected; this does not
    // write an entry to PenColors.
    std::string penColour = "ink";
    if (auto it = p.PenColors.find(pen); it != p.PenColors.end() && !it->second.empty()) {
      penColour = it->second;
    }
    settingsSectionAction(
        c, trNoop("Pen"),
        [&] {
          if (settingsButton(c, trNoop("Edit Preset Colors"))) {
            editor.open = true;
            // The click only sets a flag, so a further frame is requested to let the open editor
            // appear.
            c.Invalidate();
          }
        },
        {[&] {
           settingsRow(c, trNoop("笔型"), [&] {
             // The picker receives the stored text itself rather than the mapped pen, so a kind
             // that is not offered reaches it unchanged.
             ink::inkPenPicker(c, t, "pref-pen-kind", trNoop("Default pen type"), p.InkPen,
                               [&](const doc::PenKind& k) {
                                 p.InkPen = k.str();
                                 save();
                               });
           });
         },
         [&] {
           settingsRow(c, trNoop("Colour"), [&] {
             settingsColors(
                 c, "pref-ink", ink::availablePenColors(palette, p), penColour,
                 [&](std::string_view n) { return palette.swatch(t, n); },
                 [&](const std::string& n) {
                   // setInkColor stores the default pen's colour: make the shown pen the
                   // default one first when a stored kind is not offered.
                   p.InkPen = pen.str();
                   ink::setInkColor(pr, n);
                 });
           });
         },
         [&] { settingsRow(c, trNoop("Width"), [&] { settingsWidths(c, t, pr); }); }});

    settingsSection(c, trNoop("Highlighter"), {[&] {
                      settingsRow(c, trNoop("Colour"), [&] {
                        const ink::penPalette hi = ink::penPalette::Highlight;
                        settingsColors(
                            c, "pref-hi", ink::availablePenColors(hi, p), p.HighlightColor,
                            [&](std::string_view n) { return hi.swatch(t, n); },
                            [&](const std::string& n) {
                              p.HighlightColor = n;
                              save();
                            });
                      });
                    }});

    settingsSection(
        c, trNoop("Eraser"),
        {[&] {
           settingsRow(c, trNoop("Erase by"), [&] {
             // Anything stored other than "pixel", including an empty or unknown mode, counts as
             // "object", so the menu has a label to show.
             std::string mode = p.EraserMode == "pixel" ? "pixel" : "object";
             settingsMenu(c, trNoop("Erase by"), mode,
                          {{"object", trNoop("Object")}, {"pixel", trNoop("Pixel")}}, [&] {
                            p.EraserMode = mode;
                            save();
                          });
           });
         },
         [&] {
           settingsRow(c, trNoop("Eraser size"), [&] {
             ink::eraserSizeSlider(c, t, "pref-eraser-size", &p.EraserSize,
                                   [&](double) { save(); });
           });
         }});

    settingsSection(
        c, trNoop("PDF"),
        {[&] {
           settingsRow(c, trNoop("Open PDF cards"), [&] {
             // The menu writes straight into the record here, so save alone is enough as its
             // changed callback.
             settingsMenu(c, trNoop("Open PDF cards"), p.PDFOpen,
                          {{"canvas", trNoop("On the Canvas")}, {"full", trNoop("Full Screen")}},
                          save);
           });
         },
         [&] {
           settingsRow(c, trNoop("Initial zoom"), [&] {
             settingsMenu(c, trNoop("Initial zoom"), p.PDFZoom,
                          {{"fit-width", trNoop("Fit Width")},
                           {"fit-page", trNoop("Fit Page")},
                           {"actual", trNoop("Actual Size")}},
                          save);
           });
         },
         [&] {
           // The switch saves by itself through savePreferences, so no callback is passed.
           settingsRow(c, trNoop("Show PDF Tools"),
                       [&] { settingsSwitch(c, trNoop("Show PDF Tools"), p.PDFTools); });
         }});

    settingsSection(
        c, trNoop("Markdown"),
        {[&] {
           settingsRow(c, trNoop("Line numbers"),
                       [&] { settingsSwitch(c, trNoop("Line numbers"), p.MarkdownLineNumbers); });
         },
         [&] {
           settingsRow(c, trNoop("Show formatting toolbar"), [&] {
             settingsVisibilitySwitch(c, trNoop("Show formatting toolbar"),
                                      p.MarkdownToolbarHidden);
           });
         },
         [&] {
           settingsRow(c, trNoop("Immersive Markdown editing"), [&] {
             settingsSwitch(c, trNoop("Immersive Markdown editing"), p.MarkdownImmersive);
           });
         }});

    // Kept in a vector instead of a fixed list because the line spacing row is not present for
    // every ruling.
    std::vector<settingsBuilder> notebook = {
        [&] {
          settingsRow(c, trNoop("Paper"), [&] {
            settingsMenu(c, trNoop("Paper"), p.NotebookPaper,
                         {{"a4", trNoop("A4")}, {"letter", trNoop("Letter")}}, save);
          });
        },
        [&] {
          settingsRow(c, trNoop("Ruling"), [&] {
            settingsMenu(c, trNoop("Ruling"), p.NotebookRuling,
                         {{"lined", trNoop("Lined")},
                          {"grid", trNoop("Grid")},
                          {"dots", trNoop("Dotted")},
                          {"blank", trNoop("Blank")}},
                         save);
          });
        }};
    // Blank paper has no lines to space. The row is left out rather than drawn empty, which would
    // leave a stray divider; NotebookSpacing keeps its value and shows again with another ruling.
    if (p.NotebookRuling != "blank") {
      notebook.push_back([&] {
        settingsRow(c, trNoop("Line spacing"), [&] {
          // Menu options are text, so the number is cut to a whole one: 24.9 becomes "24" and
          // shows Narrow, NaN or infinity becomes "0" and shows Automatic, and 28 matches no
          // option, leaving the label empty.
          std::string spacing = std::to_string(int64_t(std::trunc(
              std::isfinite(p.NotebookSpacing) ? p.NotebookSpacing : 0)));
          settingsMenu(c, trNoop("Line spacing"), spacing,
                       {{"0", trNoop("Automatic")},
                        {"24", trNoop("Narrow")},
                        {"32", trNoop("Standard")},
                        {"40", trNoop("Wide")}},
                       [&] {
                         // The text is one of the four option names at this point, so std::stod
                         // can parse it: "32" is stored as 32.0.
                         p.NotebookSpacing = std::stod(spacing);
                         save();
                       });
        });
      });
    }
    // Added after the optional row so that this switch stays last with or without it.
    notebook.push_back([&] {
      settingsRow(c, trNoop("Show Notebook Tools"), [&] {
        settingsVisibilitySwitch(c, trNoop("Show Notebook Tools"), p.NotebookToolsHidden);
      });
    });
    settingsSection(c, trNoop("Notebook"), notebook);
  });
}

}  // namespace plenith::settings
