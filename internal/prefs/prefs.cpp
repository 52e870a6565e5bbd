/*
 * Keeps one preferences record in memory and moves it to and from a JSON settings file. Loading
 * parses the text, salvages what it can from a damaged file, sends each member through the table
 * in keys() and normalizes the result before it replaces the record. Saving walks the same table
 * and then appends the members it did not recognise. The folder, those members, the bytes of a
 * damaged file and the deferral count live in one static state shared by loads and saves, so a
 * load must come before a save can write anything.
 */
#include "internal/prefs/prefs.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "internal/prefs/internal.h"
#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"

namespace plenith::prefs {

namespace json = vexo::base::json;
using vexo::base::Result;

namespace {
// Far above any real settings file; a larger one is not read.
constexpr int64_t kMaxFile = int64_t{16} << 20;
// Far above what a user saves; the rest of a longer list is not read.
constexpr size_t kMaxListRead = 4096;
constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// What a load leaves behind for later saves. Each load replaces it whole, except for the deferral
// count.
struct fileState {
  std::string folder;
  // Members of the file that no field reads, in file order: written back after the record.
  std::vector<json::Member> unknown;
  // Set when the file was not whole JSON or could not be read: the first save keeps its bytes
  // (or, when they were never read, the file itself) as "settings.json.bad".
  bool keepBad = false;
  std::optional<std::string> badBytes;
  // DeferSaves alive now, and whether a save was asked for meanwhile.
  int deferring = 0;
  bool pending = false;
};

fileState& state() {
  static fileState s;
  return s;
}

bool inList(std::string_view v, std::initializer_list<std::string_view> accepted) {
  return std::find(accepted.begin(), accepted.end(), v) != accepted.end();
}

// The first accepted value is also the fallback, so the order of the lists in normalize matters.
void keepIn(std::string& v, std::initializer_list<std::string_view> accepted) {
  if (!inList(v, accepted)) v = std::string(*accepted.begin());
}

// Folds ASCII letters only; other bytes must match exactly.
bool sameFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return low(x) == low(y);
         });
}

// Readers of one member: false when the value has another type, so that the field falls back.
bool readText(const json::Value& v, std::string& field) {
  if (!v.IsString()) return false;
  field = std::string(v.Text());
  return true;
}

bool readBool(const json::Value& v, bool& field) {
  if (!v.IsBool()) return false;
  field = *v.Bool();
  return true;
}

bool readNumber(const json::Value& v, double& field) {
  auto d = v.Float64();
  if (!d) return false;  // another type, or beyond a 64-bit float
  field = *d;
  return true;
}

// The strings of a list; elements of another type read as empty texts, which no rule accepts,
// so that the positions of the rest stay.
bool readTexts(const json::Value& v, std::vector<std::string>& field) {
  if (!v.IsArray()) return false;
  std::vector<std::string> out;
  for (const json::Value& e : v.Elements()) {
    if (out.size() >= kMaxListRead) break;
    out.emplace_back(e.IsString() ? e.Text() : std::string_view());
  }
  field = std::move(out);
  return true;
}

// Starts from a fresh record, so a flag that is absent or not a boolean takes its default and not
// the value the field had before.
bool readBlocks(const json::Value& v, BlockPreferences& field) {
  if (!v.IsObject()) return false;
  BlockPreferences b;
  auto flag = [&v](std::string_view key, bool& f) {
    if (const json::Value* m = v.Find(key)) (void)readBool(*m, f);
  };
  flag("formula", b.Formula);
  flag("code", b.Code);
  flag("diagram", b.Diagram);
  field = b;
  return true;
}

bool readPenColors(const json::Value& v, std::unordered_map<doc::PenKind, std::string>& field) {
  if (!v.IsObject()) return false;
  std::unordered_map<doc::PenKind, std::string> m;
  for (const json::Member& e : v.Members()) {
    // Once the cap is reached further entries are ignored, even those for a pen already in the
    // map. An entry that is not text is skipped without failing the rest.
    if (e.value.IsString() && m.size() < kMaxListRead) {
      m[doc::PenKind(e.key)] = std::string(e.value.Text());
    }
  }
  field = std::move(m);
  return true;
}

bool readPresets(const json::Value& v, std::map<std::string, std::vector<std::string>>& field) {
  if (!v.IsObject()) return false;
  std::map<std::string, std::vector<std::string>> m;
  for (const json::Member& e : v.Members()) {
    std::vector<std::string> list;
    // A preset whose value is not a list is dropped alone; the other presets are kept.
    if (m.size() < kMaxListRead && readTexts(e.value, list)) m[e.key] = std::move(list);
  }
  field = std::move(m);
  return true;
}

bool readPositions(const json::Value& v, std::map<std::string, PDFPosition>& field) {
  if (!v.IsObject()) return false;
  std::map<std::string, PDFPosition> m;
  for (const json::Member& e : v.Members()) {
    if (!e.value.IsObject()) continue;
    PDFPosition pos;
    bool ok = true;
    auto num = [&](std::string_view key, double& f) {
      // A missing or null coordinate keeps its default, while one of another type clears ok and so
      // drops this whole position.
      if (const json::Value* n = e.value.Find(key); n && !n->IsNull()) ok = ok && readNumber(*n, f);
    };
    num("x", pos.X);
    num("y", pos.Y);
    num("zoom", pos.Zoom);
    if (ok) m[e.key] = pos;
  }
  field = std::move(m);
  return true;
}

// One key of the file: how it reads into the record and how the record writes it.
struct key {
  std::string_view name;
  // On false the caller is expected to call reset, as readMembers does.
  bool (*read)(const json::Value&, Preferences&);
  void (*reset)(Preferences&);  // back to the default
  std::optional<json::Value> (*write)(const Preferences&);  // none: left out
};

json::Value number(double d) {
  json::Writer w;
  // JSON has no form for infinity or NaN, so either is written as 0.
  w.Float64(std::isfinite(d) ? d : 0);
  return json::Value::Number(w.Finish().value_or("0"));
}

json::Value texts(const std::vector<std::string>& l) {
  return json::Value(std::vector<json::Value>(l.begin(), l.end()));
}

// A default-constructed record, the one source of the values that resetField puts back.
const Preferences& defaults() {
  static const Preferences d;
  return d;
}

// Readers, resets and writers of one field, from its member pointer.
template <auto F>
void resetField(Preferences& p) {
  p.*F = defaults().*F;
}

// F picks the field and R the reader of its type. Each instance is a plain function, so its
// address fits the pointers of key.
template <auto F, auto R>
bool readField(const json::Value& v, Preferences& p) {
  return R(v, p.*F);
}

template <auto F>
std::optional<json::Value> always(const Preferences& p) {
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(p.*F)>, double>) {
    return number(p.*F);
  } else {
    return json::Value(p.*F);
  }
}

// What counts as empty depends on the field's type: 0 for a number, false for a flag, no content
// for the rest. The member is then left out of the file.
template <auto F>
std::optional<json::Value> unlessEmpty(const Preferences& p) {
  const auto& v = p.*F;
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, double>) {
    if (v == 0) return std::nullopt;
    return number(v);
  } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, bool>) {
    if (!v) return std::nullopt;
    return json::Value(v);
  } else {
    if (v.empty()) return std::nullopt;
    return json::Value(v);
  }
}

template <auto F>
constexpr key textKey(std::string_view name, bool omitEmpty = false) {
  return {name, readField<F, readText>, resetField<F>, omitEmpty ? unlessEmpty<F> : always<F>};
}
template <auto F>
constexpr key boolKey(std::string_view name, bool omitFalse = false) {
  return {name, readField<F, readBool>, resetField<F>, omitFalse ? unlessEmpty<F> : always<F>};
}
template <auto F>
constexpr key numberKey(std::string_view name, bool omitZero = false) {
  return {name, readField<F, readNumber>, resetField<F>, omitZero ? unlessEmpty<F> : always<F>};
}

// Only flags that are on are written, and with none on the whole member goes. That reads back the
// same way because LoadPreferences clears Blocks first.
std::optional<json::Value> writeBlocks(const Preferences& p) {
  std::vector<json::Member> m;
  if (p.Blocks.Formula) m.push_back({"formula", json::Value(true)});
  if (p.Blocks.Code) m.push_back({"code", json::Value(true)});
  if (p.Blocks.Diagram) m.push_back({"diagram", json::Value(true)});
  if (m.empty()) return std::nullopt;
  return json::Value(std::move(m));
}

std::optional<json::Value> writeCustom(const Preferences& p) {
  if (p.CustomColors.empty()) return std::nullopt;
  return texts(p.CustomColors);
}

std::optional<json::Value> writePresets(const Preferences& p) {
  if (p.PresetColors.empty()) return std::nullopt;
  std::vector<json::Member> m;
  for (const auto& [k, v] : p.PresetColors) m.push_back({k, texts(v)});
  return json::Value(std::move(m));
}

std::optional<json::Value> writePens(const Preferences& p) {
  if (p.PenColors.empty()) return std::nullopt;
  // The map of pens has no fixed order; sorting by name keeps the file the same from one save to
  // the next when nothing changed.
  std::map<std::string, std::string> sorted;
  for (const auto& [k, v] : p.PenColors) sorted[k.str()] = v;
  std::vector<json::Member> m;
  for (const auto& [k, v] : sorted) m.push_back({k, json::Value(v)});
  return json::Value(std::move(m));
}

std::optional<json::Value> writePositions(const Preferences& p) {
  if (p.PDFPositions.empty()) return std::nullopt;
  std::vector<json::Member> m;
  for (const auto& [k, v] : p.PDFPositions) {
    m.push_back({k, json::Value(std::vector<json::Member>{
                        {"x", number(v.X)}, {"y", number(v.Y)}, {"zoom", number(v.Zoom)}})});
  }
  return json::Value(std::move(m));
}

// The table that both directions use: a field missing here is neither read nor saved. Its order is
// the order of the members in the written file. A member with a shape of its own gets a
// hand-written entry; the others come from textKey, boolKey and numberKey.
const std::vector<key>& keys() {
  using P = Preferences;
  static const std::vector<key> k = {
      textKey<&P::Theme>("theme"),
      textKey<&P::Language>("language", true),
      boolKey<&P::Grid>("grid"),
      textKey<&P::ToolbarPosition>("toolbarPosition"),
      textKey<&P::PenToolbarPosition>("penToolbarPosition"),
      {"blocks", readField<&P::Blocks, readBlocks>, resetField<&P::Blocks>, writeBlocks},
      textKey<&P::NoteColor>("noteColor"),
      {"customColors", readField<&P::CustomColors, readTexts>, resetField<&P::CustomColors>,
       writeCustom},
      {"presetColors", readField<&P::PresetColors, readPresets>, resetField<&P::PresetColors>,
       writePresets},
      {"penColors", readField<&P::PenColors, readPenColors>, resetField<&P::PenColors>,
       writePens},
      numberKey<&P::InkWidth>("inkWidth"),
      textKey<&P::InkPen>("inkPen", true),
      textKey<&P::HighlightColor>("highlightColor"),
      numberKey<&P::EraserSize>("eraserSize", true),
      textKey<&P::EraserMode>("eraserMode", true),
      textKey<&P::PDFOpen>("pdfOpen"),
      textKey<&P::PDFZoom>("pdfZoom"),
      boolKey<&P::PDFTools>("pdfTools"),
      {"pdfPositions", readField<&P::PDFPositions, readPositions>, resetField<&P::PDFPositions>,
       writePositions},
      boolKey<&P::NotebookToolsHidden>("notebookToolsHidden"),
      textKey<&P::NotebookPaper>("notebookPaper"),
      textKey<&P::NotebookRuling>("notebookRuling"),
      numberKey<&P::NotebookSpacing>("notebookSpacing", true),
      boolKey<&P::MarkdownLineNumbers>("markdownLineNumbers"),
      boolKey<&P::MarkdownToolbarHidden>("markdownToolbarHidden", true),
      boolKey<&P::MarkdownImmersive>("markdownImmersive", true),
  };
  return k;
}

// The key a member name reads into: exactly its name, else the first equal under case folding.
const key* keyNamed(std::string_view name) {
  // The exact pass runs over the whole table first, so a key that differs only in case cannot take
  // a member from the key it names exactly. "Theme" matches nothing here and is found by the
  // second pass.
  for (const key& k : keys()) {
    if (k.name == name) return &k;
  }
  for (const key& k : keys()) {
    if (sameFolded(k.name, name)) return &k;
  }
  return nullptr;
}

// The members of a top-level object up to the first fault: those of a file that is not whole
// JSON, read until its syntax fails.
std::vector<json::Member> membersBeforeFault(std::string_view text) {
  // For {"theme":"dark","grid":tr the result holds theme alone: the broken value ends the loop
  // before its member is added. The end of a whole object stops it too, as that token is not a
  // key.
  std::vector<json::Member> out;
  json::Tokenizer t(text);
  auto first = t.Next();
  if (!first || first->kind != json::TokenKind::BeginObject) return out;
  for (;;) {
    auto name = t.Next();
    if (!name || name->kind != json::TokenKind::Key) break;
    auto value = t.NextValue();
    if (!value) break;
    out.push_back({std::move(name->text), std::move(*value)});
  }
  return out;
}

// Whether lit is a number by the JSON grammar.
bool numberLiteral(std::string_view lit) {
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < lit.size() && lit[i] >= '0' && lit[i] <= '9') ++i;
    return i > from;
  };
  if (i < lit.size() && lit[i] == '-') ++i;
  // A leading 0 must stand alone: for "01" the scan stops after the 0 and the length check at the
  // end refuses it.
  if (i < lit.size() && lit[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < lit.size() && lit[i] == '.' && (++i, !digits())) return false;
  // Setting bit 0x20 turns 'E' into 'e', so one comparison covers both.
  if (i < lit.size() && (lit[i] | 0x20) == 'e') {
    ++i;
    if (i < lit.size() && (lit[i] == '+' || lit[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == lit.size();
}

// The text with every number that the JSON reader refuses although the grammar allows it (one
// beyond a double's range) written as null, so that its member falls back alone and the members
// after it are still read; nullopt when there is none.
std::optional<std::string> withoutHugeNumbers(std::string_view text) {
  // Scans the text once and copies it in pieces around each replaced number.
  // {"inkWidth":1e999,"grid":true} becomes {"inkWidth":null,"grid":true}, so inkWidth falls back
  // to its default and grid is still read.
  std::string out;
  bool changed = false, inString = false;
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so that \" does not end the string. Digits inside
        // strings must stay as they are.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    size_t end = i;
    while (end < text.size() && std::string_view("0123456789+-.eE").find(text[end]) != std::string_view::npos) {
      ++end;
    }
    std::string_view lit = text.substr(i, end - i);
    // Both tests are needed. A malformed run such as 1.2.3 fails the grammar and stays, so the
    // parser still reports it; a number that parses needs no change.
    if (numberLiteral(lit) && !json::Parse(lit)) {
      out.append(text.substr(copied, i - copied)).append("null");
      copied = end;
      changed = true;
    }
    // The loop's own increment then lands on end. The run holds at least the character at i, so
    // the scan always advances.
    i = end - 1;
  }
  if (!changed) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

// Reads members into p and the unknown list, in file order, so that the last of a name wins.
void readMembers(std::vector<json::Member>& members, Preferences& p,
                 std::vector<json::Member>& unknown) {
  for (json::Member& m : members) {
    if (const key* k = keyNamed(m.key)) {
      // A null or a value of the wrong type resets the field, which also undoes an earlier member
      // of the same name.
      if (m.value.IsNull() || !k->read(m.value, p)) k->reset(p);
      continue;
    }
    // Among unknown members of one name just the last is kept, at its later place in the order.
    std::erase_if(unknown, [&m](const json::Member& u) { return u.key == m.key; });
    unknown.push_back(std::move(m));
  }
}

}  // namespace

// Returns a reference to a static, so a test can assign its own and SavePreferences picks it up on
// the next write.
vexo::base::Sleeper& detail::saveSleeper() {
  static vexo::base::Sleeper sleep;
  return sleep;
}

doc::PaperStyle Preferences::notebookStyle() const {
  // The preference spells out "blank", while the paper style uses an empty text for no ruling.
  return {.Ruling = NotebookRuling == "blank" ? std::string() : NotebookRuling,
          .Spacing = NotebookSpacing};
}

// Brings every choice it checks back to a value the program knows. A text that is not accepted
// becomes the first of its list; Language and InkPen become empty and NotebookSpacing becomes 0
// instead.
Preferences normalize(Preferences p) {
  keepIn(p.Theme, {"system", "light", "dark"});
  keepIn(p.ToolbarPosition, {"bottom", "top", "left", "right"});
  keepIn(p.PenToolbarPosition, {"top", "bottom", "left", "right"});
  keepIn(p.EraserMode, {"object", "pixel"});
  keepIn(p.PDFOpen, {"canvas", "full"});
  keepIn(p.PDFZoom, {"fit-width", "fit-page", "actual"});
  keepIn(p.NotebookPaper, {"a4", "letter"});
  keepIn(p.NotebookRuling, {"lined", "grid", "dots", "blank"});
  keepIn(p.NoteColor, {"yellow", "blue", "green", "pink", "grey"});
  if (std::find(std::begin(kLanguages), std::end(kLanguages), p.Language) ==
      std::end(kLanguages)) {
    p.Language.clear();
  }
  if (!inList(p.InkPen, {"", "fountain", "marker", "pencil"})) p.InkPen.clear();
  // NaN equals none of these, so it ends as 0 too.
  if (!(p.NotebookSpacing == 0 || p.NotebookSpacing == 24 || p.NotebookSpacing == 32 ||
        p.NotebookSpacing == 40)) {
    p.NotebookSpacing = 0;
  }
  return p;
}

bool BlockCreationEnabled(std::string_view kind) {
  const BlockPreferences& b = Current().Blocks;
  if (kind == "formula") return b.Formula;
  if (kind == "code") return b.Code;
  if (kind == "diagram") return b.Diagram;
  // A kind without a switch of its own may be created.
  return true;
}

// Stores the position and, above kMaxPDFPositions, evicts until the map fits. IDs not stored in
// this run go first, in key order, then those of this run from the oldest. With room for two, a
// and b loaded from the file and c stored now, a goes.
void StorePDFPosition(Preferences& p, const std::string& id, PDFPosition pos) {
  // The IDs stored in this run, oldest first.
  static std::vector<std::string> recent;
  // Storing an ID again moves it to the newest end, so it is evicted last.
  std::erase(recent, id);
  recent.push_back(id);
  p.PDFPositions[id] = pos;
  while (p.PDFPositions.size() > kMaxPDFPositions) {
    std::string victim;
    for (const auto& [k, v] : p.PDFPositions) {
      if (std::find(recent.begin(), recent.end(), k) == recent.end()) {
        victim = k;
        break;
      }
    }
    if (victim.empty()) {
      // The list outlives any one record, so it may name IDs that p does not hold; those are
      // passed over.
      auto it = std::find_if(recent.begin(), recent.end(),
                             [&](const std::string& k) { return p.PDFPositions.contains(k); });
      if (it == recent.end()) break;
      victim = *it;
    }
    p.PDFPositions.erase(victim);
    std::erase(recent, victim);
  }
}

Preferences& Current() {
  static Preferences p;
  return p;
}

// Copies the record, so later changes to Current() do not show in a snapshot already taken.
std::shared_ptr<const Preferences> Snapshot() {
  return std::make_shared<const Preferences>(Current());
}

// Reads the folder's file over the current record and makes that folder the target of later saves.
// An empty folder means nothing is read and SavePreferences does nothing. An error does not mean
// that nothing changed: the members found before a syntax fault are applied all the same.
Result<> LoadPreferences(const std::string& folder) {
  fileState& s = state();
  // The count is carried over because DeferSaves objects alive now will still decrement it when
  // they end.
  s = fileState{.folder = folder, .deferring = s.deferring};
  if (folder.empty()) return {};
  std::string path = vexo::base::JoinPath(folder, kFileName);
  auto fail = [&](const vexo::base::Error& e) -> Result<> {
    vexo::base::Log("plenith: settings: {}: {}", path, e);
    return std::unexpected(vexo::base::Wrap(e, "prefs: {}", path));
  };
  auto data = vexo::base::ReadFile(path, kMaxFile);
  if (!data) {
    // No file yet is the normal first start: the record stays as it is and a later save creates
    // the file.
    if (vexo::base::Is(data.error(), vexo::base::ErrNotExist)) return {};
    // No bytes were read, so badBytes stays unset and the next save moves the file aside instead
    // of writing a copy.
    s.keepBad = true;
    return fail(data.error());
  }
  std::string_view text = *data;
  if (text.starts_with(kBOM)) text.remove_prefix(kBOM.size());

  Preferences p = Current();
  // These three are left out of the file when unset, so they are cleared first; otherwise a file
  // without them would keep the values of the record being replaced. Other fields absent from the
  // file keep their current value.
  p.Language.clear();
  p.Blocks = {};
  p.NotebookSpacing = 0;
  std::vector<json::Member> members;
  std::optional<vexo::base::Error> fault;
  auto v = json::Parse(text);
  // A number past a double's range is valid JSON that the reader refuses: its member alone
  // falls back.
  std::optional<std::string> tamed;
  if (!v && (tamed = withoutHugeNumbers(text))) {
    // The view now points into tamed, which is declared outside this block so that
    // membersBeforeFault can still read it below.
    text = *tamed;
    v = json::Parse(text);
  }
  if (!v) {
    fault = v.error();
    members = membersBeforeFault(text);
  } else if (!v->IsObject()) {
    fault = vexo::base::NewError(fmt::format("json: the file holds {}, not an object", json::Describe(*v)));
  } else {
    members = std::move(v->Members());
  }
  readMembers(members, p, s.unknown);
  // The record is replaced in one step, after every member is read and checked.
  Current() = normalize(std::move(p));
  if (fault) {
    s.keepBad = true;
    // Keeps the bytes as read, with any byte order mark and huge numbers, not the altered text.
    // The move comes after the last use of text, which may view these bytes.
    s.badBytes = std::move(*data);
    return fail(*fault);
  }
  return {};
}

// Known members come first, in table order, then the unknown ones. The two cannot share a name,
// since readMembers files a member as unknown only when no key matches it. An empty result means
// that encoding failed.
std::string EncodePreferences() {
  const Preferences& p = Current();
  std::vector<json::Member> out;
  for (const key& k : keys()) {
    if (auto v = k.write(p)) out.push_back({std::string(k.name), std::move(*v)});
  }
  for (const json::Member& m : state().unknown) out.push_back(m);
  auto text = json::Marshal(json::Value(std::move(out)), {.indent = "  "});
  return text ? *text + "\n" : std::string();
}

DeferSaves::DeferSaves(bool on) : on_(on) {
  // Counted rather than flagged, so nested deferrals hold back saves until the outermost one ends.
  if (on_) ++state().deferring;
}

DeferSaves::~DeferSaves() {
  // Ending a deferral writes nothing by itself; the owner calls SavePending afterwards.
  if (on_) --state().deferring;
}

Result<> SavePending() {
  if (!state().pending) return {};
  // If another deferral is still alive, this only marks the save as pending again.
  return SavePreferences();
}

Result<> SavePreferences() {
  fileState& s = state();
  if (s.folder.empty()) return {};
  if (s.deferring > 0) {
    s.pending = true;
    return {};
  }
  // Cleared before writing, so after a failed write SavePending does not try again and the
  // returned error is what tells the caller.
  s.pending = false;
  std::string path = vexo::base::JoinPath(s.folder, kFileName);
  auto fail = [&](const vexo::base::Error& e) -> Result<> {
    return std::unexpected(vexo::base::Wrap(e, "prefs: writing {}", path));
  };
  std::string text = EncodePreferences();
  // Encoding comes before any change on disk, so a failure here leaves the old file in place.
  if (text.empty()) return fail(vexo::base::NewError("the record cannot be encoded"));
  if (auto r = vexo::base::MkdirAll(s.folder); !r) return fail(r.error());
  const vexo::base::WriteOptions replace{.PlatformReplace = true, .Sleep = detail::saveSleeper()};
  if (s.keepBad) {
    // The unreadable file is kept whole before anything replaces it; when that fails nothing is
    // replaced.
    std::string bad = path + ".bad";
    Result<> kept = s.badBytes ? vexo::base::WriteFileAtomic(bad, *s.badBytes, replace)
                               : vexo::base::Rename(path, bad);
    // A rename that finds no file is accepted: the unreadable file has gone since the load and
    // there is nothing left to keep. When the bytes are held in memory, any failure to write them
    // stops the save.
    if (!kept && !(!s.badBytes && vexo::base::Is(kept.error(), vexo::base::ErrNotExist))) {
      return fail(kept.error());
    }
    // Cleared as soon as the copy is made, even if the write below fails; a later save then does
    // not replace the kept file with a newer one.
    s.keepBad = false;
    s.badBytes.reset();
  }
  if (auto r = vexo::base::WriteFileAtomic(path, text, replace); !r) {
    return fail(r.error());
  }
  return {};
}

}  // namespace plenith::prefs
