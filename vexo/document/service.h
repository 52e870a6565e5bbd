// The document service's registry: the registered kinds, the windows that show documents, the
// start of the documents once the application has launched (recovery copies first, then the
// files handed in, then a first untitled document), opening files from outside, and the quit
// that settles edited documents. One per process in the program; tests make their own.
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vexo/base/cancel.h"
#include "vexo/base/file.h"
#include "vexo/document/document.h"

namespace vexo::document {

namespace detail {

struct recoveryEntry {
  std::string ID;
  std::string Path;
  std::string Name;
  FileStamp Stamp;
  // The stamp of a save of this content, or newer, that was about to replace the file: once
  // the file has it, the copy holds nothing the file lacks (JSON "saved", only when set).
  std::optional<FileStamp> Saved;
};

struct orphan {
  recoveryEntry entry;
  std::string file;
};

// What claim found, and how to let go of it. Kept copies stay in their folder (unlocked) for
// a later launch; the others are removed with their folder once nothing in it is kept.
struct claimed {
  std::vector<orphan> orphans;
  // Called with the IDs whose copies must stay.
  std::function<void(const std::vector<std::string>& keep)> release;
};

// A kind's recovery copies of this run (a session folder, locked while the session lives) and
// the claim of the copies that finished or crashed runs left.
class recoveryStore {
 public:
  explicit recoveryStore(docKind* k) : k(k) {}
  base::Result<std::string> root();
  base::Result<std::string> session();
  base::Result<> save(const std::function<base::Result<>(Writer&)>& write, const std::string& id,
                      const std::string& path, const std::string& name, const FileStamp& stamp);
  void remove(docBase& d);
  // A save that covers the copy of id is about to give the file the stamp next: recorded
  // first, so that a copy whose removal a crash undoes does not come back over the save.
  void superseded(const std::string& id, const FileStamp& next);
  base::Result<> writeIndex();
  void close();
  claimed claim();
  // The session folder's path; empty without a session.
  std::string Dir();

  docKind* k;
  std::mutex mu;
  std::string dir;
  std::unique_ptr<base::LockedFile> lock;
  std::map<std::string, recoveryEntry> entries;
};

// The index of a session folder, and its reading (entries decoded before an error count).
std::string encodeIndex(const std::vector<recoveryEntry>& entries);
std::pair<std::vector<recoveryEntry>, std::optional<base::Error>> decodeIndex(
    std::string_view text);
// Whether a claim takes an entry with this identifier: a plain file name in the session folder
// (not empty, without "/", "\", "." or NUL).
bool orphanID(std::string_view id);
// The kind folder's name: the first type's name, "-", its first extension, with every
// character other than an ASCII letter, digit or "-" made "-".
std::string kindName(const DocumentType& t);

class docKind : public docKindConfig {
 public:
  docKind(Registry& reg, docKindConfig c)
      : docKindConfig(std::move(c)), reg(reg), recovery(this) {}

  std::vector<std::shared_ptr<docBase>> list();
  bool handles(std::string_view path) const;
  int64_t nextUntitled();
  std::shared_ptr<docBase> newUntitled();
  base::Result<std::shared_ptr<docBase>> open(const std::string& path);
  base::Result<std::pair<std::any, FileStamp>> readFile(const std::string& path);
  // Lists d (unless listed already) and gives it its window.
  void show(const std::shared_ptr<docBase>& d, bool listed = false);
  std::vector<FileFilter> filters() const;
  // Reopens the documents of finished or crashed runs; the number reopened.
  int restore();

  Registry& reg;
  recoveryStore recovery;
  std::mutex mu;
  std::vector<std::shared_ptr<docBase>> docs;
};

}  // namespace detail

class Registry {
 public:
  explicit Registry(Host& host) : host_(host) {}
  // Ends every watch and waits for the tasks; on the UI thread of a running loop, the loop
  // keeps handling messages meanwhile.
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  Host& host() { return host_; }
  // Held by an open from its look-up of the file among the open documents to the listing of
  // the new one.
  std::mutex opening;

  void registerDocKind(std::shared_ptr<detail::docKind> k);
  void startDocuments();
  void openDocumentFile(const std::string& path);
  void openFileOfKind(const std::string& path);
  std::vector<std::shared_ptr<detail::docKind>> docKinds();
  std::shared_ptr<detail::docKind> defaultDocKind();
  std::vector<std::shared_ptr<detail::docBase>> allDocuments();
  std::shared_ptr<detail::docBase> openDocument(const std::string& path);
  std::shared_ptr<detail::docBase> documentFor(const std::shared_ptr<DocumentWindow>& w);

  // Menu roles (document_roles.cpp). The role hook: runs on the UI thread, acts on a
  // background task and shows failures other than cancellation.
  void documentRole(std::string_view role, const std::shared_ptr<DocumentWindow>& w);
  // The Open dialog for every registered file type; on a background task.
  void openDocumentsDialog();
  // Opens path with the kind that handles it, else the default kind.
  void openDocumentPath(const std::string& path);

  // The window map, written by attach and windowClosed.
  void mapWindow(const std::shared_ptr<DocumentWindow>& w, std::shared_ptr<detail::docBase> d);
  void unmapWindow(const DocumentWindow* w);

  // Quitting (document_quit.cpp).
  void documentsBeforeQuit(events::QuitEvent& e);
  bool resolveQuit(const std::vector<std::shared_ptr<detail::docBase>>& docs);
  // Asks the application to quit again once the documents are settled.
  std::function<void()> quitApplication;

  // Watching documents' files (document_watch.cpp): one watch task per watched path, shared
  // by every document at that path. watchPath moves one document's count from one path to
  // another (either may be empty).
  void watchPath(const std::string& from, const std::string& to);
  // The open documents whose path is exactly path.
  std::vector<std::shared_ptr<detail::docBase>> documentsAt(const std::string& path);
  // The paths with a running watch task.
  std::vector<std::string> watchedPaths();
  // Called on a path's watch task once its watcher runs (tests wait for it).
  std::function<void(const std::string& path)> watching;

  // Set once by LinkMenus before the application runs; called on the UI thread. The document
  // items of the menus need recomputing (a state notice, a focus change, a closed window).
  std::function<void()> menusStale;
  // A document window's page hears of its document's state, or of its reload.
  std::function<void(const std::shared_ptr<DocumentWindow>&, const DocumentState&)> pageState;
  std::function<void(const std::shared_ptr<DocumentWindow>&)> pageReload;

 private:
  Host& host_;
  std::mutex docsMu;
  std::vector<std::shared_ptr<detail::docKind>> registeredKinds;
  std::map<const DocumentWindow*, std::shared_ptr<detail::docBase>> docWindows;
  bool docsStarted = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // UI thread only
  std::vector<std::string> pendingFiles;
  std::vector<Remover> subscriptions;
  struct docFileWatch {
    int64_t refs = 0;
    base::CancelScope cancel;
  };
  struct watchTask {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void watchDocumentFile(const base::CancelScope& ctx, const std::string& path);
  void endWatches();
  std::mutex watchMu;
  std::map<std::string, docFileWatch> docWatches;
  std::vector<watchTask> watchTasks;  // joined once ended, all at the registry's end
  bool watchesEnded = false;
  // UI thread only.
  bool quitResolving = false;
  bool quitResolved = false;
};

}  // namespace vexo::document

namespace vexo::document {
// Whether a menu item with role is enabled while focused (none: no document window is
// focused) is the focused document; none when the role's item is not the document's to set.
std::optional<bool> documentRoleEnabled(std::string_view role,
                                        const std::optional<DocumentState>& focused);
}  // namespace vexo::document
