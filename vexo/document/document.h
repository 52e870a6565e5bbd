// Typed documents: an application registers one document kind per family of files
// (NewDocuments) and gets a Documents<T> that creates untitled documents, opens files and finds
// the document of a window. Each open Document<T> counts its changes, autosaves through a
// temporary file that replaces its file in one step, keeps recovery copies of work that cannot
// reach its file, and asks the user when its window closes.
//
// A window whose content is a web page reaches its document through a DocumentService, which a
// page bridge binds for every window of the kind.
//
// Sections: public types · the untyped core (detail) · Document<T> · Documents<T> ·
// DocumentService<T>.
#pragma once

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/base/format.h"
#include "vexo/document/host.h"
#include "vexo/document/stamp.h"
#include "vexo/events/events.h"
#include "vexo/i18n/value.h"

namespace vexo::document {

// ---- Public types -------------------------------------------------------------------------

// Receives the bytes of a document as its kind's Write produces them.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual base::Result<> Write(std::string_view bytes) = 0;
};

struct DocumentType {
  std::string Name;                     // the filter name in file panels
  std::vector<std::string> Extensions;  // without the dot; matched without regard to case
};

// How a kind autosaves. Every value but AutosaveToFile behaves as AutosaveRecoveryOnly.
enum Autosave : int64_t {
  // Once a document has a writable, conflict-free file, autosave writes that file.
  AutosaveToFile = 0,
  // Autosave only writes recovery copies; the user saves explicitly.
  AutosaveRecoveryOnly = 1,
};

inline constexpr std::chrono::seconds kDefaultAutosaveDelay{5};
// An edited document that may write its file is written at the latest this long after its
// first unsaved change, however often it changes.
inline constexpr std::chrono::seconds kAutosaveDeadline{30};
// While only a recovery copy can be written.
inline constexpr std::chrono::seconds kRecoveryDelay{1};
inline constexpr std::chrono::seconds kRecoveryDeadline{5};

// What listeners, window titles and pages see of a document.
using DocumentState = events::DocumentState;
// The state as pages read it: {"name","path","edited","readOnly","conflict","deleted"}; an
// error for text that is not UTF-8.
base::Result<std::string> WriteDocumentState(const DocumentState& state);

// Returned by every flow the user cancels; never shown.
inline const base::Error& ErrCanceled = base::NewSentinel("vexo: canceled");
// A save found the file changed by another program since the document read or wrote it.
inline const base::Error& ErrConflict =
    base::NewSentinel("vexo: the file was changed by another application");
// A write was given no content to write (the capture came back empty).
inline const base::Error& ErrNoContent = base::NewSentinel("vexo: no content to write");

template <typename T>
class Document;
template <typename T>
class Documents;
template <typename T>
class DocumentService;

template <typename T>
struct DocumentsOptions {
  std::vector<DocumentType> Types;  // required; the first needs an extension
  std::function<T()> New;           // content of a new document; none: T{}
  std::function<base::Result<T>(std::string_view data)> Read;    // required
  std::function<base::Result<>(Writer&, const T&)> Write;        // required
  std::function<T(const T&)> Snapshot;  // independent copy; runs on the UI thread
  std::function<bool(const T&, const T&)> Equal;
  std::function<std::shared_ptr<DocumentWindow>(const std::shared_ptr<Document<T>>&)>
      Window;  // required
  document::Autosave Autosave = AutosaveToFile;
  std::chrono::nanoseconds AutosaveDelay{0};  // <= 0: kDefaultAutosaveDelay
  bool AskOnQuit = false;
  bool NoUntitled = false;
};

class Registry;

// ---- The untyped core ---------------------------------------------------------------------

namespace detail {

class docKind;
class recoveryStore;

struct docSnapshot {
  uint64_t at = 0;
  std::any value;
  std::function<base::Result<>(Writer&)> write;
};

enum writeMode { writeSave = 0, writeAutosave = 1, writeAnyway = 2, writeSaveAs = 3 };

// The untyped core of an open document: path, change counters, flags, stamp, window, timer,
// locks and listeners. Lock order: io, then mu; a kind's lock before mu; mu and the recovery
// store's lock are never held together.
class docBase : public std::enable_shared_from_this<docBase> {
 public:
  virtual ~docBase();

  std::string Path();
  // The file name with its extension, or the display name while untitled.
  std::string Name();
  bool IsEdited();
  bool IsReadOnly();
  bool HasConflict();
  DocumentState State();
  Remover OnStateChange(std::function<void(const DocumentState&)> fn);
  Remover OnReload(std::function<void()> fn);
  // The interactive save.
  base::Result<> Save();
  // Writes to path without the conflict test; an empty path asks for one.
  base::Result<> SaveAs(const std::string& path);
  // Writes the own file without the conflict test; untitled, asks for a path.
  base::Result<> SaveAnyway();
  // Reads the own file again, dropping the changes. No question is asked.
  base::Result<> Revert();
  // Asks the window to close; its close flow decides about saving.
  void Close();
  std::shared_ptr<DocumentWindow> Window();

  // -- The typed side.
  virtual docSnapshot capture() = 0;
  virtual std::shared_ptr<DocumentWindow> makeWindow() = 0;
  // Called with mu held after the snapshot was written; may return a follow-up to run
  // without the lock, answering whether the recovery copy should go.
  virtual std::function<bool()> markSaved(const docSnapshot& s) = 0;
  // With mu held: the value read from the file becomes the content and the saved content.
  virtual void replace(std::any value) = 0;
  // With mu held: the value becomes the content of an edited document.
  virtual void restore(std::any value) = 0;

  // -- State and autosave (document.cpp).
  void changed(bool edited);
  void notify();
  void scheduleLocked();
  bool autosavesLocked();
  DocumentState stateLocked();
  std::string nameLocked();
  // The timer's expiry: starts persist on a background task, or, while one runs, has it
  // rescheduled once it ends, so edits during a slow write make one following write.
  void persistSoon();
  void persist();
  // The registry ends: stops the timer for good and waits until no persistSoon is about to
  // start a task, so that waiting for the tasks then waits for every write.
  void end();
  std::string documentTitle(const std::string& name);

  // -- Files (document_file.cpp).
  base::Result<bool> write(const std::string& path, writeMode mode);
  // Reads the file again. With seen, an edit made after the change count seen keeps the
  // document and puts it in conflict instead.
  base::Result<> reload(const std::string& path, std::optional<uint64_t> seen = std::nullopt);

  // -- Windows and questions (document_flow.cpp).
  void attach(std::shared_ptr<DocumentWindow> w);
  void focus();
  void windowClosing(CloseEvent& e);
  void windowClosed();
  void discard();
  std::shared_ptr<DocumentWindow> parent();
  bool askToSave();
  base::Result<> saveOrShow();
  base::Result<> saveInteractive(bool saveAs);
  base::Result<> resolveConflict(const std::string& path);
  base::Result<std::string> askPath(const std::string& title, const std::string& button,
                                    const std::string& nameField);

  // -- File actions (document_actions.cpp). They ask through panels and questions when given
  // nothing, and block: callers run them on background tasks.
  std::shared_ptr<docBase> duplicate();
  base::Result<> rename(const std::string& newName);
  base::Result<> moveTo(const std::string& folder);
  // Moves the file to `to`; only a replacement the user agreed to may put it over a file.
  base::Result<> relocate(const std::string& to, bool replace);
  // Asks, then reads the file again.
  base::Result<> revert();

  // -- Recovery (document_recovery.cpp).
  void backup();

  // -- Following the file on disk (document_watch.cpp).
  // Brings the registry's file watches in line with the document's path (none once closed).
  void watch();
  // Compares the document with its file: an unchanged file only updates the read-only state,
  // a changed one reloads an unedited document and puts an edited one in conflict, a missing
  // one marks it deleted. Blocks; on a background task.
  void checkDisk();
  // The file was renamed or moved to to: the document follows it.
  void moved(const std::string& to);

  Host& host();

  docKind* kind = nullptr;
  std::string id;
  std::mutex mu;
  std::string path;
  std::string name;
  int64_t untitled = 0;
  uint64_t changes = 0;
  uint64_t savedAt = 0;
  uint64_t backedUp = 0;
  bool edited = false;
  FileStamp stamp;
  bool readOnly = false;
  bool conflict = false;
  bool deleted = false;
  std::shared_ptr<DocumentWindow> window;
  bool closed = false;
  bool discarded = false;
  std::string watched;  // the path this document counts in the registry's watches
  std::optional<base::Clock::Time> dirtySince;
  std::optional<base::Timer> timer;
  bool persisting = false;    // a persist task runs or is queued
  bool persistAgain = false;  // the timer fired meanwhile
  bool ended = false;         // the registry ended: no timer, no more writes of its own
  int starting = 0;           // persistSoon calls between their check and their task's start
  std::condition_variable started;
  std::mutex io;
  bool closing = false;    // UI thread only
  bool notifying = false;  // UI thread only
  events::Listeners<void(const DocumentState&)> onState;
  events::Listeners<void()> onReload;
  std::vector<Remover> windowListeners;
};

// Shows a failure in an error box; logs it when the box cannot be shown.
void showDocumentError(Host& host, std::shared_ptr<DocumentWindow> parent,
                       const std::string& message, const base::Error& err);

// The kind's untyped configuration.
struct docKindConfig {
  std::vector<DocumentType> types;
  Autosave autosave = AutosaveToFile;
  std::chrono::nanoseconds autosaveDelay{kDefaultAutosaveDelay};
  bool askOnQuit = false;
  bool noUntitled = false;
  std::function<std::shared_ptr<docBase>(std::any value, std::string name)> create;
  // Boxed: std::any converts from anything, a result holding it included, and clang cannot
  // decide whether such a result is movable. Made only with a tag, so that nothing converts to
  // it (as an aggregate, C++20 let a result initialise it).
  struct readValue {
    readValue(std::in_place_t, std::any v) : value(std::move(v)) {}
    std::any value;
  };
  std::function<base::Result<readValue>(std::string_view data)> read;
  std::function<std::any()> empty;
};

// A 26-character random identifier in the RFC 4648 base32 alphabet.
std::string newDocumentID();

// The last element of a path; "/" and "\\" both separate.
std::string lastElement(std::string_view path);
// The folder of a path: "." for a bare name, the root for an entry of the root.
std::string folderOf(std::string_view path);
// What follows the last "." of a path's last element; none when that element has no dot.
std::optional<std::string_view> extensionOf(std::string_view path);

// Copies the file at from over to through a safe write; the source stays readable, writable
// and removable by others meanwhile.
// Copies from to to; without replace a file already at to stays and the copy fails with
// base::ErrExist.
base::Result<> copyFile(const std::string& from, const std::string& to, bool replace = true);
// Whether a rename failed only because the two paths lie on different volumes.
bool isCrossVolume(const base::Error& err);
// The failure for a file name no file system of ours accepts, or none: separators, "." and
// "..", and what Windows refuses (reserved device names, trailing dots and spaces, <>:"|?*
// and control characters), on every system so that documents travel.
std::optional<base::Error> invalidFileName(std::string_view name);

// The path of the entry of folder that carries one of the identities (the earliest in the
// list wins, then name order); empty when none does or the folder cannot be listed.
std::string findRenamed(const std::string& folder, const std::vector<fileWatchGone>& ids);

// Where the file at path went, as findRenamed in folder; none while a file is at path again.
std::string renamedTo(const std::string& path, const std::string& folder,
                      const std::vector<fileWatchGone>& ids);

// A Writer that hands the bytes to a sink.
class sinkWriter final : public Writer {
 public:
  explicit sinkWriter(const std::function<base::Result<>(std::string_view)>& sink) : sink_(sink) {}
  base::Result<> Write(std::string_view bytes) override { return sink_(bytes); }

 private:
  const std::function<base::Result<>(std::string_view)>& sink_;
};

}  // namespace detail

// The toolkit catalog's text for key in the host's language.
std::string DocumentText(Host& host, std::string_view key,
                         std::initializer_list<std::pair<std::string, std::string>> args = {});

std::string DocumentFormat(Host& host, std::string_view key, const i18n::Args& args);

// Untitled names: "Untitled", then "Untitled 2", … in the interface's language.
std::string untitledName(Host& host, int64_t n);
// The number of an untitled name in the interface's language or English; 0 when none.
int64_t untitledNumber(Host& host, std::string_view name);
int64_t untitledNumberIn(std::string_view name, const std::vector<std::string>& locales);
// The value of a text of decimal digits of any one script; false when it is not one.
std::pair<int64_t, bool> decimalValue(std::string_view text);

// ---- Document<T> --------------------------------------------------------------------------

template <typename T>
class Document final : public detail::docBase {
 public:
  Document(std::shared_ptr<const DocumentsOptions<T>> opts, T value)
      : opts_(std::move(opts)), content_(value), saved_(std::move(value)) {}

  T Content() {
    std::lock_guard lock(mu);
    return content_;
  }

  void Set(T value) {
    T saved;
    bool known;
    {
      std::lock_guard lock(mu);
      content_ = value;
      ++changes;
      saved = saved_;
      known = savedKnown_;
    }
    bool isEdited = !(opts_->Equal && known && opts_->Equal(value, saved));
    changed(isEdited);
  }

  void Changed() {
    {
      std::lock_guard lock(mu);
      ++changes;
    }
    changed(true);
  }

  void SetEdited(bool on) {
    {
      std::lock_guard lock(mu);
      ++changes;
      if (!on) {
        savedAt = changes;
        saved_ = content_;
        savedKnown_ = true;
      }
    }
    changed(on);
  }

  detail::docSnapshot capture() override {
    detail::docSnapshot s;
    auto take = [&] {
      std::lock_guard lock(mu);
      s.at = changes;
      s.value = opts_->Snapshot ? opts_->Snapshot(content_) : content_;
    };
    if (opts_->Snapshot) {
      // The copy is made where the content is edited; a loop that has stopped leaves the
      // snapshot without value, which the writers refuse.
      host().OnMain(take);
    } else {
      take();
    }
    if (s.value.has_value()) {
      auto opts = opts_;
      auto value = s.value;
      s.write = [opts, value](Writer& w) -> base::Result<> {
        return opts->Write(w, std::any_cast<const T&>(value));
      };
    }
    return s;
  }

  std::shared_ptr<DocumentWindow> makeWindow() override {
    return opts_->Window(std::static_pointer_cast<Document<T>>(shared_from_this()));
  }

  std::function<bool()> markSaved(const detail::docSnapshot& s) override {
    const T& value = std::any_cast<const T&>(s.value);
    saved_ = value;
    savedKnown_ = true;
    edited = s.at != changes;
    if (!opts_->Equal || !edited) return {};
    auto self = std::static_pointer_cast<Document<T>>(shared_from_this());
    T current = content_;
    uint64_t count = changes;
    uint64_t at = s.at;
    return [self, current, count, at, value]() -> bool {
      if (!self->opts_->Equal(current, value)) return false;
      std::lock_guard lock(self->mu);
      if (!self->edited || self->changes != count || self->savedAt != at) return false;
      self->edited = false;
      self->dirtySince.reset();
      self->scheduleLocked();
      return self->backedUp != 0;
    };
  }

  void replace(std::any value) override {
    content_ = std::any_cast<T>(value);
    saved_ = content_;
    savedKnown_ = true;
    ++changes;
    savedAt = changes;
    edited = false;
  }

  void restore(std::any value) override {
    content_ = std::any_cast<T>(value);
    savedKnown_ = false;
    ++changes;
    edited = true;
  }

  // Whether the last saved content is known (false after a recovery copy was loaded).
  bool SavedKnown() {
    std::lock_guard lock(mu);
    return savedKnown_;
  }

 private:
  std::shared_ptr<const DocumentsOptions<T>> opts_;
  T content_;
  T saved_;
  bool savedKnown_ = true;
};

// ---- Documents<T> -------------------------------------------------------------------------

namespace detail {
// Shared by every Documents<T>: the checks and the kind behind it.
std::shared_ptr<docKind> newDocKind(Registry& reg, docKindConfig config);
void validateOptions(const std::vector<DocumentType>& types, bool hasRead, bool hasWrite,
                     bool hasWindow);
void needsRunning(Host& host, std::string_view op);
std::shared_ptr<docBase> kindNew(docKind& k);
base::Result<std::shared_ptr<docBase>> kindOpen(docKind& k, const std::string& path);
std::pair<std::vector<std::shared_ptr<docBase>>, std::optional<base::Error>> kindOpenDialog(
    docKind& k);
std::vector<std::shared_ptr<docBase>> kindList(docKind& k);
std::shared_ptr<docBase> kindForWindow(docKind& k, const std::shared_ptr<DocumentWindow>& w);
Host& kindHost(docKind& k);
}  // namespace detail

template <typename T>
class Documents {
 public:
  std::shared_ptr<Document<T>> New() {
    detail::needsRunning(detail::kindHost(*kind_), "Documents.New");
    return typed(detail::kindNew(*kind_));
  }
  base::Result<std::shared_ptr<Document<T>>> Open(const std::string& path) {
    detail::needsRunning(detail::kindHost(*kind_), "Documents.Open");
    return typed(TRY(detail::kindOpen(*kind_, path)));
  }
  // The documents opened before the first failure come back with that failure.
  std::pair<std::vector<std::shared_ptr<Document<T>>>, std::optional<base::Error>> OpenDialog() {
    detail::needsRunning(detail::kindHost(*kind_), "Documents.OpenDialog");
    auto [docs, err] = detail::kindOpenDialog(*kind_);
    std::vector<std::shared_ptr<Document<T>>> out;
    for (auto& d : docs) out.push_back(typed(d));
    return {out, err};
  }
  std::vector<std::shared_ptr<Document<T>>> List() {
    std::vector<std::shared_ptr<Document<T>>> out;
    for (auto& d : detail::kindList(*kind_)) out.push_back(typed(d));
    return out;
  }
  std::shared_ptr<Document<T>> ForWindow(const std::shared_ptr<DocumentWindow>& w) {
    return typed(detail::kindForWindow(*kind_, w));
  }
  const DocumentsOptions<T>& Options() const { return *opts_; }
  detail::docKind& Kind() { return *kind_; }
  // A new service over these documents for a page bridge to bind.
  DocumentService<T> Service() const { return DocumentService<T>(*this); }

 private:
  template <typename U>
  friend Documents<U> NewDocuments(Registry& reg, DocumentsOptions<U> options);
  static std::shared_ptr<Document<T>> typed(const std::shared_ptr<detail::docBase>& d) {
    return std::dynamic_pointer_cast<Document<T>>(d);
  }
  std::shared_ptr<const DocumentsOptions<T>> opts_;
  std::shared_ptr<detail::docKind> kind_;
};

// Registers a document kind with reg. Bad options stop the program.
template <typename T>
Documents<T> NewDocuments(Registry& reg, DocumentsOptions<T> options) {
  detail::validateOptions(options.Types, bool(options.Read), bool(options.Write),
                          bool(options.Window));
  if (options.AutosaveDelay <= std::chrono::nanoseconds::zero()) {
    options.AutosaveDelay = kDefaultAutosaveDelay;
  }
  auto opts = std::make_shared<const DocumentsOptions<T>>(std::move(options));
  detail::docKindConfig c;
  c.types = opts->Types;
  c.autosave = opts->Autosave;
  c.autosaveDelay = opts->AutosaveDelay;
  c.askOnQuit = opts->AskOnQuit;
  c.noUntitled = opts->NoUntitled;
  c.create = [opts](std::any value, std::string name) -> std::shared_ptr<detail::docBase> {
    const T* v = std::any_cast<T>(&value);
    auto d = std::make_shared<Document<T>>(opts, v ? *v : T{});
    d->name = std::move(name);
    return d;
  };
  c.read = [opts](std::string_view data) -> base::Result<detail::docKindConfig::readValue> {
    return detail::docKindConfig::readValue(std::in_place, std::any(TRY(opts->Read(data))));
  };
  c.empty = [opts]() -> std::any { return opts->New ? opts->New() : T{}; };
  Documents<T> ds;
  ds.opts_ = opts;
  ds.kind_ = detail::newDocKind(reg, std::move(c));
  return ds;
}

// ---- DocumentService<T> -------------------------------------------------------------------

// The context of one call that a page makes through the page bridge.
class CallContext {
 public:
  virtual ~CallContext() = default;
  // The window whose page made the call (the hosting window for a hosted page); none when the
  // call carries none.
  virtual std::shared_ptr<DocumentWindow> CallerWindow() const = 0;
};

inline const base::Error& ErrNoDocumentOfKind =
    base::NewSentinel("vexo: the window shows no document of this kind");

// Every method works on the document of this kind that the calling window shows, and fails
// with ErrNoDocumentOfKind when it shows none. Any thread: the flows that ask through panels or
// questions block until the user answers, and a dismissed one returns ErrCanceled.
template <typename T>
class DocumentService {
 public:
  explicit DocumentService(Documents<T> ds) : ds_(std::move(ds)) {}

  base::Result<T> Content(const CallContext& ctx) { return TRY(doc(ctx))->Content(); }
  // Counts a change; content equal to the saved content leaves the document clean.
  base::Result<> SetContent(const CallContext& ctx, T value) {
    TRY(doc(ctx))->Set(std::move(value));
    return {};
  }
  base::Result<DocumentState> State(const CallContext& ctx) { return TRY(doc(ctx))->State(); }
  base::Result<> Save(const CallContext& ctx) { return TRY(doc(ctx))->saveInteractive(false); }
  // Always asks for a path.
  base::Result<> SaveAs(const CallContext& ctx) { return TRY(doc(ctx))->saveInteractive(true); }
  // A copy of the content in a new document with its own window.
  base::Result<> Duplicate(const CallContext& ctx) {
    TRY(doc(ctx))->duplicate();
    return {};
  }
  // Asks for a new name; an untitled document is saved through the path panel instead.
  base::Result<> Rename(const CallContext& ctx) { return TRY(doc(ctx))->rename(""); }
  // Asks for a folder; an untitled document is written there under its name.
  base::Result<> MoveTo(const CallContext& ctx) { return TRY(doc(ctx))->moveTo(""); }
  // An edited document with a file asks first, then reads the file again.
  base::Result<> Revert(const CallContext& ctx) { return TRY(doc(ctx))->revert(); }

 private:
  base::Result<std::shared_ptr<Document<T>>> doc(const CallContext& ctx) {
    auto d = ds_.ForWindow(ctx.CallerWindow());
    if (!d) return base::Fail(ErrNoDocumentOfKind);
    return d;
  }
  Documents<T> ds_;
};

}  // namespace vexo::document
