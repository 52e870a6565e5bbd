/*
 * Turns a parsed element tree into render nodes in one recursive walk from the root. Each
 * element's style is computed from its parent's, shapes receive outline and paints, and finish
 * then adds opacity, clip, mask, bounds and cost from kids already built. Gradients, clips and
 * masks are built on first reference and cached by element, so their users share one definition.
 * The walk also shares mutable state: the viewport that percentages refer to, the remaining
 * budgets, the nesting depths and the stack of open use targets. The ids must be indexed and the
 * viewport set before any element is compiled.
 */
#include "vexo/internal/svg/compile.h"

#include <algorithm>
#include <cmath>

namespace vexo::svg::detail {
namespace {

using nodePtr = std::shared_ptr<node>;

bool isShapeName(std::string_view n) {
  return n == "line" || n == "path" || n == "rect" || n == "circle" || n == "ellipse" ||
         n == "polygon" || n == "polyline";
}

bool isGradient(const elem* e) {
  return e && (e->name == "linearGradient" || e->name == "radialGradient");
}

// A length attribute that does not end in "%", read with reference 0.
bool absLength(std::string_view text, double& out) {
  text = trim(text);
  // A percentage counts as no size at all, so the caller falls back to the viewBox or to 300 by
  // 150.
  if (!text.empty() && text.back() == '%') return false;
  return parseLength(text, 0, out);
}

// Saturates one past the limit, so repeated sums cannot overflow and a total over the limit still
// differs from one exactly at it.
int64_t addCost(int64_t a, int64_t b) { return std::min(a + b, kMaxCost + 1); }

class compiler {
 public:
  explicit compiler(const elem& root) : root_(root) {
    std::vector<const elem*> st{&root};
    while (!st.empty()) {
      const elem* e = st.back();
      st.pop_back();
      std::string_view id = e->attr("id");
      // With duplicate ids the first element in document order wins, because try_emplace keeps the
      // existing entry.
      if (!id.empty()) ids_.try_emplace(std::string(id), e);
      useBudget_ += kUsePerElement;
      // Kids go on the stack in reverse so that they come off in document order. The explicit
      // stack keeps deep trees off the call stack.
      for (auto it = e->kids.rbegin(); it != e->kids.rend(); ++it) st.push_back(it->get());
    }
  }

  docData doc() {
    docData d;
    box vb;
    bool hasVB = parseViewBox(root_.attr("viewBox"), vb);
    double w = 0, h = 0;
    bool hasW = root_.has("width") && absLength(root_.attr("width"), w);
    bool hasH = root_.has("height") && absLength(root_.attr("height"), h);
    // A missing side follows the viewBox ratio: height 30 with a 20 by 10 box gives width 60.
    // Without a usable box each missing side gets its own default.
    if (!(hasW && hasH)) {
      if (!hasVB) {
        if (!hasW) w = 300;
        if (!hasH) h = 150;
      } else if (hasW) {
        h = w * vb.h / vb.w;
      } else if (hasH) {
        w = h * vb.w / vb.h;
      } else {
        w = vb.w;
        h = vb.h;
      }
    }
    d.view = hasVB ? vb : box{0, 0, w, h};
    d.par = parseAspect(root_.attr("preserveAspectRatio"));
    d.w = std::max(w, 0.0);
    d.h = std::max(h, 0.0);
    if (!std::isfinite(d.w)) d.w = 0;
    if (!std::isfinite(d.h)) d.h = 0;
    // Must be set before the first domStyle call, since that computes styles against these sizes
    // and caches them.
    vw_ = d.view.w;
    vh_ = d.view.h;
    const style& rs = domStyle(&root_);
    if (rs.display) {
      auto n = std::make_shared<node>();
      group(*n, root_, rs);
      finish(*n, rs);
      d.root = n;
    }
    // Both flags are raised during the walk, so they are copied only after it.
    d.current = current_;
    d.tooMuch = tooMuch_;
    return d;
  }

 private:
  // Reference for percentages that are neither horizontal nor vertical, such as a circle's r. For
  // 300 by 150 it is about 237.2, so 50% gives about 118.6.
  double diag() const { return std::sqrt((vw_ * vw_ + vh_ * vh_) / 2); }

  double length(const elem& e, std::string_view name, double ref, double def) {
    double v;
    if (e.has(name) && parseLength(e.attr(name), ref, v)) return v;
    return def;
  }

  const elem* target(std::string_view id) const {
    auto it = ids_.find(std::string(id));
    return it == ids_.end() ? nullptr : it->second;
  }

  // Only references within the document resolve. Others give an empty id, which the constructor
  // never indexes, so target returns null for it.
  static std::string hrefID(const elem& e) {
    std::string_view h = trim(e.attr("href"));
    if (h.empty() || h[0] != '#') return {};
    return std::string(h.substr(1));
  }

  // Style from the element's place in the document, whoever refers to it. It climbs to the nearest
  // cached ancestor, then computes downwards in a loop, so depth costs no recursion.
  const style& domStyle(const elem* e) {
    if (auto it = styles_.find(e); it != styles_.end()) return it->second;
    std::vector<const elem*> chain;
    const elem* p = e;
    while (p && !styles_.contains(p)) {
      chain.push_back(p);
      p = p->parent;
    }
    const style* parent = p ? &styles_.at(p) : &base_;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      // References to unordered_map elements survive rehashing, so parent stays valid while
      // further entries are added.
      parent = &styles_.emplace(*it, computeStyle(**it, *parent, vw_, vh_)).first->second;
    }
    return *parent;
  }

  void group(node& n, const elem& e, const style& s) {
    for (auto& k : e.kids) {
      auto c = compileElem(*k, s);
      if (!c) continue;
      // Drops just the kid that would exceed the limit; a cheaper sibling after it can still fit.
      if (addCost(n.cost, c->cost) > kMaxCost) continue;
      n.cost = addCost(n.cost, c->cost);
      n.kids.push_back(std::move(c));
    }
  }

  // Needs the kids or the shape and the node's own cost in place, because bounds, flags and the
  // final cost derive from them.
  void finish(node& n, const style& s) {
    n.opacity = s.opacity;
    n.clip = clipRef(s.clipPath);
    n.mask = maskRef(s.mask);
    if (n.shp) {
      n.hasBox = n.shp->outline.bounds(n.bbox);
      // True when at most one of fill and stroke is painted. For groups below, the same flag needs
      // no kids or one flat kid.
      n.single = n.shp->fill.kind == kindNone || n.shp->stroke.kind == kindNone;
    } else {
      n.hasBox = false;
      for (auto& k : n.kids) {
        if (!k->hasBox) continue;
        // The kid's box is moved through the kid's own matrix, so n.bbox is in n's inner
        // coordinates, before n.m applies.
        box b = k->bbox.transform(k->m);
        n.bbox = n.hasBox ? n.bbox.unite(b) : b;
        n.hasBox = true;
      }
      n.single = n.kids.empty() || (n.kids.size() == 1 && n.kids[0]->flat);
    }
    n.flat = n.single || n.clip || n.mask;
    // This can lift the cost past the limit, which is why compileElem checks it again after
    // finish.
    if (n.clip) n.cost = addCost(n.cost, n.clip->cost);
    if (n.mask) n.cost = addCost(n.cost, n.mask->cost);
  }

  // Restores the counter on every return path, which matters because the functions using it have
  // several early returns.
  struct depthGuard {
    int& d;
    explicit depthGuard(int& depth) : d(depth) { d++; }
    ~depthGuard() { d--; }
  };

  nodePtr compileElem(const elem& e, const style& parent) {
    std::string_view name = e.name;
    bool shapeKind = isShapeName(name);
    // Null means nothing to draw. Elements such as symbol, clipPath or defs are not listed, so the
    // walk skips them with their contents, and they matter only when referenced.
    if (!(shapeKind || name == "a" || name == "g" || name == "svg" || name == "use" || name == "switch")) return nullptr;
    if (budget_ <= 0 || tooMuch_) return nullptr;
    budget_--;
    // A non-empty using_ means this element is a copy made by a use, so it is charged to a second
    // budget. Once that runs out, tooMuch_ makes every later call return at the check above.
    if (!using_.empty()) {
      if (useBudget_ <= 0) {
        tooMuch_ = true;
        return nullptr;
      }
      useBudget_--;
    }
    if (depth_ >= kMaxNesting) return nullptr;
    depthGuard guard(depth_);
    style s = computeStyle(e, parent, vw_, vh_);
    if (!s.display) return nullptr;
    auto n = std::make_shared<node>();
    if (name == "a" || name == "g") {
      group(*n, e, s);
    } else if (name == "svg") {
      double x = length(e, "x", vw_, 0), y = length(e, "y", vh_, 0);
      double w = length(e, "width", vw_, vw_), h = length(e, "height", vh_, vh_);
      // The negated form refuses NaN along with zero and negative sizes.
      if (!(w > 0) || !(h > 0)) return nullptr;
      auto inner = viewport(e, s, x, y, w, h);
      if (!inner) return nullptr;
      n->cost = inner->cost;
      n->kids.push_back(std::move(inner));
    } else if (name == "use") {
      if (!expandUse(*n, e, s)) return nullptr;
    } else if (name == "switch") {
      for (auto& k : e.kids) {
        if (!k->attr("requiredExtensions").empty()) continue;
        if (k->name == "title" || k->name == "desc" || k->name == "metadata") continue;
        auto c = compileElem(*k, s);
        if (c) {
          n->cost = c->cost;
          n->kids.push_back(std::move(c));
        }
        // The first kid that passes both skips decides, even if it compiled to nothing: an
        // unsupported element followed by a rect draws nothing.
        break;
      }
    } else {
      // Visibility is tested on shapes only, so a visible shape inside a hidden group is still
      // drawn.
      if (!s.visible) return nullptr;
      path p = shapePath(e);
      if (p.ops.empty()) return nullptr;
      auto sh = std::make_shared<shape>();
      sh->outline = std::move(p);
      sh->fill = resolve(s.fill, s);
      sh->stroke = resolve(s.stroke, s);
      sh->fillOpacity = s.fillOpacity;
      sh->strokeOpacity = s.strokeOpacity;
      sh->evenOdd = s.fillEvenOdd;
      sh->width = s.strokeWidth;
      sh->miter = s.miterLimit;
      sh->cap = s.cap;
      sh->join = s.join;
      sh->dashes = s.dashes;
      sh->dashOffset = s.dashOffset;
      sh->strokeFirst = s.strokeFirst;
      // Fill plus stroke costs 2. A shape with neither still costs 1 and is kept, so its bounds
      // count in the parent's box.
      n->cost = 1 + (sh->fill.kind != kindNone && sh->stroke.kind != kindNone);
      n->shp = std::move(sh);
    }
    if (!n->shp && n->kids.empty()) return nullptr;
    // For a use, n->m already holds the shift by x and y, and the transform goes outside it:
    // scale(2) with x='5' moves the content by 10.
    if (e.has("transform")) n->m = parseTransform(e.attr("transform")).mul(n->m);
    finish(*n, s);
    if (n->cost > kMaxCost) return nullptr;
    return n;
  }

  // Builds two nodes: the inner one maps the viewBox into w by h, the outer one shifts by x, y and
  // clips. A 20 by 10 box in 100 by 100 is by default scaled by 5 and moved down 25.
  nodePtr viewport(const elem& e, const style& s, double x, double y, double w, double h) {
    double svw = vw_, svh = vh_;
    // Puts the caller's viewport back on every return, so that siblings compiled later resolve
    // percentages against the right size.
    struct restore {
      compiler* c;
      double w, h;
      ~restore() {
        c->vw_ = w;
        c->vh_ = h;
      }
    } r{this, svw, svh};
    auto inner = std::make_shared<node>();
    box vb;
    if (parseViewBox(e.attr("viewBox"), vb)) {
      aspect a = parseAspect(e.attr("preserveAspectRatio"));
      inner->m = viewBoxTransform(a.none, a.slice, vb, a.ax, a.ay, w, h);
      vw_ = vb.w;
      vh_ = vb.h;
    } else {
      vw_ = w;
      vh_ = h;
    }
    group(*inner, e, s);
    if (inner->kids.empty()) return nullptr;
    // The default style is used because a nested svg's own opacity, clip and mask go on the node
    // that compileElem finishes; passing s would apply them twice.
    finish(*inner, base_);
    auto outer = std::make_shared<node>();
    outer->m = translate(x, y);
    outer->cost = inner->cost;
    outer->kids.push_back(std::move(inner));
    finish(*outer, base_);
    auto cd = std::make_shared<clipDef>();
    auto rectNode = std::make_shared<node>();
    auto sh = std::make_shared<shape>();
    sh->outline.rect(0, 0, w, h, 0, 0);
    rectNode->shp = std::move(sh);
    cd->kids.push_back(std::move(rectNode));
    cd->cost = 1;
    outer->clip = std::move(cd);
    // The clip is attached after finish has run, so its cost and the flat flag have to be set by
    // hand.
    outer->cost = addCost(outer->cost, 1);
    outer->flat = true;
    return outer;
  }

  bool expandUse(node& n, const elem& e, const style& s) {
    const elem* t = target(hrefID(e));
    if (!t) return false;
    if (std::find(using_.begin(), using_.end(), t) != using_.end()) return false;
    // Catches a use inside its own target. An ancestor reached by the ordinary walk is not in
    // using_, so the check above would miss it.
    for (const elem* p = &e; p; p = p->parent)
      if (p == t) return false;
    if (using_.size() >= kMaxUseDepth) return false;
    using_.push_back(t);
    struct pop {
      std::vector<const elem*>& u;
      ~pop() { u.pop_back(); }
    } popper{using_};
    double x = length(e, "x", vw_, 0), y = length(e, "y", vh_, 0);
    if (t->name == "symbol") {
      // compileElem does not accept a symbol, so it goes straight to viewport, inheriting its
      // style from the use element.
      style ss = computeStyle(*t, s, vw_, vh_);
      if (!ss.display) return false;
      double w = length(e, "width", vw_, vw_), h = length(e, "height", vh_, vh_);
      if (!(w > 0) || !(h > 0)) return false;
      auto v = viewport(*t, ss, x, y, w, h);
      if (!v) return false;
      n.cost = v->cost;
      n.kids.push_back(std::move(v));
      return true;
    }
    auto c = compileElem(*t, s);
    if (!c) return false;
    // Only this path sets the matrix; for a symbol, viewport has already applied x and y.
    n.m = translate(x, y);
    n.cost = c->cost;
    n.kids.push_back(std::move(c));
    return true;
  }

  // An empty path means that nothing is drawn; both callers test for it and drop the element.
  path shapePath(const elem& e) {
    path p;
    std::string_view n = e.name;
    auto X = [&](std::string_view a) { return length(e, a, vw_, 0); };
    auto Y = [&](std::string_view a) { return length(e, a, vh_, 0); };
    if (n == "line") {
      p.moveTo({X("x1"), Y("y1")});
      p.lineTo({X("x2"), Y("y2")});
    } else if (n == "path") {
      p = parsePath(e.attr("d"));
    } else if (n == "rect") {
      double x = X("x"), y = Y("y"), w = X("width"), h = Y("height");
      if (!(w > 0) || !(h > 0)) return p;
      auto [rx, ry] = radii(e, vw_, vh_);
      // Each radius is capped separately: rx 8 alone on a 30 by 10 rect gives 8 for both, then ry
      // drops to 5 while rx stays 8.
      rx = std::min(rx, w / 2);
      ry = std::min(ry, h / 2);
      p.rect(x, y, w, h, rx, ry);
    } else if (n == "circle") {
      double r = length(e, "r", diag(), 0);
      if (!(r > 0)) return p;
      p.ellipse(X("cx"), Y("cy"), r, r);
    } else if (n == "ellipse") {
      auto [rx, ry] = radii(e, vw_, vh_);
      if (!(rx > 0) || !(ry > 0)) return p;
      p.ellipse(X("cx"), Y("cy"), rx, ry);
    } else if (n == "polyline" || n == "polygon") {
      auto v = numbers(e.attr("points"));
      // Takes numbers in pairs and ignores an odd one at the end, so seven numbers make three
      // points.
      for (size_t i = 0; i + 1 < v.size(); i += 2) {
        if (i == 0) p.moveTo({v[0], v[1]});
        else p.lineTo({v[i], v[i + 1]});
      }
      if (n == "polygon" && p.open) p.close();
    }
    return p;
  }

  // A missing, unreadable or negative radius copies the other, already resolved: rx='10%' alone
  // with a reference width of 300 gives 30 for both. A given 0 is kept as 0.
  std::pair<double, double> radii(const elem& e, double rw, double rh) {
    double rx = 0, ry = 0;
    bool okx = e.has("rx") && parseLength(e.attr("rx"), rw, rx) && rx >= 0;
    bool oky = e.has("ry") && parseLength(e.attr("ry"), rh, ry) && ry >= 0;
    if (okx && oky) return {rx, ry};
    if (okx) return {rx, rx};
    if (oky) return {ry, ry};
    return {0, 0};
  }

  paint resolve(const paintSpec& ps, const style& s) {
    paint p;
    auto simple = [&](uint8_t kind, const rgba& c) {
      paint q;
      if (kind == paintColor) {
        q.kind = kindColor;
        q.color = c;
      } else if (kind == paintCurrent) {
        if (s.colorSet) {
          q.kind = kindColor;
          q.color = s.color;
        } else {
          // No color is set in the style, so the paint stays open and the document is flagged as
          // depending on a color from outside.
          q.kind = kindCurrent;
          current_ = true;
        }
      }
      return q;
    };
    switch (ps.kind) {
      case paintNone: return p;
      case paintColor:
      case paintCurrent: return simple(ps.kind, ps.color);
      default: {
        const elem* t = target(ps.id);
        if (isGradient(t)) {
          auto g = buildGradient(t);
          // A gradient without stops paints nothing. The fallback color below serves only an id
          // that names no gradient.
          if (g && !g->stops.empty()) {
            p.kind = kindGradient;
            p.grad = std::move(g);
          }
          return p;
        }
        return simple(ps.fallback, ps.color);
      }
    }
  }

  std::shared_ptr<const gradient> buildGradient(const elem* e) {
    if (auto it = grads_.find(e); it != grads_.end()) return it->second;
    grads_[e] = nullptr;
    std::vector<const elem*> chain{e};
    while (chain.size() < 32) {
      const elem* t = target(hrefID(*chain.back()));
      // Ends the chain at a missing target, a non-gradient or a repeat, so gradients that refer to
      // each other still resolve.
      if (!isGradient(t) || std::find(chain.begin(), chain.end(), t) != chain.end()) break;
      chain.push_back(t);
    }
    auto g = std::make_shared<gradient>();
    g->radial = e->name == "radialGradient";
    // Finds the nearest element in the chain that has the attribute. With sameKind, a radial
    // gradient ignores the geometry of a linear one it refers to, yet still takes its units,
    // transform and stops.
    auto first = [&](std::string_view attr, bool sameKind) -> const elem* {
      for (const elem* c : chain)
        if ((!sameKind || c->name == e->name) && c->has(attr)) return c;
      return nullptr;
    };
    if (auto c = first("gradientUnits", false)) g->bbox = trim(c->attr("gradientUnits")) != "userSpaceOnUse";
    if (auto c = first("gradientTransform", false)) g->m = parseTransform(c->attr("gradientTransform"));
    if (auto c = first("spreadMethod", false)) {
      std::string_view v = trim(c->attr("spreadMethod"));
      g->spread = v == "repeat" ? 2 : v == "reflect" ? 1 : 0;
    }
    auto geo = [&](std::string_view attr, std::string_view def, double ref) {
      // In box units 50% becomes 0.5 of the box; in user space with a 300 wide viewport it becomes
      // 150. The units must therefore be settled before any geometry is read.
      if (g->bbox) ref = 1;
      double v = 0;
      const elem* c = first(attr, true);
      if (c && parseLength(c->attr(attr), ref, v)) return v;
      parseLength(def, ref, v);
      return v;
    };
    double d = diag();
    if (g->radial) {
      g->cx = geo("cx", "50%", vw_);
      g->cy = geo("cy", "50%", vh_);
      g->r = geo("r", "50%", d);
      g->fr = geo("fr", "0%", d);
      g->fx = first("fx", true) ? geo("fx", "50%", vw_) : g->cx;
      g->fy = first("fy", true) ? geo("fy", "50%", vh_) : g->cy;
      double dx = g->fx - g->cx, dy = g->fy - g->cy, dist = std::hypot(dx, dy), l = 0.999 * g->r;
      // Keeps the focus just inside the circle. With r 10, center 0 and focus 20, l is 9.99 and
      // the focus moves to 9.99 in the same direction.
      if (dist > l && dist > 0) {
        g->fx = g->cx + dx * l / dist;
        g->fy = g->cy + dy * l / dist;
      }
    } else {
      g->x1 = geo("x1", "0%", vw_);
      g->y1 = geo("y1", "0%", vh_);
      g->x2 = geo("x2", "100%", vw_);
      g->y2 = geo("y2", "0%", vh_);
    }
    // Stops come whole from the first element that has any; they are not merged along the chain.
    for (const elem* c : chain) {
      g->stops = stops(*c);
      if (!g->stops.empty()) break;
    }
    grads_[e] = g;
    return g;
  }

  std::vector<gstop> stops(const elem& e) {
    std::vector<gstop> out;
    for (auto& k : e.kids) {
      if (k->name != "stop") continue;
      // The stop's own place in the document sets its style, so currentColor here does not follow
      // the shape being painted.
      const style& s = domStyle(k.get());
      gstop st;
      st.offset = parseOpacity(trim(k->attr("offset")), 0);
      // Keeps offsets from decreasing: 0.6, 0.3, 0.8 become 0.6, 0.6, 0.8.
      if (!out.empty()) st.offset = std::max(st.offset, out.back().offset);
      if (s.stopColor.kind == paintCurrent) {
        if (s.colorSet) {
          st.color = s.color;
        } else {
          st.current = true;
          current_ = true;
        }
      } else {
        st.color = s.stopColor.color;
      }
      st.opacity = s.stopOpacity;
      out.push_back(st);
    }
    return out;
  }

  std::shared_ptr<const clipDef> clipRef(const std::string& id) {
    if (id.empty()) return nullptr;
    const elem* t = target(id);
    if (!t || t->name != "clipPath") return nullptr;
    if (auto it = clips_.find(t); it != clips_.end()) return it->second;
    if (refDepth_ >= kMaxRefDepth) return nullptr;
    depthGuard guard(refDepth_);
    // The null entry breaks cycles: a clip path that reaches itself finds null and adds no further
    // clip. The finished definition replaces it below.
    clips_[t] = nullptr;
    auto cd = std::make_shared<clipDef>();
    cd->m = parseTransform(t->attr("transform"));
    cd->bbox = trim(t->attr("clipPathUnits")) == "objectBoundingBox";
    const style& s = domStyle(t);
    for (auto& k : t->kids) {
      if (auto c = clipKid(*k, s, 0)) {
        // Every kept kid holds exactly one shape, directly or through a use, so each costs 1.
        cd->cost = addCost(cd->cost, 1);
        cd->kids.push_back(std::move(c));
      }
    }
    cd->clip = clipRef(s.clipPath);
    if (cd->clip) cd->cost = addCost(cd->cost, cd->clip->cost);
    clips_[t] = cd;
    return cd;
  }

  // Depth is 0 for a direct kid and 1 for the target of a use. These nodes skip finish, so they
  // carry no bounds, cost or clip of their own.
  nodePtr clipKid(const elem& e, const style& parent, int depth) {
    if (budget_ <= 0 || depth >= 2) return nullptr;
    budget_--;
    style s = computeStyle(e, parent, vw_, vh_);
    if (!s.display || !s.visible) return nullptr;
    auto n = std::make_shared<node>();
    n->m = parseTransform(e.attr("transform"));
    if (isShapeName(e.name)) {
      path p = shapePath(e);
      if (p.ops.empty()) return nullptr;
      auto sh = std::make_shared<shape>();
      sh->outline = std::move(p);
      sh->evenOdd = s.clipEvenOdd;
      n->shp = std::move(sh);
      return n;
    }
    if (e.name == "use") {
      const elem* t = target(hrefID(e));
      // A use in a clip path may name only a shape, not a group or another use.
      if (!t || !isShapeName(t->name)) return nullptr;
      auto k = clipKid(*t, s, depth + 1);
      if (!k) return nullptr;
      n->m = n->m.mul(translate(length(e, "x", vw_, 0), length(e, "y", vh_, 0)));
      n->kids.push_back(std::move(k));
      return n;
    }
    return nullptr;
  }

  std::shared_ptr<const maskDef> maskRef(const std::string& id) {
    if (id.empty()) return nullptr;
    const elem* t = target(id);
    if (!t || t->name != "mask") return nullptr;
    if (auto it = masks_.find(t); it != masks_.end()) return it->second;
    if (refDepth_ >= kMaxRefDepth) return nullptr;
    depthGuard guard(refDepth_);
    // As for clips, a mask met again while it is being built resolves to null, which ends the
    // recursion.
    masks_[t] = nullptr;
    auto md = std::make_shared<maskDef>();
    // The two tests are opposite so that absent attributes give different defaults: box units for
    // the region, user space for the content.
    md->units = trim(t->attr("maskUnits")) != "userSpaceOnUse";
    md->content = trim(t->attr("maskContentUnits")) == "objectBoundingBox";
    double rw = md->units ? 1 : vw_, rh = md->units ? 1 : vh_;
    // By default the region reaches a tenth beyond each side: -0.1 and 1.2 in box units, or -20
    // and 240 for a 200 wide viewport in user space.
    md->region = {length(*t, "x", rw, -0.1 * rw), length(*t, "y", rh, -0.1 * rh),
                  length(*t, "width", rw, 1.2 * rw), length(*t, "height", rh, 1.2 * rh)};
    const style& s = domStyle(t);
    md->alpha = s.maskAlpha;
    style copy = s;  // domStyle entries stay put, but keep the compile independent of that
    for (auto& k : t->kids) {
      auto c = compileElem(*k, copy);
      if (!c || addCost(md->cost, c->cost) > kMaxCost) continue;
      md->cost = addCost(md->cost, c->cost);
      md->kids.push_back(std::move(c));
    }
    masks_[t] = md;
    return md;
  }

  // The element pointers below borrow from this tree, so it must outlive the compiler. The
  // returned docData holds none of them.
  const elem& root_;
  std::unordered_map<std::string, const elem*> ids_;
  std::unordered_map<const elem*, style> styles_;
  std::unordered_map<const elem*, std::shared_ptr<const gradient>> grads_;
  std::unordered_map<const elem*, std::shared_ptr<const clipDef>> clips_;
  std::unordered_map<const elem*, std::shared_ptr<const maskDef>> masks_;
  // Targets of the use elements now being expanded, innermost last.
  std::vector<const elem*> using_;
  int64_t budget_ = kCompileBudget;
  int64_t useBudget_ = kUseBudget;
  bool tooMuch_ = false;
  // Size of the current viewport; viewport changes it while compiling nested content and then
  // restores it.
  double vw_ = 0, vh_ = 0;
  style base_;
  bool current_ = false;
  int depth_ = 0;
  int refDepth_ = 0;
};

}  // namespace

// Each document gets a fresh compiler, because budgets, caches and flags are never reset.
docData compileDoc(const elem& root) { return compiler(root).doc(); }

}  // namespace vexo::svg::detail
