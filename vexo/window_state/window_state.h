// Remembered window geometry: position, size and the maximised and full-screen states of each
// window created with a state key, kept in one map for the process, loaded once from a store
// (by default "window-state.json" in the user-data folder) and written back when a keyed window
// closes and when the application finishes. The map is touched on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/file.h"
#include "vexo/internal/platform/backend.h"

namespace vexo::window_state {

// While maximised or full screen, X, Y, Width and Height hold the last normal bounds.
struct WindowState {
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  bool Maximized = false;
  bool FullScreen = false;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

using States = std::map<std::string, WindowState>;

// What a store holds but cannot be read as states: it is replaced by the next save. Any other
// load error leaves what the store holds unknown, and no save overwrites it until a load
// succeeds.
inline const base::Error& ErrDamaged = base::NewSentinel("vexo: window state: damaged");

class WindowStateStore {
 public:
  virtual ~WindowStateStore() = default;
  // None when nothing was stored yet; an error wrapping ErrDamaged when what is stored cannot
  // be read as states.
  virtual base::Result<std::optional<States>> LoadWindowStates() = 0;
  virtual base::Result<> SaveWindowStates(const States& states) = 0;
};

inline constexpr std::string_view kFileName = "window-state.json";

struct FileStoreOptions {
  base::Sleeper Sleep;  // the wait between in-use retries; none: a real wait
  // For tests: reads the file in place of base::ReadFile.
  std::function<base::Result<std::string>(const std::string& path, int64_t maxSize)> Read;
};

// The file store: kFileName in the folder that folder() names, written through the safe
// write (a crash leaves the old file whole). Reads and writes retry while another program
// holds the file, so a passing sharing violation never loads an empty map that the next save
// would write over every other window's geometry.
class FileStore final : public WindowStateStore {
 public:
  explicit FileStore(std::function<base::Result<std::string>()> folder,
                     FileStoreOptions options = {})
      : folder_(std::move(folder)), options_(std::move(options)) {}
  base::Result<std::string> path() const;
  base::Result<std::optional<States>> LoadWindowStates() override;
  base::Result<> SaveWindowStates(const States& states) override;

 private:
  std::function<base::Result<std::string>()> folder_;
  FileStoreOptions options_;
};

// The file's text: an object of states by key in key order, two-space indentation,
// "maximized" and "fullScreen" only when true.
base::Result<std::string> Encode(const States& states);
// Reads the file's text. Refuses what is not such an object; a state whose numbers lie far
// outside any screen is refused too.
base::Result<States> Decode(std::string_view text);

// Replaces the store (and forgets what was loaded from the old one).
void SetStore(std::shared_ptr<WindowStateStore> store);

// Applies the remembered state of key to the options of a window being made.
void Restore(const std::string& key, platform::WindowOptions& options,
             const std::vector<platform::Display>& displays);
// Records the first state of a window right after its platform window exists.
void Init(const std::string& key, const platform::WindowOptions& options, platform::Window& native,
          const std::vector<platform::Display>& displays);
// Reads the platform window's state into the map.
void Capture(const std::string& key, platform::Window& native);
// Loads the states once; writes them when something changed since the last save. After a load
// that failed other than on a damaged store, a save first loads again and keeps what the
// store holds for other keys; while that load fails too, the save is refused (and tried
// again by the next one).
void Load();
void Save();
// The remembered state of key, if any (loads first).
std::optional<WindowState> Lookup(const std::string& key);

}  // namespace vexo::window_state
