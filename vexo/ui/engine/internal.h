// Private to the package: the node of one build pass, the build context that passes build
// into, the persistent per-element state and its generation-checked references, and the
// engine that runs frames for one window or offscreen host.
#pragma once

#include <any>
#include <array>
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <functional>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vexo/internal/scene/scene.h"
#include "vexo/internal/text/system.h"
#include "vexo/ui/engine/frame_stats.h"
#include "vexo/ui/engine/input_core.h"
#include "vexo/ui/engine/paint_fields.h"
#include "vexo/ui/engine/record_pool.h"
#include "vexo/ui/engine/scroll_core.h"
#include "vexo/ui/field_model.h"
#include "vexo/ui/host.h"
#include "vexo/ui/span.h"
#include "vexo/ui/transform.h"
#include "vexo/ui/transition.h"

namespace vexo::ui {
class Canvas;
struct ListState;
class Router;
}  // namespace vexo::ui

namespace vexo::ui::detail {

struct state;
struct buildContext;
struct editor;
struct listFrame;
struct rowBuild;
struct tableFit;
struct pathScratch;
class textInputAdapter;
struct svgScratch;
struct sharedLooks;
struct tooltips;
struct toastBoard;
struct menuState;
struct textSelect;
struct formBuild;
struct fieldParts;
struct toolbarList;
struct rowShapes;

// Element kinds.
inline constexpr uint8_t kindBox = 0, kindText = 1, kindImage = 2, kindTextField = 3,
                         kindIcon = 4;

// Behaviour bits of a node, copied into its state at commit.
enum : uint32_t {
  flagClicks = 0x1,
  flagFocusable = 0x2,
  flagTextField = 0x4,
  flagDragWindow = 0x8,
  flagScrollX = 0x10,
  flagScrollY = 0x20,
  flagClipX = 0x40,
  flagClipY = 0x80,
  flagAbsolute = 0x100,
  flagDisabled = 0x200,
  flagPointer = 0x400,
  flagPassThrough = 0x800,
  flagDrag = 0x1000,
  flagHover = 0x2000,
  flagNoFocusRing = 0x4000,
  flagFileDrop = 0x8000,
  flagContextMenu = 0x10000,
  flagSelectable = 0x20000,
  flagInvisible = 0x40000,
  flagDebug = 0x80000,
  flagToggle = 0x100000,
  flagChoosable = 0x200000,
  flagModal = 0x400000,
  flagTypeAhead = 0x800000,
  flagMenuButton = 0x1000000,
  flagKeepFocus = 0x2000000,
  flagDropTarget = 0x4000000,
  flagInert = 0x8000000,
  flagPage = 0x10000000,
  flagPageFocus = 0x20000000,
  flagDividers = 0x40000000,
  flagUnselectable = 0x80000000,
};

inline constexpr uint64_t rootID = 1;
inline constexpr uint64_t overlayID = 0x56D6D2F80FBDE250ull;

// The largest size or offset layout takes from outside; larger values are cut to it, so no
// sum of them overflows and no conversion to whole pixels goes out of range.
inline constexpr float maxLayoutSize = 1e7f;

// A size given by the element API.
inline constexpr uint8_t unitAuto = 0, unitPx = 1, unitPercent = 2;
struct length {
  float v = 0;
  uint8_t u = unitAuto;
  bool operator==(const length&) const = default;
};

// The records few elements set, each in a header of its own: the text style an element sets
// with its marks, its text caches and its inline runs (text_records.h), what accessibility
// reads of it (access_record.h), and a state's drags and drops (drag_drop_record.h).
struct textProps;
struct heldText;
struct inlineRec;
struct accessRec;
struct dragDropRec;

// The part of the resolved text style that shapes text, besides size and family: from the
// nearest element that sets each field. Strings point into the nodes of this pass.
struct textShape {
  int weight = 0;
  bool italic = false, fixedLine = false;
  float lineHeight = 0, spacing = 0, opticalScale = 0;
  Align align = AlignAuto;
  std::string_view features, lang;
};
// A platform drag's source.
struct dataSource {
  std::function<transfer::Data()> data;
  transfer::DragOptions options;
};

// A grid item's placement: 1-based start lines (0 automatic) and spans (0 one track, negative
// to the end of the explicit tracks).
struct gridCell {
  int16_t col = 0, row = 0, colSpan = 0, rowSpan = 0;
  bool operator==(const gridCell&) const = default;
};

// The layout inputs of a node. Plain values only: a node resets it by assignment.
// What a list row sets (its size, shrink and direction) comes first, after the node's marks of
// the words set, so that a row's setters and a reset touch one line of it. Whole words.
struct layoutStyle {
  length width, height;
  float grow = 0, shrink = 1;
  bool row = false, wrap = false, reverse = false, wrapReverse = false;
  uint8_t logical = 0;
  Align justify = AlignAuto, align = AlignAuto, self = AlignAuto, alignContent = AlignAuto,
        justifyItems = AlignAuto, justifySelf = AlignAuto;
  bool grid = false;
  float gapX = 0, gapY = 0;
  std::array<float, 4> pad{}, border{}, margin{};  // top, right, bottom, left
  std::array<length, 4> inset{};
  float aspect = 0;
  gridCell cell;
  length minW, minH, maxW, maxH, basis;
  bool operator==(const layoutStyle&) const = default;
};
static_assert(sizeof(layoutStyle) % 8 == 0);

// Per-pass measurement caches.
struct measure {
  float availW = 0, h = 0;
};
struct measured {
  std::array<measure, 4> measures{};
  std::array<float, 2> leaf{};
  std::array<float, 2> intr{};  // max-content, min-content
  uint8_t nmeasure = 0;
  bool leafOK = false;
  uint8_t intrOK = 0;
};

// What one element's last layout was computed from and what it gave, kept in its state: an
// unchanged subtree given the same size restores its layout instead of computing it. Its own
// inputs are kept as their hash, which the build made for the subtree hash, and what it inherits
// as the word its parent passed down; where it sits and a rich text's runs are kept as they are.
// What the checks read comes first, then what restoring reads.
struct alignas(64) layoutRecord {
  uint64_t layout = 0;  // the engine's layout run of the last check
  uint64_t gen = 0;     // the text system generation the record was last confirmed in
  // The hash of the whole subtree's inputs when every element in it was reusable.
  uint64_t subHash = 0;
  uint64_t own = 0;  // the hash of the element's own inputs (node::ownHash)
  uint64_t parent = 0;
  // What it inherits (font size, family, text shape), as the hash of the own inputs of every
  // element above it that sets some of them.
  uint64_t given = 0;
  int32_t index = 0;
  bool made = false;  // the element was laid out since the state was made
  bool ok = false;    // the inputs above are valid
  bool subOK = false;
  bool measuredOK = false;
  bool sized = false;  // w, h, defH, tl and the content size hold a computed layout
  bool boxed = false;  // it was laid out as part of the parent's recorded layout
  bool defH = false;
  // A list row whose children are all texts without states: subHash vouches for it, but it
  // has no children's records to restore from, so it takes the row shape kept under shapeKey.
  bool loose = false;
  std::string spans;  // a rich text's request key
  measured ms;
  float w = 0, h = 0;
  std::shared_ptr<const text::Layout> tl;
  double contentW = 0, contentH = 0;
  Rect box;  // its box relative to its parent, as the parent's layout left it
  uint64_t shapeKey = 0;  // the key of the row shape it last took or saved
};

// A state's layout record, held inside the state so that the layout reads it without another
// load: made on the first layout and read as absent until then, as a pointer to it would be.
class layoutSlot {
 public:
  explicit operator bool() const { return r_.made; }
  layoutRecord* get() { return r_.made ? &r_ : nullptr; }
  const layoutRecord* get() const { return r_.made ? &r_ : nullptr; }
  layoutRecord& operator*() { return r_; }
  const layoutRecord& operator*() const { return r_; }
  layoutRecord* operator->() { return &r_; }
  const layoutRecord* operator->() const { return &r_; }
  layoutRecord& make() {
    if (!r_.made) r_.made = true;
    return r_;
  }

 private:
  layoutRecord r_;
};

// The engine's working storage for grids, used as stacks by nested grids (kept by index);
// its items are declared with the flex layout's in layout_scratch.h.
struct flexItem;
struct flexLine;
struct gridItem;
struct contrib;
struct gridScratch {
  std::vector<gridItem> items;
  std::vector<uint8_t> occ;
  std::vector<contrib> cs;
  std::vector<float> f;
};

// Direction byte: bit 1 right to left, bit 2 set on this element itself.
inline constexpr uint8_t dirRTL = 1, dirOwn = 2;

// The id mixer, inline: every element's id and layout hash go through it.
inline uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}
// Layout reuse (layout_reuse.cpp): hashes the closed children's subtrees at build time, and
// marks an element and its ancestors for hashing again after a late change.
void sealChildren(node* n);
void unsealLayout(node* n);
// Restores (and places, once placed itself) the children of an element whose subtree the
// layout restored whole without looking inside; commit calls it on its way down.
void openRestored(engine& e, node* n);
uint64_t keyedID(uint64_t parent, const ElementKey& key);
uint64_t childID(uint64_t parent, uint8_t kind, int64_t n);

// The engine's handle arena record: handles match only while generation is the pass's.
struct elementOwner {
  engine* rt = nullptr;
  uint32_t generation = 0;
};

// A reference to a state that survives pruning safely: the slot's generation moves on when the
// state is recycled, so an old reference resolves to nothing.
struct stateRef {
  uint32_t slot = 0;
  uint32_t gen = 0;  // 0: no state
  bool operator==(const stateRef&) const = default;
};

// Naming and set facts for the accessibility tree, given by the element API and the widgets.
struct accessMarks {
  node* nameFrom = nullptr;  // the element of this pass whose name names this one
  int64_t setPos = 0, setSize = 0;  // position from 1 in a set of setSize; 0 none
  bool setGiven = false;            // set by PositionInSet, over a list row's own
  bool nameJoin = false;  // nameFrom's name goes in front of the own label
  bool choosesItems = false, chooseMany = false, search = false, segment = false,
       expandable = false;
  uint8_t sort = 0;  // 1 ascending, 2 descending
};

// What fewer elements set (extra_record.h), made on first use.
struct extraRec;

// Behaviour that widgets, overlays, scrollers and accessibility set on few elements, for
// commit, input and accessibility; made on first use, so that a plain element's passes never
// read or clear it.
struct behaviourRec {
  Theme* themed = nullptr;
  node* popover = nullptr;  // the element an attached element is placed next to
  uint8_t cursor = 0;       // Cursor value plus one; 0 none
  uint8_t checked = 0;
  bool ignoreInput = false, maximizeButton = false, highlighted = false;
  bool dismissed = false, takesText = false, noIME = false;
  const char* widget = nullptr;
  ScrollState* track = nullptr;  // bound by TrackScroll in this build
  node* followX = nullptr;  // the scroller whose horizontal offset this element follows
  float rowMinW = 0;
  bool hideScrollbars = false, groupSelects = false;
  Orientation focusGroup = 0;  // 0 none
  accessMarks am;
  std::array<float, 4> barInset{};
};

struct localValue {
  std::type_index type = typeid(void);
  std::shared_ptr<void> value;
};

// The plain fields of a state, apart from the ones that own storage, so that recycling a state
// assigns them from a blank copy at once. They go by who reads them in every frame: what every
// look-up reads and writes on the first cache line, what the commit of a plain element compares
// and writes on the next two (state.cpp checks where they fall).
struct stateFields {
  engine* rt = nullptr;
  stateRef self;
  uint64_t id = 0;
  uint64_t seen = 0;
  int pass = 0;
  int lookedPass = 0;
  uint64_t lookedSeen = 0;
  // The engine's list of live states, most recently looked up first (state.cpp).
  state* newer = nullptr;
  state* older = nullptr;

  // Committed: the scope, page, input facts, boxes and world transform of the last full frame.
  uint64_t scope = 0, page = 0, parent = 0;
  uint32_t flags = 0;
  bool rtl = false, ignoreInput = false, hideScrollbars = false, takesText = false,
       noIME = false;
  uint8_t cursor = 0;   // Cursor value plus one; 0 none
  uint8_t role = 0;
  uint8_t checked = 0;  // 0 none, 1 false, 2 true, 3 mixed
  // Whether the state holds what the lean commit leaves unwritten (commit.cpp): no clip,
  // anchor, tip, caret, text client, web view or copy handler. A blank state does; the full
  // commit, the only writer of those, clears it.
  bool plainCommit = true;
  bool clips = false;
  float x = 0, y = 0, w = 0, h = 0;
  // The visible box in window space (its corner, then the world and its size, to fill the two
  // lines), and the content box in layout space.
  float vx = 0, vy = 0;
  scene::Affine world;
  float vw = 0, vh = 0;
  float cx = 0, cy = 0, cw = 0, ch = 0;
  uint64_t anchor = 0;
  Rect clipRect;
  std::array<float, 4> clipRadii{};
  Rect caret;
  double contentW = 0, contentH = 0;
  std::array<float, 4> barInset{};
  float barWidth = 0;

  uint64_t born = 0;
  // The selectable box whose texts are selected together with this one's; 0 for none.
  uint64_t textScope = 0;

  // Scroll offsets, clamped at every layout; a move begun in frame moveFrame from start.
  float scrollX = 0, scrollY = 0, startX = 0, startY = 0;
  // Whether the scroll bars showed at the last paint; presses on them count only then.
  bool barsShown = false;
  uint64_t moveFrame = 0;
  // The bound ScrollState of the last adoption, and an expand (+1) or collapse (-1) request of
  // assistive technology.
  ScrollState* track = nullptr;
  int8_t expand = 0;

  // One-shot input, consumed by the pass that sees it.
  int64_t clicks = 0, rightClicks = 0, doubleClicks = 0;
  bool pressPending = false, released = false, dropped = false, hasDropped = false,
       dataDropped = false;
  float dragX = 0, dragY = 0;
  int64_t clickMods = 0;

  // Change notices of value inputs.
  bool changed = false, submitted = false, changeDelivered = false, submitDelivered = false,
       noticeQueued = false, typing = false;
  // When the last type-ahead character came.
  Time typedAt{};
  // A list row's press: it began on the row, and the list chose on it already.
  bool rowPressed = false, pressChose = false;

  // The list state this list element showed last (list.cpp).
  ListState* shownList = nullptr;
};

struct alignas(64) state : stateFields {
  // Value drags and drops, data targets and the copy handler (made on first use); every
  // look-up tests these two.
  sideRec<dragDropRec> dragDrop;
  std::shared_ptr<dataSource> source;
  // Text caches (created on first layout).
  std::unique_ptr<heldText> held;
  // The glyphs of the element's text as last painted (paint_text.cpp).
  std::unique_ptr<keptGlyphs> painted;
  std::unique_ptr<std::unordered_map<std::string, localValue>> locals;
  // A text field's or selectable text's editing model (field_model.h).
  std::unique_ptr<detail::editor> editor;
  // The committed text-input client, web view and tooltip, which every commit compares, and
  // the adapter the platform holds for the client.
  std::shared_ptr<platform::TextInputClient> textClient;
  std::shared_ptr<textInputAdapter> textAdapter;
  std::shared_ptr<surface::WebView> webView;
  std::string tip;
  // A text element's span list as last seen (spans_text.cpp).
  std::unique_ptr<spanCache> spans;
  // Layout reuse (layout_reuse.cpp).
  layoutSlot lay;
  // The running wheel glide, and the list while the container is a virtual list.
  std::shared_ptr<wheelGlide> wheel;
  std::shared_ptr<scrollList> list;
  // The vertical offset as a list reads it: unrounded while a scroll moved it last.
  double viewY() const { return list ? list->viewY(scrollY) : double(scrollY); }
  // Type-ahead: the characters typed so far.
  std::string typed;

  // A window point in the element's laid-out box; (0, 0) without an inverse.
  Point local(float px, float py) const;
  // A window-space displacement at a window point, in the element's space.
  Point vector(float px, float py, float dx, float dy) const;
  // Animated values by key (created on first use).
  std::unique_ptr<motionState> motion;
  std::unique_ptr<std::unordered_map<uint64_t, timelineState>> timelines;
  // The offscreen layer of an element painted through an effect, blur or kept layer.
  std::shared_ptr<Canvas> effectLayer;
  // A Draggable element's offset channels (created on first use).
  std::unique_ptr<dragRec> drg;
  // A pose's channels and the content transition's record (created on first use).
  std::unique_ptr<poseRec> pose;
  std::unique_ptr<contentRec> crec;

  // Out of line, where the records it owns are complete (text_records.h, drag_drop_record.h).
  state();
  ~state();
  state(const state&) = delete;
  state& operator=(const state&) = delete;

  // Clears everything but the slot identity, for reuse.
  void zero();

 private:
  // Clears what the state owns besides its layout record and text caches.
  void zeroOwned();
  // Clears the text caches that a text element holds.
  void zeroText();
};

// The plain fields of a node, apart from its layout style and the ones that own storage, so
// that a reset assigns them from a blank copy at once. What a frame's build, layout, commit and
// paint read of every element comes first; what few elements set is in the side records: a pass
// over a list's plain rows then reads fewer cache lines of each.
struct nodeFields {
  node* parent = nullptr;
  node* first = nullptr;
  node* last = nullptr;
  node* next = nullptr;
  state* st = nullptr;
  uint64_t id = 0;
  uint32_t flags = 0;
  int nchild = 0;
  int depth = 0;
  // Side by side: the layout hash reads the font size and the four bytes after it as one word.
  float fontSize = 0;
  uint8_t kind = kindBox;
  uint8_t dir = 0;
  bool hidden = false;
  uint8_t attach = 0;  // 0, or 1 + 15 x target anchor + own anchor
  // Layout reuse marks: 0x1 tracked, 0x2 reusable, 0x4 children unmarked, 0x8 restored whole
  // with its children not yet restored, 0x10 placed with its children not yet placed, 0x20 a
  // list row laid out from a shared shape, its measures kept and its children not yet placed,
  // 0x40 a loose row found unchanged (layoutRecord::loose).
  uint8_t lay = 0;
  // The hash of the subtree's layout inputs, sealed when the parent's children are closed
  // and unsealed (with the ancestors) when a handle reaches the element again.
  bool sealed = false;
  // A list row of loose elements only (layout_reuse.cpp): their count, found by this layout
  // run's check; 0 for any other row.
  uint8_t looseCount = 0;
  bool keyed = false;
  // Built without a state, which is made on first use (engine::stateOf): a list row's text or
  // plain box, shown for a frame or two by a jumping list, mostly never needs one.
  bool lateState = false;
  bool defH = false;  // the height was given from outside its content (percentages resolve)
  bool textColorSet = false;
  int32_t serial = 0;

  // Geometry: parent-relative during layout, window positions after it.
  float x = 0, y = 0, w = 0, h = 0;
  uint64_t layHash = 0;
  uint64_t shapeHash = 0;  // the same inputs without the elements' ids, valid while sealed
  uint64_t ownHash = 0;    // the element's own inputs, valid while sealed
  // What the layout of a list row reads and writes besides its box, on the next three lines.
  const std::string* useFamily = nullptr;  // the inherited font family, for text
  Color textColor;
  // A list row's list (list.cpp); its index is below.
  listFrame* rowOf = nullptr;
  double contentW = 0, contentH = 0;
  uint64_t laySeq = 0;
  measured ms;
  float scrollBase = 0;  // the part of the vertical offset a virtual list applied itself
  // A list element's pass record (list.cpp).
  listFrame* list = nullptr;
  textShape shape;  // resolved during layout

  // What the build writes of every element and the paint reads of boxes; what fewer elements
  // set is held out of line (behaviourRec, extraRec), so that a reset writes none of it.
  buildContext* c = nullptr;
  uint32_t epoch = 0;  // the arena generation of the pass, as handles hold it
  Color bg;
  // What every list row sets for accessibility: its role, and that it is item rowIndex + 1 of
  // rowCount (0 for an element that is no row).
  uint8_t role = 0;
  int rowIndex = 0, rowCount = 0;
  // The request key that layout asked for a rich text's spans in this pass.
  mutable const std::string* spansKey = nullptr;
};
static_assert(offsetof(nodeFields, kind) == offsetof(nodeFields, fontSize) + 4 &&
                  offsetof(nodeFields, attach) == offsetof(nodeFields, kind) + 3,
              "the layout hash reads the font size, kind, dir, hidden and attach as one word");

// The groups most elements leave unset (made on first use) and a rich text's spans, on the
// line of the paint record's mark: every pass tests whether an element has any, and marks on
// lines of their own would cost each pass more lines than the element's work.
struct nodeSides : paintFields {
  sideRec<textProps> ts;
  sideRec<accessRec> acc;
  sideRec<inlineRec> inl;
  sideRec<nodeMotion> mo;  // pose and content transition of this pass
  sideRec<extraRec> more;
  sideRec<behaviourRec> behave;
  std::vector<Span> spans;

  // Out of line (context.cpp), where the records are complete (text_records.h, access_record.h).
  nodeSides();
  ~nodeSides();
  nodeSides(const nodeSides&);
  nodeSides(nodeSides&&) noexcept;
  nodeSides& operator=(const nodeSides&);
  nodeSides& operator=(nodeSides&&) noexcept;
};

// One element of one build pass, from the arena. On whole cache lines: a pass over an element
// then reads no line that it shares with its neighbour.
struct alignas(64) node : nodeSides, nodeFields {
  // A text's string and layout next to the fields every pass reads.
  std::string text;
  std::shared_ptr<const text::Layout> tl;

 private:
  // Its marks before the words a list row sets, at its start, on the line of the text: a
  // row's setters, a reset and the layout hash then read no line of it besides.
  uint32_t lsWords = 0;
  layoutStyle style;
  static_assert((sizeof(layoutStyle) + 7) / 8 <= 32);

 public:
  // Read only when keyed.
  ElementKey key;

  void add(node* child);
  // The row setter (an unset cross alignment becomes centred) and the grow setter (an
  // automatic basis becomes 0 percent), for the constructors.
  void setRow();
  void setGrow(float f);
  // Sets the direction, mirroring the edges set as start or end here and in the descendants
  // that inherit it.
  void setDir(bool rtl, bool own);
  // Back to the initial values, keeping string storage.
  void reset();
  // Asks for the lines a reset writes, ahead of it: the plain fields, the text and the marks
  // of the layout style.
  [[gnu::always_inline]] void prefetchReset() const {
    const char* at = reinterpret_cast<const char*>(this);
    const char* end = reinterpret_cast<const char*>(&tl + 1);
    for (; at < end; at += 64) __builtin_prefetch(at, 1, 3);
    __builtin_prefetch(&lsWords, 1, 3);
  }

  const layoutStyle& ls() const { return style; }
  // A field of the layout style to write: its 8-byte words are marked as set, so that the
  // layout hashes and a reset clears only the words some setter wrote.
  template <typename T>
  T& editLs(T layoutStyle::*field) {
    T& f = style.*field;
    size_t at = size_t(reinterpret_cast<const char*>(&f) - reinterpret_cast<const char*>(&style));
    lsWords |= uint32_t((2ull << ((at + sizeof(T) - 1) / 8)) - (1ull << (at / 8)));
    return f;
  }
  // The words of the layout style set since the last reset; the others hold the blank style.
  uint32_t lsSet() const { return lsWords; }
};

// An element's position from 1 in a set and the set's size (0 and 0 for none): what
// PositionInSet or a widget gave, else a list row's.
inline std::pair<int64_t, int64_t> positionInSet(const node* n) {
  const accessMarks& m = n->behave->am;
  if (m.setGiven || m.setSize > 0) return {m.setPos, m.setSize};
  if (n->rowCount > 0) return {int64_t(n->rowIndex) + 1, n->rowCount};
  return {0, 0};
}

// joinChildInk's step for one child, also taken by a commit that joins each child as it goes.
[[gnu::always_inline]] inline void joinInk(node* n, const node* ch, bool& plain, bool& noCull) {
  plain = plain && ch->plainDraw;
  if (ch->noCull) noCull = true;
  if (ch->hidden || !ch->inkSet) return;
  n->ink[0] = std::min(n->ink[0], ch->ink[0]);
  n->ink[1] = std::min(n->ink[1], ch->ink[1]);
  n->ink[2] = std::max(n->ink[2], ch->ink[2]);
  n->ink[3] = std::max(n->ink[3], ch->ink[3]);
}

// The rest of setInk once the element's own ink is set: its shown children's ink joined in,
// and whether the subtree may be culled and drawn plainly.
inline void joinChildInk(node* n, bool plain, bool noCull) {
  for (const node* ch = n->first; ch; ch = ch->next) joinInk(n, ch, plain, noCull);
  n->noCull = noCull;
  n->plainDraw = plain && !noCull;
}

// The build context of one engine, reused for every pass.
struct buildContext {
  engine* rt = nullptr;
  node* parent = nullptr;
  node* root = nullptr;
  std::vector<std::unique_ptr<std::array<node, 32>>> chunks;
  int used = 0;
  int dirty = 0;
  Theme* theme = nullptr;
  Theme* window = nullptr;
  Time now{};
  float w = 0, h = 0;
  TitleBar titleBar;
  bool vibrancy = false;
  node* overlay = nullptr;
  ElementKey nextKey;
  std::source_location nextKeySite;  // where nextKey was given, for the duplicate-key message
  bool keySet = false;
  bool inert = false;
  uint8_t buttonStyle = 0;  // a ButtonStyle for the buttons built now
  std::vector<std::unique_ptr<std::array<node, 32>>> spare;
  int spareDirty = 0;

  node* alloc();
  void addChunk();
  void reset(Time now, float w, float h);
  void finish();
  // A plain box (one that no constructor gives behaviour) may be built without a state inside
  // a list row, as a text may.
  node* newElement(uint8_t kind, bool plainBox = false);
  // The key of the next element, given at site (none for the package's own keys).
  void pendKey(ElementKey key, std::source_location site = {});
  // A new element with the key given (a pending Context.Key is dropped, as a key set on it
  // would replace it).
  node* newKeyed(uint8_t kind, const ElementKey& key, std::source_location site = {});
  // A list row that asks for no behaviour of its own: built without a state, as a plain box
  // inside it is, until something inside it has one.
  node* newPlainRow(const ElementKey& key);
  node* overlayRoot();
  void rekey(node* n, const ElementKey& key, std::source_location site);
  void children(node* n, FuncRef fn);
};

// What Services reach the engine through: a weak reference to this record, whose engine pointer
// is cleared under the lock when the engine goes, so no call from another thread lands on a
// destroyed engine.
struct engineLife {
  std::mutex mu;
  engine* rt = nullptr;
  Host* host = nullptr;
  bool closed = false;
};

// The scope commit gives a focusable element.
struct focusScope {
  uint64_t modal = 0, anchor = 0, group = 0;
  bool operator==(const focusScope&) const = default;
};
struct focusGroupInfo {
  uint64_t id = 0;
  uint8_t orientation = 0;
  bool rtl = false;
  uint64_t checked = 0;
  bool selects = false;  // moving onto a member clicks it (radio groups, segments)
};

// States by element id: open addressing over a power-of-two table, probed linearly, and
// deletion that moves later entries back instead of leaving marks, so that a list jumping
// through rows replaces its row states without allocating or dividing.
class stateMap {
 public:
  using value_type = std::pair<uint64_t, state*>;
  template <typename M, typename V>
  class iter {
   public:
    iter(M* m, size_t i) : m_(m), i_(i) { skip(); }
    V& operator*() const { return m_->slots_[i_]; }
    V* operator->() const { return &m_->slots_[i_]; }
    iter& operator++() {
      ++i_;
      skip();
      return *this;
    }
    bool operator==(const iter& o) const { return i_ == o.i_; }

   private:
    friend class stateMap;
    // To the next full slot, a word of the bitmap at a time (the table is at most half full).
    void skip() {
      size_t n = m_->slots_.size();
      while (i_ < n) {
        uint64_t w = m_->full_[i_ >> 6] >> (i_ & 63);
        if (w != 0) {
          i_ += size_t(std::countr_zero(w));
          return;
        }
        i_ = (i_ | 63) + 1;
      }
    }
    M* m_;
    size_t i_;
  };
  using iterator = iter<stateMap, value_type>;
  using const_iterator = iter<const stateMap, const value_type>;

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, slots_.size()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, slots_.size()}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  iterator find(uint64_t id) { return {this, look(id)}; }
  const_iterator find(uint64_t id) const { return {this, look(id)}; }
  bool contains(uint64_t id) const { return look(id) != slots_.size(); }
  // The state of id, or null.
  state* get(uint64_t id) const {
    size_t i = look(id);
    return i == slots_.size() ? nullptr : slots_[i].second;
  }
  // The state of id, or null and the slot an insert of id takes while the map is unchanged.
  state* get(uint64_t id, size_t& at) const {
    at = slots_.size();
    if (slots_.empty()) return nullptr;
    size_t mask = slots_.size() - 1;
    for (size_t i = home(id);; i = (i + 1) & mask) {
      if (!full(i)) {
        at = i;
        return nullptr;
      }
      if (slots_[i].first == id) return slots_[i].second;
    }
  }
  // Inserts id, which get found missing, at the slot get gave: a look-up that makes the state
  // it missed probes once.
  void insertAt(size_t at, uint64_t id, state* st);
  std::pair<iterator, bool> try_emplace(uint64_t id, state* st);
  state*& operator[](uint64_t id) { return try_emplace(id, nullptr).first->second; }
  size_t erase(uint64_t id);
  void clear();
  // Empties the table, keeping its size, to be filled again with put: when most entries go at
  // once, that is cheaper than moving entries back over each hole.
  void dropAll() {
    std::fill(full_.begin(), full_.end(), 0);
    size_ = 0;
  }
  // Inserts id, absent and with room for it (after dropAll, at most as many as there were).
  void put(uint64_t id, state* st) {
    size_t mask = slots_.size() - 1;
    size_t i = home(id);
    while (full(i)) i = (i + 1) & mask;
    full_[i >> 6] |= uint64_t(1) << (i & 63);
    slots_[i] = {id, st};
    ++size_;
  }

 private:
  bool full(size_t i) const { return full_[i >> 6] >> (i & 63) & 1; }
  size_t home(uint64_t id) const { return size_t((id * 0x9E3779B97F4A7C15ull) >> shift_); }
  // The slot holding id; slots_.size() for none.
  size_t look(uint64_t id) const {
    if (size_ == 0) return slots_.size();
    size_t mask = slots_.size() - 1;
    for (size_t i = home(id);; i = (i + 1) & mask) {
      if (!full(i)) return slots_.size();
      if (slots_[i].first == id) return i;
    }
  }
  void grow();
  std::vector<value_type> slots_;
  std::vector<uint64_t> full_;
  size_t size_ = 0;
  int shift_ = 64;
};

// Holds states in slots whose generation moves on at every recycle.
class statePool {
 public:
  state* get(stateRef r) const {
    if (r.gen == 0 || r.slot >= slots_.size()) return nullptr;
    const slot& s = slots_[r.slot];
    return s.gen == r.gen && s.live ? s.st.get() : nullptr;
  }
  state* make() {
    if (free_.empty()) return makeNew();
    uint32_t i = free_.back();
    free_.pop_back();
    return take(i);
  }
  // Recycles: zeroes the state; keeps at most maxFree for reuse. Inline: a jumping list lets
  // a screenful go a frame.
  void release(state* st) {
    uint32_t i = st->self.slot;
    slots_[i].live = false;
    st->zero();
    st->self = {i, 0};
    if (free_.size() < maxFree) [[likely]] {
      free_.push_back(i);
      return;
    }
    drop(i);
  }
  size_t freeCount() const { return free_.size(); }
  static constexpr size_t maxFree = 256;

 private:
  // States are read by every pass, element after element: they live together in their pool,
  // as side records do.
  struct dropState {
    void operator()(state* st) const noexcept { recordPool<state>::drop(st); }
  };
  struct slot {
    std::unique_ptr<state, dropState> st;
    uint32_t gen = 0;
    bool live = false;
  };
  state* makeNew();
  // Lets the state of slot i go for good.
  void drop(uint32_t i);
  state* take(uint32_t i) {
    slot& s = slots_[i];
    if (++s.gen == 0) s.gen = 1;  // 0 stays the mark of no state
    s.live = true;
    s.st->self = {i, s.gen};
    return s.st.get();
  }
  std::vector<slot> slots_;
  std::vector<uint32_t> free_;   // slots with a zeroed state ready
  std::vector<uint32_t> holes_;  // slots whose state was let go
};

// The parts of the last full paint (repaint_parts.h) and the web views this frame
// (web_places.h), which only their own sources read.
struct paintPart;
struct webPlace;

class engine {
 public:
  engine(ViewFunc view, Host* host, text::System* txt);
  ~engine();

  // Frame loop.
  void surfaceFrame();
  void runFrame();
  void repaintFrame(float w, float h, float s);
  bool holdFrame();
  void requestFrame();
  void repaintNow();
  void scheduleAt(Time t);
  void armTimer();
  void next();
  void pace(float rate);
  bool paceSkips();
  Time now() const;
  Time frameTime();
  void endPass();
  void close();
  void endFrame();
  Theme& defaultTheme();
  void themeChanged();
  Preferences preferences();
  // A surface event; for a key-down, whether the UI took the key.
  bool surfaceEvent(const platform::SurfaceEvent& ev);
  // Web-view placement (webview.cpp).
  void webViewTabOut(const std::shared_ptr<surface::WebView>& view, bool backwards);
  // Zoom (zoom.cpp): the content zoom, clamped to [minZoom, maxZoom]; sizes and rectangles
  // that cross to the host are converted with it.
  static constexpr float minZoom = 0.25f, maxZoom = 5;
  float zoom() const;
  bool zoomed() const;
  void setZoom(float z);
  Host::Size size();
  std::pair<int64_t, int64_t> pixels(float w, float h, float s);
  ui::TitleBar titleBar();
  WebViewPlacements windowWebViews(WebViewPlacements list);
  // Frame statistics (frame_stats.cpp); none unless switched on.
  std::unique_ptr<frameStats> stats;
  // Paints, making room in the glyph atlas up to twice when it ran full.
  void paintRetrying();
  bool atlasFullTold = false;
  bool maskPagesTold = false;
  // Web views this frame (webview.cpp).
  void placeWebViews();
  WebViewPlacements webViewPlacements();
  void noteWebView(node* n, bool inert, Rect clip);
  std::vector<base::RectD> covers(const webPlace& p);
  void webViewPress(int64_t button, float x, float y);
  std::vector<webPlace> webPlaces;
  WebViewPlacements webOut;
  bool webShown = false;

  // Input (input.cpp, input_keys.cpp, input_actions.cpp).
  void pointerDown(int64_t button, platform::Modifiers mods, int64_t clicks);
  void endDown();
  void pointerUp(int64_t button, int64_t clicks);
  void pointerMove(float x, float y);
  void cancelPress();
  void appendHitChain(std::vector<uint64_t>& out, float x, float y);
  bool setHover(std::vector<uint64_t>& chain);
  void rehover();
  void modsChanged(platform::Modifiers m);
  bool deliver(uint64_t id, InputEvent ev);
  bool keyDownPhysical(platform::Modifiers mods, platform::Key key, platform::Key physical,
                       bool repeat);
  void keyUp(platform::Modifiers mods, platform::Key key, platform::Key physical);
  bool claimed(platform::Modifiers mods, platform::Key key, bool window);
  // Registers a shortcut for this pass; whether a key delivered to it waits to be used.
  bool shortcut(uint64_t id, platform::Modifiers mods, platform::Key key, bool overlay,
                int32_t serial);
  std::vector<uint64_t> focusChain() const;
  void routeKeys();
  void settleKeys();
  bool typeAhead(state& st, platform::Modifiers mods, platform::Key key);
  void moveFocus(bool back);
  // Focus (focus.cpp).
  const focusGroupInfo* groupOf(uint64_t group) const;
  bool tabStop(uint64_t id) const;
  bool groupKey(platform::Modifiers mods, platform::Key key);
  void setFocus(uint64_t id);
  void applyFocusRequests();
  void applyFocusBindings();
  void noteGroups();
  void closeFocus();
  void beginInputFrame();
  void beginInputPass();
  void runNoticeActions();
  void runActions();
  void commitInput();
  void endInputFrame();
  // Text, compositions and edit commands to the focused target, and what the platform's input
  // method is told about it (text_input.cpp).
  void routeEdit(editEvent ev);
  bool commandEnabled(std::string_view name);
  void updateTextInput();
  // At commit: takes over the node's text-input client; a new client retires the old adapter.
  void adoptTextClient(const node* n, state* st);
  void releaseTextAdapter(state* st);
  // Focus leaves the focused element for id: an open composition there is committed now,
  // once, before its value step would drop it.
  void focusLeaves(uint64_t id);
  struct imeLink {
    platform::TextInputState state;  // as last sent
    int64_t base = 0;
    bool closed = false;
  } ime;
  // Value controls (value.cpp).
  void endBuild();
  void finalizeInputs(bool final);
  void markChanged(state* st);
  void markSubmitted(state* st);

  // States.
  std::pair<state*, bool> lookState(uint64_t id);
  state* stateFor(uint64_t id) { return lookState(id).first; }
  // The element's state, made now for one built without it.
  state* stateOf(node* n) {
    if (n->st == nullptr && n->lateState) {
      n->st = lookState(n->id).first;
      if (node* p = n->parent; p && p->lateState && p->st == nullptr) rowStateAbove(p);
    }
    return n->st;
  }
  // An element inside a list row built without a state has one now: so has the row, which
  // finds the row of the focused element and is the parent the states inside it record.
  void rowStateAbove(node* n);
  state* existing(uint64_t id) const;
  void forget(state* st);  // deletes from the map and recycles
  void prune();
  // Live states, the states of this pass leading the list in the order of their first look-up
  // and those it did not see trailing it, so that the end of a pass and prune walk only their
  // part. passTail is the last state of this pass's run (checked on use): a pass that looks up
  // the states of the last in the same order finds each where it belongs and moves none.
  state* newest = nullptr;
  state* oldest = nullptr;
  state* passTail = nullptr;
  void joinPass(state* st);
  void toBack(state* st);
  void unlink(state* st);
  void duplicateKey(uint64_t id, const ElementKey& key, std::source_location site);

  void layout(node* root, float w, float h);
  // Seams of the later layers.
  void commit(node* root, float w, float h);
  void paint();

  // Commit (commit.cpp).
  void commitNode(node* n, bool parentInvisible, Rect clip);
  void commitElement(node* n, bool parentInvisible, Rect clip);
  void commitMoved(node* n, bool parentInvisible, Rect clip);
  // Plain elements take the lean way (commitNode); the tests turn it off to compare.
  bool leanCommit = true;
  void commitChildren(node* n, bool invisible, Rect clip);
  void noteFocusable(node* n, bool ignored);
  focusScope enterScope(node* n);
  void arrangeFocus();
  void placePopovers();
  void updateCursor();
  bool overScrollbar(uint64_t id);
  // Hit test of a committed box through the world transform and the ancestors' clips.
  bool contains(const state& st, Rect r, float px, float py);
  // The hovered chain, topmost first, from the hits of the last commit.
  std::vector<uint64_t> hoverChain(float px, float py);

  std::vector<uint64_t> focusOrder;
  std::vector<focusScope> focusScopes;
  focusScope commitScope;
  uint64_t commitPage = 0;
  bool commitHidden = false;
  uint64_t modal = 0, modalLayer = 0;
  std::vector<focusGroupInfo> groups;
  Rect maxButton, sentMaxButton;
  uint8_t cursor = 0;  // the cursor sent to the host
  bool cursorSent = false;
  std::vector<uint64_t> hover;
  uint64_t scrollDrag = 0;
  scrollCore scr;  // glides, touch pan, thumb and value drags (scroll_core.h)

  // Context services (context.cpp).
  std::shared_ptr<engineLife> life;
  std::vector<Toast> toasts;
  std::vector<uint64_t> toastStamps;
  uint64_t toastCounter = 0;
  uint64_t instantFrame = 0;
  platform::Modifiers mods = 0;
  bool focusVisible = false;
  uint64_t dropOver = 0;  // the element a file drag is over
  float dropX = 0, dropY = 0;

  ViewFunc view;
  Host* host = nullptr;
  text::System* text = nullptr;
  buildContext c;
  std::unique_ptr<Context> pub;
  elementOwner* arena = nullptr;
  uint64_t epoch = 0;
  bool handleChecks = false;
  bool strict = false;
  bool devTools = false;  // the window allows developer tools

  // Two scenes in turn: the next frame is painted into one while the other may still be
  // drawn aside.
  std::array<scene::Scene, 2> scenes;
  scene::Scene* scene = &scenes[0];
  // The scene last handed to the host.
  const scene::Scene* presented = nullptr;
  float contentZoom = 0;
  bool zoomChanged = false;
  int building = 0;

  stateMap states;
  statePool pool;
  std::vector<state*> pruneScratch;  // prune's list of states to let go
  std::unordered_set<uint64_t> kept;
  std::vector<stateRef> notices, typedInputs;

  uint64_t frame = 0;
  int pass = 0;
  std::shared_ptr<svgScratch> svgs;  // icon raster scratch and the picture cache
  std::shared_ptr<sharedLooks> looks;  // shared kept layers (effect.cpp), made on first use
  struct hit {
    stateRef st;
    Rect r;
    uint32_t flags = 0;
  };
  std::vector<hit> hits;
  std::vector<uint64_t> clickLater;
  uint64_t focused = 0;
  // The selection scope that holds the window's text selection; 0 for none; the selection's
  // points and the collected texts (text_select.h), made on first use.
  uint64_t textScope = 0;
  std::shared_ptr<textSelect> select;
  std::map<uint64_t, uint64_t> openers;
  uint64_t pressed = 0;
  std::vector<uint64_t> downs;
  float pointerX = 0, pointerY = 0;
  bool pointerIn = false;

  std::unique_ptr<std::unordered_set<uint64_t>> dupKeys;
  std::deque<std::string> warnings;
  const base::Clock* clock = nullptr;
  Time frameAt{};

  // Flex working storage, stacks shared by nested layouts (kept by index).
  std::vector<flexItem> flexItems;
  std::vector<flexLine> flexLines;
  gridScratch grid;
  uint64_t laySeq = 0, computed = 0;
  text::Params textRequest;
  // Layout reuse: runs so far, the text generation of the last one, and a switch that turns
  // reuse and the per-element text caches off. textLayouts counts layouts asked of the text
  // system.
  uint64_t layouts = 0, layGen = 0, textLayouts = 0;
  bool layGenOK = false, noLayoutCache = false;
  // List rows laid out lately, by their content, for new rows that look the same (made on
  // first use).
  std::shared_ptr<rowShapes> shapes;
  // The glyphs textForeground keeps for a text without a state: only to fill the shared ones.
  keptGlyphs unheldGlyphs;
  // Elements to scroll into view after the layout, with the pass that asked.
  std::vector<std::pair<uint64_t, int>> reveal;

  bool consumed = false;
  inputCore in;
  bool animating = false, repainting = false, redraw = false, held = false, input = false;
  Time repaintAt{};
  Host::Size painted{-1, -1, -1};
  uint64_t gen = 0;
  float repaintRate = 0;
  bool repaintFull = false;
  int paceEvery = 1;
  float paceRate = 0;
  Time pacedAt{}, pacedNext{};
  Time repaintDue{};
  std::mutex wakeMu;
  Time wakeAt{};
  bool closed = false, closing = false, inFrame = false;
  bool dark = false, darkKnown = false;
  Preferences prefs;
  bool prefsKnown = false;
  Theme theme, passTheme;
  bool themeOK = false;
  std::string lang;
  bool collect = false;
  std::vector<std::string> labels;
  std::vector<std::string> announcements;
  int passes = 0;  // of the last full frame
  uint64_t paints = 0;
  // The window's one painter, reset by every paint, and whether a frame was asked for outside
  // a custom drawing (the next frame then paints everything).
  Painter painter;
  bool untracked = false;
  // The requests of the last 8 rich texts that painters and the Context measured or drew,
  // replaced oldest first (spans_text.cpp).
  struct measuredText {
    bool present = false;
    std::vector<Span> spans;
    text::Params request;
  };
  std::array<measuredText, 8> measured;
  size_t nextMeasured = 0;
  const text::Params& richParams(const Theme& th, float width, const std::vector<Span>& spans);
  // Repaint without rebuild (repaint.cpp): the parts of the last full paint, the scene's side
  // data and the atlas generations it left, transient atlas uses inside and outside the
  // parts, the spare op list of the splice, and a count of repaints from parts.
  std::vector<paintPart> drawn;
  size_t partsBase = 0;
  std::array<uint64_t, 2> atlases{};
  uint64_t partTransient = 0, paintTransient = 0;
  bool transient = false;
  // The text frame as the last paint left it.
  text::FrameState afterPaint;
  std::vector<scene::Op> partOps;
  uint64_t partPaints = 0;
  Painter partScratch;  // the painter's state before a draw call, kept if the call asks
  size_t sceneData() const;
  std::array<uint64_t, 2> atlasGenerations() const;
  void beginParts(uint64_t transientUses);
  void endParts();
  // Repaints only the parts into the last scene; false when a full paint is needed.
  bool repaintParts();
  // Elements moved after commit: their ink bounds cannot be trusted for culling.
  bool inkStale = false;
  // Layout transitions and posed elements.
  transitions trans;
  // Path drawing scratch, made on first use.
  std::shared_ptr<pathScratch> paths;
  // Which tooltip shows (tooltip.cpp), made on first use.
  std::shared_ptr<tooltips> tips;
  // The toasts' clocks and pause (toast.cpp), made on first use.
  std::shared_ptr<toastBoard> toastTimes;
  // Native menu requests, the menu to show and the choice to replay (menu.cpp).
  std::shared_ptr<menuState> menu;
  // The list row whose builder runs (list.cpp).
  const rowBuild* currentRow = nullptr;
  // Installed by the first list built (list.cpp): the context-menu pick over the hit chain at
  // a window point, and the drag-selection scroll at the start of a frame. A table builder may
  // install what a click at a point in a row's cells does and whether the point lies in the
  // chosen cell block.
  std::function<void(engine&, const std::vector<uint64_t>&, float, float)> listMenu;
  std::function<void(engine&)> listDrag;
  std::function<void(listFrame&, int, Point)> cellClick;
  std::function<bool(const listFrame&, int, Point)> cellInBlock;
  // The router whose page is being built, and the pass whose first router took the window's
  // navigation keys (router.cpp).
  Router* currentRouter = nullptr;
  uint64_t routerKeysFrame = 0;
  int routerKeysPass = -1;
};

// The engine's current owner record, replaced when the pass counter's low half wraps.
elementOwner* newOwner(engine* rt);

// A handle to n (the zero Element for nodes that are not of the arena).
inline Element wrapElement(node* n) {
  if (n == nullptr || n->c == nullptr || n->c->rt == nullptr || n->serial <= 0) return {};
  return {n->c->rt->arena, uint32_t(n->serial - 1), uint32_t(n->epoch)};
}

// A value control's constructor: the build depth is raised while build makes the element, and
// the controls registered meanwhile are applied as it returns.
template <typename Build>
Element buildControl(Context& c, Build&& build) {
  if (!c.Valid()) return {};
  engine& e = *c.runtime();
  ++e.building;
  node* n = build(e);
  e.endBuild();
  return wrapElement(n);
}

// Element::resolve for a handle of the running pass whose element is not sealed, inline for
// the setters; any other handle goes through resolve. An element built without a state is left
// without one: for setters of layout and text style only.
inline node* resolveElement(const Element& el) {
  if (elementOwner* o = el.owner) {
    engine* e = o->rt;
    if (e != nullptr && el.gen == o->generation && e->inFrame && int(el.slot) < e->c.used) {
      node* n = &(*e->c.chunks[el.slot / 32])[el.slot % 32];
      if (!n->sealed) return n;
    }
  }
  return el.resolveStateless();
}

// The element facade: resolve, apply, hand back a fresh handle (the zero Element when the
// handle resolves to nothing). withInputs leaves an element built without a state without one,
// for the setters of text style, which never need it; withNode makes it.
template <typename F>
Element withInputs(const Element& el, F&& f) {
  node* n = resolveElement(el);
  if (n == nullptr) return {};
  f(*n);
  return wrapElement(n);
}
template <typename F>
Element withNode(const Element& el, F&& f) {
  return withInputs(el, [&](node& n) {
    n.c->rt->stateOf(&n);
    f(n);
  });
}

// A control's constructor scope: the value inputs that body registers apply as it closes.
template <typename Body>
Element controlScope(Context& c, Body&& body) {
  if (!c.Valid()) return {};
  engine& e = *c.runtime();
  ++e.building;
  Element el = body(e);
  e.endBuild();
  return el;
}

// Whether the node or one of its ancestors is disabled.
inline bool disabledUp(const node* n) {
  for (; n != nullptr; n = n->parent) {
    if (n->flags & flagDisabled) return true;
  }
  return false;
}

}  // namespace vexo::ui::detail
