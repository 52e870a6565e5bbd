// The string types of a canvas: identifiers and the open enumerations (card kinds, pens, sides,
// mark kinds). Unknown values are kept as text so that each rule can keep, replace or refuse
// them as it says.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace plenith::doc {

// Common base of the named string types: equality, ordering by bytes, the text.
template <typename Self>
class StringValue {
 public:
  StringValue() = default;
  explicit StringValue(std::string s) : s_(std::move(s)) {}
  explicit StringValue(std::string_view s) : s_(s) {}
  explicit StringValue(const char* s) : s_(s) {}

  const std::string& str() const { return s_; }
  bool empty() const { return s_.empty(); }

  friend bool operator==(const Self& a, const Self& b) { return a.s_ == b.s_; }
  friend std::strong_ordering operator<=>(const Self& a, const Self& b) {
    return a.s_.compare(b.s_) <=> 0;
  }

 private:
  std::string s_;
};

// An identifier: a two-character kind prefix ("n:", "a:", "m:", "s:", "e:") and 16 lower-case
// hexadecimal digits.
class ID : public StringValue<ID> {
 public:
  using StringValue::StringValue;
};

// The kind of a card.
class Kind : public StringValue<Kind> {
 public:
  using StringValue::StringValue;
  static const Kind Text, Sticky, Markdown, Code, Diagram, Formula, MindMap, Picture, PDF,
      Notebook, Frame, Ink;
};
inline const Kind Kind::Text{"text"};
inline const Kind Kind::Sticky{"sticky"};
inline const Kind Kind::Markdown{"markdown"};
inline const Kind Kind::Code{"code"};
inline const Kind Kind::Diagram{"diagram"};
inline const Kind Kind::Formula{"formula"};
inline const Kind Kind::MindMap{"mindmap"};
inline const Kind Kind::Picture{"picture"};
inline const Kind Kind::PDF{"pdf"};
inline const Kind Kind::Notebook{"notebook"};
inline const Kind Kind::Frame{"frame"};
inline const Kind Kind::Ink{"ink"};

// Whether k is one of the twelve card kinds.
bool KnownKind(const Kind& k);

// The pen of an ink stroke; the empty pen is the plain pen.
class PenKind : public StringValue<PenKind> {
 public:
  using StringValue::StringValue;
  static const PenKind Plain, Fountain, Marker, Pencil;
};
inline const PenKind PenKind::Plain{""};
inline const PenKind PenKind::Fountain{"fountain"};
inline const PenKind PenKind::Marker{"marker"};
inline const PenKind PenKind::Pencil{"pencil"};

// The side of a card where a connection ends; empty means chosen automatically.
class Side : public StringValue<Side> {
 public:
  using StringValue::StringValue;
  static const Side Auto, Top, Right, Bottom, Left;
};
inline const Side Side::Auto{""};
inline const Side Side::Top{"top"};
inline const Side Side::Right{"right"};
inline const Side Side::Bottom{"bottom"};
inline const Side Side::Left{"left"};

// The kind of a mark on a PDF page.
class MarkKind : public StringValue<MarkKind> {
 public:
  using StringValue::StringValue;
  static const MarkKind Highlight, Ink;
};
inline const MarkKind MarkKind::Highlight{"highlight"};
inline const MarkKind MarkKind::Ink{"ink"};

// New identifiers of each kind: the prefix and 16 hexadecimal digits of random data.
ID NewID();
ID NewAssetID();
ID NewMarkID();
ID NewStrokeID();
ID NewConnectionID();

bool ValidSide(const Side& s);
// True for the named pens; the plain (empty) pen is never rejected by callers.
bool ValidPen(const PenKind& p);

}  // namespace plenith::doc

template <typename T>
  requires std::is_base_of_v<plenith::doc::StringValue<T>, T>
struct std::hash<T> {
  size_t operator()(const T& v) const noexcept { return std::hash<std::string>()(v.str()); }
};

template <typename T>
  requires std::is_base_of_v<plenith::doc::StringValue<T>, T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  auto format(const T& v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.str(), ctx);
  }
};
