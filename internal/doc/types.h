// The string types of a canvas: identifiers and the open enumerations (card kinds, pens, sides,
// mark kinds). Unknown values are kept as text so that each rule can keep, replace or refuse
// them as it says.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "vexo/base/string_type.h"

namespace plenith::doc {

using vexo::base::StringType;

// An identifier: a two-character kind prefix ("n:", "a:", "m:", "s:", "e:") and 16 lower-case
// hexadecimal digits.
//
// Documents hold hundreds of thousands of them, so one of up to 23 bytes (every one this
// program makes) is held inline and costs no heap block; a longer one read from a file is a
// shared, counted text, as the other string types are.
class ID {
 public:
  ID() = default;
  explicit ID(std::string_view s);
  explicit ID(const std::string& s) : ID(std::string_view(s)) {}
  explicit ID(const char* s) : ID(std::string_view(s)) {}
  // Inline in the header: hashing, comparing and copying IDs is most of what walks over a
  // large canvas do with them.
  ID(const ID& o) noexcept : n_(o.n_) {
    std::memcpy(b_, o.b_, sizeof(b_));
    if (shared* h = held()) h->refs.fetch_add(1, std::memory_order_relaxed);
  }
  ID(ID&& o) noexcept : n_(std::exchange(o.n_, 0)) { std::memcpy(b_, o.b_, sizeof(b_)); }
  ID& operator=(const ID& o) noexcept {
    ID copy(o);
    return *this = std::move(copy);
  }
  ID& operator=(ID&& o) noexcept {
    if (this == &o) return *this;
    release();
    std::memcpy(b_, o.b_, sizeof(b_));
    n_ = std::exchange(o.n_, 0);
    return *this;
  }
  ~ID() { release(); }

  // The text; valid while this ID lives and is not assigned to.
  std::string_view str() const {
    if (shared* h = held()) return {h->bytes(), h->size};
    return {b_, n_};
  }
  bool empty() const { return n_ == 0; }

  friend bool operator==(const ID& a, const ID& b) { return a.str() == b.str(); }
  friend std::strong_ordering operator<=>(const ID& a, const ID& b) {
    return a.str().compare(b.str()) <=> 0;
  }

 private:
  struct shared {
    std::atomic<size_t> refs;
    size_t size;
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
  };
  static constexpr size_t kInline = 23;
  static constexpr uint8_t kShared = 0xff;
  shared* held() const {
    if (n_ != kShared) return nullptr;
    shared* h;
    std::memcpy(&h, b_, sizeof(h));
    return h;
  }
  void release() {
    if (n_ == kShared) releaseShared();
    n_ = 0;
  }
  void releaseShared();

  // Inline: the text's bytes, n_ its length. Shared: the first bytes hold the pointer.
  alignas(8) char b_[kInline]{};
  uint8_t n_ = 0;
};
static_assert(sizeof(ID) == 24);

// The kind of a card.
class Kind : public StringType<Kind> {
 public:
  using StringType::StringType;
  static const Kind Text, Sticky, Markdown, Code, Diagram, Formula, MindMap, Picture, PDF,
      Notebook, Frame, Ink;
};
inline const Kind Kind::Text{vexo::base::Listed, "text"};
inline const Kind Kind::Sticky{vexo::base::Listed, "sticky"};
inline const Kind Kind::Markdown{vexo::base::Listed, "markdown"};
inline const Kind Kind::Code{vexo::base::Listed, "code"};
inline const Kind Kind::Diagram{vexo::base::Listed, "diagram"};
inline const Kind Kind::Formula{vexo::base::Listed, "formula"};
inline const Kind Kind::MindMap{vexo::base::Listed, "mindmap"};
inline const Kind Kind::Picture{vexo::base::Listed, "picture"};
inline const Kind Kind::PDF{vexo::base::Listed, "pdf"};
inline const Kind Kind::Notebook{vexo::base::Listed, "notebook"};
inline const Kind Kind::Frame{vexo::base::Listed, "frame"};
inline const Kind Kind::Ink{vexo::base::Listed, "ink"};

// Whether k is one of the twelve card kinds.
bool KnownKind(const Kind& k);

// The pen of an ink stroke; the empty pen is the plain pen.
class PenKind : public StringType<PenKind> {
 public:
  using StringType::StringType;
  static const PenKind Plain, Fountain, Marker, Pencil;
};
inline const PenKind PenKind::Plain{vexo::base::Listed, ""};
inline const PenKind PenKind::Fountain{vexo::base::Listed, "fountain"};
inline const PenKind PenKind::Marker{vexo::base::Listed, "marker"};
inline const PenKind PenKind::Pencil{vexo::base::Listed, "pencil"};

// The side of a card where a connection ends; empty means chosen automatically.
class Side : public StringType<Side> {
 public:
  using StringType::StringType;
  static const Side Auto, Top, Right, Bottom, Left;
};
inline const Side Side::Auto{vexo::base::Listed, ""};
inline const Side Side::Top{vexo::base::Listed, "top"};
inline const Side Side::Right{vexo::base::Listed, "right"};
inline const Side Side::Bottom{vexo::base::Listed, "bottom"};
inline const Side Side::Left{vexo::base::Listed, "left"};

// The kind of a mark on a PDF page.
class MarkKind : public StringType<MarkKind> {
 public:
  using StringType::StringType;
  static const MarkKind Highlight, Ink;
};
inline const MarkKind MarkKind::Highlight{vexo::base::Listed, "highlight"};
inline const MarkKind MarkKind::Ink{vexo::base::Listed, "ink"};

// New identifiers of each kind: the prefix and 16 hexadecimal digits of random data.
ID NewID();
ID NewAssetID();
ID NewMarkID();
ID NewStrokeID();
ID NewConnectionID();

// The listed value equal to text (the second argument only picks the type), or null: a
// reader keeps that one, so that every record shares its text.
const Kind* Listed(const Kind*, std::string_view text);
const PenKind* Listed(const PenKind*, std::string_view text);
const Side* Listed(const Side*, std::string_view text);
const MarkKind* Listed(const MarkKind*, std::string_view text);

bool ValidSide(const Side& s);
// True for the named pens; the plain (empty) pen is never rejected by callers.
bool ValidPen(const PenKind& p);

}  // namespace plenith::doc

template <>
struct std::hash<plenith::doc::ID> {
  size_t operator()(const plenith::doc::ID& v) const noexcept {
    return std::hash<std::string_view>()(v.str());
  }
};

template <>
struct fmt::formatter<plenith::doc::ID> : fmt::formatter<std::string_view> {
  auto format(const plenith::doc::ID& v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.str(), ctx);
  }
};


