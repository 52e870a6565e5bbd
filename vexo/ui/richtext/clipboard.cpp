// The JSON clipboard form, the copy token and its one-entry map, and the views' copy and paste.
#include "vexo/ui/richtext/clipboard.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/random.h"
#include "vexo/ui/richtext/html.h"
#include "vexo/ui/richtext/markdown.h"
#include "vexo/ui/richtext/rtf.h"
#include "vexo/ui/richtext/view.h"

namespace vexo::ui::richtext {
namespace {

namespace json = base::json;

// ---- writing ----

void writeStyle(json::Writer& w, const ParagraphStyle& st, bool ids) {
  // Members at zero are left out because readStyle takes an absent member as zero. The ID is
  // written only when ids is set, as MarshalJSON does and encodeClip does not.
  w.BeginObject();
  if (st.Heading) w.Key("heading"), w.Int(st.Heading);
  if (st.List) w.Key("list"), w.Int(st.List);
  if (st.Checked) w.Key("checked"), w.Bool(true);
  if (st.Indent) w.Key("indent"), w.Int(st.Indent);
  if (st.Align) w.Key("align"), w.Int(st.Align);
  if (st.Quote) w.Key("quote"), w.Bool(true);
  if (st.CodeBlock) w.Key("codeBlock"), w.Bool(true);
  if (ids && !st.ID.empty()) w.Key("id"), w.String(st.ID);
  w.EndObject();
}

void writeRun(json::Writer& w, const Run& r) {
  const Attributes& a = r.Attributes;
  w.BeginObject();
  w.Key("text"), w.String(r.Text);
  w.Key("attributes");
  w.BeginObject();
  if (!a.Font.empty()) w.Key("font"), w.String(a.Font);
  if (a.Size != 0) w.Key("size"), w.Float32(a.Size);
  if (a.Weight) w.Key("weight"), w.Int(a.Weight);
  if (a.Italic) w.Key("italic"), w.Bool(true);
  if (a.Underline) w.Key("underline"), w.Bool(true);
  if (a.Strikethrough) w.Key("strikethrough"), w.Bool(true);
  if (a.Color.A != 0) w.Key("color"), w.String(cssColor(a.Color));
  if (a.Background.A != 0) w.Key("background"), w.String(cssColor(a.Background));
  if (a.Code) w.Key("code"), w.Bool(true);
  if (!a.Link.empty()) w.Key("link"), w.String(a.Link);
  if (!a.Tag.empty()) w.Key("tag"), w.String(a.Tag);
  w.EndObject();
  // The attachment is held in the run's attributes but written beside them, as a member of the
  // run. readRun looks for it in the same place, so the two must change together.
  if (a.Attachment) {
    const auto [width, height] = a.Attachment->size();
    w.Key("attachment");
    w.BeginObject();
    if (!a.Attachment->Name.empty()) w.Key("name"), w.String(a.Attachment->Name);
    if (!a.Attachment->URL.empty()) w.Key("url"), w.String(a.Attachment->URL);
    w.Key("width"), w.Float32(width);
    w.Key("height"), w.Float32(height);
    w.EndObject();
  }
  w.EndObject();
}

std::string writeClip(const Text& t, std::string_view token, bool ids) {
  json::Writer w(json::WriterOptions{.escapeHTML = true});
  w.BeginObject();
  // An empty token leaves out the copy member, and decodeClip then goes by the paragraphs alone.
  if (!token.empty()) w.Key("copy"), w.String(token);
  w.Key("paragraphs");
  w.BeginArray();
  t.Paragraphs([&](int64_t, const Paragraph& p) {
    w.BeginObject();
    w.Key("style");
    writeStyle(w, p.Style, ids);
    if (!p.Runs.empty()) {
      w.Key("runs");
      w.BeginArray();
      for (const Run& r : p.Runs) writeRun(w, r);
      w.EndArray();
    }
    w.EndObject();
    return true;
  });
  w.EndArray();
  w.EndObject();
  // Every value written is a finite number or a string: the writer cannot fail here.
  return w.Finish().value_or(std::string());
}

// ---- reading ----

// A member that is absent or null reads as zero.
const json::Value* member(const json::Value& o, std::string_view key) {
  const json::Value* v = o.Find(key);
  return v && !v->IsNull() ? v : nullptr;
}

// An absent member arrives as a null pointer and is passed on as a success, so callers test the
// pointer as well as the result. Only a value that is present and of another kind is an error.
base::Result<const json::Value*> object(const json::Value* v, std::string_view what) {
  if (v && !v->IsObject()) return std::unexpected(base::Errorf("richtext: {} is no object", what));
  return v;
}

base::Result<std::string> str(const json::Value& o, std::string_view key) {
  const json::Value* v = member(o, key);
  if (!v) return std::string();
  return std::string(TRY(v->String()));
}

base::Result<bool> flag(const json::Value& o, std::string_view key) {
  const json::Value* v = member(o, key);
  return v ? v->Bool() : base::Result<bool>(false);
}

base::Result<int64_t> integer(const json::Value& o, std::string_view key) {
  const json::Value* v = member(o, key);
  return v ? v->Int64() : base::Result<int64_t>(0);
}

base::Result<float> real(const json::Value& o, std::string_view key) {
  const json::Value* v = member(o, key);
  return v ? v->Float32() : base::Result<float>(0.f);
}

// A small enumeration read from a number: values beyond its type are unknown, not wrapped.
template <typename T>
T small(int64_t v) {
  // Both 300 and -1 become 255 here, where a plain cast to eight bits would turn 300 into 44, a
  // value that could mean something else.
  return v < 0 || v > 255 ? T(255) : T(v);
}

base::Result<ParagraphStyle> readStyle(const json::Value* o) {
  ParagraphStyle st;
  if (!TRY(object(o, "style"))) return st;
  st.Heading = TRY(integer(*o, "heading"));
  st.List = small<ListKind>(TRY(integer(*o, "list")));
  st.Checked = TRY(flag(*o, "checked"));
  st.Indent = TRY(integer(*o, "indent"));
  const int64_t align = TRY(integer(*o, "align"));
  // Unlike the list kind, an alignment outside 0 to 2 falls back to 0 and does not keep an unknown
  // value.
  st.Align = align >= 0 && align <= 2 ? ui::Align(align) : ui::Align(0);
  st.Quote = TRY(flag(*o, "quote"));
  st.CodeBlock = TRY(flag(*o, "codeBlock"));
  st.ID = TRY(str(*o, "id"));
  return st;
}

base::Result<Run> readRun(const json::Value& o) {
  if (!o.IsObject()) return std::unexpected(base::NewError("richtext: a run is no object"));
  Run r;
  r.Text = TRY(str(o, "text"));
  if (const json::Value* a = TRY(object(member(o, "attributes"), "attributes"))) {
    Attributes& at = r.Attributes;
    at.Font = TRY(str(*a, "font"));
    at.Size = TRY(real(*a, "size"));
    at.Weight = TRY(integer(*a, "weight"));
    at.Italic = TRY(flag(*a, "italic"));
    at.Underline = TRY(flag(*a, "underline"));
    at.Strikethrough = TRY(flag(*a, "strikethrough"));
    // A colour string that parseCSSColor does not accept leaves the field at its default, while an
    // error from str gives up the whole run.
    if (auto c = parseCSSColor(TRY(str(*a, "color")))) at.Color = *c;
    if (auto c = parseCSSColor(TRY(str(*a, "background")))) at.Background = *c;
    at.Code = TRY(flag(*a, "code"));
    at.Link = safeLink(TRY(str(*a, "link")));
    at.Tag = TRY(str(*a, "tag"));
  }
  if (const json::Value* x = TRY(object(member(o, "attachment"), "attachment"))) {
    auto att = std::make_shared<Attachment>();
    att->Name = TRY(str(*x, "name"));
    // Picture addresses pass the same filter as links.
    att->URL = safeLink(TRY(str(*x, "url")));
    // A size over the limit becomes 0 and is not clamped to it. NaN fails both comparisons and so
    // becomes 0 too.
    auto size = [](float v) { return v > 0 && v <= kMaxClipAttachmentSize ? v : 0.f; };
    att->Width = size(TRY(real(*x, "width")));
    att->Height = size(TRY(real(*x, "height")));
    r.Attributes.Attachment = std::move(att);
  }
  return r;
}

struct clipDoc {
  std::string copy;
  std::vector<Paragraph> paragraphs;
};

// Reading is all or nothing: an error in one style or run comes up through TRY and drops the
// paragraphs already read, so callers never see half a document.
base::Result<clipDoc> readClip(std::string_view bytes) {
  if (static_cast<int64_t>(bytes.size()) > kMaxClipBytes)
    return std::unexpected(base::NewError("richtext: the rich text is too large"));
  const json::Value doc =
      TRY(json::Parse(bytes, json::Limits{.maxBytes = size_t(kMaxClipBytes), .maxDepth = kMaxClipDepth}));
  if (!doc.IsObject()) return std::unexpected(base::NewError("richtext: the rich text is no object"));
  clipDoc out;
  out.copy = TRY(str(doc, "copy"));
  const json::Value* ps = member(doc, "paragraphs");
  // A document without paragraphs is still valid, since its copy token alone may be enough for
  // decodeClip.
  if (!ps) return out;
  if (!ps->IsArray()) return std::unexpected(base::NewError("richtext: paragraphs is no list"));
  for (const json::Value& p : ps->Elements()) {
    if (!p.IsObject()) return std::unexpected(base::NewError("richtext: a paragraph is no object"));
    Paragraph para;
    para.Style = TRY(readStyle(member(p, "style")));
    if (const json::Value* runs = member(p, "runs")) {
      if (!runs->IsArray()) return std::unexpected(base::NewError("richtext: runs is no list"));
      for (const json::Value& r : runs->Elements()) para.Runs.push_back(TRY(readRun(r)));
    }
    out.paragraphs.push_back(std::move(para));
  }
  return out;
}

Text textOf(const clipDoc& d) { return d.paragraphs.empty() ? Text() : TextOf(d.paragraphs); }

// ---- the process's last copy ----

struct lastCopy {
  // Guards token and text together, so that a reader never matches one copy's token and gets
  // another copy's text.
  std::mutex mu;
  std::string token;
  Text text;
};

lastCopy& copies() {
  static lastCopy c;
  return c;
}

std::atomic<uint64_t> copyCount{0};

std::string base36(uint64_t n) {
  std::string out;
  // The loop body runs before the test so that 0 gives "0" and not an empty string. Digits come
  // out lowest first and are put in front: 37 gives 1, then 1 again, so "11".
  do {
    out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
    n /= 36;
  } while (n);
  return out;
}

}  // namespace

namespace detail {

const std::string& processToken() {
  static const std::string token = [] {
    // 26 characters of 5 bits take 130 bits, and 17 bytes are the fewest that hold them.
    std::byte raw[17];
    if (!base::SecureRandom(raw)) base::fatal("richtext: no secure random source for the copy token");
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string t;
    for (int i = 0; i < 26; i++) {
      // 5 bits at bit offset 5i of the 136 random bits.
      const int bit = 5 * i;
      const unsigned hi = std::to_integer<unsigned>(raw[bit / 8]);
      const unsigned lo = bit / 8 + 1 < 17 ? std::to_integer<unsigned>(raw[bit / 8 + 1]) : 0;
      // Two neighbouring bytes form a 16-bit window from which 5 bits are cut. For i = 1 the bit
      // offset is 5, so the shift is 6 and the result joins the low 3 bits of byte 0 to the top 2
      // bits of byte 1.
      t += alphabet[((hi << 8 | lo) >> (11 - bit % 8)) & 31];
    }
    return t;
  }();
  return token;
}

std::string encodeClip(const Text& t) {
  // The random part tells processes apart and the counter tells copies within one apart, so an
  // older copy of this process no longer matches once a newer one is kept.
  const std::string token = processToken() + "-" + base36(++copyCount);
  {
    // The block ends the lock before writeClip runs, so serialising a long text does not hold up
    // other copies or pastes.
    lastCopy& c = copies();
    std::lock_guard l(c.mu);
    c.token = token;
    c.text = t;
  }
  return writeClip(t, token, false);
}

std::optional<Text> decodeClip(std::string_view json) {
  // The JSON has to read without error before its token is looked at. A match returns the kept
  // text and ignores the paragraphs that were read, which brings back what the JSON leaves out,
  // such as paragraph IDs. Any other token falls through to the paragraphs.
  auto d = readClip(json);
  if (!d) return std::nullopt;
  if (!d->copy.empty()) {
    lastCopy& c = copies();
    std::lock_guard l(c.mu);
    if (c.token == d->copy) return c.text;
  }
  // No paragraphs counts as no clip, so that paste goes on to the other formats and does not
  // replace the selection with nothing.
  if (d->paragraphs.empty()) return std::nullopt;
  return textOf(*d);
}

// Calling this has a side effect: encodeClip makes t the process's last copy, even if the data is
// never put on the clipboard.
transfer::Data clipboardData(const Text& t) {
  return transfer::New({transfer::NewItem({
      transfer::Bytes(transfer::Format(std::string(kClipFormat)), encodeClip(t)),
      transfer::Bytes(transfer::Format("text/html"), t.HTML()),
      transfer::Bytes(transfer::Format::Text, t.PlainText()),
  })});
}

// ---- copy and paste of a view ----

void view::copySelection() {
  // With nothing selected the clipboard keeps what it holds. The anchor may lie after the caret,
  // hence the min and max below.
  if (selAnchor == caret) return;
  services.WriteClipboardData(clipboardData(shown.Slice(std::min(selAnchor, caret), std::max(selAnchor, caret))));
}

void view::paste(bool matchStyle) {
  if (opts.ReadOnly) return;
  auto plain = [&] {
    const std::string s = services.ReadClipboard();
    // An empty clipboard must not reach insert, so that the paste leaves the text as it is.
    if (!s.empty()) insert(s);
  };
  if (matchStyle) return plain();
  const transfer::Format clip{std::string(kClipFormat)}, html{"text/html"}, rtf{"text/rtf"},
      md{"text/markdown"};
  const transfer::Data d = services.ReadClipboardData({clip, html, rtf, md, transfer::Format::Text});
  auto present = [&](const transfer::Format& f) -> std::optional<std::string> {
    auto r = d.Read(f);
    // A format that fails to read or is empty counts as absent, which lets the next one have its
    // turn.
    if (!r || r->empty()) return std::nullopt;
    return std::move(*r);
  };
  std::optional<Text> t;
  // A clip that does not decode leaves t unset, so the formats below are still tried.
  if (auto j = present(clip)) t = decodeClip(*j);
  if (!t) {
    // The choice goes by which format is present, not by how well it parses: once there is HTML,
    // the RTF and Markdown are not looked at.
    if (auto h = present(html)) t = ParseHTML(*h);
    else if (auto r = present(rtf)) t = ParseRTF(*r);
    else if (auto m = present(md)) t = ParseMarkdown(*m);
  }
  if (!t) {
    if (auto p = present(transfer::Format::Text)) return insert(*p);
    return plain();
  }
  // A rich paste is an undo step of its own: it never joins typing.
  commitCompose();
  mode = 0;
  coalesce = false;
  edit([&](Edit& e) {
    const auto [anchor, caretAt] = e.Selection();
    const int64_t lo = std::min(anchor, caretAt), hi = std::max(anchor, caretAt);
    // The length is taken before the text is moved into Replace, as t must not be relied on
    // afterwards.
    const int64_t n = t->Len();
    e.Replace(lo, hi, std::move(*t));
    // The caret goes behind the pasted text: 4 units put over the range 3 to 5 leave it at 7. The
    // min keeps it inside the document should the result be shorter than that sum.
    const int64_t at = std::min(lo + n, e.Text().Len());
    e.Select(at, at);
  });
  affinity = text::Downstream;
  hasDesired = false;
}

}  // namespace detail

// No token is written and the last copy is left alone, so saving a document does not disturb a
// later paste. Paragraph IDs are kept.
base::Result<std::string> Text::MarshalJSON() const { return writeClip(*this, {}, true); }

// On an error TRY returns before the assignment, so the text keeps its old content. The copy
// member is read but not used, and a document without paragraphs gives an empty text, not an
// error.
base::Result<> Text::UnmarshalJSON(std::string_view json) {
  *this = textOf(TRY(readClip(json)));
  return {};
}

std::string Text::PlainText() const {
  std::string s = String();
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    // These three bytes are U+FFFC, the object replacement character, in UTF-8. Near the end
    // compare sees fewer than three bytes and reports a difference, so it does not read past the
    // string.
    if (s.compare(i, 3, "\xEF\xBF\xBC") == 0) {
      // Skips two of the three bytes; the loop's own increment takes the third.
      i += 2;
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace vexo::ui::richtext
