// Interface texts in the language of the window being built. The application's catalogs are
// built into the program and looked up by their source text (English, a few Simplified
// Chinese); a missing translation gives the source text. Texts that take values are filled by
// a small formatter of our own: a translation is never used as a printf or fmt format string,
// and a value too few or too many shows as a marker in the text, never as an error.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/i18n/date.h"

namespace vexo::ui {
class Context;
}

namespace plenith::locale {

// The translation of text into the language tag; the text itself when the tag is empty or no
// catalog of the tag or its fallbacks has it. The stored text as written, not formatted.
std::string In(std::string_view tag, std::string_view text);
// In with the language the application shows once it is ready; before that, the text itself.
std::string Text(std::string_view text);
// The catalogs' languages: the source "en" first, then the others sorted.
std::vector<std::string> Languages();

// The text in the language of the window whose frame is being built; outside a frame build
// (a click handler, a closed window) the text itself. Without a context, Text.
std::string tr(std::string_view text);
std::string tr(const vexo::ui::Context& c, std::string_view text);
// A text handed on to be translated where it is shown (a row's title, a menu choice): the text
// itself, marked so that the catalogs' check finds it as it finds the texts given to tr.
constexpr const char* trNoop(const char* text) { return text; }

// A value for trf: an integer, a floating-point number or a text (held by reference, so it
// must outlive the call, as the arguments of one call do).
class Value {
 public:
  enum class Kind : uint8_t { Int, Uint, Float, Text };

  template <std::signed_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, signed char>)
  Value(T v) : kind_(Kind::Int), i_(v) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, unsigned char> &&
             !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>)
  Value(T v) : kind_(Kind::Uint), u_(v) {}
  template <std::floating_point T>
  Value(T v) : kind_(Kind::Float), f_(double(v)) {}
  Value(std::string_view s) : kind_(Kind::Text), s_(s) {}
  Value(const char* s) : kind_(Kind::Text), s_(s) {}
  Value(const std::string& s) : kind_(Kind::Text), s_(s) {}

  Kind kind() const { return kind_; }
  int64_t Int() const { return i_; }
  uint64_t Uint() const { return u_; }
  double Float() const { return f_; }
  std::string_view Text() const { return s_; }

 private:
  Kind kind_;
  union {
    int64_t i_;
    uint64_t u_;
    double f_;
  };
  std::string_view s_;
};

// The format filled with the values: "%s" a text, "%d" an integer, "%.0f" (any precision up to
// 99, 6 without one) a number, "%v" any value in its plain form, "%%" a percent sign, and
// "%[2]s" and the like the value of that position (from 1); a verb without a position takes
// the value after the previous one. Mismatches show as markers: "%!d(MISSING)" for a value too
// few, "%!(EXTRA int=3)" for values never used, "%!d(string=x)" for a value of another kind,
// "%!d(BADINDEX)", "%!(BADPREC)" and "%!(NOVERB)" for malformed verbs.
std::string Fill(std::string_view format, const Value* values, size_t count);

// tr of the format, filled with the values by Fill.
template <typename... V>
std::string trf(std::string_view format, const V&... values) {
  const std::array<Value, sizeof...(V)> vs{Value(values)...};
  return Fill(tr(format), vs.data(), vs.size());
}
template <typename... V>
std::string trf(const vexo::ui::Context& c, std::string_view format, const V&... values) {
  const std::array<Value, sizeof...(V)> vs{Value(values)...};
  return Fill(tr(c, format), vs.data(), vs.size());
}

// The time in the window's language and regional settings by a CLDR skeleton ("yMdjms",
// "EEEE", "MMMd", "yMMMd", "jm"); without a language (no context, outside a frame) the time by
// the fixed layout, which takes %Y %m %d %e %H %M %S %A %a %B %b and %% in English.
std::string localDate(const vexo::i18n::ZonedTime& t, std::string_view skeleton,
                      std::string_view layout);
std::string localDate(const vexo::ui::Context& c, const vexo::i18n::ZonedTime& t,
                      std::string_view skeleton, std::string_view layout);

}  // namespace plenith::locale
