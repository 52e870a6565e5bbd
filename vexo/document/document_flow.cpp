// Document windows: attaching a document to its window, closing it (asking about unsaved
// changes), and the interactive save with its panels and questions. Questions are shown on the
// UI thread while a background task waits for the answer.
#include <filesystem>
#include <utility>

#include "vexo/base/fspath.h"
#include "vexo/base/log.h"
#include "vexo/document/service.h"

namespace vexo::document::detail {

// Shows a failure in an error box on the parent window, falling back to the log when the box
// itself cannot be shown.
void showDocumentError(Host& host, std::shared_ptr<DocumentWindow> parent,
                       const std::string& message, const base::Error& err) {
  // A file error's own cause: the box shows the operation and path in its message already.
  std::string detail = err.Message();
  // Starts at the error itself and goes inwards, stopping at the first one that carries a
  // SystemError. With none in the chain, the detail stays the full message.
  for (const base::Error* e = &err; e != nullptr; e = e->Cause()) {
    if (dynamic_cast<const base::SystemError*>(e->Detail())) {
      detail = e->Message();
      break;
    }
  }
  auto shown = host.Message({.Parent = std::move(parent),
                             .Type = "error",
                             .Message = message,
                             .Detail = detail});
  if (!shown) base::Log("vexo: documents: {} {}", message, err.Message());
}

// Ties a window to its document in both directions: the field leads to the window, and the
// registry's map leads back. The document must already be owned by a shared_ptr, since
// shared_from_this throws otherwise, so this cannot run in a constructor. windowClosed undoes all
// of it.
void docBase::attach(std::shared_ptr<DocumentWindow> w) {
  {
    std::lock_guard lock(mu);
    window = w;
  }
  kind->reg.mapWindow(w, shared_from_this());
  // The listeners hold the document weakly, so a window does not keep its document alive, and an
  // event that comes too late does nothing.
  std::weak_ptr<docBase> weak = weak_from_this();
  windowListeners.push_back(w->OnClose([weak](CloseEvent& e) {
    if (auto d = weak.lock()) d->windowClosing(e);
  }));
  windowListeners.push_back(w->OnClosed([weak] {
    if (auto d = weak.lock()) d->windowClosed();
  }));
  windowListeners.push_back(w->OnFocus([weak] {
    auto d = weak.lock();
    if (!d) return;
    if (d->kind->reg.menusStale) d->kind->reg.menusStale();
    // Another program may have changed the file while the window was in the background.
    if (d->host().WatchesFiles()) d->host().Go([d] { d->checkDisk(); });
  }));
  windowListeners.push_back(w->OnBlur([weak] {
    auto d = weak.lock();
    if (!d) return;
    // Behind the focus change, so that the window that takes focus is the focused one.
    if (auto& stale = d->kind->reg.menusStale) d->host().Post(stale);
    bool now;
    {
      std::lock_guard lock(d->mu);
      // Both values are read under mu, as autosavesLocked expects, but the lock is released before
      // the write is handed to a background task.
      now = d->edited && d->autosavesLocked();
    }
    if (now) d->host().Go([d] { d->persist(); });
  }));
}

void docBase::focus() {
  auto w = Window();
  // A document has no window before attach and after windowClosed.
  if (!w) return;
  host().OnMain([w] { w->Show(); });
  host().OnMain([w] { w->Focus(); });
}

std::shared_ptr<DocumentWindow> docBase::parent() { return Window(); }

// Decides whether a close may go ahead. The event must be answered at once, while saving or asking
// takes time, so the close of an edited document is prevented and a background task destroys the
// window later if the work was saved or discarded.
void docBase::windowClosing(CloseEvent& e) {
  // A second close while the first is still being settled is refused, which avoids a second
  // question. The flag is used without mu and reset through OnMain, so it must stay on the UI
  // thread.
  if (closing) {
    e.PreventDefault();
    return;
  }
  // During a quit the window closes without a question; windowClosed then backs up unsaved edits.
  if (e.DefaultPrevented() || host().Quitting()) return;
  bool autosaves, isEdited;
  std::string p;
  {
    std::lock_guard lock(mu);
    autosaves = autosavesLocked();
    p = path;
    isEdited = edited;
  }
  if (!isEdited) return;
  e.PreventDefault();
  closing = true;
  auto self = shared_from_this();
  std::shared_ptr<DocumentWindow> w = Window();
  host().Go([self, w, autosaves, p] {
    bool ok = true;
    // An autosaving document is written silently, and the user is asked only if that write fails.
    // Without autosave the write is not tried at all.
    if (!autosaves || !self->write(p, writeAutosave)) ok = self->askToSave();
    self->host().OnMain([self, w, ok] {
      // Cleared even when the user cancels, or the window could never be closed again. The window
      // may also have gone while the question was open, hence the check before Destroy.
      self->closing = false;
      if (ok && w && !w->IsDestroyed()) w->Destroy();
    });
  });
}

void docBase::windowClosed() {
  bool unsaved;
  std::shared_ptr<DocumentWindow> w;
  {
    std::lock_guard lock(mu);
    // Empties the field under the lock while w keeps the window alive until its listeners are
    // removed.
    w = std::move(window);
    closed = true;
    window.reset();
    // Edits the user chose to drop do not count: edited and discarded together give false, so the
    // task below removes the recovery copy instead of making one.
    unsaved = edited && !discarded;
    if (timer) timer->Stop();
  }
  kind->reg.unmapWindow(w.get());
  if (kind->reg.menusStale) kind->reg.menusStale();
  // Removed while the window still lives: a closed window may go before its document.
  for (auto& r : std::exchange(windowListeners, {})) r();
  // Keeps the document alive once it is off the kind's list, which may have held the last other
  // reference.
  auto self = shared_from_this();
  {
    std::lock_guard lock(kind->mu);
    auto it = std::find(kind->docs.begin(), kind->docs.end(), self);
    if (it != kind->docs.end()) kind->docs.erase(it);
  }
  watch();
  host().Go([self, unsaved] {
    if (unsaved) {
      self->backup();
    } else {
      self->kind->recovery.remove(*self);
    }
  });
}

// The flag is set before the copy is removed, so that windowClosed does not back up the dropped
// work. The edited flag stays as it was.
void docBase::discard() {
  {
    std::lock_guard lock(mu);
    discarded = true;
  }
  kind->recovery.remove(*this);
}

// Gives the buttons with the index of cancel, which is last. askToSave takes only the buttons and
// has 0, 1 and 2 written in, so a new order must be changed there too.
std::pair<std::vector<std::string>, int64_t> saveButtons(Host& host, const std::string& primary,
                                                         const std::string& secondary) {
  return {{primary, secondary, DocumentText(host, "cancel")}, 2};
}

// Returns true when the window may go, after a save or a discard. A cancel, a failed save or a box
// that cannot be shown gives false and keeps it open. It waits for the answer, so it belongs on a
// background task.
bool docBase::askToSave() {
  bool hasPath;
  std::string n;
  {
    std::lock_guard lock(mu);
    hasPath = !path.empty();
    n = nameLocked();
  }
  Host& h = host();
  Question q{.Parent = parent(), .Type = "warning", .DefaultButton = 0};
  // Only an untitled document of a kind that autosaves to files gets the keep-or-delete wording.
  if (hasPath || kind->autosave != AutosaveToFile) {
    q.Message = DocumentText(h, "saveChanges", {{"name", n}});
    q.Detail = DocumentText(h, "changesLost");
    q.Buttons = saveButtons(h, DocumentText(h, hasPath ? "save" : "saveEllipsis"),
                            DocumentText(h, "dontSave")).first;
  } else {
    q.Message = DocumentText(h, "keepNewDocument", {{"name", n}});
    q.Detail = DocumentText(h, "keepNewDocumentDetail");
    q.Buttons = saveButtons(h, DocumentText(h, "saveEllipsis"),
                            DocumentText(h, "deleteDocument")).first;
  }
  q.CancelButton = 2;
  auto answer = h.Message(q);
  if (!answer) return false;
  if (*answer == 0) return static_cast<bool>(saveOrShow());
  if (*answer == 1) {
    discard();
    return true;
  }
  return false;
}

// A cancel is no failure, so no box is shown for it, but it is still returned so that askToSave
// keeps the window open.
base::Result<> docBase::saveOrShow() {
  auto r = saveInteractive(false);
  if (!r && !base::Is(r.error(), ErrCanceled)) {
    showDocumentError(host(), parent(),
                      DocumentText(host(), "documentFailed", {{"action", "saved"}, {"name", Name()}}),
                      r.error());
  }
  return r;
}

base::Result<> docBase::saveInteractive(bool saveAs) {
  std::string p;
  bool ro;
  {
    std::lock_guard lock(mu);
    p = path;
    ro = readOnly;
  }
  // Without a path, a plain save needs the panel just as Save As does.
  if (saveAs || p.empty()) {
    std::string to = TRY(askPath("", "", ""));
    TRY(write(to, writeSaveAs));
    return {};
  }
  // A read-only document skips the write and goes straight to the question below, where a write
  // refused for lack of permission also ends up.
  if (!ro) {
    auto r = write(p, writeSave);
    if (r) return {};
    if (base::Is(r.error(), ErrConflict)) return resolveConflict(p);
    if (!base::Is(r.error(), base::ErrPermission)) return base::Fail(r.error());
  }
  Host& h = host();
  auto answer = h.Message({.Parent = parent(),
                           .Type = "warning",
                           .Message = DocumentText(h, "readOnly", {{"name", Name()}}),
                           .Detail = DocumentText(h, "readOnlyDetail"),
                           .Buttons = {DocumentText(h, "saveAs"), DocumentText(h, "cancel")},
                           .DefaultButton = 0,
                           .CancelButton = 1});
  // Goes only one level deep, since saveAs takes the panel branch at the top.
  if (answer && *answer == 0) return saveInteractive(true);
  return base::Fail(ErrCanceled);
}

base::Result<> docBase::resolveConflict(const std::string& p) {
  Host& h = host();
  // A box that cannot be shown returns its own error here, while the read-only question turns that
  // into a cancel.
  int64_t answer = TRY(h.Message({.Parent = parent(),
                                  .Type = "warning",
                                  .Message = DocumentText(h, "changedOnDisk", {{"name", lastElement(p)}}),
                                  .Detail = DocumentText(h, "changedOnDiskDetail"),
                                  .Buttons = {DocumentText(h, "saveAnyway"),
                                              DocumentText(h, "revertDocument"),
                                              DocumentText(h, "cancel")},
                                  .DefaultButton = 0,
                                  .CancelButton = 2}));
  if (answer == 0) {
    TRY(write(p, writeAnyway));
    return {};
  }
  // A successful reload counts as a successful save, so a window being closed then goes.
  if (answer == 1) return reload(p);
  return base::Fail(ErrCanceled);
}

base::Result<std::string> docBase::askPath(const std::string& title, const std::string& button,
                                           const std::string& nameField) {
  std::string suggested, p;
  {
    std::lock_guard lock(mu);
    suggested = path.empty() ? name : lastElement(path);
    p = path;
  }
  // Needs at least one type with at least one extension, as front on an empty vector is undefined.
  const std::string& ext = kind->types.front().Extensions.front();
  Host& h = host();
  std::string def = p;
  if (def.empty()) {
    auto docs = h.Path("documents");
    std::string folder = docs ? *docs : std::string();
    // With the name Draft and the extension vellumor, the panel starts at Draft.vellumor in the
    // documents folder, or at the bare file name if that folder is unknown.
    def = folder.empty() ? suggested + "." + ext : base::JoinPath(folder, suggested + "." + ext);
  }
  std::string chosen = TRY(h.Save({.Parent = parent(),
                                   .Title = title,
                                   .DefaultPath = def,
                                   .ButtonLabel = button,
                                   .NameFieldLabel = nameField,
                                   .Filters = kind->filters()}));
  if (chosen.empty()) return base::Fail(ErrCanceled);
  if (extensionOf(chosen)) return chosen;
  return chosen + "." + ext;
}

}  // namespace vexo::document::detail
