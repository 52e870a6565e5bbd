// The shell's side of the library window: libHost, through which the library asks for work on
// files and document windows, and the one library window. A stand-in until the issue "Library
// files" completes it with the other operations of the host.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "library_standin.h"
#include "vexo/window/window.h"

namespace plenith {

class libHost final : public LibraryHost {
 public:
  // Saves a new document of kind in folder under the kind's name (numbered when taken),
  // refreshes the listing and opens it. UI thread.
  vexo::base::Result<> New(const std::string& folder, const std::string& kind) override;
  // Opens path on a background task; a failure goes to the library's error line, and an
  // opened document brings its primary view up.
  void Open(const std::string& path) override;
  // On the UI thread, waiting for it from another task: through the library window's queue
  // while it is open, else at once.
  void Update(std::function<void()> fn) override;
};

// Creates a canvas file holding data in folder under the first free name among name and
// "name 2", "name 3", …, never replacing a file; its path.
vexo::base::Result<std::string> saveLibraryFile(const std::string& folder, std::string_view name,
                                                std::string_view data);
// saveLibraryFile with the canvas's file bytes.
vexo::base::Result<std::string> saveLibraryDocument(const std::string& folder,
                                                    std::string_view name, const doc::Canvas& c);

// The options of the library window around content.
vexo::window::WindowOptions libraryWindowOptions(std::shared_ptr<vexo::content::Content> content);

// Shows the library window, making it when it is not open; nothing without a library. UI
// thread.
std::shared_ptr<vexo::window::Window> showLibrary();

}  // namespace plenith
