// The recovery store: each run keeps copies of documents whose edits are not in their files in
// a session folder that it holds locked; the next launch claims the folders of runs that no
// longer hold theirs and reopens the documents as edited documents.
#include <filesystem>
#include <set>

#include "vexo/base/fspath.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"
#include "vexo/base/random.h"
#include "vexo/base/utf8.h"
#include "vexo/document/service.h"

namespace vexo::document::detail {

namespace {

constexpr std::string_view kIndex = "index.json";
constexpr std::string_view kLock = "lock";
// A session folder is made under this prefix and renamed once locked, so that no claim sees
// it unlocked; a claim still takes such folders when their run is gone.
constexpr std::string_view kNewSession = ".new-";

std::string randomName(size_t n) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  while (out.size() < n) out += alphabet[base::RandomUint64() & 31];
  return out;
}

// A path from an index is only trusted when it names a file on this machine by a full path.
bool localAbsolute(const std::string& p) {
  if (p.empty() || p.find('\0') != std::string::npos) return false;
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  if (p.size() >= 2 && sep(p[0]) && sep(p[1])) return false;
  return base::FSPath(p).is_absolute();
}

}  // namespace

std::string kindName(const DocumentType& t) {
  std::string raw = t.Name + "-" + (t.Extensions.empty() ? std::string() : t.Extensions.front());
  std::string out;
  std::string_view rest = raw;
  while (!rest.empty()) {
    auto d = base::DecodeRune(rest);
    char32_t r = d.rune;
    bool keep = (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') ||
                r == '-';
    out += keep ? static_cast<char>(r) : '-';
    rest.remove_prefix(static_cast<size_t>(d.size));
  }
  return out;
}

std::string encodeIndex(const std::vector<recoveryEntry>& entries) {
  std::string out = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (i > 0) out += ',';
    out += "{\"id\":";
    base::json::AppendString(out, e.ID);
    if (!e.Path.empty()) {
      out += ",\"path\":";
      base::json::AppendString(out, e.Path);
    }
    if (e.Path.empty() && !e.Name.empty()) {
      out += ",\"name\":";
      base::json::AppendString(out, e.Name);
    }
    out += fmt::format(",\"stamp\":{{\"modTime\":{},\"size\":{}}}", e.Stamp.ModTime, e.Stamp.Size);
    if (e.Saved) {
      out += fmt::format(",\"saved\":{{\"modTime\":{},\"size\":{}}}", e.Saved->ModTime,
                         e.Saved->Size);
    }
    out += '}';
  }
  out += ']';
  return out;
}

std::pair<std::vector<recoveryEntry>, std::optional<base::Error>> decodeIndex(
    std::string_view text) {
  std::vector<recoveryEntry> out;
  auto v = base::json::Parse(text);
  if (!v) return {out, v.error()};
  if (!v->IsArray()) return {out, base::Errorf("vexo: the index is a JSON {}, not an array",
                                               base::json::KindName(v->Type()))};
  for (const auto& el : v->Elements()) {
    auto entry = [&]() -> base::Result<recoveryEntry> {
      if (!el.IsObject()) return base::Fail(base::NewError("vexo: an index entry is no object"));
      recoveryEntry e;
      auto str = [&](std::string_view key, std::string& to) -> base::Result<> {
        if (const auto* m = el.Find(key)) to = std::string(TRY(m->String()));
        return {};
      };
      TRY(str("id", e.ID));
      TRY(str("path", e.Path));
      TRY(str("name", e.Name));
      if (const auto* st = el.Find("stamp"); st && st->IsObject()) {
        if (const auto* m = st->Find("modTime")) e.Stamp.ModTime = TRY(m->Int64());
        if (const auto* m = st->Find("size")) e.Stamp.Size = TRY(m->Int64());
      }
      if (const auto* sv = el.Find("saved"); sv && sv->IsObject()) {
        FileStamp saved;
        if (const auto* m = sv->Find("modTime")) saved.ModTime = TRY(m->Int64());
        if (const auto* m = sv->Find("size")) saved.Size = TRY(m->Int64());
        e.Saved = saved;
      }
      return e;
    }();
    if (!entry) return {out, entry.error()};
    out.push_back(std::move(*entry));
  }
  return {out, std::nullopt};
}

bool orphanID(std::string_view id) {
  // A NUL would end the name early for the system, which would then see the folder itself.
  return !id.empty() && id.find_first_of(std::string_view("/\\.\0", 4)) == std::string_view::npos;
}

// ---- The store ----

base::Result<std::string> recoveryStore::root() {
  std::string data = TRY(k->reg.host().Path("userData"));
  return base::JoinPath(base::JoinPath(data, "Recovery"), kindName(k->types.front()));
}

std::string recoveryStore::Dir() {
  std::lock_guard lock(mu);
  return dir;
}

base::Result<std::string> recoveryStore::session() {
  if (!dir.empty()) return dir;
  std::string r = TRY(root());
  TRY(base::MkdirAll(r, 0700));
  std::string name = randomName(12);
  std::string fresh = base::JoinPath(r, std::string(kNewSession) + name);
  TRY(base::MkdirAll(fresh, 0700));
  auto held = base::LockFile(base::JoinPath(fresh, kLock), 0600);
  if (!held) {
    // A claim took the folder first: it was empty, and the next call starts again.
    (void)base::RemoveAll(fresh);
    return base::Fail(held.error());
  }
  std::string final = base::JoinPath(r, name);
  // Where a folder with an open file cannot be renamed it stays under its first name, locked
  // all the same.
  dir = base::RenameNoReplace(fresh, final) ? final : fresh;
  lock = std::move(*held);
  // Flushed, so that the copies written into the folder do not vanish with its new name.
  TRY(base::Files().SyncDir(r));
  return dir;
}

base::Result<> recoveryStore::writeIndex() {
  std::vector<recoveryEntry> all;
  for (const auto& [id, e] : entries) all.push_back(e);
  std::string text = encodeIndex(all);
  return writeAppFile(base::JoinPath(dir, kIndex),
                      [&](const std::function<base::Result<>(std::string_view)>& sink) {
                        return sink(text);
                      });
}

base::Result<> recoveryStore::save(const std::function<base::Result<>(Writer&)>& write,
                                   const std::string& id, const std::string& path,
                                   const std::string& name, const FileStamp& stamp) {
  std::lock_guard l(mu);
  std::string d = TRY(session());
  TRY(writeAppFile(base::JoinPath(d, id),
                   [&](const std::function<base::Result<>(std::string_view)>& sink) {
                     sinkWriter w(sink);
                     return write(w);
                   }));
  entries[id] = recoveryEntry{.ID = id, .Path = path, .Name = name, .Stamp = stamp};
  return writeIndex();
}

void recoveryStore::remove(docBase& d) {
  std::string id;
  {
    std::lock_guard lock(d.mu);
    id = d.id;
    d.backedUp = 0;
  }
  std::lock_guard l(mu);
  if (entries.erase(id) == 0) return;
  if (auto r = writeIndex(); !r) base::Log("vexo: documents: {}", r.error());
  (void)base::Remove(base::JoinPath(dir, id));
}

void recoveryStore::superseded(const std::string& id, const FileStamp& next) {
  std::lock_guard l(mu);
  auto it = entries.find(id);
  if (it == entries.end()) return;
  it->second.Saved = next;
  // Without the mark the save still goes ahead: a crash right after it would only bring the
  // copy back in conflict, as before.
  if (auto r = writeIndex(); !r) base::Log("vexo: documents: {}", r.error());
}

void recoveryStore::close() {
  std::lock_guard l(mu);
  if (!lock) return;
  lock.reset();
  if (entries.empty()) (void)base::RemoveAll(dir);
  dir.clear();
  entries.clear();
}

claimed recoveryStore::claim() {
  auto r = root();
  if (!r) return {{}, [](const std::vector<std::string>&) {}};
  std::string own = Dir();
  struct folder {
    std::string path;
    std::shared_ptr<base::LockedFile> lock;
    std::vector<recoveryEntry> entries;
  };
  auto folders = std::make_shared<std::vector<folder>>();
  auto names = base::ReadDir(*r);
  for (const auto& n : names ? *names : std::vector<std::string>{}) {
    std::string p = base::JoinPath(*r, n);
    if (p == own) continue;
    auto st = base::Stat(p);
    if (!st || !st->IsDir) continue;
    auto held = base::LockFile(base::JoinPath(p, kLock), 0600);
    if (!held) continue;
    folders->push_back({p, std::shared_ptr<base::LockedFile>(std::move(*held)), {}});
  }
  // Of two copies of one document (by identifier, or by file) the newer one wins.
  struct pick {
    size_t folder;
    recoveryEntry entry;
    int64_t modTime;
  };
  std::vector<pick> picks;
  for (size_t i = 0; i < folders->size(); ++i) {
    auto& f = (*folders)[i];
    auto data = readAppFile(base::JoinPath(f.path, kIndex));
    if (!data) continue;
    auto [entries, err] = decodeIndex(*data);
    if (err) base::Log("vexo: documents: {}: {}", f.path, *err);
    for (auto& e : entries) {
      if (!orphanID(e.ID)) continue;
      f.entries.push_back(e);
      auto st = base::Stat(base::JoinPath(f.path, e.ID));
      int64_t mt = st ? st->ModTime.time_since_epoch().count() : 0;
      auto same = std::find_if(picks.begin(), picks.end(), [&](const pick& p) {
        return p.entry.ID == e.ID || (!e.Path.empty() && p.entry.Path == e.Path);
      });
      if (same == picks.end()) {
        picks.push_back({i, e, mt});
      } else if (mt >= same->modTime) {
        *same = {i, e, mt};
      }
    }
  }
  claimed out;
  for (const auto& p : picks) {
    out.orphans.push_back({p.entry, base::JoinPath((*folders)[p.folder].path, p.entry.ID)});
  }
  out.release = [folders](const std::vector<std::string>& keep) {
    std::set<std::string> kept(keep.begin(), keep.end());
    for (auto& f : *folders) {
      std::vector<recoveryEntry> stay;
      for (const auto& e : f.entries) {
        if (kept.contains(base::JoinPath(f.path, e.ID))) stay.push_back(e);
      }
      if (stay.empty()) {
        f.lock.reset();
        (void)base::RemoveAll(f.path);
        continue;
      }
      // What could not be reopened stays for a later launch; the rest goes.
      std::string text = encodeIndex(stay);
      (void)writeAppFile(base::JoinPath(f.path, kIndex),
                         [&](const std::function<base::Result<>(std::string_view)>& sink) {
                           return sink(text);
                         });
      for (const auto& e : f.entries) {
        bool stays = std::any_of(stay.begin(), stay.end(),
                                 [&](const recoveryEntry& s) { return s.ID == e.ID; });
        if (!stays) (void)base::Remove(base::JoinPath(f.path, e.ID));
      }
      f.lock.reset();
    }
  };
  return out;
}

// ---- Documents and their copies ----

void docBase::backup() {
  docSnapshot snap = capture();
  if (!snap.value.has_value() || !snap.write) return;
  std::lock_guard ioLock(io);
  std::string docID, p, n;
  FileStamp st;
  {
    std::lock_guard lock(mu);
    // A copy of older content than the last copy or the file holds would bring it back.
    if (!edited || snap.at <= backedUp || snap.at <= savedAt) return;
    docID = id;
    p = path;
    st = stamp;
    if (p.empty()) n = name;
  }
  if (auto r = kind->recovery.save(snap.write, docID, p, n, st); !r) {
    base::Log("vexo: documents: cannot write the recovery copy of {}: {}", p.empty() ? n : p,
              r.error());
    return;
  }
  std::lock_guard lock(mu);
  backedUp = snap.at;
  dirtySince.reset();
  if (changes != snap.at) dirtySince = host().Clock().Now();
}

int docKind::restore() {
  claimed c = recovery.claim();
  Host& h = reg.host();
  std::vector<std::string> keep;
  int count = 0;
  for (const auto& o : c.orphans) {
    const recoveryEntry& e = o.entry;
    std::string p = e.Path;
    std::string n = e.Name;
    if (!p.empty() && !localAbsolute(p)) {
      // Not a path to trust: the content comes back as a document without a file.
      n = lastElement(p);
      p.clear();
    }
    if (!p.empty() && reg.openDocument(p)) {
      keep.push_back(o.file);
      continue;
    }
    if (!p.empty() && e.Saved) {
      // A save of this content or newer reached the file before the copy could go.
      auto now = statStamp(p);
      if (now && *now && (*now)->same(*e.Saved)) continue;
    }
    auto data = readAppFile(o.file);
    if (!data) {
      // A copy that is gone leaves nothing to come back for another time.
      if (!base::Is(data.error(), base::ErrNotExist)) keep.push_back(o.file);
      continue;
    }
    if (!p.empty()) {
      // Its content is in the file already (saved, then killed before the copy went): there
      // is nothing to bring back, and the file's changed stamp is no conflict.
      auto now = statStamp(p);
      if (now && *now && (*now)->Size == static_cast<int64_t>(data->size())) {
        auto file = base::ReadFile(p);
        if (file && *file == *data) continue;
      }
    }
    auto value = read(*data);
    if (!value) {
      base::Log("vexo: documents: cannot read the recovery copy of {}: {}", p.empty() ? n : p,
                value.error());
      keep.push_back(o.file);
      continue;
    }
    auto d = create(value->value, n);
    if (!d) {
      keep.push_back(o.file);
      continue;
    }
    d->kind = this;
    d->id = e.ID;
    {
      std::lock_guard lock(d->mu);
      d->restore(std::move(value->value));
      if (!p.empty()) {
        d->path = p;
        d->stamp = e.Stamp;
        auto now = statStamp(p);
        if (now && *now) {
          if ((*now)->ModTime != e.Stamp.ModTime || (*now)->Size != e.Stamp.Size) {
            d->conflict = true;
          }
        } else {
          d->deleted = true;
        }
        d->readOnly = !d->deleted && !fileWritable(p);
      } else if (int64_t u = untitledNumber(h, n); u > 0) {
        d->untitled = u;
      }
      d->dirtySince = h.Clock().Now();
    }
    d->backup();
    bool copied;
    {
      std::lock_guard lock(d->mu);
      copied = d->backedUp != 0;
    }
    // Until the content is in this run's folder the old copy is its only one.
    if (!copied) keep.push_back(o.file);
    show(d);
    ++count;
  }
  c.release(keep);
  return count;
}

}  // namespace vexo::document::detail
