// Repaint without rebuild: a full paint records the custom draw calls that asked for more
// frames, and a later repaint frame replays only those and splices their new ops over their
// old ranges, leaving the tree, the layout and every other op as the full paint left them.
#include <iterator>

#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/repaint_parts.h"

namespace vexo::ui {

using namespace detail;

void Painter::draw(node* n, bool after, Rect box) {
  const auto& fn = after ? n->paint->paintAfterFn : n->paint->paintFn;
  if (!fn) return;
  // Nested calls count for the enclosing one; a painter of another scene (an offscreen canvas,
  // a cached layer) is not tracked, so its requests mark the frame untracked.
  if (drawing || rt == nullptr || s != rt->scene) {
    fn(*this, box);
    return;
  }
  size_t at = s->Ops.size();
  uint64_t uses = rt->text->TransientUses();
  rt->partScratch = *this;  // reuses the scratch's lists
  drawing = true;
  asked = false;
  fn(*this, box);
  drawing = false;
  if (asked) {
    rt->partTransient += rt->text->TransientUses() - uses;
    rt->drawn.push_back({.e = n, .after = after, .box = box, .start = at, .end = s->Ops.size(),
                         .painter = rt->partScratch});
  }
  asked = false;
}

size_t engine::sceneData() const {
  return scene->Glyphs.size() + scene->Stops.size() + scene->Effects.size() +
         scene->Wide.size() + scene->Words.size();
}

std::array<uint64_t, 2> engine::atlasGenerations() const {
  return {text->MaskAtlas->Generation(), text->ColorAtlas->Generation()};
}

void engine::beginParts(uint64_t uses) {
  drawn.clear();
  partTransient = 0;
  paintTransient = uses;
}

void engine::endParts() {
  partsBase = sceneData();
  atlases = atlasGenerations();
  afterPaint = text->State();
  // The text system forgets transient atlas cells at every frame: ops outside the parts that
  // used them would point at reused cells in a repaint.
  transient = afterPaint.TransientUses - paintTransient > partTransient;
}

bool engine::repaintParts() {
  if (untracked || drawn.empty() || scr.drag || sceneData() > 2 * partsBase + 4096 ||
      atlases != atlasGenerations() || transient) {
    return false;
  }
  ++partPaints;
  size_t length = scene->Ops.size();
  scene->Canvases.clear();
  for (paintPart& p : drawn) {
    painter = p.painter;
    p.from = scene->Ops.size();
    painter.drawing = true;
    painter.asked = false;
    const auto& fn = p.after ? p.e->paint->paintAfterFn : p.e->paint->paintFn;
    if (fn) fn(painter, p.box);
    painter.drawing = false;
    p.to = scene->Ops.size();
  }
  std::vector<scene::Op>& ops = scene->Ops;
  partOps.clear();
  size_t prev = 0;
  for (paintPart& p : drawn) {
    partOps.insert(partOps.end(), std::make_move_iterator(ops.begin() + ptrdiff_t(prev)),
                   std::make_move_iterator(ops.begin() + ptrdiff_t(p.start)));
    size_t start = partOps.size();
    partOps.insert(partOps.end(), std::make_move_iterator(ops.begin() + ptrdiff_t(p.from)),
                   std::make_move_iterator(ops.begin() + ptrdiff_t(p.to)));
    prev = p.end;
    p.start = start;
    p.end = partOps.size();
  }
  partOps.insert(partOps.end(), std::make_move_iterator(ops.begin() + ptrdiff_t(prev)),
                 std::make_move_iterator(ops.begin() + ptrdiff_t(length)));
  std::swap(ops, partOps);
  partOps.clear();
  return true;
}

}  // namespace vexo::ui
