// The completion menu and the hover card: the frames the editor builds in the overlay layer,
// attached to anchors at the caret and at the hovered text, the handles their content works
// through, and the default content. Sections: handles; frames; default content.
#include "vexo/ui/editor/popups.h"

#include <algorithm>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/internal.h"
#include "vexo/ui/theme.h"

namespace vexo::editor {

namespace {

// Limits the rows built, not the selection. With 1,000 items and row 500 selected, no built row is
// tinted or scrolled to, yet the documentation of item 500 still shows.
constexpr int64_t kMenuRows = 200;
constexpr float kMenuVisibleRows = 9;

}  // namespace

// --- Handles ------------------------------------------------------------------------------

std::vector<Completion> CompletionMenu::Items() const {
  std::vector<Completion> out;
  out.reserve(ed.complete.filtered.size());
  // The filtered list holds positions in the unfiltered items, so its order is the order shown:
  // {4, 0} gives items[4], then items[0].
  for (int64_t i : ed.complete.filtered) out.push_back(ed.complete.items[static_cast<size_t>(i)]);
  return out;
}

int64_t CompletionMenu::Count() const { return static_cast<int64_t>(ed.complete.filtered.size()); }

// The caller must keep i within 0 … Count() − 1; Item tests this before it calls here. The result
// refers to the editor's own item, so don't hold it past a change to the list.
const Completion& CompletionMenu::At(int64_t i) const {
  return ed.complete.items[static_cast<size_t>(ed.complete.filtered[static_cast<size_t>(i)])];
}

int64_t CompletionMenu::Selected() const { return ed.complete.selected; }
std::string CompletionMenu::Prefix() const { return ed.complete.prefix; }

ui::Element CompletionMenu::Item(int64_t i) {
  // The key is set ahead of the range test, so the inert row carries one as well.
  c.Key(i);
  // An index outside the list comes from a host's content: it gets a row that does nothing
  // rather than a read past the items.
  if (i < 0 || i >= Count()) return ui::Box(c);
  bool on = i == ed.complete.selected;
  ui::Element row = ui::ButtonBase(c).FocusRing(false).Role(ui::RoleListItem).Label(At(i).Label).Selected(on);
  // Scrolls only when a scroll was asked for. Doing it at every build would pull the list back to
  // the highlight while the user scrolls elsewhere.
  if (on && ed.complete.scrollTo) row.ScrollIntoView();
  if (row.Clicked()) Choose(i);
  return row;
}

// Only records the index, so content can go on reading items after the call. The last valid call
// in a build wins, and an index out of range leaves an earlier choice in place.
void CompletionMenu::Choose(int64_t i) {
  if (i >= 0 && i < Count()) chosen = i;
}

void CompletionMenu::Close() { closing = true; }
ui::Font CompletionMenu::Font() const { return ed.view.font; }
float CompletionMenu::LineHeight() const { return ed.view.lineHeight; }
const Theme& CompletionMenu::Theme() const { return ed.theme; }

// Hands out a copy, as Text does.
std::vector<Diagnostic> HoverCard::Diagnostics() const { return ed.hover.diags; }
std::string HoverCard::Text() const { return ed.hover.text; }

void HoverCard::Content() {
  if (ed.hover.build) ed.hover.build(c);
}

std::pair<int64_t, int64_t> HoverCard::Range() const { return {ed.hover.start, ed.hover.end}; }
ui::Font HoverCard::Font() const { return ed.view.font; }
const Theme& HoverCard::Theme() const { return ed.theme; }

// --- Frames -------------------------------------------------------------------------------

ui::Element editor::caretAnchor(ui::Context& c, const char* key, int64_t offset) {
  auto [rc, ok] = caretRect(offset);
  // Without a rectangle for the offset the caller gets an empty element in place of an anchor.
  if (!ok) return {};
  c.Key(key);
  // Turns text coordinates into view coordinates: a line at Y 340 with scrollY 300 puts the anchor
  // at 40. Y is narrowed to float only after the subtraction, which keeps precision far down a
  // long text.
  return ui::Box(c)
      .Absolute()
      .Left(rc.X + textX - scrollX)
      .Top(static_cast<float>(rc.Y - scrollY))
      .Size(1, rc.H)
      .PassThrough();
}

void editor::buildCompletions(ui::Context& c, ui::Element anchor) {
  // Lives on the stack for this one build. The content writes its wishes into it, and they are
  // read once the overlay is built.
  CompletionMenu menu{c, *this};
  ui::Overlay(c, [&] {
    c.Key("code completions");
    ui::Element frame = ui::Box(c)
                            .AttachTo(anchor, ui::AnchorBottomLeft, ui::AnchorTopLeft)
                            .Role(ui::RoleList)
                            .Label(texts.Completions())
                            .Cursor(detail::kArrowCursor)
                            .KeepFocus()
                            .HandleInput(detail::shield);
    (o.renderCompletions ? o.renderCompletions : DefaultCompletions)(c, frame, menu);
  });
  // A choice beats a close made in the same build. The selection is set first because
  // acceptCompletion takes no index, so a clicked row is accepted even if another was highlighted.
  if (menu.chosen >= 0) {
    complete.selected = menu.chosen;
    acceptCompletion();
    c.Invalidate();
  } else if (menu.closing) {
    complete.close();
    c.Invalidate();
  }
  // Cleared after the content has read it, so one request scrolls during one build.
  complete.scrollTo = false;
}

void editor::buildHover(ui::Context& c, ui::Element anchor) {
  // Any one of the three sources is enough to open the card.
  if (!hover.build && hover.text.empty() && hover.diags.empty()) return;
  ui::Overlay(c, [&] {
    c.Key("code hover");
    // The frame's bottom left meets the anchor's top left, so the card stands above the text,
    // where the menu hangs below the caret.
    ui::Element frame = ui::Box(c)
                            .AttachTo(anchor, ui::AnchorTopLeft, ui::AnchorBottomLeft)
                            .Role(ui::RoleTooltip)
                            .HandleInput(detail::shield);
    hover.over = frame.Hovered();
    hover.focused = frame.FocusWithin();
    // Escape ends the build before any content is made, as the card is no longer shown.
    if (frame.Shortcut(0, platform::Key::Escape)) {
      closeHover();
      return;
    }
    HoverCard card{c, *this};
    (o.renderHover ? o.renderHover : DefaultHover)(c, frame, card);
  });
}

// --- Default content ----------------------------------------------------------------------

namespace {

// The look both default popups share; each caller adds its own padding and size limits.
ui::Element popupCard(ui::Element e, const ui::Theme& th) {
  return e.Background(th.Surface)
      .Border(1, th.Border)
      .Radius(th.Radius)
      .Shadow(0, 4, 16, 0, ui::Color{0, 0, 0, 51});
}

}  // namespace

void DefaultCompletions(ui::Context& c, ui::Element frame, CompletionMenu& menu) {
  const ui::Theme& th = c.Theme();
  float lh = menu.LineHeight();
  ui::Font font = menu.Font();
  // Two themes are at work: the interface theme colours the card and the highlight, the editor's
  // theme colours labels and icons as code.
  const Theme& code = menu.Theme();
  popupCard(frame, th)
      .Padding(th.Space(1))
      .MaxHeight(th.Space(2) + kMenuVisibleRows * lh)
      .MinWidth(th.Space(60))
      .MaxWidth(th.Space(150));
  // Rows are read one by one: a list of a million items builds 200 rows without copying the
  // others.
  int64_t count = menu.Count(), sel = menu.Selected();
  frame.Children([&] {
    c.Key("rows");
    ui::Scroll(c).MaxHeight(kMenuVisibleRows * lh).Children([&] {
      for (int64_t i = 0; i < std::min(count, kMenuRows); i++) {
        const Completion& it = menu.At(i);
        // Item supplies selection and clicks, and this chain only adds layout. A row is 2 taller
        // than a text line: 20 for a line height of 18.
        ui::Element row = menu.Item(i)
                              .Row()
                              .Justify(ui::AlignStart)
                              .Gap(th.Space(2))
                              .AlignItems(ui::AlignCenter)
                              .PaddingY(th.Space(0.5))
                              .PaddingX(th.Space(1.5))
                              .Radius(th.Radius - 2)
                              .Height(lh + 2);
        if (i == sel) row.Background(th.Accent.Alpha(0.18f));
        row.Children([&] {
          ui::Text(c, CompletionIcon(it.Kind))
              .Font("monospace")
              .FontSize(font.Size - 1)
              .TextColor(code.TokenColor(CompletionToken(it.Kind)))
              .Width(th.Space(3));
          ui::Text(c, it.Label).Font(font.Family).FontSize(font.Size).TextColor(code.Text).SingleLine().Shrink(1);
          // The detail grows into the space left over and aligns to its end, so details line up at
          // the right edge.
          if (!it.Detail.empty()) {
            ui::Text(c, it.Detail)
                .FontSize(font.Size - 1)
                .TextColor(th.TextMuted)
                .SingleLine()
                .Shrink(1)
                .Grow(1)
                .TextAlign(ui::AlignEnd);
          }
        });
      }
    });
    // The range tests must come before At, since the list can be empty or the selection outside
    // it. Returning here drops only the documentation; the rows are already built.
    if (sel < 0 || sel >= count || menu.At(sel).Documentation.empty()) return;
    c.Key("divider");
    ui::Box(c).Height(1).Background(th.Border).MarginY(th.Space(1));
    c.Key("documentation");
    ui::Text(c, menu.At(sel).Documentation)
        .FontSize(th.Rem(1) - 1)
        .TextColor(th.TextMuted)
        .MaxWidth(th.Space(140))
        .PaddingY(th.Space(0.5))
        .PaddingX(th.Space(1.5));
  });
}

void DefaultHover(ui::Context& c, ui::Element frame, HoverCard& card) {
  const ui::Theme& th = c.Theme();
  const Theme& code = card.Theme();
  ui::Font font = card.Font();
  // The bottom margin keeps the card slightly off the line it describes.
  popupCard(frame, th)
      .Padding(th.Space(2))
      .Gap(th.Space(1.5))
      .MaxWidth(th.Space(150))
      .Margin(0, 0, th.Space(1), 0)
      .Selectable();
  std::vector<Diagnostic> diags = card.Diagnostics();
  std::string text = card.Text();
  frame.Children([&] {
    for (size_t i = 0; i < diags.size(); i++) {
      const Diagnostic& d = diags[i];
      // Keyed by position, so two diagnostics with the same message remain separate rows.
      c.Key(static_cast<int64_t>(i));
      ui::Row(c).Gap(th.Space(1.5)).Children([&] {
        ui::Box(c).Width(3).Radius(1.5f).Background(code.SeverityColor(d.Severity)).AlignSelf(ui::AlignStretch);
        std::string message = d.Message;
        // Message "bad" from source "lint" reads "bad (lint)".
        if (!d.Source.empty()) message += " (" + d.Source + ")";
        ui::Text(c, message).FontSize(th.Rem(1) - 1).Shrink(1);
      });
    }
    if (!text.empty()) {
      c.Key("text");
      ui::Text(c, text).Font(font.Family).FontSize(font.Size).TextColor(code.Text);
    }
    // Host content comes last, under the diagnostics and the text, and adds nothing when the host
    // gave no builder.
    card.Content();
  });
}

}  // namespace vexo::editor
