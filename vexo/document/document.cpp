// The document core: state reads, change recording and notification, the autosave timer and
// its work, writing a document to its file and reading it back, and untitled names.
#include "vexo/document/document.h"

#include <algorithm>
#include <array>
#include <span>

#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"
#include "vexo/base/random.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/document/service.h"
#include "vexo/internal/l10n/catalog.h"

namespace vexo::document {

// The language is asked of the host on each call, so a text follows a change of language the next
// time it is made.
std::string DocumentText(Host& host, std::string_view key,
                         std::initializer_list<std::pair<std::string, std::string>> args) {
  i18n::Args a;
  for (const auto& [k, v] : args) a.emplace(k, i18n::Value(v));
  return l10n::catalog().Format(host.Language(), key, a);
}

std::string DocumentFormat(Host& host, std::string_view key, const i18n::Args& args) {
  return l10n::catalog().Format(host.Language(), key, args);
}

// The first untitled name carries no number, the later ones do: "Untitled", then "Untitled 2".
std::string untitledName(Host& host, int64_t n) {
  if (n == 1) return l10n::catalog().Format(host.Language(), "untitled");
  i18n::Args a;
  a.emplace("n", i18n::Value(n));
  return l10n::catalog().Format(host.Language(), "untitledNumbered", a);
}

// Reads a whole string as a decimal number; empty text or one character that is no digit makes it
// fail. Digits are decoded as runes, so one may take several bytes.
std::pair<int64_t, bool> decimalValue(std::string_view text) {
  if (text.empty()) return {0, false};
  int64_t v = 0;
  while (!text.empty()) {
    auto d = base::DecodeRune(text);
    int digit = base::DigitValue(d.rune);
    // Checked before the multiplication: 214748364 may still take a digit and reach at most
    // 2147483649, while anything larger fails, so v cannot overflow however long the text is.
    if (digit < 0 || v > 214748364) return {0, false};
    v = v * 10 + digit;
    text.remove_prefix(static_cast<size_t>(d.size));
  }
  return {v, true};
}

// Works back from a name to its untitled number, or 0 if it is none. The numbered text is
// formatted with a NUL in place of the number, which splits it into prefix and suffix. With
// "Untitled 12" the prefix is "Untitled ", the suffix is empty and the rest reads as 12.
int64_t untitledNumberIn(std::string_view name, const std::vector<std::string>& locales) {
  auto& cat = l10n::catalog();
  for (const std::string& loc : locales) {
    if (name == cat.Format(loc, "untitled")) return 1;
    i18n::Args a;
    a.emplace("n", i18n::Value(std::string(1, '\0')));
    std::string f = cat.Format(loc, "untitledNumbered", a);
    size_t at = f.find('\0');
    // A translation without a place for the number cannot be matched.
    if (at == std::string::npos) continue;
    std::string_view prefix = std::string_view(f).substr(0, at);
    std::string_view suffix = std::string_view(f).substr(at + 1);
    // The length test comes first because prefix and suffix could otherwise overlap in a short
    // name and make the middle part's length wrap around.
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
      continue;
    }
    auto [v, ok] = decimalValue(
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
    // "Untitled 1" is never generated, since 1 has a text of its own, so it counts as an ordinary
    // name.
    if (ok && v > 1) return v;
  }
  return 0;
}

// English is tried as well, so an English untitled name is recognised under another language.
int64_t untitledNumber(Host& host, std::string_view name) {
  return untitledNumberIn(name, {host.Language(), "en"});
}

base::Result<std::string> WriteDocumentState(const DocumentState& state) {
  base::json::Writer jw;
  jw.BeginObject();
  jw.Key("name");
  jw.String(state.Name);
  jw.Key("path");
  jw.String(state.Path);
  jw.Key("edited");
  jw.Bool(state.Edited);
  jw.Key("readOnly");
  jw.Bool(state.ReadOnly);
  jw.Key("conflict");
  jw.Bool(state.Conflict);
  jw.Key("deleted");
  jw.Bool(state.Deleted);
  jw.EndObject();
  return jw.Finish();
}

namespace detail {

std::string newDocumentID() {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::array<std::byte, 26> bytes{};
  if (!base::SecureRandom(std::span(bytes))) {
    for (auto& b : bytes) b = static_cast<std::byte>(base::RandomUint64());
  }
  std::string out;
  // The alphabet has 32 characters, so the low five bits pick one evenly: byte 37 gives 5, an "F".
  // The 26 characters carry 130 bits.
  for (std::byte b : bytes) out += alphabet[static_cast<unsigned>(b) & 31];
  return out;
}

docBase::~docBase() {
  if (timer) timer->Stop();
  // Only a window still held is alive to remove listeners from; a closed one dropped them.
  if (window) {
    for (auto& r : windowListeners) r();
  }
}

Host& docBase::host() { return kind->reg.host(); }

std::string lastElement(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Examples: "b.txt" gives ".", "/b.txt" keeps the root as "/", and "/a/b.txt" gives "/a".
std::string folderOf(std::string_view path) {
  auto cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) return ".";
  if (cut == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, cut));
}

// A dot in a folder name does not count: "/a.d/b" has no extension. A trailing dot gives an empty
// extension, which differs from none.
std::optional<std::string_view> extensionOf(std::string_view path) {
  size_t dot = path.rfind('.');
  size_t sep = path.find_last_of("/\\");
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) {
    return std::nullopt;
  }
  return path.substr(dot + 1);
}

// As with the other methods ending in Locked, the caller holds mu; taking it again here would
// deadlock.
std::string docBase::nameLocked() { return path.empty() ? name : lastElement(path); }

DocumentState docBase::stateLocked() {
  return DocumentState{.Name = nameLocked(),
                       .Path = path,
                       .Edited = edited,
                       .ReadOnly = readOnly,
                       .Conflict = conflict,
                       .Deleted = deleted};
}

std::string docBase::Path() {
  std::lock_guard lock(mu);
  return path;
}
std::string docBase::Name() {
  std::lock_guard lock(mu);
  return nameLocked();
}
bool docBase::IsEdited() {
  std::lock_guard lock(mu);
  return edited;
}
bool docBase::IsReadOnly() {
  std::lock_guard lock(mu);
  return readOnly;
}
bool docBase::HasConflict() {
  std::lock_guard lock(mu);
  return conflict;
}
DocumentState docBase::State() {
  std::lock_guard lock(mu);
  return stateLocked();
}
std::shared_ptr<DocumentWindow> docBase::Window() {
  std::lock_guard lock(mu);
  return window;
}

Remover docBase::OnStateChange(std::function<void(const DocumentState&)> fn) {
  return onState.Add(std::move(fn));
}
Remover docBase::OnReload(std::function<void()> fn) { return onReload.Add(std::move(fn)); }

base::Result<> docBase::Save() { return saveInteractive(false); }

base::Result<> docBase::SaveAs(const std::string& to) {
  if (to.empty()) return saveInteractive(true);
  TRY(write(to, writeSaveAs));
  return {};
}

// Writes without the conflict test, replacing whatever the file holds now. An untitled document
// has nothing to override and goes through the save panel.
base::Result<> docBase::SaveAnyway() {
  std::string p = Path();
  if (p.empty()) return saveInteractive(true);
  TRY(write(p, writeAnyway));
  return {};
}

base::Result<> docBase::Revert() {
  std::string p = Path();
  if (p.empty()) return base::Fail(base::NewError("vexo: an untitled document has no file to revert to"));
  return reload(p);
}

void docBase::Close() {
  auto w = Window();
  // Path and window are read under mu, but the window is closed without it, so close listeners may
  // ask for the document's state.
  if (w) host().OnMain([w] { w->Close(); });
}

std::string docBase::documentTitle(const std::string& n) {
  return n + " - " + host().AppName();
}

// ---- Changes, notifications, the timer ----

void docBase::changed(bool flag) {
  bool old, drop;
  {
    std::lock_guard lock(mu);
    old = edited;
    edited = flag;
    if (!flag) {
      dirtySince.reset();
    } else if (!dirtySince) {
      // Marks the first unsaved change, not the latest: steady typing must not push back the
      // deadline that scheduleLocked counts from here.
      dirtySince = host().Clock().Now();
    }
    scheduleLocked();
    // A document without changes needs no recovery copy; backedUp is 0 when there is none.
    drop = !flag && backedUp != 0;
  }
  if (drop) {
    auto self = shared_from_this();
    host().Go([self] { self->kind->recovery.remove(*self); });
  }
  if (flag != old) notify();
}

// Joins bursts of changes into one notice. If three changes are posted, the first sets the flag
// and queues the notice behind the other two, which then return. The flag is used only in these
// posted functions, so it takes no lock.
void docBase::notify() {
  auto self = shared_from_this();
  Host* h = &host();
  h->Post([self, h] {
    if (self->notifying) return;
    self->notifying = true;
    // Behind everything queued meanwhile: any number of changes before it make one notice.
    h->Post([self] {
      // Cleared before the state is read, so a change arriving after that read gets a notice of
      // its own.
      self->notifying = false;
      DocumentState st;
      std::shared_ptr<DocumentWindow> w;
      {
        // State and window are copied under the lock and used after it, since a listener may call
        // State() and take mu itself.
        std::lock_guard lock(self->mu);
        st = self->stateLocked();
        w = self->window;
      }
      if (w && !w->IsDestroyed()) {
        w->SetDocumentEdited(st.Edited);
        w->SetRepresentedFile(st.Path);
        w->SetTitle(self->documentTitle(st.Name));
      }
      for (auto& fn : self->onState.Snapshot()) fn(st);
      auto& reg = self->kind->reg;
      if (w && reg.pageState) reg.pageState(w, st);
      if (reg.menusStale) reg.menusStale();
    });
  });
}

bool docBase::autosavesLocked() {
  return kind->autosave == AutosaveToFile && !path.empty() && !readOnly && !conflict && !deleted;
}

// Restarts the wait at each change but never beyond the deadline since the first one. With a delay
// of 2 s and a deadline of 10 s, a change 9 s after the first waits only 1 s, and one after 11 s
// waits zero. The caller holds mu.
void docBase::scheduleLocked() {
  if (!edited || closed || ended) {
    if (timer) timer->Stop();
    return;
  }
  base::Clock::Duration deadline = kRecoveryDeadline, delay = kRecoveryDelay;
  if (autosavesLocked()) {
    deadline = kAutosaveDeadline;
    delay = kind->autosaveDelay;
  }
  base::Clock& clock = host().Clock();
  base::Clock::Duration wait{0};
  if (dirtySince) {
    wait = std::min(delay, deadline - (clock.Now() - *dirtySince));
    wait = std::max(wait, base::Clock::Duration::zero());
  }
  if (timer) {
    timer->Reset(wait);
    return;
  }
  // A weak reference, so a pending timer does not keep the document alive.
  std::weak_ptr<docBase> weak = weak_from_this();
  timer = clock.AfterFunc(wait, [weak] {
    if (auto self = weak.lock()) self->persistSoon();
  });
}

// Starts background saving, one run at a time. A request during a run is only remembered, and the
// run schedules a new wait when it ends.
void docBase::persistSoon() {
  {
    std::lock_guard lock(mu);
    if (ended) return;
    if (persisting) {
      persistAgain = true;
      return;
    }
    persisting = true;
    // Covers the gap between deciding to start and handing the task to Go, so that end() can wait
    // until the host has counted it.
    starting++;
  }
  auto self = shared_from_this();
  host().Go([self] {
    self->persist();
    std::lock_guard lock(self->mu);
    self->persisting = false;
    if (self->persistAgain) {
      self->persistAgain = false;
      self->scheduleLocked();
    }
  });
  std::lock_guard lock(mu);
  if (--starting == 0) started.notify_all();
}

// After this returns, no further background save starts, and each one already begun has been
// handed to the host. It does not wait for them to finish; that is left to waiting for the host's
// tasks.
void docBase::end() {
  std::unique_lock lock(mu);
  // Set before the wait, so that persistSoon turns new requests away and starting can only fall.
  ended = true;
  if (timer) timer->Stop();
  started.wait(lock, [this] { return starting == 0; });
}

void docBase::persist() {
  bool autosaves, isClosed;
  std::string p;
  {
    std::lock_guard lock(mu);
    autosaves = autosavesLocked();
    p = path;
    isClosed = closed;
  }
  if (isClosed) return;
  // Tests for success, not for the value: a write skipped because the document was closed ends
  // here too. Any failure, a conflict included, falls through to a recovery copy.
  if (autosaves && write(p, writeAutosave)) return;
  backup();
}

// ---- Writing and reading the file ----

base::Result<bool> docBase::write(const std::string& to, writeMode mode) {
  docSnapshot snap = capture();
  // The UI thread stopped before it could copy the content: writing nothing would empty the
  // file.
  if (!snap.value.has_value() || !snap.write) return base::Fail(ErrNoContent);
  std::lock_guard ioLock(io);
  FileStamp known;
  bool wasDeleted, coversCopy;
  std::string docID;
  {
    std::lock_guard lock(mu);
    if (closed && mode == writeAutosave) return false;
    // Snapshots are taken before io, so a later one may have reached the file first: an
    // older one never replaces it.
    if (to == path && snap.at < savedAt) return true;
    known = stamp;
    wasDeleted = deleted;
    // The save covers a recovery copy only if the copy is no newer than the snapshot: a copy from
    // 4 is covered by a snapshot from 6, one from 8 is not.
    coversCopy = to == path && backedUp != 0 && backedUp <= snap.at;
    docID = id;
  }
  // Save As and Save Anyway replace the target without comparing it to the known stamp.
  const bool test = mode == writeSave || mode == writeAutosave;
  auto check = [&]() -> base::Result<> {
    auto now = TRY(statStamp(to));
    // A missing file is no conflict and is simply created again. If the file was known to be
    // deleted and something is there now, that is a conflict whatever its stamp.
    if (now && (!now->same(known) || wasDeleted)) return base::Fail(ErrConflict);
    return {};
  };
  auto conflicted = [&]() -> base::Result<bool> {
    bool was;
    {
      std::lock_guard lock(mu);
      was = conflict;
      conflict = true;
      deleted = false;
    }
    // Only the first discovery is announced, so repeated attempts do not repeat the notice.
    if (!was) notify();
    return base::Fail(ErrConflict);
  };
  if (test) {
    if (auto r = check(); !r) {
      if (base::Is(r.error(), ErrConflict)) return conflicted();
      return base::Fail(r.error());
    }
  }
  SafeWriteOptions o;
  // Looked at again just before the replacement: another program may have saved meanwhile.
  if (test) o.BeforeReplace = check;
  if (coversCopy) {
    o.Replacing = [&](const FileStamp& next) { kind->recovery.superseded(docID, next); };
  }
  // A silent autosave never truncates a file in place; its work goes to a recovery copy.
  o.InPlace = mode != writeAutosave;
  o.Clock = &host().Clock();
  auto newStamp = writeFileSafely(
      to,
      [&](const std::function<base::Result<>(std::string_view)>& sink) {
        sinkWriter w(sink);
        return snap.write(w);
      },
      o);
  if (!newStamp) {
    if (base::Is(newStamp.error(), ErrConflict)) return conflicted();
    return base::Fail(newStamp.error());
  }
  std::function<bool()> follow;
  bool dropCopy, moved;
  {
    std::lock_guard lock(mu);
    // May return a further step, which is run below once mu is released; if it gives true, the
    // recovery copy is dropped as well.
    follow = markSaved(snap);
    savedAt = snap.at;
    stamp = *newStamp;
    conflict = false;
    deleted = false;
    moved = to != path;
    if (moved) {
      path = to;
      readOnly = false;
    }
    dirtySince.reset();
    // Edits made during the write are still unsaved, and their deadline starts now rather than at
    // the change that this save has covered.
    if (edited) dirtySince = host().Clock().Now();
    scheduleLocked();
    // The copy holds nothing the file lacks now, even when edits came in meanwhile (they get
    // a copy of their own); kept, it would come back as unsaved work in conflict.
    dropCopy = backedUp != 0 && backedUp <= snap.at;
  }
  if (follow && follow()) dropCopy = true;
  if (dropCopy) kind->recovery.remove(*this);
  if (moved) {
    host().AddRecent(to);
    // The document now belongs to another file, so the watch has to follow the new path.
    watch();
  }
  notify();
  return true;
}

// Replaces the content with the file's. Given seen, an edit made since that change count wins and
// the document is marked in conflict; without it, as in Revert, the content is replaced
// regardless.
base::Result<> docBase::reload(const std::string& from, std::optional<uint64_t> seen) {
  bool hadCopy;
  {
    // Held over reading and replacing, so no write of this document can come between the content
    // and its stamp.
    std::lock_guard ioLock(io);
    auto r = TRY(kind->readFile(from));
    std::unique_lock lock(mu);
    if (seen && changes != *seen && edited) {
      // Edited while the file was read: the edit stays, and both versions are now the user's
      // to choose from.
      bool changed = !conflict || deleted;
      conflict = true;
      deleted = false;
      // Released before the notice; the early return leaves content and stamp as they were.
      lock.unlock();
      if (changed) notify();
      return {};
    }
    replace(std::move(r.first));
    stamp = r.second;
    conflict = false;
    deleted = false;
    readOnly = !fileWritable(from);
    dirtySince.reset();
    scheduleLocked();
    hadCopy = backedUp != 0;
  }
  // The old copy holds content the user no longer sees, so it goes once both locks are free.
  if (hadCopy) kind->recovery.remove(*this);
  auto self = shared_from_this();
  host().Post([self] {
    for (auto& fn : self->onReload.Snapshot()) fn();
    auto& reg = self->kind->reg;
    if (auto w = self->Window(); w && reg.pageReload) reg.pageReload(w);
  });
  notify();
  return {};
}

}  // namespace detail
}  // namespace vexo::document
