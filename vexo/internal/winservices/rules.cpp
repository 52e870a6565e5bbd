/*
 * Converts values between the forms the system uses and those the toolkit keeps, each function
 * working from its arguments alone. EdgesToDIP rests on ToDIP, which like ToPx rests on FloorDiv,
 * so a change to the rounding there moves both directions. Names and field texts lose their NULs
 * on the way to UTF-16, since a NUL inside would end them early.
 */
#include "vexo/internal/winservices/rules.h"

#include "vexo/base/utf16.h"

namespace vexo::winservices {

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // C++ division truncates toward zero: -1 / 2 is 0 with a remainder, and the differing signs take
  // it down to -1. b must not be 0.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t ToPx(int64_t v, int64_t dpi) { return FloorDiv(v * dpi + 48, 96); }
int64_t ToDIP(int64_t v, int64_t dpi) { return dpi <= 0 ? v : FloorDiv(v * 96 + dpi / 2, dpi); }

// The size comes from the pixel difference, so equal pixel widths give equal DIP widths wherever
// they start. Left plus width can then miss the converted right edge by one: 2560 to 5120 at 144
// gives 1707 + 1707 = 3414, not 3413.
platform::Rect EdgesToDIP(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t dpi) {
  return {ToDIP(left, dpi), ToDIP(top, dpi), ToDIP(right - left, dpi), ToDIP(bottom - top, dpi)};
}

int64_t FirstWeekday(std::string_view systemDay) {
  if (systemDay.empty() || systemDay.size() > 2) return -1;
  int64_t n = 0;
  for (char c : systemDay) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n > 6 ? -1 : (n + 1) % 7;
}

int64_t HourCycle(std::string_view pattern) {
  bool quoted = false;
  for (char c : pattern) {
    if (c == '\'') {
      // A doubled quote toggles twice and leaves the state as it was.
      quoted = !quoted;
    } else if (!quoted && c == 'h') {
      return 12;
    } else if (!quoted && c == 'H') {
      return 24;
    }
  }
  return 0;
}

std::vector<std::string> SplitMultiString(std::u16string_view units) {
  std::vector<std::string> out;
  size_t start = 0;
  // i also reaches units.size(), which closes a last piece that has no NUL.
  for (size_t i = 0; i <= units.size(); i++) {
    if (i < units.size() && units[i] != 0) continue;
    if (i > start) out.push_back(base::FromUTF16(units.substr(start, i - start)));
    start = i + 1;
  }
  return out;
}

std::u16string MultiString(const std::vector<std::string>& names) {
  std::u16string out;
  for (const auto& n : names) {
    for (char16_t c : base::ToUTF16(n))
      if (c != 0) out.push_back(c);
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

uint32_t HotkeyModifiers(accelerator::Modifiers m) {
  uint32_t mod = ModNoRepeat;
  if (m & accelerator::Alt) mod |= 1;
  if (m & accelerator::Ctrl) mod |= 2;
  if (m & accelerator::Shift) mod |= 4;
  if (m & accelerator::Meta) mod |= 8;
  return mod;
}

uint32_t TrayNumber(std::string_view id) {
  uint32_t h = 0x811C9DC5u;
  // Unsigned bytes keep values above 0x7F from sign-extending into the upper bits of h.
  for (unsigned char c : id) {
    h ^= c;
    h *= 16777619u;
  }
  return h | 0x80000000u;
}

std::u16string FieldUnits(std::string_view text, size_t field) {
  std::u16string out;
  // Returns before field - 1 could wrap around.
  if (field == 0) return out;
  for (char16_t c : base::ToUTF16(text))
    if (c != 0) out.push_back(c);
  if (out.size() > field - 1) {
    out.resize(field - 1);
    if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.pop_back();
  }
  return out;
}

platform::NetworkStatus StatusOfHint(int32_t level, int32_t cost, bool approachingLimit,
                                     bool overLimit, bool roaming) {
  return {.Online = level != 1 && level != 5,
          .Metered = cost == 2 || cost == 3 || roaming || overLimit || approachingLimit};
}

std::string OpenCommand(std::string_view exe) {
  return "\"" + std::string(exe) + "\" \"%1\"";
}

std::string LoginCommand(std::string_view exe, std::string_view args) {
  return "\"" + std::string(exe) + "\" " + std::string(args);
}

std::string IconEntry(std::string_view exe) { return "\"" + std::string(exe) + "\",0"; }

bool StartupApproved(std::string_view bytes) {
  return bytes.empty() || (static_cast<unsigned char>(bytes[0]) & 1) == 0;
}

}  // namespace vexo::winservices
