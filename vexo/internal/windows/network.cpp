// Whether the machine is online and on a metered connection, from the system's connectivity
// hints where it has them.
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

// NL_NETWORK_CONNECTIVITY_HINT.
struct ConnectivityHint {
  int32_t level = 0;
  int32_t cost = 0;
  uint8_t approachingLimit = 0;
  uint8_t overLimit = 0;
  uint8_t roaming = 0;
};

// The registration of the change callback; the system holds it for the life of the process.
HANDLE networkNotification = nullptr;

// Runs on a system thread: only posts to the UI thread.
void WINAPI connectivityChanged(void*, ConnectivityHint) {
  if (Backend* b = current())
    if (HWND app = b->appHwnd()) PostMessageW(app, msgNetwork, 0, 0);
}

}  // namespace

platform::Network& Backend::Network() {
  static NetworkService network;
  return network;
}

platform::NetworkStatus NetworkService::Status() {
  using fn = DWORD(WINAPI*)(ConnectivityHint*);
  static auto get = bind<fn>(L"iphlpapi.dll", "GetNetworkConnectivityHint");
  ConnectivityHint h;
  if (!get || get(&h) != NO_ERROR) return {.Online = true};
  return winservices::StatusOfHint(h.level, h.cost, h.approachingLimit != 0, h.overLimit != 0,
                                   h.roaming != 0);
}

void NetworkService::Watch() {
  using callback = void(WINAPI*)(void*, ConnectivityHint);
  using fn = DWORD(WINAPI*)(callback, void*, BOOLEAN, HANDLE*);
  static auto notify = bind<fn>(L"iphlpapi.dll", "NotifyNetworkConnectivityHintChange");
  if (notify) (void)notify(connectivityChanged, nullptr, FALSE, &networkNotification);
}

}  // namespace vexo::windows::detail
