/*
 * Formats floats in exponent, plain or general layout and parses floats and integers. For most
 * layouts the fmt library supplies correctly rounded digits, which are taken apart into a Decimal
 * and laid out again by appendE or appendF. Parsing a float tries an exact division first and
 * falls back to from_chars for what that cannot settle. Parse failures carry ErrSyntax or ErrRange
 * as their cause, with the function's name and the input in the message.
 */
#include "vexo/base/strconv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "vexo/base/format.h"

namespace vexo::base {

const Error& ErrSyntax() {
  // The local static is set up on the first call, under the language's own locking, and later
  // calls return the same object.
  static const Error& err = NewSentinel("invalid syntax");
  return err;
}

const Error& ErrRange() {
  static const Error& err = NewSentinel("value out of range");
  return err;
}

namespace {

// A decimal 0.d1d2d3… × 10^dp with no leading or trailing zero digits; zero has no digits.
struct Decimal {
  std::string d;
  // 12.5 is d "125" with dp 2; 0.001 is d "1" with dp -2.
  int dp = 0;
  int nd() const { return static_cast<int>(d.size()); }
};

// Reads the digits of fmt's output ("-1.25e+07", "0.001", "123") into a Decimal.
Decimal decimalOf(std::string_view text) {
  Decimal dec;
  int intDigits = 0;
  bool seenPoint = false;
  size_t i = 0;
  if (i < text.size() && text[i] == '-') i++;
  for (; i < text.size() && text[i] != 'e'; i++) {
    if (text[i] == '.') {
      seenPoint = true;
      continue;
    }
    dec.d.push_back(text[i]);
    if (!seenPoint) intDigits++;
  }
  int exp = 0;
  if (i < text.size()) {
    std::string_view e = text.substr(i + 1);
    // from_chars does not accept a leading plus.
    if (!e.empty() && e[0] == '+') e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), exp);
  }
  size_t lead = dec.d.find_first_not_of('0');
  if (lead == std::string::npos) return Decimal{};
  dec.d.erase(0, lead);
  dec.d.erase(dec.d.find_last_not_of('0') + 1);
  // Each leading zero removed moves the point one place. "0.001" has one integer digit and three
  // leading zeros, so dp is 1 - 3 = -2; "1.25e+07" gives 1 - 0 + 7 = 8.
  dec.dp = intDigits - static_cast<int>(lead) + exp;
  return dec;
}

// The shortest digits that read back as v at bitSize bits.
Decimal shortestDecimal(double v, int bitSize) {
  char buf[64];
  // The cast makes fmt look for the fewest digits that identify the float: 0.1f gives "0.1", where
  // the same value as a double needs "0.10000000149011612".
  auto end = bitSize == 32 ? fmt::format_to(buf, "{}", static_cast<float>(v))
                           : fmt::format_to(buf, "{}", v);
  return decimalOf(std::string_view(buf, static_cast<size_t>(end - buf)));
}

// v rounded to digits significant digits (at least one).
Decimal roundedDecimal(double v, int digits) {
  // The e form has one digit before the point, so the precision is one less than the digits
  // wanted.
  std::string text = fmt::format("{:.{}e}", v, std::max(digits, 1) - 1);
  return decimalOf(text);
}

// Writes one digit, then prec more, padding with zeros when dec runs out. It does not round, so
// dec must already be rounded to the wanted length.
void appendE(std::string& out, bool neg, const Decimal& dec, int prec, char fmt) {
  if (neg) out.push_back('-');
  out.push_back(dec.nd() == 0 ? '0' : dec.d[0]);
  if (prec > 0) {
    out.push_back('.');
    int i = 1;
    int m = std::min(dec.nd(), prec + 1);
    if (i < m) {
      out.append(dec.d, static_cast<size_t>(i), static_cast<size_t>(m - i));
      i = m;
    }
    for (; i <= prec; i++) out.push_back('0');
  }
  out.push_back(fmt);
  // Decimal puts the point before the first digit and this layout puts it after, hence the minus
  // one. Zero has no digits and gets exponent 0.
  int exp = dec.nd() == 0 ? 0 : dec.dp - 1;
  if (exp < 0) {
    out.push_back('-');
    exp = -exp;
  } else {
    out.push_back('+');
  }
  if (exp < 10) out.push_back('0');
  fmt::format_to(std::back_inserter(out), "{}", exp);
}

void appendF(std::string& out, bool neg, const Decimal& dec, int prec) {
  if (neg) out.push_back('-');
  if (dec.dp > 0) {
    int m = std::min(dec.nd(), dec.dp);
    out.append(dec.d, 0, static_cast<size_t>(m));
    // Places between the last digit and the point are zeros: d "12" with dp 5 prints 12000.
    out.append(static_cast<size_t>(dec.dp - m), '0');
  } else {
    out.push_back('0');
  }
  if (prec > 0) {
    out.push_back('.');
    for (int i = 1; i <= prec; i++) {
      // j is the index in d of the i-th digit after the point. For 0.001 dp is -2, so j runs -2,
      // -1, 0 and yields "001".
      int j = dec.dp + i - 1;
      out.push_back(j >= 0 && j < dec.nd() ? dec.d[static_cast<size_t>(j)] : '0');
    }
  }
}

// Folds a alone, so b must be given in lower case.
bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A short decimal ("-4012.35") without its sign, by ExactQuotient.
std::optional<double> shortDecimal(std::string_view body, int bitSize) {
  uint64_t m = 0;
  size_t i = 0;
  for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) {
    m = m * 10 + static_cast<uint64_t>(body[i] - '0');
  }
  size_t digits = i, frac = 0;
  if (digits == 0) return std::nullopt;
  if (i < body.size()) {
    if (body[i] != '.') return std::nullopt;
    const size_t point = ++i;
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) {
      m = m * 10 + static_cast<uint64_t>(body[i] - '0');
    }
    frac = i - point;
    digits += frac;
    if (frac == 0 || i != body.size()) return std::nullopt;
  }
  // Nineteen nines still fit in 64 bits, while twenty digits may not. Leading zeros count too,
  // which merely sends such text down the slower path.
  if (digits > 19) return std::nullopt;  // m may have wrapped
  return ExactQuotient(m, frac, bitSize);
}

// Whether the magnitude of a well-formed decimal literal is below one, so that a range error
// from the conversion means underflow rather than overflow.
bool belowOne(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) i++;
  int64_t pos = 0;  // position of the first non-zero digit relative to the point
  bool seenPoint = false, found = false;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; i++) {
    if (s[i] == '.') {
      seenPoint = true;
      continue;
    }
    if (!found) {
      if (s[i] != '0') {
        found = true;
        if (!seenPoint) pos++;
      } else if (seenPoint) {
        pos--;
      }
    } else if (!seenPoint) {
      pos++;
    }
  }
  if (!found) return true;
  int64_t exp = 0;
  if (i < s.size()) {
    std::string_view e = s.substr(i + 1);
    bool negExp = !e.empty() && e[0] == '-';
    if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
    // The cap keeps a very long exponent from overflowing; its sign still decides the outcome.
    for (char c : e) exp = std::min<int64_t>(exp * 10 + (c - '0'), int64_t{1} << 40);
    if (negExp) exp = -exp;
  }
  // The value is 0.d1d2… × 10^(pos + exp), so it is below one exactly when that power is not
  // positive. "0.001e2" has pos -2 and exp 2, and 0.1 is below one.
  return pos + exp <= 0;
}

// Callers pass the whole input as s, not the part left after the sign, so the message shows what
// was given.
Error parseError(std::string_view fn, std::string_view s, const Error& cause) {
  return WrapWhole(cause, fmt::format("strconv: {}: parsing {}: {}", fn, Quote(s), cause.Message()));
}

}  // namespace

void AppendFloat(std::string& out, double v, char fmt, int prec, int bitSize) {
  // Narrowing first makes the fixed-precision branches round the float's value too, not the double
  // it came from.
  if (bitSize == 32) v = static_cast<float>(v);
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "+Inf" : "-Inf";
    return;
  }
  // signbit also sees negative zero, which a comparison with 0 would miss; it prints as "-0".
  bool neg = std::signbit(v);
  double a = std::fabs(v);
  if (prec < 0) {
    Decimal dec = shortestDecimal(a, bitSize);
    switch (fmt) {
      case 'e':
      case 'E':
        appendE(out, neg, dec, std::max(dec.nd() - 1, 0), fmt);
        return;
      case 'f':
        // 12.5 has three digits with dp 2, so one decimal is needed; 1000 has one digit with dp 4,
        // and max stops at none.
        appendF(out, neg, dec, std::max(dec.nd() - dec.dp, 0));
        return;
      default: {
        int exp = dec.dp - 1;
        // With shortest digits the general layout changes at a fixed exponent: 100000 stays plain
        // and 1000000 becomes 1e+06.
        if (dec.nd() != 0 && (exp < -4 || exp >= 6)) {
          appendE(out, neg, dec, std::max(dec.nd() - 1, 0), fmt == 'G' ? 'E' : 'e');
        } else {
          appendF(out, neg, dec, std::max(dec.nd() - dec.dp, 0));
        }
        return;
      }
    }
  }
  switch (fmt) {
    case 'e':
    case 'E':
      appendE(out, neg, roundedDecimal(a, prec + 1), prec, fmt);
      return;
    case 'f':
      if (neg) out.push_back('-');
      // A name before :: is looked up among namespaces and types, so this reaches the library
      // despite the char parameter called fmt.
      fmt::format_to(std::back_inserter(out), "{:.{}f}", a, prec);
      return;
    default: {
      if (prec == 0) prec = 1;
      Decimal dec = roundedDecimal(a, prec);
      int eprec = prec;
      // Trailing zeros are already gone, so the limit shrinks to the digits left, unless the
      // integer part itself needs zeros. With prec 10, 100000 has one digit but dp 6; the limit
      // stays 10 and the number prints in full.
      if (eprec > dec.nd() && dec.nd() >= dec.dp) eprec = dec.nd();
      int exp = dec.dp - 1;
      if (dec.nd() != 0 && (exp < -4 || exp >= eprec)) {
        appendE(out, neg, dec, std::min(prec, dec.nd()) - 1, fmt == 'G' ? 'E' : 'e');
      } else {
        // Drops padding zeros: 12.5 at prec 10 has three digits and dp 2, so one decimal is
        // written.
        if (prec > dec.dp) prec = dec.nd();
        appendF(out, neg, dec, std::max(prec - dec.dp, 0));
      }
      return;
    }
  }
}

std::string FormatFloat(double v, char fmt, int prec, int bitSize) {
  std::string out;
  AppendFloat(out, v, fmt, prec, bitSize);
  return out;
}

void AppendJSONFloat(std::string& out, double v, int bitSize) {
  if (bitSize == 32) v = static_cast<float>(v);
  double a = std::fabs(v);
  bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
  // The limits are compared as floats because 1e-6f, widened to double, lies just below 1e-6 and
  // would wrongly get an exponent.
  if (bitSize == 32) {
    float f = static_cast<float>(a);
    exponent = f != 0 && (f < 1e-6f || f >= 1e21f);
  }
  size_t start = out.size();
  AppendFloat(out, v, exponent ? 'e' : 'f', -1, bitSize);
  // "1e-07" becomes "1e-7"; positive exponents keep their sign.
  size_t n = out.size() - start;
  // The check on n keeps the test within the text just added, as out may already hold other
  // output.
  if (exponent && n >= 4 && out[out.size() - 4] == 'e' && out[out.size() - 3] == '-' &&
      out[out.size() - 2] == '0') {
    out[out.size() - 2] = out[out.size() - 1];
    out.pop_back();
  }
}

std::string FormatJSONFloat(double v, int bitSize) {
  std::string out;
  AppendJSONFloat(out, v, bitSize);
  return out;
}

Result<double> ParseFloat(std::string_view s, int bitSize) {
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  // The sign is applied after the conversion, so "-0" yields negative zero.
  if (auto v = shortDecimal(body, bitSize)) return neg ? -*v : *v;
  if (equalFoldASCII(body, "inf") || equalFoldASCII(body, "infinity")) {
    return neg ? -HUGE_VAL : HUGE_VAL;
  }
  if (equalFoldASCII(body, "nan")) return std::nan("");
  // Only digits, a point and an exponent: from_chars would also take "inf" and hex forms.
  bool digits = false;
  // Stops at the exponent; what follows it, and a second point, are left to the check that
  // from_chars used up the whole text.
  for (size_t i = 0; i < body.size(); i++) {
    char c = body[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == 'e' || c == 'E') {
      if (!digits) return Fail(parseError("ParseFloat", s, ErrSyntax()));
      break;
    } else if (c != '.') {
      return Fail(parseError("ParseFloat", s, ErrSyntax()));
    }
  }
  const char* first = body.data();
  const char* last = body.data() + body.size();
  double value = 0;
  std::from_chars_result r;
  // Converting straight to float rounds once; going through double could round twice and land on a
  // neighbouring float.
  if (bitSize == 32) {
    float f = 0;
    r = std::from_chars(first, last, f, std::chars_format::general);
    value = f;
  } else {
    r = std::from_chars(first, last, value, std::chars_format::general);
  }
  if (r.ec == std::errc::invalid_argument || r.ptr != last) {
    return Fail(parseError("ParseFloat", s, ErrSyntax()));
  }
  // from_chars reports overflow and underflow alike. Too small a magnitude reads as zero, too
  // large a one is an error. The syntax check above has to come first, since belowOne expects a
  // well-formed literal.
  if (r.ec == std::errc::result_out_of_range) {
    if (!belowOne(body)) return Fail(parseError("ParseFloat", s, ErrRange()));
    value = 0;
  }
  return neg ? -value : value;
}

// When mantissa and power of ten are both exactly representable, the single division rounds once
// and gives the nearest value: 12.5 is 125 / 10. Anything else returns nothing.
std::optional<double> ExactQuotient(uint64_t mantissa, size_t fracDigits, int bitSize) {
  if (bitSize == 32) {
    static constexpr float tens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (mantissa > (uint64_t{1} << 24) || fracDigits >= std::size(tens)) return std::nullopt;
    return static_cast<float>(mantissa) / tens[fracDigits];
  }
  static constexpr double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Integers up to 2^53 and powers of ten up to 10^22 are exact in a double; for a float the
  // bounds are 2^24 and 10^10.
  if (mantissa > (uint64_t{1} << 53) || fracDigits >= std::size(tens)) return std::nullopt;
  return static_cast<double>(mantissa) / tens[fracDigits];
}

Result<int64_t> ParseInt(std::string_view s) {
  std::string_view body = s;
  // from_chars handles a minus for signed types but refuses a plus.
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  if (body.empty() || body == "-") return Fail(parseError("ParseInt", s, ErrSyntax()));
  int64_t v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v, 10);
  // Syntax is judged before range, so a number that is too large and also has trailing letters
  // counts as bad syntax.
  if (r.ec == std::errc::invalid_argument || r.ptr != body.data() + body.size()) {
    return Fail(parseError("ParseInt", s, ErrSyntax()));
  }
  if (r.ec == std::errc::result_out_of_range) return Fail(parseError("ParseInt", s, ErrRange()));
  return v;
}

Result<uint64_t> ParseUint(std::string_view s) {
  std::string_view body = s;
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  // A minus is refused whatever follows, so "-0" is a syntax error here although ParseInt reads it
  // as 0.
  if (body.empty() || body[0] == '-') return Fail(parseError("ParseUint", s, ErrSyntax()));
  uint64_t v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v, 10);
  if (r.ec == std::errc::invalid_argument || r.ptr != body.data() + body.size()) {
    return Fail(parseError("ParseUint", s, ErrSyntax()));
  }
  if (r.ec == std::errc::result_out_of_range) return Fail(parseError("ParseUint", s, ErrRange()));
  return v;
}

}  // namespace vexo::base
