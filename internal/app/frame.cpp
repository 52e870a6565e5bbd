// Frames on the canvas: the body and title tab, the title edited in place, the button that opens
// a frame or a Markdown card full screen, the drop target of a move, the frame tool, the frame
// commands, the Frames list of the title bar and the jump to a frame.
#include <algorithm>
#include <cmath>
#include <optional>

#include "internal/app/app.h"
#include "internal/cards/cards.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/fullbar.h"
#include "internal/locale/locale.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/text_field.h"

namespace plenith::app {

using vexo::ui::Color;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Painter;
using vexo::ui::Rect;

namespace {

std::string frameListTitle(Context& c, const doc::Node& f) {
  std::string_view t = vexo::base::TrimSpace(f.Text);
  return t.empty() ? locale::tr(c, "Untitled frame") : std::string(t);
}

}  // namespace

// The title follows the zoom only between 12 and 16: zoom 0.5 gives 6.5, raised to 12; 1.1 gives
// 14.3; 2 gives 26, cut to 16.
float App::titleSize() const { return float(std::max(12.0, std::min(13 * ed->Cam().Z, 16.0))); }

void App::frameBlock(Context& c, const doc::Node& n) {
  const vexo::ui::Theme& t = c.Theme();
  double z = ed->Cam().Z;
  editor::Box b = ed->BoxForNode(&n);
  Rect r = screenRect(b.X, b.Y, b.W, b.H);
  float radius = float(std::min(10.0, 8 * z));
  c.Key(n.ID.str());
  Element e = vexo::ui::Box(c)
                  .Absolute()
                  .Left(r.X)
                  .Top(r.Y)
                  .Width(r.W)
                  .Height(r.H)
                  .Radius(radius)
                  .Background(cards::frameFill(t, n.Color()))
                  .Border(1, t.Border)
                  .Bind(handles[n.ID]);
  // Must follow the builder chain above, as it replaces the border and fill set there. findTarget
  // chooses the target.
  if (frames.target == n.ID) e.Border(2, t.Accent).Background(t.Accent.Alpha(0.06f));
  if (ed->IsSelected(n.ID) && ed->Editing != n.ID) {
    e.DrawOver([accent = t.Accent, radius](Painter& p, Rect box) {
      p.Stroke(box, accent, radius, 1.5f);
    });
  }
  // At smaller zooms the body is drawn without its title; frameTitle has a separate, tab-like look
  // for them.
  if (z >= 0.25) frameTitle(c, n);
}

void App::frameTitle(Context& c, const doc::Node& n) {
  const vexo::ui::Theme& t = c.Theme();
  double z = ed->Cam().Z;
  bool selected = ed->IsSelected(n.ID), edited = ed->Editing == n.ID, far = z < 0.25;
  // Selection wins over the rest. Far out, a coloured frame has its tab filled with its own
  // colour, so the text is a fixed dark instead of the theme's.
  Color color = selected ? t.Accent
                : far    ? (n.Color().empty() ? t.Text : vexo::ui::RGB(0x20, 0x22, 0x28))
                         : t.TextMuted;
  vexo::ui::Handle& text = frames.titles[n.ID];
  // Keeps the width the text had when last laid out, which titleRect prefers to its estimate. Zero
  // means not laid out yet, and during an edit the text is replaced by a field, so the earlier
  // width stays.
  if (float w = text.Bounds(c).W; w > 0 && !edited) frames.widths[n.ID] = w;
  editor::Box b = ed->BoxForNode(&n);
  Rect r = screenRect(b.X, b.Y, b.W, b.H), tab = titleRect(n);
  float size = titleSize();
  c.Key("title:" + std::string(n.ID.str()));
  Element row = vexo::ui::Row(c)
                    .Absolute()
                    .Left(tab.X)
                    .Top(tab.Y)
                    .Height(tab.H)
                    .AlignItems(vexo::ui::AlignCenter);
  bool hovered = row.Hovered();
  if (far) {
    row.Background(n.Color().empty() ? t.Surface : cards::stickyColor(n.Color()))
        .Padding(2, 6, 2, 6)
        .Radius(4)
        .Border(1, t.Border)
        .Clip();
    if (edited) {
      row.Width(tab.W);
    } else {
      // Leaves the tab's inset free on both sides: a frame 100 wide with its tab 4 in from the
      // left allows 92. The floor of 1 covers frames narrower than the two insets.
      row.MaxWidth(std::max(r.W - 2 * (tab.X - r.X), 1.0f));
    }
  } else if (edited) {
    // Gives room to type in a narrow frame and stops growing in a wide one: 100 becomes 160, 800
    // becomes 420.
    row.Width(std::max(std::min(r.W, 420.0f), 160.0f));
  } else {
    row.MaxWidth(std::max(r.W, 60.0f));
  }
  row.Children([&] {
    if (!edited) {
      vexo::ui::Text(c, n.Text)
          .FontSize(size)
          .FontWeight(600)
          .TextColor(color)
          .NoWrap()
          .Ellipsis("…")
          .Shrink(1)
          .Bind(text);
      return;
    }
    c.Key("edit:" + std::to_string(editKey));
    Element field = vexo::ui::TextInputBase(c, frames.draft)
                        .Label(locale::tr(c, "Frame title"))
                        .FontSize(size)
                        .Grow(1)
                        .AutoFocus();
    // The field edits the draft, and this carries it to the node while typing. The comparison
    // avoids a SetText in frames where nothing changed.
    if (frames.draft != n.Text) ed->SetText(n.ID, frames.draft);
    if (field.Submitted()) {
      stopEditing();
      handle.Focus(c);
    }
  });
  if (!Preview && !edited && (selected || hovered)) frameExpandButton(c, n, r);
}

void App::frameExpandButton(Context& c, const doc::Node& n, Rect r) {
  auto at = chrome::expandButtonRect(ed->Cam().Z, n.W, r);
  if (!at) return;
  // The action keeps the ID, not the node reference, since it runs later, when the node may be
  // gone.
  expandButton(c, n.ID, at->W, locale::tr(c, "Open Full Screen"), [this, id = n.ID] {
    openFrameFull(id);
  }).Left(at->X).Top(at->Y);
}

void App::cardExpandButton(Context& c, const doc::Node& n) {
  // With an empty rectangle the result is relative to the card, so its Y serves as the margin from
  // both the top and the right edge.
  auto at = chrome::expandButtonRect(ed->Cam().Z, n.W, {});
  if (!at) return;
  float m = at->Y;
  expandButton(c, n.ID, at->W, locale::tr(c, "Open Full Screen"), [this, id = n.ID] {
    openTextFull(id, doc::Kind::Markdown);
  }).Top(m).Right(m);
}

// Lists the ID for overControl. The handles in frames.expand outlast the buttons, so the list
// tells which of them to test.
Element App::expandButton(Context& c, const doc::ID& id, float d, const std::string& label,
                          const std::function<void()>& action) {
  frames.shown.push_back(id);
  return chrome::expandButton(c, c.Theme(), "expand:" + std::string(id.str()), frames.expand[id],
                              d, label, action);
}

// Tells whether a point lies on an expand button or page bar, edges included. A width of 0 means
// the control has no layout yet and cannot be hit.
bool App::overControl(Context& c, double x, double y) {
  for (const doc::ID& id : frames.shown) {
    auto h = frames.expand.find(id);
    if (h == frames.expand.end()) continue;
    Rect at = h->second.Bounds(c);
    if (at.W > 0 && at.X <= x && x <= at.X + at.W && at.Y <= y && y <= at.Y + at.H) return true;
  }
  // The page bars of PDF cards laid out in this frame.
  for (const vexo::ui::Handle& h : pdf.barsOn) {
    Rect at = h.Bounds(c);
    if (at.W > 0 && at.X <= x && x <= at.X + at.W && at.Y <= y && y <= at.Y + at.H) return true;
  }
  return false;
}

// Clears the target first, so each early return leaves no highlight. The card's centre decides,
// not the pointer or an overlap: a card 100 wide at x 460 counts as being at 510. Nodes being
// dragged are passed over, and the frame held in drag.frame is not highlighted.
void App::findTarget() {
  frames.target = {};
  if (frameFullOpen() || drag.kind != dragMove) return;
  const doc::Node* n = ed->Node(drag.node);
  if (n == nullptr || n->Kind == doc::Kind::Frame) return;
  doc::ID at = ed->FrameAt(ed->BoxForNode(n).Center(),
                           [&](const doc::ID& id) { return drag.orig.contains(id); });
  if (at != drag.frame) frames.target = at;
}

void App::paintFrameDraft(Painter& p, Rect) {
  if (drag.kind != dragFrameDraft) return;
  const vexo::ui::Theme& t = p.Theme();
  Rect m = rectOf(drag.from.X, drag.from.Y, drag.cur.X, drag.cur.Y);
  p.Fill(m, t.Accent.Alpha(0.05f), 8);
  p.Stroke(m, t.Accent, 8, 1.5f);
}

// A drag counts as a click only if it stays under 8 px on both axes: 5 × 6 gives the default box,
// 10 × 3 keeps its own. A click at page point (300, 300) gives a box from (-100, 50), so the point
// is its centre.
void App::finishFrame(const dragState& d) {
  editor::Box box = marqueeBox(d);
  if (std::abs(d.cur.X - d.from.X) < 8 && std::abs(d.cur.Y - d.from.Y) < 8) {
    editor::Vec at = ed->ToPage(d.from);
    box = {at.X - 400, at.Y - 250, 800, 500};
  }
  // Select comes back even when AddFrame returns no ID; only the title edit depends on one.
  currentTool = toolSelect;
  doc::ID id = ed->AddFrame(box, "");
  if (!id.empty()) edit(id);
}

// Takes page coordinates, unlike the drag in finishFrame, which is on screen: (500, 400) puts the
// corner at (100, 150).
void App::addFrame(double x, double y) {
  currentTool = toolSelect;
  inkMenu = false;
  doc::ID id = ed->AddFrame({x - 400, y - 250, 800, 500}, "");
  if (!id.empty()) edit(id);
}

// Ends a running edit before the new frame is made, so that edit is closed before the frame's own
// title edit begins.
void App::FrameSelection() {
  stopEditing();
  doc::ID id = ed->FrameAround(ed->Sel);
  if (!id.empty()) edit(id);
}

// Adds the members first and removes everything in one call, which keeps it a single undo step.
void App::deleteWithContents() { ed->Remove(ed->WithMembers(ed->Sel)); }

// Counts from 0 in the order of ed->Frames(). A number out of range returns false before anything
// changes, so a running edit goes on.
bool App::goToFrame(int n) {
  auto list = ed->Frames();
  if (n < 0 || size_t(n) >= list.size()) return false;
  stopEditing();
  ed->FitBox(ed->BoxForNode(list[size_t(n)].get()), 38);
  return true;
}

void App::framesButton(Context& c, float s) {
  auto list = ed->Frames();
  if (list.empty()) return;
  const vexo::ui::Theme& t = c.Theme();
  std::string label = locale::tr(c, "Frames");
  std::vector<std::string> titles;
  for (const auto& f : list) titles.push_back(frameListTitle(c, *f));
  c.Key("frames");
  Element b = vexo::ui::ButtonBase(c)
                  .Height(s)
                  .Padding(0, 10, 0, 10)
                  .Radius(s / 2)
                  .Gap(6)
                  .Row()
                  .AlignItems(vexo::ui::AlignCenter)
                  .Label(label)
                  .Tooltip(label)
                  .Border(1, t.Border);
  chrome::glass(b, t);
  if (b.Hovered()) b.Background(t.Text.Alpha(0.08f));
  b.Children([&] {
    if (auto svg = chrome::icon("frame")) vexo::ui::Icon(c, svg).FontSize(14).TextColor(t.Text);
    if (auto svg = chrome::icon("chevron-down")) {
      vexo::ui::Icon(c, svg).FontSize(11).TextColor(t.TextMuted);
    }
  });
  // The menu holds copies of the titles and passes on only a position, which goToFrame looks up in
  // a newly read list. Both must therefore keep the order of ed->Frames().
  b.PopoverMenuButton([this, titles](vexo::ui::Menu& m) {
    for (size_t k = 0; k < titles.size(); ++k) {
      if (m.Item(titles[k]).Chosen()) goToFrame(int(k));
    }
  });
}

}  // namespace plenith::app
