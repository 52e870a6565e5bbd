// The excerpt panels: the "Choose excerpt" list that a click on overlapping excerpts opens,
// the excerpt sidebar beside the reader with its rows and the colour and tag editor, and the
// excerpt keys (Escape closes the innermost of them first).
#include <algorithm>

#include "internal/app/app.h"
#include "internal/cards/excerpts.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/doc/file.h"
#include "internal/ink/color.h"
#include "internal/ink/well.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/list.h"
#include "vexo/ui/text_field.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::Element;

namespace {

std::string excerptTitle(Context& c, const doc::Node& n) {
  return cards::excerptTitle(n, locale::tr(c, "Image excerpt"));
}

// The accessible label of a button acting on an excerpt; action is a catalog key.
std::string actionLabel(Context& c, std::string_view action, const doc::Node& n) {
  // For a node on stored page 2 this gives, in an English catalog, "Locate excerpt · Page 3 · "
  // followed by the title: pages are stored from zero and shown from one. The source is
  // dereferenced without a test, so callers pass only nodes that have one.
  return locale::tr(c, action) + " · " +
         locale::trf(c, "Page %d · %s", n.Source()->Page + 1, excerptTitle(c, n));
}

}  // namespace

// The panel has no open flag of its own. It is drawn for as long as excerpts.choices holds
// something and a document is being read, so clearing that vector is what closes it, both from the
// button here and from Escape in excerptKeys.
void App::excerptChoicesUI(Context& c) {
  if (excerpts.choices.empty() || pdf.reading.empty()) return;
  const vexo::ui::Theme& t = c.Theme();
  const float VW = float(ed->VW), VH = float(ed->VH), T = float(fullTop(c));
  const float width = std::min(300.f, VW - 24);
  // Keeps the panel inside the window with a margin of 12. With VW 1000 and a click at X 900, the
  // inner limit is 1000 - 300 - 12 = 688, so the panel starts at 688. The outer max wins last, so
  // the left edge never goes below 12.
  const float left = std::max(12.f, std::min(float(excerpts.choiceAt.X), VW - width - 12));
  // The panel starts 8 below the click but no lower than VH - 260, which leaves 20 under its full
  // height of 240. With VH 800 and a click at Y 700, min(708, 540) gives 540. In a very short
  // window the outer max decides, keeping the panel below T.
  const float top = std::max(T + 8, std::min(float(excerpts.choiceAt.Y) + 8, VH - 260));
  c.Key("excerpt-choices");
  Element list = vexo::ui::Column(c)
                     .Absolute()
                     .Left(left)
                     .Top(top)
                     .Width(width)
                     .MaxHeight(240)
                     .Padding(8)
                     .Gap(6)
                     .Radius(16)
                     .Border(1, t.Border)
                     .Label(locale::tr(c, "Choose excerpt"));
  chrome::glass(list, t);
  // The loop below walks a copy because the close callback clears excerpts.choices; iterating the
  // member itself would break if it changed while the rows were being built.
  const std::vector<doc::ID> ids = excerpts.choices;
  list.Children([&] {
    vexo::ui::Row(c).FillWidth().AlignItems(vexo::ui::AlignCenter).Children([&] {
      vexo::ui::Text(c, locale::trf(c, "%d linked excerpts", int64_t(ids.size())))
          .FontSize(chrome::textSize(c, 12))
          .Grow(1);
      chrome::barButton(c, t, "excerpt-choices-close", "x", locale::tr(c, "Close excerpt choices"),
                        false, [this] { excerpts.choices.clear(); });
    });
    c.Key("excerpt-choices-scroll");
    vexo::ui::Scroll(c).FillWidth().MaxHeight(180).Children([&] {
      vexo::ui::Column(c).Gap(4).FillWidth().Children([&] {
        for (const doc::ID& id : ids) {
          const doc::Node* n = ed->Doc->Node(id);
          // The choices are bare IDs, so each is looked up again on every pass, and one whose node
          // is gone or has no source gets no row. The code after this line relies on both tests.
          if (n == nullptr || !n->Source()) continue;
          const std::string name = excerptTitle(c, *n);
          c.Key("choose:" + std::string(id.str()));
          Element b = vexo::ui::ButtonBase(c)
                          .FillWidth()
                          .Padding(10)
                          .Radius(10)
                          .Label(actionLabel(c, "Choose excerpt", *n))
                          .Tooltip(locale::trf(c, "Page %d · %s", n->Source()->Page + 1, name));
          if (b.Hovered()) b.Background(t.Accent.Alpha(0.1f));
          b.Children([&] {
            vexo::ui::Text(c, name).FontSize(chrome::textSize(c, 12)).SingleLine().Ellipsis("…").MinWidth(0);
          });
          if (b.Clicked()) {
            viewExcerpt(id);
            c.Invalidate();
          }
        }
      });
    });
  });
}

void App::excerptSidebarUI(Context& c, const doc::Node& read) {
  const double sidebar = excerptSidebarWidth();
  if (!pdfExcerpts || sidebar <= 0) return;
  // The rows are fetched before the search, colour and tag controls below are handled, so a change
  // made there reaches the list on the next pass, not this one. The shared pointers keep the nodes
  // alive while the rows are drawn.
  const std::vector<std::shared_ptr<const doc::Node>> rows = filteredExcerpts(read.AssetID());
  const vexo::ui::Theme& t = c.Theme();
  pdfview::excerptSidebar& side = excerpts.side;
  const float VW = float(ed->VW);
  c.Key("excerpt-sidebar");
  Element panel = vexo::ui::Column(c)
                      .Absolute()
                      .Right(16)
                      .Top(float(pdf.full.view.top) + 56)
                      .Bottom(88)
                      .Width(std::min(float(sidebar), VW - 32))
                      .Padding(12)
                      .Gap(10)
                      .Border(1, t.Border)
                      .Radius(16)
                      .Clip()
                      .Label(locale::tr(c, "PDF excerpts"));
  chrome::glass(panel, t);
  panel.Children([&] {
    vexo::ui::Row(c).FillWidth().AlignItems(vexo::ui::AlignCenter).Children([&] {
      vexo::ui::Text(c, locale::trf(c, "Find notes · %d", int64_t(rows.size())))
          .FontSize(chrome::textSize(c, 14))
          .FontWeight(600)
          .Grow(1);
      chrome::barButton(c, t, "excerpt-sidebar-close", "x", locale::tr(c, "Close excerpts"), false,
                        [this] { toggleExcerptSidebar(); });
    });
    c.Key("excerpt-search");
    // TextInput edits side.query in place, so the text from before the call is kept to tell
    // whether this pass changed it.
    const std::string query = side.query;
    vexo::ui::TextInput(c, side.query)
        .FillWidth()
        .Height(30)
        .FontSize(chrome::textSize(c, 12))
        .Label(locale::tr(c, "Search excerpts"))
        .Placeholder(locale::tr(c, "Search excerpts…"))
        .Bind(side.searchField);
    if (side.query != query) {
      // A new query gives a different set of rows, so the old scroll position no longer means
      // anything and the list returns to its first row.
      side.list.ScrollTo(0, vexo::ui::AlignStart);
      c.Invalidate();
    }
    vexo::ui::Row(c).FillWidth().AlignItems(vexo::ui::AlignCenter).Gap(3).Children([&] {
      c.Key("excerpt-filter-all");
      Element all = vexo::ui::ButtonBase(c)
                        .Label(locale::tr(c, "All excerpt colors"))
                        .Padding(4.f, 7.f, 4.f, 7.f)
                        .Radius(12);
      // An empty side.color stands for no colour filter, which is why this button is highlighted
      // then and why clicking it clears the string.
      if (side.color.empty()) all.Background(t.Accent.Alpha(0.1f));
      all.Children([&] { vexo::ui::Text(c, locale::tr(c, "All")).FontSize(chrome::textSize(c, 11)); });
      if (all.Clicked()) {
        side.color.clear();
        c.Invalidate();
      }
      for (std::string_view name : ink::highlightColorNames) {
        const std::string n(name);
        const std::string label = locale::tr(c, "Filter excerpts") + " " + n;
        Element s = ink::colorSwatch(c, t, "excerpt-filter-" + n, label, ink::highlightColor(n),
                                     side.color == n);
        if (s.Clicked()) {
          // The swatches work as toggles: clicking the colour that is already the filter empties
          // side.color and shows all colours again, while clicking another one replaces it.
          side.color = side.color == n ? std::string() : n;
          side.list.ScrollTo(0, vexo::ui::AlignStart);
          c.Invalidate();
        }
      }
    });
    c.Key("excerpt-tag-filter");
    vexo::ui::TextInput(c, side.tag)
        .FillWidth()
        .Height(28)
        .FontSize(chrome::textSize(c, 12))
        .Label(locale::tr(c, "Filter excerpt tags"))
        .Placeholder(locale::tr(c, "Filter by tag…"))
        .Bind(side.tagFilterField);
    if (!rows.empty()) {
      // The function is stored in side.list, which outlives this call, so it captures rows by
      // value; a reference would dangle once the method returns. Keying by excerpt ID instead of
      // index lets a row keep its identity when filtering shifts its position.
      side.list.Key = [rows](int i) {
        return vexo::ui::ElementKey(std::string(rows[size_t(i)]->ID.str()));
      };
      c.Key("excerpt-list");
      vexo::ui::List(c, &side.list, int(rows.size()), [&](int i) {
        // A page heading appears on the first row and wherever the page differs from the row
        // before. Stored pages 0, 0, 2 put "Page 1" on the first row and "Page 3" on the third.
        // Only neighbours are compared, so a page whose rows were not adjacent would get its
        // heading again.
        const bool showPage =
            i == 0 || rows[size_t(i)]->Source()->Page != rows[size_t(i) - 1]->Source()->Page;
        excerptSidebarRow(c, *rows[size_t(i)], showPage);
      }).FillWidth().Grow(1).MinHeight(40).Gap(8);
    } else {
      // The index is consulted without the filters, to tell a document that has no excerpts from
      // one whose excerpts are all filtered out. Using find avoids adding an empty entry for this
      // asset.
      auto any = excerpts.index.assets.find(read.AssetID());
      const bool some = any != excerpts.index.assets.end() && !any->second.empty();
      vexo::ui::Column(c)
          .Grow(1)
          .FillWidth()
          .Justify(vexo::ui::AlignCenter)
          .AlignItems(vexo::ui::AlignCenter)
          .Gap(8)
          .Children([&] {
            vexo::ui::Text(c, some ? locale::tr(c, "No matching excerpts")
                                   : locale::tr(c, "No excerpts yet"))
                .FontSize(chrome::textSize(c, 13))
                .TextColor(t.TextMuted);
            vexo::ui::Text(c, locale::tr(c, "Select text or capture a region to add one."))
                .FontSize(chrome::textSize(c, 12))
                .TextColor(t.TextMuted);
          });
    }
    // The editor follows side.selected and not rows, so it can stay visible while the filters hide
    // the selected excerpt's row.
    excerptMetadataUI(c);
  });
}

// The node must have a source, and both must stay alive while the row is built, since src is only
// a reference into it. The button callbacks capture the ID by value instead, so they don't depend
// on this node object.
void App::excerptSidebarRow(Context& c, const doc::Node& n, bool showPage) {
  const vexo::ui::Theme& t = c.Theme();
  const doc::PDFSource& src = *n.Source();
  const doc::ID id = n.ID;
  const std::string key(id.str());
  c.Key("excerpt-row:" + key);
  vexo::ui::Column(c).FillWidth().Gap(5).Children([&] {
    if (showPage) {
      vexo::ui::Text(c, locale::trf(c, "Page %d", src.Page + 1))
          .FontSize(chrome::textSize(c, 11))
          .FontWeight(600)
          .TextColor(t.TextMuted)
          .Padding(6.f, 2.f, 6.f, 2.f);
    }
    vexo::ui::Column(c)
        .FillWidth()
        .Padding(10)
        .Gap(7)
        .Radius(12)
        .Border(1, ink::highlightColor(cards::excerptColor(src)).Alpha(0.4f))
        .Background(t.Surface.Alpha(0.6f))
        .Children([&] {
          c.Key("excerpt-locate:" + key);
          Element locate = vexo::ui::ButtonBase(c)
                               .FillWidth()
                               .Label(actionLabel(c, "Locate excerpt", n))
                               .Tooltip(locale::tr(c, "Show original passage"));
          locate.Children([&] {
            vexo::ui::Text(c, excerptTitle(c, n)).FontSize(chrome::textSize(c, 12)).MaxHeight(48).Clip().MinWidth(0);
          });
          if (locate.Clicked()) {
            locateExcerpt(id);
            c.Invalidate();
          }
          if (!src.Tags.empty()) {
            std::string line;
            // Tags "a" and "b" become "#a  #b": the separator is added only once the line has
            // text.
            for (const std::string& tag : src.Tags) line += (line.empty() ? "#" : "  #") + tag;
            vexo::ui::Text(c, line)
                .FontSize(chrome::textSize(c, 11))
                .TextColor(t.TextMuted)
                .SingleLine()
                .Ellipsis("…");
          }
          vexo::ui::Row(c).FillWidth().AlignItems(vexo::ui::AlignCenter).Children([&] {
            vexo::ui::Text(c, locale::trf(c, "%s · Page %d", src.Image ? "Image" : "Text",
                                          src.Page + 1))
                .FontSize(chrome::textSize(c, 10))
                .TextColor(t.TextMuted)
                .Grow(1);
            chrome::barButton(c, t, "excerpt-edit:" + key, "sliders-horizontal",
                              actionLabel(c, "Edit excerpt", n), excerpts.side.selected == id,
                              [this, id] { selectSidebarExcerpt(id); })
                .Tooltip(locale::tr(c, "Edit color and tags"));
            if (canViewExcerpt(&n)) {
              chrome::barButton(c, t, "excerpt-view:" + key, "maximize-2",
                                actionLabel(c, "View card", n), false,
                                [this, id] {
                                  // Tag text still being edited is saved before the view moves to
                                  // the card.
                                  saveExcerptTags();
                                  viewExcerpt(id);
                                })
                  .Tooltip(locale::tr(c, "Show card on canvas"));
            }
          });
        });
  });
}

// Edits the excerpt named by side.selected, looked up afresh on each pass; if it no longer
// resolves to a node with a source, nothing is drawn. Colour changes apply at once, whereas tags
// wait in side.tags until Enter or the save button.
void App::excerptMetadataUI(Context& c) {
  pdfview::excerptSidebar& side = excerpts.side;
  const doc::Node* n = ed->Doc->Node(side.selected);
  if (n == nullptr || !n->Source()) return;
  const vexo::ui::Theme& t = c.Theme();
  const doc::ID id = n->ID;
  // Holding the shared pointer keeps this source valid for the whole pass, even if
  // changeExcerptMetadata replaces the node's source while the swatch loop is still reading it.
  const std::shared_ptr<const doc::PDFSource> src = n->Source();
  // Until the user types, the field is refilled from the stored tags on every pass and so follows
  // changes made elsewhere. Once tagsDirty is set the refill stops; otherwise each pass would wipe
  // out what was typed.
  if (!side.tagsDirty) side.tags = cards::joinedTags(*src);
  c.Key("excerpt-metadata:" + std::string(id.str()));
  vexo::ui::Column(c).FillWidth().Gap(6).Padding(8.f, 0.f, 0.f, 0.f).Children([&] {
    vexo::ui::Text(c, locale::trf(c, "Excerpt · Page %d", src->Page + 1))
        .FontSize(chrome::textSize(c, 11))
        .TextColor(t.TextMuted);
    vexo::ui::Row(c).Gap(3).Children([&] {
      for (std::string_view name : ink::highlightColorNames) {
        const std::string col(name);
        const std::string label = locale::tr(c, "Excerpt color") + " " + col;
        Element s = ink::colorSwatch(c, t, "excerpt-color-" + col, label, ink::highlightColor(col),
                                     cards::excerptColor(*src) == col);
        // Passes the stored tags, not side.tags, so picking a colour does not commit half-typed
        // tag text.
        if (s.Clicked()) changeExcerptMetadata(id, col, src->Tags);
      }
    });
    vexo::ui::Row(c).FillWidth().Gap(4).AlignItems(vexo::ui::AlignCenter).Children([&] {
      c.Key("excerpt-tags:" + std::string(id.str()));
      const std::string before = side.tags;
      Element field = vexo::ui::TextInput(c, side.tags)
                          .Grow(1)
                          .MinWidth(0)
                          .Height(30)
                          .FontSize(chrome::textSize(c, 12))
                          .Label(locale::tr(c, "Excerpt tags"))
                          .Placeholder(locale::tr(c, "Tags, comma separated"))
                          .Bind(side.tagsField);
      if (side.tags != before) side.tagsDirty = true;
      if (field.Submitted()) {
        saveExcerptTags();
        side.tagsField.CancelFocus(c);
      }
      chrome::barButton(c, t, "excerpt-save-tags", "circle-check",
                        locale::tr(c, "Save excerpt tags"), false, [this] { saveExcerptTags(); });
    });
  });
}

// Returns true when the key press is dealt with here. The order of the tests decides which layer
// Escape closes: with the search field focused, the choices open and the capture tool off, the
// first Escape drops the focus, the second clears the choices and the third closes the sidebar.
bool App::excerptKeys(Context& c) {
  using vexo::platform::Key;
  if (!pdfExcerpts || pdf.reading.empty()) return false;
  // While the page overview is open or text is being typed on a page, no key is taken here.
  if (pageOverviewOpen() || typingPage(c) != nullptr) return false;
  pdfview::excerptSidebar& side = excerpts.side;
  const bool escape = c.Shortcut(0, Key::Escape);
  for (vexo::ui::Handle* h : {&side.searchField, &side.tagFilterField, &side.tagsField}) {
    if (side.open && c.FocusWithin(*h)) {
      if (escape) h->CancelFocus(c);
      // Returns true for any key while one of the sidebar's fields has focus, not just for Escape.
      // This keeps an Enter meant for the tag field from also extracting a capture region below.
      return true;
    }
  }
  if (escape && !excerpts.choices.empty()) {
    excerpts.choices.clear();
    return true;
  }
  if (pdf.tool == pdfToolCapture && escape) {
    cancelExcerptRegion();
    // The drag state is reset along with the region, so the select tool does not start out in the
    // middle of a press left over from capturing.
    pdf.selecting = pdf.pressed = false;
    pdf.tool = pdfToolSelect;
    return true;
  }
  if (pdf.tool == pdfToolCapture && c.Shortcut(0, Key::Enter)) {
    extractImageRegion();
    return true;
  }
  // Comes last, so the sidebar closes only when no field, choice list or capture has used the
  // Escape.
  if (escape && side.open) {
    toggleExcerptSidebar();
    return true;
  }
  return false;
}

}  // namespace plenith::app
