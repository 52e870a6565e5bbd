// The element UI's handles: Element, the short-lived handle of one element of one build pass;
// Context, what a view function receives; ElementKey, the value that gives an element an
// identity of its own; and the small value types Rect, Point and Align.
#pragma once

#include <chrono>
#include <cstdint>
#include <array>
#include <cstddef>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include <fmt/format.h>

#include "vexo/base/geometry.h"
#include "vexo/ui/color.h"
#include "vexo/ui/input.h"
#include "vexo/ui/theme.h"

namespace vexo::ui {

using Rect = base::Rect;
using Point = base::Point;

using Align = uint8_t;
inline constexpr Align AlignStart = 0, AlignCenter = 1, AlignEnd = 2, AlignStretch = 3,
                       AlignSpaceBetween = 4, AlignSpaceAround = 5, AlignSpaceEvenly = 6,
                       AlignBaseline = 7, AlignAuto = 8;

// The layout direction of an element and its children.
using Direction = uint8_t;
inline constexpr Direction LeftToRight = 0, RightToLeft = 1;
// "rtl" or "ltr".
std::string_view DirectionString(Direction d);

// A point of a box. 0 to 8 are physical, 9 to 14 lie on the start or end side of the element
// being placed (the left side is the start while left to right).
using Anchor = uint8_t;
inline constexpr Anchor AnchorTopLeft = 0, AnchorTop = 1, AnchorTopRight = 2, AnchorLeft = 3,
                        AnchorCenter = 4, AnchorRight = 5, AnchorBottomLeft = 6,
                        AnchorBottom = 7, AnchorBottomRight = 8, AnchorTopStart = 9,
                        AnchorStart = 10, AnchorBottomStart = 11, AnchorTopEnd = 12,
                        AnchorEnd = 13, AnchorBottomEnd = 14;

// A margin that takes a share of the free space.
inline constexpr float Auto = std::numeric_limits<float>::infinity();

namespace detail {
class engine;
struct node;
struct elementOwner;
uint64_t seededBytes(std::string_view bytes);
uint64_t keySeed();
}  // namespace detail

// Any comparable value given as an element's key. int, int64_t, uint64_t and string keys
// hash directly; other types by their value and their type, so that a key 5 of type int and
// one of type int64_t, or a string and a named string type of the same text, differ.
class ElementKey {
 public:
  enum class Tag : uint8_t { None, Int, Int64, Uint64, String, Other };

  ElementKey() = default;
  ElementKey(int k) : tag_(Tag::Int), bits_(static_cast<uint64_t>(int64_t(k))) {}
  ElementKey(int64_t k)
      : tag_(Tag::Int64), bits_(static_cast<uint64_t>(k)) {}
  ElementKey(uint64_t k) : tag_(Tag::Uint64), bits_(k) {}
  ElementKey(std::string s) : tag_(Tag::String), text_(std::move(s)) {}
  ElementKey(const char* s) : ElementKey(std::string(s)) {}
  ElementKey(std::string_view s) : ElementKey(std::string(s)) {}

  // Any other hashable type: named string types (with str()), other integer widths, records.
  template <typename T>
    requires(!std::is_convertible_v<T, std::string_view> && !std::is_same_v<T, int> &&
             !std::is_same_v<T, int64_t> && !std::is_same_v<T, uint64_t> &&
             !std::is_same_v<T, ElementKey>)
  ElementKey(const T& v) : tag_(Tag::Other) {
    uint64_t type = static_cast<uint64_t>(typeid(T).hash_code());
    if constexpr (requires { v.str(); }) {
      text_ = std::string(v.str());
      bits_ = detail::seededBytes(text_) ^ (type * 0x9E3779B97F4A7C15ull);
      quoted_ = true;
    } else {
      if constexpr (fmt::is_formattable<T>::value) text_ = fmt::format("{}", v);
      if constexpr (requires { v != v; }) {
        if (v != v) {  // NaN inside: hash the text of the type and value
          bits_ = detail::seededBytes(std::string(typeid(T).name()) + ":" + text_);
          return;
        }
      }
      bits_ = static_cast<uint64_t>(std::hash<T>{}(v)) ^ detail::keySeed();
      bits_ = bits_ ^ (type * 0x9E3779B97F4A7C15ull);
    }
  }

  bool Set() const { return tag_ != Tag::None; }
  // The 64-bit hash that keyed ids mix in.
  uint64_t hash() const;
  // The key as source text: strings in quotes.
  std::string literal() const;

 private:
  Tag tag_ = Tag::None;
  uint64_t bits_ = 0;
  std::string text_;
  bool quoted_ = false;
};

// A function to run now, by reference: building children never allocates for the closure.
class FuncRef {
 public:
  FuncRef(std::nullptr_t) {}
  template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FuncRef> && std::is_invocable_v<F&>)
  FuncRef(F&& f) : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))) {
    using Fn = std::remove_reference_t<F>;
    if constexpr (std::is_constructible_v<bool, Fn&>) {
      if (!static_cast<bool>(f)) return;
    }
    call_ = [](void* o) { (*static_cast<Fn*>(o))(); };
  }
  explicit operator bool() const { return call_ != nullptr; }
  void operator()() const { call_(obj_); }

 private:
  void* obj_ = nullptr;
  void (*call_)(void*) = nullptr;
};

// A handle to one element of the running build pass. Every method first resolves the handle:
// a handle of another pass (or the zero Element) makes setters no-ops and queries zero.
class Element {
 public:
  detail::elementOwner* owner = nullptr;
  uint32_t slot = 0;
  uint32_t gen = 0;

  bool Valid() const;
  // Runs fn with this element as the parent of what it constructs.
  Element Children(FuncRef fn) const;
  // Moves the element to the id of a key (before Children: built children keep their ids).
  Element Key(const ElementKey& key) const;
  uint64_t ID() const;
  // The window-space box of the last commit.
  Rect Bounds() const;

  // The window-space box of the last commit as laid out, before transforms.
  Rect LayoutBounds() const;

  // Flow and alignment. Row makes an unset cross alignment centred.
  Element Row() const;
  Element Column() const;
  Element Reverse() const;
  Element Wrap() const;
  Element WrapReverse() const;
  Element Justify(Align a) const;
  Element AlignItems(Align a) const;
  Element AlignSelf(Align a) const;
  Element AlignContent(Align a) const;
  Element Center() const;
  // An explicit direction: start and end edges set so far move to the mirrored side, and the
  // children that set none follow.
  Element Direction(ui::Direction d) const;

  // Gaps, padding and margins; the four-sided setters take 1 to 4 values, top first, as in
  // CSS. A margin of Auto takes a share of the free space.
  Element Gap(float v) const;
  Element GapX(float v) const;
  Element GapY(float v) const;
  template <typename... V>
  Element Padding(V... v) const {
    return padding(std::array<float, sizeof...(V)>{float(v)...}.data(), sizeof...(V));
  }
  Element PaddingX(float v) const;
  Element PaddingY(float v) const;
  Element PaddingStart(float v) const;
  Element PaddingEnd(float v) const;
  template <typename... V>
  Element Margin(V... v) const {
    return margin(std::array<float, sizeof...(V)>{float(v)...}.data(), sizeof...(V));
  }
  Element MarginX(float v) const;
  Element MarginY(float v) const;
  Element MarginStart(float v) const;
  Element MarginEnd(float v) const;

  // Sizes of the border box and flex factors.
  Element Width(float v) const;
  Element Height(float v) const;
  Element Size(float w, float h) const;
  Element WidthPercent(float p) const;
  Element HeightPercent(float p) const;
  Element Fill() const;
  Element FillWidth() const;
  Element FillHeight() const;
  Element MinWidth(float v) const;
  Element MinHeight(float v) const;
  Element MaxWidth(float v) const;
  Element MaxHeight(float v) const;
  Element MinWidthPercent(float p) const;
  Element MinHeightPercent(float p) const;
  Element MaxWidthPercent(float p) const;
  Element MaxHeightPercent(float p) const;
  Element AspectRatio(float r) const;
  Element Grow(float f) const;
  Element Shrink(float f) const;
  Element Basis(float v) const;
  Element BasisPercent(float p) const;

  // Insets: the offset of an in-flow element from its place, the placement of an
  // out-of-flow one.
  Element Absolute() const;
  Element Top(float v) const;
  Element Right(float v) const;
  Element Bottom(float v) const;
  Element Left(float v) const;
  Element Start(float v) const;
  Element End(float v) const;
  Element TopPercent(float p) const;
  Element RightPercent(float p) const;
  Element BottomPercent(float p) const;
  Element LeftPercent(float p) const;
  Element StartPercent(float p) const;
  Element EndPercent(float p) const;
  // Out of the flow with the own anchor point on the target anchor point of the parent's box,
  // or of another element's box (kept inside the window, flipped when that overflows less).
  Element Attach(Anchor target, Anchor own) const;
  Element AttachTo(Element other, Anchor target, Anchor own) const;

  // Clipping and visibility.
  Element Clip() const;
  Element ClipX() const;
  Element ClipY() const;
  Element Hidden(bool b) const;
  Element Invisible() const;

  // Scrolling: the bars shown or not and their distances from the edges, a list's least row
  // width (horizontal scrolling while above 0), and the scroller whose horizontal offset this
  // element follows (a header over a scrolled body).
  Element Scrollbars(bool show) const;
  template <typename... V>
  Element ScrollbarInsets(V... v) const {
    return scrollbarInsets(std::array<float, sizeof...(V)>{float(v)...}.data(), sizeof...(V));
  }
  Element RowWidth(float w) const;
  Element ScrollWith(Element other) const;
  // After the layout, every scrolling ancestor scrolls as little as needed to show the element.
  Element ScrollIntoView() const;

  // Points between the element's box and the window, through the last commit.
  Point LocalToWindow(float x, float y) const;
  // The window point in the element's box; ok false (with zeros) when none.
  Point WindowToLocal(float x, float y, bool& ok) const;

  // Least seams until the style properties arrive: a background, a text colour, and the
  // click query of the input layer.
  Element Background(Color c) const;
  Element TextColor(Color c) const;
  bool Clicked() const;

  // Raw input: the handler of the latest committed build receives the element's events.
  Element HandleInput(InputHandler fn) const;
  // Callbacks run after the pass's build when their event happened, once per event: a click,
  // a change or submission notice, a shortcut delivered while focus is inside the element.
  Element OnClick(std::function<void()> fn) const;
  Element OnChange(std::function<void()> fn) const;
  Element OnSubmit(std::function<void()> fn) const;
  Element OnShortcut(platform::Modifiers mods, platform::Key key, std::function<void()> fn) const;

  Element padding(const float* v, size_t n) const;
  Element margin(const float* v, size_t n) const;
  Element scrollbarInsets(const float* v, size_t n) const;
  detail::node* resolve() const;  // the node, or none (stops the program on a stale handle under checks)
  detail::node* lookup() const;   // the same without the stop
  bool operator==(const Element&) const = default;
};

class Context {
 public:
  Context() = default;
  explicit Context(detail::engine* rt) : rt_(rt) {}

  // True when the engine exists, is open and a frame is running.
  bool Valid() const;
  // The key of the next element constructed, anywhere.
  Context& Key(const ElementKey& key);
  // The system's appearance settings (the zero record outside a view).
  ui::Preferences Preferences() const;
  // The theme of the elements being built (the light theme outside a view).
  const ui::Theme& Theme() const;
  // The frame time.
  std::chrono::nanoseconds Now() const;
  // Asks for another full frame after this one.
  void Invalidate() const;
  // A shortcut of the window at the top level of the view, of the element whose children are
  // being built inside one.
  void OnShortcut(platform::Modifiers mods, platform::Key key, std::function<void()> fn) const;

  detail::engine* runtime() const { return rt_; }
  void detach() { rt_ = nullptr; }

 private:
  detail::engine* rt_ = nullptr;
};

using ViewFunc = std::function<void(Context&)>;

}  // namespace vexo::ui
