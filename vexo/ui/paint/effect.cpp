// Element effects and kept layers: the layer algorithm of the painter, the area a kept layer
// covers, and the rewriting of a subtree's transforms while it paints into its layer.
//
// Index: transforms inside a layer · the kept layer · paintEffect · element setters.
#include "vexo/ui/effect.h"

#include <algorithm>
#include <cmath>

#include "vexo/internal/scene/readers.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/transform_seams.h"
#include "vexo/ui/paint/internal.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {

using namespace detail;

namespace {

// Layers wider or higher than this are not made; the element paints without its effect.
constexpr int64_t maxLayerSide = 8192;

// The element's box grown by its outer shadows' reach plus 4.
Rect grownBox(const node* n) {
  float g = 0;
  for (const boxShadow& sh : n->paint->shadows) {
    if (!sh.inset) g = std::max(g, std::abs(sh.x) + std::abs(sh.y) + sh.blur + sh.spread);
  }
  g += 4;
  return {n->x - g, n->y - g, n->w + 2 * g, n->h + 2 * g};
}

Rect cut(const Rect& a, const Rect& b) {
  float x0 = std::max(a.X, b.X), y0 = std::max(a.Y, b.Y);
  float x1 = std::min(a.X + a.W, b.X + b.W), y1 = std::min(a.Y + a.H, b.Y + b.H);
  if (!(x1 > x0) || !(y1 > y0)) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect unite(const Rect& a, const Rect& b) {
  float x0 = std::min(a.X, b.X), y0 = std::min(a.Y, b.Y);
  float x1 = std::max(a.X + a.W, b.X + b.W), y1 = std::max(a.Y + a.H, b.Y + b.H);
  return {x0, y0, x1 - x0, y1 - y0};
}

void areaWalk(const node* p, const scene::Affine& inv, bool clipped, const Rect& clip, Rect& area) {
  if (p->kind == kindText) return;  // inline spans paint with their text
  for (const node* c = p->first; c; c = c->next) {
    if (c->hidden || (c->flags & flagInvisible)) continue;
    scene::Affine t = inv.Mul(c->world);
    Rect r = transformRect(t, grownBox(c));
    if (clipped) r = cut(r, clip);
    if (r.W > 0 && r.H > 0) area = unite(area, r);
    if (c->flags & clipFlags) {
      Rect cr = transformRect(t, clipRect(c).first);
      if (clipped) cr = cut(cr, clip);
      areaWalk(c, inv, true, cr, area);
    } else {
      areaWalk(c, inv, clipped, clip, area);
    }
  }
}

class kept final : public layerKeeper {
 public:
  Rect area(const node* n) const override {
    Rect a = grownBox(n);
    if (n->flags & clipFlags) return a;
    std::optional<scene::Affine> inv = n->world.Set ? n->world.Inverse() : scene::Affine{};
    if (!inv) return a;
    areaWalk(n, *inv, false, {}, a);
    return a;
  }

  Canvas& draw(Canvas& layer, Painter& p, float s, float w, float h,
               const std::function<void(Painter&)>& fn) const override {
    if (!layer.cache) {
      layer.cache = std::make_shared<layerCache>();
      layer.cache->spare = std::make_shared<scene::Scene>();
    }
    layerCache& lc = *layer.cache;
    // A frame drawn aside may be drawing the layer's scene.
    scene::AwaitReaders();
    std::shared_ptr<scene::Scene> previous = layer.img->Scene;
    float oldScale = previous ? previous->Scale : 0;
    auto oldDrawn = previous ? previous->Drawn : std::array<int64_t, 2>{};
    layer.img->Scene = lc.spare;
    layer.paint(p, w, h, fn, s);
    lc.spare = previous;
    const scene::Scene& now = *layer.img->Scene;
    auto d = lc.differ.Diff(now);
    lc.differ.Remember(now);
    if (d && d->empty() && now.Scale == oldScale && now.Drawn == oldDrawn) return layer;
    layer.img->Changed();
    if (p.s) p.s->Canvases.push_back(layer.img);
    return layer;
  }
};

// Whether op x draws what op w does, within float noise: a turned child's transform, made
// from its place in the window, comes out a few hundred-thousandths of a pixel apart from one
// place to the next. Near values are taken from w, so that the differ finds them equal.
bool alike(scene::Op& x, const scene::Op& w) {
  if (x == w) return true;
  auto near = [](float a, float b, float e) { return std::abs(a - b) <= e; };
  constexpr float px = 1e-3f, unit = 1e-6f;  // in pixels; of the linear part
  auto nearRect = [&](const scene::Rect& a, const scene::Rect& b) {
    return near(a.X, b.X, px) && near(a.Y, b.Y, px) && near(a.W, b.W, px) && near(a.H, b.H, px);
  };
  const scene::Affine &a = x.Transform, &b = w.Transform;
  bool t = a.Set == b.Set && a.G == b.G && a.H == b.H && near(a.A, b.A, unit) &&
           near(a.B, b.B, unit) && near(a.C, b.C, unit) && near(a.D, b.D, unit) &&
           near(a.X, b.X, px) && near(a.Y, b.Y, px);
  if (!t || !nearRect(x.Rect, w.Rect) || !nearRect(x.Cast, w.Cast)) return false;
  scene::Op y = x;
  y.Transform = w.Transform, y.Rect = w.Rect, y.Cast = w.Cast;
  if (!(y == w)) return false;
  x = std::move(y);
  return true;
}

// The element's own layer only records its drawing; the pixels are those of the first look
// that shows the same drawing, rendered once.
class shared final : public layerKeeper {
 public:
  Rect area(const node* n) const override { return keptLayer()->area(n); }

  Canvas& draw(Canvas& layer, Painter& p, float s, float w, float h,
               const std::function<void(Painter&)>& fn) const override {
    if (!layer.cache) layer.cache = std::make_shared<layerCache>();
    layerCache& lc = *layer.cache;
    layer.paint(p, w, h, fn, s);
    scene::Scene& now = *layer.img->Scene;
    // A drawing without text reads no atlas: without them it stays comparable while the
    // window's atlases grow or start over.
    if (std::none_of(now.Ops.begin(), now.Ops.end(), [](const scene::Op& op) {
          return op.Kind == scene::Kind::GlyphRun || op.Kind == scene::Kind::Effect;
        })) {
      now.MaskAtlas = now.ColorAtlas = nullptr;
    }
    uint64_t frame = p.rt ? p.rt->frame : 0;
    auto same = [&](sharedLook& k) {
      const scene::Scene& was = *k.canvas->img->Scene;
      if (was.Width != now.Width || was.Height != now.Height || was.Scale != now.Scale ||
          was.Drawn != now.Drawn || was.Ops.size() != now.Ops.size()) {
        return false;
      }
      for (size_t j = 0; j < now.Ops.size(); ++j) {
        if (!alike(now.Ops[j], was.Ops[j])) return false;
      }
      auto d = k.differ.Diff(now);
      return d && d->empty();
    };
    auto use = [&](const std::shared_ptr<sharedLook>& k) -> Canvas& {
      k->used = frame;
      lc.look = k;
      return *k->canvas;
    };
    if (lc.look && same(*lc.look)) return use(lc.look);
    std::shared_ptr<sharedLooks> none;
    std::shared_ptr<sharedLooks>& looks = p.rt ? p.rt->looks : none;
    if (!looks) looks = std::make_shared<sharedLooks>();
    for (const auto& k : looks->all) {
      if (k != lc.look && same(*k)) return use(k);
    }
    auto k = std::make_shared<sharedLook>();
    k->canvas = NewCanvas(layer.img->W, layer.img->H);
    std::swap(k->canvas->img->Scene, layer.img->Scene);
    k->differ.Remember(*k->canvas->img->Scene);
    k->canvas->img->Changed();
    if (p.s) p.s->Canvases.push_back(k->canvas->img);
    if (looks->all.size() >= sharedLooks::bound) {
      // The oldest look no element draws goes first. Elements still drawing an evicted look
      // keep it; it is only no longer found.
      auto older = [](const auto& a, const auto& b) {
        bool ua = a.use_count() > 1, ub = b.use_count() > 1;
        return ua != ub ? ub : a->used < b->used;
      };
      looks->all.erase(std::min_element(looks->all.begin(), looks->all.end(), older));
    }
    looks->all.push_back(k);
    return use(k);
  }
};

// Positions and transforms of a subtree, kept while it paints shifted into a layer.
struct placed {
  node* n;
  float x, y;
  scene::Affine world;
};

void keep(node* n, std::vector<placed>& out) {
  out.push_back({n, n->x, n->y, n->world});
  for (node* c = n->first; c; c = c->next) keep(c, out);
}

}  // namespace

// ---- transforms inside a layer ----

bool detail::nearIdentity(const scene::Affine& a) {
  constexpr float e = 1e-4f;
  return std::abs(a.A - 1) < e && std::abs(a.B) < e && std::abs(a.C) < e &&
         std::abs(a.D - 1) < e && std::abs(a.X) < e && std::abs(a.Y) < e && std::abs(a.G) < e &&
         std::abs(a.H) < e;
}

void detail::unworld(node* n, const scene::Affine& w, float dx, float dy) {
  std::optional<scene::Affine> inv = w.Set ? w.Inverse() : scene::Affine{};
  if (!inv) return;
  scene::Affine p = scene::Translation(dx, dy).Mul(*inv);
  scene::Affine q = scene::Translation(-dx, -dy);
  auto walk = [&](auto& self, node* e) -> void {
    if (e->world.Set) {
      scene::Affine v = p.Mul(e->world).Mul(q);
      e->world = nearIdentity(v) ? scene::Affine{} : v;
    }
    for (node* c = e->first; c; c = c->next) self(self, c);
  };
  walk(walk, n);
}

// ---- the kept layer ----

const std::shared_ptr<const layerKeeper>& detail::keptLayer() {
  static const std::shared_ptr<const layerKeeper> k = std::make_shared<kept>();
  return k;
}

const std::shared_ptr<const layerKeeper>& detail::sharedLayer() {
  static const std::shared_ptr<const layerKeeper> k = std::make_shared<shared>();
  return k;
}

// ---- paintEffect ----

bool Painter::paintEffect(node* n) {
  paintRec* pr = n->paint.mut();
  if (!pr || (!pr->effect && !(pr->blur > 0) && !pr->cache) || pr->effecting) return false;
  float s = scale;
  float mx = 3 * pr->blur, my = mx;
  if (pr->effect) {
    Point m = pr->effect->EffectMargin();
    mx = m.X, my = m.Y;
  }
  mx = mx > 0 ? mx : 0, my = my > 0 ? my : 0;  // NaN counts as 0 too
  Rect a{n->x - mx, n->y - my, n->w + 2 * mx, n->h + 2 * my};
  if (pr->cache && !pr->effect) {
    Rect k = pr->cache->area(n);
    a = {k.X - mx, k.Y - my, k.W + 2 * mx, k.H + 2 * my};
  }
  if (!(n->w > 0) || !(n->h > 0) || !visible(a.X, a.Y, a.W, a.H, 4)) return true;

  // A shared layer's element lands on a whole device pixel, so that alike drawings at any
  // position are one drawing: the layer is laid out from that pixel, and the subtree moved by
  // less than half a pixel onto it.
  double ox = 0, oy = 0, ex = 0, ey = 0;
  if (pr->cache == sharedLayer() && !n->world.Set && (!transform.Set || transform.PureTranslation())) {
    scene::Affine px = transform.Pixels(s);
    double tx = px.Set ? px.X : 0, ty = px.Set ? px.Y : 0;
    double fx = double(n->x) * s + tx, fy = double(n->y) * s + ty;
    ex = std::round(fx) - fx, ey = std::round(fy) - fy;
    ox = std::round(fx) - tx, oy = std::round(fy) - ty;
    a.X -= n->x, a.Y -= n->y;
  }
  double l = ox + std::floor(double(a.X) * s), t = oy + std::floor(double(a.Y) * s);
  double r = ox + std::ceil(double(a.X + a.W) * s), b = oy + std::ceil(double(a.Y + a.H) * s);
  double dwf = r - l, dhf = b - t;
  if (!(dwf > 0) || !(dhf > 0) || dwf > maxLayerSide || dhf > maxLayerSide ||
      !std::isfinite(l) || !std::isfinite(t)) {
    return false;
  }
  int64_t dw = int64_t(dwf), dh = int64_t(dhf);
  float B = float(l), C = float(t);

  std::shared_ptr<Canvas> local;
  std::shared_ptr<Canvas>& layer = n->st ? n->st->effectLayer : local;
  if (layer) {
    auto [cw, ch] = regionSize(dw, dh, layer->img->W, layer->img->H);
    if (cw != layer->img->W || ch != layer->img->H) layer->resize(cw, ch);
  } else {
    auto [cw, ch] = regionSize(dw, dh, 0, 0);
    layer = NewCanvas(cw, ch);
  }
  layer->img->Transient = !pr->cache;

  float dx = -B / s + float(ex / s), dy = -C / s + float(ey / s);
  scene::Affine w = n->world;
  std::vector<placed> saved;
  auto paintLayer = [&](Painter& q) {
    pr->effecting = true;
    saved.clear();
    keep(n, saved);
    for (placed& e : saved) e.n->x += dx, e.n->y += dy;
    // Without a transform of its own the element still conjugates its descendants' window
    // transforms with the shift, so that a turned child lands where it would without the layer.
    unworld(n, w, dx, dy);
    q.element(n);
    for (placed& e : saved) e.n->x = e.x, e.n->y = e.y, e.n->world = e.world;
    pr->effecting = false;
  };
  Canvas* drawn = layer.get();
  if (pr->cache) {
    drawn = &pr->cache->draw(*layer, *this, s, float(dw), float(dh), paintLayer);
  } else {
    layer->drawPart(*this, float(dw), float(dh), paintLayer, s);
  }

  if (pr->effect) {
    Canvas& d = *drawn;
    std::shared_ptr<Bitmap> bm = d.bm;
    if (dw != d.img->W || dh != d.img->H) {
      if (!d.part || d.part->w != dw || d.part->h != dh) {
        d.part = std::make_shared<Bitmap>();
        d.part->img = d.img;
        d.part->w = dw, d.part->h = dh;
      }
      bm = d.part;
    }
    pr->effect->PaintEffect(*this, {n->x, n->y, n->w, n->h}, *bm, {s * n->x - B + float(ex), s * n->y - C + float(ey)});
    return true;
  }
  scene::Op op;
  op.Kind = scene::Kind::Image;
  op.Rect = {B, C, float(dw), float(dh)};
  op.Image = drawn->img;
  op.Src = {0, 0, float(dw), float(dh)};
  op.Blur = s * pr->blur;
  add(std::move(op));
  return true;
}

// ---- element setters ----

Element Element::Blur(float r) const {
  // Blurs beyond this look the same as a flat tint and only cost time.
  constexpr float maxBlur = 1000;
  return withNode(*this, [&](node& n) {
    n.paint.edit().blur = std::isfinite(r) ? std::clamp(r, 0.0f, maxBlur) : 0;
  });
}

Element Element::Effect(std::shared_ptr<ui::Effect> e) const {
  return withNode(*this, [&](node& n) { n.paint.edit().effect = std::move(e); });
}

Element Element::Material(std::shared_ptr<ui::Material> m) const {
  node* n = resolve();
  if (!n) return {};
  if (auto* b = dynamic_cast<MaterialBuilder*>(m.get())) {
    if (auto built = b->BuildMaterial(*this)) m = std::move(built);
  }
  n->paint.edit().material = std::move(m);
  n->fill = n->paint->material ? fillMaterial : fillColor;
  return wrapElement(n);
}

Element Element::Cache() const {
  return withNode(*this, [](node& n) { n.paint.edit().cache = keptLayer(); });
}

Element Element::CacheShared() const {
  return withNode(*this, [](node& n) { n.paint.edit().cache = sharedLayer(); });
}

}  // namespace vexo::ui
