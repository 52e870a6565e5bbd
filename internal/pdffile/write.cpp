// Writing: a header, every object in number order (streams with their bytes as read and a
// direct /Length), one classic cross-reference table and a trailer.
#include <algorithm>
#include <new>

#include "internal/pdffile/internal.h"

namespace plenith::pdffile {

using vexo::base::Errorf;
using vexo::base::Fail;

namespace detail {

std::string FormatReal(double v) {
  std::string s = fmt::format("{}", v);
  size_t e = s.find('e');
  if (e != std::string::npos) {
    // Shortest digits and an exponent, spelled out: PDF has no exponents.
    bool neg = s[0] == '-';
    std::string mant = s.substr(neg ? 1 : 0, e - (neg ? 1 : 0));
    int exp = std::stoi(s.substr(e + 1));
    size_t dot = mant.find('.');
    std::string digits = mant;
    int point = int(mant.size());
    if (dot != std::string::npos) {
      digits.erase(dot, 1);
      point = int(dot);
    }
    point += exp;
    std::string out;
    if (point <= 0) {
      out = "0." + std::string(size_t(-point), '0') + digits;
    } else if (size_t(point) >= digits.size()) {
      out = digits + std::string(size_t(point) - digits.size(), '0');
    } else {
      out = digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
    }
    s = (neg ? "-" : "") + out;
  }
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

namespace {

void appendName(std::string& out, std::string_view n) {
  out.push_back('/');
  for (char c : n) {
    auto u = uint8_t(c);
    if (u < 0x21 || u > 0x7e || c == '#' || isDelim(c)) {
      out += fmt::format("#{:02X}", u);
    } else {
      out.push_back(c);
    }
  }
}

void appendString(std::string& out, std::string_view s) {
  size_t odd = std::count_if(s.begin(), s.end(), [](char c) {
    auto u = uint8_t(c);
    return (u < 0x20 && c != '\n' && c != '\t') || u > 0x7e;
  });
  if (odd > 0) {
    out.push_back('<');
    for (char c : s) out += fmt::format("{:02x}", uint8_t(c));
    out.push_back('>');
    return;
  }
  out.push_back('(');
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back(')');
}

}  // namespace

void AppendObject(std::string& out, const Object& o,
                  const std::function<std::string(std::string_view)>* crypt) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += fmt::format("{}", v);
        } else if constexpr (std::is_same_v<T, double>) {
          out += FormatReal(v);
        } else if constexpr (std::is_same_v<T, String>) {
          appendString(out, crypt ? (*crypt)(v.Value) : v.Value);
        } else if constexpr (std::is_same_v<T, Name>) {
          appendName(out, v.Value);
        } else if constexpr (std::is_same_v<T, Array>) {
          out.push_back('[');
          for (size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out.push_back(' ');
            AppendObject(out, v[i], crypt);
          }
          out.push_back(']');
        } else if constexpr (std::is_same_v<T, Dict>) {
          out += "<<";
          for (size_t i = 0; i < v.Size(); ++i) {
            appendName(out, v.Keys()[i]);
            out.push_back(' ');
            AppendObject(out, v.Values()[i], crypt);
          }
          out += ">>";
        } else if constexpr (std::is_same_v<T, Ref>) {
          out += fmt::format("{} {} R", v.Num, v.Gen);
        } else if constexpr (std::is_same_v<T, Stream>) {
          AppendObject(out, Object(v.Head), crypt);  // the bytes are the caller's
        }
      },
      o.V());
}

}  // namespace detail

Result<> Document::Write(const Sink& sink) const {
  std::string buf;
  size_t written = 0;
  auto flush = [&](bool all) -> Result<> {
    if (buf.size() >= (size_t{1} << 20) || (all && !buf.empty())) {
      TRY(sink(buf));
      written += buf.size();
      buf.clear();
    }
    return {};
  };
  int version = std::max(version_, 14);
  buf += fmt::format("%PDF-{}.{}\n%\xe2\xe3\xcf\xd3\n", version / 10, version % 10);
  std::vector<std::pair<int64_t, std::pair<size_t, int64_t>>> offsets;  // number, offset, gen
  offsets.reserve(objects_.size());
  for (const auto& [num, ind] : objects_) {
    Ref r{num, ind.Gen};
    offsets.push_back({num, {written + buf.size(), ind.Gen}});
    buf += fmt::format("{} {} obj\n", num, ind.Gen);
    bool plain = crypt_ == nullptr || (encryptRef_ && encryptRef_->Num == num);
    uint64_t n = 0;
    std::function<std::string(std::string_view)> enc = [&](std::string_view s) {
      return crypt_->EncryptString(r, s, n++);
    };
    const auto* cryptFn = plain ? nullptr : &enc;
    if (const Stream* s = ind.Value.As<Stream>()) {
      std::string data;
      bool encrypt = !plain && crypt_->CoversStream(s->Head);
      if (encrypt) data = crypt_->EncryptStream(r, s->Data, uint64_t(1) << 63);
      const std::string& bytes = encrypt ? data : s->Data;
      Dict head = s->Head;
      head.Set("Length", Object(int64_t(bytes.size())));
      detail::AppendObject(buf, Object(std::move(head)), cryptFn);
      buf += "\nstream\n";
      TRY(flush(true));
      TRY(sink(bytes));
      written += bytes.size();
      buf += "\nendstream";
    } else {
      detail::AppendObject(buf, ind.Value, cryptFn);
    }
    buf += "\nendobj\n";
    TRY(flush(false));
  }
  size_t xref = written + buf.size();
  int64_t size = objects_.empty() ? 1 : objects_.rbegin()->first + 1;
  // Subsections over the numbers in use; short gaps are written as free entries.
  buf += "xref\n";
  std::vector<std::pair<int64_t, int64_t>> runs;  // first, last number of each subsection
  int64_t first = 0, last = 0;
  for (const auto& [num, at] : offsets) {
    if (num - last > 64) {
      runs.emplace_back(first, last);
      first = num;
    }
    last = num;
  }
  runs.emplace_back(first, last);
  size_t k = 0;
  for (auto [a, b] : runs) {
    buf += fmt::format("{} {}\n", a, b - a + 1);
    for (int64_t num = a; num <= b; ++num) {
      if (k < offsets.size() && offsets[k].first == num) {
        buf += fmt::format("{:010} {:05} n\r\n", offsets[k].second.first, offsets[k].second.second);
        ++k;
      } else {
        buf += num == 0 ? "0000000000 65535 f\r\n" : "0000000000 00001 f\r\n";
      }
    }
    TRY(flush(false));
  }
  Dict trailer;
  trailer.Set("Size", Object(size));
  for (std::string_view key : {"Root", "Info", "ID", "Encrypt"}) {
    if (const Object* v = trailer_.Get(key)) trailer.Set(key, *v);
  }
  buf += "trailer\n";
  detail::AppendObject(buf, Object(std::move(trailer)), nullptr);
  buf += fmt::format("\nstartxref\n{}\n%%EOF\n", xref);
  return flush(true);
}

Result<std::string> Document::Write() const {
  std::string out;
  try {
    TRY(Write([&](std::string_view b) -> Result<> {
      out.append(b);
      return {};
    }));
  } catch (const std::bad_alloc&) {
    return Fail(Errorf("pdffile: out of memory writing the document"));
  }
  return out;
}

}  // namespace plenith::pdffile
