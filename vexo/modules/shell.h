// The shell: opening addresses and files with their default applications, and moving files to
// the recycle bin. Only http, https and mailto addresses are handed to the system: any other
// scheme could start a program.
#pragma once

#include <string>
#include <string_view>

#include "vexo/app/app.h"
#include "vexo/base/error.h"

namespace vexo::modules {

// An address refused because of its scheme or its characters.
inline const base::Error ErrRefusedURL =
    base::NewError("vexo: only http, https and mailto URLs are opened");

// Whether url may be opened: an http, https or mailto address without control characters or
// spaces. Errors wrap ErrRefusedURL.
base::Result<> checkExternalURL(std::string_view url);

class ShellModule {
 public:
  explicit ShellModule(app::Application& app) : app_(app) {}

  // Each runs on the UI thread and waits for it; any thread, but on the UI thread only once
  // the application runs.
  base::Result<> OpenExternal(const std::string& url);
  base::Result<> OpenPath(const std::string& path);
  // The path is made absolute against the current folder first.
  base::Result<> TrashItem(const std::string& path);

 private:
  base::Result<> onMain(const std::function<base::Result<>(platform::Shell&)>& op);
  app::Application& app_;
};

}  // namespace vexo::modules
