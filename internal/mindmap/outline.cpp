// The outline text: one list item per topic, indented by depth, with what a topic carries
// besides its text written as annotations at the end of its line.
//
// Index: annotations · one line · Parse · Markdown
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "internal/mindmap/internal.h"
#include "internal/mindmap/topic.h"
#include "vexo/base/base64.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/strconv.h"
#include "vexo/base/strings.h"

namespace plenith::mindmap {

namespace json = vexo::base::json;
using vexo::base::TrimSpace;

namespace detail {

// ---- annotations ----

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBase64URL(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_' || c == '-';
}
bool isIconChar(char c) { return (c >= 'a' && c <= 'z') || isDigit(c) || c == '-'; }

// The length of s without its trailing RE2 white space.
size_t endOfText(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && isRE2Space(s[e - 1])) --e;
  return e;
}

// "<!-- name:GROUP -->" at the end of s, the group a run of characters of one class (whose
// class holds neither ':' nor ' ', so that the run alone decides where the group starts).
std::optional<annotationMatch> matchComment(std::string_view s, std::string_view prefix,
                                            bool (*inGroup)(char)) {
  size_t e = endOfText(s);
  constexpr std::string_view close = " -->";
  if (e < close.size() || s.substr(e - close.size(), close.size()) != close) return std::nullopt;
  size_t ge = e - close.size(), gs = ge;
  while (gs > 0 && inGroup(s[gs - 1])) --gs;
  if (gs == ge || gs < prefix.size() || s.substr(gs - prefix.size(), prefix.size()) != prefix) {
    return std::nullopt;
  }
  return annotationMatch{gs - prefix.size(), s.substr(gs, ge - gs), {}};
}

bool isNumberChar(char c) { return isDigit(c) || c == '.' || c == '-'; }

// "!\[[^\]]*\]\(asset:([^)\s]+)\)\s*$": the leftmost start that matches. The group runs back
// from the closing parenthesis over characters other than ")" and white space; of the
// "](asset:" inside that run, the first one that has a "![" after the "]" before it wins.
std::optional<annotationMatch> matchPicture(std::string_view s) {
  size_t e = endOfText(s);
  if (e == 0 || s[e - 1] != ')') return std::nullopt;
  size_t close = e - 1, run = close;
  while (run > 0 && s[run - 1] != ')' && !isRE2Space(s[run - 1])) --run;
  constexpr std::string_view open = "](asset:";
  size_t scanned = 0;  // the window before a candidate is searched only once
  for (size_t k = s.find(open, run); k != std::string_view::npos && k + open.size() < close;
       k = s.find(open, k + 1)) {
    // The "]" before k bounds the window in which "![" may start.
    size_t lo = k;
    while (lo > scanned && s[lo - 1] != ']') --lo;
    for (size_t st = lo; st + 2 <= k; ++st) {
      if (s[st] == '!' && s[st + 1] == '[') {
        return annotationMatch{st, s.substr(k + open.size(), close - k - open.size()), {}};
      }
    }
    scanned = k;
  }
  return std::nullopt;
}

}  // namespace

std::optional<annotationMatch> matchAnnotation(annotation a, std::string_view s) {
  switch (a) {
    case annotation::color: {
      auto m = matchComment(s, "<!-- color:", isDigit);
      if (!m || m->group.size() > 2 || m->group[0] == '0') return std::nullopt;
      return m;
    }
    case annotation::icon:
      return matchComment(s, "<!-- icon:", isIconChar);
    case annotation::ink64:
      return matchComment(s, "<!-- ink64:", isBase64URL);
    case annotation::text64:
      return matchComment(s, "<!-- text64:", isBase64URL);
    case annotation::imageWidth: {
      auto m = matchComment(s, "<!-- image-width:", [](char c) { return isDigit(c) || c == '.'; });
      if (!m) return std::nullopt;
      std::string_view g = m->group;
      size_t dot = g.find('.');
      bool ok = dot == std::string_view::npos
                    ? true
                    : dot > 0 && dot + 1 < g.size() && g.find('.', dot + 1) == std::string_view::npos;
      if (!ok || !isDigit(g[0])) return std::nullopt;
      return m;
    }
    case annotation::summary: {
      auto m = matchComment(s, "<!-- summary:", isNumberChar);
      if (!m) return std::nullopt;
      std::string_view g = m->group;
      size_t dash = g.find('-');
      if (dash == 0 || dash == std::string_view::npos || dash + 1 == g.size()) return std::nullopt;
      std::string_view a1 = g.substr(0, dash), a2 = g.substr(dash + 1);
      if (!std::all_of(a1.begin(), a1.end(), isDigit) || !std::all_of(a2.begin(), a2.end(), isDigit)) {
        return std::nullopt;
      }
      m->group = a1;
      m->group2 = a2;
      return m;
    }
    case annotation::picture:
      return matchPicture(s);
  }
  return std::nullopt;
}

// ---- one line ----

namespace {

// The text of a line and whether it is a list item.
std::pair<std::string_view, bool> itemText(std::string_view line) {
  if (line == "-" || line == "*" || line == "+") return {{}, true};
  if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
    return {TrimSpace(line.substr(2)), true};
  }
  size_t d = 0;
  while (d < line.size() && isDigit(line[d])) ++d;
  if (d > 0 && d + 1 < line.size() && (line[d] == '.' || line[d] == ')') && line[d + 1] == ' ') {
    return {TrimSpace(line.substr(d + 2)), true};
  }
  if (!line.empty() && line[0] == '#') {
    size_t h = line.find_first_not_of('#');
    return {TrimSpace(h == std::string_view::npos ? std::string_view{} : line.substr(h)), true};
  }
  return {TrimSpace(line), false};
}

// A decimal index; a number too large for an index stands for the largest one.
int64_t index(std::string_view digits) {
  auto v = vexo::base::ParseInt(digits);
  return v ? *v : std::numeric_limits<int64_t>::max();
}

// The handwriting record of an ink64 annotation; none when it is not that JSON.
struct topicInk {
  std::string Type;
  double Width = 0;
  std::vector<InkStroke> Strokes;
};

vexo::base::Result<InkStroke> readStroke(json::Value& v) {
  InkStroke s;
  std::string pen;
  std::vector<float> points, pressure;
  auto number = [](json::Value& e) { return e.Float32(); };
  TRY(json::ReadObject(v, {{"points", json::IntoList<float>(points, number)},
                           {"width", json::Into(s.Width)},
                           {"color", json::Into(s.Color)},
                           {"pen", json::Into(pen)},
                           {"pressure", json::IntoList<float>(pressure, number)}}));
  s.Points = doc::List<float>(std::move(points));
  s.Pressure = doc::List<float>(std::move(pressure));
  s.Pen = doc::PenKind(std::move(pen));
  s.Gen = NewInkGen();
  return s;
}

std::optional<topicInk> readInk(std::string_view text) {
  auto v = json::Parse(text);
  if (!v) return std::nullopt;
  topicInk ink;
  auto r = json::ReadObject(*v, {{"type", json::Into(ink.Type)},
                                 {"width", json::Into(ink.Width)},
                                 {"strokes", json::IntoList<InkStroke>(ink.Strokes, readStroke)}});
  if (!r) return std::nullopt;
  return ink;
}

}  // namespace

outlineLine readLine(std::string_view line) {
  auto [text, item] = itemText(line);
  outlineLine out{std::make_unique<Topic>(), item};
  Topic& t = *out.topic;
  std::optional<std::string> replacement;
  for (;;) {
    std::optional<size_t> cut;
    if (text.ends_with("<!-- folded -->")) {
      t.Folded = true;
      cut = text.size() - 15;
    } else if (text.ends_with("<!-- left -->")) {
      t.Left = true;
      cut = text.size() - 13;
    } else if (auto m = matchAnnotation(annotation::ink64, text)) {
      cut = m->start;
      if (auto bytes = vexo::base::Base64RawURLDecode(m->group)) {
        if (auto ink = readInk(*bytes)) {
          t.Type = std::move(ink->Type);
          t.HandwritingWidth = ink->Width;
          t.Strokes = std::move(ink->Strokes);
        }
      }
    } else if (auto m = matchAnnotation(annotation::text64, text)) {
      cut = m->start;
      if (auto bytes = vexo::base::Base64RawURLDecode(m->group)) replacement = std::move(*bytes);
    } else if (auto m = matchAnnotation(annotation::imageWidth, text)) {
      cut = m->start;
      // Digits beyond any double leave the width unset rather than infinite.
      if (auto w = vexo::base::ParseFloat(m->group, 64)) t.ImageWidth = *w;
    } else if (auto m = t.Color == 0 ? matchAnnotation(annotation::color, text) : std::nullopt) {
      cut = m->start;
      t.Color = index(m->group);
    } else if (auto m = t.Icon.empty() ? matchAnnotation(annotation::icon, text) : std::nullopt) {
      cut = m->start;
      t.Icon = std::string(m->group);
    } else if (auto m = t.Image.empty() ? matchAnnotation(annotation::picture, text)
                                        : std::nullopt) {
      cut = m->start;
      t.Image = std::string(m->group);
    } else if (auto m = !out.summary ? matchAnnotation(annotation::summary, text)
                                     : std::nullopt) {
      cut = m->start;
      out.summary = true;
      out.from = index(m->group);
      out.to = index(m->group2);
    }
    if (!cut) break;
    text = TrimSpace(text.substr(0, *cut));
  }
  t.Text = replacement ? std::move(*replacement) : std::string(text);
  return out;
}

// ---- writing helpers ----

std::optional<std::string> inkJSON(const Topic& t) {
  json::Writer w({.indent = "", .escapeHTML = true});
  w.BeginObject();
  w.Key("type");
  w.String(t.Type);
  if (t.HandwritingWidth != 0) {
    w.Key("width");
    w.Float64(t.HandwritingWidth);
  }
  if (!t.Strokes.empty()) {
    w.Key("strokes");
    w.BeginArray();
    for (const InkStroke& s : t.Strokes) {
      w.BeginObject();
      w.Key("points");
      w.BeginArray();
      for (float f : s.Points) w.Float32(f);
      w.EndArray();
      w.Key("width");
      w.Float64(s.Width);
      if (!s.Color.empty()) {
        w.Key("color");
        w.String(s.Color);
      }
      if (!s.Pen.str().empty()) {
        w.Key("pen");
        w.String(s.Pen.str());
      }
      if (!s.Pressure.empty()) {
        w.Key("pressure");
        w.BeginArray();
        for (float f : s.Pressure) w.Float32(f);
        w.EndArray();
      }
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
  auto out = w.Finish();
  if (!out) return std::nullopt;
  return std::move(*out);
}

}  // namespace detail

// ---- Parse ----

namespace {

// Blanks count 1, tabs 4, up to the first other character.
int64_t indentOf(std::string_view line) {
  int64_t n = 0;
  for (char c : line) {
    if (c == ' ') {
      n += 1;
    } else if (c == '\t') {
      n += 4;
    } else {
      break;
    }
  }
  return n;
}

// Clamps every summary reached through children to the children it may span and drops the
// ones left empty or inverted.
void fixSummaries(Topic& root) {
  std::vector<Topic*> pending{&root};
  while (!pending.empty()) {
    Topic* t = pending.back();
    pending.pop_back();
    int64_t last = int64_t(t->Children.size()) - 1;
    for (Summary& s : t->Summaries) s.To = std::min(s.To, last);
    std::erase_if(t->Summaries, [](const Summary& s) { return s.From < 0 || s.To < s.From; });
    for (auto& c : t->Children) pending.push_back(c.get());
  }
}

}  // namespace

std::unique_ptr<Topic> Parse(std::string_view text) {
  struct open {
    int64_t indent;
    Topic* topic;
  };
  std::unique_ptr<Topic> root;
  std::vector<open> stack;
  size_t at = 0;
  while (at <= text.size()) {
    size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(at, lf - at);
    at = lf + 1;
    // A CR before the LF ends the line with it.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (TrimSpace(line).empty()) continue;
    int64_t indent = indentOf(line);
    line.remove_prefix(line.find_first_not_of(" \t"));
    detail::outlineLine l = detail::readLine(line);
    if (!root) {
      root = std::move(l.topic);
      stack.push_back({indent, root.get()});
      continue;
    }
    if (!l.item) {
      Topic* last = stack.back().topic;
      std::string joined = last->Text + " " + l.topic->Text;
      last->Text = std::string(TrimSpace(joined));
      continue;
    }
    while (stack.size() > 1 && stack.back().indent >= indent) stack.pop_back();
    Topic* parent = stack.back().topic;
    Topic* t = l.topic.get();
    if (l.summary) {
      parent->Summaries.push_back({l.from, l.to, std::move(l.topic)});
    } else {
      parent->Children.push_back(std::move(l.topic));
    }
    stack.push_back({indent, t});
  }
  if (!root) root = std::make_unique<Topic>(std::string(DefaultRootText));
  fixSummaries(*root);
  return root;
}

// ---- Markdown ----

namespace {

void comment(std::string& out, std::string_view name, std::string_view value) {
  out += " <!-- ";
  out += name;
  out += ':';
  out += value;
  out += " -->";
}

// The text as shown on its line when a text64 annotation carries it: line feeds as blanks,
// and every comment opener and picture target broken, so that nothing in it is read as an
// annotation.
void appendShown(std::string& out, std::string_view text) {
  size_t from = out.size();
  out += text;
  std::replace(out.begin() + ptrdiff_t(from), out.end(), '\n', ' ');
  for (auto [what, with] : {std::pair<std::string_view, std::string_view>{"<!--", "<!- -"},
                            {"(asset:", "( asset:"}}) {
    for (size_t k = out.find(what, from); k != std::string::npos;
         k = out.find(what, k + with.size())) {
      out.replace(k, what.size(), with);
    }
  }
}

// The line of a topic after "- ": its text (as shown beside a text64 annotation when
// shown), its picture and its annotations. Returns whether the ink64 annotation was written.
bool appendLine(std::string& out, const Topic& t, int64_t depth, const Summary* s, bool shown) {
  if (shown) {
    appendShown(out, t.Text);
  } else {
    out += t.Text;
  }
  if (!t.Image.empty()) {
    if (!t.Text.empty()) out += ' ';
    out += "![](asset:";
    out += t.Image;
    out += ')';
    if (t.ImageWidth > 0) {
      comment(out, "image-width", vexo::base::FormatFloat(t.ImageWidth, 'f', -1, 64));
    }
  }
  bool ink = false;
  if (!t.Type.empty() || !t.Strokes.empty()) {
    if (auto j = detail::inkJSON(t)) {
      comment(out, "ink64", vexo::base::Base64RawURLEncode(*j));
      ink = true;
    }
  }
  if (shown) comment(out, "text64", vexo::base::Base64RawURLEncode(t.Text));
  if (!t.Icon.empty()) comment(out, "icon", t.Icon);
  if (t.Color > 0 && depth > 0) comment(out, "color", std::to_string(t.Color));
  if (t.Left && depth == 1) out += " <!-- left -->";
  if (t.Folded && !t.Children.empty()) out += " <!-- folded -->";
  if (s != nullptr) comment(out, "summary", fmt::format("{}-{}", s->From, s->To));
  return ink;
}

// Whether the line written for the topic reads back as what was written: a text that ends
// in something the reader takes for an annotation (or runs into the picture reference) would
// lose that part and change the topic's fields.
bool readsBack(std::string_view line, const Topic& t, int64_t depth, const Summary* s, bool ink) {
  detail::outlineLine l = detail::readLine(line);
  const Topic& r = *l.topic;
  bool image = !t.Image.empty();
  return r.Text == t.Text && r.Image == t.Image &&
         r.ImageWidth == (image && t.ImageWidth > 0 ? t.ImageWidth : 0) && r.Icon == t.Icon &&
         r.Color == (depth > 0 ? t.Color : 0) && r.Left == (t.Left && depth == 1) &&
         r.Folded == (t.Folded && !t.Children.empty()) && l.summary == (s != nullptr) &&
         (s == nullptr || (l.from == s->From && l.to == s->To)) &&
         r.Type == (ink ? t.Type : "") &&
         r.HandwritingWidth == (ink ? t.HandwritingWidth : 0) &&
         r.Strokes.size() == (ink ? t.Strokes.size() : 0);
}

void writeLine(std::string& out, const Topic& t, int64_t depth, const Summary* s) {
  out.append(size_t(2 * depth), ' ');
  size_t line = out.size();
  out += "- ";
  bool shown = t.Text.find('\n') != std::string::npos;
  bool ink = appendLine(out, t, depth, s, shown);
  if (!shown && !readsBack(std::string_view(out).substr(line), t, depth, s, ink)) {
    out.resize(line + 2);
    appendLine(out, t, depth, s, true);
  }
  out += '\n';
}

}  // namespace

std::string Topic::Markdown() const {
  struct entry {
    const Topic* t;
    int64_t depth;
    const Summary* s;
  };
  std::string out;
  std::vector<entry> pending{{this, 0, nullptr}};
  while (!pending.empty()) {
    entry e = pending.back();
    pending.pop_back();
    writeLine(out, *e.t, e.depth, e.s);
    for (auto it = e.t->Summaries.rbegin(); it != e.t->Summaries.rend(); ++it) {
      if (it->Topic) pending.push_back({it->Topic.get(), e.depth + 1, &*it});
    }
    for (auto it = e.t->Children.rbegin(); it != e.t->Children.rend(); ++it) {
      pending.push_back({it->get(), e.depth + 1, nullptr});
    }
  }
  out.pop_back();
  return out;
}

}  // namespace plenith::mindmap
