// The Sync page's state, one per settings window, and the one runner of its operations.
#pragma once

#include <functional>
#include <string>

#include "internal/settings/settings.h"
#include "vexo/base/error.h"

namespace vexo::ui {
class Context;
}

namespace plenith::settings {

// What the Sync page keeps between frames. UI thread.
struct syncSettingsView {
  const SyncSettings* host = nullptr;  // never changed by the page
  std::string editing;                 // the S3 folder whose form is open
  bool adding = false;                 // the new-folder form is open
  std::string name;
  std::string endpoint;
  bool busy = false;  // an operation runs; every control is disabled
  bool focus = false;
  std::string message;  // the last success, an English text shown translated
  std::string problem;  // the last failure, shown verbatim
  std::string historyFolder;
  std::string historyNext;
  std::string historyQuery;
  std::string checkpointName;
  std::string restorePath;

  // Starts an operation unless one runs: work through the host's Async when it has one, else at
  // once; then success on the UI thread when work gave no error, or the error as the problem.
  // With a context, the window redraws.
  void run(const vexo::ui::Context* c, std::function<vexo::base::Result<>()> work,
           std::function<void()> success = {});
};

}  // namespace plenith::settings
