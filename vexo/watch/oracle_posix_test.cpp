// Random tree mutations in seeded rounds, reported by the scanning watcher over the real
// native watch, checked against snapshots of the tree taken before and after each round.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "vexo/base/file.h"
#include "vexo/watch/watch.h"

namespace vexo::watch {
namespace {

namespace fs = std::filesystem;

struct Node {
  bool dir = false;
  uint64_t ino = 0;
  int64_t size = 0;
  int64_t mtime = 0;
  uint64_t links = 0;
};
using Snapshot = std::map<std::string, Node>;

Snapshot snapshot(const std::string& root) {
  Snapshot s;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    std::string rel = fs::relative(it->path(), root).generic_string();
    s[rel] = {S_ISDIR(st.st_mode), uint64_t(st.st_ino), int64_t(st.st_size),
              int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
              uint64_t(st.st_nlink)};
  }
  return s;
}

// What the events say the tree holds: each path with whether it is a folder and the path it
// had when the round began (empty when it was created during the round).
struct ModelEntry {
  bool dir = false;
  std::string origin;
  // Named by an event of the round, under this path or one it had earlier in the round (a
  // round can come in several batches, a folder's rename after a change inside it).
  bool named = false;
};
using Model = std::map<std::string, ModelEntry>;

bool under(const std::string& p, const std::string& dir) {
  return p.size() > dir.size() && p.compare(0, dir.size(), dir) == 0 && p[dir.size()] == '/';
}

// A batch is ordered by path, not by cause: removals and the old names of renames name the
// tree as it was before the batch, creations and the new names of renames the tree after it.
// A path below a renamed folder that has no event of its own moved with the folder.
void applyBatch(Model& m, const std::vector<FileEvent>& batch) {
  std::map<std::string, std::string> renames;  // old -> new
  for (const auto& e : batch) {
    if (e.Op == FileOp::Remove) m.erase(e.Path);
    if (e.Op == FileOp::Rename) renames[e.OldPath] = e.Path;
    if (auto it = m.find(e.Path); it != m.end()) it->second.named = true;
  }
  Model next;
  for (auto& [p, n] : m) {
    std::string to = p;
    for (std::string a = p;; a = a.substr(0, a.rfind('/'))) {
      if (auto r = renames.find(a); r != renames.end()) {
        to = r->second + p.substr(a.size());
        break;
      }
      if (a.find('/') == std::string::npos) break;
    }
    next[to] = n;
  }
  for (const auto& e : batch) {
    if (e.Op == FileOp::Create) next[e.Path] = {e.IsDir, "", true};
    if (auto it = next.find(e.Path); it != next.end()) it->second.named = true;
  }
  m = std::move(next);
}

bool sameShape(const Model& m, const Snapshot& s) {
  if (m.size() != s.size()) return false;
  for (const auto& [p, n] : s) {
    auto it = m.find(p);
    if (it == m.end() || it->second.dir != n.dir) return false;
  }
  return true;
}

std::string differences(const Model& m, const Snapshot& s, const std::vector<FileEvent>& evs) {
  std::string out;
  for (const auto& [p, n] : s) {
    auto it = m.find(p);
    if (it == m.end()) out += "missing " + p + "\n";
    else if (it->second.dir != n.dir) out += "kind differs " + p + "\n";
  }
  for (const auto& [p, e] : m) {
    if (!s.contains(p)) out += "extra " + p + "\n";
  }
  out += "events:";
  for (const auto& e : evs) out += " " + WriteFileEvent(e);
  return out;
}

class Mutator {
 public:
  Mutator(std::string root, uint64_t seed) : root_(std::move(root)), rng_(seed) {}

  void refresh(const Snapshot& s) {
    files_.clear();
    dirs_ = {"."};
    for (const auto& [p, n] : s) (n.dir ? dirs_ : files_).push_back(p);
  }

  void step() {
    auto pick = [&](const std::vector<std::string>& v) { return v[rng_() % v.size()]; };
    auto fresh = [&](const std::string& dir) {
      std::string n = "n" + std::to_string(counter_++);
      return dir == "." ? n : dir + "/" + n;
    };
    auto path = [&](const std::string& rel) { return root_ + "/" + rel; };
    int op = int(rng_() % 10);
    if (files_.empty() && op != 7) op = 0;
    switch (op) {
      case 0: {  // create
        auto p = fresh(pick(dirs_));
        write(path(p), "x");
        files_.push_back(p);
        break;
      }
      case 1: {  // write in place
        write(path(pick(files_)), std::string(1 + rng_() % 5, 'w'));
        break;
      }
      case 2: {  // rename within its folder
        auto from = pick(files_);
        auto to = fresh(from.find('/') == std::string::npos ? "." : from.substr(0, from.rfind('/')));
        if (std::rename(path(from).c_str(), path(to).c_str()) == 0) swapIn(from, to);
        break;
      }
      case 3: {  // move across folders
        auto from = pick(files_);
        auto to = fresh(pick(dirs_));
        if (std::rename(path(from).c_str(), path(to).c_str()) == 0) swapIn(from, to);
        break;
      }
      case 4: {  // delete
        auto p = pick(files_);
        if (std::remove(path(p).c_str()) == 0) std::erase(files_, p);
        break;
      }
      case 5: {  // replace by rename, as a safe save does
        auto target = pick(files_);
        auto tmp = fresh(pick(dirs_));
        write(path(tmp), std::string(1 + rng_() % 9, 's'));
        std::rename(path(tmp).c_str(), path(target).c_str());
        break;
      }
      case 6: {  // hard link
        auto p = fresh(pick(dirs_));
        if (link(path(pick(files_)).c_str(), path(p).c_str()) == 0) files_.push_back(p);
        break;
      }
      case 7: {  // new folder
        if (dirs_.size() < 24) dirs_.push_back(fresh(pick(dirs_)));
        fs::create_directory(path(dirs_.back()));
        break;
      }
      case 8: {  // move a folder
        if (dirs_.size() < 2) break;
        auto from = dirs_[1 + rng_() % (dirs_.size() - 1)];
        auto into = pick(dirs_);
        if (into == from || under(into, from)) break;
        auto to = fresh(into);
        if (std::rename(path(from).c_str(), path(to).c_str()) != 0) break;
        for (auto* v : {&files_, &dirs_}) {
          for (auto& p : *v) {
            if (p == from || under(p, from)) p = to + p.substr(from.size());
          }
        }
        break;
      }
      case 9: {  // remove a folder with its contents
        if (dirs_.size() < 2 || rng_() % 3 != 0) break;
        auto d = dirs_[1 + rng_() % (dirs_.size() - 1)];
        std::error_code ec;
        fs::remove_all(path(d), ec);
        for (auto* v : {&files_, &dirs_}) {
          std::erase_if(*v, [&](const std::string& p) { return p == d || under(p, d); });
        }
        break;
      }
    }
  }

 private:
  static void write(const std::string& p, const std::string& bytes) {
    if (FILE* f = std::fopen(p.c_str(), "ab")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  void swapIn(const std::string& from, const std::string& to) {
    std::erase(files_, from);
    files_.push_back(to);
  }

  std::string root_;
  std::mt19937_64 rng_;
  std::vector<std::string> files_, dirs_;
  int counter_ = 0;
};

TEST(ScanningWatcher, RandomMutationsMatchSnapshots) {
  auto root = base::MkdirTemp("", "watch-oracle").value();
  FileWatchOptions opts;
  opts.Recursive = true;
  opts.Debounce = std::chrono::milliseconds(30);
  opts.MaxDelay = std::chrono::seconds(30);
  auto w = WatchFiles(base::CancelScope(), root, opts);
  ASSERT_TRUE(w) << w.error().Message();
  Mutator mut(root, 20261215);
  Model model;
  constexpr int kRounds = 60, kSteps = 50;
  int oneBatchRounds = 0;
  for (int round = 0; round < kRounds; ++round) {
    Snapshot before = snapshot(root);
    for (auto& [p, e] : model) {
      e.origin = p;
      e.named = false;
    }
    mut.refresh(before);
    for (int i = 0; i < kSteps; ++i) mut.step();
    Snapshot after = snapshot(root);

    std::vector<FileEvent> events;
    base::CancelScope deadline(base::Deadline::After(base::SystemClock(), std::chrono::seconds(30)));
    while (!sameShape(model, after)) {
      auto batch = (*w)->Next(deadline);
      ASSERT_TRUE(batch) << "round " << round << ": " << batch.error().Message() << "\n"
                         << differences(model, after, events);
      applyBatch(model, *batch);
      events.insert(events.end(), batch->begin(), batch->end());
      events.push_back({FileOp("batch"), "", "", false});
    }

    // Renames are judged by the round's two snapshots only when the round came as one batch:
    // with more, the states at the batches' edges (a link made and dropped, a move's two
    // halves in two windows) decide, and the snapshots do not show them.
    int batches = int(std::count(events.begin(), events.end(), FileEvent{FileOp("batch"), "", "", false}));
    if (batches == 1) ++oneBatchRounds;
    std::erase_if(events, [](const FileEvent& e) { return e.Op == FileOp("batch"); });
    std::map<uint64_t, int> beforeIno, afterIno;
    for (const auto& [p, n] : before) ++beforeIno[n.ino];
    for (const auto& [p, n] : after) ++afterIno[n.ino];
    std::map<uint64_t, std::string> beforePath;
    for (const auto& [p, n] : before) beforePath[n.ino] = p;
    for (const auto& [p, n] : after) {
      const auto& m = model.at(p);
      // Content: unchanged files may arrive silently (also inside a moved folder); others
      // must be named by an event of the round.
      if (!n.dir) {
        auto o = before.find(m.origin);
        bool same = !m.origin.empty() && o != before.end() && o->second.ino == n.ino &&
                    o->second.size == n.size && o->second.mtime == n.mtime;
        EXPECT_TRUE(same || m.named) << "round " << round << ": " << p << " changed";
      }
      // Renames: an object with one name before and after, at a new path that held nothing
      // and whose old path is empty now, must have travelled by rename.
      if (n.links == 1 && beforeIno[n.ino] == 1 && afterIno[n.ino] == 1) {
        const auto& o = beforePath[n.ino];
        if (o != p && !before.contains(p) && !after.contains(o) && before.at(o).links == 1 &&
            batches == 1) {
          EXPECT_EQ(m.origin, o) << "round " << round << ": " << o << " -> " << p
                                 << " not reported as a rename\n"
                                 << differences(model, after, events);
        }
      }
    }
  }
  // Without rounds of one batch the rename check would have judged nothing.
  EXPECT_GT(oneBatchRounds, 0);
  (*w)->Close();
  (*w)->WaitDone();
  EXPECT_FALSE((*w)->Err());
  (void)base::RemoveAll(root);
}

}  // namespace
}  // namespace vexo::watch
