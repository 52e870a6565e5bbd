// Power and session events for the toolkit's power module, keeping the system or the display
// awake, the battery and the user's idle time.
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

PowerRequestCalls powerRequestCalls() {
  if (hooks().PowerRequests) return *hooks().PowerRequests;
  static const PowerRequestCalls calls{
      bind<decltype(PowerRequestCalls::create)>(L"kernel32.dll", "PowerCreateRequest"),
      bind<decltype(PowerRequestCalls::set)>(L"kernel32.dll", "PowerSetRequest"),
      bind<decltype(PowerRequestCalls::clear)>(L"kernel32.dll", "PowerClearRequest")};
  return calls;
}

constexpr UINT wmSessionChange = 0x2B1;  // WM_WTSSESSION_CHANGE

}  // namespace

platform::Power& Backend::Power() {
  if (!power_) power_ = std::make_unique<PowerService>(*this);
  return *power_;
}

void PowerService::Watch() {
  b_.watchingPower = true;
  using fn = BOOL(WINAPI*)(HWND, DWORD);
  static auto reg = bind<fn>(L"wtsapi32.dll", "WTSRegisterSessionNotification");
  if (reg) (void)reg(b_.appHwnd(), 0);  // NOTIFY_FOR_THIS_SESSION
}

void Backend::powerMessage(UINT msg, WPARAM wp) {
  if (!watchingPower || !h_) return;
  if (msg == WM_POWERBROADCAST && wp == PBT_APMSUSPEND) {
    h_->PowerEvent(platform::PowerEventName::Suspend);
  } else if (msg == WM_POWERBROADCAST && wp == PBT_APMRESUMEAUTOMATIC) {
    h_->PowerEvent(platform::PowerEventName::Resume);
  } else if (msg == wmSessionChange && wp == 7) {  // WTS_SESSION_LOCK
    h_->PowerEvent(platform::PowerEventName::LockScreen);
  } else if (msg == wmSessionChange && wp == 8) {  // WTS_SESSION_UNLOCK
    h_->PowerEvent(platform::PowerEventName::UnlockScreen);
  }
}

std::function<void()> PowerService::KeepAwake(bool display, const std::string& reason) {
  PowerRequestCalls calls = powerRequestCalls();
  if (!calls.create || !calls.set || !calls.clear) return {};
  std::wstring text = u16(reason);
  REASON_CONTEXT ctx{};
  ctx.Version = POWER_REQUEST_CONTEXT_VERSION;
  ctx.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
  ctx.Reason.SimpleReasonString = text.data();
  HANDLE req = calls.create(&ctx);
  if (!req || req == INVALID_HANDLE_VALUE) return {};
  std::vector<POWER_REQUEST_TYPE> types{PowerRequestSystemRequired};
  if (display) types.push_back(PowerRequestDisplayRequired);
  for (auto t : types) (void)calls.set(req, t);
  return [calls, req, types, done = false]() mutable {
    if (done) return;  // a second call must not close a handle that may be reused
    done = true;
    for (auto t : types) (void)calls.clear(req, t);
    CloseHandle(req);
  };
}

bool PowerService::OnBattery() {
  SYSTEM_POWER_STATUS s{};
  return GetSystemPowerStatus(&s) && s.ACLineStatus == 0;
}

std::chrono::nanoseconds PowerService::IdleTime() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  if (hooks().IdleTicks) {
    info.dwTime = *hooks().IdleTicks;
  } else if (!GetLastInputInfo(&info)) {
    return {};
  }
  // Unsigned arithmetic: the tick count wraps after about 49.7 days.
  uint32_t idle = static_cast<uint32_t>(GetTickCount()) - static_cast<uint32_t>(info.dwTime);
  return std::chrono::milliseconds(idle);
}

}  // namespace vexo::windows::detail
