// Shared-element transitions: an element that comes in with a match key that another element
// held in the last frame starts out in that element's window box and morphs into its own,
// taking over its colours for the colour cross-fade.
#include <algorithm>

#include "vexo/ui/engine/internal.h"
#include "vexo/ui/layout/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

// Moves a placed subtree; children that are not placed yet stay relative to their parent.
void shift(node* n, float dx, float dy) {
  n->x += dx;
  n->y += dy;
  if (n->hidden || (n->lay & 0x10)) return;
  for (node* ch = n->first; ch; ch = ch->next) shift(ch, dx, dy);
}

// Shows a placed element at a window box: moved when only the place differs, else laid out
// again at that size and placed there.
void showAt(engine& e, node* n, const std::array<float, 4>& b) {
  if (b[2] == n->w && b[3] == n->h) {
    shift(n, b[0] - n->x, b[1] - n->y);
    return;
  }
  layouter{e}.layoutBox(n, b[2], b[3]);
  n->x = 0, n->y = 0;
  placeTree(e, n, b[0], b[1]);
}

}  // namespace

void detail::animateMatches(engine& e) {
  transitions& tr = e.trans;
  uint64_t frame = e.frame;
  std::erase_if(tr.matched, [frame](const auto& m) { return m.second.frame + 1 < frame; });
  if (tr.usesEpoch != e.epoch) return;
  bool still = e.preferences().ReduceMotion || (e.instantFrame != 0 && e.instantFrame == frame);
  Time now = e.c.now;
  for (const transitionUse& u : tr.uses) {
    if (!u.t.Match) continue;
    node* n = u.n;
    auto it = tr.recs.find(n->id);
    if (it == tr.recs.end() || it->second->built != frame || it->second->elem != n) continue;
    transitionRec& r = *it->second;
    std::array<float, 4> box{n->x, n->y, n->w, n->h};
    auto found = tr.matched.find(*u.t.Match);
    if (still) {
      r.matching = false;
    } else if (r.fresh && found != tr.matched.end() && found->second.id != n->id &&
               found->second.frame + 1 == frame) {
      const transitions::matchRec& m = found->second;
      for (size_t i = 0; i < 4; i++) r.match[i] = channel::resting(m.box[i], now);
      r.matching = true;
      if (m.colors != std::array<Color, 2>{}) {
        // The colours cross-fade from the old element's.
        r.colorSet = true;
        r.colorTarget = r.colorShown = m.colors;
        r.colorFrame = frame - 1;
      }
    }
    if (r.matching) {
      bool moving = false;
      for (size_t i = 0; i < 4; i++) {
        headFor(r.match[i], box[i], r.anim, now);
        moving = moving || r.match[i].active();
      }
      if (moving) {
        std::array<float, 4> shown{};
        for (size_t i = 0; i < 4; i++) shown[i] = float(r.match[i].value);
        shown[2] = std::max(shown[2], 0.0f);
        shown[3] = std::max(shown[3], 0.0f);
        showAt(e, n, shown);
        box = shown;
        e.animating = true;
      } else {
        r.matching = false;
      }
    }
    if (found == tr.matched.end()) {
      found = tr.matched.emplace(*u.t.Match, transitions::matchRec{}).first;
    }
    transitions::matchRec& m = found->second;
    if (m.id != n->id) m.colors = {};
    m.frame = frame;
    m.id = n->id;
    m.box = box;
  }
}

}  // namespace vexo::ui
