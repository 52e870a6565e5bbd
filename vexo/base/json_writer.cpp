/*
 * Builds one JSON value as text in a single string, checking the nesting as it goes. Each value
 * passes through beforeValue, which places the comma and line break or uses up the pending key;
 * scalars then end in afterScalar, while containers push and pop a Frame on the stack. A wrong
 * call order is fatal at once, whereas a value that cannot be written becomes null and its error
 * waits for Finish. Marshal drives the same writer over a Value tree by recursion.
 */
#include "vexo/base/json_writer.h"

#include <cmath>

#include "vexo/base/strconv.h"
#include "vexo/base/utf8.h"

namespace vexo::base::json {

void AppendString(std::string& out, std::string_view s, bool escapeHTML) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  size_t start = 0;  // start of the run of bytes copied as they are
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\' && !(escapeHTML && (c == '<' || c == '>' || c == '&'))) {
        i++;
        continue;
      }
      // Copies the pending run before the escape, so that plain text goes out in whole runs and in
      // its original order.
      out.append(s, start, i - start);
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
      }
      start = ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i));
    // The size tells an invalid byte, decoded as kRuneError with size 1, from a real U+FFFD in the
    // text, which takes three bytes and is copied as it is.
    if ((d.rune == kRuneError && d.size == 1) || d.rune == 0x2028 || d.rune == 0x2029) {
      out.append(s, start, i - start);
      out += d.rune == 0x2028 ? "\\u2028" : d.rune == 0x2029 ? "\\u2029" : "\\ufffd";
      i += static_cast<size_t>(d.size);
      start = i;
      continue;
    }
    i += static_cast<size_t>(d.size);
  }
  out.append(s, start, s.size() - start);
  out.push_back('"');
}

Writer::Writer(WriterOptions options) : options_(std::move(options)) {}

void Writer::newline(size_t depth) {
  if (options_.indent.empty()) return;
  out_.push_back('\n');
  for (size_t i = 0; i < depth; i++) out_ += options_.indent;
}

void Writer::beforeValue() {
  if (stack_.empty()) {
    if (done_) fatal("json: a second top-level value written");
    return;
  }
  Frame& f = stack_.back();
  if (f.object) {
    if (!f.keyed) fatal("json: a value written in an object without its key");
    // Uses up the key, so a second value needs its own. Key has already written the comma and the
    // indentation for this member.
    f.keyed = false;
    return;
  }
  if (f.count++ > 0) out_.push_back(',');
  newline(stack_.size());
}

void Writer::open(bool object) {
  beforeValue();
  out_.push_back(object ? '{' : '[');
  stack_.push_back(Frame{object});
}

void Writer::close(bool object) {
  if (stack_.empty() || stack_.back().object != object) {
    fatal(object ? "json: EndObject without a matching BeginObject"
                 : "json: EndArray without a matching BeginArray");
  }
  if (stack_.back().keyed) fatal("json: a key written without its value");
  // Read before the pop, which destroys the frame.
  bool empty = stack_.back().count == 0;
  stack_.pop_back();
  // After the pop the depth is the parent's, so the bracket of the outermost container gets no
  // indentation. An empty container stays on one line as {} or [].
  if (!empty) newline(stack_.size());
  out_.push_back(object ? '}' : ']');
  if (stack_.empty()) done_ = true;
}

void Writer::BeginObject() { open(true); }
void Writer::EndObject() { close(true); }
void Writer::BeginArray() { open(false); }
void Writer::EndArray() { close(false); }

void Writer::Key(std::string_view name) {
  if (stack_.empty() || !stack_.back().object) fatal("json: a key written outside an object");
  Frame& f = stack_.back();
  if (f.keyed) fatal("json: two keys written without a value between them");
  if (f.count++ > 0) out_.push_back(',');
  newline(stack_.size());
  AppendString(out_, name, options_.escapeHTML);
  out_.push_back(':');
  if (!options_.indent.empty()) out_.push_back(' ');
  // Holds until beforeValue clears it; meanwhile another Key or a close is fatal.
  f.keyed = true;
}

void Writer::afterScalar() {
  // A scalar with no container open is the whole document, so nothing may follow it.
  if (stack_.empty()) done_ = true;
}

void Writer::String(std::string_view s) {
  beforeValue();
  AppendString(out_, s, options_.escapeHTML);
  afterScalar();
}

void Writer::Int(int64_t v) {
  beforeValue();
  fmt::format_to(std::back_inserter(out_), "{}", v);
  afterScalar();
}

void Writer::Uint(uint64_t v) {
  beforeValue();
  fmt::format_to(std::back_inserter(out_), "{}", v);
  afterScalar();
}

void Writer::fail(Error err) {
  // Keeps the first error; later ones are dropped.
  if (!err_) err_ = std::move(err);
}

void Writer::Float64(double v) {
  beforeValue();
  if (!std::isfinite(v)) {
    fail(Errorf("json: unsupported value: {}", FormatFloat(v, 'g', -1, 64)));
    // The null fills the slot, so the commas, keys and nesting stay valid for the calls that
    // follow.
    out_ += "null";
  } else {
    AppendJSONFloat(out_, v, 64);
  }
  afterScalar();
}

void Writer::Float32(float v) {
  beforeValue();
  if (!std::isfinite(v)) {
    fail(Errorf("json: unsupported value: {}", FormatFloat(v, 'g', -1, 32)));
    out_ += "null";
  } else {
    AppendJSONFloat(out_, v, 32);
  }
  afterScalar();
}

void Writer::Bool(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
  afterScalar();
}

void Writer::Null() {
  beforeValue();
  out_ += "null";
  afterScalar();
}

void Writer::RawValue(std::string_view text) {
  auto v = Parse(text);
  if (!v) {
    std::string_view cause = v.error().Message();
    if (cause.starts_with("json: ")) cause.remove_prefix(6);
    fail(WrapWhole(v.error(), fmt::format("json: invalid raw value: {}", cause)));
    // Nothing has been written for this value yet, so Null does the full step, beforeValue
    // included.
    Null();
    return;
  }
  WriteValue(*v);
}

void Writer::WriteValue(const Value& v) {
  switch (v.Type()) {
    case Kind::Null: Null(); return;
    case Kind::Bool: Bool(*v.Bool()); return;
    case Kind::Number:
      beforeValue();
      // Copies the number's text without converting it, so no digits are lost to a double.
      out_ += v.Text();
      afterScalar();
      return;
    case Kind::String: String(v.Text()); return;
    case Kind::Array:
      BeginArray();
      for (const Value& e : v.Elements()) WriteValue(e);
      EndArray();
      return;
    case Kind::Object:
      BeginObject();
      for (const Member& m : v.Members()) {
        Key(m.key);
        WriteValue(m.value);
      }
      EndObject();
      return;
  }
}

Result<std::string> Writer::Finish() {
  if (!done_ || !stack_.empty()) fatal("json: Finish before the value is complete");
  if (err_) return Fail(*err_);
  // Moves the text out while done_ stays set, so the writer cannot be used for another value.
  return std::move(out_);
}

Result<std::string> Marshal(const Value& v, const WriterOptions& options) {
  Writer w(options);
  w.WriteValue(v);
  return w.Finish();
}

}  // namespace vexo::base::json
