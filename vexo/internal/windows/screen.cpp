// The monitors as the toolkit sees them, in DIPs, and where the pointer is.
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

// The collector of the running enumeration: the system's callback takes no closure. The UI
// thread alone enumerates.
std::function<void(HMONITOR)>* monitorCollector = nullptr;

BOOL CALLBACK collectMonitor(HMONITOR m, HDC, LPRECT, LPARAM) {
  if (monitorCollector) (*monitorCollector)(m);
  return TRUE;
}

std::vector<HMONITOR> enumMonitors() {
  std::vector<HMONITOR> out;
  std::function<void(HMONITOR)> collect = [&](HMONITOR m) { out.push_back(m); };
  monitorCollector = &collect;
  EnumDisplayMonitors(nullptr, nullptr, collectMonitor, 0);
  monitorCollector = nullptr;
  return out;
}

}  // namespace

platform::Screen& Backend::Screen() {
  static ScreenService screen;
  return screen;
}

std::vector<platform::Display> ScreenService::Displays() {
  std::vector<platform::Display> out;
  for (HMONITOR m : enumMonitors()) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    (void)GetMonitorInfoW(m, &info);  // a failure leaves empty rectangles
    uint32_t dpi = monitorDPI(m);
    out.push_back({.ID = static_cast<int64_t>(reinterpret_cast<intptr_t>(m)),
                   .Label = wstr(info.szDevice),
                   .Bounds = rectToDIP(info.rcMonitor, dpi),
                   .WorkArea = rectToDIP(info.rcWork, dpi),
                   .ScaleFactor = dpi / 96.0,
                   .Primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return out;
}

platform::Point ScreenService::CursorPoint() {
  POINT p{};
  if (!GetCursorPos(&p)) return {};
  uint32_t dpi = monitorDPI(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST));
  return {toDIP(p.x, dpi), toDIP(p.y, dpi)};
}

}  // namespace vexo::windows::detail
