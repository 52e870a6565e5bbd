// Dialogs: choose files or folders to open, a path to save to, or answer a message box. Each
// call may come from any thread and blocks until the user has answered; the system dialog is
// always shown from the UI thread, which keeps handling its messages meanwhile (so a dialog
// may open while another one waits).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/string_type.h"
#include "vexo/internal/platform/services.h"

namespace vexo::app {
class Application;
}
namespace vexo::window {
class Window;
}

namespace vexo::dialog {

struct FileFilter {
  std::string Name;
  std::vector<std::string> Extensions;  // without the dot, such as "pdf"; "*" is every file
};

struct OpenDialogOptions {
  std::shared_ptr<window::Window> Parent;  // may be none
  std::string Title;
  std::string DefaultPath;
  std::string ButtonLabel;
  std::string Message;
  std::vector<FileFilter> Filters;
  bool Directory = false;  // choose folders instead of files
  bool Multiple = false;
  bool ShowHiddenFiles = false;
  bool CreateDirectories = false;
  bool TreatPackagesAsDirectories = false;
};

struct SaveDialogOptions {
  std::shared_ptr<window::Window> Parent;
  std::string Title;
  std::string DefaultPath;
  std::string ButtonLabel;
  std::string Message;
  std::string NameFieldLabel;
  std::vector<FileFilter> Filters;
  bool ShowHiddenFiles = false;
  bool CreateDirectories = false;
  bool TreatPackagesAsDirectories = false;
};

// The icon of a message box: "info", "warning", "error" and "question" have one.
using MessageType = platform::MessageBoxType;

struct MessageOptions {
  std::shared_ptr<window::Window> Parent;
  MessageType Type;
  std::string Title;
  std::string Message;
  std::string Detail;
  std::vector<std::string> Buttons;  // display order; empty: one "OK"
  int64_t DefaultButton = 0;
  int64_t CancelButton = 0;  // 0 (or no button's index): found among the texts ("Cancel", "No")
  std::vector<int64_t> DestructiveButtons;
  std::string CheckboxLabel;  // empty: no check box
  bool CheckboxChecked = false;
};

struct MessageResult {
  int64_t Button = 0;
  bool CheckboxChecked = false;
};

// The chosen paths; an empty list and no error when the user cancelled.
base::Result<std::vector<std::string>> Open(const OpenDialogOptions& options);
// The chosen path; empty and no error when the user cancelled.
base::Result<std::string> Save(const SaveDialogOptions& options);
// The chosen button; a box dismissed without a button answers its cancel button.
base::Result<MessageResult> Message(const MessageOptions& options);

// The application the dialogs belong to: the process's own unless another is bound.
void Install(app::Application& a);

// Internal steps, exposed for tests.
std::vector<platform::FileFilter> toFilters(const std::vector<FileFilter>& filters);
// The buttons a message box shows (one "OK" for none) and its cancel index.
std::vector<std::string> messageButtons(const MessageOptions& o);
int64_t cancelIndex(const MessageOptions& o, const std::vector<std::string>& buttons);

}  // namespace vexo::dialog
