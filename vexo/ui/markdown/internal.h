// Package-private parts of the Markdown view: the span builder and its results, the per-view
// state with its caches, and the code and table states.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vexo/ui/editor/lexer.h"
#include "vexo/ui/editor/token.h"
#include "vexo/ui/markdown/code.h"
#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/theme.h"
#include "vexo/ui/markdown/view.h"
#include "vexo/transfer/data.h"
#include "vexo/ui/api.h"
#include "vexo/ui/span.h"

namespace vexo::ui::markdown::detail {

namespace md = parser;

// The style handed down the inline tree; the view passes a base style per block.
struct spanStyle {
  int64_t weight = 0;
  bool italic = false;
  bool strike = false;
  bool underline = false;
  bool code = false;
  bool sub = false;  // size x 0.75: sub- and superscript, small text, footnote references
  bool mark = false;
  ui::Color color;   // alpha 0: none
  float size = 0;    // 0: the theme's FontSize
  std::string font;  // empty: the theme's Font
  bool inLink = false;
  bool operator==(const spanStyle&) const = default;
};

// Spans of one link role: -1 text outside links; 0 or more the link inline's index; -2 or
// less a footnote reference whose inline index is -(link + 2).
struct piece {
  int64_t link = -1;
  std::vector<Span> spans;
};

// Where a span came from: its first code point in the block's rendered text, its source range,
// and whether text and source match byte for byte.
struct runMark {
  int64_t rune = 0;
  int64_t src = 0;
  int64_t end = 0;
  bool exact = false;
};

struct mathObject {
  int64_t rune = 0;
  int64_t src = 0;
  int64_t end = 0;
  std::function<void(Painter&, Rect)> draw;
};

// The built inline content of one block.
struct para {
  std::vector<piece> pieces;
  std::vector<runMark> marks;
  std::vector<mathObject> objects;
  int64_t runes = 0;
  bool fading = false;
  float width = 0;  // natural one-line width, measured on demand by tables
  bool measured = false;

  // The source byte offset of rendered code point pos; with after, a position at the start of a
  // run stays tight against the text before it.
  int64_t sourceAt(std::string_view src, int64_t pos, bool after) const;
};

struct paraCache {
  int64_t start = 0;
  int64_t end = 0;
  md::Kind kind = md::KindRoot;
  uint32_t rev = 0;
  spanStyle base;
  bool ok = false;
  para p;
};

using fadeFunc = std::function<float(int64_t)>;

// A block whose source is longer than this is shown as plain text in the base style: styled
// spans cost several times the text they show.
inline constexpr int64_t PlainParagraphBytes = int64_t{1} << 20;

// Turns the inline nodes of one block into styled spans grouped into pieces.
struct spanBuilder {
  md::Document* d = nullptr;
  const Theme* th = nullptr;
  int64_t block = 0;
  std::span<const md::Inline> in;
  para* p = nullptr;
  detail::piece* cur = nullptr;
  fadeFunc fade;
  spanStyle style;
  std::vector<std::string> html;  // open inline HTML tags, oldest first
  std::function<int(std::string_view)> notes;
  int64_t linkIndex = -1;
  std::function<std::pair<InlineObject, bool>(const std::string&, float)> math;

  void build(para& target, const spanStyle& base);
  // The block as one span of its text, as written: past PlainParagraphBytes, or when the
  // memory for its spans could not be had.
  void buildPlain(para& target, const spanStyle& base);
  void inlines(int64_t first, int64_t end, const spanStyle& st);
  void add(std::string_view text, int64_t src, int64_t end, bool exact, int64_t link,
           const spanStyle& st);
  void addAligned(std::string_view text, int64_t src, int64_t end, int64_t link,
                  const spanStyle& st);
  void addSpan(std::string_view text, int64_t src, int64_t end, bool exact, int64_t link,
               float opacity, const spanStyle& st);
  void startPiece(int64_t link);
  spanStyle htmlStyle(spanStyle st) const;
  bool inlineHTML(const md::Inline& n);
  bool mathObject(const md::Inline& n, int64_t link, const spanStyle& st);

 private:
  bool leaf(int64_t i, const spanStyle& st);
};

// The byte length of the character reference at off in s when its decoded text starts rest,
// else 0.
int64_t entityAt(std::string_view s, int64_t off, std::string_view rest);
// Whether the top-level inlines are pictures with only white space and breaks between them.
bool imagesOnly(std::span<const md::Inline> in);
// Whether the view may open a link's destination itself.
bool linkAllowed(std::string_view dest, bool inRouter);

struct codeChunk {
  std::vector<Span> spans;
  int64_t n = 0;
  bool ok = false;
};

// The cached highlighting of one code block.
struct codeState {
  std::string lang;
  std::shared_ptr<const vexo::editor::Tokenizer> tok;  // none: plain text
  std::vector<std::string> lines;
  std::vector<uint64_t> ends;
  std::vector<std::vector<vexo::editor::Token>> toks;
  std::vector<codeChunk> chunks;
  std::string text;  // the block's whole text when last brought up to date
  std::optional<std::chrono::nanoseconds> copiedAt;  // frame time of the last copy
  int64_t lexed = 0;  // lines lexed over the state's life, for tests
  int64_t built = 0;  // chunks built over the state's life, for tests
};

// Whether the copy button shows its copied state at the frame time now.
bool showsCopied(const codeState& cs, std::chrono::nanoseconds now);

// One picture by URL: loading (done false), loaded (src set) or failed (done, no src). The
// loading task writes it under mu; the UI thread reads it under mu.
struct imageEntry {
  std::mutex mu;
  std::shared_ptr<const ImageSource> src;
  int64_t bytes = 0;  // decoded size, counted against the cache's bound
  bool done = false;
};

// The pictures of one Options record, least recently used first out past either bound. Entries
// asked for in the current frame stay, so a page of more pictures than the bound does not load
// them again every frame.
struct imageCache {
  static constexpr size_t maxEntries = 256;
  static constexpr int64_t maxBytes = int64_t(256) << 20;
  struct slot {
    std::string url;
    std::shared_ptr<imageEntry> e;
    std::chrono::nanoseconds used{};
  };
  std::mutex mu;
  std::list<slot> lru;  // most recently used first
  std::unordered_map<std::string, std::list<slot>::iterator> byURL;

  // The entry for url, and whether this call made it (the caller then starts its load).
  std::pair<std::shared_ptr<imageEntry>, bool> get(const std::string& url, std::chrono::nanoseconds now);
  // Forgets url's entry (a load that could not be started), so a later frame tries again.
  void drop(const std::string& url);
};

// The picture for url as far as it has arrived; starts its load on first use.
std::shared_ptr<const ImageSource> loadImage(Context& c, const Options& o, const std::string& url);

// The streaming reveal of one view (reveal.cpp).
struct revealMark {
  int64_t at = 0;                 // source offset where a stretch shown in one step begins
  std::chrono::nanoseconds t{0};  // frame time it was shown
};

struct revealState {
  bool revealing = false;
  std::string src;   // the full source of the latest step
  int64_t shown = 0; // bytes of src visible
  double carry = 0;  // fraction of a byte owed to the next step
  std::chrono::nanoseconds last{0};
  std::vector<revealMark> marks;  // stretches still fading, oldest first
  bool same = false;  // the latest step was given the source of the one before, shown whole

  // The bytes to show at frame time now, and whether the reveal still lags behind.
  std::pair<int64_t, bool> step(std::chrono::nanoseconds now, std::string_view source, bool streaming, const Reveal& r);
  // The opacity of each source offset at now; none when nothing fades.
  fadeFunc fadeAt(std::chrono::nanoseconds now, bool reduceMotion, const Reveal& r);
  bool fading() const { return !marks.empty(); }
};

// pos moved forward to the end of its unit, never past limit, on a code-point boundary.
int64_t snap(std::string_view s, int64_t pos, int64_t limit, RevealUnit unit);
// The end of the next complete sentence, line or paragraph from pos before limit; -1 when none.
int64_t unitEnd(std::string_view s, int64_t pos, int64_t limit, RevealUnit unit);

struct tableState {
  std::vector<float> widths;
};

// A text element built this frame and the block it shows: line -1 a whole paragraph or
// heading, 0 a block shown as one plain text, other values code lines.
struct elemInfo {
  uint64_t id = 0;
  int64_t block = 0;
  int64_t line = 0;
};

// Containers nested deeper than this show their leaf blocks flat, so hostile nesting neither
// overflows the stack nor builds an element tree as deep as the document.
inline constexpr int maxNesting = 32;

// One top-level block of a view that builds only what its viewport needs (viewport.cpp): a
// child of the root, or the footnote section (block -1) after them.
struct topItem {
  int64_t block = 0;
  int64_t start = 0, end = 0;  // the block's source range
  uint64_t key = 0;   // content identity: the kind and the source bytes
  uint8_t kind = 0;   // the estimate's class: the block kind, or notesClass
  float space = 0;    // the space above it
  float units = 0;    // its size for the estimate: source lines, and bytes over 80
  float h = 0;        // measured height, else the estimate
  bool measured = false;
};

// A measured height by content key, with what the estimates learn from it.
struct measuredHeight {
  float h = 0;
  float units = 0;
  uint8_t kind = 0;
};

struct viewportState {
  static constexpr uint8_t notesClass = 31;
  std::vector<topItem> items;
  std::vector<double> tops;  // model top of each item's border box; the last entry the total
  bool stale = true;         // items no longer match the document or the theme
  std::unordered_map<uint64_t, measuredHeight> heights;
  std::array<double, 32> sumH{}, sumUnits{};  // measured heights and units by estimate class
  float width = -1;          // the width heights were measured at
  bool wrapCode = false;     // and WrapCode
  // The item kept in place: its index, key and layout top in the last build. Layout tops are
  // model tops plus drift, the estimates' error above the anchor, which is taken into the
  // scroll offset only at the top of the document or when the space above runs out.
  int64_t anchor = -1;
  uint64_t anchorKey = 0;
  double anchorY = 0;
  double drift = 0;
  // The part of the view the container showed at the last paint (from the view's top), and the
  // scroll offset then; before a paint, the window's height from the top.
  bool seen = false;
  float seenTop = 0, seenH = 0, seenY = 0;
  int64_t first = 0, last = -1;  // the items built in the last build
  // With exact heights over more unmeasured text than one build takes: the items built out of
  // the flow in the last build to be measured, by index and key.
  std::vector<std::pair<int64_t, uint64_t>> measuring;
  size_t kept = 0;  // source bytes unchanged since the items were made

  // Drops every measurement (the theme, the width or the code wrapping changed).
  void forgetHeights() {
    heights.clear();
    sumH.fill(0);
    sumUnits.fill(0);
    stale = true;
  }
};

// The code blocks' button texts in one locale: every block of every frame shows them.
struct codeLabels {
  std::string locale;
  bool ok = false;
  std::string copyCode, copy, copied;
};

struct viewState {
  const Options* o = nullptr;
  std::unique_ptr<md::Document> doc;
  md::Extensions ext = 0;
  ui::Theme uiTh;
  std::shared_ptr<Theme> def;
  Theme th;
  std::vector<paraCache> paras;      // by block
  std::vector<paraCache> cellParas;  // by cell id, from md::CellIds
  std::vector<elemInfo> elems;
  std::unordered_map<int64_t, codeState> codes;
  std::unordered_map<int64_t, tableState> tables;
  int64_t scrollTo = -1;
  std::string anchor;
  uint64_t anchorVersion = 0;
  std::unordered_map<std::string, int> notes;
  spanBuilder sb;
  revealState reveal;
  fadeFunc fade;
  int64_t paraBuilds = 0;  // span builds over the view's life, for tests
  codeLabels labels;
  viewportState vp;

  void build(Context& c, Element root, std::string_view source, const Options* opts, bool streaming);
  void theme(Context& c);
  // Selection, copy, "Copy as Markdown" and its shortcut on the root.
  void selection(Context& c, Element root);
  void forget();
  void note(uint64_t id, int64_t block, int64_t line);
  void blocks(Context& c, int64_t parent, bool tight, const spanStyle& base, int depth);
  // The space above block b in a walk: none for the first; after a heading of level
  // prevHeading (0 none) its Bottom; before a heading at least its Top.
  float spaceAbove(const md::Block& b, bool first, bool tight, int64_t prevHeading) const;
  // One child of a walk: built, faded in, spaced, and scrolled to when asked.
  Element child(Context& c, int64_t i, const spanStyle& base, int depth, float space);
  // The root's children when the host gives its scroll state (viewport.cpp); the blocks of
  // selFrom and selTo (-1 none), the selection's ends, and those between stay built.
  void viewport(Context& c, Element root, int64_t selFrom, int64_t selTo);
  void viewportItems();
  void viewportTops();
  void viewportMeasure(topItem& it, float h);
  int64_t viewportItemOf(int64_t block) const;
  int64_t viewportItemAt(double y) const;
  Element block(Context& c, int64_t i, const spanStyle& base, int depth);
  Element defaultBlock(Context& c, int64_t i, const spanStyle& base, int depth);
  // The children of a container one level deeper, or flat past the nesting limit.
  void nested(Context& c, int64_t parent, bool tight, const spanStyle& base, int depth);
  void flat(Context& c, int64_t parent, const spanStyle& base);
  // A 1 px line in the rule colour across the parent.
  Element rule(Context& c, float above, float below);
  Element paragraph(Context& c, int64_t i, const spanStyle& base);
  para& paraOf(int64_t i, const spanStyle& base);
  // The cached build of block or cell i, null when there is none.
  const paraCache* cachedPara(int64_t i) const;
  void pieceElement(Context& c, int64_t block, const detail::piece& pc);
  void link(Context& c, const md::Inline& l, Element content);
  void fadeIn(Element e, int64_t i);
  int64_t headingNamed(std::string_view name);
  // Lists and footnotes.
  Element list(Context& c, int64_t i, const spanStyle& base, int depth);
  Element marker(Context& c, const md::Block& list, const md::Block& item, int64_t number,
                 int depth, float w);
  void numberNotes();
  int noteNumber(std::string_view label) const;
  void footnotes(Context& c);
  int64_t countChildren(int64_t i) const;
  // Pictures of an images-only paragraph.
  Element images(Context& c, int64_t i);
  // Tables.
  Element table(Context& c, int64_t i, const spanStyle& base);
  // Copying a selection (copy.cpp).
  std::pair<elemInfo, bool> elem(uint64_t id) const;
  std::string separator(const elemInfo& prev, const elemInfo& cur) const;
  void writeText(std::string& out, const elemInfo& r, const SelectedText& t) const;
  std::string copyText(const std::vector<SelectedText>& sel) const;
  int64_t srcAt(const elemInfo& r, int64_t pos, bool atEnd) const;
  std::string openAt(int64_t block, int64_t x);
  std::string closeAt(int64_t block, int64_t x);
  std::string closeSyntax(std::span<const md::Inline> in, int64_t k) const;
  std::string copyMarkdown(const std::vector<SelectedText>& sel);
  transfer::Data copyData(const std::vector<SelectedText>& sel);
  // Code blocks.
  Element codeBlock(Context& c, int64_t i);
  codeState& codeStateOf(int64_t i);
  void highlight(codeState& cs, int64_t i);
  void buildChunk(codeState& cs, size_t j);
  const codeLabels& codeLabelsIn(const std::string& locale);
};

// A column whose children a host hook builds from what it is given.
template <typename Hook, typename Arg>
Element hostColumn(Context& c, const Hook& hook, Arg& arg) {
  Element col = Column(c);
  col.Children([&] { hook(c, arg); });
  return col;
}

// The part of a text between two code-point indexes; empty when to is not beyond from.
std::string runeSlice(std::string_view t, int64_t from, int64_t to);
// One item of the text as "text/plain" and "text/markdown".
transfer::Data markdownData(const std::string& md);
// HTML for other programs to paste: no script or style element (content included), no event
// handler attribute ("on…"), GFM's tag filter for the other raw-text tags, and no attribute value
// that would run or embed code ("javascript:", "vbscript:", "data:"). The HTML writer itself
// stays exact.
std::string SafeHTML(std::string_view html);

// The view state of the Markdown view element e; none when it has none.
viewState* stateOf(const Element& e);

}  // namespace vexo::ui::markdown::detail
