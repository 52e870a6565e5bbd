// The Windows system services' rules that need no system: pixel and DIP arithmetic, the
// region's week and clock read from locale texts, multi-strings, hotkey modifiers, tray icon
// ids and fixed text fields, the network state of a connectivity hint, the registry commands
// and the login entry's approval. Built and tested in every build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/accelerator/accelerator.h"
#include "vexo/internal/platform/services.h"

namespace vexo::winservices {

// ===== Pixels and DIPs (96 per inch) =====

// Division rounding toward minus infinity: pixel positions left of or above the primary
// monitor are negative, and truncation would move them by one unit on every round trip.
int64_t FloorDiv(int64_t a, int64_t b);
// DIPs to pixels and back at a DPI, rounding half up; a DPI of 0 or less keeps the value.
int64_t ToPx(int64_t v, int64_t dpi);
int64_t ToDIP(int64_t v, int64_t dpi);
// A rectangle given by its edges in pixels, in DIPs: position and size converted each alone.
platform::Rect EdgesToDIP(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t dpi);

// ===== Region =====

// The system's first day of the week (0 Monday … 6 Sunday, as text) as 0 Sunday … 6 Saturday;
// -1 for anything else.
int64_t FirstWeekday(std::string_view systemDay);
// 12 or 24 from the first unquoted h or H of a time pattern; 0 for neither.
int64_t HourCycle(std::string_view pattern);
// The pieces of a list of NUL-terminated strings; empty pieces are skipped, so the double
// terminator ends the list.
std::vector<std::string> SplitMultiString(std::u16string_view units);
// Each name and a NUL, then one more NUL; NULs inside names are dropped.
std::u16string MultiString(const std::vector<std::string>& names);

// ===== Hotkeys and tray icons =====

// The system's hotkey modifier bits (MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8), always
// with MOD_NOREPEAT (0x4000).
uint32_t HotkeyModifiers(accelerator::Modifiers m);
inline constexpr uint32_t ModNoRepeat = 0x4000;

// The icon id of a caller's string id: 32-bit FNV-1a of its bytes with bit 31 set, so that it
// never meets the counter's ids.
uint32_t TrayNumber(std::string_view id);
// The text for a fixed field of field units: UTF-16 without NULs, cut to field - 1 units and
// terminated. A cut never leaves half a surrogate pair.
std::u16string FieldUnits(std::string_view text, size_t field);

// ===== Network =====

// A connectivity hint: level 1 (none) and 5 (hidden) are offline; a fixed or variable cost,
// roaming, or a data limit reached or near is metered.
platform::NetworkStatus StatusOfHint(int32_t level, int32_t cost, bool approachingLimit,
                                     bool overLimit, bool roaming);

// ===== Registry entries =====

// The quoted program and "%1" in quotes: what a URL scheme opens.
std::string OpenCommand(std::string_view exe);
// The quoted program and the arguments unchanged: what runs at login.
std::string LoginCommand(std::string_view exe, std::string_view args);
// The quoted program, a comma and 0: the scheme's icon.
std::string IconEntry(std::string_view exe);
// Whether the system's startup approval bytes leave the login entry on: missing or empty
// bytes do, else bit 0 of the first byte clear.
bool StartupApproved(std::string_view bytes);

}  // namespace vexo::winservices
