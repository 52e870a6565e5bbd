// The element UI's handles: Element, the short-lived handle of one element of one build pass;
// Context, what a view function receives; and the small value types Rect, Point and Align.
// ElementKey, the value that gives an element an identity of its own, has a header of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <array>
#include <cstddef>
#include <limits>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <any>
#include <concepts>
#include <optional>
#include <typeindex>
#include <vector>

#include <fmt/format.h>

#include "vexo/base/error.h"
#include "vexo/base/geometry.h"
#include "vexo/internal/platform/backend.h"
#include "vexo/internal/platform/surface.h"
#include "vexo/transfer/data.h"
#include "vexo/transfer/drag.h"
#include "vexo/ui/color.h"
#include "vexo/ui/element_key.h"
#include "vexo/ui/motion.h"
#include "vexo/ui/timeline.h"
#include "vexo/ui/input.h"
#include "vexo/ui/theme.h"
#include "vexo/ui/transform.h"
#include "vexo/ui/transition.h"

namespace vexo::platform {
class TextInputClient;
}  // namespace vexo::platform

namespace vexo::surface {
class WebView;
}  // namespace vexo::surface

namespace vexo::ui {

using Rect = base::Rect;
using Point = base::Point;

class Painter;
class Menu;
struct Span;
struct ScrollState;
class Router;
class TextKey;
struct LinearGradient;
struct ConicGradient;
struct RadialGradient;
class Effect;
class Material;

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
class TextLines;
struct elementOwner;
struct engineLife;

// How FocusBind reads, writes and compares a variable of one type.
struct focusType {
  const std::type_info& type;
  bool (*equal)(const std::any&, const std::any&);
  std::any (*read)(const void*);
  void (*write)(void*, const std::any&);
  std::any (*zero)();
};
template <typename T>
const focusType& focusTypeOf() {
  static const focusType t{
      typeid(T),
      [](const std::any& a, const std::any& b) {
        const T* x = std::any_cast<T>(&a);
        const T* y = std::any_cast<T>(&b);
        if (x == nullptr || y == nullptr) return x == y;
        if constexpr (std::is_floating_point_v<T>) {
          if (*x != *x && *y != *y) return true;  // NaN stands for itself
        }
        return bool(*x == *y);
      },
      [](const void* p) { return std::any(*static_cast<const T*>(p)); },
      [](void* p, const std::any& v) { *static_cast<T*>(p) = std::any_cast<const T&>(v); },
      [] { return std::any(T{}); }};
  return t;
}
}  // namespace detail

class Handle;
class Selector;
struct ListRow;

// One explicit grid track: automatic (sized from content), fixed (V pixels) or a fraction (V
// shares of the free space). The zero Track is automatic.
inline constexpr uint8_t trackAuto = 0, trackFixed = 1, trackFraction = 2;
struct Track {
  uint8_t kind = trackAuto;
  float v = 0;
  bool operator==(const Track&) const = default;
};
Track Fr(float v);
Track FixedTrack(float v);
Track AutoTrack();

// The window's title-bar geometry, in layout units.
struct TitleBar {
  float Height = 0, Left = 0, Right = 0, Top = 0;
  bool operator==(const TitleBar&) const = default;
};

// Arrow-key movement of a focus group.
using Orientation = uint8_t;
inline constexpr Orientation Horizontal = 1, Vertical = 2, BothAxes = 3;

// A styled range of a text field's text, in runes.
struct TextRange {
  int64_t Start = 0, End = 0;
  ui::Color Color;
  int Weight = 0;
};

// A text field's line geometry, for elements beside it (a line-number gutter); TrackLines binds
// it to a field.
using TextLines = detail::TextLines;

// A piece of the window's text selection inside one element's text scope.
struct SelectedText {
  uint64_t ID = 0;
  std::string Text;
  int64_t Start = 0, End = 0;
};

// A passing message at the window's edge.
struct Toast {
  std::string ID;
  std::string Title;
  std::string Description;
  std::string Type;
  std::chrono::nanoseconds Timeout{};
  std::string Action;
  std::function<void()> OnAction;
  std::function<void()> OnClose;
  std::any Data;
};

// Whether an address may be handed to the system to open: http or https with a host, or mailto,
// without spaces, control characters, backslashes or bidirectional overrides.
bool SafeToOpen(std::string_view url);

// The part of a window's Context that may be kept and used from any thread. It never keeps the
// engine alive: once the window is gone every call does nothing, and once it is closed only
// Invalidate still reaches the host.
class Services {
 public:
  Services() = default;
  explicit Services(std::weak_ptr<detail::engineLife> owner) : owner_(std::move(owner)) {}

  void Invalidate() const;
  std::string ReadClipboard() const;
  void WriteClipboard(const std::string& text) const;
  transfer::Data ReadClipboardData(const std::vector<transfer::Format>& formats) const;
  std::vector<transfer::Format> ClipboardFormats() const;
  void WriteClipboardData(const transfer::Data& data) const;
  // Opens the address when SafeToOpen accepts it; a refused one is dropped.
  void OpenURL(const std::string& url) const;
  // For the application's own addresses, which no outside text shapes.
  void OpenURLUnchecked(const std::string& url) const;

 private:
  std::weak_ptr<detail::engineLife> owner_;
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

// How a Draggable element moves: along Axis (0: both), inside Bounds (rubber-banded while
// dragged unless Rigid), settling with Animation at the point Snap gives for the projected
// rest point of the fling.
struct DraggableOptions {
  Orientation Axis = 0;
  std::optional<Rect> Bounds;
  bool Rigid = false;
  std::function<Point(Point)> Snap;
  ui::Animation Animation;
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
  // A duplicate key is reported at the caller's line.
  Element Key(const ElementKey& key,
              std::source_location site = std::source_location::current()) const;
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
  // Binds the application's scroll state to this container for this build (none unbinds).
  Element TrackScroll(ScrollState* s) const;
  // Points l at this text field's lines; on any other element l answers nothing.
  Element TrackLines(TextLines* l) const;

  // Points between the element's box and the window, through the last commit.
  Point LocalToWindow(float x, float y) const;
  // The window point in the element's box; ok false (with zeros) when none.
  Point WindowToLocal(float x, float y, bool& ok) const;

  // Grid: a container of column and row tracks, and an item's lines and spans.
  Element Grid() const;
  Element Columns(int n) const;
  Element GridRows(int n) const;
  Element ColumnTracks(std::vector<Track> tracks) const;
  Element RowTracks(std::vector<Track> tracks) const;
  Element JustifyItems(Align a) const;
  Element JustifySelf(Align a) const;
  Element ColumnStart(int n) const;
  Element RowStart(int n) const;
  Element ColumnSpan(int n) const;
  Element RowSpan(int n) const;

  // Transforms; each appending call applies after the ones before it, about the origin (the
  // centre unless TransformOrigin moves it, as fractions of the box).
  Element Transform(const ui::Transform& t) const;
  Element Translate(float x, float y) const;
  Element Scale(float sx, float sy) const;
  Element Rotate(float degrees) const;
  Element Skew(float ax, float ay) const;
  Element RotateX(float degrees) const;
  Element RotateY(float degrees) const;
  Element Perspective(float d) const;
  Element TransformOrigin(float fx, float fy) const;
  Element BackfaceHidden() const;
  // Corner radii: one value for all, or top-left, top-right, bottom-right, bottom-left.
  template <typename... V>
  Element Radius(V... v) const {
    return radius(std::array<float, sizeof...(V)>{float(v)...}.data(), sizeof...(V));
  }

  // Box painting. Non-finite widths, blurs and offsets are made safe here, before the painter.
  Element Gradient(Color from, Color to, float angle) const;
  Element LinearGradient(const ui::LinearGradient& g) const;
  Element ConicGradient(const ui::ConicGradient& g) const;
  Element RadialGradient(const ui::RadialGradient& g) const;
  Element Stripes(Color c, float width, float gap, float angle) const;
  Element Border(float width, Color c) const;
  // Border widths in the edge shorthand of Padding.
  template <typename... V>
  Element BorderWidth(V... v) const {
    return borderWidth(std::array<float, sizeof...(V)>{float(v)...}.data(), sizeof...(V));
  }
  Element BorderStartWidth(float v) const;
  Element BorderEndWidth(float v) const;
  Element BorderColor(Color c) const;
  Element BorderStyle(uint8_t s) const;  // a BorderStyle
  Element BorderLinearGradient(const ui::LinearGradient& g) const;
  Element BorderConicGradient(const ui::ConicGradient& g) const;
  Element Shadow(float x, float y, float blur, float spread, Color c) const;
  Element InsetShadow(float x, float y, float blur, float spread, Color c) const;
  Element Dividers(float width, Color c) const;
  Element Opacity(float v) const;
  Element Grayscale() const;
  Element Fit(uint8_t f) const;  // a Fit
  Element Debug() const;
  // Painted with the subtree into a layer: blurred by r, handed to an effect (null removes
  // it), or kept from frame to frame while its drawing does not change.
  Element Blur(float r) const;
  Element Effect(std::shared_ptr<ui::Effect> e) const;
  Element Cache() const;
  // Kept as Cache, and one layer rendered for all the window's elements whose drawing is the
  // same (pictures that differ only in what is drawn over them).
  Element CacheShared() const;
  // A background that paints the box itself; null goes back to the colour.
  Element Material(std::shared_ptr<ui::Material> m) const;
  Element Draw(std::function<void(Painter&, Rect)> fn) const;
  Element DrawOver(std::function<void(Painter&, Rect)> fn) const;
  // Paints the inline objects of the element's rich text, by index, in their boxes.
  Element DrawObjects(std::function<void(Painter&, int, Rect)> fn) const;

  // Least seams until the style properties arrive: a background, a text colour, and the
  // click query of the input layer.
  Element Background(Color c) const;
  Element TextColor(Color c) const;
  bool Clicked() const;

  // Animated values under a key of the element's persistent state: the value to show now.
  float AnimateTo(const ElementKey& key, float target, const Animation& anim) const;
  float Spring(const ElementKey& key, float target, const SpringOptions& opts = {}) const;
  float Jump(const ElementKey& key, float value) const;
  ui::Color AnimateColor(const ElementKey& key, ui::Color target, const Animation& anim) const;
  float Keyframes(const ElementKey& key, const std::vector<Keyframe>& frames,
                  const KeyframeOptions& opts = {}) const;
  // A tween of at least 1 ms with EaseOut, or with the given easing.
  float Animate(const ElementKey& key, std::chrono::nanoseconds d, float target) const;
  float AnimateWith(const ElementKey& key, std::chrono::nanoseconds d, const Easing& ease,
                    float target) const;
  // A progress that rises from ease(0) towards ease(1) and starts again every period.
  float Loop(const ElementKey& key, std::chrono::nanoseconds period, const Easing& ease) const;
  float Velocity(const ElementKey& key) const;
  bool Settled(const ElementKey& key) const;
  bool Arrived(const ElementKey& key) const;
  // The keyed timeline of this build (none without persistent state); once per key and pass.
  ui::Timeline Timeline(const ElementKey& key, const TimelineOptions& o = {}) const;
  // Box changes glide and the element enters with a motion (the last declaration of a build
  // counts); whether any transition or pose of the element is still moving.
  Element Transition(const ElementTransition& t = {}) const;
  bool Transitioning() const;
  // The pose the element wears over its layout; a zero Animation is the default spring.
  Element AnimatePose(const Pose& p, const Animation& anim = {}) const;
  // Text, icon and picture changes blend from the old content.
  Element ContentTransition(const ui::ContentTransition& t = {}) const;
  // Raw input: the handler of the latest committed build receives the element's events.
  Element HandleInput(InputHandler fn) const;
  // Callbacks run after the pass's build when their event happened, once per event: a click,
  // a change or submission notice, a shortcut delivered while focus is inside the element.
  Element OnClick(std::function<void()> fn) const;
  Element OnChange(std::function<void()> fn) const;
  Element OnSubmit(std::function<void()> fn) const;
  Element OnShortcut(platform::Modifiers mods, platform::Key key, std::function<void()> fn) const;
  // Text style: each sets its field and marks it as this element's own.
  Element Font(std::string family) const;
  Element FontSize(float size) const;
  Element FontWeight(int weight) const;
  Element Bold() const;
  Element Italic() const;
  Element LineHeight(float h) const;
  Element FixedLineHeight(float h) const;
  Element TextAlign(Align a) const;
  Element Underline() const;
  Element WavyUnderline() const;
  Element DottedUnderline() const;
  Element Strikethrough() const;
  Element LetterSpacing(float v) const;
  template <typename... S>
  Element FontFeatures(S... tags) const {
    return fontFeatures({std::string_view(tags)...});
  }
  Element DecorationColor(Color c) const;
  Element DecorationThickness(float v) const;
  Element TextBackground(Color c) const;
  Element SelectionColor(Color c) const;
  Element Lang(std::string tag) const;
  Element OpticalScale(float s) const;
  Element MaxLines(int n) const;
  Element SingleLine() const;
  Element NoWrap() const;
  Element Ellipsis(std::string mark) const;
  Element Selectable() const;
  Element Unselectable() const;
  Element InputMethod(bool allowed) const;
  Element TextCaret(Rect r) const;

  // Per-frame state.
  int64_t Clicks() const;
  bool DoubleClicked() const;
  bool RightClicked() const;
  platform::Modifiers ClickModifiers() const;
  bool Highlighted() const;
  bool Dismissed() const;
  bool Changed() const;
  Element SetChanged() const;
  bool Submitted() const;
  bool InView() const;
  bool IsDisabled() const;
  Element Disabled(bool b) const;
  Element PassThrough() const;
  Element IgnoreInput() const;

  // Pointer state.
  bool Hovered() const;
  bool Pressed() const;
  bool PressedOutside() const;
  // The pointer in the element's box; inside when it is in the window and in the box.
  Point PointerPosition(bool& inside) const;

  // Text fields: the rows below act on an element with a text-field editor.
  Element Placeholder(std::string text) const;
  Element PlaceholderColor(Color c) const;
  Element Password() const;
  Element ReadOnly(bool on) const;
  Element CaretWidth(float w) const;
  Element Lines(int64_t first, int64_t last) const;
  Element OnPaste(std::function<bool(const std::string&)> fn) const;
  // The text-key hook of this build: sees the keys a field would handle before it does; true
  // consumes the key. The TextKey is valid only while fn runs.
  Element OnTextKey(std::function<bool(const TextKey&)> fn) const;
  template <typename... R>
  Element TextRanges(R... ranges) const {
    return textRanges({ranges...});
  }
  // Ordered start and end, and anchor and caret as they are; (0, 0) without an editor.
  std::pair<int64_t, int64_t> TextSelection() const;
  std::pair<int64_t, int64_t> TextAnchorCaret() const;
  Element SetTextSelection(int64_t anchor, int64_t caret) const;
  bool Composing() const;
  Element CopyData(std::function<transfer::Data(const std::vector<SelectedText>&)> fn) const;
  // The pieces of the window's text selection inside this element's text scope.
  std::vector<SelectedText> SelectedTexts() const;
  // A custom text-input client: the element takes focus and hover and shows the I-beam; a
  // null client installs none.
  Element HandleTextInput(std::shared_ptr<platform::TextInputClient> client) const;
  // A slider base laid out vertically; nothing on other elements.
  Element Vertical() const;
  // A calendar switched to browsing; nothing on other elements.
  Element Browse() const;

  // Focus.
  Element Focus() const;
  Element Focusable() const;
  Element AutoFocus() const;
  Element KeepFocus() const;
  Element FocusGroup(Orientation o) const;
  Element FocusRing(bool show) const;
  bool Focused() const;
  bool FocusVisible() const;
  bool FocusWithin() const;
  // Names this element by the handle across passes, frames and windows; Ref is the same.
  Element Bind(Handle& h) const;
  Element Ref(Handle& h) const { return Bind(h); }
  // Focus follows *field: the element that stands for its value holds focus, and focusing the
  // element writes the value (focus elsewhere writes T{}).
  template <typename T>
    requires std::equality_comparable<T> && std::default_initializable<T> && std::copyable<T>
  Element FocusBind(T* field, const T& value) const {
    return focusBind(field, detail::focusTypeOf<T>(), std::any(value));
  }
  Element focusBind(void* field, const detail::focusType& type, std::any value) const;
  // The type-ahead buffer: TypeAhead makes a focused element collect typed characters; Typed
  // is its buffer in the pass after a character arrived, else empty.
  Element TypeAhead() const;
  std::string Typed() const;

  // Drag and drop of values inside the window. A payload with dragCount() shows the count
  // beside the pointer when it is above 1.
  Element Drag(std::any value) const;
  template <typename T>
    requires requires(const T& v) {
      { v.dragCount() } -> std::convertible_to<int64_t>;
    }
  Element Drag(T value) const {
    return dragCounted(std::any(std::move(value)), [](const std::any& a) {
      const T* v = std::any_cast<T>(&a);
      return v ? int64_t(v->dragCount()) : int64_t(0);
    });
  }
  Element dragCounted(std::any value, std::function<int64_t(const std::any&)> count) const;
  // The same with a producer called once when a drag starts (rows of long lists).
  Element DragFrom(std::function<std::any()> producer) const;
  bool DragEnded(float& vx, float& vy) const;
  bool Dragged(float& dx, float& dy) const;
  Point DragVelocity() const;
  // Whether a drag from this element runs and is not cancelled, or the element is dragged
  // as a Draggable.
  bool Dragging() const;
  // The pointer moves the element, drawn over its layout place shifted by *offset (its own
  // offset when none), which always holds where it rests or is dragged to. Once per pass.
  Element Draggable(Point* offset, const DraggableOptions& o = {}) const;
  // The offset shown now, moving while the element settles.
  Point DragOffset() const;
  // A platform drag of clipboard data; at most one options value.
  template <typename... O>
  Element DragData(transfer::Data data, O... options) const {
    return dragDataFrom([data] { return data; }, {options...});
  }
  template <typename... O>
  Element DragDataFrom(std::function<transfer::Data()> fn, O... options) const {
    return dragDataFrom(std::move(fn), {options...});
  }
  // Data drags of other programs: the formats and operations the element takes in this pass
  // (offered in the given order), a data drag over it now, and the data dropped on it.
  Element AcceptData(transfer::DropOptions options) const;
  bool DataDragOver() const;
  std::optional<transfer::Drop> DroppedData() const;
  // Files dropped on the element in this frame, and a file drag over it.
  std::vector<std::string> DroppedFiles() const;
  bool FileDragOver() const;
  Point FileDragPoint(bool& over) const;
  Point DropPoint() const;

  // Accessibility.
  Element Access(std::function<void(platform::AccessNode&)> fn) const;
  Element Role(uint8_t role) const;
  Element Label(std::string text) const;
  Element Level(int level) const;
  Element Expanded(bool expanded) const;
  // An expand (+1) or collapse (-1) request of assistive technology since the last build, or 0;
  // only elements that read requests offer the action.
  int ExpandRequest() const;
  Element Checked(bool checked) const;
  Element Mixed() const;
  Element Value(std::string text) const;
  Element Range(double min, double max, double now) const;
  Element Step(double step) const;
  Element ActiveDescendant(Element e) const;
  Element Description(const std::string& text) const;
  Element Error(const std::string& text) const;
  Element Selected(bool selected) const;
  // Named by another element of this pass (its label, or its text); with join, that name goes
  // in front of this element's own label.
  Element LabelledBy(Element by, bool join = false) const;
  // The element's position, from 1, in a set of size items (a menu's items, a grid's cells).
  Element PositionInSet(int64_t pos, int64_t size) const;

  // Lists made by List without a row builder (list.h): the row key, the multiple selection
  // and the rows, once per pass. RowDoubleClicked, inside a row builder: the row being built
  // was double-clicked in this pass and this element is hovered.
  Element ItemKey(std::function<ElementKey(int)> key) const;
  Element Selection(Selector* selection) const;
  Element Rows(const std::function<void(const ListRow&)>& row) const;
  bool RowDoubleClicked() const;

  // Menus built by fn when they are asked for: a native context menu (secondary click or the
  // context-menu key), a native menu button (press, Enter, Space or Down), and the same two
  // drawn inside the window (menu.h).
  Element ContextMenu(std::function<void(ui::Menu&)> fn) const;
  Element Menu(std::function<void(ui::Menu&)> fn) const;
  Element PopoverMenu(std::function<void(ui::Menu&)> fn) const;
  Element PopoverMenuButton(std::function<void(ui::Menu&)> fn) const;

  // Tooltips, cursors and window chrome.
  Element Tooltip(std::string text) const;
  Element Modal() const;
  Element Cursor(platform::Cursor c) const;
  Element DragWindow() const;
  Element MaximizeButton() const;
  // Shows a native web view in the element's content box; the box is punched out of the scene.
  Element WebView(std::shared_ptr<surface::WebView> view) const;
  // A chord for this element, registered for the next frame: true once when it was delivered.
  bool Shortcut(platform::Modifiers mods, platform::Key key) const;
  // The same for a chord that works over open overlays.
  bool OverlayShortcut(platform::Modifiers mods, platform::Key key) const;

  Element radius(const float* v, size_t n) const;
  Element borderWidth(const float* v, size_t n) const;
  Element fontFeatures(std::initializer_list<std::string_view> tags) const;
  Element textRanges(std::initializer_list<TextRange> ranges) const;
  Element dragDataFrom(std::function<transfer::Data()> fn,
                       std::initializer_list<transfer::DragOptions> options) const;
  // Drop and DragOver's storage: the accepted type and the value dropped, if any.
  std::optional<std::any> dropOf(std::type_index type) const;
  // DragOver's: the running drag's value while it is over this element and of the type.
  std::optional<std::any> dragOverOf(std::type_index type) const;

  Element padding(const float* v, size_t n) const;
  Element margin(const float* v, size_t n) const;
  Element scrollbarInsets(const float* v, size_t n) const;
  detail::node* resolve() const;  // the node, or none (stops the program on a stale handle under checks)
  // resolve, leaving an element built without a state without one (engine::stateOf).
  detail::node* resolveStateless() const;
  detail::node* lookup() const;   // the same without the stop
  bool operator==(const Element&) const = default;
};

class Context {
 public:
  Context() = default;
  explicit Context(detail::engine* rt) : rt_(rt) {}

  // True when the engine exists, is open and a frame is running.
  bool Valid() const;
  // The key of the next element constructed, anywhere. A duplicate key is reported at the
  // caller's line.
  Context& Key(const ElementKey& key,
               std::source_location site = std::source_location::current());
  // A key made for the call is moved in, not copied: a string key past the short size would
  // otherwise be allocated twice for each keyed element.
  Context& Key(ElementKey&& key, std::source_location site = std::source_location::current());
  // The system's appearance settings (the zero record outside a view).
  ui::Preferences Preferences() const;
  // The theme of the elements being built (the light theme outside a view).
  const ui::Theme& Theme() const;
  // The frame time.
  std::chrono::nanoseconds Now() const;
  // Asks for another full frame after this one; any thread.
  void Invalidate() const;
  // A shortcut of the window at the top level of the view, of the element whose children are
  // being built inside one.
  void OnShortcut(platform::Modifiers mods, platform::Key key, std::function<void()> fn) const;
  // The services that outlive the view function.
  ui::Services Services() const;

  // The size the spans take laid out at width, in the theme's font (spans_text.cpp).
  std::pair<float, float> MeasureText(float width, const std::vector<Span>& spans) const;

  // Facts of the frame.
  std::pair<float, float> Size() const;
  ui::TitleBar TitleBar() const;
  std::string Locale() const;
  platform::Region Region() const;
  ui::Direction Direction() const;
  platform::Modifiers Modifiers() const;
  bool Vibrancy() const;
  Element Root() const;
  // The window theme for the rest of the pass; inside a themed subtree its own theme stays.
  void SetTheme(ui::Theme* theme);
  // The content zoom: 1 unless set.
  float Zoom() const;
  void SetZoom(float zoom);

  // More frames.
  void After(std::chrono::nanoseconds d) const;
  void AnimationFrame() const;
  // The Router whose current page is being built (router.h); none outside one.
  ui::Router* Router() const;
  void DisableAnimations() const;
  bool Instant() const;

  // Clipboard and addresses; OpenURL opens only what SafeToOpen accepts.
  std::string ReadClipboard() const;
  void WriteClipboard(const std::string& text) const;
  void OpenURL(const std::string& url) const;
  void OpenURLThen(const std::string& url, std::function<void(base::Result<>)> done) const;
  void OpenURLUnchecked(const std::string& url) const;

  // Toasts and assistive technology.
  std::string AddToast(ui::Toast t) const;
  void Toast(const std::string& text) const;
  void ToastAction(const std::string& text, const std::string& action,
                   std::function<void()> fn) const;
  void CloseToast(const std::string& id) const;
  void Announce(const std::string& text) const;

  // A window shortcut delivered in this frame: true once; dead outside an open modal.
  bool Shortcut(platform::Modifiers mods, platform::Key key) const;

  // The handle's element of this pass (the zero Element when not bound in it), and the
  // handle's focus in this window.
  Element Resolve(const Handle& h) const;
  bool Focused(const Handle& h) const;
  bool FocusWithin(const Handle& h) const;

  detail::engine* runtime() const { return rt_; }
  void detach() { rt_ = nullptr; }

 private:
  detail::engine* rt_ = nullptr;
};

using ViewFunc = std::function<void(Context&)>;

// The value of type T dropped on the element in this frame; the element accepts drags of T.
template <typename T>
std::pair<T, bool> Drop(const Element& e) {
  std::optional<std::any> v = e.dropOf(typeid(T));
  if (!v) return {T{}, false};
  return {std::any_cast<T>(std::move(*v)), true};
}

// The value of type T dragged over the element now; the element accepts drags of T.
template <typename T>
std::pair<T, bool> DragOver(const Element& e) {
  std::optional<std::any> v = e.dragOverOf(typeid(T));
  if (!v) return {T{}, false};
  return {std::any_cast<T>(std::move(*v)), true};
}

}  // namespace vexo::ui
