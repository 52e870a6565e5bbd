// Building only what a viewport needs. When the host gives the scroll state of the container
// that shows the view, the root's children are the top-level blocks in or near the part of the
// view that the container shows, between two boxes that stand in for the blocks above and
// below: each block counts with its measured height (kept by content, at the view's width and
// theme) or an estimate learnt from the measured blocks of its kind.
//
// The model places every top-level block at the sum of the heights and spaces above it; the
// layout places the built ones at their model tops plus drift. The anchor is the block under
// the container's top: when blocks above it turn out taller or shorter than estimated, drift
// takes the difference, so the anchor stays where it was on screen and the scroll offset is
// left alone (writing it would stop a wheel's glide). Drift goes into the offset only when the
// document's first block is built, which must lie at the top, or when the blocks built above
// the anchor no longer fit the space above it; the anchor keeps its place on screen then too,
// unless the container is at its top, which asks for the document's top.
// A block built for the first time above the anchor lies out of the flow at its model top, so
// its real height moves nothing; the next build measures it and puts it in the flow.
//
// With exact heights (ExactHeights) nothing is estimated: every block not measured yet is built
// in the flow with those in view, so the view stands as tall as the full build in every build,
// and there is no drift. Only a text with more unmeasured bytes outside the view than one build
// takes (a large paste) is estimated: the blocks in view are built in the flow, and the first
// unmeasured others in document order, up to that many bytes a build, out of the flow at their
// model tops until the next build measures them; while estimates above the view are corrected,
// the offset follows the block under the container's top, so the content shown stays in place.
//
// Off-screen blocks expose nothing to assistive technology and hold no text to select: the
// stand-in boxes are plain. A selection keeps the blocks from its first to its last built.
#include <algorithm>
#include <functional>
#include <limits>

#include "vexo/ui/api.h"
#include "vexo/ui/markdown/internal.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/scroll.h"

namespace vexo::ui::markdown::detail {

namespace {

uint64_t contentKey(std::string_view bytes, uint8_t kind) {
  return std::hash<std::string_view>{}(bytes) ^ (uint64_t(kind) + 1) * 0x9E3779B97F4A7C15ull;
}

// Lines count for code, bytes for wrapped prose.
float unitsOf(std::string_view bytes) {
  return float(std::count(bytes.begin(), bytes.end(), '\n') + 1) + float(bytes.size()) / 80;
}

std::string_view bytesOf(std::string_view src, const md::Block& b) {
  const size_t from = size_t(std::clamp<int64_t>(b.Start, 0, int64_t(src.size())));
  const size_t to = size_t(std::clamp<int64_t>(b.End, int64_t(from), int64_t(src.size())));
  return src.substr(from, to - from);
}

// How far from the anchor's old index a changed document is searched for its key.
constexpr int64_t anchorReach = 64;

// The unmeasured source bytes a build with exact heights measures besides those in view.
constexpr size_t measureBytes = 8 << 10;

}  // namespace

void viewState::viewportItems() {
  const std::string_view src = doc->Source();
  std::vector<topItem> old = std::move(vp.items);
  vp.items.clear();
  const int64_t end = std::min<int64_t>(doc->Block(0).Next, doc->Len());
  bool first = true;
  int64_t prevHeading = 0;
  for (int64_t i = 1; i < end; i = std::max<int64_t>(doc->Block(i).Next, i + 1)) {
    const md::Block& b = doc->Block(i);
    if (b.Kind == md::KindFootnoteDefinition) continue;
    topItem it{.block = i, .start = b.Start, .end = b.End, .kind = uint8_t(b.Kind & 31)};
    it.space = spaceAbove(b, first, false, prevHeading);
    const size_t k = vp.items.size();
    if (k < old.size() && old[k].block == i && old[k].start == b.Start && old[k].end == b.End &&
        old[k].kind == it.kind && size_t(b.End) < vp.kept) {
      it.key = old[k].key;
      it.units = old[k].units;
    } else {
      const std::string_view bytes = bytesOf(src, b);
      it.key = contentKey(bytes, it.kind);
      it.units = unitsOf(bytes);
    }
    prevHeading = b.Kind == md::KindHeading ? std::clamp<int64_t>(b.Level, 1, 6) : 0;
    first = false;
    vp.items.push_back(it);
  }
  if (!notes.empty()) {
    topItem it{.block = -1, .kind = viewportState::notesClass};
    for (int64_t i = 1; i < doc->Len(); ++i) {
      const md::Block& b = doc->Block(i);
      if (b.Kind != md::KindFootnoteDefinition) continue;
      const std::string_view bytes = bytesOf(src, b);
      it.key = it.key * 31 + contentKey(bytes, it.kind);
      it.units += unitsOf(bytes);
    }
    vp.items.push_back(it);
  }
  for (topItem& it : vp.items) {
    if (auto m = vp.heights.find(it.key); m != vp.heights.end()) {
      it.h = m->second.h;
      it.measured = true;
    }
  }
  // Edits leave the heights of contents no longer shown: past a bound, only the shown stay.
  if (vp.heights.size() > 2 * vp.items.size() + 256) {
    std::unordered_map<uint64_t, measuredHeight> shown = std::move(vp.heights);
    vp.forgetHeights();
    for (const topItem& it : vp.items) {
      if (auto m = shown.find(it.key); m != shown.end() && vp.heights.emplace(*m).second) {
        vp.sumH[m->second.kind] += m->second.h;
        vp.sumUnits[m->second.kind] += m->second.units;
      }
    }
  }
  vp.stale = false;
  vp.kept = std::numeric_limits<size_t>::max();
}

void viewState::viewportTops() {
  // Height per unit by class: the class's measured blocks, else all measured blocks, else a
  // line of text per unit.
  double allH = 0, allUnits = 0;
  for (size_t k = 0; k < vp.sumH.size(); ++k) {
    allH += vp.sumH[k];
    allUnits += vp.sumUnits[k];
  }
  const double fallback = allUnits > 0 ? allH / allUnits : double(th.FontSize) * th.LineHeight;
  std::array<double, 32> perUnit;
  for (size_t k = 0; k < perUnit.size(); ++k) {
    perUnit[k] = vp.sumUnits[k] > 0 ? vp.sumH[k] / vp.sumUnits[k] : fallback;
  }
  const size_t n = vp.items.size();
  vp.tops.resize(n + 1);
  double y = 0;
  for (size_t k = 0; k < n; ++k) {
    topItem& it = vp.items[k];
    y += it.space;
    vp.tops[k] = y;
    if (!it.measured) it.h = float(it.units * perUnit[it.kind & 31]);
    y += it.h;
  }
  vp.tops[n] = y;
}

void viewState::viewportMeasure(topItem& it, float h) {
  it.h = h;
  it.measured = true;
  auto [m, added] = vp.heights.try_emplace(it.key);
  if (!added) {
    vp.sumH[m->second.kind] -= m->second.h;
    vp.sumUnits[m->second.kind] -= m->second.units;
  }
  m->second = {h, it.units, uint8_t(it.kind & 31)};
  vp.sumH[m->second.kind] += h;
  vp.sumUnits[m->second.kind] += it.units;
}

int64_t viewState::viewportItemOf(int64_t block) const {
  if (md::IsCell(block)) block = doc->HasCell(block) ? doc->Cell(block).Table : -1;
  if (block <= 0 || block >= doc->Len()) return -1;
  int64_t top = block;
  while (doc->Block(top).Parent > 0) top = doc->Block(top).Parent;
  const int64_t n = int64_t(vp.items.size());
  if (doc->Block(top).Kind == md::KindFootnoteDefinition) {
    return n > 0 && vp.items.back().block < 0 ? n - 1 : -1;
  }
  auto it = std::lower_bound(vp.items.begin(), vp.items.end(), top, [](const topItem& t, int64_t b) {
    return t.block >= 0 && t.block < b;
  });
  return it != vp.items.end() && it->block == top ? int64_t(it - vp.items.begin()) : -1;
}

int64_t viewState::viewportItemAt(double y) const {
  const int64_t n = int64_t(vp.items.size());
  const int64_t k = int64_t(std::upper_bound(vp.tops.begin(), vp.tops.begin() + n, y) - vp.tops.begin()) - 1;
  return std::clamp<int64_t>(k, 0, n - 1);
}

void viewState::viewport(Context& c, Element root, int64_t selFrom, int64_t selTo) {
  ScrollState& sc = *o->Scroll;
  const bool exact = o->ExactHeights;
  const float width = exact && o->Width > 0 ? o->Width : root.LayoutBounds().W;
  if (width > 0 && (width != vp.width || o->WrapCode != vp.wrapCode)) {
    vp.forgetHeights();
    vp.width = width;
    vp.wrapCode = o->WrapCode;
  }
  root.Draw([this, s = o->Scroll](Painter& p, Rect r) {
    const Rect v = p.Visible();
    const float top = std::max(v.Y, r.Y), bottom = std::min(v.Y + v.H, r.Y + r.H);
    if (bottom <= top) return;
    vp.seen = true;
    vp.seenTop = top - r.Y;
    vp.seenH = bottom - top;
    vp.seenY = s->Y;
  });
  if (vp.stale) viewportItems();
  viewportTops();
  const int64_t n = int64_t(vp.items.size());
  vp.first = 0;
  vp.last = -1;
  if (n == 0) {
    vp.anchor = -1;
    vp.drift = 0;
    return;
  }

  // The plan: a viewport's height of blocks above and below the part shown, the target of a
  // pending scroll, and the selection's ends.
  if (exact) vp.drift = 0;
  const bool port = o->PortHeight > 0;
  const double H = port      ? double(o->PortHeight)
                   : vp.seen ? std::max(vp.seenH, 1.0f)
                             : std::max(c.Size().second, 1.0f);
  // An offset past the end is clamped at the next layout: the plan clamps it now.
  auto viewTop = [&] {
    if (port) return std::clamp(double(sc.Y), 0.0, std::max(0.0, vp.tops[size_t(n)] - H)) - vp.drift;
    return vp.seenTop + (double(sc.Y) - vp.seenY) - vp.drift;
  };
  int64_t f = viewportItemAt(viewTop() - H), l = viewportItemAt(viewTop() + 2 * H);
  const int64_t target = scrollTo >= 0 ? viewportItemOf(scrollTo) : -1;
  if (target >= 0 && (target < f || target > l)) {
    f = viewportItemAt(vp.tops[size_t(target)] - H);
    l = viewportItemAt(vp.tops[size_t(target)] + vp.items[size_t(target)].h + H);
  }
  for (int64_t b : {selFrom, selTo}) {
    if (int64_t k = viewportItemOf(b); k >= 0) {
      f = std::min(f, k);
      l = std::max(l, k);
    }
  }
  // Exact: the unmeasured blocks outside the plan, all of them in the flow when they are few,
  // else the next ones out of it (those of the last build again, which now measure, and new
  // ones up to the budget).
  std::vector<int64_t> measure;
  if (exact) {
    size_t outside = 0;
    for (int64_t k = 0; k < n && outside <= measureBytes; ++k) {
      const topItem& it = vp.items[size_t(k)];
      if (!it.measured && (k < f || k > l)) outside += size_t(it.end - it.start);
    }
    if (outside <= measureBytes && vp.measuring.empty()) {
      for (int64_t k = 0; k < n; ++k) {
        if (!vp.items[size_t(k)].measured) {
          f = std::min(f, k);
          l = std::max(l, k);
        }
      }
      vp.measuring.clear();
    } else {
      for (const auto& [k, key] : vp.measuring) {
        if (k < n && (k < f || k > l) && vp.items[size_t(k)].key == key &&
            !vp.items[size_t(k)].measured) {
          measure.push_back(k);
        }
      }
      size_t taken = 0;
      for (int64_t k = 0; k < n && taken < measureBytes; ++k) {
        const topItem& it = vp.items[size_t(k)];
        if (it.measured || (k >= f && k <= l) ||
            std::find(measure.begin(), measure.end(), k) != measure.end()) {
          continue;
        }
        measure.push_back(k);
        taken += size_t(it.end - it.start);
      }
      for (int64_t k = f; k <= l; ++k) {
        const topItem& it = vp.items[size_t(k)];
        if (!it.measured) measure.push_back(k);
      }
      vp.measuring.clear();
      for (int64_t k : measure) vp.measuring.emplace_back(k, vp.items[size_t(k)].key);
      measure.erase(std::remove_if(measure.begin(), measure.end(),
                                   [&](int64_t k) { return k >= f && k <= l; }),
                    measure.end());
    }
  }
  const bool lazy = !vp.measuring.empty();
  // Where the block under the top lay before this build measured anything.
  const int64_t held = lazy ? viewportItemAt(viewTop()) : -1;
  const double heldTop = held >= 0 ? vp.tops[size_t(held)] : 0;

  c.Key("above");
  Element above = Box(c);
  std::vector<std::pair<Element, bool>> built;  // each item's element, and whether it is new
  built.reserve(size_t(l - f + 1));
  for (int64_t k = f; k <= l; ++k) {
    topItem& it = vp.items[size_t(k)];
    Element e;
    if (it.block < 0) {
      c.Key("notes");
      e = Column(c).AlignSelf(AlignStretch);
      e.Children([&] { footnotes(c); });
    } else {
      c.Key(ElementKey(it.block));
      e = child(c, it.block, spanStyle{}, 0, it.space);
    }
    const Rect r = e.LayoutBounds();
    const bool fresh = !(r.W > 0 || r.H > 0);
    if (!fresh) viewportMeasure(it, r.H);
    built.emplace_back(e, fresh);
  }
  std::vector<std::pair<int64_t, Element>> apart;  // built out of the flow, to be measured
  for (int64_t k : measure) {
    topItem& it = vp.items[size_t(k)];
    c.Key(ElementKey(it.block));
    Element e = child(c, it.block, spanStyle{}, 0, it.space);
    const Rect r = e.LayoutBounds();
    if (r.W > 0 || r.H > 0) viewportMeasure(it, r.H);
    apart.emplace_back(k, e);
  }
  c.Key("below");
  Element below = Box(c);
  viewportTops();
  if (held >= 0 && sc.Y > 0 && vp.tops[size_t(held)] != heldTop) {
    sc.Y = float(std::max(0.0, double(sc.Y) + vp.tops[size_t(held)] - heldTop));
  }
  for (const auto& [k, e] : apart) {
    e.Absolute().Left(0).Right(0).Top(float(vp.tops[size_t(k)] - vp.items[size_t(k)].space));
  }

  // Keep the last anchor where it lay, then anchor at the block under the top now.
  if (vp.anchor >= 0 && !exact) {
    for (int64_t d = 0; d <= anchorReach; ++d) {
      const int64_t k = d % 2 == 0 ? vp.anchor + d / 2 : vp.anchor - (d + 1) / 2;
      if (k >= 0 && k < n && vp.items[size_t(k)].key == vp.anchorKey) {
        vp.drift = vp.anchorY - vp.tops[size_t(k)];
        break;
      }
    }
  }
  const int64_t a = std::clamp(target >= 0 ? target : viewportItemAt(viewTop()), f, l);
  auto spaceAboveAnchor = [&] {
    double s = vp.tops[size_t(a)] + vp.drift - vp.items[size_t(a)].space;
    for (int64_t k = f; k < a; ++k) {
      if (!built[size_t(k - f)].second) s -= vp.items[size_t(k)].space + vp.items[size_t(k)].h;
    }
    return s;
  };
  // Exact: every block built is in the flow and everything above it measured.
  double space = exact ? vp.tops[size_t(f)] - vp.items[size_t(f)].space : spaceAboveAnchor();
  if (vp.drift != 0 && (f == 0 || space < 0)) {
    // At the container's top the document's top is what is asked for: the content moves.
    if (sc.Y > 0) sc.Y = float(std::max(0.0, double(sc.Y) - vp.drift));
    vp.drift = 0;
    space = spaceAboveAnchor();
  }
  above.Height(float(std::max(0.0, space)));
  bool fresh = false;
  for (int64_t k = f; k <= l; ++k) {
    const auto& [e, isNew] = built[size_t(k - f)];
    fresh = fresh || isNew;
    if (isNew && k < a && !exact) {
      const topItem& it = vp.items[size_t(k)];
      e.Absolute().Left(0).Right(0).Top(float(vp.tops[size_t(k)] + vp.drift - it.space));
    }
  }
  const topItem& lastItem = vp.items[size_t(l)];
  below.Height(float(std::max(0.0, vp.tops[size_t(n)] - vp.tops[size_t(l)] - lastItem.h)));
  vp.anchor = a;
  vp.anchorKey = vp.items[size_t(a)].key;
  vp.anchorY = vp.tops[size_t(a)] + vp.drift;
  vp.first = f;
  vp.last = l;
  // New blocks are measured by the next build.
  if (fresh || lazy) c.AnimationFrame();
}

}  // namespace vexo::ui::markdown::detail
