/*
 * Runs clipboard operations on the UI thread and holds back resource releases while one is active.
 * onMain wraps each operation in withOperation, whose depth_ count tells deferRelease whether to
 * queue a release or post it.
 */
#include "vexo/clipboard/clipboard.h"

#include "vexo/base/log.h"
#include "vexo/base/scope.h"

namespace vexo::clipboard {

void ClipboardModule::Install() {
  app_.SetClipboardService(this);
  hooked_.Add([this] { app_.SetClipboardService(nullptr); });
}

void ClipboardModule::FlushClipboard() {
  if (auto r = Flush(); !r) base::Log("vexo: clipboard: {}", r.error());
}

base::Result<> ClipboardModule::Flush() {
  app_.needsApp("Clipboard.Flush");
  return onMain([](platform::Clipboard& c) { return c.Flush(); });
}

base::Result<> ClipboardModule::onMain(
    const std::function<base::Result<>(platform::Clipboard&)>& op) {
  // Remains the answer when the task below returns early.
  base::Result<> result = base::Fail(ErrStopped);
  app_.Loop().OnMain([&] {
    if (closed_ || app_.Loop().Stopped()) return;
    withOperation([&] { result = op(app_.Backend().Clipboard()); });
  });
  return result;
}

void ClipboardModule::withOperation(const std::function<void()>& op) {
  ++depth_;
  base::ScopeExit done([&] {
    if (--depth_ != 0) return;
    std::vector<std::function<void()>> releases;
    // A release may run right inside this loop and start an operation that appends to pending_;
    // iterating over a separate vector stays valid then.
    releases.swap(pending_);
    for (auto& r : releases) queueRelease(std::move(r));
  });
  op();
}

void ClipboardModule::deferRelease(std::function<void()> release) {
  if (depth_ > 0) {
    pending_.push_back(std::move(release));
    return;
  }
  queueRelease(std::move(release));
}

void ClipboardModule::queueRelease(std::function<void()> release) {
  // Shared so that the callback is still available here when Post refuses the task.
  auto shared = std::make_shared<std::function<void()>>(std::move(release));
  if (!app_.Loop().Post([shared] { (*shared)(); })) (*shared)();
}

}  // namespace vexo::clipboard
