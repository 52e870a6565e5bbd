// Handwriting topics: the handwriting area inside a topic, the pad that writes into it on the
// canvas with its tool tray and keys, single-stroke undo inside the pad, and storing the pad
// into its topic as one step. Strokes are kept in units of the 260 × 140 pad.
//
// The pad lives across frames and addresses its topic by card and path; before it stores or
// shows anything it checks that the path still reaches the topic it was opened on, and closes
// without storing when it does not.
//
// Index: the pad's topic · opening and storing · the area · drawing · painting · tray and keys
#include <algorithm>
#include <cmath>

#include "internal/app/app.h"
#include "internal/ink/color.h"
#include "internal/ink/paint.h"
#include "internal/locale/locale.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::InputEvent;
using vexo::ui::Painter;
using vexo::ui::Rect;
using locale::tr;

namespace {

// Stored points are in these units, and input and painting both scale by them. Changing either
// number would move or stretch the ink already in topics.
constexpr double padW = 260, padH = 140;

// The pad's topic is the one it was opened on while the card's text is unchanged, or while the
// topic at its path keeps the text and strokes it had then.
bool padStill(const topicHandwriting& pad, const std::string& text, const mindmap::Topic& t) {
  // Equal card text means the path still reaches the same topic. After an edit elsewhere on the
  // card, the topic's own text and strokes decide, so the pad survives a change to a sibling but
  // not one that puts a different topic at its path.
  return text == pad.text || (t.Text == pad.caption && t.Strokes == pad.origin);
}

}  // namespace

// The key is the stroke's generation number, which the pad renews for each finished stroke, so a
// cached shape belongs to one set of points.
ink::inkKey topicInkKey(const mindmap::InkStroke& s) { return ink::inkKey::Topic(s.Gen); }

// A width of zero or less means the pad's own 260. Others are held to 80 to 1000, and the height
// keeps the pad's proportions: 520 gives 280, and 5000 is cut to 1000 first.
std::pair<double, double> topicHandwritingSize(const mindmap::Topic& t) {
  double w = t.HandwritingWidth > 0 ? std::clamp(t.HandwritingWidth, 80.0, 1000.0) : padW;
  return {w, w * padH / padW};
}

// ---- the pad's topic ----

const mindmap::Placed* App::padTopic() {
  // Null means the pad is closed or its topic can't be reached in the current space and layout.
  // The pointer leads into the cached layout, so look it up again instead of keeping it across a
  // change to the map.
  const topicHandwriting& pad = maps.hand;
  const doc::Node* n = pad.open ? ed->Doc->Node(pad.id) : nullptr;
  if (n == nullptr || n->Space() != ed->Space || n->Kind != doc::Kind::MindMap) return nullptr;
  auto it = maps.layouts.find(pad.id);
  if (it == maps.layouts.end()) return nullptr;
  int64_t i = it->second->l.Find(pad.path);
  if (i < 0) return nullptr;
  const mindmap::Placed& p = it->second->l.Topics[size_t(i)];
  return padStill(pad, n->Text, *p.Topic) ? &p : nullptr;
}

void App::closeTopicHandwriting() {
  // This drops the pad's strokes, redo list and unfinished stroke without storing them. Saving
  // must take the pad out first.
  maps.hand = {};
  maps.blur = true;
}

// ---- opening and storing ----

void App::openTopicHandwriting() {
  auto [n, root] = mapTopic();
  if (n == nullptr || n->Space() != ed->Space) return;
  const mindmap::Topic* t = root->At(maps.sel);
  if (t == nullptr) return;
  maps.icons = maps.colors = false;
  // The topic's strokes are copied twice: strokes is the working copy that drawing changes, and
  // origin stays as it was to recognise the topic later. Nothing in the document changes here,
  // even for a text topic.
  maps.hand = {.open = true,
               .id = n->ID,
               .path = maps.sel,
               .caption = t->Text,
               .strokes = t->Strokes,
               .color = inkColorName(),
               .width = 2,
               .text = n->Text,
               .origin = t->Strokes};
}

void App::saveTopicHandwriting() {
  // Moved out first, because closing resets maps.hand. The pad is thus closed on every path below,
  // including those that store nothing.
  topicHandwriting pad = std::move(maps.hand);
  closeTopicHandwriting();
  const doc::Node* n = ed->Doc->Node(pad.id);
  if (n == nullptr || n->Space() != ed->Space || n->Kind != doc::Kind::MindMap) return;
  // changeMap isn't told which card to edit, so the pad's card is made the active map first. An
  // edit still open on the other map is finished before the switch.
  if (maps.id != pad.id) {
    finishTopic();
    maps.id = pad.id;
  }
  (void)changeMap([&](mindmap::Topic& root) -> std::pair<mindmap::Path, bool> {
    mindmap::Topic* t = root.At(pad.path);
    // Checked again at the moment of the edit, so ink is not written to a topic that has taken
    // over the path.
    if (t == nullptr || !padStill(pad, n->Text, *t)) return {pad.path, false};
    std::string caption(vexo::base::TrimSpace(pad.caption));
    // An unchanged handwriting topic adds no undo step. A text topic fails the type test and is
    // converted even when no stroke was drawn.
    if (t->Type == "handwriting" && t->Strokes == pad.strokes && t->Text == caption) {
      return {pad.path, false};
    }
    t->Type = "handwriting";
    t->Strokes = std::move(pad.strokes);
    t->Text = std::move(caption);
    return {pad.path, true};
  });
}

// ---- the area ----

Element App::topicHandwritingContent(Context& c, const mindmap::Topic& t, double z) {
  const topicHandwriting& pad = maps.hand;
  const mindmap::Placed* edited = pad.open ? padTopic() : nullptr;
  // The comparison is by address, so t must be the topic object held in the cached layout; an
  // equal copy would be shown as not being edited.
  bool editing = edited != nullptr && edited->Topic == &t;
  auto [w, h] = topicHandwritingSize(t);
  float pw = float(w * z), ph = float(h * z);
  c.Key("topic-handwriting");
  Element e = vexo::ui::Box(c).Width(pw).Height(ph).Shrink(0).Label(
      tr(c, editing ? "Handwriting pad" : "Handwriting topic"));
  if (editing) {
    e.Cursor(9).HandleInput(
        [this, pw, ph](const InputEvent& ev) { return topicHandwritingInput(pw, ph, ev); });
  } else if (t.Strokes.empty()) {
    e.Justify(vexo::ui::AlignCenter).AlignItems(vexo::ui::AlignCenter).Children([&] {
      vexo::ui::Text(c, tr(c, "双击手写"))
          .FontSize(float(14 * z))
          .TextColor(c.Theme().TextMuted)
          .NoWrap();
    });
  }
  // The finished strokes are copied into the closure, but the unfinished one is read from
  // maps.hand when drawing happens, so it shows its latest points.
  e.Draw([this, strokes = editing ? pad.strokes : t.Strokes, editing](Painter& p, Rect r) {
    paintTopicInk(p, strokes, false, r.X, r.Y, r.W, r.H);
    const topicHandwriting& now = maps.hand;
    // Points are stored as x and y in turn, so fewer than two values is not yet one point.
    if (!editing || now.stroke.size() < 2) return;
    ink::paintLiveInk(p, inkPaint, inkLive, now.stroke, inkCapture.pressure,
                      {.pen = inkCapture.pen,
                       .width = now.width,
                       .ox = r.X,
                       .oy = r.Y,
                       .sx = float(r.W / padW),
                       .sy = float(r.H / padH),
                       .color = ink::strokeColor(p.Theme(), now.color, inkCapture.pen)});
  });
  return e;
}

// ---- drawing ----

bool App::topicHandwritingInput(double w, double h, const InputEvent& e) {
  inkEventTime = e.Time;
  topicHandwriting& pad = maps.hand;
  // Written as a negation so that NaN is refused along with zero and negative sizes, before the
  // divisions below.
  if (!(w > 0) || !(h > 0)) return false;
  const double s = std::max(w / padW, h / padH);
  // Turns a position in the area into pad units and holds it inside the pad. In an area 520 wide,
  // X 130 becomes 65, and X 600 becomes 300 and is cut to 260, so a stroke dragged outside runs
  // along the edge.
  auto add = [&](double step) {
    float x = float(std::clamp(double(e.X) * padW / w, 0.0, padW));
    float y = float(std::clamp(double(e.Y) * padH / h, 0.0, padH));
    ink::appendInkPoint(pad.stroke, x, y, step);
    captureInk(pad.stroke, s);
  };
  switch (e.Kind) {
    case vexo::ui::InputPointerDown:
      if (e.Button != 0) return false;
      pad.stroke.clear();
      // The colour is taken when the stroke starts, so a colour picked after the last stroke
      // applies to this one.
      pad.color = inkColorName();
      beginInk(pad.stroke, s);
      inkCapture.filter.bounds = {padW, padH};
      add(0.4);
      return true;
    case vexo::ui::InputPointerMove:
      // A move without a press that began here has no stroke to extend and is left unhandled.
      if (pad.stroke.empty()) return false;
      add(0.4);
      return true;
    case vexo::ui::InputPointerUp: {
      if (pad.stroke.empty()) return false;
      add(0);
      auto [pen, pressure] = capturedInk(pad.stroke);
      // Colour, width and pen are stored with the stroke, so later tray changes don't alter it.
      // Without captured pressure the list stays empty.
      mindmap::InkStroke st{.Points = doc::List<float>(ink::finishedInkPoints(pad.stroke)),
                            .Width = pad.width,
                            .Color = pad.color,
                            .Pen = pen,
                            .Pressure = doc::List<float>(pressure.value_or(std::vector<float>{})),
                            .Gen = mindmap::NewInkGen()};
      pad.strokes.push_back(std::move(st));
      // A new stroke ends the redo list, since the undone strokes belonged to a different
      // sequence.
      pad.redo.clear();
      pad.stroke.clear();
      return true;
    }
    default:
      return false;
  }
}

void App::undoTopicStroke() {
  topicHandwriting& pad = maps.hand;
  if (pad.strokes.empty()) return;
  // Undo moves the last stroke over and redo takes the latest one back, so with A, B and C two
  // undos and one redo leave A and B. Only the pad changes; the document's undo history is
  // untouched.
  pad.redo.push_back(std::move(pad.strokes.back()));
  pad.strokes.pop_back();
}

void App::redoTopicStroke() {
  topicHandwriting& pad = maps.hand;
  if (pad.redo.empty()) return;
  pad.strokes.push_back(std::move(pad.redo.back()));
  pad.redo.pop_back();
}

// ---- painting ----

void App::paintTopicInk(Painter& p, std::span<const mindmap::InkStroke> strokes, bool live,
                        float x, float y, float w, float h) {
  const float sx = w / float(padW), sy = h / float(padH);
  if (!(sx > 0) && !(sy > 0)) return;
  for (const mindmap::InkStroke& s : strokes) {
    if (s.Points.empty()) continue;
    ink::inkStyle style{s.Pen, s.Width, x, y, sx, sy, ink::strokeColor(p.Theme(), s.Color, s.Pen)};
    // Live ink is painted straight from its points. Other strokes go through the shape cache under
    // their generation key.
    if (live) {
      ink::paintLiveInk(p, inkPaint, inkLive, s.Points.Items(), s.Pressure.Items(), style);
    } else {
      ink::paintStyledInk(p, inkPaint, inkShapes, topicInkKey(s), s.Points, s.Pressure, style);
    }
  }
}

// The strokes the handwriting topics of the laid-out maps and the open pad paint, by their
// generation numbers, for pruning the shape cache.
std::vector<uint64_t> App::topicInkGens() const {
  std::vector<uint64_t> out;
  for (const auto& [id, m] : maps.layouts) {
    for (const mindmap::Placed& p : m->l.Topics) {
      for (const mindmap::InkStroke& s : p.Topic->Strokes) out.push_back(s.Gen);
    }
  }
  // Strokes drawn since the pad opened are not in any layout yet, so they are added here to keep
  // their shapes from being pruned. Repeated numbers are not filtered out.
  for (const mindmap::InkStroke& s : maps.hand.strokes) out.push_back(s.Gen);
  return out;
}

// ---- tray and keys ----

void App::topicHandwritingEditor(Context& c) {
  if (!maps.hand.open) return;
  const mindmap::Placed* p = padTopic();
  // Checked whenever the tray is built, so the pad closes without storing once its topic is gone
  // or altered.
  if (p == nullptr) {
    closeTopicHandwriting();
    return;
  }
  editor::Box box = ed->Box(maps.hand.id);
  Rect r = screenRect(box.X + p->X, box.Y + p->Y, p->W, p->H);
  const double vw = ed->VW, vh = ed->VH, trayH = 70;
  const double tw = std::min(560.0, vw - 16);
  // Centred under or over the topic but kept 8 pixels from both sides. With a window 1000 wide the
  // tray is 560: a topic centred at 100 gives 8, and one at 900 gives 432.
  const double left = std::max(8.0, std::min(double(r.X + r.W / 2) - tw / 2, vw - tw - 8));
  const double barBottom = fullTop(c) + 4;
  // The tray goes 12 above the topic, or 12 below it when that would reach into the top bar. The
  // last step keeps it off the lower edge, and the top bar's limit wins if the window is too low
  // for both.
  double top = r.Y - trayH - 12;
  if (barBottom > top) top = r.Y + r.H + 12;
  top = std::max(barBottom, std::min(top, vh - trayH - 8));
  const vexo::ui::Theme& t = c.Theme();
  const std::string pens(ink::handPens);
  penTray(c, t, "Handwriting tools", nullptr, false, [&] {
    topicHandwriting& pad = maps.hand;
    barButton(c, t, "hand-undo", "undo-2", tr(c, "撤销笔画"), false, [this] {
      undoTopicStroke();
    }).Disabled(pad.strokes.empty());
    barButton(c, t, "hand-redo", "redo-2", tr(c, "重做笔画"), false, [this] {
      redoTopicStroke();
    }).Disabled(pad.redo.empty());
    barButton(c, t, "hand-clear", "eraser", tr(c, "清空笔迹"), false, [this] {
      topicHandwriting& now = maps.hand;
      // Clearing also empties the redo list, so the pad's undo can't bring the ink back.
      // Cancelling still can, because the topic keeps its strokes until the pad is saved.
      now.strokes.clear();
      now.redo.clear();
      now.stroke.clear();
    });
    divider(c, t);
    // The new width applies to the next stroke that is finished; strokes already in the pad keep
    // theirs.
    visualPens(c, t, pens, false, true, [&t](std::string_view text) { return ink::inkColor(t, text); },
               nullptr, pad.width, [this](double w) { maps.hand.width = w; });
    inkColorWell(c, t, pens, false, false);
    divider(c, t);
    barButton(c, t, "hand-cancel", "x", tr(c, "取消手写 (Esc)"), false,
              [this] { closeTopicHandwriting(); });
    barButton(c, t, "hand-save", "circle-check", tr(c, "保存手写"), false,
              [this] { saveTopicHandwriting(); });
  }, float(tw), float(trayH))
      .Absolute()
      .Left(float(left))
      .Top(float(top))
      .Width(float(tw))
      .Height(float(trayH));
}

// At most one shortcut acts per call. Escape discards the pad, the primary key with Enter stores
// it, and Z with the primary key steps through the pad's own strokes.
bool App::topicHandwritingKeys(Context& c) {
  using vexo::platform::Key;
  using vexo::platform::KeyLetter;
  constexpr vexo::platform::Modifiers shift = vexo::platform::ModShift;
  if (c.Shortcut(0, Key::Escape)) {
    closeTopicHandwriting();
  } else if (c.Shortcut(kPrimary, Key::Enter)) {
    saveTopicHandwriting();
  } else if (c.Shortcut(kPrimary | shift, KeyLetter('Z'))) {
    redoTopicStroke();
  } else if (c.Shortcut(kPrimary, KeyLetter('Z'))) {
    undoTopicStroke();
  }
  // While the pad is open the canvas's own shortcuts stay off.
  return true;
}

}  // namespace plenith::app
