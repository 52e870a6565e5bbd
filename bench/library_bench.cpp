// Listing a library of 5,000 canvases, as the library window does on every refresh: Browse
// without a cache (every presentation read from its file) and re-listed with the cache of the
// previous listing (no file opened, one status call per file). The peer in the same run is a
// plain std::filesystem walk that reads the first 4 KiB of each file; the goals are at most 1.5
// times the peer uncached and at most 0.2 times it re-listed. Each side first checks that it sees
// every canvas. Here a folder's listing tells no size or time, so a re-listing makes one status
// call per file, which alone costs about 0.3 times the walk on a virtual machine
// (BM_FolderWithStatusOnly); on Windows the listing gives both with the names, and re-listing
// opens and asks nothing per file.
//
// The library window over 10,000 canvases, in one folder and in 100 folders of 100: a frame of
// the grid at 1440 x 900 scrolled to the middle with its covers cached, against the same frame
// over 100 canvases (goal: at most 1.2 times); a search keystroke against a plain
// case-insensitive scan of the 10,000 names (at most 3 times); and Refresh at the root with the
// known entries against a bare walk with stat of the same tree (at most 2 times), and the part of
// Refresh left on the UI thread, the walks being on tasks.
//
// The root of 12 and of 100 folders of 100 canvases: its first frame and a frame after the
// pointer moves between two folders' pictures (each a few rotated sheets with blurred shadows).
// Each look of a picture is kept as an image: a hover frame of 100 folders went from 70 ms,
// the two pictures' turned sheets drawn again, to 7 ms, two images drawn (Release, one core).
// Folders that look alike but for their number (all of them before covers come) share one
// image of each look: the first frame of 100 folders went from 160 ms, 24 pictures drawn, to
// 41 ms, one drawn (CPU time, bench build, one pinned core).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <deque>
#include <map>
#include <mutex>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "internal/library/library.h"
#include "internal/library/window.h"
#include "internal/prefs/prefs.h"
#include "internal/doc/file.h"
#include "vexo/base/file.h"
#include "vexo/base/unicode.h"
#include "vexo/ui/api.h"

namespace {

constexpr int kCanvases = 5000;

const std::string& library() {
  static const std::string dir = [] {
    std::string d = vexo::base::MkdirTemp("", "vellumor-library-bench-").value();
    std::string body = R"({"version":8,"primary":{"node":"n:md1","kind":"markdown"},"nodes":[)";
    body += std::string(6000, ' ') + "]}";
    for (int i = 0; i < kCanvases; ++i) {
      std::ofstream(std::filesystem::path(d) / fmt::format("Canvas {}.vellumor", i)) << body;
    }
    return d;
  }();
  // Registered once dir is made, so that it runs before dir is destroyed.
  [[maybe_unused]] static const bool removed = [] {
    std::atexit([] { (void)vexo::base::RemoveAll(library()); });
    return true;
  }();
  return dir;
}

// Both sides must have seen every canvas before their times are compared.
bool sawAll(benchmark::State& state, size_t seen, const char* who) {
  if (seen == kCanvases) return true;
  state.SkipWithError(fmt::format("{} saw {} of {} canvases", who, seen, kCanvases).c_str());
  return false;
}

void BM_BrowseUncached(benchmark::State& state) {
  const std::string& dir = library();
  auto once = plenith::library::Browse(dir, plenith::library::kNewest, nullptr);
  if (!once || !sawAll(state, once->second.size(), "Browse")) return;
  for (auto _ : state) {
    auto r = plenith::library::Browse(dir, plenith::library::kNewest, nullptr);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BrowseUncached)->Unit(benchmark::kMillisecond);

void BM_BrowseCached(benchmark::State& state) {
  const std::string& dir = library();
  plenith::library::Cache cache;
  auto first = plenith::library::Browse(dir, plenith::library::kNewest, nullptr).value();
  for (const auto& e : first.second) cache[e.Path] = e;
  for (auto _ : state) {
    auto r = plenith::library::Browse(dir, plenith::library::kNewest, &cache);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BrowseCached)->Unit(benchmark::kMillisecond);

// The peer: a directory walk that reads each file's head.
void BM_PlainWalkReadingHeads(benchmark::State& state) {
  const std::string& dir = library();
  std::string head(4096, '\0');
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  if (!sawAll(state, files, "the walk")) return;
  for (auto _ : state) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      n += static_cast<size_t>(in.gcount());
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainWalkReadingHeads)->Unit(benchmark::kMillisecond);

// The least a re-listing that notices changed files does: the folder read and one status call
// per file, relative to the open folder, and nothing kept. Against the walk above, it shows how
// far the re-listed goal lies from what the system's calls cost on this machine.
void BM_FolderWithStatusOnly(benchmark::State& state) {
  const std::string& dir = library();
  auto walk = [&] {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return size_t(0);
    size_t n = 0;
    while (struct dirent* e = ::readdir(d)) {
      struct stat st;
      n += e->d_name[0] != '.' && ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    ::closedir(d);
    return n;
  };
  if (!sawAll(state, walk(), "the status walk")) return;
  for (auto _ : state) benchmark::DoNotOptimize(walk());
}
BENCHMARK(BM_FolderWithStatusOnly)->Unit(benchmark::kMillisecond);

// ---- the library window ----

// A library of n canvases: in one folder (folders 0) or spread over that many folders, each
// file a real document head with its primary form. Made once per shape.
const std::string& windowLibrary(int n, int folders) {
  static std::map<std::pair<int, int>, std::string> made;
  auto& dir = made[{n, folders}];
  if (!dir.empty()) return dir;
  dir = vexo::base::MkdirTemp("", "vellumor-library-window-bench-").value();
  std::string body = plenith::doc::Write(plenith::library::NewLibraryDocument(
                                             "markdown", "x", "# A note", plenith::prefs::Preferences{})
                                             .value())
                         .value();
  for (int i = 0; i < n; ++i) {
    std::filesystem::path folder(dir);
    if (folders > 0) folder /= fmt::format("Folder {}", i % folders);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / fmt::format("Canvas {:05}.vellumor", i)) << body;
  }
  std::atexit([] {
    for (auto& [k, d] : made) (void)vexo::base::RemoveAll(d);
  });
  return dir;
}

// The UI thread of the benchmark: covers come back here and are handed over between frames.
struct queueHost final : plenith::library::LibraryHost {
  void Delete(const std::string&) override {}
  vexo::base::Result<> Duplicate(const std::string&) override { return {}; }
  void Export(const std::string&) override {}
  void Import(const std::string&, const std::string&) override {}
  vexo::base::Result<> Move(const std::string&, const std::string&) override { return {}; }
  vexo::base::Result<> New(const std::string&, const std::string&) override { return {}; }
  void Open(const std::string&) override {}
  vexo::base::Result<> Rename(const std::string&, const std::string&) override { return {}; }
  vexo::base::Result<> RenameFolder(const std::string&, const std::string&) override { return {}; }
  void Settings() override {}
  void Update(std::function<void()> fn) override {
    std::lock_guard l(mu);
    fns.push_back(std::move(fn));
  }
  // Runs what came back; whether anything did.
  bool pump() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard l(mu);
      now.swap(fns);
    }
    for (auto& fn : now) fn();
    return !now.empty();
  }
  std::mutex mu;
  std::deque<std::function<void()>> fns;
};

std::optional<vexo::image::RGBA> solidCover(const plenith::doc::Canvas&, bool,
                                           const std::shared_ptr<const plenith::prefs::Preferences>&) {
  vexo::image::RGBA img{.Width = plenith::library::kCoverW, .Height = plenith::library::kCoverH};
  img.Pix.assign(size_t(img.Width * img.Height * 4), 200);
  return img;
}

// The grid of the shown folder scrolled to its middle, every visible cover cached.
void gridFrame(benchmark::State& state, int n) {
  const std::string& dir = windowLibrary(n, 0);
  std::string covers = vexo::base::MkdirTemp("", "vellumor-covers-bench-").value();
  auto host = std::make_shared<queueHost>();
  auto lib = plenith::library::NewLibrary(dir, covers, host, solidCover);
  auto t = vexo::ui::NewTester([&](vexo::ui::Context& c) { lib->View(c); }, 1440, 900);
  t->Frame();
  lib->scroll.Y = std::max(0.0f, lib->scroll.MaxY / 2);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Frames until no render runs and none comes back: the covers of the visible rows are cached.
  for (int quiet = 0; quiet < 3 && std::chrono::steady_clock::now() < until;) {
    t->Frame();
    bool came = host->pump();
    quiet = lib->previews->active() == 0 && !came ? quiet + 1 : 0;
  }
  if (lib->previews->entries() == 0) {
    state.SkipWithError("no cover was cached");
    return;
  }
  // A pixel of scroll each frame, so that every frame builds, lays out and paints.
  float middle = lib->scroll.Y;
  uint64_t frames = t->Frames();
  int64_t k = 0;
  for (auto _ : state) {
    lib->scroll.Y = middle + float(k++ % 2);
    t->Frame();
  }
  state.counters["covers"] = double(lib->previews->entries());
  state.counters["frames"] = double(t->Frames() - frames) / double(state.iterations());
  (void)vexo::base::RemoveAll(covers);
}
void BM_GridFrame10000(benchmark::State& state) { gridFrame(state, 10000); }
void BM_GridFrame100(benchmark::State& state) { gridFrame(state, 100); }
BENCHMARK(BM_GridFrame10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridFrame100)->Unit(benchmark::kMillisecond);

// The root of a library of folders: the first frame after the window opens, covers not yet
// rendered, and then, with the covers of the shown folders cached, a frame after the pointer
// moves from one folder's picture to another's (goals for 100 folders of 100 canvases: at most
// 50 ms and 8 ms).
void folderFrames(benchmark::State& state, bool hover) {
  const int folders = int(state.range(0));
  const std::string& dir = windowLibrary(folders * 100, folders);
  std::string covers = vexo::base::MkdirTemp("", "vellumor-covers-bench-").value();
  auto host = std::make_shared<queueHost>();
  auto lib = plenith::library::NewLibrary(dir, covers, host, solidCover);
  using K = vexo::platform::SurfaceEventKind;
  if (!hover) {
    for (auto _ : state) {
      state.PauseTiming();
      lib = plenith::library::NewLibrary(dir, covers, host, solidCover);
      state.ResumeTiming();
      auto t = vexo::ui::NewTester([&](vexo::ui::Context& c) { lib->View(c); }, 1440, 900);
      t->Frame();
      state.PauseTiming();
      t.reset();
      while (lib->previews->active() > 0) host->pump();
      host->pump();
      state.ResumeTiming();
    }
    (void)vexo::base::RemoveAll(covers);
    return;
  }
  auto t = vexo::ui::NewTester([&](vexo::ui::Context& c) { lib->View(c); }, 1440, 900);
  t->Send({.Kind = K::AccessConnected});
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int quiet = 0; quiet < 3 && std::chrono::steady_clock::now() < until;) {
    t->Frame();
    bool came = host->pump();
    quiet = lib->previews->active() == 0 && !came ? quiet + 1 : 0;
  }
  // Two folders' pictures the pointer goes between.
  std::vector<vexo::ui::Point> at;
  for (const auto& n : t->Host().access.Nodes) {
    // A folder card's button, its picture at its top.
    if (n.Label.starts_with("Folder ") && at.size() < 2) {
      at.push_back({n.Bounds.X + n.Bounds.W / 2, n.Bounds.Y + 60});
    }
  }
  if (at.size() < 2 || lib->previews->entries() == 0) {
    state.SkipWithError("no two folder pictures with covers shown");
    return;
  }
  // A few moves untimed: the first ones after the covers landed still redraw the window.
  for (int i = 0; i < 4; ++i) {
    t->Send({.Kind = K::PointerMove, .X = at[size_t(i % 2)].X, .Y = at[size_t(i % 2)].Y});
    t->Frame();
  }
  int64_t k = 0;
  uint64_t frames = t->Frames();
  for (auto _ : state) {
    vexo::ui::Point p = at[size_t(k++ % 2)];
    t->Send({.Kind = K::PointerMove, .X = p.X, .Y = p.Y});
    t->Frame();
  }
  state.counters["frames"] = double(t->Frames() - frames) / double(state.iterations());
  (void)vexo::base::RemoveAll(covers);
}
void BM_FoldersFirstFrame(benchmark::State& state) { folderFrames(state, false); }
void BM_FoldersHoverFrame(benchmark::State& state) { folderFrames(state, true); }
BENCHMARK(BM_FoldersFirstFrame)->Arg(12)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldersHoverFrame)->Arg(12)->Arg(100)->Unit(benchmark::kMillisecond);

// One keystroke over the whole library: the scope is read once per listing.
void BM_SearchKeystroke(benchmark::State& state) {
  const std::string& dir = windowLibrary(10000, 100);
  auto lib = plenith::library::NewLibrary(dir, "", std::make_shared<queueHost>(), nullptr);
  auto host = std::static_pointer_cast<queueHost>(lib->host);
  lib->search.query = "canvas 01";
  lib->filter();
  // The names are read on a task; the keystrokes come after.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !lib->search.indexed && std::chrono::steady_clock::now() < until;) {
    host->pump();
  }
  if (lib->shown.size() != 1000) {
    state.SkipWithError(fmt::format("the search found {} canvases", lib->shown.size()).c_str());
    return;
  }
  int i = 0;
  for (auto _ : state) {
    lib->search.query = (i++ % 2) ? "canvas 01" : "canvas 012";
    lib->filter();
    benchmark::DoNotOptimize(lib->shown.size());
  }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

// What the first keystroke after a listing starts on a task: the scope of 10,000 canvases,
// heads and all.
void BM_SearchIndex(benchmark::State& state) {
  const std::string& dir = windowLibrary(10000, 100);
  for (auto _ : state) {
    auto scope = plenith::library::SearchScope(dir, plenith::library::kNewest);
    benchmark::DoNotOptimize(scope);
  }
}
BENCHMARK(BM_SearchIndex)->Unit(benchmark::kMillisecond);

// The peer: the 10,000 names lowered and searched.
void BM_PlainNameScan(benchmark::State& state) {
  const std::string& dir = windowLibrary(10000, 100);
  std::vector<std::string> names;
  auto scope = plenith::library::SearchScope(dir, plenith::library::kNewest).value();
  for (const auto& e : scope.second) names.push_back(e.Name);
  int i = 0;
  for (auto _ : state) {
    std::string q = (i++ % 2) ? "canvas 01" : "canvas 012";
    size_t hits = 0;
    for (const auto& n : names) hits += vexo::base::ToLower(n).find(q) != std::string::npos;
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_PlainNameScan)->Unit(benchmark::kMicrosecond);

// The listing of a refresh at the root with the entries already known (the pruning of covers
// after it runs on a task of its own).
void BM_RefreshKnown(benchmark::State& state) {
  const std::string& dir = windowLibrary(10000, 100);
  auto lib = plenith::library::NewLibrary(dir, "", std::make_shared<queueHost>(), nullptr);
  plenith::library::Cache known;
  for (const auto& f : lib->folders) {
    for (const auto& e : f.Canvases) known.emplace(e.Path, e);
  }
  for (auto _ : state) lib->refresh(&known);
}
BENCHMARK(BM_RefreshKnown)->Unit(benchmark::kMillisecond);

// What Refresh at the root costs the UI thread: starting the task, and taking its listing and
// the covers' pruning when they come back. The walks themselves run on tasks, not timed.
void BM_RefreshUIThread(benchmark::State& state) {
  const std::string& dir = windowLibrary(10000, 100);
  std::string covers = vexo::base::MkdirTemp("", "vellumor-covers-bench-").value();
  auto host = std::make_shared<queueHost>();
  auto lib = plenith::library::NewLibrary(dir, covers, host, nullptr);
  // Pumps what comes back until the refresh and its pruning landed; the waits in between are
  // not timed while the benchmark runs.
  auto settle = [&](bool timed) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lib->refreshing() && std::chrono::steady_clock::now() < until) {
      if (timed) state.PauseTiming();
      for (bool waiting = true; waiting && std::chrono::steady_clock::now() < until;) {
        std::lock_guard l(host->mu);
        waiting = host->fns.empty();
      }
      if (timed) state.ResumeTiming();
      host->pump();
    }
  };
  settle(false);
  for (auto _ : state) {
    lib->Refresh();
    settle(true);
  }
  if (lib->refreshing() || lib->folders.size() != 100) state.SkipWithError("the refresh did not land");
  (void)vexo::base::RemoveAll(covers);
}
BENCHMARK(BM_RefreshUIThread)->Unit(benchmark::kMillisecond);

// The peer: a directory walk that stats every file of the same tree.
void BM_BareWalkWithStat(benchmark::State& state) {
  const std::string& dir = windowLibrary(10000, 100);
  for (auto _ : state) {
    size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      struct stat st;
      n += ::stat(e.path().c_str(), &st) == 0;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_BareWalkWithStat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
