// Layout reuse. The tree is rebuilt every frame, so each element's state keeps a record of its
// last layout's inputs and results. Before a run the new tree is compared with the records; a
// subtree whose inputs are all unchanged and that is given the same size restores its recorded
// layout. Every uncertain case answers "changed": a stale layout is never restored.
#include "vexo/ui/internal_layout.h"

namespace vexo::ui::detail {

namespace {

// Flags that change a layout: scrolling, clipping, out of flow, selectable, invisible.
constexpr uint32_t layoutFlags = 0x601F0;

const std::string& familyOf(const node* n) {
  static const std::string none;
  return n->useFamily ? *n->useFamily : none;
}

void spoil(layoutRecord& r) { r.sized = r.boxed = r.measuredOK = false; }

// Clears the marks of a subtree that is laid out without records.
void keepNoLayout(node* n, inherited in) {
  for (node* ch = n->first; ch; ch = ch->next) {
    ch->lay = 0;
    if (ch->hidden) continue;
    inherited below = in;
    inheritInto(ch, below);
    keepNoLayout(ch, below);
  }
}

bool sameLayout(engine& e, node* n, uint64_t parentID, int32_t index, bool force,
                inherited in) {
  if (!n->hidden) inheritInto(n, in);
  if (n->st == nullptr) {
    n->lay = 0;
    if (!n->hidden) keepNoLayout(n, in);
    return false;
  }
  auto& rp = n->st->lay;
  if (!rp) rp = std::make_unique<layoutRecord>();
  layoutRecord& r = *rp;
  if (r.layout == e.layouts) {
    // Two elements share one state this run: neither may restore the other's layout.
    r.ok = false;
    spoil(r);
    n->lay = 0;
    int32_t i = 0;
    for (node* ch = n->first; ch; ch = ch->next) sameLayout(e, ch, n->id, i++, true, in);
    return false;
  }
  n->lay = 0x1;
  bool current = r.ok && r.layout == e.layouts - 1;
  uint32_t flags = n->flags & layoutFlags;
  const std::string& family = familyOf(n);
  bool inputsSame = current && r.style == n->ls && r.flags == flags && r.hidden == n->hidden &&
                    r.kind == n->kind && r.dir == n->dir && r.fontSize == n->fontSize &&
                    r.text == n->text && r.family == family && r.parent == parentID &&
                    r.index == index && r.nchild == n->nchild && r.cols == n->cols &&
                    r.rows == n->rows;
  if (!inputsSame) {
    r.ok = true;
    r.style = n->ls;
    r.flags = flags;
    r.hidden = n->hidden;
    r.kind = n->kind;
    r.dir = n->dir;
    r.fontSize = n->fontSize;
    r.text.assign(n->text);
    r.family.assign(family);
    r.parent = parentID;
    r.index = index;
    r.nchild = n->nchild;
    r.cols = n->cols;
    r.rows = n->rows;
  }
  r.layout = e.layouts;
  bool result = inputsSame && !force;
  if (n->hidden) return result;
  // Inline runs of a text are laid out by their paragraph, not as boxes.
  bool opaque = n->kind == kindText && n->first != nullptr;
  if (opaque) {
    keepNoLayout(n, in);
  } else {
    int32_t i = 0;
    for (node* ch = n->first; ch; ch = ch->next) {
      result = sameLayout(e, ch, n->id, i++, force, in) && result;
    }
  }
  // Placement next to another element depends on where that one lands, a text field on its
  // editor: both are always computed.
  if (!result || opaque || n->kind == kindTextField || n->attach != 0) {
    spoil(r);
    return false;
  }
  n->lay |= 0x2;
  if (r.measuredOK) n->ms = r.ms;
  return true;
}

// A restored subtree was not measured below its top: only its top may have new measures.
void keepMeasures(node* n) {
  if (!(n->lay & 0x1) || n->hidden) return;
  if (layoutRecord* r = n->st->lay.get()) {
    r->ms = n->ms;
    r->measuredOK = true;
  }
  if (n->lay & 0x2) return;
  for (node* ch = n->first; ch; ch = ch->next) keepMeasures(ch);
}

}  // namespace

void beginLayout(engine& e, node* root) {
  e.layouts += 1;
  bool force = e.noLayoutCache || !e.layGenOK || e.layGen != e.gen;
  e.layGen = e.gen;
  e.layGenOK = true;
  sameLayout(e, root, 0, 0, force, {});
}

void endLayout(engine& e, node* root) {
  if (!e.noLayoutCache) keepMeasures(root);
}

void layouter::keepBox(node* n) {
  layoutRecord& r = *n->st->lay;
  r.sized = true;
  r.w = n->w;
  r.h = n->h;
  r.defH = n->defH;
  r.tl = n->tl;
  r.contentW = n->contentW;
  r.contentH = n->contentH;
  for (node* ch = n->first; ch; ch = ch->next) {
    if (!(ch->lay & 0x1)) continue;
    layoutRecord& c = *ch->st->lay;
    c.box = {ch->x, ch->y, ch->w, ch->h};
    c.boxed = n->laySeq < ch->laySeq;
  }
}

bool layouter::reuseBox(node* n, float w, float h) {
  if (!(n->lay & 0x2)) return false;
  const layoutRecord& r = *n->st->lay;
  if (!r.sized || r.w != w || r.h != h || r.defH != n->defH) return false;
  n->w = w;
  n->h = h;
  if (n->kind == kindText) {
    n->tl = r.tl;
    return true;
  }
  if (n->kind != kindBox) return true;
  n->contentW = r.contentW;
  n->contentH = r.contentH;
  for (node* ch = n->first; ch; ch = ch->next) {
    const layoutRecord& c = *ch->st->lay;
    ch->x = c.box.X;
    ch->y = c.box.Y;
    if (c.boxed) {
      ch->defH = c.defH;
      layoutBox(ch, c.box.W, c.box.H);
    } else {
      ch->w = c.box.W;
      ch->h = c.box.H;
    }
  }
  return true;
}

}  // namespace vexo::ui::detail
