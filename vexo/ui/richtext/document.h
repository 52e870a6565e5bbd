// Document: the locked, editable holder of one rich text, with its selection, pinned typing
// attributes, a version and a log of changes for views that follow it, and undo and redo of at
// most 200 steps in which typing merges within 1 s. Every method takes the document's mutex,
// which is not re-entrant: an edit callback uses only its Edit handle.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/ui/richtext/text.h"

namespace vexo::ui::richtext {

inline constexpr size_t kUndoSteps = 200;
inline constexpr auto kCoalesceWindow = std::chrono::seconds(1);
// The log is cut back to its newest kLogKeep entries when it grows past kLogMost.
inline constexpr size_t kLogMost = 256, kLogKeep = 128;

namespace detail {

// [start, oldEnd) of the version before became [start, newEnd) of `version`.
struct change {
  uint64_t version = 0;
  int64_t start = 0;
  int64_t oldEnd = 0;
  int64_t newEnd = 0;
};

// y follows x (its offsets are in the text after x).
change composeChanges(const change& x, const change& y);

// Where p, whose selection has its other end at o, goes when [start, oldEnd) becomes
// [start, newEnd).
int64_t mapPosition(int64_t p, int64_t o, const change& c);

using selection = std::pair<int64_t, int64_t>;  // anchor, caret

struct undoStep {
  Text before, after;
  selection selBefore, selAfter;
  int64_t start = -1;  // -1 while the step has recorded nothing
  int64_t oldEnd = 0;
  int64_t newEnd = 0;
};

// The attributes typed text gets for the range lo ≤ hi of a text.
Attributes typingAttributes(const Text& t, int64_t lo, int64_t hi);

}  // namespace detail

class Document;
namespace detail {
struct view;
}  // namespace detail

// One laid-out visible paragraph of an editor.
struct ParagraphBox {
  int64_t Index = 0;
  int64_t Start = 0;   // rune offset of its first character
  float Top = 0;       // of its text, from the element's top edge, after scrolling
  float Height = 0;    // of its text layout, without spacing
  bool operator==(const ParagraphBox&) const = default;
};

// The state of one on/off attribute over the selection.
using FormatState = uint8_t;
inline constexpr FormatState FormatOff = 0, FormatOn = 1, FormatMixed = 2;

// The formatting of the selection.
struct Formatting {
  // Of the first character run of the selection (no attachment); the typing attributes when
  // the selection is collapsed or holds only paragraph breaks.
  richtext::Attributes Attributes;
  FormatState Bold = FormatOff;  // weight 600 or more
  FormatState Italic = FormatOff;
  FormatState Underline = FormatOff;
  FormatState Strikethrough = FormatOff;
  FormatState Code = FormatOff;
  std::string Link;  // the link every run carries, else ""
  ParagraphStyle Paragraph;  // of the first touched paragraph
  bool ParagraphsMixed = false;  // another touched paragraph differs in more than its ID
};

// Every line break ("\r\n", "\r", U+2029) as "\n"; U+2028 stays.
std::string normalizeNewlines(std::string s);

// The handle an edit callback receives; valid only inside the callback.
class Edit {
 public:
  const richtext::Text& Text() const;
  detail::selection Selection() const;
  void Select(int64_t anchor, int64_t caret);
  void Replace(int64_t start, int64_t end, const richtext::Text& t);
  // A text nothing else holds, as a paste's, gives its records over instead of being copied.
  void Replace(int64_t start, int64_t end, richtext::Text&& t);
  void ReplaceString(int64_t start, int64_t end, std::string_view s, const Attributes& a);
  void Format(int64_t start, int64_t end, const std::function<void(Attributes*)>& f);
  void FormatParagraphs(int64_t start, int64_t end,
                        const std::function<void(ParagraphStyle*)>& f);

 private:
  friend class Document;
  Edit(Document* d, detail::undoStep* step) : d_(d), step_(step) {}
  Document* d_;
  detail::undoStep* step_;
};

class Document {
 public:
  // The caret at the end of t. Coalescing reads the clock.
  explicit Document(richtext::Text t = {}, const base::Clock& clock = base::SystemClock());
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  richtext::Text Text();
  uint64_t Version();
  // Replaces the text, empties both stacks and puts the caret at the end.
  void SetText(const richtext::Text& t);
  detail::selection Selection();
  void SetSelection(int64_t anchor, int64_t caret);
  Attributes TypingAttributes();
  // Pinned (without the attachment) until the selection is set, the characters change, or an
  // undo or redo.
  void SetTypingAttributes(const Attributes& a);
  // Runs fn as one undo step that never merges.
  void Edit(const std::function<void(richtext::Edit&)>& fn);
  // Sets the source of paragraph IDs (none switches it off) and gives every paragraph
  // without an ID one.
  void IdentifyParagraphs(std::function<std::string()> source);
  bool CanUndo();
  bool CanRedo();
  void Undo();
  void Redo();
  void BreakUndoCoalescing();

  // ---- formatting commands: each change is one undo step; no change leaves no step ----
  richtext::Formatting Formatting();
  // On the selected runs, or on the pinned typing attributes when the selection is collapsed.
  void Format(const std::function<void(Attributes*)>& change);
  void ToggleBold();
  void ToggleItalic();
  void ToggleUnderline();
  void ToggleStrikethrough();
  void ToggleCode();
  // Sets ("" removes) the link of the selection or of the link at the caret; elsewhere inserts
  // the url as linked text.
  void SetLink(const std::string& url);
  void FormatParagraphs(const std::function<void(ParagraphStyle*)>& change);
  void SetHeading(int64_t level);
  void ToggleList(ListKind kind);
  void ToggleQuote();
  void ToggleCodeBlock();
  void Indent(int64_t delta);
  void SetAlign(ui::Align align);
  // Flips the check mark of the task item holding at.
  void ToggleChecked(int64_t at);
  void InsertText(std::string_view s);
  void Insert(const richtext::Text& t);
  void InsertAttachment(std::shared_ptr<const Attachment> a);

  // The paragraphs laid out for the viewport of the editor showing this document, laid out
  // afresh; empty when no editor shows it. UI thread.
  std::vector<ParagraphBox> VisibleParagraphs();

  // ---- package-private; the lock must be held unless a name says otherwise ----
  std::unique_lock<std::mutex> lock();
  detail::selection span() const;
  void setSelection(int64_t anchor, int64_t caret);
  Attributes typingAttributes() const;
  // What changed since version v, and whether the log still tells it.
  std::pair<detail::change, bool> since(uint64_t v) const;
  void edit(bool coalescing, const std::function<void(richtext::Edit&)>& fn);
  // Runs fn so that its changes extend the last undo step (there must be one).
  void extendLast(const std::function<void(richtext::Edit&)>& fn);
  void apply(detail::undoStep* step, int64_t start, int64_t removed, int64_t inserted,
             const richtext::Text& t);
  void changed(int64_t start, int64_t oldEnd, int64_t newEnd);
  richtext::Text identify(const richtext::Text& t, int64_t i, int64_t j);
  void takeBack(bool redo);
  richtext::Formatting formatting() const;
  void format(const std::function<void(Attributes*)>& change);
  void formatParagraphs(const std::function<void(ParagraphStyle*)>& change);
  void toggle(const std::function<FormatState(const richtext::Formatting&)>& get,
              const std::function<void(Attributes*, bool)>& set);
  bool paragraphsAll(const std::function<bool(const ParagraphStyle&)>& pred) const;

  std::mutex mu;
  const base::Clock* clock;
  richtext::Text text;
  int64_t anchor = 0;
  int64_t caret = 0;
  std::optional<Attributes> typing;
  uint64_t version = 0;
  uint64_t selVersion = 0;
  std::deque<detail::undoStep> undo;
  std::vector<detail::undoStep> redo;
  base::Clock::Time lastEdit{};
  bool coalesce = false;
  std::vector<detail::change> log;
  std::function<std::string()> newID;
  // The editor view that shows the document, never kept alive by it.
  std::weak_ptr<detail::view> shownIn;
  // Whether VisibleParagraphs was asked since the last paint, and what it returned.
  bool read = false;
  std::vector<ParagraphBox> boxes;
};

// A document holding t with the caret at its end, version 1.
std::unique_ptr<Document> NewDocument(richtext::Text t,
                                      const base::Clock& clock = base::SystemClock());

}  // namespace vexo::ui::richtext
