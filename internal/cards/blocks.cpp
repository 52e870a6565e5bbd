// The stand-in drawing of cards: see blocks.h.
#include "internal/cards/blocks.h"

#include <algorithm>
#include <string>

#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/painter.h"

namespace plenith::cards {

namespace {

using vexo::ui::Color;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Painter;
using vexo::ui::Rect;
using vexo::ui::Theme;

// Cards this far off screen are built too, so that they are ready when they scroll in.
constexpr double kCullMargin = 240;

struct screenBox {
  float x, y, w, h;
};

screenBox onScreen(const editor::Box& b, const doc::Camera& cam) {
  double z = cam.Z;
  return {float((b.X + cam.X) * z), float((b.Y + cam.Y) * z), float(b.W * z), float(b.H * z)};
}

// The outer element of a card: keyed by its ID, placed at its screen box, bound to its handle.
Element cardBox(Context& c, const BlockView& v, const doc::Node& n, screenBox r, float radius) {
  c.Key(n.ID.str());
  return vexo::ui::Box(c)
      .Absolute()
      .Left(r.x)
      .Top(r.y)
      .Width(r.w)
      .Radius(radius)
      .Bind(v.handles[n.ID]);
}

// A 1.5-wide ring in the accent colour along the element's box, over its children.
void selectionRing(Element e, Color accent, float radius) {
  e.DrawOver([accent, radius](Painter& p, Rect r) { p.Stroke(r, accent, radius, 1.5f); });
}

// The frame's title size: 13 at zoom 1, kept between 12 and 16 on screen.
float titleSize(double z) { return float(std::max(12.0, std::min(13 * z, 16.0))); }

void frameBlock(Context& c, const BlockView& v, const doc::Node& n, screenBox r, double z) {
  const Theme& t = c.Theme();
  float radius = float(std::min(10.0, 8 * z));
  Element e =
      cardBox(c, v, n, r, radius).Height(r.h).Background(frameFill(t, n.Color)).Border(1, t.Border);
  bool selected = v.ed.IsSelected(n.ID);
  if (selected && v.ed.Editing != n.ID) selectionRing(e, t.Accent, radius);
  // The title tab: above the frame's top-left corner, inside it once the frame is small.
  float size = titleSize(z), th = 1.6f * size;
  bool inside = z < 0.25;
  c.Key("title:" + n.ID.str());
  Element title = vexo::ui::Text(c, n.Text)
                      .Absolute()
                      .FontSize(size)
                      .FontWeight(600)
                      .NoWrap()
                      .Ellipsis("…")
                      .TextColor(selected ? t.Accent : (inside ? t.Text : t.TextMuted));
  if (inside) {
    float pad = std::min(4.0f, 0.25f * std::min(r.w, r.h));
    title.Left(r.x + pad).Top(r.y + pad).MaxWidth(std::max(r.w - 2 * pad, 1.0f));
  } else {
    title.Left(r.x).Top(r.y - th - 2).Height(th).MaxWidth(std::max(r.w, 60.0f));
  }
}

// An ink card: its stroke, with the halo when selected, painted from the cached shape. The
// element only places it and carries its accessible label.
void inkBlock(Context& c, const BlockView& v, const std::shared_ptr<doc::Node>& n, screenBox r,
              double z) {
  bool selected = v.ed.IsSelected(n->ID) && v.ed.Editing != n->ID;
  cardBox(c, v, *n, r, 0)
      .Height(r.h)
      .Label(locale::tr(c, "Ink"))
      .Draw([shapes = &v.inkShapes, paint = &v.inkPaint, n, selected, z](Painter& p, Rect box) {
        ink::paintInkCard(p, *paint, *shapes, *n, box.X, box.Y, float(z), selected, p.Theme());
      });
}

void cardBlock(Context& c, const BlockView& v, const doc::Node& n, screenBox r, double z) {
  const Theme& t = c.Theme();
  const doc::Kind& kind = n.Kind;
  bool editing = v.ed.Editing == n.ID;
  bool text = kind == doc::Kind::Text, sticky = kind == doc::Kind::Sticky;
  bool bare = kind == doc::Kind::MindMap || kind == doc::Kind::Notebook ||
              ((kind == doc::Kind::Picture || kind == doc::Kind::PDF) &&
               v.ed.Doc->Asset(n.AssetID) != nullptr);
  bool formulaLike = !editing && (kind == doc::Kind::Diagram || kind == doc::Kind::Formula);
  float pad = float(16 * z), radius = float(10 * z);
  if (formulaLike) {
    pad = float(17 * z);
  } else if (bare) {
    pad = radius = 0;
  } else if (text) {
    pad = radius = float(4 * z);
  }

  bool legible = editing || readableAt(n, z, v.base);
  // A fixed card far out, under 60 pixels wide: a bare box, without shadow or content.
  bool tiny = !legible && n.IsFixedCard() && n.H > 0 && z <= 0.16 && r.w < 60;

  Element e = cardBox(c, v, n, r, radius).Padding(pad).OpticalScale(float(z));
  if (!bare && !text) e.MinHeight(float(24 * z));
  if (sticky) {
    e.Background(stickyColor(n.Color));
  } else if (!bare && !text && !formulaLike) {
    e.Background(cardFill(t)).Border(float(z), t.Border.Alpha(0.75f));
    if (!tiny) e.Shadow(0, float(2 * z), float(12 * z), 0, vexo::ui::RGBA(0, 0, 0, 9));
  }
  if (!editing && v.ed.IsSelected(n.ID)) selectionRing(e, t.Accent, radius);
  v.hover = e.Hovered();

  bool textual = n.IsFixedCard() || text;
  // A code card without a stored height is drawn 240 high, as its box says.
  bool fixedHeight = (n.IsFixedCard() && n.H > 0) || kind == doc::Kind::Code;
  if (fixedHeight || !textual) e.Height(r.h);
  // Text too small to read is not laid out at all.
  if (!legible) return;
  if (fixedHeight || !textual) e.Clip();
  e.Children([&] {
    if (!textual) {
      vexo::ui::Text(c, kind.str())
          .FontSize(float(v.base * z))
          .TextColor(t.TextMuted)
          .NoWrap()
          .Ellipsis("…");
      return;
    }
    float size = float((text && n.Size > 0 ? n.Size : v.base) * z);
    if (kind == doc::Kind::Code) size = float(13 * z);
    Element body = vexo::ui::Text(c, n.Text).FontSize(size);
    if (sticky) {
      body.LineHeight(1.65f).TextColor(cardColor);
    } else {
      body.TextColor(t.Text);
    }
    if (kind == doc::Kind::Code) body.Font("monospace");
  });
}

}  // namespace

void blocks(Context& c, const BlockView& v) {
  doc::Camera cam = v.ed.Cam();
  double z = cam.Z;
  const auto& nodes = v.ed.Nodes();
  // Frames first, so that they lie under every other card.
  for (const auto& n : nodes) {
    if (!n || n->Kind != doc::Kind::Frame) continue;
    editor::Box b = v.ed.BoxForNode(n.get());
    if (!inViewport(b, cam, v.ed.VW, v.ed.VH, kCullMargin)) continue;
    frameBlock(c, v, *n, onScreen(b, cam), z);
  }
  for (const auto& n : nodes) {
    if (!n || n->Kind == doc::Kind::Frame) continue;
    editor::Box b = v.ed.BoxForNode(n.get());
    // A Markdown card is long to lay out: only one that shows is built.
    double margin = n->Kind == doc::Kind::Markdown && v.ed.Editing != n->ID ? 0 : kCullMargin;
    if (!inViewport(b, cam, v.ed.VW, v.ed.VH, margin)) continue;
    if (n->Kind == doc::Kind::Ink) {
      inkBlock(c, v, n, onScreen(b, cam), z);
    } else {
      cardBlock(c, v, *n, onScreen(b, cam), z);
    }
  }
}

}  // namespace plenith::cards
