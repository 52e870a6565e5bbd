// Import and export: see import_export.h.
#include "shell/import_export.h"

#include <fmt/format.h>

#include "internal/prefs/prefs.h"
#include "internal/doc/file.h"
#include "internal/locale/locale.h"
#include "shell/library_host.h"
#include "shell/startup.h"
#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/random.h"
#include "vexo/base/strings.h"
#include "vexo/base/task.h"
#include "vexo/loop/loop.h"

namespace plenith {

using vexo::base::Fail;
using vexo::base::Result;

namespace {

// path with ext appended unless it ends so in any letter case, and whether it was appended.
std::pair<std::string, bool> withExtension(const std::string& path, std::string_view ext) {
  // Only the path's extension is lowered, so ext must be passed in lower case. With ".pdf",
  // "Plan.PDF" comes back unchanged with false, while "Plan.txt" becomes "Plan.txt.pdf" with true.
  if (vexo::base::ASCIILower(library::extOf(path)) == ext) return {path, false};
  return {path + std::string(ext), true};
}

// An extended name must not land on a file the dialog never asked about.
Result<> refuseExtendedClash(const std::string& path, bool extended, const vexo::base::Error& clash) {
  // A path used just as chosen skips the check, so a file already there is replaced by
  // saveExport's rename. Only a name that withExtension lengthened is looked up, and an error of
  // the lookup itself also stops the export.
  if (!extended) return {};
  if (TRY(library::existsNoFollow(path))) {
    return Fail(vexo::base::Wrap(clash, "{}", library::baseOf(path)));
  }
  return {};
}

std::string homeJoined(const std::string& name) {
  // Without a home directory the bare name becomes the dialog's default path.
  auto home = vexo::base::HomeDir();
  return home ? vexo::base::JoinPath(*home, name) : name;
}

std::string_view stemOf(std::string_view path) {
  std::string_view last = library::baseOf(path);
  // Cuts the extension off the last path element: "/in/Plan.md" gives "Plan.md", 7 characters less
  // 3, so "Plan". The result is a view and must not outlive path.
  return last.substr(0, last.size() - library::extOf(last).size());
}

// The whole file, refused unmistakably when it is larger than a canvas may be.
Result<std::string> readSource(const std::string& source) {
  auto limit = static_cast<int64_t>(doc::ReadBudget());
  auto r = vexo::base::ReadFile(source, limit);
  // Only the size error is reworded with the file's name and the limit; other read errors pass
  // through unchanged.
  if (!r && vexo::base::Is(r.error(), vexo::base::ErrTooLarge)) {
    return Fail(vexo::base::Errorf("{} is too large to import: more than {} bytes",
                                   library::baseOf(source), limit));
  }
  return r;
}

}  // namespace

importChoice importChoiceOf(std::string_view kind) {
  if (kind == "pdf") return {{"PDF", {"pdf"}}, "Import PDF"};
  if (kind == "markdown") return {{"Markdown", {"md", "markdown"}}, "Import Markdown"};
  // Any other kind, the empty one included, gets the canvas choice. exportLibraryCanvas relies on
  // this when it passes "" to reuse the filter.
  return {{canvasFilter.Name, canvasFilter.Extensions}, "Import Canvas"};
}

Result<std::string> pickLibraryImport(std::shared_ptr<vexo::window::Window> parent,
                                      const std::string& title,
                                      const vexo::dialog::FileFilter& filter) {
  auto chosen = TRY(vexo::dialog::Open(
      {.Parent = std::move(parent), .Title = title, .Filters = {filter}}));
  return chosen.empty() ? std::string() : chosen.front();
}

Result<std::string> importLibraryDocument(const std::string& folder, const std::string& source,
                                          std::string_view kind) {
  std::string file(library::baseOf(source));
  std::string name(stemOf(file));
  // A kind means conversion: the bytes are turned into a new canvas. For "/in/Notes.md" the
  // converter gets the file name "Notes.md", while the library entry is named from "Notes".
  if (!kind.empty()) {
    std::string bytes = TRY(readSource(source));
    doc::Canvas c = TRY(library::NewLibraryDocument(kind, file, bytes, prefs::Current()));
    return saveLibraryDocument(folder, name, c);
  }
  if (!library::IsCanvas(source)) {
    return Fail(vexo::base::Errorf("expected a {} document", library::kCanvasExt));
  }
  std::string bytes = TRY(readSource(source));
  // The parsed canvas is discarded; the call is there to make an unreadable file fail before
  // anything is written. What gets saved is the source's own bytes, not a rewritten form of them.
  TRY(doc::Read(bytes));
  return saveLibraryFile(folder, name, [&](const library::Sink& sink) { return sink(bytes); });
}

void libHost::Import(const std::string& folder, const std::string& kind) {
  importChoice choice = importChoiceOf(kind);
  // The shell's state is read before the task starts. The dialog and the file work then run in the
  // task, and the outcome returns through libHost().Update.
  auto parent = shell().libraryWindow.lock();
  vexo::base::Go([folder, kind, choice, parent] {
    auto chosen = pickLibraryImport(parent, locale::Text(choice.title), choice.filter);
    // A cancelled dialog ends here, with no error, refresh or opened document.
    if (chosen && chosen->empty()) return;
    // A failed dialog is folded into the same result as a failed import, so one place below
    // reports both.
    Result<std::string> imported =
        chosen ? importLibraryDocument(folder, *chosen, kind) : Fail(chosen.error());
    libHost().Update([imported] {
      if (!imported) reportLibrary(imported.error());
      // The listing is refreshed after a failure too; only a successful import is opened, and that
      // after the refresh.
      refreshLibrary();
      if (imported) libHost().Open(*imported);
    });
  });
}

std::string canvasExportName(std::string_view path) {
  return std::string(stemOf(path)) + std::string(library::kCanvasExt);
}

Result<> exportLibraryCanvas(std::shared_ptr<vexo::window::Window> parent, const std::string& path) {
  std::string chosen = TRY(vexo::dialog::Save({.Parent = std::move(parent),
                                               .Title = locale::Text("Export Canvas"),
                                               .DefaultPath = homeJoined(canvasExportName(path)),
                                               .Filters = {importChoiceOf("").filter},
                                               .CreateDirectories = true}));
  if (chosen.empty()) return {};
  auto [target, extended] = withExtension(chosen, library::kCanvasExt);
  // Runs before any staging, so a refused name leaves nothing written.
  TRY(refuseExtendedClash(target, extended, library::ErrExists));
  return writeLibraryExport(path, target);
}

Result<> writeLibraryExport(const std::string& source, const std::string& destination) {
  if (!library::IsCanvas(source) || !library::IsCanvas(destination)) {
    return Fail(vexo::base::Errorf("expected a {} document", library::kCanvasExt));
  }
  // Compares file identities instead of path strings. The test applies only when both are
  // obtained, so failing to get either one does not stop the export.
  auto a = vexo::base::IdentityOf(source), b = vexo::base::IdentityOf(destination);
  if (a && b && *a == *b) {
    return Fail(vexo::base::Errorf("choose a different destination for {}",
                                   library::baseOf(source)));
  }
  // The document's content is edited on the UI thread: it is copied there.
  std::optional<doc::Canvas> copy;
  // take fills copy by reference and copy is read right after the call, so OnMain must not return
  // before take has run. copy stays empty when the document is not open.
  auto take = [&] {
    if (auto d = openDocument(source)) copy = d->Content().Snapshot();
  };
  if (shell().loop) {
    shell().loop->OnMain(take);
  } else {
    // With no loop to hand the work to, the copy is made directly on the calling thread.
    take();
  }
  // A document that is not open is exported from its file's bytes, without being parsed or
  // rewritten here.
  if (!copy) return saveExport(destination, library::copyOf(source));
  // Serialising works on the private copy, outside OnMain, so the UI thread is held only for the
  // snapshot.
  std::string bytes = TRY(doc::Write(*copy));
  return saveExport(destination, [&](const library::Sink& sink) { return sink(bytes); });
}

void libHost::Export(const std::string& path) {
  auto parent = shell().libraryWindow.lock();
  vexo::base::Go([path, parent] {
    auto r = exportLibraryCanvas(parent, path);
    // Success is silent; only an error is sent back, copied into the closure because the task ends
    // before the update may run.
    if (!r) libHost().Update([r] { reportLibrary(r.error()); });
  });
}

Result<std::string> stageExport(const std::string& folder, const library::WriteFn& write) {
  return library::createFile(
      [&]() -> Result<std::string> {
        // Each call builds a name with a new random number, so exports running at once in one
        // folder are unlikely to collide.
        return vexo::base::JoinPath(
            folder, fmt::format("{}{}", kExportPrefix, vexo::base::RandomUint64()));
      },
      write);
}

Result<> saveExport(const std::string& destination, const library::WriteFn& write) {
  // Staging in the destination's own folder matters: a rename cannot move a file between file
  // systems.
  std::string staged = TRY(stageExport(library::dirOf(destination), write));
  auto r = vexo::base::Files().Rename(staged, destination);
  // The removal's own result is ignored so that the caller gets the rename's error.
  if (!r) (void)vexo::base::Files().Remove(staged);
  return r;
}

std::string annotatedPDFName(std::string_view assetName) {
  std::string_view stem = stemOf(assetName);
  // "scan.pdf" gives "scan-annotated.pdf"; a name whose last element is empty or "." gives
  // "Document-annotated.pdf".
  if (library::baseOf(assetName).empty() || library::baseOf(assetName) == ".") stem = "Document";
  return std::string(stem) + "-annotated.pdf";
}

void exportAnnotatedPDF(std::shared_ptr<vexo::window::Window> parent, const std::string& name,
                        library::WriteFn write) {
  std::string title = locale::Text("Export Annotated PDF…");
  // The task owns write and the translated title, since the caller has returned by the time they
  // are used.
  vexo::base::Go([parent, name, write = std::move(write), title] {
    auto chosen = vexo::dialog::Save({.Parent = parent,
                                      .Title = title,
                                      .DefaultPath = homeJoined(annotatedPDFName(name)),
                                      .Filters = {{"PDF", {"pdf"}}},
                                      .CreateDirectories = true});
    // r starts as the dialog's own failure or as success. A cancelled dialog leaves it a success,
    // so the task ends without a message; otherwise the save's result replaces it.
    Result<> r = chosen ? Result<>() : Fail(chosen.error());
    if (chosen && !chosen->empty()) r = saveAnnotatedPDF(*chosen, write);
    if (r) return;
    (void)vexo::dialog::Message({.Parent = parent,
                                 .Type = vexo::dialog::MessageType::Error,
                                 .Message = title,
                                 .Detail = r.error().Message()});
  });
}

Result<> saveAnnotatedPDF(const std::string& path, const library::WriteFn& write) {
  auto [target, extended] = withExtension(path, ".pdf");
  // Choosing "Report" targets "Report.pdf" and is refused if that exists; choosing "Report.pdf"
  // itself replaces the file.
  TRY(refuseExtendedClash(target, extended, ErrFileExists));
  return saveExport(target, write);
}

}  // namespace plenith
