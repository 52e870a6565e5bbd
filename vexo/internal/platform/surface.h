// The drawing surface of a window with native content: frames go out through it, input and
// frame events come back as SurfaceEvent records through the window handler. Also the key and
// cursor codes, the accessibility records and the click counter back ends share.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vexo/internal/platform/geometry.h"
#include "vexo/internal/platform/kind.h"
#include "vexo/internal/platform/textinput.h"
#include "vexo/internal/platform/window.h"
#include "vexo/transfer/data.h"
#include "vexo/transfer/drag.h"

namespace vexo::platform {

enum class SurfaceEventKind : uint8_t {
  Frame = 0,           // draw now; Paced
  Expose = 1,          // the system asks for a redraw
  PointerMove = 2,     // X, Y, Mods
  PointerDown = 3,     // X, Y, Button, Clicks, Mods, Touch
  PointerUp = 4,       // X, Y, Button, Clicks, Mods
  PointerLeave = 5,
  Scroll = 6,          // X, Y, DX, DY, Precise, Momentum, Mods
  Pinch = 7,           // X, Y, Scale, Mods
  KeyDown = 8,         // Key, PhysicalKey, Mods, Repeat; the answer says whether handled
  KeyUp = 9,           // Key, PhysicalKey, Mods
  ModifiersChanged = 10,
  Text = 11,           // Text; with Replace, replaces From … To instead of the selection
  Composition = 12,    // Text, Caret, Replace, From, To
  FocusIn = 13,
  FocusOut = 14,
  EditCommand = 15,    // Text: an edit command name or a format role
  EditQuery = 16,      // Text; the answer says whether the command is enabled
  FileDragOver = 17,   // X, Y
  FileDragLeave = 18,
  FileDrop = 19,       // Files, X, Y
  AccessConnected = 20,
  AccessAction = 21,   // ID, Action, Text, From, To
  Shown = 22,
  DataDragOver = 23,   // Drag, X, Y
  DataDragLeave = 24,
  DataDrop = 25,       // Drag, X, Y
  GPULost = 26,             // the GPU device was lost: renderers are made anew
  WebViewPointerDown = 27,  // Button, X, Y, WebView
  WebViewTabOut = 28,       // WebView, Mods: Tab left the web view (Shift: backwards)
};

// The edit commands of event kinds 15 and 16; back ends also use them to tell edit roles.
struct EditCommand : StringType<EditCommand> {
  using StringType::StringType;
  static const EditCommand Undo;
  static const EditCommand Redo;
  static const EditCommand Cut;
  static const EditCommand Copy;
  static const EditCommand Paste;
  static const EditCommand PasteAndMatchStyle;
  static const EditCommand Delete;
  static const EditCommand SelectAll;
};
inline const EditCommand EditCommand::Undo{vexo::base::Listed, "undo"};
inline const EditCommand EditCommand::Redo{vexo::base::Listed, "redo"};
inline const EditCommand EditCommand::Cut{vexo::base::Listed, "cut"};
inline const EditCommand EditCommand::Copy{vexo::base::Listed, "copy"};
inline const EditCommand EditCommand::Paste{vexo::base::Listed, "paste"};
inline const EditCommand EditCommand::PasteAndMatchStyle{vexo::base::Listed, "pasteAndMatchStyle"};
inline const EditCommand EditCommand::Delete{vexo::base::Listed, "delete"};
inline const EditCommand EditCommand::SelectAll{vexo::base::Listed, "selectAll"};

// Whether name is one of the edit commands.
bool IsEditCommand(std::string_view name);

// UI key modifiers: Shift 1, Ctrl 2, Alt 4, Super 8. The accelerator grammar numbers its
// modifiers differently.
using Modifiers = uint8_t;
inline constexpr Modifiers ModShift = 1;
inline constexpr Modifiers ModCtrl = 2;
inline constexpr Modifiers ModAlt = 4;
inline constexpr Modifiers ModSuper = 8;

enum class Key : uint16_t {
  None = 0,
  Enter = 1,
  Escape = 2,
  Backspace = 3,
  Tab = 4,
  Space = 5,
  Delete = 6,
  Insert = 7,
  Home = 8,
  End = 9,
  PageUp = 10,
  PageDown = 11,
  Left = 12,
  Right = 13,
  Up = 14,
  Down = 15,
  F1 = 16,  // … F12 = 27
  F12 = 27,
  Minus = 28,
  Equals = 29,
  Comma = 30,
  Period = 31,
  Slash = 32,
  Semicolon = 33,
  Apostrophe = 34,
  LeftBracket = 35,
  RightBracket = 36,
  Backslash = 37,
  Grave = 38,
  ContextMenu = 39,
  Digit0 = 40,  // … Digit9 = 49
  Digit9 = 49,
  A = 50,  // … Z = 75
  Z = 75,
  BrowserBack = 76,
  BrowserForward = 77,
};

inline constexpr Key KeyF(int n) { return static_cast<Key>(15 + n); }         // 1 … 12
inline constexpr Key KeyDigit(int n) { return static_cast<Key>(40 + n); }     // 0 … 9
inline constexpr Key KeyLetter(char c) { return static_cast<Key>(50 + (c - 'A')); }  // 'A' … 'Z'

// The key at a scan code's position on a US layout; Key::None for codes outside the table.
Key KeyForScancode(uint32_t scancode);

// The key a shortcut acts on: the physical key when the layout gives none and Ctrl, Alt or
// Super is held, so that shortcuts work with non-Latin layouts.
Key KeyByPosition(Key key, Key physical, Modifiers mods);

// The UI engine's cursor codes.
using Cursor = uint8_t;

// The system shapes a cursor code shows.
enum class SystemCursor : uint8_t {
  Arrow,
  Hand,
  IBeam,
  SizeAll,
  SizeWE,
  SizeNS,
  SizeNWSE,
  SizeNESW,
  No,
  Cross,
  None,
};
SystemCursor CursorShape(Cursor c);

using AccessRole = uint8_t;
// Whether the role carries Min, Max, Now and Step.
bool Ranged(AccessRole role);

using AccessStates = uint32_t;
inline constexpr AccessStates AccessFocusable = 1;
inline constexpr AccessStates AccessDisabled = 2;
inline constexpr AccessStates AccessChecked = 4;
inline constexpr AccessStates AccessMixed = 8;
inline constexpr AccessStates AccessExpanded = 32;
inline constexpr AccessStates AccessMultiLine = 64;
inline constexpr AccessStates AccessPassword = 128;
inline constexpr AccessStates AccessReadOnly = 256;
inline constexpr AccessStates AccessSelectable = 512;
inline constexpr AccessStates AccessOffScreen = 1024;
inline constexpr AccessStates AccessMultiSelectable = 2048;
inline constexpr AccessStates AccessSegment = 4096;
inline constexpr AccessStates AccessSearch = 8192;
inline constexpr AccessStates AccessInvalid = 16384;
inline constexpr AccessStates AccessSortedAscending = 32768;
inline constexpr AccessStates AccessSortedDescending = 65536;
inline constexpr AccessStates AccessExpandable = 131072;
inline constexpr AccessStates AccessVertical = 262144;

using AccessActions = uint32_t;
inline constexpr AccessActions AccessInvoke = 1;
inline constexpr AccessActions AccessFocus = 2;
inline constexpr AccessActions AccessIncrement = 4;
inline constexpr AccessActions AccessDecrement = 8;
inline constexpr AccessActions AccessSetValue = 16;
inline constexpr AccessActions AccessScrollIntoView = 32;
inline constexpr AccessActions AccessExpandCollapse = 64;

enum class AccessActionKind : uint8_t {
  Invoke = 0,
  Select = 1,
  Increment = 2,
  Decrement = 3,
  SetValue = 4,
  ScrollIntoView = 5,
  Expand = 6,
  Collapse = 7,
  SetSelection = 8,
  InsertText = 9,
};

struct AccessTextRun {
  int64_t Start = 0;
  int64_t End = 0;
  std::string Family;
  float Size = 0;
  int64_t Weight = 0;
  bool Italic = false;
  bool Underline = false;
  bool Strikethrough = false;
  platform::Color Color;
  platform::Color Background;
  std::string Link;
  int64_t Heading = 0;
};

struct AccessNode {
  uint64_t ID = 0;  // stable across frames
  int64_t Parent = -1;  // index into the tree's nodes; -1 for a root
  AccessRole Role = 0;
  std::string Label;
  std::string Value;
  RectF Bounds;
  AccessStates States = 0;
  double Min = 0;
  double Max = 0;
  double Now = 0;
  double Step = 0;
  int64_t SelStart = 0;
  int64_t SelEnd = 0;
  std::string Placeholder;
  std::string Description;
  int64_t Level = 0;
  int64_t PosInSet = 0;
  int64_t SetSize = 0;
  AccessActions Actions = 0;
  std::shared_ptr<platform::WebView> WebView;
  std::vector<AccessTextRun> TextRuns;
};

struct AccessTree {
  std::vector<AccessNode> Nodes;  // parents before children
  uint64_t Focus = 0;
  std::vector<std::string> Announcements;
};

struct DataDragEvent {
  transfer::Offer Offer;
  std::string Session;  // the toolkit's drag session when the drag started in this program
  std::any Local;       // the in-process payload of such a drag
  transfer::Data Data;  // on a drop
  transfer::Operation Operation = 0;  // set by the handler; 0 refuses
  std::vector<transfer::Format> Formats;  // set by the handler: what to materialise on the drop
  bool HasFiles = false;
  bool Resolved = false;
};

struct DragRequest {
  transfer::Data Data;
  transfer::Operation Operations = 0;
  std::string Session;
  double X = 0;
  double Y = 0;
  std::string Preview;  // image bytes; may be empty
  int64_t Width = 0;
  int64_t Height = 0;
  int64_t HotX = 0;
  int64_t HotY = 0;
  std::function<void(const transfer::Result&)> Done;  // called once when the drag ends
};

struct SurfaceEvent {
  SurfaceEventKind Kind = SurfaceEventKind::Frame;
  double X = 0;
  double Y = 0;
  int64_t Button = 0;
  int64_t Clicks = 0;
  double DX = 0;
  double DY = 0;
  bool Precise = false;
  bool Momentum = false;
  double Scale = 0;
  platform::Key Key = platform::Key::None;
  platform::Key PhysicalKey = platform::Key::None;
  Modifiers Mods = 0;
  bool Touch = false;
  bool Repeat = false;
  std::string Text;
  int64_t Caret = 0;
  bool Replace = false;
  int64_t From = 0;
  int64_t To = 0;
  std::vector<std::string> Files;
  DataDragEvent* Drag = nullptr;
  uint64_t ID = 0;
  AccessActionKind Action = AccessActionKind::Invoke;
  std::shared_ptr<platform::WebView> WebView;
  bool Paced = false;
};

struct SurfaceNative {
  NativeHandle HWND = 0;
  bool Composed = false;  // a renderer must present through the system compositor
  NativeHandle View = 0;
  NativeHandle Layer = 0;
  NativeHandle Widget = 0;
  NativeHandle GLArea = 0;
  NativeHandle Canvas = 0;
};

struct WebViewPlacement {
  std::shared_ptr<platform::WebView> WebView;
  RectF Frame;
  RectF Clip;
  std::vector<RectF> Covers;  // native content drawn over the page

  // In the clip and under no cover.
  bool At(double x, double y) const;
};

struct SurfaceSize {
  double Width = 0;
  double Height = 0;
  double Scale = 1;  // device pixels per unit
};

class Surface {
 public:
  virtual ~Surface() = default;
  virtual void CancelDataDrag() = 0;
  // From then on the surface drops its own pixel-presentation resources.
  virtual SurfaceNative Native() = 0;
  virtual base::Result<std::shared_ptr<platform::WebView>> NewWebView(
      const WindowOptions* options, std::shared_ptr<WindowHandler> handler) = 0;
  // Stacked in list order; unlisted web views are hidden.
  virtual void PlaceWebViews(const std::vector<WebViewPlacement>& placements) = 0;
  // 32-bit pixels, rows stride bytes apart; a short buffer or an empty frame is ignored.
  virtual void PresentPixels(std::span<const uint8_t> pixels, int64_t stride, int64_t width,
                             int64_t height) = 0;
  virtual double RefreshRate() = 0;
  // A frame event soon; requests before it merge.
  virtual void RequestFrame() = 0;
  virtual void SetCursor(Cursor c) = 0;
  virtual void SetDropFormats(const std::vector<transfer::Format>& formats) = 0;
  virtual void SetTextInput(const TextInputState& state) = 0;
  virtual SurfaceSize Size() = 0;
  virtual void StartDataDrag(DragRequest req) = 0;
  virtual void UpdateAccessibility(std::shared_ptr<const AccessTree> tree) = 0;
};

// Optional surface capabilities, found with dynamic_cast.
class BackgroundSurface {
 public:
  virtual ~BackgroundSurface() = default;
  virtual void SetBackground(Color c) = 0;
};
class DamageSurface {
 public:
  virtual ~DamageSurface() = default;
  virtual void PresentDamage(std::span<const uint8_t> pixels, int64_t stride, int64_t width,
                             int64_t height, const std::vector<Rect>& damage) = 0;
};
class FirstFrameSurface {
 public:
  virtual ~FirstFrameSurface() = default;
  virtual void FirstFrame() = 0;
};
class FrameRateSurface {
 public:
  virtual ~FrameRateSurface() = default;
  virtual void SetFrameRate(double fps) = 0;
};
class IdleSurface {
 public:
  virtual ~IdleSurface() = default;
  virtual void Idle() = 0;
};
class ImmediateFrameSurface {
 public:
  virtual ~ImmediateFrameSurface() = default;
  virtual void FramesAtOnce() = 0;
};
class MaterialSurface {
 public:
  virtual ~MaterialSurface() = default;
  virtual bool ShowsMaterial() = 0;
};
class MaximizeButtonSurface {
 public:
  virtual ~MaximizeButtonSurface() = default;
  virtual void SetMaximizeButton(RectF r) = 0;
};
class OccludableSurface {
 public:
  virtual ~OccludableSurface() = default;
  virtual bool Occluded() = 0;
};
// FrameNow delivers a frame event (Paced false) before it returns.
class PacedSurface {
 public:
  virtual ~PacedSurface() = default;
  virtual void FrameNow() = 0;
};
// AwaitRefresh is called off the UI thread and must not touch UI state.
class RefreshSurface {
 public:
  virtual ~RefreshSurface() = default;
  virtual void AwaitRefresh() = 0;
};
class WideGamutSurface {
 public:
  virtual ~WideGamutSurface() = default;
  virtual bool WideGamut() = 0;
};

struct DoubleClick {
  std::chrono::milliseconds Time{500};
  double DX = 4;
  double DY = 4;
};

// Counts the clicks of a series of presses.
class ClickCounter {
 public:
  // The click count of a press at time ms (a wrapping millisecond clock).
  int64_t Press(int64_t button, double x, double y, uint32_t ms, const DoubleClick& dc);

 private:
  uint32_t ms_ = 0;
  double x_ = 0;
  double y_ = 0;
  int64_t button_ = 0;
  int64_t count_ = 0;
};

}  // namespace vexo::platform
