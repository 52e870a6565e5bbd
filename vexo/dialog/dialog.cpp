/*
 * Translates the public dialog options into platform ones and turns the platform's callback
 * answers into blocking calls. Open, Save and Message each build a platform struct and pass run a
 * small lambda; run posts it to the main loop and waits on a channel that the completion callback
 * fills. Message also settles the button list and cancel index beforehand, because it needs both
 * again to interpret the answer.
 */
#include "vexo/dialog/dialog.h"

#include <atomic>
#include <functional>

#include "vexo/app/app.h"
#include "vexo/base/unicode.h"
#include "vexo/window/window.h"

namespace vexo::dialog {

namespace {

// Atomic because dialogs may be requested from any thread while Install sets it; null selects the
// process's own application.
std::atomic<app::Application*> bound{nullptr};

app::Application& application() {
  if (auto* a = bound.load()) return *a;
  return app::App();
}

template <typename T>
using Show = std::function<void(platform::Dialogs&, std::shared_ptr<platform::Window> owner,
                                 std::function<void(base::Result<T>)> done)>;

// Shows the dialog from a task of the main loop and waits for its answer: on the UI thread by
// handling messages meanwhile, elsewhere by blocking.
template <typename T>
base::Result<T> run(std::string_view op, const std::shared_ptr<window::Window>& parent,
                    Show<T> show) {
  auto& a = application();
  a.needsApp(op);
  auto& lp = a.Loop();
  // Shared by this call, the posted task and the completion callback, so the channel exists for as
  // long as any of them can still use it.
  auto ch = std::make_shared<loop::ResultChannel<base::Result<T>>>();
  // The copy of parent keeps the window object alive until the task has run.
  bool posted = lp.Post([&a, ch, parent, show = std::move(show)] {
    show(a.Backend().Dialogs(), window::NativeOrNil(parent),
         [&a, ch](base::Result<T> r) { a.Loop().Deliver(*ch, std::move(r)); });
  });
  // A refused post means that show will never run, so waiting on the channel would never end.
  if (!posted) return base::Fail(loop::ErrStopped);
  return lp.Await(*ch);
}

}  // namespace

void Install(app::Application& a) { bound = &a; }

std::vector<platform::FileFilter> toFilters(const std::vector<FileFilter>& filters) {
  std::vector<platform::FileFilter> out;
  out.reserve(filters.size());
  for (const auto& f : filters) out.push_back({.Name = f.Name, .Extensions = f.Extensions});
  return out;
}

std::vector<std::string> messageButtons(const MessageOptions& o) {
  if (!o.Buttons.empty()) return o.Buttons;
  return {platform::TextsOrDefault().OK};
}

int64_t cancelIndex(const MessageOptions& o, const std::vector<std::string>& buttons) {
  // A cancel index outside the buttons would come back as the answer to a dismissal, which no
  // button has: look among the texts instead.
  if (o.CancelButton > 0 && o.CancelButton < static_cast<int64_t>(buttons.size())) {
    return o.CancelButton;
  }
  const std::string cancel = platform::TextsOrDefault().Cancel;
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto lower = base::ToLower(buttons[i]);
    // The English words match in any letter case, the platform's own cancel text only exactly.
    // With {"Save", "Discard", "Cancel"} and no index set the result is 2; with {"Yes", "No"} it
    // is 1.
    if (lower == "cancel" || lower == "no" || buttons[i] == cancel) return static_cast<int64_t>(i);
  }
  // With no match the first button stands for a dismissal.
  return 0;
}

base::Result<std::vector<std::string>> Open(const OpenDialogOptions& o) {
  // Directory drives two platform flags in opposite directions, so a dialog picks either files or
  // folders, not both.
  platform::OpenDialogOptions p{
      .Title = o.Title,
      .DefaultPath = o.DefaultPath,
      .ButtonLabel = o.ButtonLabel,
      .Message = o.Message,
      .Filters = toFilters(o.Filters),
      .OpenFiles = !o.Directory,
      .OpenDirectories = o.Directory,
      .Multiple = o.Multiple,
      .ShowHiddenFiles = o.ShowHiddenFiles,
      .CreateDirectories = o.CreateDirectories,
      .TreatPackagesAsDirectories = o.TreatPackagesAsDirectories,
  };
  // The lambda owns a copy of the options, so the posted task does not depend on this stack frame
  // or on the caller's object.
  return run<std::vector<std::string>>(
      "Dialog.Open", o.Parent, [p](platform::Dialogs& d, auto owner, auto done) {
        d.ShowOpenDialog(std::move(owner), p, std::move(done));
      });
}

base::Result<std::string> Save(const SaveDialogOptions& o) {
  platform::SaveDialogOptions p{
      .Title = o.Title,
      .DefaultPath = o.DefaultPath,
      .ButtonLabel = o.ButtonLabel,
      .Message = o.Message,
      .NameFieldLabel = o.NameFieldLabel,
      .Filters = toFilters(o.Filters),
      .ShowHiddenFiles = o.ShowHiddenFiles,
      .CreateDirectories = o.CreateDirectories,
      .TreatPackagesAsDirectories = o.TreatPackagesAsDirectories,
  };
  return run<std::string>("Dialog.Save", o.Parent,
                          [p](platform::Dialogs& d, auto owner, auto done) {
                            d.ShowSaveDialog(std::move(owner), p, std::move(done));
                          });
}

base::Result<MessageResult> Message(const MessageOptions& o) {
  auto buttons = messageButtons(o);
  // Computed from the list actually shown, which has at least one entry, so cancel is a valid
  // index even when the caller gave no buttons.
  auto cancel = cancelIndex(o, buttons);
  platform::MessageBoxOptions p{
      .Type = o.Type,
      .Title = o.Title,
      .Message = o.Message,
      .Detail = o.Detail,
      .Buttons = buttons,
      .DefaultID = o.DefaultButton,
      .CancelID = cancel,
      .DestructiveIDs = o.DestructiveButtons,
      .CheckboxLabel = o.CheckboxLabel,
      .CheckboxChecked = o.CheckboxChecked,
  };
  auto r = run<platform::MessageBoxResult>(
      "Dialog.Message", o.Parent, [p](platform::Dialogs& d, auto owner, auto done) {
        d.ShowMessageBox(std::move(owner), p, std::move(done));
      });
  if (!r) return base::Fail(r.error());
  MessageResult out{.Button = r->Response, .CheckboxChecked = r->CheckboxChecked};
  // A response that names no button becomes the cancel button. With three buttons, -1 or 3 is
  // replaced by cancel, while 0 to 2 pass through, so callers can index their list with the
  // result.
  if (out.Button < 0 || out.Button >= static_cast<int64_t>(buttons.size())) out.Button = cancel;
  return out;
}

}  // namespace vexo::dialog
