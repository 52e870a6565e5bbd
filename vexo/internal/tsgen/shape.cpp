// The shape rules and the shared steps of reading and writing values.
#include "vexo/internal/tsgen/shape.h"

#include <set>
#include <unordered_set>

#include "vexo/base/base64.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/rfc3339.h"
#include "vexo/base/strconv.h"
#include "vexo/base/url.h"

namespace vexo::tsgen {

namespace {

// Walks the type graph depth first and stops at the first type that has no JSON form. The seen set
// lets recursive types end: a record holding a list of itself is met again and passes at once, as
// the first visit is already checking it.
base::Result<void> validate(const TypeDesc& t, std::set<const TypeDesc*>& seen) {
  if (!seen.insert(&t).second) return {};
  switch (t.kind) {
    case Kind::Special:
      return {};
    case Kind::Complex:
    case Kind::Func:
    case Kind::UnsafePointer:
      return base::Fail(base::Errorf("type {} cannot be encoded as JSON", t.name));
    case Kind::Array:
    case Kind::Pointer:
    case Kind::List:
      return validate(t.elem(), seen);
    case Kind::Map: {
      const TypeDesc& k = t.key();
      // A JSON key is text, so the key type must be a string, a number or a type with a text form.
      // Bool is not among them and is refused.
      bool ok = k.kind == Kind::String || k.kind == Kind::Int || k.kind == Kind::Uint ||
                k.kind == Kind::Float || k.textForm;
      if (!ok) return base::Fail(base::Errorf("map key type {} cannot be encoded as JSON", k.name));
      return validate(t.elem(), seen);
    }
    case Kind::Record:
      // Follows the flattened members and not decls, so a field tagged "-" may have any type. Each
      // level wraps the error with its own field name, which gives the path to the offending type.
      for (const field& f : t.members) {
        if (auto r = validate(f.typ(), seen); !r) {
          return base::Fail(base::Wrap(r.error(), "field {}", f.goName));
        }
      }
      return {};
    default:
      return {};
  }
}

// The accessors from the outer record down to the one being walked. The const and mutable lists
// run in parallel and must grow together. walk copies the step for each field, so siblings never
// see each other's accessors.
struct walkStep {
  std::vector<const void* (*)(const void*)> path;
  std::vector<void* (*)(void*)> pathMut;
};

// Appends the fields of rec to out in declaration order, putting those of an embedded record in
// its place at depth + 1. Names may repeat in out; structFields settles that afterwards.
void walk(const TypeDesc& rec, int depth, bool viaPointer, const walkStep& step,
          std::vector<const TypeDesc*>& onPath, std::vector<field>& out) {
  onPath.push_back(&rec);
  for (const FieldDecl& d : rec.decls) {
    // Only the bare "-" hides a field. The tag "-," parses to the name "-" and yields a member
    // called "-".
    if (d.tag == "-") continue;
    tagParts tag = parseTag(d.tag);
    walkStep here = step;
    here.path.push_back(d.at);
    here.pathMut.push_back(d.atMut);
    // An embedded record given a name in its tag stays a nested member unless the tag also says
    // embed. A type that is not a record falls through and becomes an ordinary member.
    if ((d.embedded && tag.name.empty()) || tag.has("embed")) {
      const TypeDesc* t = &d.typ();
      bool ptr = viaPointer;
      if (t->kind == Kind::Pointer) {
        t = &t->elem();
        ptr = true;
      }
      if (t->kind == Kind::Record) {
        // Stops a record that embeds itself. onPath is a stack, popped on return, so a record
        // embedded by two siblings is still walked twice; its names then clash at equal depth and
        // structFields drops them.
        if (std::find(onPath.begin(), onPath.end(), t) == onPath.end()) {
          walk(*t, depth + 1, ptr, here, onPath, out);
        }
        continue;
      }
    }
    field f;
    f.tagged = !tag.name.empty();
    f.name = f.tagged ? tag.name : d.goName;
    f.typ = d.typ;
    f.optional = viaPointer || tag.has("omitempty") || tag.has("omitzero");
    f.quoted = tag.has("string");
    f.goName = d.goName;
    f.owner = &rec;
    f.depth = depth;
    f.path = std::move(here.path);
    f.pathMut = std::move(here.pathMut);
    out.push_back(std::move(f));
  }
  onPath.pop_back();
}

std::string_view kindPhrase(base::json::Kind k) {
  switch (k) {
    case base::json::Kind::Null: return "null";
    case base::json::Kind::Bool: return "a boolean";
    case base::json::Kind::Number: return "a number";
    case base::json::Kind::String: return "a string";
    case base::json::Kind::Array: return "an array";
    case base::json::Kind::Object: return "an object";
  }
  return "a value";
}

// Copies the next value as compact message JSON, refusing repeated members.
base::Result<void> copyValue(base::json::Pull& in, Out& o, bool repeats) {
  using base::json::Kind;
  Kind k = TRY(in.Peek());
  switch (k) {
    case Kind::Null:
      TRY(in.Null());
      o.s += "null";
      return {};
    case Kind::Bool:
      o.s += TRY(in.Bool()) ? "true" : "false";
      return {};
    case Kind::Number:
      // Copies the number as text, so long integers lose no digits to a double.
      o.s += TRY(in.NumberText());
      return {};
    case Kind::String: {
      std::string s;
      TRY(in.String(s));
      detail::writeString(o, s);
      return {};
    }
    case Kind::Array: {
      o.s += '[';
      bool first = true;
      TRY(detail::readElements(in, [&]() -> base::Result<void> {
        if (!first) o.s += ',';
        first = false;
        return copyValue(in, o, repeats);
      }));
      o.s += ']';
      return {};
    }
    case Kind::Object: {
      o.s += '{';
      bool first = true;
      auto member = [&](std::string_view key) -> base::Result<void> {
        if (!first) o.s += ',';
        first = false;
        // Must come before copyValue: key is valid only until the member's value is read.
        detail::writeString(o, key);
        o.s += ':';
        return copyValue(in, o, repeats);
      };
      // With repeats set the object is read directly, since readMembers would fail at the second
      // use of a name.
      if (repeats) {
        TRY(in.BeginObject());
        std::string_view k;
        while (TRY(in.NextKey(k))) TRY(member(k));
      } else {
        TRY(detail::readMembers(in, member));
      }
      o.s += '}';
      return {};
    }
  }
  return {};
}

}  // namespace

// For an embedded base that holds id, the first step gives the address of base and the second that
// of id.
const void* field::get(const void* rec) const {
  for (auto* step : path) rec = step(rec);
  return rec;
}

void* field::getMut(void* rec) const {
  for (auto* step : pathMut) rec = step(rec);
  return rec;
}

bool tagParts::has(std::string_view option) const {
  return std::find(options.begin(), options.end(), option) != options.end();
}

// Splits at commas without trimming spaces: "id,omitempty,string" gives the name id and the
// options omitempty and string. Single quotes around the name are removed.
tagParts parseTag(std::string_view tag) {
  tagParts out;
  auto comma = tag.find(',');
  std::string_view name = tag.substr(0, comma);
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
    name = name.substr(1, name.size() - 2);
  }
  out.name = std::string(name);
  while (comma != std::string_view::npos) {
    tag.remove_prefix(comma + 1);
    comma = tag.find(',');
    out.options.emplace_back(tag.substr(0, comma));
  }
  return out;
}

// Flattens the record, then settles clashes for each JSON name. The least embedding depth wins;
// among several at that depth, the only one with a name in its tag wins. So id at depth 0 hides id
// at depth 1, while two untagged ids at depth 1 remove each other and any deeper one.
std::vector<field> structFields(const TypeDesc& record) {
  std::vector<field> found;
  std::vector<const TypeDesc*> onPath;
  walk(record, 0, false, {}, onPath, found);
  std::vector<bool> keep(found.size(), false);
  std::map<std::string, std::vector<size_t>> groups;
  for (size_t i = 0; i < found.size(); ++i) groups[found[i].name].push_back(i);
  for (const auto& [name, idx] : groups) {
    int least = found[idx[0]].depth;
    for (size_t i : idx) least = std::min(least, found[i].depth);
    std::vector<size_t> top, tagged;
    for (size_t i : idx) {
      if (found[i].depth != least) continue;
      top.push_back(i);
      if (found[i].tagged) tagged.push_back(i);
    }
    if (top.size() == 1) {
      keep[top[0]] = true;
    } else if (tagged.size() == 1) {
      keep[tagged[0]] = true;
    }
  }
  std::vector<field> out;
  // Runs over found and not over groups, so members keep declaration order instead of the map's
  // alphabetical one.
  for (size_t i = 0; i < found.size(); ++i) {
    if (keep[i]) out.push_back(std::move(found[i]));
  }
  return out;
}

base::Result<void> Validate(const TypeDesc& t) {
  std::set<const TypeDesc*> seen;
  return validate(t, seen);
}

std::optional<std::string> special(const TypeDesc& t) {
  if (t.kind != Kind::Special) return std::nullopt;
  return t.client;
}

bool IsIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool HasLoneSurrogate(std::string_view text) {
  auto hex4 = [&](size_t at) -> int {
    if (at + 4 > text.size()) return -1;
    int v = 0;
    for (size_t i = at; i < at + 4; ++i) {
      int d = base::HexDigit(text[i]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  };
  for (size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i)) {
    if (i + 1 >= text.size()) return false;
    if (text[i + 1] != 'u') {
      i += 2;
      continue;
    }
    int cp = hex4(i + 2);
    // The -1 that hex4 returns for missing or bad digits also lands here, which leaves a malformed
    // escape to the JSON reader.
    if (cp < 0xD800 || cp > 0xDFFF) {
      i += 2;
      continue;
    }
    if (cp >= 0xDC00) return true;
    if (i + 7 >= text.size() || text[i + 6] != '\\' || text[i + 7] != 'u') return true;
    int low = hex4(i + 8);
    if (low < 0xDC00 || low > 0xDFFF) return true;
    // A full pair is two escapes of six characters each.
    i += 12;
  }
  return false;
}

base::Error readError(std::string_view expected, base::json::Kind found) {
  return base::json::TypeError(kindPhrase(found), expected);
}

namespace detail {

base::Result<void> expect(base::json::Pull& in, base::json::Kind k, std::string_view what) {
  auto found = TRY(in.Peek());
  if (found != k) {
    // Reading past the wrong value first means that broken JSON inside it is reported as such,
    // ahead of the type mismatch.
    TRY(in.Skip());
    return base::Fail(readError(what, found));
  }
  return {};
}

base::Result<void> finishText(base::json::Pull& in, std::string_view text) {
  TRY(in.Finish());
  for (size_t end = in.Consumed(); end < text.size(); ++end) {
    char c = text[end];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      return base::Fail(base::Errorf("json: unexpected text after the value at offset {}", end));
    }
  }
  return {};
}

base::Result<bool> takeNull(base::json::Pull& in) {
  if (TRY(in.Peek()) != base::json::Kind::Null) return false;
  TRY(in.Null());
  return true;
}

base::Result<int64_t> readInt(base::json::Pull& in, int64_t lo, int64_t hi) {
  TRY(expect(in, base::json::Kind::Number, "an integer"));
  std::string_view text = TRY(in.NumberText());
  auto v = base::ParseInt(text);
  // The bounds narrow what ParseInt accepts to the target type: 200 for an int8_t parses, but
  // exceeds 127 and fails.
  if (!v || *v < lo || *v > hi) {
    return base::Fail(base::json::TypeError("the number " + std::string(text), "an integer"));
  }
  return *v;
}

base::Result<uint64_t> readUint(base::json::Pull& in, uint64_t hi) {
  TRY(expect(in, base::json::Kind::Number, "an unsigned integer"));
  std::string_view text = TRY(in.NumberText());
  auto v = base::ParseUint(text);
  if (!v || *v > hi) {
    return base::Fail(
        base::json::TypeError("the number " + std::string(text), "an unsigned integer"));
  }
  return *v;
}

base::Result<double> readFloat(base::json::Pull& in, int bits) {
  // Most numbers are short decimals, read without their text.
  if (auto v = in.ShortDecimal(bits)) return *v;
  TRY(expect(in, base::json::Kind::Number, "a number"));
  std::string_view text = TRY(in.NumberText());
  auto v = base::ParseFloat(text, bits);
  if (!v) return base::Fail(base::json::TypeError("the number " + std::string(text), "a number"));
  return *v;
}

void writeFloat(Out& out, double v, int bits) {
  // v != v catches NaN, and v - v != 0 catches the infinities, whose difference is NaN. Writing
  // null keeps the surrounding text well formed while the failure is recorded.
  if (v != v || v - v != 0) {
    out.fail(base::Errorf("json: unsupported value: {}", v));
    out.s += "null";
    return;
  }
  base::AppendJSONFloat(out.s, v, bits);
}

void writeString(Out& out, std::string_view s) { base::json::AppendString(out.s, s); }

base::Result<void> readString(base::json::Pull& in, std::string& s) {
  TRY(expect(in, base::json::Kind::String, "a string"));
  return in.String(s);
}

bool keySet::add(std::string_view key) {
  // FNV-1a, then a final mix: a collision only refuses the object it is in.
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : key) h = (h ^ c) * 0x100000001b3ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  // Up to sixteen names are compared by a linear scan, without touching the hash set. Only the
  // first n_ entries of few_ have been written.
  if (n_ < 16) {
    for (size_t i = 0; i < n_; ++i) {
      if (few_[i] == h) return false;
    }
    few_[n_++] = h;
    return true;
  }
  // On the first key past sixteen the inline hashes are copied over, so from then on the set alone
  // can answer.
  if (many_.empty()) many_.insert(few_, few_ + 16);
  return many_.insert(h).second;
}

base::Error repeatedMember(std::string_view key) {
  return base::Errorf("json: repeated member {}", base::Quote(key));
}

// Fills rec in the order the members arrive. A null record and absent members leave what rec held,
// and a failure partway leaves the members already read in place.
base::Result<void> readRecord(base::json::Pull& in, const TypeDesc& t, void* rec) {
  if (TRY(takeNull(in))) return {};
  return readMembers(in, [&](std::string_view key) -> base::Result<void> {
    const field* f = nullptr;
    for (const field& m : t.members) {
      if (m.name == key) {
        f = &m;
        break;
      }
    }
    if (!f) return in.Skip();
    if (TRY(takeNull(in))) return {};
    const TypeDesc& ft = f->typ();
    base::Result<void> r;
    // Only these kinds obey the string option. writeRecord makes the same test, and the two must
    // agree or a written member could not be read back.
    bool scalar = ft.kind == Kind::Int || ft.kind == Kind::Uint || ft.kind == Kind::Float ||
                  ft.kind == Kind::Bool || ft.kind == Kind::String;
    if (f->quoted && scalar) {
      std::string inner;
      r = readString(in, inner);
      if (r) {
        // The string's content is JSON itself: "42" is unwrapped to 42 and read by a second
        // reader, which must also finish.
        base::json::Pull sub(inner);
        r = ft.read(sub, f->getMut(rec));
        if (r) r = sub.Finish();
      }
    } else {
      r = ft.read(in, f->getMut(rec));
    }
    if (!r) return base::Fail(base::json::InField(r.error(), f->name));
    return {};
  });
}

void writeRecord(Out& out, const TypeDesc& t, const void* rec) {
  out.s += '{';
  bool first = true;
  for (const field& f : t.members) {
    const void* v = f.get(rec);
    const TypeDesc& ft = f.typ();
    // Skipping before the comma is written keeps an omitted first member from leaving a stray
    // comma.
    if (f.optional && ft.zero(v)) continue;
    if (!first) out.s += ',';
    first = false;
    writeString(out, f.name);
    out.s += ':';
    bool scalar = ft.kind == Kind::Int || ft.kind == Kind::Uint || ft.kind == Kind::Float ||
                  ft.kind == Kind::Bool || ft.kind == Kind::String;
    if (f.quoted && scalar) {
      // A buffer of its own lets the value be escaped as a string, so 42 becomes "42". A failure
      // lands in inner.err and has to be passed on by hand.
      Out inner;
      ft.write(inner, v);
      if (inner.err) out.fail(*inner.err);
      writeString(out, inner.s);
    } else {
      ft.write(out, v);
    }
  }
  out.s += '}';
}

// Looks at JSON members only: a field tagged "-" does not count, and a record without members is
// zero.
bool recordZero(const TypeDesc& t, const void* rec) {
  for (const field& f : t.members) {
    if (!f.typ().zero(f.get(rec))) return false;
  }
  return true;
}

base::Result<std::string> readRaw(base::json::Pull& in, bool repeats) {
  Out o;
  TRY(copyValue(in, o, repeats));
  return std::move(o.s);
}

void writeRaw(Out& out, std::string_view text) {
  base::json::Pull in(text);
  // copyValue may append part of the text before it fails, so the output is cut back to this
  // length and null written instead.
  size_t at = out.s.size();
  auto r = copyValue(in, out, false);
  if (r) r = in.Finish();
  if (!r) {
    out.s.resize(at);
    out.s += "null";
    out.fail(base::Wrap(r.error(), "json: invalid raw JSON"));
  }
}

void writeValue(Out& out, const base::json::Value& v) {
  // Marshal gives the whole text or an error, so there is no partial output to cut back.
  auto text = base::json::Marshal(v);
  if (!text) {
    out.s += "null";
    out.fail(text.error());
    return;
  }
  out.s += *text;
}

std::string base64(std::string_view bytes) { return base::Base64Encode(bytes); }

base::Result<std::string> unbase64(std::string_view text) { return base::Base64Decode(text); }

std::string formatTime(std::chrono::system_clock::time_point t) {
  return base::FormatRFC3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(t));
}

base::Result<std::chrono::system_clock::time_point> parseTime(std::string_view s) {
  auto t = base::ParseRFC3339(s);
  // Digits finer than the system clock's own tick are cut off here.
  if (t) return std::chrono::time_point_cast<std::chrono::system_clock::duration>(*t);
  if (t.error() == base::RFC3339Error::OutOfRange) {
    return base::Fail(base::Errorf("json: time {} is out of range", base::Quote(s)));
  }
  return base::Fail(base::Errorf("json: invalid time {}: want RFC 3339", base::Quote(s)));
}

}  // namespace detail

}  // namespace vexo::tsgen
