/*
 * Turns colour strings into 8-bit RGBA values. ParseBackground splits a light-dark pair at a comma
 * outside parentheses and hands both halves, or the whole text when there is no pair, to
 * ParseColor. That function reads hex digits itself and passes the fields of the functional form
 * to ColorComponent for scaling and clamping. Bad input comes back as a failed Result whose
 * message quotes the text, and no state is kept between calls.
 */
#include "vexo/internal/platform/color.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "vexo/base/strings.h"
#include "vexo/base/format.h"

namespace vexo::platform {
namespace {

// Takes lower-case digits only and gives -1 for the rest, so ParseColor must lower-case its text
// first.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

base::Error invalid(std::string_view text) {
  return base::Errorf("vexo: invalid color {}", base::Quote(text));
}

}  // namespace

base::Result<uint8_t> ColorComponent(std::string_view text, bool alpha) {
  bool percent = text.ends_with('%');
  if (percent) text.remove_suffix(1);
  std::string_view num = text;
  // from_chars reads a minus sign but no plus, so one plus is dropped here; "+-5" keeps its plus
  // and fails.
  if (num.starts_with('+') && !num.starts_with("+-")) num.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
  if (num.empty() || ec == std::errc::invalid_argument || end != num.data() + num.size() ||
      std::isnan(v)) {
    return base::Fail(base::Errorf("vexo: invalid number {}", base::Quote(text)));
  }
  if (ec == std::errc::result_out_of_range) v = num.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
  if (percent) {
    // A percentage scales the same way for colour and alpha: 25% gives 63.75, which rounds to 64.
    v = v * 255 / 100;
  } else if (alpha) {
    v *= 255;
  }
  // Clamping must come before the cast, because converting a double outside the target's range is
  // undefined. Halves round up here: 127.5 gives 128.
  v = std::round(std::fmin(255.0, std::fmax(0.0, v)));
  return static_cast<uint8_t>(v);
}

base::Result<Color> ParseColor(std::string_view input) {
  std::string text = base::ASCIILower(base::TrimSpace(input));
  if (text == "transparent") return Color{};
  if (text.starts_with('#')) {
    std::string d = text.substr(1);
    if (d.size() == 3 || d.size() == 4) {
      std::string twice;
      // Doubling turns "0008" into "00000088", so the short alpha digit 8 becomes 0x88, or 136.
      for (char c : d) twice += {c, c};
      d = twice;
    }
    if (d.size() == 6) d += "ff";
    if (d.size() != 8) return base::Fail(invalid(text));
    uint32_t v = 0;
    for (char c : d) {
      int h = hexDigit(c);
      if (h < 0) return base::Fail(invalid(text));
      v = v << 4 | static_cast<uint32_t>(h);
    }
    return Color{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  }
  if (text.starts_with("rgb")) {
    size_t open = text.find('('), close = text.rfind(')');
    // With close before open the length below would wrap around, as for "rgb)1,2,3(".
    if (open == std::string::npos || close == std::string::npos || close < open) {
      return base::Fail(invalid(text));
    }
    std::vector<std::string_view> fields;
    std::string_view args = std::string_view(text).substr(open + 1, close - open - 1);
    size_t start = 0;
    // Runs one step past the end to store the last field. Empty stretches are skipped, so the
    // comma and space in "255, 0" separate only once.
    for (size_t i = 0; i <= args.size(); ++i) {
      if (i == args.size() || args[i] == ',' || args[i] == ' ' || args[i] == '/') {
        if (i > start) fields.push_back(args.substr(start, i - start));
        start = i + 1;
      }
    }
    if (fields.size() != 3 && fields.size() != 4) return base::Fail(invalid(text));
    uint8_t c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < fields.size(); ++i) {
      auto v = ColorComponent(fields[i], i == 3);
      if (!v) return base::Fail(invalid(text));
      c[i] = *v;
    }
    return Color{c[0], c[1], c[2], c[3]};
  }
  return base::Fail(invalid(text));
}

base::Result<LightDark> ParseBackground(std::string_view input) {
  std::string text = base::ASCIILower(base::TrimSpace(input));
  constexpr std::string_view prefix = "light-dark(";
  if (text.starts_with(prefix)) {
    if (text.size() > prefix.size() && text.ends_with(')')) {
      std::string_view inside =
          std::string_view(text).substr(prefix.size(), text.size() - prefix.size() - 1);
      int depth = 0;
      for (size_t i = 0; i < inside.size(); ++i) {
        char c = inside[i];
        if (c == '(') ++depth;
        if (c == ')') --depth;
        // Commas inside a nested rgb(…) have depth 1 and are passed over. If either half fails to
        // parse, the search goes on to the next outer comma.
        if (c != ',' || depth != 0) continue;
        auto light = ParseColor(inside.substr(0, i));
        auto dark = ParseColor(inside.substr(i + 1));
        if (light && dark) return LightDark{*light, *dark};
      }
    }
    // Quotes the input as given, with its case and spaces, unlike the errors of ParseColor.
    return base::Fail(invalid(input));
  }
  auto c = ParseColor(text);
  if (!c) return base::Fail(c.error());
  return LightDark{*c, *c};
}

}  // namespace vexo::platform
