// What the document service needs of the application around it: the UI thread, background
// tasks, time, message boxes and file panels, locations, the quit sequence, and the windows
// that show documents. The composition root hands in one Host; tests hand in a scripted one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/events/events.h"

namespace vexo::document {

// A function that undoes a subscription.
using Remover = std::function<void()>;

struct FileFilter {
  std::string Name;
  std::vector<std::string> Extensions;  // without the dot
};

class DocumentWindow;

// A message box: "warning" for questions, "error" for failures. Buttons in display order.
struct Question {
  std::shared_ptr<DocumentWindow> Parent;  // may be none
  std::string Type;
  std::string Title;
  std::string Message;
  std::string Detail;
  std::vector<std::string> Buttons;  // empty: one "OK"
  int64_t DefaultButton = 0;
  int64_t CancelButton = 0;
};

struct SavePanel {
  std::shared_ptr<DocumentWindow> Parent;
  std::string Title;
  std::string DefaultPath;
  std::string ButtonLabel;
  std::string NameFieldLabel;
  std::vector<FileFilter> Filters;
};

struct OpenPanel {
  std::shared_ptr<DocumentWindow> Parent;
  std::vector<FileFilter> Filters;
  bool Multiple = false;
  std::string Title;
  std::string ButtonLabel;
  bool Folders = false;        // choose folders instead of files
  bool CreateFolders = false;  // the panel may make a new folder
};

// A window's preventable close request.
struct CloseEvent : events::Preventable {};

// The window that shows one document. Calls come on the UI thread.
class DocumentWindow {
 public:
  virtual ~DocumentWindow() = default;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetRepresentedFile(const std::string& path) = 0;
  virtual void SetDocumentEdited(bool edited) = 0;
  virtual bool IsDestroyed() = 0;
  virtual void Show() = 0;
  virtual void Focus() = 0;
  // Asks the window to close as the user would: the close listeners may prevent it.
  virtual void Close() = 0;
  // Closes the window without a request; the closed listeners run.
  virtual void Destroy() = 0;
  virtual Remover OnClose(std::function<void(CloseEvent&)> fn) = 0;
  virtual Remover OnClosed(std::function<void()> fn) = 0;
  virtual Remover OnFocus(std::function<void()> fn) = 0;
  virtual Remover OnBlur(std::function<void()> fn) = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  virtual base::Clock& Clock() = 0;
  // Appends fn to the UI thread's queue; false (fn dropped) once the loop has stopped.
  virtual bool Post(std::function<void()> fn) = 0;
  // Runs fn on the UI thread and waits; at once when called there.
  virtual void OnMain(const std::function<void()>& fn) = 0;
  // Runs blocking work off the UI thread while the UI thread keeps handling messages; at once
  // when called elsewhere.
  virtual void OffMain(const std::function<void()>& fn) = 0;
  virtual bool IsMainThread() = 0;
  // Runs fn on a background task.
  virtual void Go(std::function<void()> fn) = 0;
  // Waits until every task started with Go has ended (the registry's end waits for them).
  virtual void WaitTasks() = 0;

  // Shows a message box (on the UI thread, the caller waiting) and returns the chosen button.
  virtual base::Result<int64_t> Message(const Question& q) = 0;
  // The chosen path; empty when cancelled.
  virtual base::Result<std::string> Save(const SavePanel& p) = 0;
  // The chosen paths; none when cancelled.
  virtual base::Result<std::vector<std::string>> Open(const OpenPanel& p) = 0;

  // A location of the application: "userData", "documents".
  virtual base::Result<std::string> Path(std::string_view location) = 0;
  // The language the interface shows; empty when none is set.
  virtual std::string Language() = 0;
  virtual std::string AppName() = 0;
  virtual std::shared_ptr<DocumentWindow> FocusedWindow() = 0;

  // Whether the application has begun to run (operations that need it stop the program before).
  virtual bool Running() = 0;
  // Whether the application is quitting (its windows then close without questions).
  virtual bool Quitting() = 0;
  // Starts the quit sequence again (posted to the UI thread).
  virtual void Quit() = 0;
  virtual Remover OnBeforeQuit(std::function<void(events::QuitEvent&)> fn) = 0;
  virtual Remover OnQuit(std::function<void()> fn) = 0;
  virtual Remover OnOpenFile(std::function<void(const std::string&)> fn) = 0;
  // Runs fn on the UI thread once the application has launched and delivered its files.
  virtual void WhenLaunched(std::function<void()> fn) = 0;
  // Adds a path to the recent documents.
  virtual void AddRecent(const std::string& path) = 0;

  // Whether documents follow their files on disk: a thread of its own watches each path.
  virtual bool WatchesFiles() = 0;
  // Waits d on the host's clock. A background task only.
  virtual void Sleep(base::Clock::Duration d) = 0;
};

}  // namespace vexo::document
