// Quitting with open documents: the first quit attempt is held while edited documents are
// settled (written where they can be, recovery copies where the kind doesn't ask, one question
// for the rest), then the quit is asked for again and passes.
#include "vexo/base/task.h"
#include "vexo/document/service.h"

namespace vexo::document {

void Registry::documentsBeforeQuit(events::QuitEvent& e) {
  if (quitResolved) {
    // Good for one pass only, so that a later quit is checked afresh.
    quitResolved = false;
    return;
  }
  if (e.DefaultPrevented()) return;
  if (quitResolving) {
    e.PreventDefault();
    return;
  }
  std::vector<std::shared_ptr<detail::docBase>> edited;
  for (auto& d : allDocuments()) {
    if (d->IsEdited()) edited.push_back(d);
  }
  if (edited.empty()) return;
  e.PreventDefault();
  quitResolving = true;
  // resolveQuit blocks on writes and on the user's answer, so it runs as a job, with its own copy
  // of the list keeping the documents alive.
  host_.Go([this, edited] {
    bool ok = resolveQuit(edited);
    host_.OnMain([this, ok] {
      quitResolving = false;
      if (!ok) return;
      // Must be set before quitApplication, whose new quit event reads it.
      quitResolved = true;
      quitApplication();
    });
  });
}

// Returns true when the quit may go on, false when the user cancelled or a save did not go
// through.
bool Registry::resolveQuit(const std::vector<std::shared_ptr<detail::docBase>>& docs) {
  std::mutex listMu;
  std::vector<std::shared_ptr<detail::docBase>> ask;
  auto add = [&](const std::shared_ptr<detail::docBase>& d) {
    std::lock_guard lock(listMu);
    ask.push_back(d);
  };
  base::WaitGroup group;
  for (const auto& d : docs) {
    bool autosaves;
    std::string p;
    {
      std::lock_guard lock(d->mu);
      autosaves = d->autosavesLocked();
      p = d->path;
    }
    if (d->kind->askOnQuit && !autosaves) {
      add(d);
      continue;
    }
    group.Add();
    // The list, its mutex and the group are captured by reference, which holds because Wait()
    // outlasts the jobs; the loop's own variables are copied.
    host_.Go([&, d, autosaves, p] {
      if (!autosaves || !d->write(p, detail::writeAutosave)) {
        if (d->kind->askOnQuit) {
          add(d);
        } else {
          d->backup();
        }
      }
      group.Done();
    });
  }
  group.Wait();
  if (ask.empty()) return true;
  // From here no job is running, so the list is read without the mutex.
  if (ask.size() == 1) {
    ask[0]->focus();
    return ask[0]->askToSave();
  }
  std::string names;
  for (const auto& d : ask) {
    if (!names.empty()) names += "\n";
    names += d->Name();
  }
  auto answer = host_.Message(
      {.Type = "warning",
       .Message = [&] {
         i18n::Args a;
         a.emplace("n", i18n::Value(static_cast<int64_t>(ask.size())));
         return DocumentFormat(host_, "saveManyChanges", a);
       }(),
       .Detail = names + "\n\n" + DocumentText(host_, "changesLost"),
       .Buttons = {DocumentText(host_, "saveAll"), DocumentText(host_, "dontSave"),
                   DocumentText(host_, "cancel")},
       .DefaultButton = 0,
       .CancelButton = 2});
  // A question that could not be shown counts as Cancel.
  if (!answer) return false;
  if (*answer == 0) {
    for (const auto& d : ask) {
      d->focus();
      // Documents saved before the stop stay saved; the later ones are left edited.
      if (!d->saveOrShow()) return false;
    }
    return true;
  }
  if (*answer == 1) {
    for (const auto& d : ask) d->discard();
    return true;
  }
  return false;
}

}  // namespace vexo::document
