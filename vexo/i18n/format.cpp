// Writing a parsed message for one locale and one set of named arguments.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include <algorithm>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/i18n/message.h"
#include "vexo/i18n/internal.h"
#include "vexo/i18n/pseudo.h"

namespace vexo::i18n {

using namespace detail;
namespace {

// A number as plain decimal text. With exact set, the digits were given by the caller as text or
// operands, and their trailing zeros count: "1.50" is shown with two fraction digits.
struct number {
  std::string digits;
  bool exact = false;
};

// Takes one optional minus and needs digits on both sides of a point, so "-1.50" passes while "",
// ".5", "1.", "+1" and "1e3" fail.
bool isDecimal(std::string_view s) {
  if (s.starts_with('-')) s.remove_prefix(1);
  size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  auto allDigits = [](std::string_view d) {
    if (d.empty()) return false;
    for (char c : d) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (!allDigits(whole)) return false;
  return dot == std::string_view::npos || allDigits(s.substr(dot + 1));
}

// Trims by rune from both ends, since a space may take several bytes. The result is a view into
// the argument's storage.
std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    auto r = base::DecodeRune(s);
    if (!base::IsSpace(r.rune)) break;
    s.remove_prefix(r.size);
  }
  while (!s.empty()) {
    auto r = base::DecodeLastRune(s);
    if (!base::IsSpace(r.rune)) break;
    s.remove_suffix(r.size);
  }
  return s;
}

template <typename F>
std::optional<number> floatNumber(F v) {
  // NaN and infinities have no digits; callers fall back to nonFinite for them.
  if (std::isnan(v) || std::isinf(v)) return std::nullopt;
  char buf[400];
  // Writes the shortest digits that read back as the same F, without an exponent. Staying in F
  // matters: 0.1f gives "0.1", not the longer digits it would have as a double. The buffer has
  // room for the 309 whole digits of the largest double.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (res.ec != std::errc()) return std::nullopt;
  return number{std::string(buf, res.ptr), false};
}

// Gives no number for booleans, times, printables, empty values and text that is not a plain
// decimal, which leaves the caller to treat them as text.
std::optional<number> toNumber(const Value& v) {
  return std::visit(
      [](const auto& x) -> std::optional<number> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>) {
          return number{std::to_string(x), false};
        } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
          return floatNumber(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          std::string_view s = trimSpace(x);
          if (!isDecimal(s)) return std::nullopt;
          return number{std::string(s), true};
        } else if constexpr (std::is_same_v<T, Operands>) {
          constexpr uint64_t kE18 = 1'000'000'000'000'000'000ULL;
          uint64_t i = x.I >= kE18 ? x.I - kE18 : x.I;
          std::string d = std::to_string(i);
          if (x.V > 0) {
            std::string f = std::to_string(x.F % kE18);
            // Restores the leading zeros an integer cannot hold: with I 1, V 2 and F 5 the text is
            // "1.05", where unpadded it would read "1.5".
            if (static_cast<int>(f.size()) < x.V) f.insert(0, x.V - f.size(), '0');
            d += "." + f;
          }
          return number{std::move(d), true};
        } else {
          return std::nullopt;
        }
      },
      v.data());
}

std::optional<std::string> printableText(const Value& v) {
  auto* p = std::get_if<std::shared_ptr<const Printable>>(&v.data());
  // A null pointer counts as no printable at all, while a printable with neither text ends as the
  // empty string, so callers stop there.
  if (!p || !*p) return std::nullopt;
  if (auto e = (*p)->ErrorText()) return e;
  if (auto t = (*p)->Text()) return t;
  return std::string();
}

// Reads the style as space-separated tokens after "::", or else as a single token. Tokens it does
// not know are ignored, so an empty style leaves the defaults in place.
std::string formatNumber(std::string_view locale, const number& n, std::string_view style) {
  std::vector<std::string_view> tokens;
  if (style.starts_with("::")) {
    std::string_view rest = style.substr(2);
    while (!rest.empty()) {
      auto r = base::DecodeRune(rest);
      if (base::IsSpace(r.rune)) {
        rest.remove_prefix(r.size);
        continue;
      }
      size_t end = 0;
      while (end < rest.size()) {
        auto q = base::DecodeRune(rest.substr(end));
        if (base::IsSpace(q.rune)) break;
        end += q.size;
      }
      tokens.push_back(rest.substr(0, end));
      rest.remove_prefix(end);
    }
  } else {
    tokens.push_back(style);
  }
  messageNumberStyle o;
  bool fraction = false;
  for (std::string_view t : tokens) {
    if (t == "integer" || t == "precision-integer") {
      o.Integer = o.HalfEven = true;
    } else if (t == "percent") {
      o.Percent = o.HalfEven = true;
    } else if (t == "group-off") {
      o.NoGrouping = true;
    } else if (t.size() > 1 && t[0] == '.' &&
               t.find_first_not_of("0#", 1) == std::string_view::npos) {
      // Zeros are required digits and the whole run is the limit: ".00#" means at least 2 and at
      // most 3.
      o.MinFractionDigits = static_cast<int>(std::count(t.begin(), t.end(), '0'));
      o.MaxFractionDigits = static_cast<int>(t.size() - 1);
      fraction = true;
    }
  }
  // A style that sets the precision wins over the digits as given. Without one, "1.50" keeps
  // exactly two fraction digits, up to a cap of 100.
  if (n.exact && !fraction && !o.Integer && !o.Percent) {
    size_t dot = n.digits.find('.');
    int frac = dot == std::string::npos ? 0 : static_cast<int>(n.digits.size() - dot - 1);
    o.MinFractionDigits = o.MaxFractionDigits = std::min(frac, 100);
  }
  return formatMessageNumber(locale, n.digits, o);
}

std::string formatDate(std::string_view locale, const ZonedTime& t, std::string_view kind,
                       std::string_view style) {
  return formatMessageDate(locale, t, kind, style);
}

// The number minus the offset, in the form of the given digits.
std::string minus(const std::string& digits, int64_t offset) {
  // Returning early keeps the text untouched when there is nothing to subtract.
  if (offset == 0) return digits;
  if (digits.find('.') == std::string::npos) {
    int64_t n = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The bound keeps the subtraction inside int64: with offset 1 the smallest n let through is
    // the minimum plus 1. Whole numbers that do not fit, like fractions, go on to the double path.
    if (res.ec == std::errc() && res.ptr == digits.data() + digits.size() &&
        n >= std::numeric_limits<int64_t>::min() + offset) {
      return std::to_string(n - offset);
    }
  }
  double d = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), d);
  if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return digits;
  // The result keeps as many fraction digits as came in, so "3.50" minus 1 is "2.50".
  size_t dot = digits.find('.');
  int frac = dot == std::string::npos ? 0 : static_cast<int>(digits.size() - dot - 1);
  char buf[400];
  auto out = std::to_chars(buf, buf + sizeof buf, d - static_cast<double>(offset),
                           std::chars_format::fixed, frac);
  if (out.ec != std::errc()) return digits;
  return std::string(buf, out.ptr);
}

// Derives the plural operands from the absolute value. Exact digits are used as they stand, since
// "1" and "1.0" can fall into different categories. Others are first rounded to at most three
// fraction digits, ungrouped so that they parse again. Digits that do not parse count as zero
// operands.
Operands shownOperands(const number& n) {
  std::string_view d = n.digits;
  if (d.starts_with('-')) d.remove_prefix(1);
  if (n.exact) return parseOperands(d).value_or(Operands{});
  messageNumberStyle s;
  s.MaxFractionDigits = 3;
  s.NoGrouping = true;
  return parseOperands(plainNumber(d, s)).value_or(Operands{});
}

// What "#" stands for inside a plural case: num, already reduced by the offset, or else value, the
// argument that was not a number. With neither, as outside a plural, "#" adds an empty
// placeholder.
struct pluralContext {
  bool set = false;
  std::optional<number> num;
  const Value* value = nullptr;
};

// Walks the node tree and appends to one output string, with nodes, argument and plural calling
// each other for nested cases. It borrows the arguments and the pseudo method, so both must
// outlive it; a null pseudo method means plain output.
class formatter {
 public:
  formatter(std::string_view locale, std::string_view language, const Args& args,
            pseudoMethod* pseudo)
      : locale_(locale), language_(language), args_(args), pseudo_(pseudo) {}

  void nodes(const std::vector<node>& list, const pluralContext& ctx) {
    for (const node& n : list) {
      switch (n.kind) {
        case nodeKind::Text:
          // Literal text and inserted values take separate pseudo calls, so the method can tell
          // them apart.
          out_ += pseudo_ ? pseudo_->text(n.text) : n.text;
          break;
        case nodeKind::Pound: {
          std::string v;
          if (ctx.num) v = formatNumber(locale_, *ctx.num, "");
          else if (ctx.value) v = valueString(*ctx.value);
          placeholder(v);
          break;
        }
        default:
          argument(n, ctx);
      }
    }
  }

  // Moves the output out when there is no pseudo method, so call it once, after the last node.
  std::string finish() { return pseudo_ ? pseudo_->wrap(out_) : std::move(out_); }

 private:
  void placeholder(const std::string& v) { out_ += pseudo_ ? pseudo_->placeholder(v) : v; }

  std::string valueString(const Value& v) {
    if (auto t = std::get_if<ZonedTime>(&v.data())) return formatDate(locale_, *t, "datetime", "");
    // Text is returned before numbers are tried, so a string "1234" in a simple placeholder stays
    // as typed; only a number placeholder parses and formats it.
    if (auto s = std::get_if<std::string>(&v.data())) return *s;
    if (auto b = std::get_if<bool>(&v.data())) return *b ? "true" : "false";
    if (std::holds_alternative<std::monostate>(v.data())) return "";
    if (auto p = printableText(v)) return *p;
    if (auto n = toNumber(v)) return formatNumber(locale_, *n, "");
    return nonFinite(v);
  }

  static std::string nonFinite(const Value& v) {
    double d = 0;
    if (auto f = std::get_if<float>(&v.data())) d = *f;
    else if (auto g = std::get_if<double>(&v.data())) d = *g;
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Inf" : "+Inf";
    return "";
  }

  // Uses raw digits instead of localized ones, so case keys work in every locale: 1234 selects
  // "1234", never "1,234".
  static std::string selectKey(const Value& v) {
    if (auto b = std::get_if<bool>(&v.data())) return *b ? "true" : "false";
    if (auto s = std::get_if<std::string>(&v.data())) return *s;
    if (auto p = printableText(v)) return *p;
    if (auto n = toNumber(v)) return n->digits;
    if (auto t = std::get_if<ZonedTime>(&v.data())) return formatTime(*t);
    return nonFinite(v);
  }

  static const msgCase* caseNamed(const node& n, std::string_view key) {
    for (const msgCase& c : n.cases) {
      if (c.key == key) return &c;
    }
    return nullptr;
  }

  void argument(const node& n, const pluralContext& ctx) {
    auto it = args_.find(n.text);
    if (it == args_.end()) {
      // A missing argument stays visible as its name in braces, and bypasses the pseudo method.
      out_ += '{';
      out_ += n.text;
      out_ += '}';
      return;
    }
    const Value& v = it->second;
    switch (n.kind) {
      case nodeKind::Simple:
        placeholder(valueString(v));
        return;
      case nodeKind::Number:
        if (auto num = toNumber(v)) placeholder(formatNumber(locale_, *num, n.style));
        else placeholder(valueString(v));
        return;
      case nodeKind::Date:
      case nodeKind::Time:
        if (auto t = std::get_if<ZonedTime>(&v.data())) {
          placeholder(formatDate(locale_, *t, n.kind == nodeKind::Time ? "time" : "date", n.style));
        } else {
          placeholder(valueString(v));
        }
        return;
      case nodeKind::Select: {
        const msgCase* c = caseNamed(n, selectKey(v));
        if (!c) c = caseNamed(n, "other");
        // The context is handed on, so "#" in a select nested in a plural still shows the plural's
        // number. With no match and no "other" case, nothing is written.
        if (c) nodes(c->nodes, ctx);
        return;
      }
      default:
        plural(n, v);
    }
  }

  void plural(const node& n, const Value& v) {
    auto num = toNumber(v);
    if (!num) {
      pluralContext ctx{true, std::nullopt, &v};
      if (const msgCase* c = caseNamed(n, "other")) nodes(c->nodes, ctx);
      return;
    }
    const msgCase* chosen = nullptr;
    // Explicit cases such as "=1" come first and are compared with the value before the offset.
    // Negative numbers skip them, and go by category alone.
    if (!num->digits.starts_with('-')) {
      if (auto ops = parseOperands(num->digits)) {
        for (const msgCase& c : n.cases) {
          if (c.key.starts_with('=') && c.exact.I == ops->I && c.exact.W == ops->W &&
              c.exact.T == ops->T) {
            chosen = &c;
            break;
          }
        }
      }
    }
    // Both "#" and the category use the reduced number: with offset 1, a value of 3 shows 2 and
    // takes the category of 2.
    number shown{minus(num->digits, n.offset), num->exact};
    if (!chosen) {
      Operands o = shownOperands(shown);
      Plural p = n.kind == nodeKind::Plural ? PluralCategory(language_, o)
                                            : OrdinalCategory(language_, o);
      chosen = caseNamed(n, String(p));
      if (!chosen) chosen = caseNamed(n, "other");
    }
    if (chosen) nodes(chosen->nodes, pluralContext{true, shown, nullptr});
  }

  std::string locale_;
  std::string language_;
  const Args& args_;
  pseudoMethod* pseudo_;
  std::string out_;
};

}  // namespace

std::string Message::Format(std::string_view locale, const i18n::Args& args) const {
  return format(locale, IsPseudo(locale) ? std::string_view("en") : locale, args);
}

std::string Message::format(std::string_view locale, std::string_view language,
                            const i18n::Args& args) const {
  std::unique_ptr<pseudoMethod> pseudo = pseudoFor(locale);
  // From here on a pseudo locale formats numbers and dates in the language too. The pseudo method
  // had to be looked up first, under the original name.
  if (pseudo) locale = language;
  formatter f(locale, language, args, pseudo.get());
  f.nodes(nodes, pluralContext{});
  return f.finish();
}

}  // namespace vexo::i18n
