// The rich-text editor element: its options, the view state it keeps between frames, and the
// entry EditorBase. The view lays its text out one paragraph at a time, only where needed (the
// viewport, the caret, queries), counts every other paragraph with an estimated height kept in
// a Fenwick tree, and scrolls by an anchor paragraph so that estimates turning into measured
// heights do not move what is on screen.
//
// Index: options · paragraph cache and height index · view (view.cpp: binding, sync,
// accessibility; layout.cpp: paragraphs, geometry, scrolling; paint.cpp; edit.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexo/internal/platform/surface.h"
#include "vexo/internal/platform/textinput.h"
#include "vexo/internal/text/system.h"
#include "vexo/internal/text/text.h"
#include "vexo/ui/element.h"
#include "vexo/ui/input.h"
#include "vexo/ui/richtext/document.h"
#include "vexo/ui/richtext/theme.h"
#include "vexo/ui/text_layout.h"

namespace vexo::ui::richtext {

// What a host passes every frame; the zero value is valid.
struct EditorOptions {
  std::string Label;        // empty: the catalog's "richText"
  std::string Placeholder;  // shown while the text is empty
  ui::Font Font;            // Size 0: the ui Theme's, else 14; empty Family: the ui Theme's
  bool ReadOnly = false;
  bool NoMarkdown = false;  // no typing shortcuts
  // Receives a clicked link as the text holds it, unchecked: a host must check it (SafeToOpen)
  // before it opens anything. Without it only what SafeToOpen accepts is opened.
  std::function<void(const std::string&)> OnLink;
  std::function<void()> OnLinkCommand;
  // Adjusts the span of each run with a tag, after the built-in styling.
  std::function<void(const std::string&, ui::Span*)> TagStyle;
  const richtext::Theme* Theme = nullptr;  // overrides of the look
};

// Builds the editor element of d in the current view function; a null d stops the program.
Element EditorBase(Context& c, Document* d);
Element EditorBase(Context& c, Document* d, const EditorOptions& o);

namespace detail {

inline constexpr auto kBlinkPeriod = std::chrono::milliseconds(530);
inline constexpr auto kBlinkFor = std::chrono::seconds(30);
// Laid-out paragraphs kept beyond the visible ones, and how near the viewport a paragraph
// must lie to keep its layout when they are dropped.
inline constexpr int64_t kKeepLaid = 512, kKeepNear = 128;

// The layout cache entry of one paragraph. Without a layout, h may still hold the height it
// was measured at.
struct paraView {
  std::shared_ptr<const TextLayout> layout;
  std::vector<int64_t> units;  // UTF-16 offset of each laid-out rune, plus the total
  std::string marker;
  std::shared_ptr<const TextLayout> markerLayout;
  uint64_t id = 0;
  const void* runs = nullptr;  // identity of the record's run list
  int64_t nruns = 0;
  ParagraphStyle style;
  std::string compose;
  int64_t at = 0;
  float h = 0;  // layout height and spacing; 0 or less: not measured
  float space = 0;
  float indent = 0;

  // The laid-out rune of a UTF-16 offset, snapping back inside a character.
  int64_t runeOfUnit(int64_t u) const;
};

// Prefix sums of paragraph heights over n paragraphs, 1-based: measured heights, and counts of
// paragraphs not measured yet, which count est each.
struct heights {
  std::vector<double> measured;
  std::vector<int32_t> unknown;
  double est = 0;

  int64_t count() const { return measured.empty() ? 0 : int64_t(measured.size()) - 1; }
  // A height of 0 or less means not measured.
  void reset(std::span<const float> hs);
  void add(int64_t i, double dh, int32_t du);
  double top(int64_t i) const;
  int64_t at(double y) const;
  // The sum of the measured heights and the number not measured.
  std::pair<double, int64_t> totals() const;
  void estimate(float size);
};

// Insets, spacing and font of one paragraph.
struct paraMetrics {
  float left = 0, right = 0;
  float above = 0, below = 0;
};

struct caretBox {
  double x = 0, y = 0;
  float h = 0;
};

struct layoutHit {
  int64_t para = -1;
  int64_t rune = 0;
  text::Affinity affinity = text::Upstream;
};

// A change of the document as the log tells it, and whether the view took it incrementally.
struct syncResult {
  change c;
  bool incremental = false;
  bool moved = false;  // characters changed, not only formatting
};

struct view {
  // Binding.
  Document* doc = nullptr;
  EditorOptions opts;
  Text shown;
  uint64_t version = 0;
  uint64_t selVersion = 0;
  // Layout.
  std::vector<paraView> paras;
  heights hs;
  int64_t laid = 0;
  // The paragraphs given a layout since the last drop of far layouts (some may have lost it
  // since), so that dropping them costs what was laid out, not the paragraph count.
  std::vector<int64_t> laidAt;
  detail::look look;
  ui::Font base;
  float width = 0;
  float viewH = 0;
  lookKey laidLook;
  float padX = 0, padY = 0;
  Rect rect;
  // Scrolling.
  double scroll = 0;
  int64_t anchor = 0;
  double anchorOff = 0;
  bool reveal = false;
  int64_t first = 0, last = 0;
  // Selection.
  int64_t selAnchor = 0, caret = 0;
  text::Affinity affinity = text::Downstream;
  float desiredX = 0;
  bool hasDesired = false;
  // Composition.
  std::string compose;
  int64_t composeCaret = 0;
  platform::TextRange composeSelected;
  bool composing = false;
  // Editing.
  uint8_t mode = 0;
  bool coalesce = false;
  // Pointer.
  bool dragging = false;
  int64_t dragUnit = 0;
  std::array<int64_t, 2> dragStart{};
  std::string pressLink;
  platform::Cursor cursor = 0;
  bool thumb = false;
  bool inView = false;
  float thumbGrab = 0;
  // Focus.
  bool focused = false;
  Time blinkStart{};
  // Host.
  ui::Services services;
  std::shared_ptr<platform::TextInputClient> ime;  // made once, registered every frame
  bool changed = false;
  // List numbering.
  std::unordered_map<int64_t, int64_t> numbers;
  Text numbersOf;
  std::vector<ParagraphBox> placed;
  // What the accessibility node last read, for the text and look it was read from.
  struct {
    Text text;
    lookKey key;
    bool valid = false;
    std::string value;
    std::vector<platform::AccessTextRun> runs;
  } accessed;
  // The text system layouts are shaped with: the window's.
  text::System* sys = nullptr;

  // ---- binding and sync (view.cpp) ----
  void setLook(const ui::Theme& ui, bool padded);
  void sync();
  syncResult lockedSync();
  void access(platform::AccessNode& node);
  void accessRuns(std::vector<platform::AccessTextRun>& out);
  std::vector<ParagraphBox> boxes();
  void moved();

  // ---- paragraphs, geometry and scrolling (layout.cpp) ----
  const richPara& para(int64_t i) const;
  int64_t count() const { return int64_t(paras.size()); }
  bool plain(int64_t i) const;
  paraMetrics metrics(int64_t i) const;
  float firstLineIndent(int64_t i) const;
  ui::Font paraFont(const ParagraphStyle& st) const;
  paraView& paraLayout(int64_t i);
  void layout(float w, float h);
  std::pair<double, double> origin(int64_t i) const;
  // The paragraph of the caret that holds the composition, or -1.
  int64_t composePara() const;
  int64_t local(int64_t i, int64_t r) const;
  int64_t global(int64_t i, int64_t l) const;
  caretBox caretAt(int64_t r, int64_t cc, text::Affinity a);
  layoutHit layoutPositionAt(double x, double y);
  std::pair<int64_t, text::Affinity> positionAt(double x, double y);
  std::pair<int64_t, int64_t> lineEdges(int64_t r);
  void setScroll(double y);
  void place(double height);
  void replaced(const change& c, const Text& next);
  void resetHeights();
  void estimate() { hs.estimate(look.size); }

  // ---- painting (paint.cpp) ----
  void paint(Painter& p, Rect r);
  void paintBlock(Painter& p, int64_t i, float x, float y, float h, float w,
                  const ParagraphStyle& st);
  void paintMarker(Painter& p, int64_t i, const ParagraphStyle& st, float x0, float y0);
  void paintAttachments(Painter& p, int64_t i, float x0, float y0);
  int64_t listNumber(int64_t i);
  std::string marker(int64_t i, const ParagraphStyle& st);

  // ---- editing (edit.cpp) ----
  void publish();
  void lockedPublish();
  void replace(int64_t a, int64_t b, std::string_view s);
  void lockedEdit(const std::function<void(Edit&)>& f);
  void edit(const std::function<void(Edit&)>& f);
  void command(const std::function<void(Document&)>& f);
  void record(bool c);
  void joinStep();
  void takeBack(bool redo);
  void insert(std::string_view s);
  void deleteRange(int64_t a, int64_t b, bool c);
  void commitCompose();
  void enter();
  void typed(std::string_view s);
  void blockShortcut(int64_t p, std::u32string_view prefix);
  void inlineShortcut(int64_t p, std::u32string_view r);
  bool run(std::string_view name);
  // ---- clipboard (clipboard.cpp) ----
  void copySelection();
  // The richest representation on the clipboard; with matchStyle its plain text, as typed.
  void paste(bool matchStyle);
  // ---- keyboard and pointer (input.cpp) ----
  // The element's raw input; the document ends every event with the view's selection.
  bool input(const InputEvent& ev);
  // Clamped; Shift or extend keeps the anchor; clears the remembered column unless kept.
  void moveTo(int64_t target, bool extend, text::Affinity a = text::Downstream,
              bool keepDesired = false);
  bool key(platform::Key k, platform::Modifiers m);
  bool editCommand(std::string_view name);
  bool press(const InputEvent& ev);
  bool move(const InputEvent& ev);
  bool release(const InputEvent& ev);
  bool overScrollbar(float x) const;
  // The paragraph at content y, and whether (x, y) is on its task box.
  std::pair<int64_t, bool> taskBox(double x, double y);
  std::pair<float, float> thumbBox() const;
  void dragThumb(float y);
  char32_t runeAt(int64_t p) const;
  int64_t nextWord(int64_t p) const;
  int64_t prevWord(int64_t p) const;
  std::pair<int64_t, int64_t> wordAt(int64_t p) const;
  int64_t grapheme(int64_t p, int d);
  std::pair<int64_t, text::Affinity> visual(int d);
  void vertical(int64_t k, bool extend);
  // ---- input method (ime.cpp) ----
  // UTF-16 offset of a rune offset of the shown text; the virtual text's two directions.
  int64_t units(int64_t r) const;
  int64_t virtualRune(int64_t u) const;
  int64_t virtualUnits(int64_t v) const;
  platform::TextInputClient::TextResult imeTextForRange(platform::TextRange r);
  platform::TextSelection imeSelection();
  std::optional<platform::TextRange> imeMarkedRange() const;
  platform::TextInputClient::Bounds imeBounds(platform::TextRange r);
  std::optional<int64_t> imeIndexForPoint(double x, double y);
  void imeSetMarkedText(const platform::TextRange* r, std::string_view text,
                        platform::TextRange selected);
  void imeReplaceText(const platform::TextRange* r, std::string_view text);
  void imeUnmarkText();
};
// The client the element registers for v; it does not keep v alive.
std::shared_ptr<platform::TextInputClient> newIMEClient(const std::shared_ptr<view>& v);
// The formatting command of a shortcut.
std::optional<std::string> shortcut(platform::Key k, platform::Modifiers m);

// The span of a run in a paragraph of style st.
ui::Span span(const look& lk, std::string text, const Attributes& a, const ParagraphStyle& st);
std::string romanNumber(int64_t n);
// Removes one level of paragraph style, as Backspace at a paragraph's start does.
void unstyle(ParagraphStyle* st);
bool looksLikeURL(std::string_view s);

// The view state of an editor element; none when the element has no state.
view* viewOf(const Element& e);
// Resets v and binds it to d, which then points at it.
void bindView(const std::shared_ptr<view>& v, Document* d);
Element build(Context& c, Document* d, const EditorOptions* o, bool padded);

}  // namespace detail

}  // namespace vexo::ui::richtext
