#include "internal/doc/file.h"

#include <algorithm>
#include <cmath>

#include "vexo/base/format.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"

namespace plenith::doc {

namespace json = vexo::base::json;
using json::Field;
using json::Into;
using json::ReadObject;
using json::Value;
using vexo::base::Error;
using vexo::base::Errorf;
using vexo::base::Fail;
using vexo::base::Wrap;

namespace {

using Reader = std::function<Result<void>(Value&)>;

Error notAn(const Value& v, std::string_view expected) {
  return json::TypeError(json::Describe(v), expected);
}

// Places an error of a nested value: a type error of the value itself takes the name as its
// field, anything deeper gets it as context, so that messages read "nodes[3]: source: …".
Error at(std::string_view name, const Error& e) {
  Error named = json::InField(e, name);
  if (!named.SameAs(e)) return named;
  return Wrap(e, "{}", name);
}

// A field reader whose errors are placed under the field's name.
Reader named(std::string_view name, Reader read) {
  return [name, read = std::move(read)](Value& v) -> Result<void> {
    auto r = read(v);
    if (!r) return Fail(at(name, r.error()));
    return {};
  };
}

// ---- Decoding: the records as the file has them, before any normalisation ----

template <typename T>
  requires std::is_base_of_v<StringType<T>, T>
Reader intoText(T& field) {
  return [&field](Value& v) -> Result<void> {
    field = T(TRY(v.String()));
    return {};
  };
}

// A list of elements; null elements read as the zero value, as they do in a record's fields.
template <typename T>
Result<List<T>> readList(std::string_view name, Value& v,
                         const std::function<Result<T>(Value&)>& element) {
  if (!v.IsArray()) return Fail(notAn(v, "an array"));
  std::vector<T> items;
  items.reserve(v.Elements().size());
  for (size_t i = 0; i < v.Elements().size(); ++i) {
    Value& e = v.Elements()[i];
    if (e.IsNull()) {
      items.emplace_back();
      continue;
    }
    auto r = element(e);
    if (!r) return Fail(at(fmt::format("{}[{}]", name, i), r.error()));
    items.push_back(std::move(*r));
  }
  return List<T>(std::move(items));
}

template <typename T>
Reader intoList(std::string_view name, List<T>& field, std::function<Result<T>(Value&)> element) {
  return [name, &field, element = std::move(element)](Value& v) -> Result<void> {
    field = TRY(readList<T>(name, v, element));
    return {};
  };
}

Result<float> readFloat32(Value& v) { return v.Float32(); }

Reader intoFloats(std::string_view name, List<float>& field) {
  return intoList<float>(name, field, readFloat32);
}

// A fixed pair: missing elements stay zero and extra ones are ignored.
Result<std::array<float, 2>> readPair(Value& v) {
  if (!v.IsArray()) return Fail(notAn(v, "an array of two numbers"));
  std::array<float, 2> p{};
  for (size_t i = 0; i < 2 && i < v.Elements().size(); ++i) {
    Value& e = v.Elements()[i];
    if (!e.IsNull()) p[i] = TRY(e.Float32());
  }
  return p;
}

Reader intoPair(std::array<float, 2>& field) {
  return [&field](Value& v) -> Result<void> {
    field = TRY(readPair(v));
    return {};
  };
}

Result<InkCut> readInkCut(Value& v) {
  InkCut c;
  TRY(ReadObject(v, {{"from", named("from", intoPair(c.From))},
                     {"to", named("to", intoPair(c.To))},
                     {"radius", named("radius", intoPair(c.Radius))}}));
  return c;
}

Reader intoCuts(List<InkCut>& field) { return intoList<InkCut>("inkCuts", field, readInkCut); }

Result<PageSize> readPageSize(Value& v) {
  PageSize s;
  TRY(ReadObject(v, {{"w", Into(s.W)}, {"h", Into(s.H)}}));
  return s;
}

Reader intoPageSize(PageSize& field) {
  return [&field](Value& v) -> Result<void> {
    field = TRY(readPageSize(v));
    return {};
  };
}

Result<PageRect> readPageRect(Value& v) {
  PageRect r;
  TRY(ReadObject(v, {{"x", Into(r.X)}, {"y", Into(r.Y)}, {"w", Into(r.W)}, {"h", Into(r.H)}}));
  return r;
}

Reader intoRects(List<PageRect>& field) {
  return intoList<PageRect>("rects", field, readPageRect);
}

Reader intoCamera(Camera& field) {
  return [&field](Value& v) -> Result<void> {
    Camera c;
    TRY(ReadObject(v, {{"X", Into(c.X)}, {"Y", Into(c.Y)}, {"Z", Into(c.Z)}}));
    field = c;
    return {};
  };
}

Result<Presentation> readPresentation(Value& v) {
  Presentation p;
  TRY(ReadObject(v, {{"node", intoText(p.Node)},
                     {"kind", intoText(p.Kind)},
                     {"pages", Into(p.Pages)},
                     {"firstPage", named("firstPage", intoPageSize(p.FirstPage))}}));
  return p;
}

// A present record behind a shared pointer, or null for a JSON null.
template <typename T>
using RecordReader = std::function<Result<void>(Value&, T&)>;

template <typename T>
Result<std::shared_ptr<T>> readRecord(Value& v, const RecordReader<T>& read) {
  if (v.IsNull()) return std::shared_ptr<T>();
  auto rec = std::make_shared<T>();
  TRY(read(v, *rec));
  return rec;
}

// A list of records that may hold absent (null) entries.
template <typename T, typename Ptr>
Result<std::vector<Ptr>> readRecords(std::string_view name, Value& v,
                                     const RecordReader<T>& read) {
  if (v.IsNull()) return std::vector<Ptr>();
  if (!v.IsArray()) return Fail(notAn(v, "an array"));
  std::vector<Ptr> out;
  out.reserve(v.Elements().size());
  for (size_t i = 0; i < v.Elements().size(); ++i) {
    auto r = readRecord<T>(v.Elements()[i], read);
    if (!r) return Fail(at(fmt::format("{}[{}]", name, i), r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

Result<void> readStroke(Value& v, Stroke& s) {
  return ReadObject(v, {{"id", intoText(s.ID)},
                        {"color", Into(s.Color)},
                        {"highlight", Into(s.Highlight)},
                        {"width", Into(s.Width)},
                        {"points", intoFloats("points", s.Points)},
                        {"pen", intoText(s.Pen)},
                        {"pressure", intoFloats("pressure", s.Pressure)},
                        {"inkCuts", intoCuts(s.InkCuts)}});
}

Result<void> readSheet(Value& v, Sheet& s) {
  return ReadObject(
      v, {{"ruling", Into(s.Ruling)},
          {"spacing", Into(s.Spacing)},
          {"ink", [&s](Value& e) -> Result<void> {
             s.Ink = List<std::shared_ptr<const Stroke>>(
                 TRY((readRecords<Stroke, std::shared_ptr<const Stroke>>("ink", e, readStroke))));
             return {};
           }}});
}

Result<void> readSource(Value& v, PDFSource& s) {
  return ReadObject(v, {{"asset", intoText(s.Asset)},
                        {"page", Into(s.Page)},
                        {"text", Into(s.Text)},
                        {"rects", intoRects(s.Rects)},
                        {"image", Into(s.Image)},
                        {"color", Into(s.Color)},
                        {"tags", intoList<std::string>("tags", s.Tags, [](Value& e) -> Result<std::string> {
                           return std::string(TRY(e.String()));
                         })}});
}

Result<void> readNode(Value& v, Node& n) {
  return ReadObject(
      v, {{"id", intoText(n.ID)},
          {"space", intoText(n.Space)},
          {"kind", intoText(n.Kind)},
          {"x", Into(n.X)},
          {"y", Into(n.Y)},
          {"w", Into(n.W)},
          {"h", Into(n.H)},
          {"text", Into(n.Text)},
          {"color", Into(n.Color)},
          {"lang", Into(n.Lang)},
          {"asset", intoText(n.AssetID)},
          {"page", Into(n.Page)},
          {"source", named("source", [&n](Value& e) -> Result<void> {
             n.Source = TRY(readRecord<PDFSource>(e, readSource));
             return {};
           })},
          {"points", intoFloats("points", n.Points)},
          {"width", Into(n.Width)},
          {"pen", intoText(n.Pen)},
          {"pressure", intoFloats("pressure", n.Pressure)},
          {"inkCuts", intoCuts(n.InkCuts)},
          {"size", Into(n.Size)},
          {"paper", Into(n.Paper)},
          {"sheets", [&n](Value& e) -> Result<void> {
             n.Sheets = List<std::shared_ptr<const Sheet>>(
                 TRY((readRecords<Sheet, std::shared_ptr<const Sheet>>("sheets", e, readSheet))));
             return {};
           }}});
}

Result<void> readAsset(Value& v, Asset& a) {
  return ReadObject(v, {{"id", intoText(a.ID)},
                        {"mime", Into(a.Mime)},
                        {"name", Into(a.Name)},
                        {"w", Into(a.W)},
                        {"h", Into(a.H)},
                        {"src", [&a](Value& e) -> Result<void> {
                           a.Src = TRY(e.TakeString());  // the bytes: moved, not copied
                           return {};
                         }},
                        {"pages", intoList<PageSize>("pages", a.Pages, readPageSize)}});
}

Result<void> readMark(Value& v, Mark& m) {
  return ReadObject(v, {{"id", intoText(m.ID)},
                        {"asset", intoText(m.Asset)},
                        {"page", Into(m.Page)},
                        {"kind", intoText(m.Kind)},
                        {"color", Into(m.Color)},
                        {"rects", intoRects(m.Rects)},
                        {"text", Into(m.Text)},
                        {"points", intoFloats("points", m.Points)},
                        {"width", Into(m.Width)},
                        {"pen", intoText(m.Pen)},
                        {"pressure", intoFloats("pressure", m.Pressure)},
                        {"inkCuts", intoCuts(m.InkCuts)}});
}

Reader intoEndpoint(Endpoint& field) {
  return [&field](Value& v) -> Result<void> {
    Endpoint e;
    TRY(ReadObject(v, {{"node", intoText(e.Node)}, {"side", intoText(e.Side)}}));
    field = std::move(e);
    return {};
  };
}

Result<void> readConnection(Value& v, Connection& c) {
  return ReadObject(v, {{"id", intoText(c.ID)},
                        {"from", named("from", intoEndpoint(c.From))},
                        {"to", named("to", intoEndpoint(c.To))},
                        {"arrows", Into(c.Arrows)},
                        {"color", Into(c.Color)},
                        {"dashed", Into(c.Dashed)},
                        {"label", Into(c.Label)},
                        {"labelPosition", Into(c.LabelPosition)}});
}

// An object keyed by ID; a later member of the same key replaces the earlier one.
template <typename T>
Result<void> readMap(std::string_view name, Value& v, std::map<ID, T>& out,
                     const std::function<Result<T>(Value&)>& read) {
  if (!v.IsObject()) return Fail(notAn(v, "an object"));
  std::map<ID, T> m;
  for (json::Member& member : v.Members()) {
    auto r = read(member.value);
    if (!r) return Fail(at(fmt::format("{}[{}]", name, member.key), r.error()));
    m[ID(member.key)] = std::move(*r);
  }
  out = std::move(m);
  return {};
}

// The canvas as the file has it; marks stay changeable until normalisation has given them IDs.
struct Decoded {
  Canvas canvas;
  std::vector<std::shared_ptr<Mark>> marks;
};

Result<void> readCanvas(Value& v, Decoded& d) {
  Canvas& c = d.canvas;
  return ReadObject(
      v,
      {{"version", Into(c.Version)},
       {"primary", named("primary", [&c](Value& e) -> Result<void> {
          c.Primary = TRY(readPresentation(e));
          return {};
        })},
       {"name", Into(c.Name)},
       {"camera", named("camera", intoCamera(c.Camera))},
       {"nodes", [&c](Value& e) -> Result<void> {
          c.Nodes = TRY((readRecords<Node, std::shared_ptr<Node>>("nodes", e, readNode)));
          return {};
        }},
       {"assets", [&c](Value& e) -> Result<void> {
          return readMap<std::shared_ptr<const Asset>>(
              "assets", e, c.Assets, [](Value& a) -> Result<std::shared_ptr<const Asset>> {
                return TRY(readRecord<Asset>(a, readAsset));
              });
        }},
       {"marks", [&d](Value& e) -> Result<void> {
          d.marks = TRY((readRecords<Mark, std::shared_ptr<Mark>>("marks", e, readMark)));
          return {};
        }},
       {"connections", [&c](Value& e) -> Result<void> {
          c.Connections = TRY((readRecords<Connection, std::shared_ptr<Connection>>("connections", e, readConnection)));
          return {};
        }},
       {"pdfCanvases", [&c](Value& e) -> Result<void> {
          return readMap<PDFCanvas>("pdfCanvases", e, c.PDFCanvases, [](Value& p) -> Result<PDFCanvas> {
            PDFCanvas pc;
            TRY(ReadObject(p, {{"camera", intoCamera(pc.Camera)},
                               {"reading", intoCamera(pc.Reading)},
                               {"organizing", intoCamera(pc.Organizing)},
                               {"view", Into(pc.View)}}));
            return pc;
          });
        }}});
}

// ---- Normalisation ----

bool isPDF(const Asset* a) { return a != nullptr && a->Mime == PDFMime; }

bool pairedPoints(const List<float>& p, size_t atLeast) {
  return p.size() >= atLeast && p.size() % 2 == 0;
}

std::string joinTags(const List<std::string>& tags) {
  std::string out;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) out += ",";
    out += tags[i];
  }
  return out;
}

// The excerpt source kept inside its page, or none when it points nowhere.
void normalizeSource(const Canvas& c, Node& n) {
  if (!n.Source) return;
  const PDFSource& src = *n.Source;
  const Asset* a = c.Asset(src.Asset);
  if (!isPDF(a) || src.Page < 0 || src.Page >= static_cast<int64_t>(a->Pages.size())) {
    n.Source = nullptr;
    return;
  }
  const PageSize page = a->Pages[static_cast<size_t>(src.Page)];
  std::vector<PageRect> kept;
  for (const PageRect& r : src.Rects) {
    if (!std::isfinite(r.X + r.Y + r.W + r.H) || !(r.W > 0) || !(r.H > 0)) continue;
    double x0 = std::max(0.0, r.X);
    double y0 = std::max(0.0, r.Y);
    double x1 = std::min(page.W, r.X + r.W);
    double y1 = std::min(page.H, r.Y + r.H);
    if (x1 - x0 > 0 && y1 - y0 > 0) kept.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  auto out = std::make_shared<PDFSource>(src);
  out->Rects = kept.empty() ? List<PageRect>() : List<PageRect>(std::move(kept));
  std::vector<std::string> tags = SourceTags(joinTags(src.Tags));
  out->Tags = tags.empty() ? List<std::string>() : List<std::string>(std::move(tags));
  n.Source = std::move(out);
}

void normalizeNotebook(Node& n) {
  if (n.Paper != "letter") n.Paper = "a4";
  std::vector<std::shared_ptr<const Sheet>> sheets;
  for (const auto& sh : n.Sheets) {
    if (!sh) continue;
    auto kept = std::make_shared<Sheet>(*sh);
    std::vector<std::shared_ptr<const Stroke>> ink;
    for (const auto& st : sh->Ink) {
      if (!st || !pairedPoints(st->Points, 2)) continue;
      if (st->ID.empty()) {
        auto named = std::make_shared<Stroke>(*st);
        named->ID = NewStrokeID();
        ink.push_back(std::move(named));
      } else {
        ink.push_back(st);
      }
    }
    kept->Ink = ink.empty() && sh->Ink.IsNull() ? List<std::shared_ptr<const Stroke>>()
                                                 : List<std::shared_ptr<const Stroke>>(std::move(ink));
    sheets.push_back(std::move(kept));
  }
  if (sheets.empty()) {
    auto blank = std::make_shared<Sheet>();
    blank->Ruling = "lined";
    sheets.push_back(std::move(blank));
  }
  n.Sheets = List<std::shared_ptr<const Sheet>>(std::move(sheets));
  n.SetNotebookStyle(n.NotebookStyle());
  n.Page = std::clamp<int64_t>(n.Page, 0, static_cast<int64_t>(n.Sheets.size()) - 1);
}

Result<void> normalizeNode(const Canvas& c, const std::shared_ptr<Node>& ptr) {
  if (!ptr) return Fail(vexo::base::NewError("plenith: empty block"));
  Node& n = *ptr;
  if (!n.Space.empty() && !isPDF(c.Asset(n.Space))) {
    return Fail(vexo::base::NewError("plenith: block belongs to a missing PDF canvas"));
  }
  if (!KnownKind(n.Kind)) {
    return Fail(Errorf("plenith: unknown block kind {}", vexo::base::Quote(n.Kind.str())));
  }
  if (n.ID.empty()) n.ID = NewID();
  normalizeSource(c, n);
  if (n.Kind == Kind::Ink) {
    if (!pairedPoints(n.Points, 4)) {
      return Fail(Errorf("plenith: a stroke is points in pairs, this has {}", n.Points.size()));
    }
    FitInk(n);
    return {};
  }
  if (!(n.W > 0)) n.W = DefaultWidth(n.Kind);
  if (n.Kind == Kind::PDF) {
    const Asset* a = c.Asset(n.AssetID);
    if (a == nullptr || n.Page < 0 || n.Page >= static_cast<int64_t>(a->Pages.size())) n.Page = 0;
  }
  if (n.Kind == Kind::Code || n.Kind == Kind::Markdown) {
    if (!(n.H > 0)) n.H = 240;
  } else if (n.Kind == Kind::Sticky) {
    if (!(n.H > 0)) n.H = 200;
    if (n.Color.empty()) n.Color = std::string(NoteColors[0]);
  } else if (n.Kind == Kind::Frame) {
    if (!(n.H > 0)) n.H = 500;
  } else if (n.Kind == Kind::Notebook) {
    n.H = 0;
    normalizeNotebook(n);
  } else {
    n.H = 0;
  }
  return {};
}

Result<Canvas> normalize(Decoded d) {
  Canvas& c = d.canvas;
  if (c.Version != FormatVersion) {
    return Fail(Errorf("plenith: unsupported document version {} (expected {})", c.Version,
                       FormatVersion));
  }
  if (!(c.Camera.Z > 0)) c.Camera.Z = 1;

  std::erase_if(c.Assets, [](const auto& e) { return !e.second || e.second->Src.empty(); });
  for (auto& [key, a] : c.Assets) {
    if (a->ID.empty()) {
      auto named = std::make_shared<Asset>(*a);
      named->ID = key;
      a = std::move(named);
    }
  }

  for (auto& m : d.marks) {
    if (!m) continue;
    const Asset* a = c.Asset(m->Asset);
    if (a == nullptr || m->Page < 0 || m->Page >= static_cast<int64_t>(a->Pages.size())) continue;
    if (m->Kind == MarkKind::Ink && !pairedPoints(m->Points, 2)) continue;
    if (m->ID.empty()) m->ID = NewMarkID();
    c.Marks.push_back(std::move(m));
  }

  for (const auto& n : c.Nodes) TRY(normalizeNode(c, n));
  c.FramesFirst();
  c.NormalizeConnections();
  c.Primary = c.Presentation();

  // JSON cannot hold such a number, but fitting ink near the limits of a float can make one;
  // a document that could never be saved again is refused here rather than at autosave.
  if (std::string bad = NonFinite(c); !bad.empty()) {
    return Fail(Errorf("plenith: {} is not a finite number", bad));
  }
  return std::move(c);
}

// ---- Writing ----

class canvasWriter {
 public:
  canvasWriter() : w_(json::WriterOptions{.indent = "  "}) {}

  Result<std::string> Document(const Canvas& c) {
    w_.BeginObject();
    w_.Key("version");
    w_.Int(FormatVersion);
    Presentation primary = c.Presentation();
    if (!primary.IsZero()) {
      w_.Key("primary");
      presentation(primary);
    }
    text("name", c.Name);
    w_.Key("camera");
    camera(c.Camera);
    w_.Key("nodes");
    w_.BeginArray();
    for (const auto& n : c.Nodes) {
      if (n) node(*n); else w_.Null();
    }
    w_.EndArray();
    if (!c.Assets.empty()) {
      w_.Key("assets");
      w_.BeginObject();
      for (const auto& [id, a] : c.Assets) {
        w_.Key(id.str());
        if (a) asset(*a); else w_.Null();
      }
      w_.EndObject();
    }
    if (!c.Marks.empty()) {
      w_.Key("marks");
      w_.BeginArray();
      for (const auto& m : c.Marks) {
        if (m) mark(*m); else w_.Null();
      }
      w_.EndArray();
    }
    if (!c.Connections.empty()) {
      w_.Key("connections");
      w_.BeginArray();
      for (const auto& e : c.Connections) {
        if (e) connection(*e); else w_.Null();
      }
      w_.EndArray();
    }
    if (!c.PDFCanvases.empty()) {
      w_.Key("pdfCanvases");
      w_.BeginObject();
      for (const auto& [id, p] : c.PDFCanvases) {
        w_.Key(id.str());
        w_.BeginObject();
        w_.Key("camera");
        camera(p.Camera);
        w_.Key("reading");
        camera(p.Reading);
        w_.Key("organizing");
        camera(p.Organizing);
        text("view", p.View);
        w_.EndObject();
      }
      w_.EndObject();
    }
    w_.EndObject();
    std::string out = TRY(w_.Finish());
    out.push_back('\n');
    return out;
  }

 private:
  // Members written only when they carry a value.
  void text(std::string_view key, const std::string& v) {
    if (v.empty()) return;
    w_.Key(key);
    w_.String(v);
  }
  template <typename T>
  void text(std::string_view key, const StringType<T>& v) {
    text(key, v.str());
  }
  void number(std::string_view key, double v) {
    if (v == 0) return;
    w_.Key(key);
    w_.Float64(v);
  }
  void integer(std::string_view key, int64_t v) {
    if (v == 0) return;
    w_.Key(key);
    w_.Int(v);
  }
  void flag(std::string_view key, bool v) {
    if (!v) return;
    w_.Key(key);
    w_.Bool(true);
  }
  void floats(std::string_view key, const List<float>& l) {
    if (l.empty()) return;
    w_.Key(key);
    floatArray(l);
  }
  void cuts(std::string_view key, const List<InkCut>& l) {
    if (l.empty()) return;
    w_.Key(key);
    w_.BeginArray();
    for (const InkCut& c : l) {
      w_.BeginObject();
      pair("from", c.From);
      pair("to", c.To);
      pair("radius", c.Radius);
      w_.EndObject();
    }
    w_.EndArray();
  }

  // Members always written.
  void always(std::string_view key, const std::string& v) {
    w_.Key(key);
    w_.String(v);
  }
  void always(std::string_view key, double v) {
    w_.Key(key);
    w_.Float64(v);
  }
  void floatArray(const List<float>& l) {
    if (l.IsNull()) {
      w_.Null();
      return;
    }
    w_.BeginArray();
    for (float f : l) w_.Float32(f);
    w_.EndArray();
  }
  void pair(std::string_view key, const std::array<float, 2>& p) {
    w_.Key(key);
    w_.BeginArray();
    w_.Float32(p[0]);
    w_.Float32(p[1]);
    w_.EndArray();
  }
  void rectArray(const List<PageRect>& l) {
    if (l.IsNull()) {
      w_.Null();
      return;
    }
    w_.BeginArray();
    for (const PageRect& r : l) {
      w_.BeginObject();
      always("x", r.X);
      always("y", r.Y);
      always("w", r.W);
      always("h", r.H);
      w_.EndObject();
    }
    w_.EndArray();
  }
  void pageSize(const PageSize& s) {
    w_.BeginObject();
    always("w", s.W);
    always("h", s.H);
    w_.EndObject();
  }
  void camera(const Camera& c) {
    w_.BeginObject();
    always("X", c.X);
    always("Y", c.Y);
    always("Z", c.Z);
    w_.EndObject();
  }

  void presentation(const Presentation& p) {
    w_.BeginObject();
    always("node", p.Node.str());
    always("kind", p.Kind.str());
    integer("pages", p.Pages);
    if (p.FirstPage.W != 0 || p.FirstPage.H != 0) {
      w_.Key("firstPage");
      pageSize(p.FirstPage);
    }
    w_.EndObject();
  }

  void node(const Node& n) {
    w_.BeginObject();
    always("id", n.ID.str());
    text("space", n.Space);
    always("kind", n.Kind.str());
    always("x", n.X);
    always("y", n.Y);
    always("w", n.W);
    number("h", n.H);
    text("text", n.Text);
    text("color", n.Color);
    text("lang", n.Lang);
    text("asset", n.AssetID);
    integer("page", n.Page);
    if (n.Source) {
      w_.Key("source");
      source(*n.Source);
    }
    floats("points", n.Points);
    number("width", n.Width);
    text("pen", n.Pen);
    floats("pressure", n.Pressure);
    cuts("inkCuts", n.InkCuts);
    number("size", n.Size);
    text("paper", n.Paper);
    if (!n.Sheets.empty()) {
      w_.Key("sheets");
      w_.BeginArray();
      for (const auto& sh : n.Sheets) {
        if (sh) sheet(*sh); else w_.Null();
      }
      w_.EndArray();
    }
    w_.EndObject();
  }

  void source(const PDFSource& s) {
    w_.BeginObject();
    always("asset", s.Asset.str());
    w_.Key("page");
    w_.Int(s.Page);
    always("text", s.Text);
    w_.Key("rects");
    rectArray(s.Rects);
    flag("image", s.Image);
    text("color", s.Color);
    if (!s.Tags.empty()) {
      w_.Key("tags");
      w_.BeginArray();
      for (const std::string& t : s.Tags) w_.String(t);
      w_.EndArray();
    }
    w_.EndObject();
  }

  void sheet(const Sheet& s) {
    w_.BeginObject();
    text("ruling", s.Ruling);
    number("spacing", s.Spacing);
    if (!s.Ink.empty()) {
      w_.Key("ink");
      w_.BeginArray();
      for (const auto& st : s.Ink) {
        if (st) stroke(*st); else w_.Null();
      }
      w_.EndArray();
    }
    w_.EndObject();
  }

  void stroke(const Stroke& s) {
    w_.BeginObject();
    always("id", s.ID.str());
    text("color", s.Color);
    flag("highlight", s.Highlight);
    always("width", s.Width);
    w_.Key("points");
    floatArray(s.Points);
    text("pen", s.Pen);
    floats("pressure", s.Pressure);
    cuts("inkCuts", s.InkCuts);
    w_.EndObject();
  }

  void asset(const Asset& a) {
    w_.BeginObject();
    always("id", a.ID.str());
    always("mime", a.Mime);
    text("name", a.Name);
    w_.Key("w");
    w_.Int(a.W);
    w_.Key("h");
    w_.Int(a.H);
    always("src", a.Src);
    if (!a.Pages.empty()) {
      w_.Key("pages");
      w_.BeginArray();
      for (const PageSize& s : a.Pages) pageSize(s);
      w_.EndArray();
    }
    w_.EndObject();
  }

  void mark(const Mark& m) {
    w_.BeginObject();
    always("id", m.ID.str());
    always("asset", m.Asset.str());
    w_.Key("page");
    w_.Int(m.Page);
    always("kind", m.Kind.str());
    always("color", m.Color);
    if (!m.Rects.empty()) {
      w_.Key("rects");
      rectArray(m.Rects);
    }
    text("text", m.Text);
    floats("points", m.Points);
    number("width", m.Width);
    text("pen", m.Pen);
    floats("pressure", m.Pressure);
    cuts("inkCuts", m.InkCuts);
    w_.EndObject();
  }

  void connection(const Connection& e) {
    w_.BeginObject();
    always("id", e.ID.str());
    w_.Key("from");
    endpoint(e.From);
    w_.Key("to");
    endpoint(e.To);
    always("arrows", e.Arrows);
    text("color", e.Color);
    flag("dashed", e.Dashed);
    text("label", e.Label);
    number("labelPosition", e.LabelPosition);
    w_.EndObject();
  }

  void endpoint(const Endpoint& p) {
    w_.BeginObject();
    always("node", p.Node.str());
    text("side", p.Side);
    w_.EndObject();
  }

  json::Writer w_;
};

bool isSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    auto d = vexo::base::DecodeRune(s);
    if (!isSpace(d.rune)) break;
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  while (!s.empty()) {
    auto d = vexo::base::DecodeLastRune(s);
    if (!isSpace(d.rune)) break;
    s.remove_suffix(static_cast<size_t>(d.size));
  }
  return s;
}

std::string readAll(std::istream& in, size_t limit) {
  std::string data;
  // A file's size is known: one allocation and one read instead of a growing buffer, which
  // matters for documents of many megabytes.
  std::streampos start = in.tellg();
  if (start != std::streampos(-1) && in.seekg(0, std::ios::end)) {
    std::streampos end = in.tellg();
    in.seekg(start);
    if (end != std::streampos(-1) && end > start) {
      data.reserve(std::min(static_cast<size_t>(end - start), limit));
    }
  }
  in.clear(in.rdstate() & ~std::ios::failbit);
  while (data.size() < limit && in) {
    size_t old = data.size();
    size_t chunk = std::min(std::max<size_t>(data.capacity() - old, 65536), limit - old);
    data.resize(old + chunk);
    in.read(data.data() + old, static_cast<std::streamsize>(chunk));
    data.resize(old + static_cast<size_t>(in.gcount()));
  }
  return data;
}

Result<Canvas> readParsed(Result<Value> parsed) {
  if (!parsed) return Fail(Wrap(parsed.error(), "plenith"));
  Decoded d;
  if (auto r = readCanvas(*parsed, d); !r) return Fail(Wrap(r.error(), "plenith"));
  return normalize(std::move(d));
}

}  // namespace

Result<Canvas> Read(std::string_view data) { return readParsed(json::ParseFirst(data)); }

Result<Canvas> Read(std::istream& in) {
  // One byte past the reader's size limit is enough for it to say the file is too large.
  std::string data = readAll(in, json::Limits{}.maxBytes + 1);
  if (in.bad()) return Fail(vexo::base::NewError("plenith: cannot read the document"));
  // Parsed in place: the largest asset's bytes take over the buffer instead of being copied.
  return readParsed(json::ParseFirstOwned(std::move(data)));
}

Result<std::string> Write(const Canvas& c) {
  auto out = canvasWriter().Document(c);
  if (!out) {
    // Say where: the writer only knows that some number had no JSON form.
    if (std::string bad = NonFinite(c); !bad.empty()) {
      return Fail(vexo::base::WrapWhole(
          out.error(), fmt::format("plenith: {} is not a finite number", bad)));
    }
    return Fail(Wrap(out.error(), "plenith"));
  }
  return out;
}

Result<> Write(std::ostream& out, const Canvas& c) {
  std::string bytes = TRY(Write(c));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) return Fail(vexo::base::NewError("plenith: cannot write the document"));
  return {};
}

Presentation ReadPresentation(std::string_view data) {
  json::Tokenizer t(data.substr(0, std::min(data.size(), PresentationHeadBytes)));
  auto key = [&t](std::string_view name) {
    auto tok = t.Next();
    return tok && tok->kind == json::TokenKind::Key && tok->text == name;
  };
  auto open = t.Next();
  if (!open || open->kind != json::TokenKind::BeginObject || !key("version")) return {};
  auto version = t.NextValue();
  if (!version) return {};
  auto v = version->Int64();
  if (!v || *v != FormatVersion || !key("primary")) return {};
  auto value = t.NextValue();
  if (!value) return {};
  auto p = readPresentation(*value);
  if (!p || p->Node.empty()) return {};
  if (p->Kind != Kind::PDF && p->Kind != Kind::Markdown && p->Kind != Kind::Notebook) return {};
  return *p;
}

Presentation ReadPresentation(std::istream& in) {
  return ReadPresentation(readAll(in, PresentationHeadBytes));
}

std::vector<std::string> SourceTags(std::string_view text) {
  std::vector<std::string> out;
  auto add = [&out](std::string_view piece) {
    piece = trimSpace(piece);
    if (!piece.empty() && piece.front() == '#') piece.remove_prefix(1);
    piece = trimSpace(piece);
    if (piece.empty()) return;
    for (const std::string& t : out) {
      if (vexo::base::EqualFold(t, piece)) return;
    }
    out.emplace_back(piece);
  };
  static constexpr std::string_view kWideComma = "\xEF\xBC\x8C";  // U+FF0C
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    size_t sep = 0;
    if (text[i] == ',' || text[i] == '\n') {
      sep = 1;
    } else if (text.substr(i, kWideComma.size()) == kWideComma) {
      sep = kWideComma.size();
    }
    if (sep == 0) {
      ++i;
      continue;
    }
    add(text.substr(start, i - start));
    i += sep;
    start = i;
  }
  add(text.substr(start));
  return out;
}

}  // namespace plenith::doc
