// A content surface's UI Automation tree: made on the system's first request, brought up to
// date with every node list of the UI engine, and torn down with the window.
#include "vexo/base/log.h"
#include "vexo/internal/windows/access.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

std::pair<LRESULT, bool> Surface::getObject(WPARAM wp, LPARAM lp) {
  const auto object = static_cast<int32_t>(static_cast<DWORD>(lp));
  constexpr int32_t kUiaRoot = -25;
  if (object < 0 && object != kUiaRoot && object != OBJID_CLIENT) return {0, false};
  if (w_ == nullptr || w_->closed()) return {0, false};
  auto answer = uiaFunctions().ReturnRawElementProvider;
  if (answer == nullptr) return {0, false};
  AccessTree& tree = accessRoot();
  return {answer(hwnd, wp, lp, tree.Root().Iface(uia::Slot::Simple)), true};
}

AccessTree& Surface::accessRoot() {
  if (!access_) access_ = std::make_unique<AccessTree>(*this);
  if (access_->Order().empty()) {
    // The engine answers at once with a first list, which raises no event.
    access_->SetQuiet(true);
    platform::SurfaceEvent ev;
    ev.Kind = platform::SurfaceEventKind::AccessConnected;
    send(ev);
    access_->SetQuiet(false);
  }
  return *access_;
}

void Surface::UpdateAccessibility(std::shared_ptr<const platform::AccessTree> tree) {
  if (!access_ || !tree) return;
  if (!access_->Update(*tree)) {
    base::Log("vexo: accessibility: a node list whose parents loop was ignored");
  }
}

void Surface::destroyAccess() {
  if (!access_) return;
  std::unique_ptr<AccessTree> tree = std::move(access_);
  if (auto answer = uiaFunctions().ReturnRawElementProvider) answer(hwnd, 0, 0, nullptr);
  tree.reset();
}

std::pair<POINT, double> Surface::accessOrigin() {
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  const double scale = (w_ ? w_->dpi() : 96) / 96.0;
  return {origin, scale};
}

}  // namespace vexo::windows::detail
