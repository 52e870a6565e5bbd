// Text: the immutable rich-text value. A rope of the characters (paragraphs joined by one "\n",
// an attachment as U+FFFC) and a sequence of paragraph records with the style and the attribute
// runs of each paragraph. Every change returns a new Text that shares what it did not touch;
// a change that changes nothing returns the very same value (Same). Positions are rune offsets
// and every operation clamps them.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/rope/rope.h"
#include "vexo/ui/color.h"
#include "vexo/ui/element.h"
#include "vexo/ui/richtext/seq.h"

namespace vexo::ui {
class ImageSource;
class Painter;
}  // namespace vexo::ui

namespace vexo::ui::richtext {

using ListKind = uint8_t;
inline constexpr ListKind ListNone = 0, ListBullet = 1, ListNumber = 2, ListTask = 3;

struct ParagraphStyle {
  int64_t Heading = 0;  // 1 to 6; 0 = body text
  ListKind List = ListNone;
  bool Checked = false;  // only with ListTask
  int64_t Indent = 0;    // 0 to 8
  ui::Align Align = 0;   // 0 left, 1 centre, 2 right
  bool Quote = false;
  bool CodeBlock = false;
  std::string ID;  // given by the application; empty = none

  bool operator==(const ParagraphStyle&) const = default;
};

// Heading 0..6, Indent 0..8, an unknown list kind dropped, Checked only on task items.
ParagraphStyle normalized(ParagraphStyle s);

// An inline object: one U+FFFC character. Shared by pointer and never copied by the model.
struct Attachment {
  std::shared_ptr<ImageSource> Image;
  float Width = 0;  // 0 or less: from the picture
  float Height = 0;
  std::string Name;
  std::string URL;
  std::function<void(Painter&, Rect)> Draw;
  std::any Data;

  // The drawn size: the requested one, missing sides taken from the picture keeping its
  // aspect, each at least 1.
  std::pair<float, float> size() const;
};

struct Attributes {
  std::string Font;
  float Size = 0;
  int64_t Weight = 0;
  bool Italic = false;
  bool Underline = false;
  bool Strikethrough = false;
  ui::Color Color;  // alpha 0 = not set
  ui::Color Background;
  bool Code = false;
  std::string Link;
  std::string Tag;
  std::shared_ptr<const richtext::Attachment> Attachment;  // compared by identity

  bool operator==(const Attributes&) const = default;
  bool Bold() const { return Weight >= 600; }
  // What carries over to text typed after a run: no code, link, tag or attachment.
  Attributes extending() const;
};

struct Run {
  std::string Text;
  richtext::Attributes Attributes;
};

struct Paragraph {
  ParagraphStyle Style;
  std::vector<Run> Runs;
};

namespace detail {

struct attrRun {
  int64_t n = 0;  // runes, at least 1
  Attributes a;
};

// One immutable value shared by count, as std::shared_ptr<const T> shares it, but in one
// pointer: a record holds two of these, and a large paste of short paragraphs makes one
// record for every few bytes.
template <class T>
class shared {
 public:
  shared() = default;
  explicit shared(T&& v) : p_(new box{{1}, std::move(v)}) {}
  shared(const shared& o) noexcept : p_(o.p_) { hold(); }
  shared(shared&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  shared& operator=(shared o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~shared() {
    if (p_ && p_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p_;
  }
  const T* get() const { return p_ ? &p_->v : nullptr; }
  bool operator==(const shared& o) const { return p_ == o.p_; }

 private:
  struct box {
    std::atomic<size_t> refs;
    T v;
  };
  void hold() const {
    if (p_) p_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  box* p_ = nullptr;
};

// A record's run list, shared between the records that copies of a tree make: copying a
// record, as joining leaves does, copies no runs.
class runList {
 public:
  runList() : v_(none()) {}
  runList(std::vector<attrRun>&& v)  // NOLINT: a list is made from the vector it takes over
      : v_(std::move(v)) {}
  operator const std::vector<attrRun>&() const { return *v_.get(); }  // NOLINT
  const std::vector<attrRun>& get() const { return *v_.get(); }
  size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  const attrRun& operator[](size_t i) const { return get()[i]; }
  const attrRun& back() const { return get().back(); }
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }

 private:
  static const shared<std::vector<attrRun>>& none() {
    static const shared<std::vector<attrRun>> e{std::vector<attrRun>()};
    return e;
  }
  shared<std::vector<attrRun>> v_;
};

// A record's paragraph style, shared as run lists are: most paragraphs have the style of the
// one before, or none, so a record holds a pointer instead of the style and its ID string.
class paraStyle {
 public:
  paraStyle() : s_(plain()) {}
  paraStyle(const ParagraphStyle& s)  // NOLINT: a record's style is set from a style
      : s_(s == *plain().get() ? plain() : shared<ParagraphStyle>(ParagraphStyle(s))) {}
  paraStyle(ParagraphStyle&& s)  // NOLINT
      : s_(s == *plain().get() ? plain() : shared<ParagraphStyle>(std::move(s))) {}
  operator const ParagraphStyle&() const { return *s_.get(); }  // NOLINT
  const ParagraphStyle& get() const { return *s_.get(); }
  const ParagraphStyle* operator->() const { return s_.get(); }
  // This style with another ID; this very one when the ID is already that.
  paraStyle withID(std::string_view id) const;
  bool operator==(const paraStyle& o) const { return s_ == o.s_ || get() == o.get(); }
  bool operator==(const ParagraphStyle& o) const { return get() == o; }

 private:
  static const shared<ParagraphStyle>& plain() {
    static const shared<ParagraphStyle> p{ParagraphStyle()};
    return p;
  }
  shared<ParagraphStyle> s_;
};

// A stored paragraph: its runs cover its n runes plus its end position.
struct richPara {
  uint64_t id = 0;
  paraStyle style;
  int64_t n = 0;
  runList runs;
};
// One record for every few bytes of a large paste of short paragraphs.
static_assert(sizeof(richPara) <= 32);

using paraSeq = seqPtr<richPara>;

uint64_t nextParagraphID();
void appendRun(std::vector<attrRun>& list, attrRun run);
void appendRuns(std::vector<attrRun>& list, std::string_view s, const Attributes& a);
void cutRuns(std::vector<attrRun>& list, const std::vector<attrRun>& runs, int64_t from,
             int64_t to);

class textBuilder;
}  // namespace detail

class Text {
 public:
  // The empty text: no characters, one empty paragraph.
  Text() = default;

  int64_t Len() const { return rope::Sum(rope_).Runes; }
  std::string String() const;
  int64_t ParagraphCount() const { return rope::Sum(rope_).Lines + 1; }
  bool Same(const Text& t) const { return rope_ == t.rope_ && paras_ == t.paras_; }
  // Same characters, paragraph styles and runs; record ids do not matter.
  bool Equal(const Text& t) const;
  // (start, end) of the paragraph holding pos, the end before its break.
  std::pair<int64_t, int64_t> ParagraphRange(int64_t pos) const;
  ParagraphStyle ParagraphStyleAt(int64_t pos) const;
  // The attributes of the character at pos; at a paragraph's end, of its end position.
  Attributes AttributesAt(int64_t pos) const;
  // Visits (start offset, paragraph) in order until fn answers false.
  void Paragraphs(const std::function<bool(int64_t, const Paragraph&)>& fn) const;
  // Visits (offset, run piece) within [start, end); a piece may hold a paragraph's "\n".
  void Runs(int64_t start, int64_t end, const std::function<bool(int64_t, const Run&)>& fn) const;

  Text Slice(int64_t start, int64_t end) const;
  Text Replace(int64_t start, int64_t end, const Text& t) const;
  // The same; a text that nothing else holds gives its records to the result instead of
  // having them copied, as a large paste's would be.
  Text Replace(int64_t start, int64_t end, Text&& t) const;
  Text ReplaceString(int64_t start, int64_t end, std::string_view s, const Attributes& a) const;
  Text Insert(int64_t pos, const Text& t) const { return Replace(pos, pos, t); }
  Text Insert(int64_t pos, Text&& t) const { return Replace(pos, pos, std::move(t)); }
  Text Delete(int64_t start, int64_t end) const { return Replace(start, end, Text()); }
  Text Append(std::string_view s, const Attributes& a) const {
    return ReplaceString(Len(), Len(), s, a);
  }
  // f may change anything but the Attachment.
  Text Format(int64_t start, int64_t end, const std::function<void(Attributes*)>& f) const;
  Text FormatParagraphs(int64_t start, int64_t end,
                        const std::function<void(ParagraphStyle*)>& f) const;

  // An HTML fragment: "<meta charset="utf-8">" and the blocks, without html, head or body.
  std::string HTML() const;
  // Markdown that ParseMarkdown reads back as this text, as far as Markdown can carry it
  // (markdown.h); no line feed after the last paragraph.
  std::string Markdown() const;
  // The text's JSON form, the clipboard's "application/x-vexo-rich-text" without its copy
  // token (clipboard.h); paragraph ids are kept.
  base::Result<std::string> MarshalJSON() const;
  // Reads the JSON form; on an error this text stays as it was.
  base::Result<> UnmarshalJSON(std::string_view json);
  // String() without the U+FFFC of attachments.
  std::string PlainText() const;

  // ---- package-private ----
  // The paragraph holding a clamped offset: the number of "\n" before it.
  int64_t paraAt(int64_t pos) const;
  // The offset after the i-th "\n"; 0 for i ≤ 0, Len past the last paragraph.
  int64_t paraStart(int64_t i) const;
  // The paragraphs a range touches; a non-empty range ending at a paragraph's start leaves
  // that paragraph out.
  std::pair<int64_t, int64_t> paragraphSpan(int64_t start, int64_t end) const;
  Text formatParas(int64_t i, int64_t j, const std::function<void(ParagraphStyle*)>& f) const;
  // The record tree, or the shared one-paragraph tree of the empty text.
  const detail::paraSeq& seq() const;
  const rope::NodePtr& chars() const { return rope_; }
  // (start, end) of the link run around p within its paragraph; (p, p) when none.
  std::pair<int64_t, int64_t> linkRange(int64_t p) const;
  // Characters [start, end) in runes, clamped.
  std::string slice(int64_t start, int64_t end) const;

 private:
  friend class detail::textBuilder;
  Text(rope::NodePtr r, detail::paraSeq p) : rope_(std::move(r)), paras_(std::move(p)) {}
  Text replace(int64_t start, int64_t end, const Text& t, bool owned) const;
  // The characters with runes [lo, hi) replaced by t's.
  rope::NodePtr charsReplaced(int64_t lo, int64_t hi, const Text& t) const;

  rope::NodePtr rope_;
  detail::paraSeq paras_;
};

// A Text from paragraphs; a "\n" inside a run starts a paragraph of the same style. Every
// paragraph gets a new id. An empty list gives the empty text.
Text TextOf(const std::vector<Paragraph>& paragraphs);
// The same, freeing each paragraph once it is read: a large import then peaks at about the
// size of one copy instead of two.
Text TextOf(std::vector<Paragraph>&& paragraphs);

namespace detail {
// Builds a Text one paragraph at a time, as TextOf does, so that a reader never needs to hold
// all its paragraphs beside the Text they become.
class textBuilder {
 public:
  void Add(const Paragraph& paragraph);
  bool Empty() const { return recs_.empty(); }
  Text Finish();

 private:
  // A style made for a paragraph before when this one's is the same: a document's paragraphs
  // take their styles from a few, mostly in turns (headings, items, quotes, code).
  paraStyle styleOf(const ParagraphStyle& s);

  std::array<paraStyle, 4> recent_;
  size_t nextRecent_ = 0;
  // The characters go into the rope every so many bytes, so that the whole text is never
  // held in one string beside its rope.
  static constexpr size_t kSpillBytes = size_t{64} << 10;
  void spill();

  seqBuilder<richPara> recs_;
  std::vector<attrRun> runs_;
  rope::NodePtr rope_;
  std::string chars_;
};
}  // namespace detail
// One paragraph of s in zero attributes (each "\n" starting a paragraph).
Text NewText(std::string_view s);

}  // namespace vexo::ui::richtext
