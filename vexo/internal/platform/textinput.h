// Text input through an input method: the focused element's state, the client through which
// the back end reads and edits its text, and the UTF-16 arithmetic back ends share. Positions
// at this boundary are UTF-16 code units.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/internal/platform/geometry.h"

namespace vexo::platform {

struct TextRange {
  int64_t Start = 0;
  int64_t End = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct TextSelection {
  TextRange Range;
  bool Reversed = false;  // the caret is at Start
  int64_t Caret() const { return Reversed ? Range.Start : Range.End; }
};

// Implemented by the UI engine for the focused text element; called on the UI thread.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;

  struct Bounds {
    RectF Rect;
    TextRange Actual;
    bool Found = false;
  };
  // The rectangle of the range's first line.
  virtual Bounds BoundsForRange(TextRange r) = 0;
  // The position at a point, when there is one.
  virtual std::optional<int64_t> IndexForPoint(double x, double y) = 0;
  // The composition (marked text), when there is one.
  virtual std::optional<TextRange> MarkedRange() = 0;
  // Replaces the range (none: the composition, else the selection) and ends the composition.
  virtual void ReplaceText(const TextRange* r, std::string_view text) = 0;
  virtual TextSelection Selection() = 0;
  // Sets the marked text over the range (none as above); selected is within the new text.
  virtual void SetMarkedText(const TextRange* r, std::string_view text, TextRange selected) = 0;
  struct TextResult {
    std::string Text;
    TextRange Actual;  // the range clipped to the text
  };
  virtual TextResult TextForRange(TextRange r) = 0;
  // Commits the marked text unchanged.
  virtual void UnmarkText() = 0;
};

struct TextInputState {
  bool Active = false;  // a text element has the focus
  RectF Caret;          // where the input method's window goes
  std::string Text;     // the text around the selection, for elements without a client
  int64_t Start = 0;    // the selection within Text, in code points
  int64_t End = 0;
  std::shared_ptr<TextInputClient> Client;
  bool NoInputMethod = false;  // takes text but no input method (a password field)
};

// The range with its ends in order and neither below 0.
TextRange NormalizeTextRange(TextRange r);

// UTF-16 code units of a UTF-8 text (an invalid byte counts as one U+FFFD).
int64_t UTF16Len(std::string_view text);

// The byte offset of a UTF-16 position: a position inside a surrogate pair gives that code
// point's start, one past the end gives the text's length.
size_t UTF16ByteOffset(std::string_view text, int64_t pos);

// The text around the selection that an input method reconverts, with a live composition cut
// out of it.
struct TextContext {
  std::string Text;
  int64_t SelStart = 0;
  int64_t SelEnd = 0;
  int64_t Caret = 0;
  int64_t Offset = 0;  // the document position of Text's first unit
  int64_t MarkStart = 0;
  int64_t MarkEnd = 0;
  bool MarkRemoved = false;

  struct DocRange {
    int64_t Start = 0;
    int64_t End = 0;
    friend bool operator==(const DocRange&, const DocRange&) = default;
  };
  // Maps a range of Text back to the document, adding the cut-out composition.
  DocRange Range(int64_t from, int64_t to) const;
};

TextContext ClientTextContext(TextInputClient& client, int64_t before, int64_t after);

// Remembers where a just-ended composition was, so that text committed after its end
// replaces exactly what was marked.
class InputComposition {
 public:
  void Reset() { pending_.reset(); }
  void End(TextInputClient& client);
  void Replace(TextInputClient& client, const TextRange* r, std::string_view text);

 private:
  std::optional<TextRange> pending_;
};

}  // namespace vexo::platform
