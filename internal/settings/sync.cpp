#include "internal/settings/sync.h"

#include <memory>

#include "vexo/ui/element.h"

namespace plenith::settings {

void syncSettingsView::run(const vexo::ui::Context* c, std::function<vexo::base::Result<>()> work,
                           std::function<void()> success) {
  if (busy) return;
  busy = true;
  message.clear();
  problem.clear();
  auto done = [this, success = std::move(success)](const vexo::base::Result<>& r) {
    busy = false;
    if (!r) {
      problem = r.error().Message();
    } else if (success) {
      success();
    }
  };
  if (host && host->Async) {
    host->Async(std::move(work), std::move(done));
  } else {
    done(work());
  }
  if (c) c->Services().Invalidate();
}

}  // namespace plenith::settings
