// The cover cache of the library window: a bitmap per document, rendered on background tasks
// (at most two per cache, drawing one at a time in the whole process), kept as PNG files named
// by the document path's SHA-1 so that the next start shows them at once, bounded in memory by
// bytes and count, and pruned of the files of documents that left the library. The drawing of
// canvas and Markdown covers is the shell's (a function it passes); a PDF shows the top of its
// first page and a notebook the top of its first sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/library/library.h"
#include "internal/prefs/prefs.h"
#include "vexo/internal/image/image.h"

namespace vexo::ui {
class Bitmap;
}

namespace plenith::library {

// Cover size in pixels.
inline constexpr int64_t kCoverW = 600, kCoverH = 660;
// The memory bound: bytes of bitmaps and entries.
inline constexpr int64_t kCoverBytes = int64_t{64} << 20;
inline constexpr size_t kCoverEntries = 128;
// Renders in flight per cache.
inline constexpr int kCoverRenders = 2;
// The largest document file a cover is made of; a larger one keeps its placeholder. A cover
// file larger than kCoverFileMax is not decoded.
inline constexpr int64_t kCoverDocMax = int64_t{512} << 20;
inline constexpr int64_t kCoverFileMax = int64_t{16} << 20;

// Draws the cover of a canvas (dark: for a dark window) with the preferences of p, a snapshot
// taken on the UI thread when the render started; none when it cannot. Runs on a cover task
// under the process-wide cover lock, so it never reads the live preferences.
using Prefs = std::shared_ptr<const prefs::Preferences>;
using CoverDraw =
    std::function<std::optional<vexo::image::RGBA>(const doc::Canvas& c, bool dark, const Prefs& p)>;
// Runs a function on the UI thread and redraws the library window: the host's Update.
using UpdateFn = std::function<void(std::function<void()>)>;

// The cover key of an entry, dark only for a Markdown document asked for in a dark window.
std::string coverKey(const Entry& e, bool dark);
// The 16 hex digits of the first 8 bytes of SHA-1 of the path's bytes.
std::string coverPrefix(std::string_view path);
// The size of a PDF cover for a first page of w x h points.
std::pair<int64_t, int64_t> pdfCoverSize(double w, double h);

class Previews {
 public:
  // The cache over folder (created with its parents; a failure is ignored).
  static std::shared_ptr<Previews> New(const std::string& folder, UpdateFn update, CoverDraw draw);
  // Renders still in flight hand nothing back afterwards, so none reaches a shell that is going.
  ~Previews();

  // What a card shows this frame: the bitmap or none, and whether the canvas has no cards.
  struct cover {
    std::shared_ptr<vexo::ui::Bitmap> bm;
    bool empty = false;
  };
  // UI thread: the cover of e in a window of that darkness, starting its render when needed.
  cover Get(bool dark, const Entry& e);
  // UI thread, once per library frame: evicts past the limits, never what this frame asked
  // for, and starts the next frame.
  void trim();
  // UI thread: drops the entries of documents not among paths and deletes the cover files
  // that belong to none of them.
  void Forget(const std::unordered_set<std::string>& paths);
  // Forget's halves: UI thread, the entries not rendering of documents not among paths; any
  // task, the cover files in dir whose prefix is none of keep's (coverPrefix values).
  void drop(const std::unordered_set<std::string>& paths);
  static void sweep(const std::string& dir, const std::unordered_set<std::string>& keep);
  // The cover file of path and key: its prefix and its full name.
  std::pair<std::string, std::string> file(std::string_view path, std::string_view key) const;

  // For tests and the benchmark.
  size_t entries() const { return got_.size(); }
  int64_t bytes() const { return bytes_; }
  int active() const { return active_; }
  const std::string& dir() const { return dir_; }

  // The cover of a document file drawn with the preferences p: its image or none, and
  // whether it has no cards. Any task.
  struct made {
    std::optional<vexo::image::RGBA> img;
    bool empty = false;
  };
  static made make(const std::string& dir, const CoverDraw& draw, const std::string& path,
                   const std::string& key, bool dark, const Prefs& p);

 private:
  struct preview {
    std::string path, stamp;
    std::shared_ptr<vexo::ui::Bitmap> bm;
    uint64_t used = 0;
    int64_t bytes = 0;
    bool busy = false, empty = false, dark = false;
  };
  using list = std::list<std::shared_ptr<preview>>;
  void remove(list::iterator it);
  void done(const std::shared_ptr<preview>& p, const std::string& key, bool dark, made m);

  std::string dir_;
  UpdateFn update_;
  CoverDraw draw_;
  list recent_;  // most recently asked for first
  std::unordered_map<std::string, list::iterator> got_;
  uint64_t frame_ = 0;
  int active_ = 0;
  int64_t bytes_ = 0;
  std::weak_ptr<Previews> self_;
  struct inflight;
  std::shared_ptr<inflight> tasks_;
};

}  // namespace plenith::library
