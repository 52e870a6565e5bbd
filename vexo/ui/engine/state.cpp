// Persistent per-element state: lookup by id, recycling through generation-checked slots,
// pruning of states the last pass did not build.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/plain_fill.h"
#include "vexo/ui/engine/selection_seams.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/local.h"

namespace vexo::ui {

using namespace detail;

namespace {

// Every member a state holds beyond its plain fields is cleared by name in state::zero or
// zeroOwned, and tested in zero before zeroOwned runs. The layout record starts a cache line;
// the members before it fill the line it would leave empty.
constexpr size_t stateHead = sizeof(stateFields) + sizeof(state::dragDrop) +
                             sizeof(state::source) + sizeof(state::held) +
                             sizeof(state::painted) + sizeof(state::locals) +
                             sizeof(state::editor) + sizeof(state::textClient) +
                             sizeof(state::textAdapter) + sizeof(state::webView) +
                             sizeof(state::tip) + sizeof(state::spans);
static_assert(stateHead % alignof(layoutSlot) == 0, "the layout record starts a line");
constexpr size_t stateTail =
    sizeof(state::wheel) + sizeof(state::list) + sizeof(state::typed) + sizeof(state::motion) +
    sizeof(state::timelines) + sizeof(state::effectLayer) + sizeof(state::drg) +
    sizeof(state::pose) + sizeof(state::crec);
static_assert(sizeof(state) == (stateHead + sizeof(state::lay) + stateTail + alignof(state) - 1) /
                                   alignof(state) * alignof(state),
              "clear the new state member in state::zero");
static_assert(sizeof(layoutRecord) == 256, "the layout record fills whole lines");
static_assert(offsetof(stateFields, scope) == 64 && offsetof(stateFields, world) == 128 &&
                  offsetof(stateFields, ch) + sizeof(float) <= 192,
              "a look-up's words fill one line, a plain commit's the next two");

}  // namespace

state::state() = default;
state::~state() = default;

void state::zero() {
  stateRef keep = self;
  // A list that jumps recycles a viewport of row states every frame: most of what a state
  // owns was never made, and the plain fields are zero stores.
  // The plain fields' blank is all zero bytes but for plainCommit (a test compares a zeroed
  // state's bytes with a fresh one's).
  zeroPlain(static_cast<stateFields&>(*this));
  plainCommit = true;
  self = keep;
  // Most states own none of these: one test of them all, by their words, spares a branch each.
  auto word = [](const auto& p) { return uintptr_t(p.get()); };
  uintptr_t owned = word(locals) | word(webView) | word(wheel) | word(list) | typed.size() |
                    tip.size() | uintptr_t(bool(dragDrop)) | word(editor) | word(textClient) |
                    word(textAdapter) | word(source) | word(spans) | word(motion) |
                    word(timelines) | word(effectLayer) | word(drg) | word(pose) | word(crec);
  if (owned != 0) zeroOwned();
  // The layout record and text cache keep their storage, marked invalid rather than copied
  // blank: every use of a record checks these marks first, and the next layout stores its
  // inputs over the kept ones anyway.
  if (layoutRecord* rp = lay.get()) {
    layoutRecord& r = *rp;
    r.layout = 0;
    r.ok = r.sized = r.boxed = r.measuredOK = r.subOK = false;
    if (r.tl) r.tl.reset();
  }
  zeroText();
}

void state::zeroText() {
  // Held layouts are found by their full request, and kept glyphs by their layout's address
  // (which they hold) and the atlases' mark: a row new to the view that shows the same text
  // finds them again without a count taken or dropped. Only the marks that vouch go.
  if (held) held->leafOK = false;
  if (painted) {
    painted->epoch = 0;
    painted->reach = false;
  }
}

[[gnu::noinline]] void state::zeroOwned() {
  if (locals) locals->clear();
  if (webView) webView.reset();
  if (wheel) wheel.reset();
  if (list) list.reset();
  typed.clear();
  tip.clear();
  dragDrop.clear();
  if (editor) editor.reset();
  if (textClient) textClient.reset();
  if (textAdapter) textAdapter.reset();
  if (source) source.reset();
  if (spans) spans.reset();
  if (motion) motion.reset();
  if (timelines) timelines.reset();
  if (effectLayer) effectLayer.reset();
  if (drg) drg.reset();
  if (pose) pose.reset();
  if (crec) crec.reset();
}

std::pair<stateMap::iterator, bool> stateMap::try_emplace(uint64_t id, state* st) {
  if (2 * (size_ + 1) > slots_.size()) grow();
  size_t mask = slots_.size() - 1;
  size_t i = home(id);
  for (; full(i); i = (i + 1) & mask) {
    if (slots_[i].first == id) return {{this, i}, false};
  }
  full_[i >> 6] |= uint64_t(1) << (i & 63);
  slots_[i] = {id, st};
  ++size_;
  return {{this, i}, true};
}

void stateMap::insertAt(size_t at, uint64_t id, state* st) {
  if (at >= slots_.size() || 2 * (size_ + 1) > slots_.size()) {
    try_emplace(id, st);
    return;
  }
  full_[at >> 6] |= uint64_t(1) << (at & 63);
  slots_[at] = {id, st};
  ++size_;
}

size_t stateMap::erase(uint64_t id) {
  size_t i = look(id);
  if (i == slots_.size()) return 0;
  size_t mask = slots_.size() - 1;
  // Entries after the hole that could not stay at their home's side of it move into it.
  for (size_t j = (i + 1) & mask; full(j); j = (j + 1) & mask) {
    size_t k = home(slots_[j].first);
    bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  full_[i >> 6] &= ~(uint64_t(1) << (i & 63));
  slots_[i] = {};
  --size_;
  return 1;
}

void stateMap::clear() {
  std::fill(full_.begin(), full_.end(), 0);
  std::fill(slots_.begin(), slots_.end(), value_type{});
  size_ = 0;
}

void stateMap::grow() {
  std::vector<value_type> old = std::move(slots_);
  std::vector<uint64_t> was = std::move(full_);
  size_t n = std::max<size_t>(64, old.size() * 2);
  slots_.assign(n, {});
  full_.assign(n / 64, 0);
  shift_ = 64 - std::countr_zero(n);
  size_ = 0;
  for (size_t i = 0; i < old.size(); ++i) {
    if (was[i >> 6] >> (i & 63) & 1) try_emplace(old[i].first, old[i].second);
  }
}

state* statePool::makeNew() {
  uint32_t i;
  if (!holes_.empty()) {
    i = holes_.back();
    holes_.pop_back();
    slots_[i].st.reset(recordPool<state>::make());
  } else {
    i = uint32_t(slots_.size());
    slots_.push_back({std::unique_ptr<state, dropState>(recordPool<state>::make()), 0, false});
  }
  return take(i);
}

void statePool::drop(uint32_t i) {
  slots_[i].st.reset();
  holes_.push_back(i);
}

void engine::unlink(state* st) {
  if (passTail == st) passTail = st->newer;
  (st->newer ? st->newer->older : newest) = st->older;
  (st->older ? st->older->newer : oldest) = st->newer;
  st->newer = st->older = nullptr;
}

[[gnu::noinline]] void engine::joinPass(state* st) {
  state* tail = passTail && passTail->seen == frame && passTail->pass == pass ? passTail : nullptr;
  // Where st belongs: right behind the run of this pass.
  state* next = tail ? tail->older : newest;
  passTail = st;
  if (next == st) return;
  if (st->newer || st->older || newest == st) {
    // st trails the run, behind states this pass has not seen so far (a list's rows that left
    // the view): they go to the back together, and st joins the run.
    state* first = next;
    state* last = st->newer;
    (tail ? tail->older : newest) = st;
    st->newer = tail;
    last->older = nullptr;
    first->newer = oldest;
    oldest->older = first;
    oldest = last;
    return;
  }
  st->newer = tail;
  st->older = next;
  (tail ? tail->older : newest) = st;
  (next ? next->newer : oldest) = st;
}

void engine::toBack(state* st) {
  if (oldest == st) return;
  if (st->newer || st->older || newest == st) unlink(st);
  st->newer = oldest;
  (oldest ? oldest->older : newest) = st;
  oldest = st;
}

namespace {

// Kept out of line so that finding a state, what most look-ups do, stays short. The new state
// goes right behind the run of this pass (tail, or the front without one), as joinPass would
// put it.
[[gnu::noinline]] state* newState(engine& e, uint64_t id, size_t at, state* tail) {
  state* st = e.pool.make();
  st->id = id;
  st->born = e.frame;
  e.states.insertAt(at, id, st);
  state* next = tail ? tail->older : e.newest;
  st->newer = tail;
  st->older = next;
  (tail ? tail->older : e.newest) = st;
  (next ? next->newer : e.oldest) = st;
  e.passTail = st;
  // As a found state's look-up leaves it; a fresh one declares no drag or drop yet.
  st->rt = &e;
  st->seen = e.frame;
  st->pass = e.pass;
  return st;
}

// Drag sources and drop targets are declared again in every pass; most states have none.
[[gnu::noinline]] void undeclare(state* st) {
  if (dragDropRec* d = st->dragDrop.mut()) {
    if (d->dragValue.has_value()) d->dragValue.reset();
    if (d->dragCount) d->dragCount = nullptr;
    if (d->dragFn) d->dragFn = nullptr;
    if (d->accepts) d->accepts = nullptr;
    if (d->dataTarget) d->dataTarget.reset();
  }
  if (st->source) st->source.reset();
}

}  // namespace

std::pair<state*, bool> engine::lookState(uint64_t id) {
  state* tail = passTail;
  if (tail && (tail->seen != frame || tail->pass != pass)) tail = nullptr;
  // Most look-ups come in the order of the last pass's: the state already follows the run, and
  // is found there without a probe. Every state behind the run is not of this pass.
  state* st = tail ? tail->older : newest;
  bool dup = false;
  if (st != nullptr && st->id == id) {
    passTail = st;
  } else {
    size_t at;
    st = states.get(id, at);
    if (st == nullptr) return {newState(*this, id, at, tail), false};
    dup = st->seen == frame && st->pass == pass;
    if (!dup) joinPass(st);
  }
  st->rt = this;
  if (!dup && (st->dragDrop || st->source)) undeclare(st);
  st->lookedSeen = st->seen;
  st->lookedPass = st->pass;
  st->seen = frame;
  st->pass = pass;
  return {st, dup};
}

state* engine::existing(uint64_t id) const { return states.get(id); }

namespace {

// What letting a state go takes once it left the live list (and the map, unless mapped);
// inline in prune's loop.
[[gnu::always_inline]] inline void letGo(engine& e, state* st, bool mapped = true) {
  // A jumping list forgets a screenful of states a frame; few hold an adapter or a scope.
  if (st->textAdapter) e.releaseTextAdapter(st);
  if (st->textScope != 0) forgetSelectable(e, *st);
  if (mapped) e.states.erase(st->id);
  if (e.pressed == st->id) e.pressed = 0;
  e.pool.release(st);
}

}  // namespace

void engine::forget(state* st) {
  unlink(st);
  letGo(*this, st);
}

void engine::prune() {
  // The list's storage is kept from frame to frame: a jumping list lets a screenful go each.
  std::vector<state*> gone = std::move(pruneScratch);
  gone.clear();
  // The states this pass did not see trail the list: when all of them go and none holds an
  // adapter (whose release reaches the host), they leave the list in one cut.
  bool whole = true;
  state* st = oldest;
  for (; st && !(st->seen == frame && st->pass == pass); st = st->newer) {
    // Only a state with a drop flag or record can hold a drop: most are let go untested.
    if ((st->hasDropped || st->dataDropped || st->dragDrop) && holdsDrop(*st)) {
      if (frame - st->seen <= dropWaitFrames) {  // an accepted drop waits for its element
        whole = false;
        continue;
      }
      dropLost(*this, *st);
    }
    if (!kept.empty()) {
      bool keep = false;
      state* s = st;
      for (int i = 0; i < 64 && s && !keep; ++i) {
        keep = kept.contains(s->id);
        s = s->page ? existing(s->page) : nullptr;
      }
      if (keep) {
        whole = false;
        continue;
      }
    }
    if (st->textAdapter) whole = false;
    gone.push_back(st);
  }
  if (whole && !gone.empty()) {
    // st is the first state of this pass, or none.
    (st ? st->older : newest) = nullptr;
    oldest = st;
    // The tail is checked on use, but must not be left on a state that goes.
    if (passTail && !(passTail->seen == frame && passTail->pass == pass)) passTail = nullptr;
    // A list that jumped lets most states go: the map is filled again with the ones that stay
    // (the live list, which holds every mapped state), cheaper than closing each hole.
    bool refill = false;
    if (gone.size() * 4 >= states.size()) {
      size_t stay = 0;
      for (state* s = newest; s; s = s->older) ++stay;
      refill = stay + gone.size() == states.size();
      if (refill) {
        states.dropAll();
        for (state* s = newest; s; s = s->older) states.put(s->id, s);
      }
    }
    // Their links are cleared with the rest of them.
    for (state* g : gone) letGo(*this, g, !refill);
  } else {
    for (state* g : gone) forget(g);
  }
  pruneScratch = std::move(gone);
  for (auto it = openers.begin(); it != openers.end();) {
    if (existing(it->first)) {
      ++it;
      continue;
    }
    if (!existing(focused) && existing(it->second)) focused = it->second;
    it = openers.erase(it);
  }
  if (state* f = existing(focused); f && (f->seen != frame || f->pass != pass)) focused = 0;
}

}  // namespace vexo::ui

namespace vexo::ui::detail {

bool localSlotOf(const Element& e, const std::string& key, localSlot& out) {
  node* n = e.resolve();
  if (n == nullptr || n->st == nullptr || e.owner != n->c->rt->arena) return false;
  state* st = n->st;
  if (!st->locals) st->locals = std::make_unique<std::unordered_map<std::string, localValue>>();
  localValue& v = (*st->locals)[key];
  out = {&v.type, &v.value};
  return true;
}

}  // namespace vexo::ui::detail
