// Element identity, the node arena and the build context of a pass.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "vexo/base/env.h"
#include "vexo/base/error.h"
#include "vexo/base/format.h"
#include "vexo/base/log.h"
#include "vexo/base/random.h"
#include "vexo/base/url.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/address_check.h"
#include "vexo/ui/engine/direction.h"
#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/plain_fill.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/text_run_seams.h"
#include "vexo/ui/engine/widget_seams.h"
#include "vexo/ui/span.h"
#include "vexo/ui/text_layout.h"

namespace vexo::ui {

using namespace detail;

namespace detail {

// The seed is drawn once per process, on the first call, and then stays fixed, so a string key
// hashes to the same id pass after pass, though not in another run.
uint64_t keySeed() {
  static const uint64_t seed = [] {
    uint64_t s = 0;
    while (s == 0) s = base::RandomUint64();
    return s;
  }();
  return seed;
}

// The match is exact: "RTL", " rtl", an empty value and an unset variable all give 0, which leaves
// the direction to the host.
uint8_t directionFrom(const std::optional<std::string>& value) {
  if (value == "ltr") return forcedLeftToRight;
  if (value == "rtl") return forcedRightToLeft;
  return 0;
}

// Returned by reference, so the environment is read once, and a value written through the
// reference holds from the next buildContext::reset on.
uint8_t& forcedDirection() {
  static uint8_t forced = directionFrom(base::LookupEnv("VEXO_DIRECTION"));
  return forced;
}

// A seeded 64-bit hash of bytes: eight bytes at a time through the id mixer.
uint64_t seededBytes(std::string_view b) {
  // The length goes in first because the tail is padded with zeros: "a" and "a" followed by a zero
  // byte both leave the tail 0x61 and would hash alike without it.
  uint64_t h = keySeed() ^ (uint64_t(b.size()) * 0x9E3779B97F4A7C15ull);
  size_t i = 0;
  for (; i + 8 <= b.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, b.data() + i, 8);
    h = mix(h ^ w) + 0x632BE59BD9B4E019ull;
  }
  uint64_t tail = 0;
  // Packs the last zero to seven bytes, the first one lowest: "abc" gives 0x636261.
  for (size_t k = 0; i < b.size(); ++i, ++k) tail |= uint64_t(uint8_t(b[i])) << (8 * k);
  return mix(h ^ tail ^ 0xA5A5A5A5A5A5A5A5ull);
}

}  // namespace detail

// The kind fills the top byte and n is the place among the siblings. An unkeyed element therefore
// gets another id, and with it another state, when a sibling is added or removed before it.
uint64_t detail::childID(uint64_t parent, uint8_t kind, int64_t n) {
  uint64_t x = (parent * 0x9E3779B97F4A7C15ull) ^
               ((uint64_t(kind) << 56) + uint64_t(n) + 0x632BE59BD9B4E019ull);
  return mix(x);
}

uint64_t ElementKey::hash() const {
  constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
  switch (tag_) {
    // The small addend keeps equal numbers of different types apart: 5 hashes to 1 + 5k as an Int,
    // 2 + 5k as an Int64 and 3 + 5k as a Uint64.
    case Tag::Int: return 1 + bits_ * k;
    case Tag::Int64: return 2 + bits_ * k;
    case Tag::Uint64: return 3 + bits_ * k;
    case Tag::String: return detail::seededBytes(text_.view());
    case Tag::Other: return bits_;
    case Tag::None: break;
  }
  return 0;
}

std::string ElementKey::literal() const {
  switch (tag_) {
    case Tag::Int:
    // The stored bits are read back as signed, so a key of -1 prints as -1; a Uint64 of 255 prints
    // as 0xff.
    case Tag::Int64: return fmt::format("{}", int64_t(bits_));
    case Tag::Uint64: return fmt::format("0x{:x}", bits_);
    case Tag::String: return base::Quote(text_.view());
    case Tag::Other: return quoted_ ? base::Quote(text_.view()) : std::string(text_.view());
    case Tag::None: break;
  }
  return "<nil>";
}

namespace {

// keyedID, inline where the build makes keyed elements.
[[gnu::always_inline]] inline uint64_t keyedIDOf(uint64_t parent, const ElementKey& key) {
  // Neither kind nor place takes part, so a keyed element keeps its id when it moves among its
  // siblings, and two elements of different kinds with one key under one parent get the same id.
  uint64_t x = (parent * 0x9E3779B97F4A7C15ull) ^
               ((key.hash() ^ 0xA5A5A5A5A5A5A5A5ull) + 0x632BE59BD9B4E019ull);
  return mix(x);
}

}  // namespace

uint64_t detail::keyedID(uint64_t parent, const ElementKey& key) { return keyedIDOf(parent, key); }

// Owner records are small and never freed, so a handle that outlives its engine still reads a
// detached owner rather than freed memory.
elementOwner* detail::newOwner(engine* rt) {
  static std::mutex mu;
  static std::deque<elementOwner> owners;
  // A deque leaves its elements where they are when it grows at the end, so the pointers handed
  // out stay good; the lock covers engines made on different threads.
  std::lock_guard lock(mu);
  owners.push_back({rt, 0});
  return &owners.back();
}

namespace {

// The plain parts of a node, blank: a reset stores zeros over them and patches the few words
// that are not zero, and copies the layout style only when a setter wrote it.
const blankFill<nodeFields> blankNode;
const blankFill<paintPlain> blankPaint;
// The blank style, whole words, so that a reset copies every marked word as one store.
const layoutStyle blankStyle{};
// Every member a node holds beyond its plain fields is reset by name in node::reset.
constexpr size_t nodeMembers =
    sizeof(paintFields) + sizeof(nodeFields) + sizeof(ElementKey) +
    (sizeof(layoutStyle) + sizeof(uint32_t) + 7) / 8 * 8 + sizeof(std::string) +
    sizeof(std::shared_ptr<const text::Layout>) + sizeof(std::vector<Span>) +
    sizeof(sideRec<textProps>) + sizeof(sideRec<accessRec>) + sizeof(sideRec<inlineRec>) +
    sizeof(sideRec<nodeMotion>) + sizeof(sideRec<extraRec>) + sizeof(sideRec<behaviourRec>);
// The sum rounds the style and its uint32_t of marks up to whole 8-byte words, as alignment does
// in the node. A member added to the node breaks the equality until it is counted above.
static_assert(sizeof(node) == nodeMembers,
              "reset the new node member in node::reset");

}  // namespace

namespace {

// What a node owns beyond its strings and text layout, let go out of line: only rich texts and
// elements with a side record have any.
[[gnu::noinline]] void resetOwned(node& n) {
  // Clearing the vector keeps its capacity for the next element that takes this slot.
  n.spans.clear();
  n.paint.clear();
  n.ts.clear();
  n.acc.clear();
  n.inl.clear();
  n.mo.clear();
  n.more.clear();
  n.behave.clear();
}

}  // namespace

nodeSides::nodeSides() = default;
nodeSides::~nodeSides() = default;
nodeSides::nodeSides(const nodeSides&) = default;
nodeSides::nodeSides(nodeSides&&) noexcept = default;
nodeSides& nodeSides::operator=(const nodeSides&) = default;
nodeSides& nodeSides::operator=(nodeSides&&) noexcept = default;

// keyed is tested first because the blank fills below wipe it; tested after them it would read
// false, and the old key would stay in the slot.
void node::reset() {
  if (keyed) key = {};
  blankNode(*this);
  // Only the words a setter wrote differ from the blank style: a row sets one or two of them,
  // and copying the whole style is a dozen stores a node.
  if (lsWords != 0) {
    static_assert(sizeof(layoutStyle) % 8 == 0);
    auto* self = reinterpret_cast<unsigned char*>(this);
    auto* to = self + (reinterpret_cast<unsigned char*>(&style) - self);
    const auto* from = reinterpret_cast<const unsigned char*>(&blankStyle);
    // Bit i of lsWords stands for bytes 8i to 8i + 7 of the style, and m &= m - 1 drops the lowest
    // bit. With lsWords 0b101 the loop copies bytes 0 to 7, then 16 to 23. A 32-bit mask covers a
    // style of at most 256 bytes.
    for (uint32_t m = lsWords; m != 0; m &= m - 1) {
      size_t at = size_t(std::countr_zero(m)) * 8;
      std::memcpy(to + at, from + at, 8);
    }
    lsWords = 0;
  }
  if (!text.empty()) text.clear();
  blankPaint(*this);
  // Every laid-out text holds its layout: let go here rather than through the call.
  if (tl) tl.reset();
  if (!spans.empty() || anyWritten(paint, ts, acc, inl, mo, more, behave)) resetOwned(*this);
}

// Appends at the tail, so siblings keep the order they were made in. The child's own next is left
// alone: it must come blank from alloc and not be in a list already.
void node::add(node* child) {
  child->parent = this;
  child->depth = depth + 1;
  if (last) last->next = child;
  else first = child;
  last = child;
  ++nchild;
}

// Inline in its callers here, all in this file: a call of its own cost more than its work.
[[gnu::always_inline]] inline node* buildContext::alloc() {
  // Slots are numbered through the chunks: 70 is slot 6 of chunk 2. Chunks are held by pointer, so
  // nodes stay put when the list of chunks grows. The look-ahead stops at slot 29, whose n[2] is
  // slot 31, the last of the array.
  auto u = uint32_t(used);
  if (u / 32 == chunks.size()) addChunk();
  node* n = &(*chunks[u / 32])[u % 32];
  used = int32_t(u + 1);
  // The lines of the node after next, which its reset writes, asked for while this one is
  // built: a frame's nodes outgrow the first-level cache, and each reset would wait on every
  // line. Asked for one node ahead, they mostly arrived after the reset had begun.
  if (u % 32 < 30) n[2].prefetchReset();
  // A slot is blanked when it is taken, since it may still hold an element of an earlier pass;
  // finish blanks only slots beyond those in use.
  n->reset();
  n->serial = used;
  n->epoch = uint32_t(rt->epoch);
  return n;
}

[[gnu::noinline]] void buildContext::addChunk() {
  chunks.push_back(std::make_unique<std::array<node, 32>>());
}

// Starts a pass: handles of the pass before go stale, the arena is filled again from slot 0, and
// the root is made by hand, as it has no parent to take an id or direction from.
void buildContext::reset(Time t, float width, float height) {
  engine& e = *rt;
  ++e.epoch;
  // The low 32 bits have wrapped, so generations are about to repeat and an old handle could match
  // again. The old owner is detached, which makes each handle on it resolve to null, and a new
  // owner takes over.
  if (uint32_t(e.epoch) == 0) {
    e.arena->rt = nullptr;
    e.arena = newOwner(&e);
  }
  e.arena->generation = uint32_t(e.epoch);
  // A key left pending by the last pass must not fall to the first element of this one.
  keySet = false;
  nextKey = {};
  e.building = 0;
  // dirty remembers the most slots used since the last trim, so that finish knows how far old
  // contents reach when a later pass of the frame makes fewer nodes.
  dirty = std::max(dirty, used);
  used = 0;
  // Only pass 0 swaps: a further pass of the same frame would otherwise build over the very nodes
  // being kept. The dirty mark goes with its chunks.
  if (e.pass == 0 && e.trans.exitsBuilt) {
    // The last frame's nodes stay intact for the exits that copy them.
    std::swap(chunks, spare);
    std::swap(dirty, spareDirty);
  }
  now = t;
  w = width;
  h = height;
  // theme equal to window means that no element above has put a theme of its own in force;
  // SetTheme relies on this.
  theme = window = &e.defaultTheme();
  e.lang = e.host->locale();
  inert = false;

  node* r = alloc();
  r->c = this;
  r->id = rootID;
  r->st = e.stateFor(rootID);
  r->bg = theme->Background;
  r->textColor = theme->Text;
  r->textColorSet = true;
  r->fontSize = theme->FontSize;
  r->more.edit().family = theme->Font;
  uint8_t forced = forcedDirection();
  // A forced direction decides alone; the host is asked only when it is 0.
  if (forced ? forced == forcedRightToLeft : e.host->rightToLeft()) r->dir = dirRTL;
  root = parent = r;
  overlay = nullptr;
}

namespace {

// Blanks the slots from used up to mark, letting go of what they hold, and frees all but one chunk
// beyond those needed. With used 40 and mark 100, keep is 3, so slots 40 to 95 are reset and the
// fourth chunk, with 96 to 99, is freed whole.
void trimArena(std::vector<std::unique_ptr<std::array<node, 32>>>& chunks, int used, int mark) {
  size_t keep = size_t((used + 31) / 32) + 1;
  int limit = std::min<int>(mark, int(std::min(keep, chunks.size()) * 32));
  for (int i = used; i < limit; ++i) (*chunks[i / 32])[i % 32].reset();
  if (chunks.size() > keep) chunks.resize(keep);
}

}  // namespace

void buildContext::finish() {
  trimArena(chunks, used, std::max(dirty, used));
  // With used 0 the spare keeps a single chunk, blanked as far as it was written.
  trimArena(spare, 0, spareDirty);
  if (spare.size() > 1) spare.resize(1);
  dirty = used;
  spareDirty = 0;
}

namespace {

// Callers read the parent straight after this call, so they count on base::fatal not returning.
[[gnu::noinline, gnu::cold]] void refuseElement(const node* parent) {
  if (parent == nullptr) base::fatal("ui: element created outside of a view function");
  base::fatal("ui: only text elements (Text, Link, RichText) go inside a text");
}

// The key is moved in when it is the pending one, copied when the caller keeps it.
template <typename Key>
node* keyedElement(buildContext& b, node* p, uint8_t kind, Key&& k, std::source_location site) {
  // A pending key serves one element; left set, it would go to the next one as well.
  b.keySet = false;
  node* n = b.alloc();
  n->c = &b;
  n->kind = kind;
  n->dir = uint8_t(p->dir & ~dirOwn);
  // The id is worked out before the key is forwarded, because a key that has been moved from no
  // longer hashes to the same value.
  n->id = keyedIDOf(p->id, k);
  n->key = std::forward<Key>(k);
  n->keyed = true;
  p->add(n);
  auto [st, dup] = b.rt->lookState(n->id);
  n->st = st;
  // dup means the id was already looked up in this pass, so both elements now hold the same state.
  if (dup) b.rt->duplicateKey(n->id, n->key, site);
  if (p->lateState && p->st == nullptr) [[unlikely]] b.rt->rowStateAbove(p);
  return n;
}

}  // namespace

node* buildContext::newElement(uint8_t kind, bool plainBox) {
  node* p = parent;
  // A text may hold only other texts. The null test comes first, as the second reads the parent.
  if (p == nullptr || (p->kind == kindText && kind != kindText)) refuseElement(p);
  // The key left behind is read again only once set again.
  if (keySet) return keyedElement(*this, p, kind, std::move(nextKey), nextKeySite);
  node* n = alloc();
  n->c = this;
  n->kind = kind;
  n->dir = uint8_t(p->dir & ~dirOwn);
  // Must come before add, which raises nchild: the first child gets place 0, the next 1, whatever
  // their kinds.
  n->id = childID(p->id, kind, p->nchild);
  p->add(n);
  // A list row's text or plain box without a state of its own, and theirs below a box that
  // has none either, get none until something asks for it.
  bool inRow = p->rowOf != nullptr || (p->lateState && p->kind == kindBox);
  // An id that already has a state takes the usual path below, so that state asked for in an
  // earlier pass is found again.
  if ((kind == kindText || plainBox) && inRow && !rt->states.contains(n->id)) {
    n->lateState = true;
    return n;
  }
  n->st = rt->lookState(n->id).first;
  if (p->lateState && p->st == nullptr) [[unlikely]] rt->rowStateAbove(p);
  return n;
}

// Makes a list row without looking up a state for it. The parent is not checked here, so the
// caller must be inside an open element that may hold boxes.
node* buildContext::newPlainRow(const ElementKey& key) {
  node* p = parent;
  keySet = false;
  node* n = alloc();
  n->c = this;
  n->kind = kindBox;
  n->dir = uint8_t(p->dir & ~dirOwn);
  n->id = keyedIDOf(p->id, key);
  n->key = key;
  n->keyed = true;
  n->lateState = true;
  p->add(n);
  return n;
}

// Climbs through elements whose state was put off until it meets the row itself, the one with
// rowOf set, and gives that row its state. The boxes in between stay without one, and an element
// that has a state ends the climb.
void engine::rowStateAbove(node* n) {
  for (; n != nullptr && n->st == nullptr && n->lateState; n = n->parent) {
    if (n->rowOf != nullptr) {
      n->st = lookState(n->id).first;
      return;
    }
  }
}

// The key waits for the next element made, whichever parent that has; a second call before then
// replaces it.
void buildContext::pendKey(ElementKey key, std::source_location site) {
  nextKey = std::move(key);
  nextKeySite = site;
  keySet = true;
}

node* buildContext::newKeyed(uint8_t kind, const ElementKey& key, std::source_location site) {
  node* p = parent;
  if (p == nullptr || (p->kind == kindText && kind != kindText)) refuseElement(p);
  return keyedElement(*this, p, kind, key, site);
}

// Made on first use in a pass and shared after that. It is not added to the root's children, so
// its parent stays null and the depth that add would have set is written by hand.
node* buildContext::overlayRoot() {
  if (overlay) return overlay;
  node* n = alloc();
  n->c = this;
  n->id = overlayID;
  n->flags = flagAbsolute | flagPassThrough;
  n->editLs(&layoutStyle::width) = n->editLs(&layoutStyle::height) = {100, unitPercent};
  n->dir = root ? root->dir : 0;
  n->depth = 1;
  n->st = rt->stateFor(overlayID);
  overlay = n;
  return n;
}

// Moves an element to the id of its new key. Children made earlier keep ids derived from the old
// one, so a key belongs before the children.
void buildContext::rekey(node* n, const ElementKey& key, std::source_location site) {
  uint64_t id2 = keyedID(n->parent ? n->parent->id : 0, key);
  if (id2 != n->id && n->st) {
    state* old = n->st;
    // Undoes the look-up made under the old id. A state seen before gets its former marks back, as
    // if this element had never claimed it; one with no earlier sighting is dropped.
    if (old->lookedSeen != 0) {
      old->seen = old->lookedSeen;
      old->pass = old->lookedPass;
      // No longer of this pass: it leaves the pass's run at the front of the list.
      if (old->seen != rt->frame || old->pass != rt->pass) rt->toBack(old);
    } else {
      rt->forget(old);
    }
  }
  auto [st, dup] = rt->lookState(id2);
  // Giving an element the key it already has finds its own state, looked up earlier in this pass,
  // which is no duplicate.
  if (dup && id2 != n->id) rt->duplicateKey(id2, key, site);
  n->id = id2;
  n->st = st;
  n->key = key;
  n->keyed = true;
}

// Elements made inside fn attach to n because parent points at it meanwhile; saving the old value
// on the stack lets calls nest. An empty fn returns before anything is sealed.
void buildContext::children(node* n, FuncRef fn) {
  if (!fn) return;
  node* saved = parent;
  Theme* savedTheme = theme;
  parent = n;
  if (n->behave->themed) theme = n->behave->themed;
  fn();
  if (n->kind == kindText && n->first) inlineText(n);
  // Sealed last, once fn has added all the children; a handle that later resolves to the element
  // unseals it again.
  sealChildren(n);
  if (n->behave->themed) theme = savedTheme == window ? window : savedTheme;
  parent = saved;
}

void engine::duplicateKey(uint64_t id, const ElementKey& key, std::source_location site) {
  std::string msg = fmt::format(
      "ui: two elements under one parent have the key {}, and share one state: give each a key "
      "of its own",
      key.literal());
  if (site.line() != 0) msg += fmt::format(" ({}:{})", site.file_name(), site.line());
  if (strict) base::fatal(msg);
  if (!dupKeys) dupKeys = std::make_unique<std::unordered_set<uint64_t>>();
  // An id already noted is not reported again, or a list with a repeated key would log on each
  // pass.
  if (!dupKeys->insert(id).second) return;
  base::LogLine(msg);
  // Holds the latest 50 warnings; the oldest makes room.
  if (warnings.size() == 50) warnings.pop_front();
  warnings.push_back(std::move(msg));
}

// Handles.

node* Element::lookup() const {
  if (owner == nullptr || owner->rt == nullptr) return nullptr;
  engine* e = owner->rt;
  // A handle works only in the pass that made it and while a frame is being built. The slot test
  // keeps the indexing below inside the nodes handed out.
  if (gen != owner->generation || !e->inFrame || int(slot) >= e->c.used) return nullptr;
  node* n = &(*e->c.chunks[slot / 32])[slot % 32];
  // The handle may change the element: its sealed layout hash no longer holds.
  if (n->sealed) unsealLayout(n);
  return n;
}

// Goes through stateOf, which is where an element whose state was put off gets one; ID uses the
// stateless form, so reading an id makes no state.
node* Element::resolve() const {
  node* n = resolveStateless();
  if (n != nullptr) n->c->rt->stateOf(n);
  return n;
}

node* Element::resolveStateless() const {
  node* n = lookup();
  // Only a handle from another pass is fatal here. One of the current generation used outside a
  // frame just gives null.
  if (n == nullptr && owner && owner->rt && owner->rt->handleChecks && gen != owner->generation) {
    base::fatal(fmt::format("ui: element from pass {} used in pass {}; keep a ui.Handle instead",
                            gen, owner->generation));
  }
  return n;
}

bool Element::Valid() const { return lookup() != nullptr; }

Element Element::Children(FuncRef fn) const {
  if (node* n = resolveElement(*this)) n->c->children(n, fn);
  return *this;
}

Element Element::Key(const ElementKey& key, std::source_location site) const {
  node* n = resolve();
  if (n == nullptr) return *this;
  // A widget has already filled the state found under its present id; a new key would swap in a
  // different state without that content.
  if (n->behave->widget) {
    base::fatal(fmt::format("ui: Key on a {}, whose state was initialized: use Context.Key "
                            "before construction",
                            n->behave->widget));
  }
  n->c->rekey(n, key, site);
  return *this;
}

uint64_t Element::ID() const {
  node* n = resolveStateless();
  return n ? n->id : 0;
}

Element Element::Background(Color col) const {
  if (node* n = resolve()) {
    n->bg = col;
    // A colour replaces a gradient; stripes and a material are drawn over it.
    if (n->fill == fillLinear || n->fill == fillConic || n->fill == fillRadial) n->fill = fillColor;
  }
  return *this;
}

Element Element::TextColor(Color col) const {
  if (node* n = resolveElement(*this)) {
    n->textColor = col;
    n->textColorSet = true;
    textProps& t = n->ts.edit();
    t.color = col;
    t.set |= tsColor;
  }
  return *this;
}

// Context.

bool Context::Valid() const { return rt_ && !rt_->closed && rt_->inFrame; }

Context& Context::Key(const ElementKey& key, std::source_location site) {
  if (Valid()) rt_->c.pendKey(key, site);
  return *this;
}

Context& Context::Key(ElementKey&& key, std::source_location site) {
  if (Valid()) rt_->c.pendKey(std::move(key), site);
  return *this;
}

ui::Preferences Context::Preferences() const {
  if (!Valid()) return {};
  return rt_->preferences();
}

// Outside a frame the answer is a static light theme, so the reference stays good for the life of
// the process.
const ui::Theme& Context::Theme() const {
  static const ui::Theme light = LightTheme();
  if (!Valid() || rt_->c.theme == nullptr) return light;
  return *rt_->c.theme;
}

std::chrono::nanoseconds Context::Now() const {
  if (!Valid()) return {};
  return rt_->c.now.time_since_epoch();
}

// Not guarded by Valid: it goes through Services and so also works between frames.
void Context::Invalidate() const { Services().Invalidate(); }

ui::Services Context::Services() const {
  if (rt_ == nullptr) return {};
  return ui::Services(rt_->life);
}

text::System& TextSystemOf(Context& c) {
  detail::engine* rt = c.runtime();
  return rt != nullptr && rt->text != nullptr ? *rt->text : text::Shared();
}

std::pair<float, float> Context::Size() const {
  if (!Valid()) return {0, 0};
  return {rt_->c.w, rt_->c.h};
}

ui::TitleBar Context::TitleBar() const { return Valid() ? rt_->c.titleBar : ui::TitleBar{}; }

std::string Context::Locale() const { return Valid() ? rt_->lang : std::string(); }

platform::Region Context::Region() const {
  return Valid() ? rt_->host->region() : platform::Region{};
}

// The direction is that of the element whose children are being built, which may differ from the
// window's.
ui::Direction Context::Direction() const {
  if (!Valid() || rt_->c.parent == nullptr) return LeftToRight;
  return (rt_->c.parent->dir & dirRTL) ? RightToLeft : LeftToRight;
}

platform::Modifiers Context::Modifiers() const { return Valid() ? rt_->mods : 0; }

bool Context::Vibrancy() const { return Valid() && rt_->c.vibrancy; }

Element Context::Root() const { return Valid() ? wrapElement(rt_->c.root) : Element{}; }

void Context::SetTheme(ui::Theme* theme) {
  if (!Valid() || theme == nullptr) return;
  buildContext& b = rt_->c;
  // Inside an element with a theme of its own, the theme in force stays and only the window's
  // changes. The pointer is kept, not the theme, so the caller must keep it alive while it is in
  // use.
  if (b.theme == b.window) b.theme = theme;
  b.window = theme;
  // The root was already painted from the default theme by buildContext::reset, so its fields are
  // written again here.
  if (node* r = b.root) {
    r->bg = theme->Background;
    r->textColor = theme->Text;
    r->textColorSet = true;
    r->fontSize = theme->FontSize;
    r->more.edit().family = theme->Font;
  }
}

float Context::Zoom() const {
  if (!Valid()) return 0;
  return rt_->contentZoom > 0 ? rt_->contentZoom : 1;
}

void Context::SetZoom(float zoom) {
  if (!Valid()) return;
  rt_->setZoom(zoom);
}

void Context::After(std::chrono::nanoseconds d) const {
  if (!Valid()) return;
  // Counted from the time of the frame, not from the call; a negative delay counts as zero.
  rt_->scheduleAt(rt_->c.now + std::max(d, std::chrono::nanoseconds(0)));
}

void Context::AnimationFrame() const {
  if (Valid()) rt_->animating = true;
}

void Context::DisableAnimations() const {
  // Stores the frame's number rather than a flag, so the effect ends by itself with the next
  // frame.
  if (Valid()) rt_->instantFrame = rt_->frame;
}

bool Context::Instant() const {
  return Valid() && rt_->frame != 0 && rt_->instantFrame == rt_->frame;
}

std::string Context::ReadClipboard() const {
  return Valid() ? rt_->host->readClipboard() : std::string();
}

void Context::WriteClipboard(const std::string& text) const {
  if (Valid()) rt_->host->writeClipboard(text);
}

void Context::OpenURL(const std::string& url) const {
  if (Valid() && SafeToOpen(url)) rt_->host->openURL(url, nullptr);
}

void Context::OpenURLUnchecked(const std::string& url) const {
  if (Valid()) rt_->host->openURL(url, nullptr);
}

void Context::OpenURLThen(const std::string& url,
                          std::function<void(base::Result<>)> done) const {
  if (!Valid()) return;
  if (!SafeToOpen(url)) {
    if (done) {
      // A refusal is answered at once, inside this call, so done may run while the view is still
      // being built.
      done(base::Fail(base::WrapWhole(
          base::ErrRefusedURL, fmt::format("ui: cannot open {}", base::Quote(url)))));
    }
    return;
  }
  if (!done) {
    rt_->host->openURL(url, nullptr);
    return;
  }
  // The host answers on the UI thread, perhaps after the window has gone.
  std::weak_ptr<engineLife> weak = rt_->life;
  rt_->host->openURL(url, [weak, done = std::move(done)](base::Result<> r) {
    auto life = weak.lock();
    if (!life || life->rt == nullptr) return;
    done(std::move(r));
    // Read again because done may have closed the window or destroyed the engine; the lock on life
    // keeps only this small record alive.
    engine* e = life->rt;
    if (e == nullptr || e->closed || e->inFrame) return;
    e->redraw = false;
    e->repaintDue = {};
    e->host->requestFrame();
  });
}

std::string Context::AddToast(ui::Toast t) const {
  if (!Valid()) return "";
  engine& e = *rt_;
  // Counts named toasts too, so an unnamed one added after a named one starts at "toast-2". The
  // number also serves as the stamp of a new toast.
  ++e.toastCounter;
  if (t.ID.empty()) t.ID = fmt::format("toast-{}", e.toastCounter);
  // Copied out because t is moved into the list before the announcements are made.
  std::string id = t.ID, title = t.Title, desc = t.Description;
  auto it = std::find_if(e.toasts.begin(), e.toasts.end(),
                         [&](const ui::Toast& o) { return o.ID == id; });
  // A toast with a known ID is replaced where it stands and its time starts over. toasts and
  // toastStamps run in parallel, so one index serves both.
  if (it != e.toasts.end()) {
    *it = std::move(t);
    restartToast(e, e.toastStamps[size_t(it - e.toasts.begin())]);
  } else {
    e.toasts.push_back(std::move(t));
    e.toastStamps.push_back(e.toastCounter);
  }
  Announce(title);
  Announce(desc);
  return id;
}

void Context::Toast(const std::string& text) const {
  ui::Toast t;
  // With the text as its ID, a repeated message replaces the one on show rather than piling up.
  t.ID = t.Title = text;
  AddToast(std::move(t));
}

void Context::ToastAction(const std::string& text, const std::string& action,
                          std::function<void()> fn) const {
  ui::Toast t;
  t.ID = t.Title = text;
  t.Action = action;
  t.OnAction = std::move(fn);
  t.Timeout = std::chrono::seconds(8);
  AddToast(std::move(t));
}

void Context::CloseToast(const std::string& id) const {
  if (!Valid()) return;
  engine& e = *rt_;
  // The callbacks run only after the loop, since one of them may add or close toasts and so change
  // the lists being walked.
  std::vector<std::function<void()>> closes;
  for (size_t i = 0; i < e.toasts.size();) {
    // An empty id closes all toasts. After an erase the next toast has moved to i, so i stays.
    if (id.empty() || e.toasts[i].ID == id) {
      if (e.toasts[i].OnClose) closes.push_back(std::move(e.toasts[i].OnClose));
      e.toasts.erase(e.toasts.begin() + std::ptrdiff_t(i));
      e.toastStamps.erase(e.toastStamps.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  e.consumed = true;
  for (auto& fn : closes) fn();
}

void Context::Announce(const std::string& text) const {
  if (!Valid() || text.empty() || rt_->c.inert) return;
  rt_->announcements.push_back(text);
}

bool Context::Shortcut(platform::Modifiers mods, platform::Key key) const {
  if (!Valid()) return false;
  engine& e = *rt_;
  if (e.modal != 0) {
    bool inside = false;
    // A popover is followed through its popover link instead of its parent, so one that belongs to
    // an element in the modal counts as inside wherever it hangs in the tree.
    for (node* n = e.c.parent; n; n = n->behave->popover ? n->behave->popover : n->parent) {
      if (n->id == e.modal) {
        inside = true;
        break;
      }
    }
    if (!inside) return false;
  }
  if (e.c.inert) return false;
  e.finalizeInputs(false);
  return e.shortcut(0, mods, key, false, 0);
}

// Services.

namespace {

// Runs fn with the host while the engine lives (and, unless always, is open).
template <typename F>
auto withHost(const std::weak_ptr<engineLife>& owner, bool always, F&& fn)
    -> decltype(fn(std::declval<Host&>())) {
  using R = decltype(fn(std::declval<Host&>()));
  auto life = owner.lock();
  if (!life) return R();
  // Held while fn runs, so the host cannot be withdrawn by a thread that takes the same lock in
  // the middle of a call. If the engine or host is gone, the caller gets an empty value.
  std::lock_guard lock(life->mu);
  if (life->host == nullptr || (life->closed && !always)) return R();
  return fn(*life->host);
}

}  // namespace

void Services::Invalidate() const {
  withHost(owner_, true, [](Host& h) { h.invalidate(); });
}

std::string Services::ReadClipboard() const {
  return withHost(owner_, false, [](Host& h) { return h.readClipboard(); });
}

void Services::WriteClipboard(const std::string& text) const {
  withHost(owner_, false, [&](Host& h) { h.writeClipboard(text); });
}

transfer::Data Services::ReadClipboardData(const std::vector<transfer::Format>& formats) const {
  return withHost(owner_, false, [&](Host& h) { return h.readClipboardData(&formats); });
}

std::vector<transfer::Format> Services::ClipboardFormats() const {
  return withHost(owner_, false, [](Host& h) { return h.clipboardFormats(); });
}

void Services::WriteClipboardData(const transfer::Data& data) const {
  withHost(owner_, false, [&](Host& h) { h.writeClipboardData(data); });
}

void Services::OpenURL(const std::string& url) const {
  if (SafeToOpen(url)) OpenURLUnchecked(url);
}

void Services::OpenURLUnchecked(const std::string& url) const {
  withHost(owner_, false, [&](Host& h) { h.openURL(url, nullptr); });
}

namespace detail {

bool hiddenInAddress(std::string_view decoded) {
  for (auto [r, size] : base::Runes(decoded)) {
    // Covers the C0 and C1 controls, DEL, the bidirectional marks, embeddings, overrides and
    // isolates, and the line and paragraph separators. Such characters do not show, or change the
    // order in which the rest is shown.
    if (r < 0x20 || r == 0x7F || (r >= 0x80 && r <= 0x9F) || r == 0x061C || r == 0x200E || r == 0x200F ||
        (r >= 0x2028 && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069))
      return true;
  }
  return false;
}

}  // namespace detail

bool SafeToOpen(std::string_view url) {
  // Raw bytes are checked first. A backslash is refused because some URL parsers read it as a
  // slash and would find another host than the one a reader sees.
  for (char c : url) {
    auto b = uint8_t(c);
    if (b < 0x20 || b == 0x7F || b == '\\') return false;
  }
  if (!base::ValidUTF8(url)) return false;
  // The handler that opens the address may show it decoded, so escaped characters count too.
  if (detail::hiddenInAddress(base::PercentDecode(url))) return false;
  // The address as a whole is judged last: "example.com", "javascript:alert(1)" and an empty
  // string get this far and are refused here.
  return base::CheckExternalURL(url).has_value();
}

}  // namespace vexo::ui
