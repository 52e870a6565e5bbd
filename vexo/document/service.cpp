// Document kinds and the registry: registration, the start of the documents, opening files,
// untitled numbers and the lookups of open documents and windows.
#include "vexo/document/service.h"

#include "vexo/document/menus.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "vexo/base/format.h"
#include "vexo/base/fspath.h"
#include "vexo/base/strings.h"

namespace vexo::document {
namespace detail {

namespace {

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

void validateOptions(const std::vector<DocumentType>& types, bool hasRead, bool hasWrite,
                     bool hasWindow) {
  if (types.empty() || types[0].Extensions.empty()) {
    base::fatal("vexo: NewDocuments needs a type with an extension");
  }
  if (!hasRead || !hasWrite) base::fatal("vexo: NewDocuments needs Read and Write");
  if (!hasWindow) base::fatal("vexo: NewDocuments needs Window");
  for (const auto& t : types) {
    for (const auto& e : t.Extensions) {
      if (e.empty() || e.find_first_of("./\\") != std::string::npos) {
        base::fatal(fmt::format("vexo: NewDocuments: invalid extension {}", base::Quote(e)));
      }
    }
  }
}

void needsRunning(Host& host, std::string_view op) {
  if (host.IsMainThread() && !host.Running()) {
    base::fatal(fmt::format(
        "vexo: {} called before App.Run; call it once the application is ready (App.WhenReady)",
        op));
  }
}

std::shared_ptr<docKind> newDocKind(Registry& reg, docKindConfig config) {
  auto k = std::make_shared<docKind>(reg, std::move(config));
  reg.registerDocKind(k);
  return k;
}

Host& kindHost(docKind& k) { return k.reg.host(); }
std::shared_ptr<docBase> kindNew(docKind& k) { return k.newUntitled(); }
base::Result<std::shared_ptr<docBase>> kindOpen(docKind& k, const std::string& path) {
  return k.open(path);
}
std::vector<std::shared_ptr<docBase>> kindList(docKind& k) { return k.list(); }

std::shared_ptr<docBase> kindForWindow(docKind& k, const std::shared_ptr<DocumentWindow>& w) {
  auto d = k.reg.documentFor(w);
  return d && d->kind == &k ? d : nullptr;
}

std::pair<std::vector<std::shared_ptr<docBase>>, std::optional<base::Error>> kindOpenDialog(
    docKind& k) {
  Host& host = k.reg.host();
  auto paths = host.Open({.Parent = host.FocusedWindow(), .Filters = k.filters(), .Multiple = true});
  if (!paths) return {{}, paths.error()};
  std::vector<std::shared_ptr<docBase>> out;
  for (const auto& p : *paths) {
    auto d = k.open(p);
    if (!d) return {out, d.error()};
    out.push_back(*d);
  }
  return {out, std::nullopt};
}

std::vector<std::shared_ptr<docBase>> docKind::list() {
  std::lock_guard lock(mu);
  return docs;
}

bool docKind::handles(std::string_view path) const {
  auto found = extensionOf(path);
  if (!found) return false;
  std::string ext = lowerASCII(*found);
  for (const auto& t : types) {
    for (const auto& e : t.Extensions) {
      if (lowerASCII(e) == ext) return true;
    }
  }
  return false;
}

std::vector<FileFilter> docKind::filters() const {
  std::vector<FileFilter> out;
  for (const auto& t : types) out.push_back({t.Name, t.Extensions});
  return out;
}

int64_t docKind::nextUntitled() {
  std::set<int64_t> taken;
  {
    std::lock_guard lock(mu);
    for (const auto& d : docs) {
      std::lock_guard dl(d->mu);
      if (d->path.empty()) taken.insert(d->untitled);
    }
  }
  int64_t n = 1;
  while (taken.contains(n)) ++n;
  return n;
}

std::shared_ptr<docBase> docKind::newUntitled() {
  int64_t n = nextUntitled();
  auto d = create(empty(), untitledName(reg.host(), n));
  d->kind = this;
  d->untitled = n;
  d->id = newDocumentID();
  show(d);
  return d;
}

base::Result<std::pair<std::any, FileStamp>> docKind::readFile(const std::string& path) {
  base::Result<std::pair<std::any, FileStamp>> out =
      base::Fail(base::NewError("vexo: the file was not read"));
  reg.host().OffMain([&] {
    out = [&]() -> base::Result<std::pair<std::any, FileStamp>> {
      // The stamp is taken before the bytes: a change in between makes a later save a
      // conflict instead of overwriting it.
      auto st = TRY(statIdentity(path));
      if (st.Info.IsDir) return base::Fail(base::Errorf("vexo: {} is a directory", path));
      base::FileBytes data = TRY(base::ReadFileBytes(path));
      std::any value = TRY(read(data.View())).value;
      return std::pair{std::move(value), stampOf(st)};
    }();
  });
  return out;
}

base::Result<std::shared_ptr<docBase>> docKind::open(const std::string& given) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(base::FSPath(given), ec);
  if (ec) return base::Fail(base::Errorf("vexo: {}: {}", given, ec.message()));
  std::string path = base::PathUTF8(abs.lexically_normal());
  if (auto d = reg.openDocument(path)) {
    d->focus();
    return d;
  }
  auto r = TRY(readFile(path));
  std::shared_ptr<docBase> d;
  bool made = false;
  {
    // Another open of the same file may have finished meanwhile, or run beside this one (the
    // command line's and the launch's): the look-up and the listing of the new document are
    // one step, so that the open document wins and the file gets one window.
    std::lock_guard lock(reg.opening);
    if (auto open = reg.openDocument(path)) {
      d = open;
    } else {
      d = create(std::move(r.first), "");
      d->kind = this;
      d->path = path;
      d->stamp = r.second;
      d->id = newDocumentID();
      d->readOnly = !fileWritable(path);
      made = true;
      std::lock_guard listing(mu);
      docs.push_back(d);
    }
  }
  if (!made) {
    d->focus();
    return d;
  }
  show(d, true);
  reg.host().AddRecent(path);
  return d;
}

void docKind::show(const std::shared_ptr<docBase>& d, bool listed) {
  if (!listed) {
    std::lock_guard lock(mu);
    docs.push_back(d);
  }
  reg.host().OnMain([&] {
    auto w = d->makeWindow();
    if (!w) base::fatal("vexo: DocumentsOptions.Window returned no window");
    d->attach(w);
  });
  {
    std::lock_guard lock(d->mu);
    d->scheduleLocked();
  }
  d->watch();
  d->notify();
}

}  // namespace detail

// ---- The registry ----

Registry::~Registry() {
  *alive_ = false;
  for (auto& r : subscriptions) r();
  if (menusStale) unlinkMenus(*this);
  // Ended on the UI thread while its loop still runs, the waits below could hang on a task or
  // watch thread that waits for the UI thread: the loop keeps handling messages meanwhile.
  host_.OffMain([this] {
    // Before the tasks: a timer that fires later would start a write with the kind gone.
    for (auto& d : allDocuments()) d->end();
    // Before the tasks: a watch task starts disk checks.
    endWatches();
    // Tasks of closing windows and quits may still be writing; they use the kinds and the host.
    host_.WaitTasks();
  });
}

void Registry::registerDocKind(std::shared_ptr<detail::docKind> k) {
  bool started, first;
  {
    std::lock_guard lock(docsMu);
    registeredKinds.push_back(k);
    started = docsStarted;
    first = registeredKinds.size() == 1;
  }
  if (started) {
    host_.Go([k] { k->restore(); });
    return;
  }
  if (!first) return;
  if (!quitApplication) quitApplication = [this] { host_.Quit(); };
  subscriptions.push_back(host_.OnOpenFile([this](const std::string& p) { openDocumentFile(p); }));
  subscriptions.push_back(
      host_.OnBeforeQuit([this](events::QuitEvent& e) { documentsBeforeQuit(e); }));
  subscriptions.push_back(host_.OnQuit([this] {
    for (auto& kind : docKinds()) kind->recovery.close();
  }));
  // The launch may come after the registry's end; the start is then dropped.
  host_.WhenLaunched([this, alive = alive_] {
    if (*alive) startDocuments();
  });
}

void Registry::startDocuments() {
  std::vector<std::string> files;
  {
    std::lock_guard lock(docsMu);
    docsStarted = true;
    files.swap(pendingFiles);
  }
  host_.Go([this, files] {
    for (auto& k : docKinds()) k->restore();
    for (const auto& p : files) openFileOfKind(p);
    auto k = defaultDocKind();
    if (k && !k->noUntitled && allDocuments().empty()) k->newUntitled();
  });
}

void Registry::openDocumentFile(const std::string& path) {
  {
    std::lock_guard lock(docsMu);
    if (!docsStarted) {
      pendingFiles.push_back(path);
      return;
    }
  }
  host_.Go([this, path] { openFileOfKind(path); });
}

void Registry::openFileOfKind(const std::string& path) {
  for (auto& k : docKinds()) {
    if (!k->handles(path)) continue;
    if (auto r = k->open(path); !r) {
      detail::showDocumentError(
          host_, nullptr,
          DocumentText(host_, "documentFailed",
                       {{"action", "opened"}, {"name", detail::lastElement(path)}}),
          r.error());
    }
    return;
  }
}

std::vector<std::shared_ptr<detail::docKind>> Registry::docKinds() {
  std::lock_guard lock(docsMu);
  return registeredKinds;
}

std::shared_ptr<detail::docKind> Registry::defaultDocKind() {
  std::lock_guard lock(docsMu);
  return registeredKinds.empty() ? nullptr : registeredKinds.front();
}

std::vector<std::shared_ptr<detail::docBase>> Registry::allDocuments() {
  std::vector<std::shared_ptr<detail::docBase>> out;
  for (auto& k : docKinds()) {
    auto l = k->list();
    out.insert(out.end(), l.begin(), l.end());
  }
  return out;
}

std::shared_ptr<detail::docBase> Registry::openDocument(const std::string& path) {
  auto st = statIdentity(path);
  for (auto& d : allDocuments()) {
    std::string p = d->Path();
    if (p.empty()) continue;
    if (p == path) return d;
    if (!st || !st->Identity) continue;
    auto other = statIdentity(p);
    if (other && other->Identity && *other->Identity == *st->Identity) return d;
  }
  return nullptr;
}

std::shared_ptr<detail::docBase> Registry::documentFor(const std::shared_ptr<DocumentWindow>& w) {
  if (!w) return nullptr;
  std::lock_guard lock(docsMu);
  auto it = docWindows.find(w.get());
  return it == docWindows.end() ? nullptr : it->second;
}

void Registry::mapWindow(const std::shared_ptr<DocumentWindow>& w,
                         std::shared_ptr<detail::docBase> d) {
  std::lock_guard lock(docsMu);
  docWindows[w.get()] = std::move(d);
}

void Registry::unmapWindow(const DocumentWindow* w) {
  std::lock_guard lock(docsMu);
  docWindows.erase(w);
}

}  // namespace vexo::document
