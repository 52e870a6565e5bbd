// The shell's side of the library window: libHost, through which the library asks for work on
// files and document windows, the one library window, and the lookup of open documents by
// path.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "internal/library/library.h"
#include "shell/startup.h"
#include "vexo/window/window.h"

namespace plenith {

class libHost final : public library::LibraryHost {
 public:
  // Asks on a background task; a box that fails to appear deletes nothing. The open documents
  // of what goes are closed first.
  void Delete(const std::string& path) override;
  // Saves an open canvas first, then copies its file.
  vexo::base::Result<> Duplicate(const std::string& path) override;
  // Asks for a destination on a background task and exports there; errors go to the error line.
  void Export(const std::string& path) override;
  // Asks for a file on a background task, imports it into folder and opens it; errors go to
  // the error line.
  void Import(const std::string& folder, const std::string& kind) override;
  // A closed canvas gets a numbered name on a clash; an open one never does.
  vexo::base::Result<> Move(const std::string& path, const std::string& folder) override;
  // Saves a new document of kind in folder under the kind's name (numbered when taken),
  // refreshes the listing and opens it. UI thread.
  vexo::base::Result<> New(const std::string& folder, const std::string& kind) override;
  // Opens path on a background task; a failure goes to the library's error line, naming the
  // file, and an opened document brings its primary view up.
  void Open(const std::string& path) override;
  // An open canvas keeps its window on the renamed file.
  vexo::base::Result<> Rename(const std::string& path, const std::string& name) override;
  // Open documents inside follow the folder to its new name.
  vexo::base::Result<> RenameFolder(const std::string& folder, const std::string& name) override;
  // Shows the settings window on its first page. UI thread.
  void Settings() override;
  // On the UI thread, waiting for it from another task: through the library window's queue
  // while it is open, else at once.
  void Update(std::function<void()> fn) override;
};

// The open canvas document of the file at path, compared as the platform compares paths (in
// any letter case on Windows) or by file identity; none when it is not open.
std::shared_ptr<CanvasDocument> openDocument(const std::string& path);

// Creates a canvas file in folder under the first free cleaned name for name, written by
// write, never replacing a file; its path.
vexo::base::Result<std::string> saveLibraryFile(const std::string& folder, std::string_view name,
                                                const library::WriteFn& write);
// saveLibraryFile with the canvas's file bytes.
vexo::base::Result<std::string> saveLibraryDocument(const std::string& folder,
                                                    std::string_view name, const doc::Canvas& c);

// The confirmation of deleting path: its message and detail, and the canvases that go with a
// folder.
struct deletion {
  std::string message, detail;
  std::vector<std::string> canvases;
};
deletion deletionOf(const std::string& path);

// The options of the library window around content.
vexo::window::WindowOptions libraryWindowOptions(std::shared_ptr<vexo::content::Content> content);

// Shows the library window, making it when it is not open; nothing without a library. UI
// thread.
std::shared_ptr<vexo::window::Window> showLibrary();

// The menu command that duplicates the document of w (else of the focused document window) into
// the library: a library canvas is saved and copied beside itself, any other file saved and
// imported into the library's root; the copy opens. Nothing for an untitled document. UI thread.
void duplicateCurrentDocument(const std::shared_ptr<vexo::window::Window>& w);

// Refreshes the listing of the library window, when there is a library; UI thread.
void refreshLibrary();
// Shows err in the library window's error line; UI thread.
void reportLibrary(const vexo::base::Error& err);

}  // namespace plenith
