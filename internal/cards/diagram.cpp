/*
 * Lays Mermaid source out and paints the result at the caller's scale. layoutDiagram does the
 * layout; diagramOf, fenceDiagram and diagramFullPreview each put their own cache before it and
 * stamp the width afterwards. The drawing functions then tell three states apart: an error, a
 * layout, or neither for blank source. They multiply fit by the view's scale before handing a
 * layout to paintDiagram.
 */
#include "internal/cards/diagram.h"

#include <algorithm>

#include "internal/ink/tables.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/mermaid/mermaid.h"
#include "vexo/ui/theme.h"

namespace plenith::cards {

namespace mm = vexo::mermaid;
using vexo::ui::Context;
using vexo::ui::Painter;
using vexo::ui::Rect;

namespace {

mm::Theme lookFrom(const ink::diagramTheme& t) {
  // The source alpha is dropped, so every colour of the look is opaque.
  auto c = [](vexo::ui::Color u) { return mm::Color{u.R, u.G, u.B, 255}; };
  mm::Theme m{c(t.background), c(t.foreground), c(t.muted),  c(t.line),    c(t.surface),
              c(t.alternateSurface), c(t.border), c(t.accent), c(t.critical)};
  for (size_t i = 0; i < m.Series.size(); i++) m.Series[i] = c(t.series[i]);
  m.CornerRadius = t.cornerRadius;
  m.StrokeWidth = t.strokeWidth;
  return m;
}

bool blankText(std::string_view s) {
  // An empty string counts as blank too, since all_of holds for an empty range.
  return std::all_of(s.begin(), s.end(), [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; });
}

// The first line of an error at a size, in the danger colour, at most three lines.
void diagramError(Context& c, const vexo::base::Error& err, float size) {
  auto t = vexo::ui::Text(c, firstLine(err.Message())).TextColor(c.Theme().Danger).MaxLines(3);
  if (size > 0) t.FontSize(size);
}

// Paints a laid-out diagram into the box being built, its left edge moved right by half of
// the room left over.
void paintDiagram(vexo::ui::Element e, const diagram& d, double scale, bool small) {
  // The draw callback holds its own share of the layout, because d refers to a cache entry that
  // may be replaced or cleared before the callback runs.
  std::shared_ptr<const mm::Diagram> sc = d.sc;
  e.Clip().Draw([sc, scale, small](Painter& p, Rect box) {
    const mm::Theme& look = diagramLook(p.Theme().Dark);
    // A box 300 wide with a diagram 200 wide after scaling gives 50; a wider diagram gives 0 and
    // is clipped on the right.
    float left = std::max((box.W - float(sc->Width * scale)) / 2, 0.f);
    vexo::ui::mermaid::Paint(p, *sc,
                             {.Look = &look, .Scale = scale, .Hook = small ? mm::ItemHook(drawSmallDiagramItem) : nullptr},
                             {box.X + left, box.Y});
  });
}

}  // namespace

const mm::Theme& diagramLook(bool dark) {
  static const mm::Theme light = lookFrom(ink::mermaidLightTheme()), darkLook = lookFrom(ink::mermaidDarkTheme());
  return dark ? darkLook : light;
}

std::string_view firstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

diagram layoutDiagram(std::string_view source, double width) {
  diagram d{.src = std::string(source)};
  if (blankText(source)) return d;
  auto sc = mm::Layout(source, vexo::ui::mermaid::LayoutOptionsFor(vexo::ui::mermaid::SharedFonts(), width));
  if (!sc) {
    d.err = sc.error();
    return d;
  }
  d.sc = std::make_shared<const mm::Diagram>(std::move(*sc));
  // Only shrinks: a diagram 600 wide in a width of 300 gets fit 0.5, one 200 wide keeps 1.
  if (d.sc->Width > 0 && d.sc->Width > width) d.fit = width / d.sc->Width;
  return d;
}

const diagram& diagramOf(diagramMap& diagrams, const doc::Node& card) {
  auto it = diagrams.find(card.ID);
  // The stored width is the card's full W, not the reduced layout width, so the stamp below must
  // be card.W for this test to hit.
  if (it != diagrams.end() && it->second.src == card.Text && it->second.width == card.W) return it->second;
  // A card 300 wide is laid out at 266, one 50 wide at the minimum of 40.
  diagram d = layoutDiagram(card.Text, std::max(card.W - 34, 40.0));
  d.width = card.W;
  if (it == diagrams.end()) return diagrams.emplace(card.ID, std::move(d)).first->second;
  it->second = std::move(d);
  return it->second;
}

std::string fenceKey(std::string_view source, double width) {
  std::string k(source);
  // Without a separator, "a1" at 2.0 and "a" at 12.0 would share the key "a12.0".
  k.push_back('\0');
  // Widths that round alike share an entry: 99.96 and 100 both end in "100.0", and the first one
  // laid out serves both.
  k += fmt::format("{:.1f}", width);
  return k;
}

const diagram& fenceDiagram(fenceMap& fences, std::string_view source, double width) {
  std::string key = fenceKey(source, width);
  if (auto it = fences.find(key); it != fences.end()) return it->second;
  // Clearing ends the life of references returned earlier, so a caller must be done with one
  // before asking for another fence.
  if (fences.size() > kFenceEntries) fences.clear();
  diagram d = layoutDiagram(source, width);
  d.width = width;
  return fences.emplace(std::move(key), std::move(d)).first->second;
}

double diagramHeight(diagramMap& diagrams, const doc::Node& card) {
  const diagram& d = diagramOf(diagrams, card);
  if (d.err) return 90;
  // The 34 matches what diagramOf takes off the width: a layout 200 high at fit 0.5 gives 134.
  if (d.sc) return d.sc->Height * d.fit + 34;
  return 58;
}

void diagramBody(Context& c, diagramMap& diagrams, const doc::Node& card, double zoom) {
  const diagram& d = diagramOf(diagrams, card);
  float size = float(11 * zoom);
  if (d.err) {
    diagramError(c, *d.err, size);
  } else if (d.sc) {
    // With a rem of 14, zoom 0.25 gives 3.5 and switches to the drawing without text.
    bool small = c.Theme().Rem(1) * zoom < 4;
    paintDiagram(vexo::ui::Box(c).Absolute().Top(0).Left(0).Right(0).Bottom(0), d, d.fit * zoom, small);
  } else {
    vexo::ui::Text(c, locale::tr(c, "Mermaid…")).FontSize(size).TextColor(c.Theme().TextMuted);
  }
}

void diagramFullPreview(Context& c, std::optional<diagram>& slot, const doc::Node& card, double width) {
  // The card's ID plays no part, so another card with the same text and width reuses the slot.
  if (!slot || slot->src != card.Text || slot->width != width) {
    slot = layoutDiagram(card.Text, width);
    slot->width = width;
  }
  const diagram& d = *slot;
  if (d.err) {
    diagramError(c, *d.err, 0);
  } else if (!d.sc) {
    vexo::ui::Text(c, locale::tr(c, "Enter Mermaid to preview the diagram.")).TextColor(c.Theme().TextMuted);
  } else {
    paintDiagram(vexo::ui::Box(c).FillWidth().Height(float(d.sc->Height * d.fit)).Label(locale::tr(c, "Diagram preview")), d,
                 d.fit, false);
  }
}

void mermaid(Context& c, fenceMap& fences, std::string_view source, double width, double scale) {
  const diagram& d = fenceDiagram(fences, source, width);
  if (d.err) {
    diagramError(c, *d.err, float(11 * scale));
    return;
  }
  // The negated comparison also turns away a NaN width.
  if (!d.sc || !(d.sc->Width > 0)) return;
  double k = d.fit * scale;
  paintDiagram(vexo::ui::Box(c).Size(float(d.sc->Width * k), float(d.sc->Height * k)), d, k, false);
}

void drawSmallDiagramItem(mm::ItemPainter& p, const mm::Item& item, mm::Style& style, const std::function<void()>&) {
  if (item.Kind == mm::ItemKind::Title) return;
  // Widths are in diagram units: at scale 0.05 the minimum is 15 units, which paints as 0.75
  // pixels. A zero width stays zero, so shapes without an outline don't gain one.
  if (style.StrokeWidth > 0) style.StrokeWidth = std::max(style.StrokeWidth, 0.75 / p.Scale());
  p.Shapes(item, style);
  p.Markers(item, style);
  p.Picture(item, style);
}

}  // namespace plenith::cards
