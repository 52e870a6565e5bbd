// The library grid: only the rows near the visible area are built, the rest are two inert
// spacers; document cards with their covers, folder cards with their drawn folders, the text
// under them, the rename field, the More button, the menus, kind labels and relative times.
//
// Index: the grid · document cards · folder cards · text, rename and More · menus · labels
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/library/window.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/bitmap.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/widgets.h"

namespace plenith::library {

using vexo::ui::Context;
using vexo::ui::Element;
using locale::tr;
using locale::trf;

namespace {

// Side of the More button. Half of it is the radius, which makes the button round.
constexpr float kMore = 28;

}  // namespace

// ---- the grid ----

void Library::cards(Context& c, const vexo::ui::Theme& t, float w, float h, float top) {
  gridGeometry g = libraryColumns(w);
  // Folders and documents share one run of indexes, folders first: index i is a folder below
  // shownFolders.size() and a document from there on.
  int64_t total = int64_t(shownFolders.size() + shown.size());
  // Rounds up, so a part-filled last row counts: 13 items in 5 columns give 17 / 5 = 3 rows. No
  // items give 0 rows.
  int64_t rows = (total + g.columns - 1) / g.columns;
  // The furthest the content can scroll. pitch includes the gap under a row, so the gap after the
  // last row is taken off again, and 88 units of room are added at the end. Content shorter than
  // the view gives 0.
  float maxScroll = std::max(0.0f, float(rows) * g.pitch + top - kGridGap + 88 - h);
  // scroll.Y may still belong to a longer list, for instance just after a search narrowed it.
  // Without the clamp the rows worked out below could all lie past the end. Taking off top makes y
  // relative to the grid, so it is negative while the grid starts below the view's upper edge.
  float y = std::min(scroll.Y, maxScroll) - top;
  // One row more than is visible is built above and below. With a pitch of 200, y = 650 and h =
  // 800, first is 3 - 1 = 2 and last is 8 + 1 = 9, so rows 2 to 8 are built if there are that
  // many.
  int64_t first = std::max<int64_t>(int64_t(std::trunc(y / g.pitch)) - 1, 0);
  int64_t last = std::min<int64_t>(rows, std::max<int64_t>(first + 1, int64_t(std::ceil((h + y) / g.pitch)) + 1));
  c.Key("rows-above");
  // Takes the height of the rows left out above, so the built rows stay at their place in the
  // scrolled content.
  vexo::ui::Box(c).Height(float(first) * g.pitch + 2).Shrink(0).IgnoreInput();
  c.Key("library-grid");
  vexo::ui::Box(c)
      .Grid()
      .Columns(int(g.columns))
      .Width(g.inner)
      .AlignSelf(vexo::ui::AlignCenter)
      .JustifyItems(vexo::ui::AlignStart)
      .AlignItems(vexo::ui::AlignStart)
      .Gap(kGridGap)
      .Children([&] {
        int64_t nf = int64_t(shownFolders.size());
        // last is exclusive. The bound by total stops the loop inside a part-filled last row.
        for (int64_t i = first * g.columns; i < std::min(last * g.columns, total); ++i) {
          if (i < nf) {
            folderCard(c, t, g.cw, g.picture, shownFolders[size_t(i)]);
          } else {
            card(c, t, g.picture, shown[size_t(i - nf)]);
          }
        }
      });
  // Keeps the scrollable height the same whichever rows are built. Without it the end of the
  // content would move as the view scrolls.
  if (last < rows) {
    c.Key("rows-below");
    vexo::ui::Box(c).Height(float(rows - last) * g.pitch).Shrink(0).IgnoreInput();
  }
}

// ---- document cards ----

void Library::card(Context& c, const vexo::ui::Theme& t, float pictureH, const Entry& e) {
  // While this card is renamed its name field lies inside the "open" button, so dragging and
  // opening are both switched off: a press in the field must not drag the document or open it.
  bool renamingThis = renaming == e.Path;
  // Without previews the cover stays as constructed, and picture falls back to what it can show
  // without a bitmap.
  Previews::cover cov;
  if (previews) cov = previews->Get(darkTheme(c), e);
  // Keyed by path, not by index, so a card keeps its state when sorting or scrolling moves it.
  c.Key("card:" + e.Path);
  Element box = vexo::ui::Box(c).FillWidth().Height(pictureH + kCardText);
  box.Children([&] {
    c.Key("open");
    Element b = vexo::ui::ButtonBase(c).Fill().Label(e.Name);
    // Captures a copy of the entry, so the menu does not depend on an element of shown.
    b.ContextMenu([this, e](vexo::ui::Menu& m) { menu(m, e); });
    // The payload that folderCard takes in its DragOver and Drop.
    if (!renamingThis) b.Drag(std::any(dragCanvas{e.Path}));
    auto [kind, icon] = libraryDocumentType(&c, e.Presentation);
    std::string subtitle = kind;
    // Kinds without a label give an empty text, and the separator goes with it: "Notebook ·
    // Yesterday", but plain "Yesterday" for a canvas. During a search the place of the result
    // replaces the time.
    if (!kind.empty()) subtitle += " · ";
    subtitle += searching() ? resultLocation(&c, e.Path) : when(&c, e.Modified, now(), zone);
    b.Children([&] {
      vexo::ui::Column(c).Fill().Gap(10).Children([&] {
        picture(c, t, cov, b.Hovered(), b.Pressed(), e).Height(pictureH).Shrink(0);
        cardText(c, t, e.Path, e.Name, subtitle, "");
      });
    });
    if (b.Clicked() && !renamingThis) host->Open(e.Path);
    // menuWas keeps the button on the card it names even when the pointer has left for the menu.
    // The button is built after "open" and beside it, not inside it, so it lies on top and has its
    // own click.
    if ((box.Hovered() || menuWas == e.Path) && !b.Dragging()) {
      moreButton(c, t, e.Path, [this, e](vexo::ui::Menu& m) { menu(m, e); });
    }
  });
}

// Returned without a height, which the caller sets, so that the picture fills exactly the part of
// the card above its text.
Element Library::picture(Context& c, const vexo::ui::Theme& t, const Previews::cover& cov,
                         bool hovered, bool pressed, const Entry& e) {
  const doc::Kind& k = e.Presentation.Kind;
  vexo::ui::Color border = pressed ? t.Accent : hovered ? t.Accent.Alpha(0.55f) : t.Border;
  bool page = k == doc::Kind::PDF || k == doc::Kind::Notebook;
  c.Key("picture");
  Element p = vexo::ui::Box(c)
                  .FillWidth()
                  .Background(t.Surface)
                  .Border(1, border)
                  .Radius(12)
                  .Clip()
                  .Center()
                  .Label(trf(c, page ? "First page of %s" : "Preview of %s", e.Name));
  if (hovered) {
    p.Shadow(0, 8, 24, 0, vexo::ui::RGB(0, 0, 0).Alpha(0.1f));
  } else {
    p.Shadow(0, 1, 3, 0, vexo::ui::RGB(0, 0, 0).Alpha(0.05f));
  }
  p.Children([&] {
    // In order of preference: the cover, the words for a canvas known to be empty, then the icon
    // of the document's kind. When none applies, the framed box stays blank.
    if (cov.bm) {
      c.Key("cover");
      chrome::fillParent(vexo::ui::Image(c, cov.bm).Fit(vexo::ui::FitCover));
    } else if (cov.empty) {
      vexo::ui::Text(c, tr(c, "Empty canvas")).FontSize(chrome::textSize(c, 12)).TextColor(t.TextMuted);
    } else if (!e.Presentation.Node.empty()) {
      auto [kind, icon] = libraryDocumentType(&c, e.Presentation);
      if (auto svg = chrome::icon(icon)) vexo::ui::Icon(c, svg).FontSize(27).TextColor(t.TextMuted);
    }
  });
  return p;
}

// ---- folder cards ----

void Library::folderCard(Context& c, const vexo::ui::Theme& t, float cw, float pictureH,
                         const Folder& f) {
  c.Key("folder:" + f.Path);
  Element box = vexo::ui::Box(c).FillWidth().Height(pictureH + kCardText);
  bool inside = false;
  vexo::ui::Point at = box.PointerPosition(inside);
  // Only the upper pictureH units count: the pointer over the text neither lifts the sheets nor
  // brings up the More button.
  bool overPicture = inside && box.Hovered() && at.Y < pictureH;
  box.Children([&] {
    c.Key("open");
    Element b = vexo::ui::ButtonBase(c).Fill().Label(f.Name);
    b.ContextMenu([this, path = f.Path](vexo::ui::Menu& m) { folderMenu(m, path); });
    // over is true while a canvas is held above this folder. It selects the drop look and hides
    // the More button.
    auto [dragged, over] = vexo::ui::DragOver<dragCanvas>(b);
    (void)dragged;
    std::string subtitle, icon;
    size_t n = f.Canvases.size();
    // The first case that holds wins: where a search result lies, then the sync provider and
    // state, then the count with the time, then "Empty". A synced folder therefore shows no count
    // here, though its front panel does.
    if (searching()) {
      subtitle = resultLocation(&c, f.Path);
    } else if (auto s = syncAt(f.Path)) {
      subtitle = std::string(syncProviderLabel(s->Provider)) + " · " +
                 tr(c, syncPresentation(&c, *s, zone(now())).label);
    } else if (n > 0) {
      // Singular and plural are separate catalog texts, so each can be translated in full.
      subtitle = (n == 1 ? trf(c, "%d canvas", 1) : trf(c, "%d canvases", int64_t(n))) + " · " +
                 when(&c, f.Modified, now(), zone);
    } else {
      subtitle = tr(c, "Empty");
    }
    // Set apart from the subtitle, so a synced folder keeps its cloud during a search too.
    if (syncAt(f.Path)) icon = "cloud";
    b.Children([&] {
      vexo::ui::Column(c).Fill().Gap(10).Children([&] {
        folderPicture(c, t, overPicture, over, cw, pictureH, f);
        cardText(c, t, f.Path, f.Name, subtitle, icon);
      });
    });
    // Asked before the click, so a release that drops a canvas moves it and does not also open the
    // folder.
    if (auto [d, dropped] = vexo::ui::Drop<dragCanvas>(b); dropped) {
      move(d.path, f.Path);
    } else if (b.Clicked() && renaming != f.Path) {
      // Notes the folder and asks for another frame instead of calling Open here, where cards is
      // still walking through shownFolders.
      pendingFolder = f.Path;
      c.Invalidate();
    }
    if ((overPicture || menuWas == f.Path) && !over) {
      moreButton(c, t, f.Path, [this, path = f.Path](vexo::ui::Menu& m) { folderMenu(m, path); });
    }
  });
}

void Library::folderPicture(Context& c, const vexo::ui::Theme& t, bool hovered, bool over,
                            float W, float P, const Folder& f) {
  c.Key("folder-picture");
  vexo::ui::Box(c).Height(P).Shrink(0).Center().Label(trf(c, "Preview of %s", f.Name)).Children([&] {
    vexo::ui::Box(c).Size(W, P).Children([&] {
      // Each look is kept as an image, painted again only when its drawing changes (covers,
      // size, theme, scale), and one image serves every folder whose look is the same. The rest
      // and hovered looks are both kept, the one not shown left invisible, so that a hover
      // draws images, not the turned sheets and their shadows. The front's text differs from
      // folder to folder and is drawn live over the image.
      auto look = [&](std::string_view key, folderLook lk, bool shown, bool dropping) {
        c.Key(key);
        Element e = vexo::ui::Box(c).Absolute().Top(0).Left(0).Size(W, P).IgnoreInput();
        if (keepPictures) e.CacheShared();
        if (!shown) e.Invisible();
        e.Children([&] { folderDrawing(c, t, lk, dropping, W, P, f); });
      };
      // The same values as the look drawn below it, so that folderFront places its text on the
      // front panel that is visible at the moment.
      folderLook shown = over ? folderLook{31, 4.4f, 104} : hovered ? folderLook{23, 4, 95}
                                                                    : folderLook{0, 1.2f, 88};
      if (over) {
        look("over", shown, true, true);
      } else {
        look("rest", folderLook{0, 1.2f, 88}, !hovered, false);
        look("hovered", folderLook{23, 4, 95}, hovered, false);
      }
      folderFront(c, shown, over, P, f);
    });
  });
}

void Library::folderDrawing(Context& c, const vexo::ui::Theme& t, const folderLook& look,
                            bool over, float W, float P, const Folder& f) {
  bool dk = darkTheme(c);
  vexo::ui::Color back = vexo::ui::Hex(dk ? "#2C6BAB" : "#74B4F2");
  vexo::ui::Color front = vexo::ui::Hex(over ? (dk ? "#5598DA" : "#BCDDFB") : (dk ? "#3E85CC" : "#A3CFF8"));
  // Heights here are given for a picture 168 units high and scaled by s: at P = 84 the tab is 12
  // high instead of 24.
  float s = P / 168;
  // Eases the turn of the sheets on folders wider than 244, whose corners would otherwise swing
  // further: at W = 488 it is halved. Two sheets are turned by a fifth more.
  float e = std::min(1.0f, 244 / W) * (f.Canvases.size() == 2 ? 1.2f : 1.0f);
  c.Key("tab");
  vexo::ui::Box(c).Absolute().Top(0).Left(4).Size(0.38f * W, 24 * s).Background(back)
      .Radius(9 * s, 9 * s, 0, 0);
  c.Key("back");
  vexo::ui::Box(c).Absolute().Top(12 * s).Left(4).Right(4).Bottom(0).Background(back)
      .Radius(4, 14 * s, 14 * s, 14 * s);
  // The sheets are cut where they rise out of the folder, and a quarter of its width past
  // either side, which no turn reaches: a clip of bounded width keeps a hover's redraw to
  // this folder.
  c.Key("sheets");
  const float side = 0.25f * W;
  vexo::ui::Box(c).Absolute().Top(-60 * s).Left(-side).Right(-side).Bottom(0).Clip().IgnoreInput()
      .Children([&] {
        // At most five sheets are drawn, from the last to the first, so that the folder's first
        // canvas is painted last and lies on top.
        int64_t n = std::min<int64_t>(int64_t(f.Canvases.size()), 5);
        for (int64_t i = n - 1; i >= 0; --i) {
          const Entry& doc = f.Canvases[size_t(i)];
          Previews::cover cov;
          if (previews) cov = previews->Get(dk, doc);
          c.Key("sheet" + std::to_string(i));
          // The clip box starts 60 * s above the folder and side to its left, so both are added
          // back: a rise of 23 at s = 1 puts the sheet 14 - 23 = -9, which is 9 above the folder's
          // top. Sheets turn about the middle of their lower edge, spread evenly around upright:
          // five take -2 to 2 steps, a single one 0.
          vexo::ui::Box(c)
              .Absolute()
              .Top((60 + 14 - look.rise) * s)
              .Left(side + 0.05f * W)
              .Size(0.9f * W, 146 * s)
              .Radius(5)
              .Clip()
              .Background(t.Surface)
              .Border(1, t.Border.Alpha(0.6f))
              .Shadow(0, 1, 4, 0, vexo::ui::RGB(0, 0, 0).Alpha(0.14f))
              .TransformOrigin(0.5f, 1)
              .Rotate((float(i) - float(n - 1) / 2) * e * look.spread)
              .Children([&] {
                // Without a cover the sheet stays blank, but keeps its place in the fan.
                if (!cov.bm) return;
                auto [bw, bh] = cov.bm->Size();
                // Height of the cover at the sheet's width with its own proportions, at most the
                // sheet's height. With W = 240 and s = 1, a cover of 800 by 400 is 216 wide and
                // 108 high, while one of 400 by 300 would need 162 and is cropped to 146. The
                // lower bound of 1 avoids a division by zero.
                float hh = std::min(146 * s, 0.9f * W * float(bh) / float(std::max<int64_t>(bw, 1)));
                vexo::ui::Image(c, cov.bm).Fit(vexo::ui::FitCover).Absolute().Top(0).Left(0)
                    .Right(0).Height(hh);
              });
        }
      });
  // Built after the sheets, so it covers their lower part.
  c.Key("front");
  Element fr = vexo::ui::Box(c)
                   .Absolute()
                   .Left(0)
                   .Right(0)
                   .Bottom(0)
                   .Top(look.front * s)
                   .Gradient(front.Alpha(0.86f), front, 180)
                   .Radius(14 * s)
                   .Shadow(0, -3, 10, 0, vexo::ui::RGB(0, 0, 0).Alpha(0.1f));
  frontBorder(fr, over ? t.Accent : vexo::ui::RGB(255, 255, 255).Alpha(0.55f), over);
}

// The border of the front panel, in c, as wide as the drag state has it.
void Library::frontBorder(Element fr, vexo::ui::Color c, bool over) {
  // folderDrawing and folderFront both take the widths from here. If they differed, the live text
  // would sit out of line with the panel in the image beneath it.
  if (over) {
    fr.Border(2, c);
  } else {
    fr.BorderWidth(1, 0, 0, 0).BorderColor(c);
  }
}

// What the front panel shows, laid out as inside the panel: its borders without colour.
void Library::folderFront(Context& c, const folderLook& look, bool over, float P, const Folder& f) {
  c.Key("front-text");
  Element fr = vexo::ui::Box(c)
                   .Absolute()
                   .Left(0)
                   .Right(0)
                   .Bottom(0)
                   .Top(look.front * P / 168)
                   .IgnoreInput()
                   .Padding(0, 14, 10, 14)
                   .Justify(vexo::ui::AlignEnd)
                   .AlignItems(vexo::ui::AlignEnd);
  frontBorder(fr, vexo::ui::Color{}, over);
  fr.Children([&] {
    // Sits at the left of the panel, opposite the count, and carries the accessible name that
    // tells what kind of synced folder this is.
    if (auto sf = syncAt(f.Path)) {
      c.Key("cloud");
      vexo::ui::Box(c).Absolute().Left(14).Bottom(10).Size(24, 24).IgnoreInput()
          .Label(trf(c, sf->Provider == "cloudkit" ? "iCloud folder %s" : "S3 folder %s", f.Name))
          .Children([&] {
            if (auto svg = chrome::icon("cloud")) {
              vexo::ui::Icon(c, svg).FontSize(24).TextColor(vexo::ui::RGB(255, 255, 255).Alpha(0.95f));
            }
          });
    }
    // The drop hint replaces the count while a canvas is held over the folder.
    std::string label = over ? tr(c, "Drop to move here")
                        : f.Canvases.empty() ? tr(c, "Empty")
                                             : std::to_string(f.Canvases.size());
    vexo::ui::Text(c, label).FontSize(chrome::textSize(c, 12)).FontWeight(600)
        .TextColor(vexo::ui::RGB(255, 255, 255).Alpha(0.92f)).NoWrap();
  });
}

// ---- text, rename and More ----

void Library::cardText(Context& c, const vexo::ui::Theme& t, const std::string& path,
                       const std::string& nm, const std::string& subtitle, std::string_view icon) {
  c.Key("text");
  vexo::ui::Column(c).FillWidth().Gap(3).PaddingX(2).Children([&] {
    // Only the name gives way to the field. The subtitle stays, so the card keeps its layout
    // during a rename.
    if (renaming == path) {
      nameField(c, t);
    } else {
      vexo::ui::Row(c).FillWidth().Gap(6).AlignItems(vexo::ui::AlignCenter).Children([&] {
        if (!icon.empty()) {
          if (auto svg = chrome::icon(icon)) vexo::ui::Icon(c, svg).FontSize(14).TextColor(t.Accent).Shrink(0);
        }
        // Shrink with a minimum width of 0 lets the text become narrower than its content, which
        // the ellipsis needs. The tooltip has the full name.
        vexo::ui::Text(c, nm).FontSize(chrome::textSize(c, 13)).FontWeight(600).TextColor(t.Text).SingleLine()
            .Ellipsis("…").Shrink(1).MinWidth(0).Tooltip(nm);
      });
    }
    vexo::ui::Text(c, subtitle).FontSize(chrome::textSize(c, 11)).TextColor(t.TextMuted).SingleLine().Ellipsis("…")
        .Shrink(1).MinWidth(0).Tooltip(subtitle);
  });
}

void Library::nameField(Context& c, const vexo::ui::Theme& t) {
  (void)t;
  c.Key("rename");
  // name and field belong to the library, not to the card, so one rename runs at a time: the one
  // whose path is in renaming.
  Element f = vexo::ui::TextInput(c, name)
                  .Label(tr(c, "Name"))
                  .FontSize(chrome::textSize(c, 13))
                  .Height(22)
                  .PaddingX(6)
                  .Bind(field);
  // focus is a request for one frame. That frame must skip the test below, because the field does
  // not have the focus yet and the rename would be committed before it began. Later, Enter or
  // losing the focus commits, except while the palette is taking the focus.
  if (focus) {
    focus = false;
    f.ScrollIntoView();
    field.Focus(c);
  } else if (f.Submitted() || (!field.FocusWithin(c) && !palette.takingFocus())) {
    commitRename();
  }
}

void Library::moreButton(Context& c, const vexo::ui::Theme& t, const std::string& path,
                         const std::function<void(vexo::ui::Menu&)>& build) {
  c.Key("more-box");
  vexo::ui::Box(c).Absolute().Top(8).Right(8).Children([&] {
    c.Key("more");
    std::string label = tr(c, "More");
    Element b = vexo::ui::ButtonBase(c).Size(kMore, kMore).Radius(kMore / 2).Center().Label(label)
                    .Tooltip(label).Border(1, t.Border);
    chrome::glass(b, t);
    // Comes after glass so that the hover colour replaces the background set there.
    if (b.Hovered()) b.Background(t.Text.Alpha(0.08f));
    // Holds its own copies of path and build, and notes in menuNow whose menu is being built, so
    // the card can keep its button while the menu is open.
    b.PopoverMenuButton([this, path, build](vexo::ui::Menu& m) {
      menuNow = path;
      build(m);
    });
    b.Children([&] {
      if (auto svg = chrome::icon("ellipsis")) vexo::ui::Icon(c, svg).FontSize(15).TextColor(t.Text);
    });
  });
}

// ---- menus ----

void Library::menu(vexo::ui::Menu& m, const Entry& e) {
  // Each item is added and asked for its choice in one expression, so this function both builds
  // the menu and carries out what was chosen.
  std::string p = e.Path, parent = dirOf(p);
  bool atRoot = parent == dir;
  if (m.Item(tr("Open")).Chosen()) host->Open(p);
  m.Separator();
  if (m.Item(tr("Rename")).Chosen()) StartRename(p);
  if (m.Item(tr("Duplicate")).Chosen()) {
    // An error is reported, and the list is read again either way.
    fail(errorOf(host->Duplicate(p)));
    Refresh();
  }
  if (m.Item(tr("Export Canvas…")).Chosen()) host->Export(p);
  // For a document already in the library's root the test stops before Item, so the entry is left
  // out. "Library" in the submenu stays visible there and is disabled.
  if (!atRoot && m.Item(tr("Move Out of Folder")).Chosen()) move(p, dir);
  m.Submenu(tr("Move To"), [&](vexo::ui::Menu& sub) {
    if (sub.Item(tr("Library")).Disabled(atRoot).Chosen()) move(p, dir);
    // With no folder open, folders already holds the top level. Inside a folder it is read again
    // from dir, by name, and a failed read counts as no folders.
    std::vector<Folder> top = folder.empty() ? folders : Folders(dir, kByName).value_or(std::vector<Folder>{});
    // Leaves before the separator, so that it does not end the submenu with nothing under it.
    if (top.empty()) return;
    sub.Separator();
    for (const auto& f : top) {
      // The folder the document is in stays in the list, but cannot be chosen.
      if (sub.Item(f.Name).Disabled(f.Path == parent).Chosen()) move(p, f.Path);
    }
  });
  m.Separator();
  if (m.Item(tr("Delete")).Chosen()) host->Delete(p);
}

void Library::folderMenu(vexo::ui::Menu& m, const std::string& path) {
  if (m.Item(tr("Open")).Chosen()) {
    Open(path);
  }
  m.Separator();
  if (m.Item(tr("Rename")).Chosen()) StartRename(path);
  m.Separator();
  if (m.Item(tr("Delete")).Chosen()) host->Delete(path);
}

// ---- labels ----

std::pair<std::string, std::string> libraryDocumentType(const Context* c, const doc::Presentation& p) {
  // Returns the label and the icon name. Without a context the texts come from the tr that takes
  // no window. A page count of 0 or less gives a bare "PDF", and kinds not named here give two
  // empty texts, which card tests for.
  if (p.Kind == doc::Kind::PDF) {
    if (p.Pages <= 0) return {"PDF", "book-open"};
    if (p.Pages == 1) return {c ? trf(*c, "PDF · %d page", 1) : trf("PDF · %d page", 1), "book-open"};
    return {c ? trf(*c, "PDF · %d pages", p.Pages) : trf("PDF · %d pages", p.Pages), "book-open"};
  }
  if (p.Kind == doc::Kind::Markdown) return {"Markdown", "file-text"};
  if (p.Kind == doc::Kind::Notebook) return {c ? tr(*c, "Notebook") : tr("Notebook"), "notebook"};
  return {};
}

std::string when(const Context* c, Time t, Time now,
                 const std::function<vexo::i18n::Zone(Time)>& zone) {
  auto tr1 = [&](std::string_view s) { return c ? tr(*c, s) : tr(s); };
  auto d = now - t;
  // A time in the future gives a negative difference and also reads "Just now".
  if (d < std::chrono::seconds(60)) return tr1("Just now");
  if (d < std::chrono::hours(1)) {
    // Cut down to whole minutes: 119 seconds are 1 minute, and the largest value here is 59.
    int64_t mins = std::chrono::duration_cast<std::chrono::minutes>(d).count();
    return c ? trf(*c, "%d min ago", mins) : trf("%d min ago", mins);
  }
  // Each instant gets the zone that holds at its own time, so a change to or from summer time
  // between the two does not shift the older date.
  auto zt = vexo::i18n::ZonedTime::At(t, zone(t));
  auto zn = vexo::i18n::ZonedTime::At(now, zone(now));
  auto localDay = [](const vexo::i18n::ZonedTime& z) {
    // The offset is added before rounding down to days: 23:30 UTC at two hours east is 01:30,
    // which belongs to the next day.
    return std::chrono::floor<std::chrono::days>(z.Instant + std::chrono::seconds(z.In.OffsetSeconds));
  };
  auto dt = localDay(zt), dn = localDay(zn);
  // Counts calendar days, not spans of 24 hours: something changed at 23:00 and seen at 01:00 is
  // two hours old and reads "Yesterday".
  int64_t k = (dn - dt).count();
  // Without a window language: the fixed English forms.
  bool fixed = c == nullptr || c->Locale().empty();
  auto date = [&](std::string_view skeleton, std::string_view layout) {
    return fixed ? locale::localDate(zt, skeleton, layout) : locale::localDate(*c, zt, skeleton, layout);
  };
  if (k <= 0) {
    std::string time = date("jm", "%H:%M");
    return c ? trf(*c, "Today %s", time) : trf("Today %s", time);
  }
  if (k == 1) return tr1("Yesterday");
  // Two to six days back the weekday is unambiguous. At seven it would be today's name again, so a
  // date is shown from there on.
  if (k < 7) return date("EEEE", "%A");
  std::chrono::year_month_day yt(dt), yn(dn);
  // Compares the years of the local dates, so around New Year the year shown fits the day shown.
  bool sameYear = yt.year() == yn.year();
  if (!fixed) return date(sameYear ? "MMMd" : "yMMMd", "");
  // Fixed names keep the English form independent of the system's locale. months count from 1,
  // hence the - 1: "Mar 5" within the year, "Mar 5, 2021" for an earlier one.
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string md = fmt::format("{} {}", kMonths[unsigned(yt.month()) - 1], unsigned(yt.day()));
  return sameYear ? md : fmt::format("{}, {}", md, int(yt.year()));
}

}  // namespace plenith::library
