/*
 * Turns accelerator text into modifier bits and one canonical key name, so that different
 * spellings of the same shortcut compare equal. Parse splits the text at the plus signs, trims the
 * parts, reads each part but the last as a modifier and the last one as the key. The first part
 * that cannot be read ends the parse with an error that quotes it along with the whole text.
 */
#include "vexo/internal/accelerator/accelerator.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "vexo/base/strings.h"
#include "vexo/base/format.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"

namespace vexo::accelerator {
namespace {

// The left-hand names must be lower-case, because parseKey compares them with the lower-cased
// part. Several spellings may share one canonical name, as "del" and "delete" do.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> namedKeys = {{
    {"plus", "+"},
    {"space", "Space"},
    {"tab", "Tab"},
    {"capslock", "CapsLock"},
    {"numlock", "NumLock"},
    {"scrolllock", "ScrollLock"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"ins", "Insert"},
    {"return", "Enter"},
    {"enter", "Enter"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"volumeup", "VolumeUp"},
    {"volumedown", "VolumeDown"},
    {"volumemute", "VolumeMute"},
    {"medianexttrack", "MediaNextTrack"},
    {"mediaprevioustrack", "MediaPreviousTrack"},
    {"mediastop", "MediaStop"},
    {"mediaplaypause", "MediaPlayPause"},
    {"printscreen", "PrintScreen"},
    {"numdec", "NumDec"},
    {"numadd", "NumAdd"},
    {"numsub", "NumSub"},
    {"nummult", "NumMult"},
    {"numdiv", "NumDiv"},
}};

std::vector<std::string_view> splitParts(std::string_view text) {
  // Splitting a lone plus would give two empty parts instead of the key.
  if (text == "+") return {"+"};
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
  // A plus key at the end leaves two empty parts: "Ctrl++" splits into "Ctrl", "" and "", which
  // become "Ctrl" and "+". For "++" an empty part remains in front, and Parse rejects it.
  if (text.ends_with("++") && parts.size() >= 2) {
    parts.resize(parts.size() - 2);
    parts.push_back("+");
  }
  return parts;
}

std::optional<Modifiers> modifier(std::string_view part, std::string_view platform) {
  std::string p = base::ASCIILower(part);
  if (p == "cmd" || p == "command" || p == "meta" || p == "super" || p == "win") return Meta;
  if (p == "ctrl" || p == "control") return Ctrl;
  if (p == "alt" || p == "altgr" || p == "option") return Alt;
  if (p == "shift") return Shift;
  if (p == "cmdorctrl" || p == "commandorcontrol") return platform == "darwin" ? Meta : Ctrl;
  return std::nullopt;
}

base::Result<std::string> parseKey(std::string_view part) {
  auto first = base::DecodeRune(part);
  // A part that is exactly one character is the key itself. This comes before the function keys,
  // so "f" is a letter, and lower-casing makes "A" and "a" equal without implying Shift.
  if (static_cast<size_t>(first.size) == part.size() && !part.empty()) {
    return base::EncodeRune(base::ToLower(first.rune));
  }
  std::string lower = base::ASCIILower(part);
  for (const auto& [written, name] : namedKeys) {
    if (lower == written) return std::string(name);
  }
  // The first digit must be 1 to 9, which rules out "F0" and "F05", and the length limit keeps n
  // to two digits. "F25" gets through here but fails the range below.
  if (lower.size() >= 2 && lower[0] == 'f' && lower[1] >= '1' && lower[1] <= '9' &&
      lower.size() <= 3) {
    int n = 0;
    bool digits = true;
    for (size_t i = 1; i < lower.size(); ++i) {
      if (lower[i] < '0' || lower[i] > '9') digits = false;
      n = n * 10 + (lower[i] - '0');
    }
    if (digits && n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  if (lower.size() == 4 && lower.starts_with("num") && lower[3] >= '0' && lower[3] <= '9') {
    return std::string("Num") + lower[3];
  }
  return base::Fail(base::Errorf("unknown key {}", base::Quote(part)));
}

}  // namespace

base::Result<Accelerator> Parse(std::string_view text, std::string_view platform) {
  if (base::TrimSpace(text).empty()) return base::Fail(base::NewError("accelerator: empty accelerator"));
  std::vector<std::string_view> parts = splitParts(text);
  for (auto& p : parts) {
    // Trimming after the split allows "Ctrl + S", while a part of nothing but spaces becomes empty
    // and is an error.
    p = base::TrimSpace(p);
    if (p.empty()) {
      return base::Fail(base::Errorf("accelerator: invalid accelerator {}", base::Quote(text)));
    }
  }
  Accelerator acc;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto bit = modifier(parts[i], platform);
    if (!bit) {
      return base::Fail(base::Errorf("accelerator: unknown modifier {} in {}",
                                     base::Quote(parts[i]), base::Quote(text)));
    }
    // Bits are combined with OR, so a repeated modifier counts once.
    acc.Modifiers |= *bit;
  }
  auto key = parseKey(parts.back());
  if (!key) {
    // The message is extended with the full text, while the key error stays available as the
    // cause.
    return base::Fail(base::WrapWhole(
        key.error(), fmt::format("accelerator: {} in {}", key.error().Message(), base::Quote(text))));
  }
  acc.Key = std::move(*key);
  return acc;
}

}  // namespace vexo::accelerator
