// The document roles of the menus: which document they act on, and when their items are
// enabled.

#include "vexo/document/document.h"
#include "vexo/document/service.h"

namespace vexo::document {

// An empty result means the role is not decided here, so "new" and "open" give nullopt rather than
// false. A missing focused state is different: it gives false for the roles that need a document.
std::optional<bool> documentRoleEnabled(std::string_view role,
                                        const std::optional<DocumentState>& focused) {
  for (std::string_view r : {"save", "saveAs", "rename", "moveTo", "duplicate"}) {
    if (role == r) return focused.has_value();
  }
  // Reverting needs both unsaved edits and a file to go back to, so an edited untitled document,
  // whose Path is empty, gives false.
  if (role == "revert") return focused && focused->Edited && !focused->Path.empty();
  return std::nullopt;
}

// The first kind in docKinds() order that handles the path wins; the default kind takes a path
// that none handles. Failure ends in a dialog, not in a return value.
void Registry::openDocumentPath(const std::string& path) {
  std::shared_ptr<detail::docKind> kind;
  for (auto& k : docKinds()) {
    if (k->handles(path)) {
      kind = k;
      break;
    }
  }
  if (!kind) kind = defaultDocKind();
  if (!kind) return;
  if (auto r = kind->open(path); !r) {
    detail::showDocumentError(host_, nullptr,
                              DocumentText(host_, "documentFailed",
                                           {{"action", "opened"}, {"name", detail::lastElement(path)}}),
                              r.error());
  }
}

void Registry::openDocumentsDialog() {
  std::vector<FileFilter> filters;
  for (auto& k : docKinds()) {
    for (const auto& t : k->types) filters.push_back({t.Name, t.Extensions});
  }
  auto chosen = host_.Open({.Parent = host_.FocusedWindow(), .Filters = filters, .Multiple = true});
  // A panel that cannot be shown has nothing to add to the user's day.
  if (!chosen) return;
  // A failure is reported inside the call, so one bad file does not keep the later ones from
  // opening.
  for (const auto& p : *chosen) openDocumentPath(p);
}

void Registry::documentRole(std::string_view role, const std::shared_ptr<DocumentWindow>& w) {
  auto k = defaultDocKind();
  if (!k) return;
  if (role == "new") {
    host_.Go([k] { k->newUntitled(); });
    return;
  }
  if (role == "open") {
    host_.Go([this] { openDocumentsDialog(); });
    return;
  }
  // A given window without a document also falls back to the focused one; if neither has one, the
  // role does nothing.
  auto d = documentFor(w);
  if (!d) d = documentFor(host_.FocusedWindow());
  if (!d) return;
  std::function<base::Result<>()> act;
  std::string action = "saved";
  if (role == "save") {
    act = [d] { return d->saveInteractive(false); };
  } else if (role == "saveAs") {
    act = [d] { return d->saveInteractive(true); };
  } else if (role == "rename") {
    act = [d] { return d->rename(""); };
    action = "renamed";
  } else if (role == "moveTo") {
    act = [d] { return d->moveTo(""); };
    action = "moved";
  } else if (role == "revert") {
    act = [d] { return d->revert(); };
    action = "reverted";
  } else if (role == "duplicate") {
    act = [d]() -> base::Result<> {
      d->duplicate();
      return {};
    };
  } else {
    return;
  }
  // The shared pointer in the capture keeps the document alive until the work has run. A cancelled
  // panel comes back as ErrCanceled and ends without a dialog.
  host_.Go([this, d, act, action] {
    auto r = act();
    if (r || base::Is(r.error(), ErrCanceled)) return;
    detail::showDocumentError(
        host_, d->Window(),
        DocumentText(host_, "documentFailed", {{"action", action}, {"name", d->Name()}}),
        r.error());
  });
}

}  // namespace vexo::document
