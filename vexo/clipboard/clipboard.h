// The clipboard service: the discipline around the platform clipboard. Every operation runs on
// the UI thread inside a nesting count and never after the clipboard was closed at shutdown;
// Flush lets copied contents outlive the program, and the quit sequence uses it.
#pragma once

#include <functional>
#include <vector>

#include "vexo/app/app.h"
#include "vexo/events/events.h"
#include "vexo/base/error.h"
#include "vexo/loop/loop.h"

namespace vexo::clipboard {

// What clipboard operations give once the main loop or the clipboard has stopped.
inline const base::Error& ErrStopped = loop::ErrStopped;
// The contents changed while they were being read.
inline const base::Error& ErrChangedWhileReading =
    base::NewSentinel("vexo: clipboard contents changed while reading");
// The desktop cannot keep clipboard contents after the program ends.
inline const base::Error& ErrCannotPersist =
    base::NewSentinel("vexo: desktop cannot persist clipboard contents");

class ClipboardModule : private app::ClipboardService {
 public:
  explicit ClipboardModule(app::Application& app) : app_(app) {}
  ClipboardModule(const ClipboardModule&) = delete;
  ClipboardModule& operator=(const ClipboardModule&) = delete;

  // Becomes the application's clipboard service: the quit sequence flushes it and the final
  // shutdown closes it. UI thread, before Run.
  void Install();

  // Asks the platform to keep the current contents after the program exits. Any thread; on
  // the UI thread only once the application runs.
  base::Result<> Flush();

  // Runs a clipboard operation on the UI thread (waiting for it); ErrStopped without touching
  // the platform once the loop has stopped or the clipboard was closed.
  base::Result<> onMain(const std::function<base::Result<>(platform::Clipboard&)>& op);
  // Runs op inside the nesting count; releases deferred meanwhile are handed to the main loop
  // when the outermost operation ends. UI thread.
  void withOperation(const std::function<void()>& op);
  // Releases a clipboard resource: after the outermost running operation, else now (through
  // the main loop). UI thread.
  void deferRelease(std::function<void()> release);
  // Posts the release to the main loop, or runs it at once when the loop has stopped.
  void queueRelease(std::function<void()> release);
  // The final shutdown's step: later operations no longer reach the platform. UI thread.
  void close() { closed_ = true; }
  bool closed() const { return closed_; }

 private:
  app::Application& app_;
  // UI thread only.
  bool closed_ = false;
  int depth_ = 0;
  std::vector<std::function<void()>> pending_;
  void FlushClipboard() override;
  void CloseClipboard() override { close(); }
  events::Registrations hooked_;
};

}  // namespace vexo::clipboard
