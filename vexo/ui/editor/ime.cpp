/*
 * Turns the platform's text-input calls into queries and edits on one editor. Geometry, selection
 * and text queries catch up with the buffer before converting offsets; edits run inside the
 * editor's offer, which can call them more than once, so targets are worked out anew on each run.
 * A composition lives in the editor's marked and markedActive: SetMarkedText replaces the target
 * ranges and marks the new text, ReplaceText commits over the marks and clears them, and
 * UnmarkText drops the marks but leaves the text.
 */
#include <algorithm>
#include <memory>
#include <optional>

#include "vexo/internal/platform/textinput.h"
#include "vexo/ui/editor/controller.h"

// The controller as the platform input method's client. The platform counts UTF-16 units;
// the editor bytes: every method converts at its boundary. A composition is mirrored at every
// cursor and, with its commit, forms one undo step.

namespace vexo::editor {

namespace {

using platform::TextRange;

class imeClient final : public platform::TextInputClient {
 public:
  explicit imeClient(editor& e) : e_(e) {}
  const editor* owner() const { return &e_; }

  Bounds BoundsForRange(TextRange r) override {
    e_.sync();
    // The ends may arrive in either order; sorting them gives a as the left edge whose caret
    // anchors the rectangle.
    int64_t a = bytes(std::min(r.Start, r.End)), b = bytes(std::max(r.Start, r.End));
    auto [ra, ok] = e_.caretRect(a);
    // A row wholly above or below the viewport is reported as not found; one that is partly
    // visible still counts.
    if (!ok || ra.Y + ra.H - e_.scrollY < 0 || ra.Y - e_.scrollY > e_.viewH) return {{}, r, false};
    double w = 1;
    if (a < b) {
      auto [rb, okB] = e_.caretRect(b);
      // One rectangle can only span a single row, so a range ending on another row keeps the width
      // of 1.
      if (okB && rb.Y == ra.Y) w = std::max(1.0f, rb.X - ra.X);
    }
    return {{e_.textX + ra.X - e_.scrollX, ra.Y - e_.scrollY, w, ra.H}, r, true};
  }

  std::optional<int64_t> IndexForPoint(double x, double y) override {
    e_.sync();
    // Inverse of the shift in BoundsForRange: view coordinates become content coordinates before
    // the hit test.
    return units(e_.offsetAt(static_cast<float>(x - e_.textX + e_.scrollX), y + e_.scrollY));
  }

  std::optional<TextRange> MarkedRange() override {
    if (!e_.markedActive || e_.marked.empty()) return std::nullopt;
    // A composition over one explicit range has a single mark even with several cursors, so the
    // cursor's index is clamped to the marks there are.
    const Range& m = e_.marked[std::min(newest(), e_.marked.size() - 1)];
    return TextRange{units(m.Start), units(m.End)};
  }

  void ReplaceText(const TextRange* r, std::string_view text) override {
    bool composing = e_.markedActive && !e_.marked.empty();
    // The host may consume only a plain commit at the selection; text that ends a composition or
    // targets another range goes straight to the editor.
    if (!composing && atSelection(r) && e_.o.onInput &&
        e_.o.onInput(ui::InputEvent{.Kind = ui::InputText, .Text = std::string(text)})) {
      return;
    }
    std::optional<TextRange> range = r ? std::optional(*r) : std::nullopt;
    e_.offer([&] {
      replaceText(range ? &*range : nullptr, text);
      return true;
    });
  }

  platform::TextSelection Selection() override {
    e_.sync();
    const sel& p = e_.primary();
    return {{units(p.start()), units(p.end())}, p.head < p.anchor};
  }

  void SetMarkedText(const TextRange* r, std::string_view text, TextRange selected) override {
    std::optional<TextRange> range = r ? std::optional(*r) : std::nullopt;
    e_.offer([&] {
      setMarkedText(range ? &*range : nullptr, text, selected);
      return true;
    });
  }

  TextResult TextForRange(TextRange r) override {
    e_.sync();
    int64_t a = bytes(std::min(r.Start, r.End)), b = bytes(std::max(r.Start, r.End));
    // The range handed back is converted from the bytes really sliced, so a unit inside a
    // surrogate pair shows up as the pair's start.
    return {e_.view.text.Slice(a, b), {units(a), units(b)}};
  }

  void UnmarkText() override {
    e_.marked.clear();
    e_.markedActive = false;
    if (e_.view.buf) e_.view.buf->endGroup();
  }

 private:
  int64_t bytes(int64_t u) const { return e_.view.text.FromUTF16(std::max<int64_t>(u, 0)); }
  int64_t units(int64_t b) const { return e_.view.text.UTF16(b); }
  size_t newest() const {
    // Works because primary returns a reference into sels: the pointer difference is the cursor's
    // index.
    const sel& p = e_.primary();
    return static_cast<size_t>(&p - e_.sels.data());
  }

  bool atSelection(const TextRange* r) {
    if (!r) return true;
    e_.sync();
    const sel& p = e_.primary();
    return bytes(std::min(r->Start, r->End)) == p.start() && bytes(std::max(r->Start, r->End)) == p.end();
  }

  // Picks the ranges to edit. A range that differs from both the primary selection and the
  // primary's mark is edited alone; otherwise all marks are used, or all selections when nothing
  // is composed. With marks 2–4, 9–11 and 16–18, a request for 16–18 therefore updates all three.
  std::vector<Range> targets(const TextRange* r) {
    if (r) {
      int64_t a = bytes(std::min(r->Start, r->End)), b = bytes(std::max(r->Start, r->End));
      const sel& p = e_.primary();
      std::optional<TextRange> m = MarkedRange();
      TextRange ordered = platform::NormalizeTextRange(*r);
      if ((a != p.start() || b != p.end()) && (!m || !(ordered == *m))) return {{a, b}};
    }
    if (e_.markedActive && !e_.marked.empty()) return e_.marked;
    std::vector<Range> out;
    out.reserve(e_.sels.size());
    for (const sel& s : e_.sels) out.push_back({s.start(), s.end()});
    return out;
  }

  void replaceText(const TextRange* r, std::string_view text) {
    if (e_.o.readOnly) return;
    if (r || (e_.markedActive && !e_.marked.empty())) {
      std::vector<Range> t = targets(r);
      e_.marked.clear();
      e_.markedActive = false;
      replaceRanges(t, text, -1, -1);
      e_.endGroup();
      e_.afterTyping(text);
      return;
    }
    e_.insert(text);
  }

  void setMarkedText(const TextRange* r, std::string_view text, TextRange selected) {
    if (e_.o.readOnly) return;
    std::vector<Range> t = targets(r);
    // The selection is relative to the new text, not the buffer, so it is converted against text:
    // unit 1 of two three-byte ideographs is byte 3.
    auto s0 = static_cast<int64_t>(platform::UTF16ByteOffset(text, std::max<int64_t>(selected.Start, 0)));
    auto s1 = static_cast<int64_t>(platform::UTF16ByteOffset(text, std::max<int64_t>(selected.End, 0)));
    replaceRanges(t, text, s0, s1);
    // Retry will run this again, so the marks must stay as they are for targets to find.
    if (e_.stale) return;
    e_.markedActive = !text.empty();
    e_.marked.clear();
    if (text.empty()) return;
    auto len = static_cast<int64_t>(text.size());
    if (t.size() == 1 && e_.sels.size() > 1) {
      int64_t at = e_.primary().start() - s0;
      e_.marked.push_back({at, at + len});
      return;
    }
    // Each selection now starts s0 bytes into its copy of the text. With "k" and s0 = 1, carets at
    // 3, 9 and 15 give marks starting at 2, 8 and 14.
    for (const sel& s : e_.sels) e_.marked.push_back({s.start() - s0, s.start() - s0 + len});
  }

  // Replaces every target by the text; the carets follow it, or select s0 … s1 inside it.
  bool replaceRanges(const std::vector<Range>& t, std::string_view text, int64_t s0, int64_t s1) {
    std::vector<Edit> edits;
    edits.reserve(t.size());
    for (const Range& g : t) edits.push_back({g.Start, g.End, std::string(text)});
    std::vector<sel> before = e_.sels;
    int64_t newestID = e_.primary().id;
    // One target but several cursors: only the primary moves into the text, the others are mapped
    // through the edit.
    bool single = t.size() == 1 && before.size() > 1;
    auto len = static_cast<int64_t>(text.size());
    return e_.apply(std::move(edits), editComposition, [&](const mapFn& m) -> std::optional<std::vector<sel>> {
      std::vector<sel> out;
      if (single) {
        out = before;
        for (sel& s : out) {
          if (s.id == newestID) {
            int64_t p = m(t[0].Start, false);
            s.anchor = s0 < 0 ? p + len : p + s0;
            s.head = s0 < 0 ? p + len : p + s1;
            s.goal = -1;
          } else {
            s.anchor = m(s.anchor, true);
            s.head = m(s.head, true);
          }
        }
        return out;
      }
      // d is the growth caused by earlier targets, which must be in ascending order. Inserting one
      // byte at 2, 7 and 12 makes d 0, 1 and 2, so the copies start at 2, 8 and 14.
      int64_t d = 0;
      for (size_t i = 0; i < t.size(); i++) {
        int64_t id = i < before.size() ? before[i].id : e_.nextID - 1;
        int64_t at = t[i].Start + d;
        out.push_back({s0 < 0 ? at + len : at + s0, s0 < 0 ? at + len : at + s1, -1, id});
        d += len - (t[i].End - t[i].Start);
      }
      return out;
    });
  }

  // Does not keep the editor alive: the client may be used only while the editor exists.
  editor& e_;
};

}  // namespace

// The client is made on the first call and then reused while the controller stays at the same
// address.
std::shared_ptr<platform::TextInputClient> editor::textInput() {
  // A copied controller carries the original's client: it gets one of its own.
  if (!ime || static_cast<const imeClient*>(ime.get())->owner() != this) {
    ime = std::make_shared<imeClient>(*this);
  }
  return ime;
}

}  // namespace vexo::editor
