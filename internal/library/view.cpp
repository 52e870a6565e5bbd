// The library window each frame: the scroll area with the heading and the grid, the glass
// title bar (settings, back, centred title, search), the glass toolbar (New menu, sort, sync),
// the empty states, the keys and the command palette.
//
// Index: toolbar buttons · View · title bar and search · toolbar and menus · keys and palette
#include <algorithm>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/library/window.h"
#include "internal/locale/locale.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"
#include "vexo/ui/form.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/menu.h"

namespace plenith::library {

using vexo::platform::Key;
using vexo::platform::KeyLetter;
using vexo::ui::Context;
using vexo::ui::Element;
using locale::tr;
using locale::trf;

namespace {

constexpr vexo::platform::Modifiers kCmd = vexo::platform::ModCtrl;
// Width of the opened search field, shared by the pill and the row inside it.
constexpr float kSearchOpen = 240;

}  // namespace

// ---- toolbar buttons ----

Element libraryToolbarButton(Context& c, const vexo::ui::Theme& t, const std::string& label,
                             const std::string& tooltip) {
  Element b = vexo::ui::ButtonBase(c)
                  .Height(32)
                  .PaddingX(12)
                  .Radius(16)
                  .Row()
                  .Center()
                  .Label(label)
                  .Tooltip(tooltip);
  // Callers that set their own background do so after this returns and thereby replace the tint,
  // as the New button and the selected sort button do.
  if (b.Pressed()) {
    b.Background(t.Text.Alpha(0.14f));
  } else if (b.Hovered()) {
    b.Background(t.Text.Alpha(0.07f));
  }
  return b;
}

Element libraryToolbarText(Context& c, std::string_view text, vexo::ui::Color colour) {
  return vexo::ui::Text(c, text).FontSize(chrome::textSize(c, 13)).FontWeight(600).TextColor(colour).NoWrap();
}

// The dark callback, when set, overrides what the theme says.
bool Library::darkTheme(Context& c) const { return dark ? dark(c) : c.Theme().Dark; }

// ---- View ----

void Library::View(Context& c) {
  const vexo::ui::Theme& t = c.Theme();
  // Read afresh each frame, before the title badge and the sync button look at it.
  syncFolders.clear();
  if (auto* sync = dynamic_cast<librarySyncHost*>(host.get())) {
    syncFolders = sync->SyncFolders();
    if (std::any_of(syncFolders.begin(), syncFolders.end(),
                    [](const LibrarySyncFolder& f) { return f.Running; })) {
      // Asks for another frame while a sync runs, so that its state keeps updating without any
      // input.
      c.After(std::chrono::milliseconds(150));
    }
  }
  // An error banner lasts six seconds. The age is checked only when a frame is built.
  if (!err.empty() && now() - errTime > std::chrono::seconds(6)) err.clear();
  palette.begin(c);
  // "New Folder" of the New menu, which has no build context of its own.
  if (std::exchange(pendingNewFolder, false)) newFolder(c);
  // Emptied before the call, so one request opens the folder once.
  if (!pendingFolder.empty()) openFolder(c, std::exchange(pendingFolder, {}));
  // While the palette takes the focus, the window's own keys are off.
  if (!palette.takingFocus()) shortcuts(c);
  // Keeps the last frame's menu state in menuWas and starts this frame with an empty one.
  menuWas = std::exchange(menuNow, {});

  vexo::ui::TitleBar bar = c.TitleBar();
  float barH = bar.Height > 0 ? bar.Height : 38;
  c.Key("library");
  // Focusable and bound to root so that shortcuts can hand the focus back here when the search
  // closes.
  vexo::ui::Box(c).Fill().Background(t.Background).Focusable().FocusRing(false).Bind(root).Children([&] {
    c.Key("library-scroll");
    // The scroll area fills the window and runs beneath the glass title bar; the inset starts the
    // scrollbar below it.
    Element area = vexo::ui::Scroll(c).Fill().ScrollbarInsets(bar.Top + barH, 0, 0, 0).TrackScroll(&scroll);
    auto [w, h] = c.Size();
    // Falls back to the bounds of the scroll area when the context gives no usable size. Written
    // as a negation so that NaN is caught too.
    if (!(w > 0)) {
      vexo::ui::Rect r = area.Bounds();
      w = r.W;
      h = r.H;
    }
    // A stored width of 0 means no frame has been measured, so the first one is not a resize.
    // Going from 800 to 900 wide turns animations off for that frame and the next; Invalidate
    // makes sure the next one comes, and after it resizedLastFrame is false again.
    bool resized = viewWidth > 0 && (w != viewWidth || h != viewHeight);
    if (resized || resizedLastFrame) c.DisableAnimations();
    if (resized) c.Invalidate();
    resizedLastFrame = resized;
    // Stored here because titleBar and toolbar, called further down in the same frame, lay
    // themselves out by it.
    viewWidth = w;
    viewHeight = h;
    area.Children([&] {
      c.Key("library-column");
      // The top padding starts the content below the title bar; the 88 at the bottom lets the last
      // cards scroll clear of the floating toolbar.
      vexo::ui::Column(c).FillWidth().Padding(bar.Top + barH, 0, 88, 0).Children([&] {
        heading(c, t);
        std::string q(vexo::base::TrimSpace(search.query));
        bool nothing = shownFolders.empty() && shown.empty();
        if (nothing && !q.empty()) {
          // While the library's names are still being read there is nothing to say yet.
          if (search.indexed) empty(c, t, trf(c, "Nothing matches “%s”", q), "");
        } else if (!nothing) {
          // The last argument takes in the title bar and the heading's 28, which both lie above
          // the cards.
          cards(c, t, w, h, bar.Top + barH + 28 + 2);
        } else if (!folder.empty()) {
          empty(c, t, tr(c, "This folder is empty"), tr(c, "Drag canvases here, or make one."));
        } else {
          empty(c, t, tr(c, "No canvases yet"), tr(c, "Make one to start."));
        }
      });
    });
    // Both come after the scroll area, so they lie over the cards.
    titleBar(c, t);
    toolbar(c, t);
  });
  // The command list is built only while the palette is open.
  palette.view(c, palette.open ? paletteCommands() : std::vector<chrome::paletteCommand>{});
  if (previews) previews->trim();
}

void Library::heading(Context& c, const vexo::ui::Theme& t) {
  c.Key("heading");
  // The row keeps its height without an error too, so the cards do not jump when the banner comes
  // or goes.
  vexo::ui::Row(c).Height(28).PaddingX(28).AlignItems(vexo::ui::AlignCenter).Children([&] {
    if (err.empty()) return;
    c.Key("banner");
    vexo::ui::Text(c, err).FontSize(chrome::textSize(c, 12)).TextColor(t.Danger).SingleLine().Ellipsis("…").Shrink(1).MinWidth(0);
  });
}

void Library::empty(Context& c, const vexo::ui::Theme& t, std::string_view title,
                    std::string_view subtitle) {
  c.Key("empty");
  vexo::ui::Column(c).Height(360).Center().Gap(8).Children([&] {
    // The icon follows the folder, not the reason for being empty: a search without results inside
    // a folder shows the folder icon.
    if (auto svg = chrome::icon(folder.empty() ? "layout-grid" : "folder")) {
      vexo::ui::Icon(c, svg).FontSize(30).TextColor(t.TextMuted.Alpha(0.5f));
    }
    vexo::ui::Box(c).Height(2);
    vexo::ui::Text(c, title).FontSize(chrome::textSize(c, 15)).FontWeight(600).TextColor(t.Text);
    if (!subtitle.empty()) vexo::ui::Text(c, subtitle).FontSize(chrome::textSize(c, 13)).TextColor(t.TextMuted);
  });
}

// ---- title bar and search ----

void Library::titleBar(Context& c, const vexo::ui::Theme& t) {
  vexo::ui::TitleBar bar = c.TitleBar();
  float barH = bar.Height > 0 ? bar.Height : 38;
  // Size of the round controls: 28 in a bar of 38 or more, less in a lower one, such as 22 in a
  // bar of 32.
  float m = std::min(barH - 10, 28.0f);
  float width = viewWidth;
  c.Key("title-strip");
  chrome::glass(vexo::ui::Row(c).Absolute().Top(0).Left(0).Right(0).Height(bar.Top + barH)
                    .Label(tr(c, "Title bar")),
                t, {.ScrollEdge = true});
  // Only when the system reports a title bar is there a strip to drag the window by. It comes
  // before the title and the controls, so they lie above it.
  if (bar.Height > 0) {
    c.Key("title-drag");
    vexo::ui::Box(c).Absolute().Top(bar.Top).Left(0).Right(0).Height(barH).DragWindow();
  }
  std::string title = folder.empty() ? tr(c, "Library") : std::string(baseOf(folder));
  // o is where the left controls start and u the padding on both sides of the title. Z is where
  // the left controls end, with 104 set aside for the back button inside a folder, and R is where
  // the search begins. With no insets and m = 28, o is 12, u is 166 and Z is 46, or 150 in a
  // folder; at width 1000 and a search of 240, R is 750.
  float o = bar.Left + 12;
  float u = std::max(bar.Right + m + 20, o + m + 126);
  float Z = o + m + 6 + (folder.empty() ? 0 : 104);
  float Y = chrome::titleSearchWidth(search.open, search.width, m);
  float R = width - bar.Right - 10 - Y;
  bool badge = false, fits = false;
  if (auto f = syncAt(Here())) {
    // Room for the badge, more for "iCloud" than for "S3". It is taken off both sides in the first
    // test.
    float b = f->Provider == "cloudkit" ? 45 : 22;
    badge = fits = chrome::centeredTitleFits(c, title, width, u + b, Z + b, R - b);
  }
  // Without room for both, the badge goes first and the title is tried alone. If that fails too,
  // neither is drawn.
  if (!fits) fits = chrome::centeredTitleFits(c, title, width, u, Z, R);
  c.Key("title");
  vexo::ui::Row(c)
      .Absolute()
      .Top(bar.Top)
      .Left(0)
      .Right(0)
      .Height(barH)
      .PaddingX(u)
      .Gap(6)
      .Center()
      .PassThrough()
      .Children([&] {
        if (!fits) return;
        if (badge) syncTitleBadge(c, t);
        c.Key("title-text");
        vexo::ui::Text(c, title).FontSize(chrome::textSize(c, 13)).FontWeight(600).TextColor(t.Text).NoWrap()
            .Ellipsis("…").Shrink(1).MinWidth(0);
      });
  c.Key("title-controls");
  vexo::ui::Row(c)
      .Absolute()
      .Top(bar.Top + (barH - m) / 2)
      .Left(o)
      .Height(m)
      .Gap(6)
      .AlignItems(vexo::ui::AlignCenter)
      .Children([&] {
        chrome::settingsIconButton(c, t, "settings", [this] { host->Settings(); }, m);
        if (!folder.empty()) backButton(c, t, m);
      });
  c.Key("title-search");
  vexo::ui::Box(c).Absolute().Top(bar.Top + (barH - m) / 2).Right(bar.Right + 10).Children([&] {
    searchField(c, t, m);
  });
}

void Library::backButton(Context& c, const vexo::ui::Theme& t, float m) {
  std::string parent = dirOf(folder);
  // The top folder goes by "Library" instead of its name on disk.
  std::string label = parent == dir ? tr(c, "Library") : std::string(baseOf(parent));
  c.Key("folder-back");
  Element b = vexo::ui::ButtonBase(c)
                  .Height(m)
                  .Radius(m / 2)
                  .PaddingX(10)
                  .Gap(4)
                  .Row()
                  .AlignItems(vexo::ui::AlignCenter)
                  .Label(label)
                  .Tooltip(tr(c, "Back to ") + label);
  chrome::glass(b, t);
  // The button is also a drop target: a canvas dragged over it lights it up, and dropping it moves
  // the canvas to the parent folder.
  auto [dragged, over] = vexo::ui::DragOver<dragCanvas>(b);
  (void)dragged;
  if (over) {
    b.Background(t.Accent.Alpha(0.18f)).Border(1, t.Accent);
  } else {
    b.Border(1, t.Border);
    if (b.Hovered() || b.Pressed()) b.Background(t.Text.Alpha(0.08f));
  }
  b.Children([&] {
    if (auto svg = chrome::icon("chevron-left")) vexo::ui::Icon(c, svg).FontSize(15).TextColor(t.Text);
    vexo::ui::Text(c, label).FontSize(chrome::textSize(c, 13)).TextColor(t.Text).NoWrap();
  });
  // A drop is tested before a click, so letting go of a canvas here does not also leave the
  // folder.
  if (auto [d, dropped] = vexo::ui::Drop<dragCanvas>(b); dropped) {
    move(d.path, parent);
  } else if (b.Clicked()) {
    up(c);
  }
}

void Library::searchField(Context& c, const vexo::ui::Theme& t, float m) {
  bool within = search.field.FocusWithin(c);
  // had holds the focus state of the last frame, so the field closes on the frame in which the
  // focus has left it, unless a search is still on. While the palette takes the focus had is left
  // alone, so opening the palette does not close the search.
  if (!palette.takingFocus()) {
    if (search.had && !within && !searching()) search.open = false;
    search.had = within;
  }
  chrome::SearchPill pill =
      chrome::searchPill(c, t, within, search.open, m, kSearchOpen, search.width, false);
  Element box = pill.box;
  box.Children([&] {
    chrome::searchPillRow(c, pill, m, kSearchOpen).Children([&] {
      c.Key("search-field");
      std::string label = tr(c, "Search Library");
      Element f = chrome::pillSearchField(c, search.query, search.field, search.focus, label,
                                          label, m);
      // The cards of this frame were built before the title bar, so the new result needs another
      // frame to show. Scrolling to the top keeps a shorter result from starting out of view.
      if (f.Changed()) {
        filter();
        scroll.Y = 0;
        c.Invalidate();
      }
    });
    // open widens the pill, and focus asks the field to take the keyboard.
    if (!search.open && chrome::searchPillOpener(c, t, search.width, m)) search.open = search.focus = true;
  });
}

// ---- toolbar and menus ----

void Library::toolbar(Context& c, const vexo::ui::Theme& t) {
  c.Key("toolbar");
  // The row spans the window, so it lets the pointer through to the cards on either side of the
  // pill.
  vexo::ui::Row(c).Absolute().Left(0).Right(0).Bottom(16).Justify(vexo::ui::AlignCenter).PassThrough()
      .Children([&] {
        c.Key("toolbar-pill");
        Element pill = vexo::ui::Row(c)
                           .Gap(2)
                           .Padding(4)
                           .Radius(10 + t.Radius)
                           .AlignItems(vexo::ui::AlignCenter)
                           .Border(1, t.Border)
                           .Label(tr(c, "Toolbar"));
        chrome::glass(pill, t);
        pill.Children([&] {
          c.Key("new-document");
          Element b = libraryToolbarButton(c, t, tr(c, "New"), tr(c, "New or import a document"));
          // Replaces the neutral tint of libraryToolbarButton with the accent colour, in three
          // strengths.
          b.Background(t.Accent.Alpha(b.Pressed() ? 0.27f : b.Hovered() ? 0.21f : 0.14f));
          // The callback keeps a copy of the services, not the context. When New Folder was chosen
          // it asks for a frame, in which View acts on pendingNewFolder.
          b.Menu([this, svc = c.Services()](vexo::ui::Menu& m) {
            newMenu(m);
            if (pendingNewFolder) svc.Invalidate();
          });
          b.Children([&] { libraryToolbarText(c, tr(c, "New"), t.Accent); });
          c.Key("toolbar-divider");
          chrome::barDivider(c, t, false);
          c.Key("order-recent");
          sortButton(c, t, "Recent", "Sorted by last changed", kNewest);
          c.Key("order-name");
          sortButton(c, t, "Name", "Sorted by name", kByName);
          // Adds nothing, not even the divider, when there are no sync folders.
          syncButton(c, t);
        });
      });
}

void Library::sortButton(Context& c, const vexo::ui::Theme& t, std::string_view label,
                         std::string_view tooltip, Order value) {
  bool selected = order == value;
  Element b = libraryToolbarButton(c, t, tr(c, label), tr(c, tooltip)).Selected(selected);
  if (selected) b.Background(t.Text.Alpha(0.08f));
  b.Children([&] { libraryToolbarText(c, tr(c, label), selected ? t.Text : t.TextMuted); });
  // Clicking the order already in use does nothing, which spares a Refresh.
  if (b.Clicked() && !selected) {
    order = value;
    Refresh();
  }
}

void Library::newMenu(vexo::ui::Menu& m) {
  // Adds an item and, when it is the chosen one, creates a document of that kind in the current
  // place. The empty kind is a canvas.
  auto make = [&](std::string_view label, std::string kind) {
    if (m.Item(tr(label)).Chosen()) fail(errorOf(host->New(Here(), kind)));
  };
  make("New Canvas", "");
  make("New Markdown", "markdown");
  make("New Notebook", "notebook");
  // Offered only at the top of the library: inside a folder the test stops early and the item is
  // not added. The flag is left for View, since newFolder needs a context.
  if (folder.empty() && m.Item(tr("New Folder")).Chosen()) pendingNewFolder = true;
  m.Separator();
  if (m.Item(tr("Import Canvas…")).Chosen()) host->Import(Here(), "");
  if (m.Item(tr("Import Markdown…")).Chosen()) host->Import(Here(), "markdown");
  if (m.Item(tr("Import PDF…")).Chosen()) host->Import(Here(), "pdf");
}

// ---- keys and palette ----

void Library::shortcuts(Context& c) {
  auto key = [&](vexo::platform::Modifiers mods, Key k) { return c.Shortcut(mods, k); };
  // One chain, so a key press does one thing. Escape first ends a rename, then closes the search,
  // and only then leaves the folder.
  if (!renaming.empty() && key(0, Key::Escape)) {
    renaming.clear();
  } else if (search.open && key(0, Key::Escape)) {
    // The query is cleared before filter, so all entries come back. Focus moves from the field to
    // root, where the window's keys keep working.
    search.query.clear();
    search.open = false;
    search.field.CancelFocus(c);
    root.Focus(c);
    filter();
  } else if (!folder.empty() && renaming.empty() && !search.field.FocusWithin(c) &&
             (key(0, Key::Escape) || key(kCmd, Key::Up))) {
    up(c);
  } else if (key(kCmd, KeyLetter('N'))) {
    fail(errorOf(host->New(Here(), "")));
  } else if (key(kCmd | vexo::platform::ModShift, KeyLetter('N'))) {
    if (folder.empty()) syncSettings();
  } else if (key(kCmd, KeyLetter('F'))) {
    search.open = search.focus = true;
  }
}

std::vector<chrome::paletteCommand> Library::paletteCommands() {
  using chrome::paletteAction;
  // kind is captured by value because the action outlives this call. Here() is evaluated when the
  // command runs, not when the list is made.
  auto make = [this](std::string kind) {
    return paletteAction([this, kind] { fail(errorOf(host->New(Here(), kind))); });
  };
  auto import = [this](std::string kind) {
    return paletteAction([this, kind] { host->Import(Here(), kind); });
  };
  std::vector<chrome::paletteCommand> out = {
      {"New Canvas", "Cmd+N", make("")},
      {"Search Library", "Cmd+F", paletteAction([this] { search.open = search.focus = true; })},
      {"New Markdown", "", make("markdown")},
      {"New Notebook", "", make("notebook")},
      {"Import Canvas…", "", import("")},
      {"Import Markdown…", "", import("markdown")},
      {"Import PDF…", "", import("pdf")},
      {"Settings…", "", paletteAction([this] { host->Settings(); })},
  };
  // Like the New menu, the palette offers New Folder only at the top; inside a folder the way back
  // takes its place.
  if (!folder.empty()) {
    out.push_back({"Back to Library", "", paletteAction([this] { Open(""); })});
  } else {
    // This action is given a context when it runs, so it calls newFolder directly and needs no
    // pendingNewFolder.
    out.push_back({"New Folder", "", [this](Context& c) { newFolder(c); }});
  }
  return out;
}

}  // namespace plenith::library
