// A stand-in for the library window's view model until the issue "Library window" replaces it:
// the canvases and then the sub-folders of the shown folder as named tiles (a canvas opens
// through the LibraryHost on Enter or a double click, a folder is entered), an error line, and
// a bar along the bottom with a name field and the operations on the selected tile (rename,
// move into the folder the field names, duplicate, export, delete, which the Delete key does
// too), new canvas, new folder, import, up and settings; and the new documents the library
// makes, without notebooks, which come with their own subsystem.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/chrome/palette.h"
#include "internal/doc/canvas.h"
#include "vexo/base/error.h"

namespace vexo::ui {
class Context;
}

namespace plenith {

// What the library window asks the shell for; the shell's implementation is libHost.
class LibraryHost {
 public:
  virtual ~LibraryHost() = default;
  // Asks for confirmation and moves a canvas or folder to the trash; errors go to the error
  // line.
  virtual void Delete(const std::string& path) = 0;
  // Copies a canvas next to itself.
  virtual vexo::base::Result<> Duplicate(const std::string& path) = 0;
  // Asks for a destination and exports a canvas there; errors go to the error line.
  virtual void Export(const std::string& path) = 0;
  // Asks for a file of kind ("pdf", "markdown", else a canvas) and imports it into folder.
  virtual void Import(const std::string& folder, const std::string& kind) = 0;
  // Moves a canvas into folder.
  virtual vexo::base::Result<> Move(const std::string& path, const std::string& folder) = 0;
  // Creates a document of kind (see NewLibraryDocument) in folder and opens it.
  virtual vexo::base::Result<> New(const std::string& folder, const std::string& kind) = 0;
  // Opens a library file in a document window.
  virtual void Open(const std::string& path) = 0;
  // Renames a canvas.
  virtual vexo::base::Result<> Rename(const std::string& path, const std::string& name) = 0;
  // Renames a folder.
  virtual vexo::base::Result<> RenameFolder(const std::string& folder,
                                            const std::string& name) = 0;
  // Shows the settings window on its first page.
  virtual void Settings() = 0;
  // Runs fn on the UI thread, through the library window's queue when it is open.
  virtual void Update(std::function<void()> fn) = 0;
};

// A new library canvas (version 8, zoom 1) of kind: the empty kind an empty canvas, "markdown"
// one Markdown card holding data without a leading byte order mark, "pdf" one PDF card whose
// embedded asset holds data (which must begin "%PDF-") under name, each its primary form.
// Other kinds are refused until their subsystems bring them ("notebook").
vexo::base::Result<doc::Canvas> NewLibraryDocument(std::string_view kind, std::string_view name,
                                                   std::string_view data);

// The names of the canvases directly in folder, without extension, in name order.
std::vector<std::string> libraryNames(const std::string& folder);

// The library window's view model; UI thread.
class Library {
 public:
  Library(std::string dir, std::shared_ptr<LibraryHost> host);

  // The window's view: a title strip, the error line, the tiles and the bar of operations,
  // with the command palette over them.
  void View(vexo::ui::Context& c);
  void OpenCommandPalette() { palette.show(); }
  // The palette's commands; none without a host.
  std::vector<chrome::paletteCommand> paletteCommands();
  // Reads the listing of the shown folder again.
  void Refresh();
  // Shows err's text in the error line for 6 s; none clears nothing.
  void Report(const std::optional<vexo::base::Error>& err);
  // The folder shown: the library folder at its root.
  std::string Here() const;
  // The canvas tiles' names as listed by the last Refresh.
  const std::vector<std::string>& Names() const { return names_; }
  // The folder tiles' names as listed by the last Refresh.
  const std::vector<std::string>& FolderNames() const { return folders_; }

  const std::string dir;  // the library's root folder
  std::string folder;     // the folder shown, relative to dir; empty at the root
  const std::shared_ptr<LibraryHost> host;
  chrome::commandPalette palette;

 private:
  struct selection {
    std::string name;
    bool isFolder = false;
  };
  void open(const std::string& name);
  std::string pathOf(const selection& s) const;
  // Reports a failed operation, then lists again.
  void done(const vexo::base::Result<>& r);
  void tile(vexo::ui::Context& c, const std::string& name, bool isFolder);
  void bar(vexo::ui::Context& c);

  std::vector<std::string> names_, folders_;
  std::optional<selection> selected_;
  std::string field_;  // the name field of the bar
  std::string error_;
  // When the error line empties; none until the first frame that shows it.
  std::optional<std::chrono::nanoseconds> errorUntil_;
};

// The library model of dir with its cover folder (no covers while empty: the stand-in draws
// none) and its host; reads the listing at once.
std::unique_ptr<Library> NewLibrary(const std::string& dir, const std::string& coverDir,
                                    std::shared_ptr<LibraryHost> host);

}  // namespace plenith
