// The settings window's view: see settings.h.
#include "internal/settings/settings.h"

#include <algorithm>
#include <memory>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/ink/presets.h"
#include "internal/ink/tables.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "internal/settings/defaults.h"
#include "internal/settings/shortcuts.h"
#include "internal/settings/sync.h"
#include "vexo/app/app.h"
#include "vexo/i18n/cldr.h"
#include "vexo/ui/api.h"
#include "vexo/ui/controls.h"
#include "vexo/ui/icon.h"

namespace plenith::settings {

namespace ui = vexo::ui;
using locale::tr;
using locale::trNoop;

namespace {

// Settings of the build: where the About page sends mail and points for its policies.
constexpr std::string_view kSupportEmail = "support@vellumor.app";
constexpr std::string_view kSiteHost = "vellumor.app";

// The first string is what the preference stores, the second is the catalog key shown in the menu.
// Both toolbar menus on the General page share this list, and callers that choose by index rely on
// its order: index 2 is "left".
const std::vector<settingsOption> kEdges = {{"bottom", trNoop("Bottom (Horizontal)")},
                                            {"top", trNoop("Top (Horizontal)")},
                                            {"left", trNoop("Left (Vertical)")},
                                            {"right", trNoop("Right (Vertical)")}};

// What one view function keeps across frames.
struct viewState {
  // Filled once by SettingsView and not rebuilt, so the set of tabs is fixed for the life of the
  // view function.
  std::vector<settingsTab> tabs;
  // An index into tabs. settingsTabs takes it by reference, and the view clamps it before
  // indexing.
  int selected = 0;
  // Kept here, not in the page, so an open palette editor is still open after a visit to another
  // tab.
  ink::paletteEditor editor;
  SyncSettings sync;
  syncSettingsView syncPage;  // refers to sync
  // Empty when the host passed no about action; the About page then draws no update button.
  Action checkForUpdates;
  Appliers apply;
};

// Draws the tab strip, at most w wide and centred, and passes selected by reference to TabsBase,
// which drives the selection.
void settingsTabs(ui::Context& c, int& selected, const ui::Theme& t,
                  const std::vector<settingsTab>& tabs) {
  const float w = std::max(c.Size().first - 12, 1.0f);
  const int n = int(tabs.size());
  // An equal share of the width after the n - 1 gaps of 2, capped at 64. With four tabs, w = 548
  // gives 135.5, so 64 applies; w = 188 gives 45.5, and the strip still fits. The 2 must match the
  // Gap below.
  const float minW = std::min((w - 2 * float(n - 1)) / float(n), 64.0f);
  ui::TabsParts parts = ui::TabsBase(c, selected, n);
  parts.List.MaxWidth(w).Gap(2).Justify(ui::AlignCenter).Children([&] {
    for (int i = 0; i < n; ++i) {
      const bool on = i == selected;
      const ui::Color ink = on ? t.Accent : t.TextMuted;
      ui::Element tab = parts.Tab(i);
      tab.MinWidth(minW)
          .Shrink(1)
          .PaddingX(6)
          .Height(44)
          .Radius(7)
          .Label(tr(c, tabs[size_t(i)].name))
          .Center();
      // The selected tab keeps its stronger tint under the pointer; only the others get the hover
      // tint.
      if (on) {
        tab.Background(t.Text.Alpha(0.07f));
      } else if (tab.Hovered()) {
        tab.Background(t.Text.Alpha(0.04f));
      }
      tab.Children([&] {
        ui::Column(c).Gap(3).AlignItems(ui::AlignCenter).Shrink(1).Children([&] {
          // An icon name that yields nothing leaves the tab with its text alone.
          if (auto svg = chrome::icon(tabs[size_t(i)].face)) {
            ui::Icon(c, svg).FontSize(18).TextColor(ink);
          }
          ui::Text(c, tr(c, tabs[size_t(i)].name)).FontSize(chrome::textSize(c, 11)).TextColor(ink).NoWrap().Ellipsis("…");
        });
      });
    }
  });
}

}  // namespace

// The names are more than labels: SettingsView compares them with InitialTab and with literals to
// pick the page. A tab renamed only here would fall through to the General page.
std::vector<settingsTab> settingsTabList(const SyncSettings& sync) {
  std::vector<settingsTab> tabs = {{trNoop("General"), "settings"},
                                   {trNoop("Defaults"), "pencil"},
                                   {trNoop("Shortcuts"), "command"}};
  // Sync goes in before About, so About has index 3 without it and 4 with it. That is why pages
  // are chosen by name and not by index.
  if (!sync.Disabled) tabs.push_back({trNoop("Sync"), "folder"});
  tabs.push_back({trNoop("About"), "info"});
  return tabs;
}

// Built on the first call and shared afterwards, so the returned reference stays valid. The first
// entry has an empty name and stands for the system's language.
const std::vector<settingsOption>& languageOptions() {
  static const std::vector<settingsOption> options = [] {
    std::vector<settingsOption> o = {{"", trNoop("System")}};
    for (const std::string& tag : locale::Languages()) {
      std::string name = vexo::i18n::Autonym(tag);
      // A language without an autonym is listed under its tag, so no entry has a blank label.
      o.push_back({tag, name.empty() ? tag : name});
    }
    return o;
  }();
  return options;
}

// The record changes first, so an applier that reads the preferences already sees the new theme;
// the save comes last. An empty applier skips only the middle step.
void setTheme(std::string_view theme, const Appliers& apply) {
  prefs::Current().Theme = std::string(theme);
  if (apply.theme) apply.theme(theme);
  savePreferences();
}

void settingsGeneral(ui::Context& c, const ui::Theme& t, const Appliers& apply) {
  (void)t;
  prefs::Preferences& p = prefs::Current();
  settingsSection(
      c, trNoop("General"),
      {[&] {
         settingsRow(c, trNoop("Appearance"), [&] {
           // The menu edits this copy, and setTheme writes the record. The callback captures the
           // copy by reference, so it may run only while this row is being built.
           std::string theme = p.Theme;
           settingsMenu(
               c, trNoop("Appearance"), theme,
               {{"system", trNoop("System")}, {"light", trNoop("Light")}, {"dark", trNoop("Dark")}},
               [&] { setTheme(theme, apply); });
         });
       },
       [&] {
         settingsRow(c, trNoop("Language"), [&] {
           // Unlike the theme, the language is edited directly in the record, so the callback only
           // has to save it and then pass it on.
           settingsMenu(c, trNoop("Language"), p.Language, languageOptions(), [&] {
             savePreferences();
             if (apply.language) apply.language(p.Language);
           });
         });
       }});
  settingsSection(c, trNoop("Canvas"),
                  {[&] {
                     // The switch's own label, "Show grid", differs from the row's title; the
                     // tests find the switch by that label.
                     settingsRow(c, trNoop("Show dot grid"), [&] {
                       if (ui::Switch(c, p.Grid).Label(tr(c, "Show grid")).Changed())
                         savePreferences();
                     });
                   },
                   [&] {
                     settingsRow(c, trNoop("Toolbar position"), [&] {
                       settingsMenu(c, trNoop("Toolbar position"), p.ToolbarPosition, kEdges,
                                    savePreferences);
                     });
                   },
                   [&] {
                     settingsRow(c, trNoop("Pen toolbar position"), [&] {
                       settingsMenu(c, trNoop("Pen toolbar position"), p.PenToolbarPosition, kEdges,
                                    savePreferences);
                     });
                   }});
  settingsSection(c, trNoop("Blocks"),
                  {[&] {
                     // The short id selects the block type, while the last argument is the name
                     // the switch's label is made from, as in "Enable Formula".
                     settingsRow(c, trNoop("Formula"),
                                 [&] { settingsBlockSwitch(c, "formula", trNoop("Formula")); });
                   },
                   [&] {
                     settingsRow(c, trNoop("Code Block"),
                                 [&] { settingsBlockSwitch(c, "code", trNoop("Code Block")); });
                   },
                   [&] {
                     settingsRow(c, trNoop("Diagram"),
                                 [&] { settingsBlockSwitch(c, "diagram", trNoop("Diagram")); });
                   }});
}

// Shows the icon and name, then a section with the version and links. Without an icon the heading
// starts with the name.
void settingsAbout(ui::Context& c, const ui::Theme& t, const Action& checkForUpdates) {
  ui::Column(c).Gap(6).AlignItems(ui::AlignCenter).Padding(8, 0, 4, 0).Children([&] {
    if (auto icon = ink::aboutIcon()) ui::Image(c, icon).Width(76).Height(76).Label("Vellumor");
    ui::Text(c, tr(c, "Vellumor")).FontSize(chrome::textSize(c, 17)).FontWeight(600).TextColor(t.Text).Margin(6, 0, 0, 0);
    ui::Text(c, tr(c, "An infinite canvas for notes, code, diagrams and PDFs."))
        .FontSize(chrome::textSize(c, 12))
        .TextColor(t.TextMuted);
  });
  std::string version = vexo::app::App().Version();
  // An application without a version still gets a readable row.
  if (version.empty()) version = "Development";
  // A std::string, because the link texts and targets below are joined with +.
  const std::string site(kSiteHost);
  settingsSection(
      c, trNoop("Vellumor"),
      {[&] {
         settingsRow(c, trNoop("Version"), [&] {
           ui::Text(c, version).FontSize(chrome::textSize(c, 13)).TextColor(t.TextMuted).NoWrap();
           if (checkForUpdates) {
             c.Key("check-for-updates");
             // The ellipsis is added after translation, so the catalog key is the plain "Check for
             // Updates".
             if (ui::Button(c, tr(c, "Check for Updates") + "…").Height(26).Clicked()) {
               checkForUpdates();
             }
           }
         });
       },
       [&] {
         settingsRow(c, trNoop("Contact"), [&] {
           ui::Link(c, kSupportEmail, "mailto:" + std::string(kSupportEmail)).FontSize(chrome::textSize(c, 13)).NoWrap();
         });
       },
       [&] {
         settingsRow(c, trNoop("Privacy Policy"), [&] {
           ui::Link(c, site + "/privacy", "https://" + site + "/privacy").FontSize(chrome::textSize(c, 13)).NoWrap();
         });
       },
       [&] {
         settingsRow(c, trNoop("Terms of Use"), [&] {
           ui::Link(c, site + "/terms", "https://" + site + "/terms").FontSize(chrome::textSize(c, 13)).NoWrap();
         });
       }});
}

// Prepares the state once and returns a function that draws one frame from it. Only the first
// entry of about is used.
std::function<void(ui::Context&)> SettingsView(const std::string& libraryDir,
                                               const SyncSettings& sync,
                                               const std::vector<Action>& about, Appliers apply) {
  (void)libraryDir;
  // Shared ownership lets the returned std::function be copied: all copies work on the same tab
  // selection and editor. It also keeps the state at one address, which syncPage.host needs.
  auto s = std::make_shared<viewState>();
  s->tabs = settingsTabList(sync);
  s->sync = sync;
  // Points at the copy inside the state, not at the caller's argument, which need not outlive this
  // call.
  s->syncPage.host = &s->sync;
  s->apply = std::move(apply);
  if (!about.empty()) s->checkForUpdates = about.front();
  // A name that matches no tab leaves selected at 0, the General page. This happens for an empty
  // name, and for "Sync" when that tab is disabled.
  for (size_t i = 0; i < s->tabs.size(); ++i) {
    if (s->tabs[i].name == sync.InitialTab) {
      s->selected = int(i);
      break;
    }
  }
  return [s](ui::Context& c) {
    const ui::Theme& t = c.Theme();
    // A copy taken at the start of the frame. The strip is built last, so a selection it changes
    // reaches the page in the next frame.
    const std::string tab = s->tabs[size_t(std::clamp(s->selected, 0, int(s->tabs.size()) - 1))].name;
    const ui::TitleBar bar = c.TitleBar();
    // Without a reported title bar height, and with top 0, h is 38 and header 90. The tab row then
    // spans 38 to 84 and the separator sits at 89.
    const float h = bar.Height > 0 ? bar.Height : 38, top = bar.Top, header = h + top + 52;
    const bool palette = tab == "Defaults" && s->editor.open;
    ink::penPrefs pr{prefs::Current(), [] { savePreferences(); }};
    ui::Box(c).Grow(1).Background(t.Background).Children([&] {
      ui::Box(c).Absolute().Top(0).Bottom(0).Left(0).Right(0).Background(t.Text.Alpha(0.03f));
      // The open palette editor and the Shortcuts page each have a key of their own for the scroll
      // area; all other pages share "settings".
      c.Key(palette ? "settings-palette" : tab == "Shortcuts" ? "settings-shortcuts" : "settings");
      ui::Scroll(c).Absolute().Top(header).Bottom(0).Left(0).Right(0).Children([&] {
        ui::Column(c)
            .Padding(palette ? 12 : 18, 20, 28, 20)
            .Gap(palette ? 10 : 22)
            .Children([&] {
              if (tab == "Sync") {
                s->syncPage.view(c, t);
              } else if (tab == "About") {
                settingsAbout(c, t, s->checkForUpdates);
              } else if (tab == "Defaults") {
                if (s->editor.open) {
                  s->editor.view(c, t, pr);
                } else {
                  settingsDefaults(c, t, s->editor, pr);
                }
              } else if (tab == "Shortcuts") {
                settingsShortcuts(c, t);
              } else {
                // The fallback for every name not tested above, which is how General is reached.
                settingsGeneral(c, t, s->apply);
              }
            });
      });
      ui::Box(c)
          .Absolute()
          .Top(0)
          .Left(0)
          .Right(0)
          .Height(header)
          .Background(t.Background)
          .Label(tr(c, "Title bar"));
      ui::Box(c).Absolute().Top(header - 1).Left(0).Right(0).Height(1).Background(
          t.Border.Alpha(0.8f));
      // Only the title bar strip drags the window; the tab row beneath it stays outside.
      ui::Box(c).Absolute().Top(top).Left(0).Right(0).Height(h).DragWindow();
      // The title covers the same rectangle as the drag strip, hence PassThrough.
      ui::Row(c)
          .Absolute()
          .Top(top)
          .Left(0)
          .Right(0)
          .Height(h)
          .Justify(ui::AlignCenter)
          .AlignItems(ui::AlignCenter)
          .PassThrough()
          .Children([&] {
            ui::Text(c, tr(c, "Vellumor Settings"))
                .FontSize(chrome::textSize(c, 13))
                .FontWeight(600)
                .TextColor(t.Text)
                .NoWrap();
          });
      if (s->sync.OnClose) {
        c.Key("settings-done");
        ui::Element done = ui::ButtonBase(c);
        done.Absolute().Top(top).Right(8).Width(64).Height(h).Radius(8).Center().Label(
            tr(c, "Done"));
        done.Children(
            [&] { ui::Text(c, tr(c, "Done")).FontSize(chrome::textSize(c, 15)).FontWeight(600).TextColor(t.Accent); });
        // OnClose runs in the middle of the frame: the tab strip is still built after it returns,
        // from the same state.
        if (done.Clicked()) s->sync.OnClose();
      }
      ui::Row(c)
          .Absolute()
          .Top(top + h)
          .Left(0)
          .Right(0)
          .Height(46)
          .Justify(ui::AlignCenter)
          .AlignItems(ui::AlignCenter)
          .Children([&] { settingsTabs(c, s->selected, t, s->tabs); });
    });
  };
}

}  // namespace plenith::settings
