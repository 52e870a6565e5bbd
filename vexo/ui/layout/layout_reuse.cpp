// Layout reuse. The tree is rebuilt every frame, so each element's state keeps a record of its
// last layout's inputs and results. Before a run the new tree is compared with the records; a
// subtree whose inputs are all unchanged and that is given the same size restores its recorded
// layout. Every uncertain case answers "changed": a stale layout is never restored.
//
// So that an unchanged subtree costs no walk, the build hashes each subtree's inputs when its
// parent's children close. A subtree whose hash equals the one recorded when all of it was
// reusable is marked at its top only; its children are marked from the records when the
// layout first looks inside it (expandMarks). Restoring such a subtree sets its top's size and
// nothing below: its children take their recorded boxes when something reads inside it (a
// baseline, an element attached to a part of it, a reveal) or, at the latest, when the commit
// reaches them (openRestored), so a frame that changes one leaf lays out only its ancestors.
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <string_view>

#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/plain_fill.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/text_run_seams.h"
#include "vexo/ui/layout/internal.h"

namespace vexo::ui::detail {

namespace {

// Flags that change a layout: scrolling, clipping, out of flow, selectable, invisible.
constexpr uint32_t layoutFlags = 0x601F0;

// Blank text, made at start-up: a function-local one would test its guard at every call.
const std::string noText;

const std::string& familyOf(const node* n) { return n->useFamily ? *n->useFamily : noText; }

void spoil(layoutRecord& r) { r.sized = r.boxed = r.measuredOK = r.subOK = r.loose = false; }

// The element's own layout inputs: what sameLayout compares, before inheritance. The build
// hashes every element, so fields go in two to a word through four independent multiply
// chains, folded at the end.
struct hasher {
  explicit hasher(uint64_t seed) : lane{seed, ~seed, seed ^ 0x5555, seed + 1} {}
  std::array<uint64_t, 4> lane;
  unsigned k = 0;
  // The whole 128-bit product, folded: a 64-bit multiply would carry a change in the word's top
  // bit nowhere, and the next word could undo it.
  static void step(uint64_t& h, uint64_t v) {
    unsigned __int128 p = static_cast<unsigned __int128>(h ^ v) * 0x9E3779B97F4A7C15ull;
    h = uint64_t(p) ^ uint64_t(p >> 64);
  }
  // The lanes turn after each word, so that a fully inlined hasher keeps them in registers.
  void add(uint64_t v) {
    step(lane[0], v);
    uint64_t first = lane[0];
    lane[0] = lane[1];
    lane[1] = lane[2];
    lane[2] = lane[3];
    lane[3] = first;
    ++k;
  }
  // The n whole words at p, four to a round.
  void words(const void* p, size_t n) {
    const auto* at = static_cast<const unsigned char*>(p);
    auto word = [&](size_t i) {
      uint64_t v;
      std::memcpy(&v, at + 8 * i, 8);
      return v;
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      step(lane[0], word(i));
      step(lane[1], word(i + 1));
      step(lane[2], word(i + 2));
      step(lane[3], word(i + 3));
    }
    k += unsigned(i);
    for (; i < n; ++i) add(word(i));
  }
  static uint64_t finish(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  }
  uint64_t done() const {
    return finish(lane[0] ^ std::rotl(lane[1], 16) ^ std::rotl(lane[2], 32) ^
                  std::rotl(lane[3], 48) ^ k);
  }
  static uint64_t bits(float v) { return std::bit_cast<uint32_t>(v); }
  static uint64_t pair(float a, float b) { return bits(a) | bits(b) << 32; }
  static uint64_t word(length l) { return bits(l.v) | uint64_t(l.u) << 32; }
  void add(float a, float b) { add(pair(a, b)); }
  void add(length l) { add(word(l)); }
  // Inline, so that the lanes stay in registers: a call between words would store them and
  // load them back overlapped, which stalls.
  [[gnu::always_inline]] void add(std::string_view t) {
    if (!t.empty()) add(uint64_t(std::hash<std::string_view>{}(t)));
    add(uint64_t(t.size()));
  }
  void add(const std::vector<Track>& ts) {
    add(uint64_t(ts.size()));
    for (const Track& t : ts) add(bits(t.v) | uint64_t(t.kind) << 32);
  }
};

// The text style bits that change how text is shaped.
constexpr uint32_t textLayoutBits =
    tsFamily | tsSize | tsWeight | tsItalic | tsLineHeight | tsAlign | tsSpacing | tsFeatures |
    tsLang | tsOpticalScale;

uint64_t hashShape(const textShape& s) {
  hasher h(0);
  h.add(uint64_t(uint32_t(s.weight)) | uint64_t(s.italic) << 32 | uint64_t(s.fixedLine) << 33 |
        uint64_t(s.align) << 40);
  h.add(s.lineHeight, s.spacing);
  h.add(s.opticalScale, 0.0f);
  h.add(s.features);
  h.add(s.lang);
  return h.done();
}

const uint64_t blankShapeKey = hashShape({});

// The resolved text shape an element lays its text out with. Most elements inherit the blank
// one, whose key is known.
inline uint64_t shapeKey(const node* n) {
  const textShape& s = n->shape;
  if (s.weight == 0 && !s.italic && !s.fixedLine && hasher::bits(s.lineHeight) == 0 &&
      hasher::bits(s.spacing) == 0 && hasher::bits(s.opticalScale) == 0 &&
      s.align == AlignAuto && s.features.empty() && s.lang.empty()) {
    return blankShapeKey;
  }
  return hashShape(s);
}

// The chain an element's own inputs go through: one multiply a word, whose whole 128-bit
// product is folded so that no later word can undo a change (see hasher::step).
struct chain {
  uint64_t h = 0x2545F4914F6CDD1Dull;
  void add(uint64_t v) { hasher::step(h, v); }
  static uint64_t load(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static uint64_t load4(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  // A text's bytes, exact: a short one is one word of its bytes, in loads that may overlap,
  // and its size in the top byte; a longer one its size, a word at a time and its last eight
  // bytes. Sizes from eight up leave the top byte zero, so the two cannot be taken for each
  // other.
  void text(std::string_view t) {
    const char* p = t.data();
    uint64_t n = t.size();
    if (n >= 8) {
      add(n);
      for (size_t i = 0; i + 8 < n; i += 8) add(load(p + i));
      add(load(p + n - 8));
    } else if (n >= 4) {
      // The overlapping bytes land on themselves.
      add(load4(p) | load4(p + n - 4) << (8 * (n - 4)) | n << 56);
    } else if (n > 0) {
      add(uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 |
          uint64_t(uint8_t(p[n - 1])) << 16 | n << 56);
    }
  }
};

constexpr size_t styleWords = (sizeof(layoutStyle) + 7) / 8;
static_assert(styleWords <= 23, "the marks of the style words fit the second header word");
// Child counts from this up go in a word of their own.
constexpr uint32_t manyChildren = 0xFFFFF;

// The rest of ownHash for an element with rare inputs (a family, text style, runs, line
// limits or grid tracks), out of line so that the common case keeps its registers.
[[gnu::noinline]] uint64_t rareHash(const node* n, uint64_t seed, uint32_t textSet, bool lines,
                                    bool more) {
  const textProps& t = *n->ts;
  hasher x(seed);
  x.add(std::string_view(n->more->family));
  // The element's own text style, which it and its descendants shape their text with; blank
  // unless some of it is set.
  x.add(uint64_t(textSet) | uint64_t(uint32_t(t.weight)) << 32);
  if (textSet != 0) {
    x.add(t.size, t.lineHeight);
    x.add(t.spacing, t.opticalScale);
    x.add(uint64_t(t.italic) | uint64_t(t.fixedLine) << 1 | uint64_t(t.align) << 8);
    x.add(std::string_view(t.family));
    x.add(std::string_view(t.features));
    x.add(std::string_view(t.lang));
  }
  // A rich text's runs shape it: their lengths and shaping attributes.
  for (const Span& sp : n->spans) {
    x.add(uint64_t(sp.Text.size()) | uint64_t(sp.Italic) << 63);
    x.add(uint64_t(sp.Weight));
    x.add(sp.Size, sp.LetterSpacing);
    x.add(sp.ObjectWidth, sp.ObjectHeight);
    x.add(sp.ObjectDescent, sp.BaselineShift);
    x.add(std::string_view(sp.Font));
    x.add(std::string_view(sp.Features));
    x.add(std::string_view(sp.Lang));
  }
  if (lines) {
    x.add(uint64_t(uint32_t(n->inl->maxLines)) | uint64_t(n->inl->noWrap) << 32);
    x.add(std::string_view(n->inl->ellipsis));
  }
  if (more) {
    x.add(n->more->cols);
    x.add(n->more->rows);
  }
  return x.done();
}

// Without the element's id: the id goes into the subtree hash, not into the shape hash. Two
// words every element has come first: what decides how many words follow is in them (the marks
// of the layout style words, whether a text and the rare inputs follow), so that equal streams
// are equal inputs. The layout style goes in as the words its setters wrote: the words not
// marked hold the blank style. Inline where each element is sealed.
[[gnu::always_inline]] inline uint64_t ownHash(const node* n) {
  constexpr size_t whole = sizeof(layoutStyle) / 8, rest = sizeof(layoutStyle) % 8;
  bool more = false, rare = false;
  uint32_t textSet = 0;
  // Most elements have none of the rare inputs: one test of where they would be first.
  bool lines = false;
  if (anyWritten(n->more, n->ts, n->inl) || !n->spans.empty())
      [[unlikely]] {
    more = n->more && (!n->more->cols.empty() || !n->more->rows.empty());
    // A text style that only paints (a colour, a decoration) leaves the layout as it is.
    textSet = n->ts->set & textLayoutBits;
    lines = n->inl->maxLines != 0 || n->inl->noWrap || !n->inl->ellipsis.empty();
    rare = !n->more->family.empty() || textSet != 0 || !n->spans.empty() || more || lines;
  }
  uint32_t set = n->lsSet();
  uint32_t kids = std::min(uint32_t(n->nchild), manyChildren);
  bool text = !n->text.empty();
  chain h;
  // The font size, then kind, dir, hidden and attach.
  h.add(chain::load(reinterpret_cast<const char*>(&n->fontSize)));
  h.add(uint64_t(n->flags & layoutFlags) | uint64_t(set) << 19 | uint64_t(rare) << 42 |
        uint64_t(text) << 43 | uint64_t(kids) << 44);
  if (kids == manyChildren) h.add(uint32_t(n->nchild));
  if (set != 0) {
    const auto* at = reinterpret_cast<const unsigned char*>(&n->ls());
    for (uint32_t m = set; m != 0; m &= m - 1) {
      size_t i = size_t(std::countr_zero(m));
      uint64_t v = 0;
      if (i < whole) std::memcpy(&v, at + 8 * i, 8);
      else std::memcpy(&v, at + 8 * whole, rest);
      h.add(v);
    }
  }
  if (text) h.text(n->text);
  if (!rare) return h.h;
  return rareHash(n, h.h, textSet, lines, more);
}

uint64_t subtreeHash(node* n);

// Seals an element whose children are mostly sealed already: the build seals each parent's
// children as they close, so only a late change leaves one to hash here. The children go in one
// chain each, in order; the own hash counts them. Each step folds a whole product, so the
// chains need no finishing: equal hashes are compared, and a parent's chain mixes them on.
[[gnu::always_inline]] inline void seal(node* n) {
  uint64_t own = ownHash(n);
  uint64_t h = own ^ n->id, shape = own;
  for (node* ch = n->first; ch; ch = ch->next) {
    if (!ch->sealed) [[unlikely]] subtreeHash(ch);
    hasher::step(h, ch->layHash);
    hasher::step(shape, ch->shapeHash);
  }
  n->ownHash = own;
  n->layHash = h;
  n->shapeHash = shape;
  n->sealed = true;
}

// The subtree's hash, from the sealed hashes of its closed parts. Hashing seals: the layout
// hashes what is left open before it passes inherited values down. The ids are mixed already.
[[gnu::noinline]] uint64_t subtreeHash(node* n) {
  if (!n->sealed) seal(n);
  return n->layHash;
}

// What an element's children inherit once it has taken its own values: the values it holds.
inherited inheritedBelow(const node* n) {
  return {n->fontSize, n->useFamily, n->textColor, n->shape, n->textDeco};
}

// What an element is given by the one whose values pass down to it (none at the root).
inherited givenBy(const node* from) { return from ? inheritedBelow(from) : inherited{}; }

// inheritNode(n, givenBy(from)) for an element that sets a text style of its own: the parent's
// values go straight into it and its own fields over them, with no copy between.
[[gnu::noinline]] void inheritStyled(node* n, const node* from) {
  const textProps& t = *n->ts;
  // A size of 0 or less set here stands for the default, not for the inherited one.
  if (t.set & tsSize) n->fontSize = t.size > 0 ? t.size : 14;
  if (!(n->fontSize > 0)) n->fontSize = from->fontSize;
  if ((t.set & tsFamily) && !t.family.empty()) n->useFamily = &t.family;
  else if (!n->more->family.empty()) n->useFamily = &n->more->family;
  else n->useFamily = from->useFamily;
  if (!n->textColorSet) n->textColor = from->textColor;
  textShape& s = n->shape;
  copyInPieces(s, from->shape);
  setShape(t, s);
  copyInPieces(n->textDeco, from->textDeco);
  setDecorations(t, n->textDeco);
}

// inheritNode(n, givenBy(from)), read from the giving element in place: a parent's values are
// never copied out.
[[gnu::always_inline]] inline void inheritFrom(node* n, const node* from) {
  if (from == nullptr) {
    inheritNode(n, givenBy(from));
    return;
  }
  if (n->ts->set != 0) {
    inheritStyled(n, from);
    return;
  }
  if (!(n->fontSize > 0)) n->fontSize = from->fontSize;
  n->useFamily = n->more->family.empty() ? from->useFamily : &n->more->family;
  if (!n->textColorSet) n->textColor = from->textColor;
  copyInPieces(n->shape, from->shape);
  copyInPieces(n->textDeco, from->textDeco);
}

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

// What the root is given to inherit, as the word sameLayout passes down.
constexpr uint64_t rootGiven = 0x6A09E667F3BCC909ull;

// The inherited values an element sets itself (font size, family, text shape), mixed into what
// it was given. Read before it takes its inherited values: its font size is its own until then.
[[gnu::noinline]] uint64_t mixTextInputs(const node* n, uint64_t given) {
  const textProps& t = *n->ts;
  chain h{given};
  auto text = [&](std::string_view v) {
    h.add(v.size());
    h.text(v);
  };
  h.add(hasher::bits(n->fontSize) | uint64_t(t.set & textLayoutBits) << 32);
  h.add(uint64_t(uint32_t(t.weight)) | uint64_t(t.italic) << 32 | uint64_t(t.fixedLine) << 33 |
        uint64_t(t.align) << 40);
  h.add(hasher::pair(t.size, t.lineHeight));
  h.add(hasher::pair(t.spacing, t.opticalScale));
  text(n->more->family);
  text(t.family);
  text(t.features);
  text(t.lang);
  return h.h;
}

// The word an element's children are given: equal words give equal inherited values, and an
// element that sets none of them passes on what it was given, so a change above reaches only
// the records below it that inherit the change.
inline uint64_t givenBelow(const node* n, uint64_t given) {
  if (!(n->fontSize > 0) && n->more->family.empty() && !(n->ts->set & textLayoutBits)) {
    return given;
  }
  return mixTextInputs(n, given);
}

// Forms, baseline rows and toolbars change their children's layout inputs while laid out.
inline bool changesChildren(const node* n) {
  const extraRec& m = *n->more;
  return m.form || m.toolbar || m.baselines;
}

// Whether the element has a rich text's runs, or inline children to take them from.
inline bool hasRuns(const node* n) { return !n->spans.empty() || (n->kind == kindText && n->first); }

// An element without a state: laid out without records, and so is all of it.
[[gnu::noinline]] bool untracked(node* n, const node* fromBelow) {
  n->lay = 0;
  if (!n->hidden && n->first) keepNoLayout(n, givenBy(fromBelow));
  return false;
}

// Inline runs of a text are laid out by their paragraph, without records.
[[gnu::noinline]] void keepNoLayoutBelow(node* n) { keepNoLayout(n, givenBy(n)); }

bool sameLayout(engine& e, node* n, uint64_t parentID, int32_t index, bool force,
                const node* from, uint64_t given);
int freshLayout(engine& e, node* n, layoutRecord& r, const node* parent, int32_t index,
                uint64_t given);

// Two elements share one state this run: neither may restore the other's layout.
[[gnu::noinline]] bool sharedState(engine& e, node* n, layoutRecord& r, const node* fromBelow,
                                   uint64_t below) {
  r.ok = false;
  spoil(r);
  n->lay = 0;
  int32_t i = 0;
  for (node* ch = n->first; ch; ch = ch->next) {
    sameLayout(e, ch, n->id, i++, true, fromBelow, below);
  }
  return false;
}

// What the check of a subtree answers: its layout may be restored this run, and its record
// vouches for all of it next run (its subtree hash is kept as one whose every element was
// reusable).
// A third answer: the child is a text or box without a state, loose in a list row (takeLoose).
constexpr int reusable = 1, vouched = 2, loose = 4;

// Whether n is loose: a list row's text built without a state, with nothing below it, or a box
// built so whose children all are. Its layout follows from its own inputs and theirs, which its
// row's subtree hash holds, and what it inherits from the row. Each loose element takes what it
// inherits as it is looked at, and count counts them; when the walk meets one that is not
// loose, sameLayout lays the subtree out and gives the ones already taken what they inherit
// again.
// With below, the children of n are looked at in this call: a row's own children, mostly its
// only level.
bool takeLooseBelow(node* n, int& count);
template <bool below = false>
[[gnu::always_inline]] inline bool takeLoose(node* n, const node* from, int& count) {
  if (n->st != nullptr || !n->lateState || n->hidden || n->more || !n->spans.empty()) return false;
  if (n->first && n->kind != kindBox) return false;
  inheritFrom(n, from);
  n->lay = 0;
  ++count;
  if (!below) return !n->first || takeLooseBelow(n, count);
  for (node* ch = n->first; ch; ch = ch->next) {
    if (!takeLoose(ch, n, count)) return false;
  }
  return true;
}
[[gnu::noinline]] bool takeLooseBelow(node* n, int& count) {
  for (node* ch = n->first; ch; ch = ch->next) {
    if (!takeLoose(ch, n, count)) return false;
  }
  return true;
}

// A loose element takes what it inherits, and so do the ones below it; none has a record.
void keepLooseBelow(node* n);
[[gnu::always_inline]] inline void keepLooseLeaf(node* n, const node* from) {
  inheritFrom(n, from);
  n->lay = 0;
  if (n->first) [[unlikely]] keepLooseBelow(n);
}
[[gnu::noinline]] void keepLooseBelow(node* n) {
  for (node* ch = n->first; ch; ch = ch->next) keepLooseLeaf(ch, n);
}

// A loose row found unchanged: its texts take what they inherit from it, and the layout lays
// its shape on it (0x40), found by the key its record keeps.
[[gnu::noinline]] void keepLoose(engine& e, node* n, layoutRecord& r) {
  r.layout = e.layouts;
  n->lay = 0x41;
  if (r.measuredOK) copyInPieces(n->ms, r.ms);
  for (node* ch = n->first; ch; ch = ch->next) keepLooseLeaf(ch, n);
}

// An element whose record vouches for all of it, found unchanged: restored whole, its children
// marked when the layout looks inside; a loose row is laid out from its kept shape instead.
// Whether it is restored.
[[gnu::always_inline]] inline bool restoreWhole(engine& e, node* n, layoutRecord& r) {
  if (r.loose) {
    keepLoose(e, n, r);
    return false;
  }
  r.layout = e.layouts;
  n->lay = 0x7;
  if (r.measuredOK) copyInPieces(n->ms, r.ms);
  return true;
}

// A record that holds nothing yet takes the inputs of the plain element n, without comparing
// them; n takes what it inherits and is laid out with its record.
[[gnu::always_inline]] inline void takeFresh(engine& e, node* n, layoutRecord& r,
                                             const node* parent, int32_t index, uint64_t given) {
  inheritFrom(n, parent);
  r.made = true;
  spoil(r);
  r.ok = true;
  r.own = n->ownHash;
  r.given = given;
  if (!r.spans.empty()) r.spans.clear();
  r.parent = parent->id;
  r.index = index;
  r.layout = e.layouts;
  r.gen = e.gen;
  n->lay = 0x1;
}

// What sameLayout never marks reusable, as an element's own part of it.
inline bool alwaysComputed(const node* n) {
  return n->kind == kindTextField || n->attach != 0 || n->list != nullptr;
}

// sameLayout for a child, with the common cases inline: a plain element (no text style, extras
// or runs of its own) whose record vouches for its subtree as it is, compared with its hash and
// what it inherits and where it sits only, as every element below it is taken to; and one whose
// record holds nothing yet, a leaf without a call.
[[gnu::always_inline]] inline int checkChild(engine& e, node* ch, const node* parent,
                                             int32_t index, bool force, uint64_t given) {
  // Tested by the side records' marks: most elements never write a text style or extras.
  if (!force && !ch->hidden && ch->st != nullptr && ch->sealed && !ch->ts && !ch->more &&
      !(ch->fontSize > 0) && !hasRuns(ch)) {
    layoutRecord& r = *ch->st->lay;
    // A record this run has claimed is another element's sharing the state: sameLayout.
    if (r.layout != e.layouts) {
      if (!r.ok) {
        if (ch->first != nullptr) return freshLayout(e, ch, r, parent, index, given);
        takeFresh(e, ch, r, parent, index, given);
        if (alwaysComputed(ch)) return 0;
        r.subHash = ch->layHash;
        r.subOK = true;
        return vouched;
      }
      if (r.subOK && r.gen == e.gen && r.subHash == ch->layHash && r.given == given &&
          r.parent == parent->id && (r.index == index || ch->rowOf != nullptr) &&
          r.spans.empty()) {
        inheritFrom(ch, parent);
        return restoreWhole(e, ch, r) ? reusable | vouched : 0;
      }
    }
  }
  // A list row of loose elements keeps their count for its shape's key.
  int count = 0;
  bool isLoose = takeLoose<true>(ch, parent, count);
  if (ch->rowOf != nullptr) ch->looseCount = isLoose ? uint8_t(std::min(count, 255)) : 0;
  if (isLoose) return loose;
  return sameLayout(e, ch, parent->id, index, force, parent, given) ? reusable | vouched : 0;
}

// Lays out a subtree whose top's record holds nothing: its inputs are written without being
// compared. Laid out from these inputs this run, it is what the next run would find reusable
// when they are unchanged, so the record vouches for the subtree at once when every element
// in it would be reusable then.
[[gnu::noinline]] int freshLayout(engine& e, node* n, layoutRecord& r, const node* parent,
                                  int32_t index, uint64_t given) {
  takeFresh(e, n, r, parent, index, given);
  bool whole = !alwaysComputed(n);
  int32_t i = 0;
  for (node* ch = n->first; ch; ch = ch->next, ++i) {
    if (!(checkChild(e, ch, n, i, false, given) & vouched)) whole = false;
  }
  if (!whole) return 0;
  r.subHash = n->layHash;
  r.subOK = true;
  return vouched;
}

// n inherits what `from` passes down (givenBy), summed up in the word given (givenBelow).
bool sameLayout(engine& e, node* n, uint64_t parentID, int32_t index, bool force,
                const node* from, uint64_t given) {
  if (!n->sealed) subtreeHash(n);
  // A hidden element passes down what it was given; a leaf passes nothing down.
  uint64_t below = n->hidden || n->first == nullptr ? given : givenBelow(n, given);
  if (!n->hidden) inheritFrom(n, from);
  const node* fromBelow = n->hidden ? from : n;
  if (n->more && changesChildren(n)) force = true;
  if (n->st == nullptr) return untracked(n, fromBelow);
  layoutRecord& r = n->st->lay.make();
  if (r.layout == e.layouts) return sharedState(e, n, r, fromBelow, below);
  n->lay = 0x1;
  bool current = r.ok && r.gen == e.gen;
  bool noRuns = !hasRuns(n);
  // A list row's place among the list's children moves with every scroll, but the list
  // places its rows itself: the row keeps its layout wherever it lands.
  bool placed = r.given == given && r.parent == parentID && (r.index == index || n->rowOf);
  // A subtree whose hash is the one recorded when all of it was reusable holds its recorded
  // own inputs too: the rest of the function would reach the same answer.
  if (current && !force && !n->hidden && r.subOK && noRuns && r.spans.empty() && placed &&
      n->layHash == r.subHash) {
    return restoreWhole(e, n, r);
  }
  const std::string& spans = noRuns ? noText : textSpans(n);
  // The own inputs as one word: the hash that vouches for a whole subtree vouches for one
  // element's own inputs no less. The runs' key is read from the inline children too.
  bool inputsSame = current && placed && r.own == n->ownHash && r.spans == spans;
  if (!inputsSame) {
    // Its results and the subtree hash held for the inputs it had: a hidden element keeps
    // neither until it is shown and laid out again.
    spoil(r);
    r.ok = true;
    r.own = n->ownHash;
    r.given = given;
    // A recycled record mostly holds what its new element has: no runs.
    if (r.spans != spans) r.spans.assign(spans);
    r.parent = parentID;
    r.index = index;
  }
  r.layout = e.layouts;
  r.gen = e.gen;
  bool result = inputsSame && !force;
  if (n->hidden) return result;
  uint64_t hash = n->layHash;
  if (result && r.subOK && r.subHash == hash) return restoreWhole(e, n, r);
  // Inline runs of a text are laid out by their paragraph, not as boxes.
  bool opaque = n->kind == kindText && n->first != nullptr;
  int leaves = 0;
  if (opaque) {
    keepNoLayoutBelow(n);
  } else {
    int32_t i = 0;
    for (node* ch = n->first; ch; ch = ch->next, ++i) {
      int c = checkChild(e, ch, n, i, force, below);
      if (c == loose) ++leaves;
      else if (!(c & reusable)) result = false;
    }
  }
  // A row of loose elements alone is vouched for, to take its shape by key; a loose text beside
  // other children leaves its parent to be laid out.
  bool looseRow = leaves > 0 && leaves == n->nchild && n->rowOf != nullptr;
  if (leaves > 0 && !looseRow) result = false;
  // Placement next to another element depends on where that one lands, a text field on its
  // editor: both are always computed.
  // A list places its rows from its own state, which its inputs do not show.
  if (!result || opaque || alwaysComputed(n)) {
    spoil(r);
    return false;
  }
  r.subHash = hash;
  r.subOK = true;
  // A loose row's texts changed since its shape was kept: it is laid out, and keeps the shape
  // it finds under the key of its inputs now for the next run.
  r.loose = looseRow;
  if (looseRow) {
    // The key is kept by this run's layout, from the inputs the row has now: a key kept for
    // another element of a recycled state would lay a foreign shape, of another size, on it.
    r.shapeKey = 0;
    return false;
  }
  n->lay |= 0x2;
  if (r.measuredOK) copyInPieces(n->ms, r.ms);
  return true;
}

// A restored subtree was not measured below its top: only its top may have new measures.
void keepMeasures(node* n) {
  // A row that took a shared layout kept the shape's measures with it.
  if (!(n->lay & 0x1) || n->hidden || (n->lay & 0x20)) return;
  if (layoutRecord* r = n->st->lay.get()) {
    copyInPieces(r->ms, n->ms);
    r->measuredOK = true;
  }
  if (n->lay & 0x2) return;
  for (node* ch = n->first; ch; ch = ch->next) keepMeasures(ch);
}

}  // namespace

namespace {

// Marks a child of a subtree found unchanged as a whole: it is reusable, and so is all of it.
// What it inherits is read from the parent in place: most children set no text style.
[[gnu::always_inline]] inline void markUnchanged(node* ch, const node* parent) {
  if (ch->hidden) {
    ch->lay = 0x1;
    return;
  }
  ch->lay = 0x7;
  inheritFrom(ch, parent);
}


}  // namespace

void expandMarks(node* n, bool measures) {
  n->lay &= ~0x4;
  for (node* ch = n->first; ch; ch = ch->next) {
    markUnchanged(ch, n);
    // A restored child is restored from its record and measured by nobody.
    if (!measures || ch->hidden) continue;
    const layoutRecord& r = *ch->st->lay;
    if (r.measuredOK) copyInPieces(ch->ms, r.ms);
  }
}

void sealChildren(node* n) {
  for (node* ch = n->first; ch; ch = ch->next) seal(ch);
}

void unsealLayout(node* n) {
  for (; n && n->sealed; n = n->parent) n->sealed = false;
}

void beginLayout(engine& e, node* root) {
  e.layouts += 1;
  bool force = e.noLayoutCache || !e.layGenOK || e.layGen != e.gen;
  e.layGen = e.gen;
  e.layGenOK = true;
  subtreeHash(root);
  sameLayout(e, root, 0, 0, force, nullptr, rootGiven);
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
  restoreBox(n, r, w, h);
  return true;
}

void layouter::restoreBox(node* n, const layoutRecord& r, float w, float h) {
  n->w = w;
  n->h = h;
  if (n->kind == kindText) {
    n->tl = r.tl;
    return;
  }
  if (n->kind != kindBox) return;
  n->contentW = r.contentW;
  n->contentH = r.contentH;
  // All of it is as recorded: its children are restored only when something looks at them,
  // at the latest when the commit reaches them.
  if (n->lay & 0x4) n->lay |= 0x8;
  else restoreChildren(n);
}

void layouter::restoreChildren(node* n) {
  bool expand = n->lay & 0x4;  // its children are marked on the way, in one pass
  n->lay &= ~(0x4 | 0x8);
  for (node* ch = n->first; ch; ch = ch->next) {
    if (expand) markUnchanged(ch, n);
    const layoutRecord& c = *ch->st->lay;
    ch->x = c.box.X;
    ch->y = c.box.Y;
    if (c.boxed) {
      ch->defH = c.defH;
      // What layoutBox does for a child its record restores, without its other cases.
      float w = sane(c.box.W), h = sane(c.box.H);
      if ((ch->lay & 0x2) && ch->list == nullptr && !ch->more->colFit && c.sized &&
          c.w == w && c.h == h && c.defH == ch->defH) {
        ch->laySeq = ++e.laySeq;
        restoreBox(ch, c, w, h);
      } else {
        layoutBox(ch, c.box.W, c.box.H);
      }
    } else {
      ch->w = c.box.W;
      ch->h = c.box.H;
    }
  }
}

namespace {

// Whether restoreChildren restores the child from its record alone (restoreBox), and placing
// it afterwards is adding its parent's origin: a box or a leaf text that does not scroll
// (what it follows shifts only its children; in flow or not, it goes to the origin of a
// parent that shifts nothing). With expand its parent's children are yet to be marked.
bool placesPlainly(const node* ch, bool expand) {
  // Marked now, the child is reusable whole.
  bool reusable = expand || (ch->lay & 0x2);
  if (ch->hidden || (ch->flags & (flagScrollX | flagScrollY)) || ch->list != nullptr ||
      ch->more->colFit || !reusable) {
    return false;
  }
  if (ch->kind == kindText ? ch->first != nullptr : ch->kind != kindBox) return false;
  const layoutRecord& c = *ch->st->lay;
  return c.boxed && c.sized && c.w == sane(c.box.W) && c.h == sane(c.box.H);
}

}  // namespace

void openRestored(engine& e, node* n) {
  if (!(n->lay & 0x8)) return;
  bool placed = n->lay & 0x10;
  n->lay &= ~0x10;
  // Restoring and placing the children in one loop, when each takes the plain way through
  // both, gives what the two loops give: nothing a child's placing writes is read by its
  // siblings' restoring. Its parent shifts nothing, so its origin is where they go.
  bool expand = n->lay & 0x4;
  bool oneLoop = placed && !scrolls(n) && n->behave->followX == nullptr;
  for (node* ch = n->first; oneLoop && ch; ch = ch->next) oneLoop = placesPlainly(ch, expand);
  if (!oneLoop) {
    layouter{e}.restoreChildren(n);
    if (placed) placeChildren(e, n);
    return;
  }
  layouter l{e};
  n->lay &= ~(0x4 | 0x8);
  float ox = n->x, oy = n->y;
  for (node* ch = n->first; ch; ch = ch->next) {
    if (expand) markUnchanged(ch, n);
    const layoutRecord& c = *ch->st->lay;
    ch->x = c.box.X;
    ch->y = c.box.Y;
    ch->defH = c.defH;
    ch->laySeq = ++e.laySeq;
    l.restoreBox(ch, c, sane(c.box.W), sane(c.box.H));
    // placeTree for it: a closed box is placed when opened, a leaf text has nothing below.
    ch->x += ox;
    ch->y += oy;
    if (ch->lay & 0x8) ch->lay |= 0x10;
    else if (ch->kind == kindText) ch->lay &= ~0x4;
    else placeChildren(e, ch);
  }
}

// ---- Shared row layouts --------------------------------------------------------------------

namespace {

// The element after n in tree order within the subtree of top; null past its end.
inline node* nextIn(node* n, const node* top) {
  if (n->first) return n->first;
  for (; n != top; n = n->parent) {
    if (n->next) return n->next;
  }
  return nullptr;
}

// The number of elements of the subtree, or 0 when what a shape's key does not hold keeps it
// from one: an element the layout has yet to expand, a list, a form, a toolbar, a column fit
// or a baseline row.
size_t shapeCount(node* top) {
  size_t count = 0;
  for (node* n = top; n; n = nextIn(n, top)) {
    if (++count > rowShapes::maxNodes || (n->lay & 0x4) || n->list ||
        (n->more && (n->more->colFit || n->more->form || n->more->toolbar || n->more->baselines))) {
      return 0;
    }
  }
  return count;
}

// Whether the rest of the subtree's layout follows from its hashed inputs and the size given
// alone: boxes and plain texts in flow. A shape saved passed this, and the key holds all of it.
bool plainInputs(node* top) {
  constexpr uint32_t outside = flagAbsolute | flagScrollX | flagScrollY;
  for (node* n = top; n; n = nextIn(n, top)) {
    if (n->hidden || (n->flags & outside) || n->attach != 0 || n->ls().grid ||
        !n->spans.empty() || (n->kind == kindText ? n->first != nullptr : n->kind != kindBox)) {
      return false;
    }
  }
  return true;
}

bool holds(const rowShape& s, const engine& e, uint64_t key, float w) {
  return s.ok && s.key == key && s.gen == e.gen && s.w == w;
}

void saveShape(const node* n, std::vector<shapeNode>& out) {
  out.push_back({n->x, n->y, n->w, n->h, n->contentW, n->contentH, n->defH, n->tl, n->ms});
  for (const node* ch = n->first; ch; ch = ch->next) saveShape(ch, out);
}

// Lays the shape onto the subtree in the order saved and keeps it in the records on the way,
// as a computed layout, keepBox and keepMeasures would: parents before children, so that each
// record marks its element laid out within its parent. The row's own position is the list's.
// A subtree that follows no other scroller is marked (0x20) to be placed in one walk, and its
// measures are kept already.
void takeShape(engine& e, node* top, const shapeNode* at) {
  float x = top->x, y = top->y;
  uint64_t seq = e.laySeq;
  bool plain = true;
  for (node* n = top; n; n = nextIn(n, top), ++at) {
    const shapeNode& s = *at;
    n->laySeq = ++seq;
    n->lay &= ~0x8;
    if (n->behave->followX != nullptr) plain = false;
    n->x = s.x;
    n->y = s.y;
    n->w = s.w;
    n->h = s.h;
    n->contentW = s.contentW;
    n->contentH = s.contentH;
    n->defH = s.defH;
    // A box has no layout, and the node's is let go at its reset: an assignment only for a
    // text, from a copy, as the shared pointer's copying assignment is a call of its own here.
    if (n->tl || s.tl) n->tl = std::shared_ptr<const text::Layout>(s.tl);
    copyInPieces(n->ms, s.ms);
    if (!(n->lay & 0x1)) continue;
    layoutRecord& r = *n->st->lay;
    r.sized = true;
    r.w = s.w;
    r.h = s.h;
    r.defH = s.defH;
    r.tl = s.tl;
    r.contentW = s.contentW;
    r.contentH = s.contentH;
    copyInPieces(r.ms, s.ms);
    r.measuredOK = true;
    if (n != top && (n->parent->lay & 0x1)) {
      r.box = {s.x, s.y, s.w, s.h};
      r.boxed = true;
    }
  }
  e.laySeq = seq;
  top->x = x;
  top->y = y;
  if (plain) top->lay |= 0x20;
}

}  // namespace

namespace {

// Where a row of the same content is kept, keyed by the row's content and the text style it
// inherits.
rowShape* shapeOf(engine& e, node* n, uint64_t& key) {
  if (e.noLayoutCache || (n->lay & 0x2) || !n->sealed) return nullptr;
  // A loose row found unchanged takes the key it last took its shape under: its inputs, which
  // the key hashes, are those its record vouches for.
  key = (n->lay & 0x40) ? n->st->lay->shapeKey : 0;
  if (!e.shapes) e.shapes = std::make_shared<rowShapes>();
  rowShapes& all = *e.shapes;
  if (key == 0) {
    // A row of loose elements was counted by this run's check, and holds nothing that keeps
    // it from a shape.
    size_t count = n->looseCount != 0 && n->st == nullptr ? n->looseCount : shapeCount(n);
    if (count == 0 || count > rowShapes::maxNodes) return nullptr;
    const std::string& family = familyOf(n);
    uint64_t h = n->shapeHash;
    hasher::step(h, hasher::bits(n->fontSize) | uint64_t(family.size()) << 32);
    if (!family.empty()) {
      rowShapes::familyHash& fh = all.family;
      if (fh.run != e.layouts || fh.family != &family) {
        fh = {e.layouts, &family, std::hash<std::string_view>{}(family)};
      }
      hasher::step(h, fh.hash);
    }
    hasher::step(h, shapeKey(n));
    // The element count in the top bits: a shape is never laid onto a subtree of another size,
    // and no key is 0.
    key = hasher::finish(h) >> 5 | uint64_t(count) << 59;
    static_assert(rowShapes::maxNodes < 32);
  }
  rowShape* set = &all.at[(key % rowShapes::sets) * rowShapes::ways];
  rowShape* pick = set;
  for (rowShape* s = set; s != set + rowShapes::ways; ++s) {
    if (s->key == key && s->used != 0) {
      pick = s;
      break;
    }
    if (s->used < pick->used) pick = s;
  }
  // A shape kept under the key came from a row of the same hashed inputs, whose layout followed
  // from them; another row is looked at whole before it may keep its layout here.
  if (!(pick->key == key && pick->ok) && !plainInputs(n)) return nullptr;
  // Claimed now, so that another shape that misses in this set before this one is saved takes
  // another slot; until saved it is not ok and offers nothing.
  if (pick->key != key) *pick = {.key = key, .nodes = std::move(pick->nodes)};
  pick->used = ++all.asked;
  return pick;
}

}  // namespace

float layouter::newRowHeight(node* n, float w, rowShape*& s, uint64_t& key) {
  s = shapeOf(e, n, key);
  if (s && holds(*s, e, key, sane(w))) {
    if (n->ms.nmeasure == 0) {
      n->ms.measures[0] = {sane(w), s->natural};
      n->ms.nmeasure = 1;
    }
    // What heightAt gives: its own inputs are the shape's, and so is its natural height.
    if (w == sane(w)) return s->rowH;
  }
  return heightAt(n, w, unbounded);
}

void layouter::layoutNewRow(node* n, float w, float h, rowShape* s, uint64_t key) {
  n->lay &= ~0x20;
  if (n->lay & 0x1) n->st->lay->shapeKey = s != nullptr ? key : 0;
  if (s && holds(*s, e, key, w) && s->h == h) {
    takeShape(e, n, s->nodes.data());
    return;
  }
  layoutBox(n, w, h);
  if (s == nullptr) return;
  const measured& m = n->ms;
  int i = 0;
  while (i < m.nmeasure && m.measures[size_t(i)].availW != w) ++i;
  if (i == m.nmeasure) return;  // not measured at this width: nothing to offer a measure
  *s = {.key = key, .gen = e.gen, .used = s->used, .ok = true, .w = w,
        .natural = m.measures[size_t(i)].h, .h = h, .rowH = heightAt(n, w, unbounded),
        .nodes = std::move(s->nodes)};
  s->nodes.clear();
  saveShape(n, s->nodes);
}

void openPath(engine& e, node* n) {
  node* chain[64];
  size_t k = 0;
  for (node* a = n->parent; a; a = a->parent) {
    if (k == std::size(chain)) {
      openPath(e, a);  // deeper than the buffer: the upper part first
      openRestored(e, a);
      break;
    }
    chain[k++] = a;
  }
  while (k > 0) openRestored(e, chain[--k]);
}

}  // namespace vexo::ui::detail
