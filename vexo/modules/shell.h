// The shell: opening addresses and files with their default applications, and moving files to
// the recycle bin. Only http, https and mailto addresses are handed to the system: any other
// scheme could start a program.
#pragma once

#include <string>
#include <string_view>

#include "vexo/app/app.h"
#include "vexo/base/error.h"
#include "vexo/base/url.h"

namespace vexo::modules {

// The base library's one check of addresses handed to the system.
inline const base::Error& ErrRefusedURL = base::ErrRefusedURL;
inline base::Result<> checkExternalURL(std::string_view url) { return base::CheckExternalURL(url); }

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
