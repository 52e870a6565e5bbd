/*
 * Builds text from a format and an array of values. The scanner cuts the format into literal runs,
 * percent signs and verbs, resolving precisions and one-based positions as it goes; Fill writes
 * each piece and remembers which values were used. Mismatched verbs, bad indexes and leftover
 * values do not stop it but appear as "%!" markers within the result.
 */
#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "internal/locale/internal.h"
#include "internal/locale/locale.h"
#include "vexo/base/utf8.h"

namespace plenith::locale {
namespace detail {

// Longer precisions are refused: a translation should never blow a label up to pages of digits.
constexpr int kMaxPrecision = 99;

// Expects i_ on the '[' and returns the zero-based index, or -1 if malformed. Without a closing
// bracket just the '[' is skipped, so in "%[1d" the '1' becomes the verb and "d" is plain text.
int64_t scanner::position() {
  size_t close = f_.find(']', i_ + 1);
  if (close == std::string_view::npos) {
    ++i_;
    return -1;
  }
  std::string_view digits = f_.substr(i_ + 1, close - i_ - 1);
  i_ = close + 1;
  if (digits.empty() || digits.size() > 9) return -1;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n - 1;  // "[0]" gives -1: malformed
}

bool scanner::next(piece& p) {
  p = piece{};
  if (i_ >= f_.size()) return false;
  if (f_[i_] != '%') {
    size_t end = f_.find('%', i_);
    if (end == std::string_view::npos) end = f_.size();
    p.text = f_.substr(i_, end - i_);
    i_ = end;
    return true;
  }
  ++i_;
  // Only a '%' straight after the first makes a percent sign; after a position or precision it is
  // read as an ordinary verb.
  if (i_ < f_.size() && f_[i_] == '%') {
    ++i_;
    p.kind = piece::Kind::Percent;
    return true;
  }
  bool bad = false;
  // Called before and after the precision, so "%[2].1f" and "%.1[2]f" mean the same. One malformed
  // position spoils the verb even if the other is good.
  auto positionAt = [&] {
    if (i_ >= f_.size() || f_[i_] != '[') return;
    p.positioned = true;
    int64_t n = position();
    if (n < 0) bad = true;
    else arg_ = n;
  };
  positionAt();
  if (i_ < f_.size() && f_[i_] == '.') {
    ++i_;
    int prec = 0;
    while (i_ < f_.size() && f_[i_] >= '0' && f_[i_] <= '9') {
      // Digits past the limit are skipped but no longer added, so prec stays at most 999 and
      // cannot overflow. A '.' without digits means precision 0.
      if (prec <= kMaxPrecision) prec = prec * 10 + (f_[i_] - '0');
      ++i_;
    }
    if (prec > kMaxPrecision) p.badPrecision = true;
    else p.precision = prec;
  }
  positionAt();
  if (i_ >= f_.size()) {
    p.kind = piece::Kind::NoVerb;
    return true;
  }
  int size = vexo::base::DecodeRune(f_.substr(i_)).size;
  p.kind = piece::Kind::Verb;
  p.text = f_.substr(i_, size_t(size));
  i_ += size_t(size);
  p.arg = bad ? -1 : arg_;
  // A malformed position does not use up a value: "%[a]d %d" with 1 gives "%!d(BADINDEX) 1". After
  // "%[2]d", a plain verb takes the third value.
  if (!bad) ++arg_;
  return true;
}

}  // namespace detail

namespace {

const char* typeName(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Int: return "int";
    case Value::Kind::Uint: return "uint";
    case Value::Kind::Float: return "float";
    case Value::Kind::Text: return "string";
  }
  return "";
}

// A negative precision means none applies and yields the shortest digits that read back as the
// same number. NaN and the infinities ignore the precision.
void appendFloat(std::string& out, double d, int precision) {
  if (std::isnan(d)) out += "NaN";
  else if (std::isinf(d)) out += d > 0 ? "+Inf" : "-Inf";
  else if (precision < 0) fmt::format_to(std::back_inserter(out), "{}", d);
  else fmt::format_to(std::back_inserter(out), "{:.{}f}", d, precision);
}

void appendPlain(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Int: fmt::format_to(std::back_inserter(out), "{}", v.Int()); break;
    case Value::Kind::Uint: fmt::format_to(std::back_inserter(out), "{}", v.Uint()); break;
    case Value::Kind::Float: appendFloat(out, v.Float(), -1); break;
    case Value::Kind::Text: out += v.Text(); break;
  }
}

// The value for the verb; false when the verb does not take a value of its kind.
bool appendVerb(std::string& out, std::string_view verb, int precision, const Value& v) {
  Value::Kind k = v.kind();
  if (verb == "v") {
    if (k == Value::Kind::Float && precision >= 0) appendFloat(out, v.Float(), precision);
    else appendPlain(out, v);
    return true;
  }
  if (verb == "d" && (k == Value::Kind::Int || k == Value::Kind::Uint)) {
    appendPlain(out, v);
    return true;
  }
  if (verb == "s" && k == Value::Kind::Text) {
    out += v.Text();
    return true;
  }
  if (verb == "f" && k == Value::Kind::Float) {
    appendFloat(out, v.Float(), precision < 0 ? 6 : precision);
    return true;
  }
  return false;
}

void appendTyped(std::string& out, const Value& v) {
  out += typeName(v);
  out += '=';
  appendPlain(out, v);
}

}  // namespace

std::string Fill(std::string_view format, const Value* values, size_t count) {
  std::string out;
  out.reserve(format.size() + 8 * count);
  std::vector<bool> used(count);
  detail::scanner s(format);
  detail::piece p;
  while (s.next(p)) {
    switch (p.kind) {
      case detail::piece::Kind::Literal: out += p.text; continue;
      case detail::piece::Kind::Percent: out += '%'; continue;
      case detail::piece::Kind::NoVerb: out += "%!(NOVERB)"; continue;
      case detail::piece::Kind::Verb: break;
    }
    if (p.badPrecision) out += "%!(BADPREC)";
    // A plain verb that runs past the values is reported as MISSING, an explicit position past
    // them as BADINDEX.
    bool missing = p.arg >= 0 && size_t(p.arg) >= count;
    if (p.arg < 0 || (missing && p.positioned)) {
      out += "%!";
      out += p.text;
      out += "(BADINDEX)";
      continue;
    }
    if (missing) {
      out += "%!";
      out += p.text;
      out += "(MISSING)";
      continue;
    }
    const Value& v = values[p.arg];
    // Marked even if the verb then rejects the value, since the mismatch marker already shows it
    // and EXTRA would repeat it.
    used[size_t(p.arg)] = true;
    if (!appendVerb(out, p.text, p.precision, v)) {
      out += "%!";
      out += p.text;
      out += '(';
      appendTyped(out, v);
      out += ')';
    }
  }
  // Every value the text never shows, whether or not it used positions.
  bool first = true;
  for (size_t i = 0; i < count; ++i) {
    if (used[i]) continue;
    out += first ? "%!(EXTRA " : ", ";
    first = false;
    appendTyped(out, values[i]);
  }
  if (!first) out += ')';
  return out;
}

}  // namespace plenith::locale
