// Comparing tree images: the events between the former and current states of the paths an
// update touched, with renames found by file identity rather than by name.
#include <algorithm>

#include "vexo/watch/internal.h"

namespace vexo::watch::detail {

namespace {

// A tally of the touched paths that share one identity. path is overwritten at each hit, so it can
// stand for the file only while count is 1.
struct Seen {
  std::string path;
  int count = 0;
};

struct IDs {
  std::unordered_map<FileWatchID, Seen> before, after;

  // The unique new path of an old identity, when it had exactly one path on each side.
  const std::string* pair(const FileWatchID& id) const {
    // A count above 1 means hard links among the touched paths. Which name became which can't be
    // told then, so the caller gets null and reports plain removes and creates.
    auto b = before.find(id);
    if (b == before.end() || b->second.count != 1) return nullptr;
    auto a = after.find(id);
    if (a == after.end() || a->second.count != 1) return nullptr;
    return &a->second.path;
  }
};

// Walks the keys of before and looks each one up in after, so a path found only in after is not
// counted. A path that did not change counts on both sides.
IDs newFileWatchIDs(const std::map<std::string, FileWatchBefore>& before,
                    const std::unordered_map<std::string, FileWatchEntry>& after) {
  IDs ids;
  ids.before.reserve(before.size());
  ids.after.reserve(before.size());
  for (const auto& [p, b] : before) {
    if (b.ok) {
      auto& s = ids.before[b.entry.id];
      ++s.count;
      s.path = p;
    }
    if (auto a = after.find(p); a != after.end()) {
      auto& s = ids.after[a->second.id];
      ++s.count;
      s.path = p;
    }
  }
  return ids;
}

// Compares size and mtime only. A write that leaves both as they were is reported only when its
// path is in writes.
bool changed(const FileWatchEntry& a, const FileWatchEntry& b) {
  return a.size != b.size || a.mtime != b.mtime;
}

struct Group {
  std::string path;
  std::vector<FileEvent> events;
};

}  // namespace

// First sorts each touched path into removed, created or replaced, then turns matching removed and
// created pairs into renames, then reports what is left. A path can be in both removed and created
// when its identity changed.
std::vector<FileEvent> fileWatchDiff(const std::map<std::string, FileWatchBefore>& before,
                                     const std::unordered_map<std::string, FileWatchEntry>& after,
                                     const std::set<std::string>& writes) {
  std::map<std::string, FileWatchEntry> removed, created;
  std::set<std::string> replaced;
  for (const auto& [p, b] : before) {
    auto a = after.find(p);
    bool hasA = a != after.end();
    // A plain file under a new identity, as after a save that renames a temporary file over it,
    // becomes one Write. With a type bit on either side it falls through: file 1 replaced by
    // folder 2 gives remove:a create:a/.
    if (b.ok && hasA && a->second.id != b.entry.id && !(b.entry.mode & kFileWatchTypeBits) &&
        !(a->second.mode & kFileWatchTypeBits)) {
      replaced.insert(p);
      continue;
    }
    if (b.ok && (!hasA || a->second.id != b.entry.id)) removed[p] = b.entry;
    if (hasA && (!b.ok || a->second.id != b.entry.id)) created[p] = a->second;
  }

  std::vector<Group> groups;
  if (!removed.empty() && !created.empty()) {
    IDs ids = newFileWatchIDs(before, after);
    std::map<std::string, std::string> renames;
    std::vector<std::string> olds;
    // The names are copied because the loop erases from removed. They come in map order, "d"
    // before "d/f", so a folder's rename is known before its contents are looked at.
    for (const auto& [o, e] : removed) olds.push_back(o);
    for (const auto& o : olds) {
      FileWatchEntry e = removed.at(o);
      const std::string* np = ids.pair(e.id);
      if (np == nullptr) continue;
      std::string n = *np;
      auto c = created.find(n);
      // The target is missing here when it replaced a plain file: a moved over b gives remove:a
      // write:b.
      if (c == created.end()) continue;
      // No rename when the old name is in use again, or when the new name had an entry before:
      // both names then need their own events.
      if (after.contains(o)) continue;
      if (auto b = before.find(n); b != before.end() && b->second.ok) continue;
      bool implied = false;
      // Looks for a moved folder that explains this move. With d renamed to e, "d/f" gives "e" +
      // "/f", which equals its new path, so no Rename is sent for it. A file that also left the
      // folder does not match and gets its own.
      for (std::string d = slashParent(o); d != "."; d = slashParent(d)) {
        auto r = renames.find(d);
        if (r != renames.end() && r->second + o.substr(d.size()) == n) {
          implied = true;
          break;
        }
      }
      FileWatchEntry ne = c->second;
      // Recorded for implied moves too, so that deeper entries can match their nearest parent. The
      // erasures keep the pair from being reported again as Remove and Create below.
      renames[o] = n;
      removed.erase(o);
      created.erase(c);
      Group g{n, {}};
      if (!implied) g.events.push_back({FileOp::Rename, n, o, e.isDir()});
      // A move doesn't hide a write: it follows the Rename, under the new name, whichever of the
      // two names was noted as written.
      if (!ne.isDir() && (writes.contains(o) || writes.contains(n) || changed(e, ne))) {
        g.events.push_back({FileOp::Write, n, "", false});
      }
      groups.push_back(std::move(g));
    }
  }

  for (const auto& [p, b] : before) {
    Group g{p, {}};
    if (auto r = removed.find(p); r != removed.end()) {
      g.events.push_back({FileOp::Remove, p, "", r->second.isDir()});
    }
    if (auto c = created.find(p); c != created.end()) {
      g.events.push_back({FileOp::Create, p, "", c->second.isDir()});
    }
    auto a = after.find(p);
    // Folders get no Write, even when listed in writes. A renamed path had no entry before, so it
    // can't get a second Write here.
    if (replaced.contains(p) ||
        (b.ok && a != after.end() && !a->second.isDir() && a->second.id == b.entry.id &&
         (writes.contains(p) || changed(b.entry, a->second)))) {
      g.events.push_back({FileOp::Write, p, "", false});
    }
    if (!g.events.empty()) groups.push_back(std::move(g));
  }

  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& x, const Group& y) { return x.path < y.path; });
  std::vector<FileEvent> out;
  for (auto& g : groups) {
    for (auto& e : g.events) out.push_back(std::move(e));
  }
  return out;
}

// "." and "" both stand for the root as dir, so the result has no "./" in front.
std::string slashJoin(std::string_view dir, std::string_view name) {
  if (dir == "." || dir.empty()) return std::string(name);
  if (name.empty() || name == ".") return std::string(dir);
  std::string s(dir);
  s += '/';
  s += name;
  return s;
}

// Ends at "." for a path without a slash, which is what stops loops that climb parent by parent.
std::string slashParent(std::string_view path) {
  auto i = path.rfind('/');
  if (i == std::string_view::npos) return ".";
  return std::string(path.substr(0, i));
}

// The loop above leaves at least one character, so "///" comes down to "/" and not to an empty
// name.
std::string slashBase(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  if (path == "/") return "/";
  auto i = path.rfind('/');
  return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

// The set is already in name order and the sort is stable, so paths of equal depth stay in that
// order.
std::vector<std::string> shallowFirst(const std::set<std::string>& paths) {
  std::vector<std::string> out(paths.begin(), paths.end());
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') < std::count(b.begin(), b.end(), '/');
  });
  return out;
}

bool validWatchName(std::string_view name, bool slashAllowed) {
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return false;
  }
  if (!slashAllowed && name.find('/') != std::string_view::npos) return false;
  size_t start = 0;
  // Each part between slashes is checked, the last one too: "" has one empty part and "a/" ends in
  // one, so both fail.
  while (true) {
    size_t end = name.find('/', start);
    auto part = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// The static keeps one sentinel, made at the first call, for the whole process.
const base::Error& errEntryLimit() {
  static const base::Error& e = base::NewSentinel("vexo: file watch entry limit exceeded");
  return e;
}

const base::Error& errRootChanged() {
  static const base::Error& e = base::NewSentinel("watched root identity changed");
  return e;
}

const base::Error& errInvalidName() {
  static const base::Error& e = base::NewSentinel("vexo: invalid name in a file watch notice");
  return e;
}

}  // namespace vexo::watch::detail
