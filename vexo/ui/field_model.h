// The editing model of one text field (single-line input or text area) and of a selectable
// text: its text, selection, pending composition, queued input, undo history, keyboard and
// pointer navigation, and the layout state the field paints from. It lives in the element's
// persistent state; everything runs on the UI thread. Positions are runes.
//
// Index (one class across files):
//   field_model.cpp     the record, selection queries, edits, the processing step, bound buffers
//   editor_history.cpp  undo steps: record, setText, takeBack
//   editor_keys.cpp     claimed keys, the key and command handlers, caret movement, pointer
//   text_area.cpp       the multi-line layout (text_area.h)
//   text_field_paint.cpp display text, styled ranges, single-line layout, caret and painting
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/internal/platform/surface.h"
#include "vexo/internal/platform/textinput.h"
#include "vexo/internal/rope/text_buffer.h"
#include "vexo/internal/text/system.h"
#include "vexo/ui/element.h"
#include "vexo/ui/text_field_buffer.h"

namespace vexo::ui::detail {

class textArea;

// One queued input.
inline constexpr uint8_t editKey = 0, editText = 1, editCompose = 2, editCommand = 3;
struct editEvent {
  uint8_t kind = editKey;
  platform::Modifiers mods = 0;
  platform::Key key = platform::Key::None;
  std::string text;   // typed text, composition text or command name
  int64_t caret = 0;  // inside a composition, in runes
  bool replace = false;
  int64_t from = 0, to = 0;
};

struct editorSelection {
  int64_t caret = 0, anchor = 0;
  text::Affinity caretAffinity = text::Downstream, anchorAffinity = text::Downstream;
  bool visualSelection = false;
  std::vector<text::Range> selected;
};

// One replacement inside an undo step; an app change holds the whole text before and after.
struct change {
  int64_t at = 0;
  std::string removed, inserted;
  bool app = false;
  int64_t insertedRunes = 0;  // kept, so that a long burst of typing stays linear
};

struct undoStep {
  std::vector<change> changes;
  int64_t caret = 0, anchor = 0, caretAfter = 0, anchorAfter = 0;
  editorSelection selectionBefore, selectionAfter;
  // The text as it was before the step, given the text after it.
  std::string before(std::string text) const;
};

inline constexpr size_t maxUndoSteps = 200;

// The most runes a paste leaves in a single-line field: far more than a line shows or anybody
// reads along, and little enough that each edit lays the whole line out within a frame.
inline constexpr int64_t maxLineRunes = 1 << 14;

// What a paste or a layout could not do, said on the field until its text changes again.
enum class fieldNotice : uint8_t { none, pasteCut, pasteNoMemory, layoutNoMemory };
struct editorNotice {
  fieldNotice kind = fieldNotice::none;
  int64_t kept = 0;      // pasteCut: the runes the paste kept
  uint64_t version = 0;  // the buffer version it speaks of
  bool announced = false;
};

// What the field's surroundings answer while keys and commands run: the window's clipboard,
// the submit notice, the engine's consumed flag and the element's height.
struct editorEnv {
  std::function<std::string()> readClipboard;
  std::function<void(const std::string&)> writeClipboard;
  std::function<void(platform::Modifiers)> submit;
  std::function<void()> consume;
  float height = 0;
  // The pointer in the element's coordinates and whether the element is still pressed.
  bool pressed = false;
  float pointerX = 0, pointerY = 0;
};

using Time = base::Clock::Time;

// The options a field showed in a build: input that arrived since runs under them.
struct editorOptions {
  bool readOnly = false, password = false;
  std::function<bool(const std::string&)> onPaste;
  std::function<bool(const TextKey&)> onTextKey;
};

struct editor {
  editor();
  ~editor();
  editor(const editor&) = delete;
  editor& operator=(const editor&) = delete;

  // ------------------------------------------------------------------------------------------
  // The record
  buffer buf;
  graphemes graph;
  editorSelection sel;
  std::string compose;
  int64_t composeCaret = 0;
  platform::TextRange composeSelected;
  bool compositionActive = false;

  // The bound string.
  std::string* value = nullptr;
  bool nativeDirty = false;
  std::string nativeValue;
  // The bound string was the buffer's text at version syncedVersion, and oneEdit is the one
  // edit made since: the user's change is then checked against the string and written into it
  // in place, which costs a comparison, not copies, of a long text. nativeByEdit: the string
  // as it was before the user's change is that text, not a copy in nativeValue.
  bool synced = false, nativeByEdit = false;
  uint64_t syncedVersion = 0;
  struct {
    bool ok = false;
    int64_t atByte = 0, insertedBytes = 0;
    std::string removed;
  } oneEdit;
  void syncedNow();
  // Whether s is the text before the one edit since the string was in sync.
  bool beforeLastEdit(const std::string& s) const;
  // The buffer's text written to s, in place when s is the text before the one edit (known:
  // beforeLastEdit(s) was just found true).
  void writeValue(std::string& s, bool known = false);

  // The bound TextBuffer.
  std::shared_ptr<rope::TextBuffer> document;
  rope::TextSnapshot published;
  bool bufferDirty = false;
  rope::TextSnapshot nativeBufferBefore;

  std::vector<editEvent> queue;

  // The field's input-method client (none for a selectable text), and the text a selectable
  // text was last loaded from.
  std::shared_ptr<platform::TextInputClient> client;
  std::string source;

  // The text-key hook's validity: a TextKey holds while keying and its sequence is keySeq.
  bool keying = false;
  uint64_t keySeq = 0;

  // Options of the current build.
  bool multiline = false, readOnly = false, password = false;
  std::function<bool(const std::string&)> onPaste;
  std::function<bool(const TextKey&)> onTextKey;
  editorOptions shown;
  std::array<int64_t, 2> lines{};
  std::string placeholder;
  Color placeholderColor;
  bool placeholderColorSet = false;
  float caretWidth = 1;
  std::vector<TextRange> ranges;
  bool apart = true;

  // History.
  std::vector<undoStep> undo, redo;
  Time lastEdit{};
  std::function<Time()> now;
  bool coalesce = false;

  editorNotice notice;

  // Navigation and pointer.
  float desiredX = 0;
  bool hasDesired = false, dragging = false;
  int dragUnit = 1;
  std::array<int64_t, 2> dragStart{};
  platform::Modifiers pressMods = 0;

  // Layout and painting.
  text::System* sys = nullptr;
  std::shared_ptr<const text::Layout> layout;
  std::unique_ptr<textArea> area;
  float originX = 0, originY = 0, scrollX = 0, contentW = 0;
  uint64_t layoutVersion = 0, layoutGeneration = 0;
  std::string layoutCompose;
  bool layoutPassword = false;

  // ------------------------------------------------------------------------------------------
  // Selection queries and edits (field_model.cpp)
  std::string String() const { return buf.string(); }
  int64_t len() const { return buf.len(); }
  std::pair<int64_t, int64_t> selection() const;
  std::vector<text::Range> selectedRanges() const;
  std::string selectedText() const;
  void selectAll();
  void move(int64_t pos, bool extend);
  void edit(int64_t a, int64_t b, std::string_view text);
  void replace(int64_t a, int64_t b, std::string_view text);
  void insert(std::string_view text);
  // Inserts clipboard text: a single-line field keeps at most maxLineRunes, and running out of
  // memory leaves the text as it was; either is noted in notice.
  void paste(std::string text);
  void insertClean(const std::string& text);
  void refused();
  // The notice while it still speaks of the text; none once the text changed.
  fieldNotice noticeShown() const;
  void note(fieldNotice kind, int64_t kept = 0);
  void deleteRange(int64_t a, int64_t b);
  void commitCompose();
  // Drops a pending composition without committing it.
  void dropComposition();
  void process(editorEnv& env);
  // Asks a text area to bring the caret into view at its next layout.
  void reveal();

  // A password field keeps no history and leaves no copy of the secret behind.
  void setPassword(bool on);

  // Bound TextBuffer.
  void loadBuffer(const rope::TextSnapshot& snap);
  void syncBuffer();
  // Hands the field's edits to the TextBuffer; false when somebody else changed it first (the
  // field then shows their text).
  bool publish();

  // ------------------------------------------------------------------------------------------
  // History (editor_history.cpp)
  void record(bool coalescible);
  void setText(std::string_view text);
  // The application replaced the bound string. pending: the user's edit was not yet written
  // back; it is kept in an undo step of its own. A replacement that is no reaction to a recent
  // edit shows another record: the history of the previous one is dropped.
  void adoptValue(std::string_view text, bool pending);
  void takeBack(bool redo);
  void dropHistory();

  // ------------------------------------------------------------------------------------------
  // Keys, navigation and pointer (editor_keys.cpp)
  bool wants(platform::Modifiers mods, platform::Key key) const;
  void key(editorEnv& env, platform::Modifiers mods, platform::Key key);
  void command(editorEnv& env, std::string_view name);
  std::pair<int64_t, int64_t> lineEdges(int64_t i);
  void vertical(int64_t lines, bool extend);
  void movePosition(int64_t pos, text::Affinity affinity, bool extend);
  std::vector<text::Range> visualRanges();
  text::CaretPosition visualNext(int dir);
  text::CaretPosition collapseVisual(int dir);
  bool caretParagraphRTL();
  text::CaretPosition hitPosition(float x, float y);
  void press(int64_t clicks, int64_t button, float x, float y);
  void drag(float x, float y);
  bool laidOut() const;
  float lineHeight() const;
  int64_t displayIndex(int64_t i) const;
  int64_t textIndex(int64_t d) const;
  int64_t composeRunes() const;
};

}  // namespace vexo::ui::detail
