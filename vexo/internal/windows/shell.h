// The shell on Windows: opening links, files and applications with their handlers, showing a
// file in Explorer, file icons as PNG, the recycle bin, and the installed applications.
#pragma once

#include <windows.h>
#include <shobjidl.h>
// The contract has an operation of this name; the macro would rename it here only.
#undef ReplaceFile

#include <functional>
#include <string>
#include <vector>

#include "vexo/internal/platform/backend.h"
#include "vexo/internal/platform/services.h"

namespace vexo::windows::detail {

class WindowsShell final : public platform::Shell {
 public:
  void Beep() override;
  base::Result<std::string> FileIcon(const std::string& path, int64_t size) override;
  base::Result<> OpenApplication(const std::string& nameOrPath) override;
  // Only http, https and mailto links: a link in a canvas must never run a program or open a
  // file.
  base::Result<> OpenExternal(const std::string& url) override;
  // For paths the program made itself (an exported file, a temporary PDF), never a path named
  // inside a canvas: opening runs whatever handler the file's type has.
  base::Result<> OpenPath(const std::string& path) override;
  void ShowItemInFolder(const std::string& path) override;
  // Refuses, and leaves the item, when the shell would delete it without recycling.
  base::Result<> TrashItem(const std::string& path) override;
};

WindowsShell& windowsShell();

// The installed applications of the shell's Applications folder, listed on a thread of their
// own in its own apartment; an error after the time limit.
base::Result<std::vector<platform::Application>> installedApplications();

// Makes the file operation the recycle bin goes through; tests hand in their own.
std::function<HRESULT(IFileOperation**)>& fileOperationMaker();

// Whether a link may leave the program: http, https and mailto only.
base::Result<> checkExternalLink(const std::string& url);

}  // namespace vexo::windows::detail
