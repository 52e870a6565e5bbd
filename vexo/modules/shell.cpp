/*
 * Checks each request on the calling thread, then has onMain run the platform call on the UI
 * thread and bring its result back. The needsApp check comes first in each public method, so a
 * call made too early stops before its argument is looked at.
 */
#include "vexo/modules/shell.h"

#include <filesystem>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/format.h"
#include "vexo/base/fspath.h"
#include "vexo/base/strings.h"
#include "vexo/base/url.h"
#include "vexo/loop/loop.h"

namespace vexo::modules {

base::Result<> ShellModule::onMain(const std::function<base::Result<>(platform::Shell&)>& op) {
  // This error stands if the loop has stopped and op is not run.
  base::Result<> result = base::Fail(loop::ErrStopped);
  app_.Loop().OnMain([&] { result = op(app_.Backend().Shell()); });
  return result;
}

base::Result<> ShellModule::OpenExternal(const std::string& url) {
  app_.needsApp("Shell.OpenExternal");
  // A refused address returns here and does not reach the platform.
  TRY(checkExternalURL(url));
  return onMain([&](platform::Shell& s) { return s.OpenExternal(url); });
}

base::Result<> ShellModule::OpenPath(const std::string& path) {
  app_.needsApp("Shell.OpenPath");
  return onMain([&](platform::Shell& s) { return s.OpenPath(path); });
}

base::Result<> ShellModule::TrashItem(const std::string& path) {
  app_.needsApp("Shell.TrashItem");
  // Made absolute, an empty path would name the current folder.
  if (path.empty()) return base::Fail(base::NewError("vexo: cannot move an empty path to the trash"));
  std::string abs = path;
  if (!base::FSPath(path).is_absolute()) {
    // Joined before the platform is asked: old.txt becomes the working folder plus old.txt. If
    // that folder cannot be read, its error is returned and nothing is moved.
    abs = base::JoinPath(TRY(base::WorkingDir()), path);
  }
  return onMain([&](platform::Shell& s) { return s.TrashItem(abs); });
}

}  // namespace vexo::modules
