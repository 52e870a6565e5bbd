// The body of a mind-map card: its branch lines, one box per topic (text, icon, picture), the
// selection ring, fold badges, the inline field of the topic being typed and the plus buttons.
// Everything reads the layout cached by layMaps; only a fold badge's click changes the map.
//
// Index: icons and badges · topic content · inline field · plus buttons · the card
#include <cmath>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/locale/locale.h"
#include "internal/mindmap/branches.h"
#include "vexo/base/strings.h"
#include "vexo/base/unicode.h"
#include "vexo/ui/api.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/widgets.h"

namespace plenith::app {

using vexo::ui::Color;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Painter;
using vexo::ui::Rect;
using vexo::ui::RGBA;

namespace {

constexpr Color transparent = RGBA(0, 0, 0, 0);
// An alpha of 115 leaves the mark see-through, so the card still shows behind a marked topic.
constexpr Color searchMark = RGBA(0xFF, 0xC8, 0x00, 115);

// Where the plus of a topic goes, in pixels of the card.
std::pair<double, double> plusAt(const mindmap::Placed& p, double z) {
  // The button is 22 wide and keeps 6 pixels from the topic, so a left topic needs 28. At zoom 1 a
  // topic from 100 to 180 gets its plus at 186, or at 72 when it grows to the left, which ends at
  // 94.
  double x = p.Left ? p.X * z - 28 : (p.X + p.W) * z + 6;
  // The centre and the first level have the plus at mid-height; deeper topics have it centred on
  // their bottom edge. The 11 is half the button.
  double y = p.Depth <= 1 ? (p.Y + p.H / 2) * z - 11 : (p.Y + p.H) * z - 11;
  return {x, y};
}

// A plus button's square in the canvas's pixels, for the press handler.
Rect plusSquare(editor::Editor& ed, const doc::ID& id, double x, double y) {
  // The box is in canvas units but x and y are already zoomed, so only the box and camera are
  // multiplied. With b.X 100, cam.X 20, zoom 2 and x 10 the left edge is 250.
  editor::Box b = ed.Box(id);
  doc::Camera cam = ed.Cam();
  return {float((b.X + cam.X) * cam.Z + x), float((b.Y + cam.Y) * cam.Z + y), 22, 22};
}

const vexo::ui::SpringOptions badgeSpring{.Duration = std::chrono::milliseconds(500), .Bounce = 0.15};

}  // namespace

// ---- icons and badges ----

const std::vector<topicIconEntry>& topicIcons() {
  // The first field is the name stored in a topic, the second its drawing. A row without a drawing
  // becomes a disc with a number, and its name must start with "priority-" because topicIcon cuts
  // that many characters off.
  static const std::vector<topicIconEntry> table = {
      {"priority-1", "", "优先级 1", RGBA(0xEF, 0x44, 0x44, 255)},
      {"priority-2", "", "优先级 2", RGBA(0xF5, 0x9E, 0x0B, 255)},
      {"priority-3", "", "优先级 3", RGBA(0x3B, 0x82, 0xF6, 255)},
      {"done", "circle-check", "完成", RGBA(0x10, 0xB9, 0x81, 255)},
      {"todo", "circle", "待办", RGBA(0x78, 0x80, 0x8C, 255)},
      {"star", "star", "星标", RGBA(0xEA, 0xB3, 0x08, 255)},
      {"flag", "flag", "旗标", RGBA(0xEF, 0x44, 0x44, 255)},
      {"important", "circle-alert", "重要", RGBA(0xF9, 0x73, 0x16, 255)},
      {"question", "circle-help", "疑问", RGBA(0x8B, 0x5C, 0xF6, 255)},
      {"idea", "lightbulb", "想法", RGBA(0xEA, 0xB3, 0x08, 255)},
      {"heart", "heart", "喜欢", RGBA(0xEC, 0x48, 0x99, 255)},
  };
  return table;
}

// A name that is not in the table draws nothing, and neither does a row whose drawing can't be
// loaded. Callers get no sign of either.
void topicIcon(Context& c, std::string_view name, float size) {
  for (const topicIconEntry& e : topicIcons()) {
    if (e.name != name) continue;
    if (!e.drawing.empty()) {
      if (auto svg = chrome::icon(e.drawing)) {
        vexo::ui::Icon(c, svg).FontSize(size).TextColor(e.color).Shrink(0);
      }
      return;
    }
    vexo::ui::Box(c)
        .Width(size)
        .Height(size)
        .Radius(size / 2)
        .Background(e.color)
        .Justify(vexo::ui::AlignCenter)
        .AlignItems(vexo::ui::AlignCenter)
        .Shrink(0)
        .Children([&] {
          // The prefix has nine characters, so "priority-2" leaves "2".
          vexo::ui::Text(c, e.name.substr(std::string_view("priority-").size()))
              .FontSize(0.66f * size)
              .FontWeight(700)
              .TextColor(RGBA(255, 255, 255, 255))
              .NoWrap();
        });
    return;
  }
}

// The size is in unzoomed units, measured at font size 10; foldBadge multiplies it by the zoom. A
// text of 14.2 by 12.1 gives a badge of 25 by 15.
std::pair<double, double> badgeSize(int64_t hidden) {
  auto [w, h] = shapedSize("+" + std::to_string(hidden), 10, 700, 0);
  return {std::ceil(w) + 10, std::ceil(h) + 2};
}

// The badge sits on the topic's top right corner, 6 units past the right edge and 7 units down
// over the top. Drawing and hit testing both take it from here, so they can't drift apart.
editor::Box badgeBox(const mindmap::Placed& p) {
  auto [w, h] = badgeSize(p.Hidden);
  return {p.X + p.W - w + 6, p.Y - h + 7, w, h};
}

// Takes a point in canvas pixels and undoes the zoom, the camera and the card's position to reach
// layout units. A card without a cached layout has no badges to hit.
bool App::badgeAt(const doc::ID& id, double x, double y) {
  auto it = maps.layouts.find(id);
  if (it == maps.layouts.end()) return false;
  editor::Box box = ed->Box(id);
  doc::Camera cam = ed->Cam();
  double lx = x / cam.Z - cam.X - box.X, ly = y / cam.Z - cam.Y - box.Y;
  for (const mindmap::Placed& p : it->second->l.Topics) {
    if (p.Hidden == 0) continue;
    editor::Box b = badgeBox(p);
    // The target is 3 layout units larger on each side than the badge. This slack grows and
    // shrinks with the zoom.
    if (editor::Box{b.X - 3, b.Y - 3, b.W + 6, b.H + 6}.Contains({lx, ly})) return true;
  }
  return false;
}

// The path is resolved against a fresh parse of the card's text, not the cached layout. If the
// topic is gone or already unfolded, nothing is written and no edit is made.
void App::unfoldAt(const doc::ID& id, const mindmap::Path& path) {
  doc::Node* n = ed->Node(id);
  if (n == nullptr) return;
  auto root = mindmap::Parse(n->Text);
  mindmap::Topic* t = root->At(path);
  if (t == nullptr || !t->Folded) return;
  t->Folded = false;
  // The whole map is written back as Markdown, and the text is replaced inside the editor's Do so
  // that the change goes through the editor.
  std::string text = root->Markdown();
  (void)ed->Do([&] { n->Text = std::move(text); });
}

void App::foldBadge(Context& c, const doc::ID& id, int64_t index, double z,
                    const mindmap::Placed& p, Color color) {
  editor::Box b = badgeBox(p);
  float fz = float(z);
  // The index keeps the badges of one card apart, so each has its own hover and spring state.
  c.Key("fold" + std::to_string(index));
  Element e = vexo::ui::ButtonBase(c)
                  .Absolute()
                  .Left(float(b.X * z))
                  .Top(float(b.Y * z))
                  .Width(float(b.W * z))
                  .Height(float(b.H * z))
                  .Radius(float(b.H * z / 2))
                  .Background(color)
                  .Justify(vexo::ui::AlignCenter)
                  .AlignItems(vexo::ui::AlignCenter)
                  .Shadow(0, fz, 3 * fz, 0, RGBA(0, 0, 0, 46))
                  .Label(locale::trf(c, "%d hidden", p.Hidden))
                  .Tooltip(locale::tr(c, "展开"))
                  .Cursor(1)
                  .Rotate(8);
  // Only the drawn scale is animated. The box keeps the size from badgeBox, which badgeAt also
  // tests.
  float s = e.AnimateTo("scale", e.Hovered() ? 1.25f : 1.0f, {.Spring = badgeSpring});
  e.Scale(s, s).Children([&] {
    vexo::ui::Text(c, locale::trf(c, "+%d", p.Hidden))
        .FontSize(10 * fz)
        .FontWeight(700)
        .NoWrap()
        .TextColor(RGBA(255, 255, 255, 255));
  });
  if (e.Clicked()) {
    // The index counts the placed topics, while unfoldAt needs a path into the parsed text, so the
    // layout translates it.
    if (auto it = maps.layouts.find(id); it != maps.layouts.end()) {
      unfoldAt(id, it->second->l.PathAt(index));
    }
  }
}

// ---- topic content ----

bool App::topicPicture(Context& c, const mindmap::Topic& t, double z, float opacity, Color color) {
  mindmap::Size s = topicImage(t);
  // Written as a negation so that a NaN width counts as no picture too. The result tells the
  // caller whether space was taken, not whether the bitmap was there.
  if (!(s.W > 0)) return false;
  const doc::Asset* a = ed->Doc->Asset(doc::ID(t.Image));
  std::shared_ptr<const vexo::ui::Bitmap> bm = a ? pictures.frame(c, *a, Still || Preview) : nullptr;
  float fz = float(z);
  // Until there is a bitmap, a tinted box of the same size stands in, so the text below doesn't
  // jump when the picture arrives.
  Element e = bm ? vexo::ui::Image(c, bm) : vexo::ui::Box(c).Background(color.Alpha(0.1f));
  e.Width(float(s.W) * fz).Height(float(s.H) * fz).Radius(4 * fz).Clip().Shrink(0).Opacity(opacity);
  return true;
}

// Stacks picture, handwriting and text with gaps of 6 units. A topic with a picture or handwriting
// but blank text stops before the text, so the grey placeholder appears only in a topic that has
// neither.
void App::topicContent(Context& c, const mindmap::Topic& t, int64_t weight, double size, double,
                       double, double z, float opacity, Color color) {
  float fz = float(z);
  bool blank = vexo::base::TrimSpace(t.Text).empty();
  bool handwriting = t.Type == "handwriting";
  if (topicPicture(c, t, z, opacity, color)) {
    if (blank && !handwriting) return;
    vexo::ui::Box(c).Height(6 * fz).Shrink(0);
  }
  if (handwriting) {
    topicHandwritingContent(c, t, z).Opacity(opacity);
    if (blank) return;
    vexo::ui::Box(c).Height(6 * fz).Shrink(0);
  }
  std::string text = t.Text;
  Color tc = color;
  if (blank) {
    // The font size decides which placeholder is used here; topicInput goes by the selected path
    // instead.
    text = locale::tr(c, size == 20 ? "中心主题" : "主题");
    tc = c.Theme().TextMuted;
  }
  auto label = [&] {
    return vexo::ui::Text(c, text)
        .FontSize(float(size) * fz)
        .FontWeight(int(weight))
        .TextColor(tc)
        .Opacity(opacity);
  };
  if (t.Icon.empty()) {
    label();
    return;
  }
  vexo::ui::Row(c).AlignItems(vexo::ui::AlignCenter).Gap(5 * fz).Children([&] {
    topicIcon(c, t.Icon, float(mindmap::IconSize(size)) * fz);
    // The icon refuses to shrink, so the text must give way when the row is too narrow.
    label().Shrink(1);
  });
}

// ---- inline field ----

void App::topicInput(Context& c, int64_t weight, double size, double z, double width) {
  // An empty path is the central topic.
  std::string placeholder = locale::tr(c, maps.sel.empty() ? "中心主题" : "主题");
  bool blank = vexo::base::TrimSpace(maps.draft).empty();
  // The height is measured each frame from the draft, so the field grows as lines wrap. A blank
  // draft is measured by its placeholder, which keeps the field from collapsing.
  double h = shapedSize(blank ? placeholder : maps.draft, size * z, weight, width * z).second + 2 * z;
  c.Key("topic-input");
  Element f = vexo::ui::TextArea(c, maps.draft)
                  .Bind(maps.input)
                  .Label(locale::tr(c, "Topic text"))
                  .Placeholder(placeholder)
                  .PlaceholderColor(c.Theme().TextMuted)
                  .FontSize(float(size * z))
                  .FontWeight(int(weight))
                  .Background(transparent)
                  .Border(0, transparent)
                  .FocusRing(false)
                  .Padding(0)
                  .MinHeight(0)
                  .Height(float(h))
                  .Width(float(width * z))
                  .Shrink(0)
                  .OnTextKey([this](const vexo::ui::TextKey& k) {
                    // Plain Enter ends the typing. Any other key, and Enter with a modifier, is
                    // left to the field.
                    if (k.Key != vexo::platform::Key::Enter || k.Mods != 0) return false;
                    // The field's current text is copied first, so finishTopic doesn't work from
                    // an older draft.
                    maps.draft = k.Text();
                    finishTopic();
                    return true;
                  });
  // A one-time request: it is cleared before focusing, or the field would take the focus back in
  // every frame.
  if (maps.focus) {
    maps.focus = false;
    f.Focus();
  }
}

// ---- plus buttons ----

Element App::plusButton(Context& c, const std::string& key, vexo::ui::Handle& h, double x,
                        double y, Color color, const std::function<void()>& action) {
  // The action runs while the frame is being built. The element is returned so that hoverTopic can
  // ask whether the pointer is on it.
  c.Key(key);
  Element b = vexo::ui::ButtonBase(c)
                  .Absolute()
                  .Left(float(x))
                  .Top(float(y))
                  .Width(22)
                  .Height(22)
                  .Radius(11)
                  .Background(color)
                  .Justify(vexo::ui::AlignCenter)
                  .AlignItems(vexo::ui::AlignCenter)
                  .Cursor(1)
                  .Bind(h)
                  .Children([&] {
                    vexo::ui::Text(c, "+").FontSize(16).FontWeight(700).NoWrap().TextColor(
                        RGBA(255, 255, 255, 255));
                  });
  if (b.Clicked()) action();
  return b;
}

// Keeps one hovered topic across frames in maps.hover, so its plus stays up while the pointer
// travels from the topic to the button. A hovered index of -1 means no topic is under the pointer
// now, yet the remembered one may still hold.
void App::hoverTopic(Context& c, const vexo::ui::Theme& t, const doc::ID& id,
                     const mindmap::Layout& l, int64_t hovered, double z) {
  if (hovered >= 0) maps.hover = {id, l.PathAt(hovered)};
  // The state is shared by all cards, so a card leaves another card's hover alone.
  if (maps.hover.id != id) return;
  int64_t i = l.Find(maps.hover.path);
  // The path may no longer exist in a new layout. The test for i < 0 has to come first, since the
  // last condition indexes with i.
  bool stop = i < 0 || maps.editing || currentTool != toolSelect || Preview ||
              drag.kind != dragNone || (maps.id == id && maps.hover.path == maps.sel) ||
              l.Topics[size_t(i)].Summary;
  if (stop) {
    maps.hover = {};
    return;
  }
  const mindmap::Placed& p = l.Topics[size_t(i)];
  auto [x, y] = plusAt(p, z);
  // The zone is the smallest box around topic and plus, which bridges the gap of 6 pixels between
  // them. A right topic from 100 to 180 at zoom 1 gets a zone from 100 to 208.
  double zx = std::min(p.X * z, x), zy = std::min(p.Y * z, y);
  double zr = std::max((p.X + p.W) * z, x + 22), zb = std::max((p.Y + p.H) * z, y + 22);
  c.Key("topic-hover-zone");
  Element zone = vexo::ui::Box(c)
                     .Absolute()
                     .Left(float(zx))
                     .Top(float(zy))
                     .Width(float(zr - zx))
                     .Height(float(zb - zy))
                     .PassThrough();
  maps.hoverOn = true;
  Color color = p.Depth != 0 && p.Branch >= 0 ? mindmap::BranchColor(p.Branch) : t.TextMuted;
  mindmap::Path path = maps.hover.path;
  bool over = hovered >= 0 || zone.Hovered();
  // The selection is set after openMap, so newTopic starts from the hovered topic whatever openMap
  // selects.
  Element plus = plusButton(c, "topic-hover-plus", maps.hoverPlus, x, y, color, [this, id, path] {
    openMap(id);
    maps.sel = path;
    newTopic(true);
  });
  maps.hoverPlusBox = plusSquare(*ed, id, x, y);
  // The plus is already part of this frame, so another frame is requested to take it away.
  if (!over && !plus.Hovered()) {
    maps.hover = {};
    maps.hoverOn = false;
    c.Invalidate();
  }
}

// ---- the card ----

void App::mindMap(Context& c, const doc::Node& n) {
  // Handled before the layout lookup, so the focus moves even when this card has no layout yet.
  if (maps.blur) {
    maps.blur = false;
    handle.Focus(c);
  }
  auto it = maps.layouts.find(n.ID);
  if (it == maps.layouts.end()) return;
  // Holding the pointer keeps the layout alive if the cache replaces it during this call, and the
  // line drawing below keeps its own copy. The reference l depends on it.
  std::shared_ptr<const mindmap::MapLayout> cached = it->second;
  const mindmap::Layout& l = cached->l;
  const vexo::ui::Theme& theme = c.Theme();
  double z = ed->Cam().Z;
  float fz = float(z);
  bool active = maps.id == n.ID;
  editor::Box box = ed->Box(n.ID), vb = ed->ViewBox();
  // The margin is 64 pixels on screen at any zoom, so at zoom 0.5 it is 128 units. The view is
  // then shifted to the card's own coordinates to compare with topic boxes.
  double margin = 64 / z;
  editor::Box view{vb.X - box.X - margin, vb.Y - box.Y - margin, vb.W + 2 * margin,
                   vb.H + 2 * margin};

  // While the search shows its hit in this card, the topics that hold the query are marked.
  std::string query;
  if (auto [h, shown] = shownHit(); shown && h.id == n.ID) query = cards::searchQuery(search.query);

  // The lines come first so that the topics lie over them.
  c.Key("map-lines");
  vexo::ui::Box(c).Absolute().Top(0).Left(0).Right(0).Bottom(0).IgnoreInput().Draw(
      [cached, z, view](Painter& p, Rect r) {
        mindmap::paintBranchesIn(p, cached->l, mindmap::BranchColor, r.X, r.Y, r.W, r.H, z, view);
      });

  int64_t hovered = -1;
  for (size_t i = 0; i < l.Topics.size(); ++i) {
    const mindmap::Placed& p = l.Topics[i];
    mindmap::Path path = l.PathAt(int64_t(i));
    bool isSel = active && path == maps.sel;
    // Topics out of view are skipped to save work, except the selected one while it is typed or
    // drawn in: dropping its element would take the open field away.
    if (!(isSel && (maps.editing || maps.hand.open)) &&
        !editor::Box{p.X, p.Y, p.W, p.H}.Overlaps(view)) {
      continue;
    }
    mindmap::TopicStyle st = mindmap::StyleAt(p.Depth);
    Color color = p.Branch < 0 ? mindmap::BracketGrey : mindmap::BranchColor(p.Branch);
    const mindmap::Topic& t = *p.Topic;
    bool handwriting = t.Type == "handwriting";
    bool pictured = handwriting || topicImage(t).W > 0;
    // The path, not the index, names the element, because folding another branch shifts the
    // indices.
    c.Key("topic" + path.Text());
    Element e = vexo::ui::Box(c)
                    .Absolute()
                    .Left(float(p.X) * fz)
                    .Top(float(p.Y + dragPush(l, int64_t(i))) * fz)
                    .Width(float(p.W) * fz)
                    .Height(float(p.H) * fz)
                    .Padding(float(st.PadY) * fz, float(st.PadX) * fz)
                    .Justify(vexo::ui::AlignCenter)
                    .Label(t.Text);
    float pill = float(p.H) * fz / 2;
    if (p.Depth == 0) {
      auto [fill, border] = mindmap::RootColor(theme);
      e.Background(fill).Border(1.5f * fz, border).Radius(pill);
    } else if (p.Depth == 1) {
      e.Background(color.Alpha(0.16f)).Border(1.5f * fz, color).Radius(pill);
    }
    // Only the topic's text is lowered here, so the query must arrive in lower case. The mark
    // replaces the fill set by depth but leaves the border.
    if (!query.empty() && vexo::base::ToLower(t.Text).find(query) != std::string::npos) {
      e.Background(searchMark);
    }
    if (handwriting) e.Background(transparent).Border(0, transparent);
    bool selected = (active && isSel) || (active && inSpan(path));
    // A selected topic never counts as hovered. When boxes overlap, the later topic wins.
    if (!selected && e.Hovered()) hovered = int64_t(i);
    float radius = p.Depth >= 2 ? 4 * fz : pill;
    if (pictured) {
      // Pictures need flatter corners than a pill: a topic 100 high gets 12 instead of 50, and one
      // 16 high gets 8.
      radius = float(std::min(p.H / 2, 12.0)) * fz;
      e.Radius(radius);
    }
    if (selected) {
      Color accent = theme.Accent;
      e.DrawOver([accent, radius](Painter& pa, Rect r) {
        // The ring lies 3 pixels outside the box and its radius grows by the same 3, so the
        // corners stay parallel. Neither the gap nor the stroke scales with the zoom.
        pa.Stroke({r.X - 3, r.Y - 3, r.W + 6, r.H + 6}, accent, radius + 3, 2);
      });
    }
    // Several topics can be selected through a span, but only the one at maps.sel gets the field.
    bool editorContent = selected && maps.editing && isSel;
    e.Children([&] {
      if (editorContent) {
        // The 3 stands for the two borders of 1.5 on the upper levels. A first-level topic 120
        // wide with PadX 12 leaves 93, and an icon of 16 with its gap of 5 brings that to 72.
        double width = p.W - 2 * st.PadX - (p.Depth <= 1 ? 3 : 0);
        if (topicPicture(c, t, z, 1, theme.Text)) vexo::ui::Box(c).Height(6 * fz).Shrink(0);
        vexo::ui::Row(c).Shrink(0).AlignItems(vexo::ui::AlignCenter).Gap(5 * fz).Children([&] {
          if (!t.Icon.empty()) {
            double s = mindmap::IconSize(st.Size);
            topicIcon(c, t.Icon, float(s) * fz);
            width -= 5 + s;
          }
          topicInput(c, st.Weight, st.Size, z, width);
        });
      } else if (st.Size * z < 4 && !pictured) {
        // Text under 4 pixels can't be read, so a bar takes its place and no text is shaped. Size
        // 14 at zoom 0.25 is 3.5 and becomes a bar; its thickness of 0.77 is raised to 1.
        Color bar = theme.Text.Alpha(0.45f);
        double padX = st.PadX;
        e.Draw([bar, padX, fz, size = st.Size](Painter& pa, Rect r) {
          float th = std::max(1.0f, 0.22f * float(size) * fz);
          float w = std::max(1.0f, r.W - 2 * float(padX) * fz);
          pa.Fill({r.X + float(padX) * fz, r.Y + (r.H - th) / 2, w, th}, bar, th / 2);
        });
      } else {
        topicContent(c, t, st.Weight, st.Size, st.PadX, st.PadY, z, 1, theme.Text);
      }
    });
    topicDrop(c, e, n.ID, z, p, path);
    if (isSel && !topicDragging()) {
      topicImageFrameHandle(c, z, p);
      if (!maps.hand.open) topicInkHandle(c, z, p);
    }
    // The badge is a sibling placed after its topic, so it lies over the corner. It is left out
    // while the topic is being typed.
    if (!editorContent && p.Hidden > 0) foldBadge(c, n.ID, int64_t(i), z, p, color);
  }

  if (active && !maps.editing && !maps.hand.open) {
    int64_t i = l.Find(maps.sel);
    if (i >= 0 && !l.Topics[size_t(i)].Summary && !maps.span) {
      const mindmap::Placed& p = l.Topics[size_t(i)];
      maps.plusOn = true;
      Color color = p.Depth != 0 && p.Branch >= 0 ? mindmap::BranchColor(p.Branch) : theme.TextMuted;
      auto [x, y] = plusAt(p, z);
      plusButton(c, "topic-plus", maps.plus, x, y, color, [this] { newTopic(true); });
      // Saved in canvas pixels along with plusOn, so a press can be matched to the button outside
      // this call.
      maps.plusBox = plusSquare(*ed, n.ID, x, y);
    }
  }
  // A cover shows no controls.
  if (active && !maps.editing && !maps.hand.open && !maps.drag.moved && !Preview) {
    // Unlike the plus, the bar also appears for a summary topic and for a span.
    if (int64_t i = l.Find(maps.sel); i >= 0) topicBar(c, theme, z, l.Topics[size_t(i)]);
  }
  // Must follow the loop, which settles the hovered index; the plus then also lies over the
  // topics.
  hoverTopic(c, theme, n.ID, l, hovered, z);
  dragGhost(c, theme, n.ID, l, z);
}

}  // namespace plenith::app
