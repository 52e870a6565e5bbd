/*
 * Draws the settings controls frame by frame: a call builds its elements and reads the input on
 * them in the same pass, so there is no stored control state here. Sections run their row
 * builders, and a row runs its control builder inside a right-aligned box. A switch writes its
 * flip into the preference and then calls savePreferences, while a menu writes the value and
 * leaves saving to its changed callback. Titles and labels arrive in English and are translated
 * here, so keys made from them do not vary with the language.
 */
#include "internal/settings/blocks.h"

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/log.h"
#include "vexo/ui/api.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/widgets.h"

namespace plenith::settings {

namespace ui = vexo::ui;
using locale::tr;

void savePreferences() {
  // Callers get no result back, so a switch stays flipped even when the write failed.
  if (auto r = prefs::SavePreferences(); !r) {
    vexo::base::Log("plenith: settings: {}", r.error());
  }
}

void settingsSectionAction(ui::Context& c, std::string_view title,
                           const std::optional<settingsBuilder>& action,
                           const std::vector<settingsBuilder>& rows) {
  const ui::Theme& t = c.Theme();
  ui::Column(c).Gap(8).Children([&] {
    ui::Row(c).FillWidth().PaddingY(0).PaddingX(4).AlignItems(ui::AlignCenter).Children([&] {
      ui::Text(c, tr(c, title)).FontSize(chrome::textSize(c, 13)).FontWeight(600).TextColor(t.Text).Grow(1);
      if (action) (*action)();
    });
    ui::Column(c)
        .Radius(8)
        .Background(t.Text.Alpha(0.045f))
        .Border(1, t.Border.Alpha(0.35f))
        .Children([&] {
          for (size_t i = 0; i < rows.size(); ++i) {
            // The divider goes before a row, not after it, so three rows give two dividers. A row
            // that draws nothing would still get one, so leave an unwanted row out of the vector,
            // as settingsDefaults does with the line spacing.
            if (i > 0) ui::Box(c).Height(1).MarginY(0).MarginX(10).Background(t.Border.Alpha(0.7f));
            rows[i]();
          }
        });
  });
}

void settingsSection(ui::Context& c, std::string_view title,
                     const std::vector<settingsBuilder>& rows) {
  settingsSectionAction(c, title, std::nullopt, rows);
}

void settingsRow(ui::Context& c, std::string_view title, const settingsBuilder& control) {
  const ui::Theme& t = c.Theme();
  ui::Row(c).MinHeight(38).PaddingY(6).PaddingX(10).Gap(12).AlignItems(ui::AlignCenter).Children(
      [&] {
        // Capping the title at half the width keeps room for the control when a translation is
        // long.
        ui::Text(c, tr(c, title)).FontSize(chrome::textSize(c, 13)).TextColor(t.Text).MaxWidthPercent(50).Shrink(1);
        ui::Row(c)
            .Grow(1)
            .Shrink(1)
            .Gap(8)
            .Justify(ui::AlignEnd)
            .AlignItems(ui::AlignCenter)
            .Children(control);
      });
}

void settingsMenu(ui::Context& c, std::string_view title, std::string& value,
                  const std::vector<settingsOption>& options,
                  const std::function<void()>& changed) {
  const ui::Theme& t = c.Theme();
  std::string label;
  for (const settingsOption& o : options) {
    // With no matching option the label stays empty and the button shows just its arrows; if two
    // options share a name, the last one gives the label.
    if (o.name == value) label = o.label;
  }
  c.Key("pref-menu:" + std::string(title));
  ui::Element b = ui::ButtonBase(c);
  b.Height(24)
      .Padding(0, 3, 0, 8)
      .Radius(6)
      .Gap(5)
      .AlignItems(ui::AlignCenter)
      .Shrink(0)
      .Label(tr(c, title));
  if (b.Hovered() || b.Pressed()) b.Background(t.Text.Alpha(0.06f));
  b.Menu([&c, &value, options, changed](ui::Menu& m) {
    for (const settingsOption& o : options) {
      // Choosing the option that is already current is dropped here, so it triggers neither a
      // store nor a save.
      if (m.Item(tr(c, o.label)).Radio(o.name == value).Chosen() && o.name != value) {
        // Store before calling changed, because the callback saves or reads the new value.
        value = o.name;
        if (changed) changed();
      }
    }
  });
  b.Children([&] {
    ui::Text(c, tr(c, label)).FontSize(chrome::textSize(c, 13)).TextColor(t.Text).NoWrap();
    ui::Box(c).Width(15).Height(18).Radius(4).Background(t.Text.Alpha(0.08f)).Center().Children(
        [&] {
          if (auto svg = chrome::icon("chevrons-up-down")) {
            ui::Icon(c, svg).FontSize(11).TextColor(t.Text);
          }
        });
  });
}

void settingsSwitch(ui::Context& c, std::string_view title, bool& value) {
  if (ui::Switch(c, value).Label(tr(c, title)).Changed()) savePreferences();
}

void settingsVisibilitySwitch(ui::Context& c, std::string_view title, bool& hidden) {
  // The record holds the opposite of what the switch shows, so the switch works on a local copy:
  // hidden false gives shown true, a flip makes shown false, and hidden becomes true.
  bool shown = !hidden;
  if (ui::Switch(c, shown).Label(tr(c, title)).Changed()) {
    hidden = !shown;
    savePreferences();
  }
}

void settingsBlockSwitch(ui::Context& c, std::string_view kind, std::string_view label) {
  c.Key("pref-block:" + std::string(kind));
  // This is a copy, so the flip has to be carried back into the record by kind below. A kind other
  // than these three changes no field, yet the save still runs.
  bool on = prefs::BlockCreationEnabled(kind);
  if (ui::Switch(c, on).Label(locale::trf(c, "Enable %s", tr(c, label))).Changed()) {
    prefs::BlockPreferences& b = prefs::Current().Blocks;
    if (kind == "code") b.Code = on;
    if (kind == "diagram") b.Diagram = on;
    if (kind == "formula") b.Formula = on;
    savePreferences();
  }
}

bool settingsButton(ui::Context& c, std::string_view label) {
  const ui::Theme& t = c.Theme();
  // The label is the key, so a button whose label changes, such as "Connect iCloud" turning into
  // "Check iCloud Account", also changes its key.
  c.Key("pref-button:" + std::string(label));
  ui::Element b = ui::ButtonBase(c);
  b.Height(24)
      .PaddingY(0)
      .PaddingX(10)
      .Radius(6)
      .Shrink(0)
      .AlignItems(ui::AlignCenter)
      .Label(tr(c, label))
      .Background(b.Pressed() ? t.Text.Alpha(0.08f) : t.Background)
      .Border(1, t.Border)
      .Shadow(0, 1, 2, 0, ui::Color{0, 0, 0, 15});
  b.Children([&] { ui::Text(c, tr(c, label)).FontSize(chrome::textSize(c, 13)).TextColor(t.Text).NoWrap(); });
  return b.Clicked();
}

}  // namespace plenith::settings
