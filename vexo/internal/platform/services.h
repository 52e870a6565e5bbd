// The back end's services that are not windows: clipboard, dialogs, shell, theme, screens,
// credentials, power, network, media information, file watching, web data stores, tray icons
// and the responder of the application's own address schemes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/platform/geometry.h"
#include "vexo/internal/platform/kind.h"
#include "vexo/internal/platform/menu.h"
#include "vexo/transfer/data.h"

namespace vexo::platform {

class Window;

using MediaCommand = int64_t;

// Completion functions are called exactly once, on any thread.
using ErrorCompletion = std::function<void(base::Result<>)>;

struct FileFilter {
  std::string Name;
  std::vector<std::string> Extensions;  // without the dot; "*" is every file
};

struct OpenDialogOptions {
  std::string Title;
  std::string DefaultPath;
  std::string ButtonLabel;
  std::string Message;
  std::vector<FileFilter> Filters;
  bool OpenFiles = false;
  bool OpenDirectories = false;
  bool Multiple = false;
  bool ShowHiddenFiles = false;
  bool CreateDirectories = false;
  bool TreatPackagesAsDirectories = false;
};

struct SaveDialogOptions {
  std::string Title;
  std::string DefaultPath;
  std::string ButtonLabel;
  std::string Message;
  std::string NameFieldLabel;
  std::vector<FileFilter> Filters;
  bool ShowHiddenFiles = false;
  bool CreateDirectories = false;
  bool TreatPackagesAsDirectories = false;
};

struct MessageBoxOptions {
  MessageBoxType Type;
  std::string Title;
  std::string Message;
  std::string Detail;
  std::vector<std::string> Buttons;  // empty: one "OK" button
  int64_t DefaultID = 0;
  int64_t CancelID = 0;
  std::vector<int64_t> DestructiveIDs;
  std::string CheckboxLabel;
  bool CheckboxChecked = false;
};

struct MessageBoxResult {
  int64_t Response = 0;  // outside the buttons: dismissed
  bool CheckboxChecked = false;
};

struct Display {
  int64_t ID = 0;
  std::string Label;
  Rect Bounds;
  Rect WorkArea;  // the part not covered by task bars
  double ScaleFactor = 1;
  int64_t Rotation = 0;
  bool Internal = false;
  bool Primary = false;
};

struct Preferences {
  Color Accent;
  bool ReduceMotion = false;
  bool ReduceTransparency = false;
  bool HighContrast = false;
  double TextScale = 1;
};

struct FontRendering {
  std::string Antialias;
  std::string Hinting;
  std::string Subpixels;
};

struct NetworkStatus {
  bool Online = false;
  bool Metered = false;
  friend bool operator==(const NetworkStatus&, const NetworkStatus&) = default;
};

struct NowPlayingInfo {
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Artwork;
  std::chrono::nanoseconds Duration{0};
  std::chrono::nanoseconds Position{0};
  double Rate = 0;
  std::string State;
  MediaCommand Commands = 0;
};

// A file's information when it was enrolled in a watch.
struct FileInfo {
  int64_t Size = 0;
  std::chrono::system_clock::time_point ModTime;
  uint32_t Mode = 0;
  // The object's volume and file index, when the caller knows them: a watch refuses a path
  // that now names another object.
  std::optional<std::pair<uint64_t, uint64_t>> Identity;
};

struct FileWatchTarget {
  uint64_t ID = 0;  // chosen by the caller
  std::string Path;
  bool Directory = false;
  FileInfo Info;
  bool Subtree = false;
};

// Defined by the document service's watcher.
using FileWatchKind = int64_t;

struct FileWatchNotice {
  uint64_t Target = 0;
  FileWatchKind Kind = 0;
  std::string Name;  // the entry inside a directory target; empty for the target itself
  std::optional<base::Error> Err;
};

class Tray;

enum class Side : uint8_t { Below = 0, Above = 1, Right = 2, Left = 3 };
enum class Align : uint8_t { Start = 0, Center = 1, End = 2 };  // left or top edges for Start

struct Gravity {
  int64_t X = 0;  // -1 left, 0 middle, 1 right
  int64_t Y = 0;  // -1 top, 0 middle, 1 bottom
  friend bool operator==(const Gravity&, const Gravity&) = default;
};

struct FlyoutGravities {
  Gravity Anchor;
  Gravity Flyout;
  int64_t DX = 0;
  int64_t DY = 0;
};

struct FlyoutPlacement {
  platform::Rect Rect;
  bool FlippedX = false;
  bool FlippedY = false;
  friend bool operator==(const FlyoutPlacement&, const FlyoutPlacement&) = default;
};

// A window anchored beside a rectangle or a tray icon.
struct Flyout {
  Rect Anchor;                           // screen coordinates
  std::shared_ptr<platform::Tray> Tray;  // anchor at this tray icon instead
  platform::Side Side = platform::Side::Below;
  platform::Align Align = platform::Align::Start;
  int64_t Gap = 0;  // distance from the anchor
  bool Focusable = false;
  bool Popover = false;
  int64_t Radius = 0;

  FlyoutGravities Gravities() const;
  // Beside the anchor, flipped to the other side when only that fits, then slid and shrunk
  // into the work area.
  FlyoutPlacement Place(Rect anchor, Size size, Rect work) const;
};

// The work area of the display the rectangle overlaps most, else of the nearest display; an
// empty rectangle without displays.
Rect WorkAreaFor(Rect r, const std::vector<Display>& displays);

// The size, limited to the area, centred in it (odd halves toward the start).
Rect Centered(Rect area, Size size);

struct AuthChallenge {
  std::string Scheme;  // lower case
  std::string Realm;
  friend bool operator==(const AuthChallenge&, const AuthChallenge&) = default;
};

// The scheme and realm of an authentication challenge header.
AuthChallenge ParseAuthChallenge(std::string_view value);

// The DER bytes of the first certificate in PEM text (the Base64 between "-----BEGIN
// CERTIFICATE-----" and the next "-----END", white space ignored); empty when there is none or
// it does not decode.
std::string pemCertificate(std::string_view pem);

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::vector<std::string> AvailableFormats() = 0;
  virtual base::Result<> Clear() = 0;
  // The program is ending: gives up the data it still provides.
  virtual void Close() = 0;
  // Renders what is still provided on demand so that it outlives the program.
  virtual base::Result<> Flush() = 0;
  virtual std::vector<transfer::Format> Formats() = 0;
  virtual base::Result<transfer::Data> ReadData(const std::vector<transfer::Format>& formats) = 0;
  virtual std::string ReadHTML() = 0;
  virtual std::string ReadImage() = 0;  // PNG bytes
  virtual std::string ReadText() = 0;
  // released (may be empty) runs once when the clipboard lets go of the data.
  virtual base::Result<> WriteData(const transfer::Data& data, std::function<void()> released) = 0;
  virtual base::Result<> WriteHTML(const std::string& html) = 0;
  virtual base::Result<> WriteImage(const std::string& png) = 0;
  virtual base::Result<> WriteText(const std::string& text) = 0;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void ShowMessageBox(std::shared_ptr<Window> owner, const MessageBoxOptions& options,
                              std::function<void(base::Result<MessageBoxResult>)> done) = 0;
  // Cancelled: no paths and no error.
  virtual void ShowOpenDialog(std::shared_ptr<Window> owner, const OpenDialogOptions& options,
                              std::function<void(base::Result<std::vector<std::string>>)> done) = 0;
  // Cancelled: an empty path and no error.
  virtual void ShowSaveDialog(std::shared_ptr<Window> owner, const SaveDialogOptions& options,
                              std::function<void(base::Result<std::string>)> done) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  virtual void Beep() = 0;
  virtual base::Result<std::string> FileIcon(const std::string& path, int64_t size) = 0;
  virtual base::Result<> OpenApplication(const std::string& nameOrPath) = 0;
  virtual base::Result<> OpenExternal(const std::string& url) = 0;
  virtual base::Result<> OpenPath(const std::string& path) = 0;
  virtual void ShowItemInFolder(const std::string& path) = 0;
  virtual base::Result<> TrashItem(const std::string& path) = 0;
};

class Theme {
 public:
  virtual ~Theme() = default;
  virtual platform::FontRendering FontRendering() = 0;
  // "dark" and "light" sources decide themselves; any other follows the system.
  virtual bool IsDark() = 0;
  virtual platform::Preferences Preferences() = 0;
  virtual void SetSource(const ThemeSource& source) = 0;
  virtual std::string UIFont() = 0;  // empty for the default
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual Point CursorPoint() = 0;
  virtual std::vector<Display> Displays() = 0;
};

class Secrets {
 public:
  virtual ~Secrets() = default;
  virtual base::Result<> DeleteSecret(const std::string& service, const std::string& account) = 0;
  virtual base::Result<std::string> Secret(const std::string& service,
                                           const std::string& account) = 0;
  virtual base::Result<> SetSecret(const std::string& service, const std::string& account,
                                   const std::string& secret) = 0;
};

class Power {
 public:
  virtual ~Power() = default;
  virtual std::chrono::nanoseconds IdleTime() = 0;
  // A function that ends the request; empty when the request failed.
  virtual std::function<void()> KeepAwake(bool display, const std::string& reason) = 0;
  virtual bool OnBattery() = 0;
  // Starts reporting PowerEvent to the application handler.
  virtual void Watch() = 0;
};

class Network {
 public:
  virtual ~Network() = default;
  virtual NetworkStatus Status() = 0;
  // Starts reporting NetworkChanged to the application handler.
  virtual void Watch() = 0;
};

class NowPlaying {
 public:
  virtual ~NowPlaying() = default;
  virtual void Set(const NowPlayingInfo* info) = 0;  // none clears
};

// Notices may arrive on any thread; none arrives after Close.
class FileWatch {
 public:
  virtual ~FileWatch() = default;
  virtual base::Result<> Add(const FileWatchTarget& target) = 0;
  virtual void Close() = 0;
  virtual void Remove(uint64_t id) = 0;
};

// A separate web profile.
class DataStore {
 public:
  virtual ~DataStore() = default;
  virtual void Close() = 0;
};

class Tray {
 public:
  virtual ~Tray() = default;
  virtual Rect Bounds() = 0;
  virtual bool Dark() = 0;
  // Removes the icon; the tray must not be used afterwards.
  virtual void Destroy() = 0;
  virtual void PopUpMenu(std::shared_ptr<const Menu> menu) = 0;
  virtual void SetActivatable(bool on) = 0;
  virtual void SetID(const std::string& id) = 0;
  virtual base::Result<> SetImage(const std::string& image, bool isTemplate) = 0;
  virtual void SetMenu(std::shared_ptr<const Menu> menu) = 0;  // none removes it
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetToolTip(const std::string& tip) = 0;
};

class TrayHandler {
 public:
  virtual ~TrayHandler() = default;
  virtual void AppearanceChanged() = 0;
  virtual void Clicked() = 0;
  virtual void RightClicked() = 0;  // before the tray's menu is shown
};

using Header = std::map<std::string, std::vector<std::string>>;

// Answers one request of the application's schemes: Respond first, then Write, then Finish, or
// Fail instead.
class SchemeResponder {
 public:
  virtual ~SchemeResponder() = default;
  virtual void Fail(const base::Error& err) = 0;
  virtual void Finish() = 0;
  virtual void Respond(int64_t status, const Header& header) = 0;
  virtual void Write(const std::string& bytes) = 0;
};

// Optional: a responder that reports failed writes.
class SchemeBodyWriter {
 public:
  virtual ~SchemeBodyWriter() = default;
  virtual base::Result<> WriteBody(const std::string& bytes) = 0;
};

}  // namespace vexo::platform
