// A file system for power-loss tests. It passes every call on to the system and keeps a model
// of what each call changed below one folder; before every call it notes each state that the
// folder may be found in if the power went out then and whatever was not flushed was lost:
// - a file's content since its last flush: lost, kept, or kept in its first half;
// - a folder's entries since its last flush: for each folder a first part of its changes, in
//   order (a journal keeps them ordered), folders independently of one another.
// A folder that is not reachable through durable entries is gone with all it holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/file_sys.h"

namespace vexo::base::testing {

class crashRecorder final : public FileSystem {
 public:
  using Time = std::chrono::sys_time<std::chrono::nanoseconds>;
  // A state the folder may be left in: paths relative to it ("/"-separated), each with its
  // content or none for a folder; the modification times of files whose content was flushed
  // (stamps are taken from those); and the marks made before the crash.
  struct State {
    std::map<std::string, std::optional<std::string>> entries;
    std::map<std::string, Time> times;
    std::vector<std::string> marks;
  };

  // The folder's present content counts as flushed.
  explicit crashRecorder(std::string root) : root_(std::move(root)) {
    nodes_.push_back(node{.dir = true});
    load(0, root_);
  }

  // Runs before each call that changes something below the folder, with the call's name and
  // path; an error fails the call (faults and delays of tests).
  std::function<Result<>(std::string_view call, const std::string& path)> Before;

  // Labels the point reached (what the test knows has returned).
  void Mark(std::string label) {
    std::lock_guard lock(mu_);
    point();
    marks_.push_back(std::move(label));
  }
  // Ends the record with the state after the last call; later calls pass on unrecorded.
  void Stop() {
    std::lock_guard lock(mu_);
    if (!recording_) return;
    point();
    recording_ = false;
  }
  // The distinct states, in the order they arose.
  const std::vector<State>& States() const { return states_; }

  Result<Handle> CreateExclusive(const std::string& path, uint32_t mode) override {
    TRY(before("create", path));
    std::lock_guard lock(mu_);
    auto at = locate(path);
    if (at) point();
    auto h = TRY(FileSystem::CreateExclusive(path, mode));
    if (at) handles_[h] = {link(at->first, at->second, newNode(false)), 0};
    return h;
  }
  Result<Handle> OpenReadWrite(const std::string& path, uint32_t mode) override {
    TRY(before("open", path));
    std::lock_guard lock(mu_);
    auto at = locate(path);
    if (at) point();
    auto h = TRY(FileSystem::OpenReadWrite(path, mode));
    if (at) {
      auto& entries = nodes_[at->first].entries;
      auto it = entries.find(at->second);
      int n = it != entries.end() ? it->second : link(at->first, at->second, newNode(false));
      handles_[h] = {n, 0};
    }
    return h;
  }
  Result<Handle> OpenWriteExisting(const std::string& path) override {
    TRY(before("open", path));
    std::lock_guard lock(mu_);
    auto h = TRY(FileSystem::OpenWriteExisting(path));
    if (auto at = locate(path)) {
      auto& entries = nodes_[at->first].entries;
      if (auto it = entries.find(at->second); it != entries.end()) handles_[h] = {it->second, 0};
    }
    return h;
  }
  Result<> Write(Handle file, std::string_view bytes) override {
    std::lock_guard lock(mu_);
    auto it = handles_.find(file);
    if (it != handles_.end()) point();
    TRY(FileSystem::Write(file, bytes));
    if (it != handles_.end()) {
      std::string& data = nodes_[it->second.node].data;
      if (data.size() < it->second.offset + bytes.size()) {
        data.resize(it->second.offset + bytes.size());
      }
      data.replace(it->second.offset, bytes.size(), bytes);
      it->second.offset += bytes.size();
    }
    return {};
  }
  Result<> Sync(Handle file) override {
    std::lock_guard lock(mu_);
    auto it = handles_.find(file);
    if (it != handles_.end()) point();
    TRY(FileSystem::Sync(file));
    if (it != handles_.end()) {
      node& n = nodes_[it->second.node];
      n.durable = n.data;
      n.time = TRY(detail::sysStatWritten(file)).Info.ModTime;
    }
    return {};
  }
  Result<> Truncate(Handle file, int64_t size) override {
    std::lock_guard lock(mu_);
    auto it = handles_.find(file);
    if (it != handles_.end()) point();
    TRY(FileSystem::Truncate(file, size));
    if (it != handles_.end()) nodes_[it->second.node].data.resize(static_cast<size_t>(size));
    return {};
  }
  Result<> Close(Handle file) override {
    std::lock_guard lock(mu_);
    handles_.erase(file);
    return FileSystem::Close(file);
  }
  Result<> Rename(const std::string& from, const std::string& to) override {
    return move("rename", from, to, [&] { return FileSystem::Rename(from, to); });
  }
  Result<> Replace(const std::string& target, const std::string& replacement) override {
    return move("replace", replacement, target,
                [&] { return FileSystem::Replace(target, replacement); });
  }
  Result<> RenameNoReplace(const std::string& from, const std::string& to) override {
    return move("rename", from, to, [&] { return FileSystem::RenameNoReplace(from, to); });
  }
  Result<> Remove(const std::string& path) override {
    TRY(before("remove", path));
    std::lock_guard lock(mu_);
    auto at = locate(path);
    if (at) point();
    TRY(FileSystem::Remove(path));
    if (at) unlink(*at);
    return {};
  }
  Result<bool> RemoveIfUnheld(const std::string& path) override {
    TRY(before("remove", path));
    std::lock_guard lock(mu_);
    auto at = locate(path);
    if (at) point();
    bool removed = TRY(FileSystem::RemoveIfUnheld(path));
    if (at && removed) unlink(*at);
    return removed;
  }
  Result<> Mkdir(const std::string& path, uint32_t mode) override {
    TRY(before("mkdir", path));
    std::lock_guard lock(mu_);
    auto at = locate(path);
    if (at) point();
    TRY(FileSystem::Mkdir(path, mode));
    if (at) link(at->first, at->second, newNode(true));
    return {};
  }
  Result<> SyncDir(const std::string& path) override {
    std::lock_guard lock(mu_);
    std::optional<int> n = path == root_ ? std::optional<int>(0) : std::nullopt;
    if (!n) {
      if (auto at = locate(path)) {
        auto& entries = nodes_[at->first].entries;
        if (auto it = entries.find(at->second); it != entries.end()) n = it->second;
      }
    }
    if (n) point();
    TRY(FileSystem::SyncDir(path));
    if (n) {
      nodes_[*n].durableEntries = nodes_[*n].entries;
      nodes_[*n].pending.clear();
    }
    return {};
  }

 private:
  struct change {
    std::string name;
    int node;  // -1: the name was removed
  };
  struct node {
    bool dir = false;
    std::string data, durable;
    std::optional<Time> time;  // of the durable content
    std::map<std::string, int> entries, durableEntries;
    // Changes of the entries since the folder was last flushed; each one all or nothing.
    std::vector<std::vector<change>> pending;
  };
  struct handle {
    int node;
    size_t offset;
  };

  Result<> before(std::string_view call, const std::string& path) {
    return Before ? Before(call, path) : Result<>{};
  }

  void load(int dir, const std::string& path) {
    std::vector<std::string> names = FileSystem::ReadDir(path).value();
    for (const std::string& name : names) {
      std::string p = JoinPath(path, name);
      FileInfo info = Stat(p).value();
      int n = newNode(info.IsDir);
      if (info.IsDir) {
        load(n, p);
      } else {
        nodes_[n].data = nodes_[n].durable = ReadFile(p).value();
        nodes_[n].time = info.ModTime;
      }
      nodes_[dir].entries[name] = nodes_[dir].durableEntries[name] = n;
    }
  }

  int newNode(bool dir) {
    nodes_.push_back(node{.dir = dir});
    return static_cast<int>(nodes_.size()) - 1;
  }

  // The folder node and the name of path, when path lies below the folder (while recording).
  std::optional<std::pair<int, std::string>> locate(const std::string& path) {
    if (!recording_ || !path.starts_with(root_ + "/")) return std::nullopt;
    std::string_view rest = std::string_view(path).substr(root_.size() + 1);
    int dir = 0;
    for (size_t cut; (cut = rest.find('/')) != std::string_view::npos;) {
      auto it = nodes_[dir].entries.find(std::string(rest.substr(0, cut)));
      if (it == nodes_[dir].entries.end() || !nodes_[it->second].dir) return std::nullopt;
      dir = it->second;
      rest.remove_prefix(cut + 1);
    }
    return std::pair{dir, std::string(rest)};
  }

  int link(int dir, const std::string& name, int n) {
    nodes_[dir].entries[name] = n;
    nodes_[dir].pending.push_back({{name, n}});
    return n;
  }

  void unlink(const std::pair<int, std::string>& at) {
    nodes_[at.first].entries.erase(at.second);
    nodes_[at.first].pending.push_back({{at.second, -1}});
  }

  template <typename Fn>
  Result<> move(std::string_view call, const std::string& from, const std::string& to, Fn&& fn) {
    TRY(before(call, to));
    std::lock_guard lock(mu_);
    auto src = locate(from), dst = locate(to);
    if (src || dst) point();
    TRY(fn());
    int n = -1;
    if (src) {
      auto& entries = nodes_[src->first].entries;
      if (auto it = entries.find(src->second); it != entries.end()) n = it->second;
    }
    if (src && dst && src->first == dst->first && n >= 0) {
      // One change of one folder: both names at once.
      auto& d = nodes_[dst->first];
      d.entries.erase(src->second);
      d.entries[dst->second] = n;
      d.pending.push_back({{src->second, -1}, {dst->second, n}});
      return {};
    }
    if (src && n >= 0) unlink(*src);
    if (dst && n >= 0) link(dst->first, dst->second, n);
    return {};
  }

  // Notes every state the folder may be left in now.
  void point() {
    if (!recording_) return;
    std::vector<int> dirs;
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].dir && !nodes_[i].pending.empty()) dirs.push_back(static_cast<int>(i));
    }
    std::map<int, size_t> kept;  // pending changes kept, by folder
    for (int d : dirs) kept[d] = 0;
    for (;;) {
      collect(kept);
      size_t i = 0;
      for (; i < dirs.size(); ++i) {
        size_t& k = kept[dirs[i]];
        if (k < nodes_[dirs[i]].pending.size()) {
          ++k;
          break;
        }
        k = 0;
      }
      if (i == dirs.size()) break;
    }
  }

  void collect(const std::map<int, size_t>& kept) {
    std::map<std::string, std::optional<std::string>> folders;
    std::vector<std::pair<std::string, int>> files;
    walk(0, "", kept, folders, files, 0);
    // Every choice of content for the files not flushed since their last change.
    std::vector<std::vector<std::string>> choices;
    for (const auto& [path, n] : files) {
      const node& f = nodes_[n];
      std::vector<std::string> c = {f.data};
      if (f.durable != f.data) {
        c.push_back(f.durable);
        std::string half = f.data.substr(0, f.data.size() / 2);
        if (half != f.durable) c.push_back(half);
      }
      choices.push_back(std::move(c));
    }
    std::vector<size_t> pick(files.size(), 0);
    for (;;) {
      State s{folders, {}, marks_};
      for (size_t i = 0; i < files.size(); ++i) {
        const node& f = nodes_[files[i].second];
        const std::string& content = choices[i][pick[i]];
        s.entries[files[i].first] = content;
        if (content == f.durable && f.time) s.times[files[i].first] = *f.time;
      }
      std::string key = std::to_string(marks_.size()) + '\n';
      for (const auto& [p, c] : s.entries) {
        key += p;
        key += c ? "=" + std::to_string(c->size()) + ":" + *c : "/";
        key += '\n';
      }
      if (seen_.insert(key).second) states_.push_back(std::move(s));
      ASSERT_LT(states_.size(), 200000u) << "too many crash states to replay";
      size_t i = 0;
      for (; i < files.size(); ++i) {
        if (++pick[i] < choices[i].size()) break;
        pick[i] = 0;
      }
      if (i == files.size()) break;
    }
  }

  void walk(int dir, const std::string& prefix, const std::map<int, size_t>& kept,
            std::map<std::string, std::optional<std::string>>& folders,
            std::vector<std::pair<std::string, int>>& files, int depth) {
    ASSERT_LT(depth, 64);
    const node& d = nodes_[dir];
    std::map<std::string, int> entries = d.durableEntries;
    auto k = kept.find(dir);
    for (size_t i = 0; k != kept.end() && i < k->second; ++i) {
      for (const change& c : d.pending[i]) {
        if (c.node < 0) {
          entries.erase(c.name);
        } else {
          entries[c.name] = c.node;
        }
      }
    }
    for (const auto& [name, n] : entries) {
      std::string p = prefix.empty() ? name : prefix + "/" + name;
      if (nodes_[n].dir) {
        folders[p] = std::nullopt;
        walk(n, p, kept, folders, files, depth + 1);
      } else {
        files.emplace_back(p, n);
      }
    }
  }

  std::string root_;
  std::mutex mu_;
  bool recording_ = true;
  std::vector<node> nodes_;
  std::map<Handle, handle> handles_;
  std::vector<std::string> marks_;
  std::vector<State> states_;
  std::set<std::string> seen_;
};

// Lays state out in root (emptied first), without flushing anything.
inline void layOut(const std::string& root, const crashRecorder::State& state) {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(fs::path(root))) fs::remove_all(e.path());
  for (const auto& [path, content] : state.entries) {
    fs::path p = fs::path(root) / fs::path(path);
    if (!content) {
      fs::create_directories(p);
      continue;
    }
    {
      std::ofstream out(p, std::ios::binary);
      out << *content;
    }
    if (auto t = state.times.find(path); t != state.times.end()) {
      fs::last_write_time(p, std::chrono::file_clock::from_sys(t->second));
    }
  }
}

// A file system that flushes nothing: replaying many states costs no disk flushes.
class noFlushFiles final : public FileSystem {
 public:
  Result<> Sync(Handle) override { return {}; }
  Result<> SyncDir(const std::string&) override { return {}; }
};

}  // namespace vexo::base::testing
