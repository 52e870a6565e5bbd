#include "internal/prefs/prefs.h"

#include <cmath>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"

namespace plenith::prefs {

namespace json = vexo::base::json;
using vexo::base::Result;

namespace {
// Far above any real settings file; a larger one is not read.
constexpr int64_t kMaxFile = int64_t{16} << 20;
// Far above what a user saves; the rest of a longer list is not read.
constexpr size_t kMaxListRead = 4096;

std::string& loadedFolder() {
  static std::string folder;
  return folder;
}

// Lenient readers of the pen keys: a member of another type leaves the field as it was.
json::Field textField(std::string_view name, std::string& field) {
  return {name, [&field](json::Value& v) -> Result<void> {
            if (auto s = v.String()) field = std::string(*s);
            return {};
          }};
}

json::Field numberField(std::string_view name, double& field) {
  return {name, [&field](json::Value& v) -> Result<void> {
            if (v.IsNumber()) field = v.Float64().value_or(std::nan(""));
            return {};
          }};
}

std::vector<std::string> textList(const json::Value& v) {
  std::vector<std::string> out;
  for (const json::Value& e : v.Elements()) {
    if (out.size() >= kMaxListRead) break;
    if (e.IsString()) out.emplace_back(e.Text());
  }
  return out;
}

json::Field listField(std::string_view name, std::vector<std::string>& field) {
  return {name, [&field](json::Value& v) -> Result<void> {
            if (v.IsArray()) field = textList(v);
            return {};
          }};
}

json::Field penColorsField(std::unordered_map<doc::PenKind, std::string>& field) {
  return {"penColors", [&field](json::Value& v) -> Result<void> {
            if (!v.IsObject()) return {};
            std::unordered_map<doc::PenKind, std::string> m;
            for (const json::Member& e : v.Members()) {
              if (e.value.IsString() && m.size() < kMaxListRead) {
                m[doc::PenKind(e.key)] = std::string(e.value.Text());
              }
            }
            field = std::move(m);
            return {};
          }};
}

json::Field presetsField(std::map<std::string, std::vector<std::string>>& field) {
  return {"presetColors", [&field](json::Value& v) -> Result<void> {
            if (!v.IsObject()) return {};
            std::map<std::string, std::vector<std::string>> m;
            for (const json::Member& e : v.Members()) {
              if (e.value.IsArray() && m.size() < kMaxListRead) m[e.key] = textList(e.value);
            }
            field = std::move(m);
            return {};
          }};
}

// The record's keys in the order they are written.
json::Value recordMembers(const Preferences& p) {
  auto num = [](double d) {
    json::Writer w;
    w.Float64(std::isfinite(d) ? d : 0);
    return json::Value::Number(w.Finish().value_or("0"));
  };
  auto list = [](const std::vector<std::string>& l) {
    std::vector<json::Value> out(l.begin(), l.end());
    return json::Value(std::move(out));
  };
  std::vector<json::Member> m;
  m.push_back({"grid", json::Value(p.Grid)});
  m.push_back({"toolbarPosition", json::Value(p.ToolbarPosition)});
  m.push_back({"penToolbarPosition", json::Value(p.PenToolbarPosition)});
  m.push_back({"inkPen", json::Value(p.InkPen)});
  if (!p.PenColors.empty()) {
    std::map<std::string, std::string> sorted;
    for (const auto& [k, v] : p.PenColors) sorted[k.str()] = v;
    std::vector<json::Member> pens;
    for (const auto& [k, v] : sorted) pens.push_back({k, json::Value(v)});
    m.push_back({"penColors", json::Value(std::move(pens))});
  }
  m.push_back({"inkWidth", num(p.InkWidth)});
  m.push_back({"eraserSize", num(p.EraserSize)});
  m.push_back({"eraserMode", json::Value(p.EraserMode)});
  if (!p.PresetColors.empty()) {
    std::vector<json::Member> presets;
    for (const auto& [k, v] : p.PresetColors) presets.push_back({k, list(v)});
    m.push_back({"presetColors", json::Value(std::move(presets))});
  }
  if (!p.CustomColors.empty()) m.push_back({"customColors", list(p.CustomColors)});
  m.push_back({"highlightColor", json::Value(p.HighlightColor)});
  return json::Value(std::move(m));
}

}  // namespace

Preferences& Current() {
  static Preferences p;
  return p;
}

Result<> LoadPreferences(const std::string& folder) {
  loadedFolder() = folder;
  if (folder.empty()) return {};
  std::string path = vexo::base::JoinPath(folder, kFileName);
  auto data = vexo::base::ReadFile(path, kMaxFile);
  if (!data) {
    if (vexo::base::Is(data.error(), vexo::base::ErrNotExist)) return {};
    return std::unexpected(vexo::base::Wrap(data.error(), "prefs: reading {}", path));
  }
  // Decoded into a copy, so that a bad member leaves every field as it was.
  Preferences p = Current();
  auto fail = [&](const vexo::base::Error& e) -> Result<> {
    return std::unexpected(vexo::base::Wrap(e, "prefs: {}", path));
  };
  auto v = json::Parse(*data);
  if (!v) return fail(v.error());
  if (auto r = json::ReadObject(
          *v, {{"grid", json::Into(p.Grid)},
               textField("toolbarPosition", p.ToolbarPosition),
               textField("penToolbarPosition", p.PenToolbarPosition),
               textField("inkPen", p.InkPen),
               penColorsField(p.PenColors),
               numberField("inkWidth", p.InkWidth),
               numberField("eraserSize", p.EraserSize),
               textField("eraserMode", p.EraserMode),
               presetsField(p.PresetColors),
               listField("customColors", p.CustomColors),
               textField("highlightColor", p.HighlightColor)});
      !r) {
    return fail(r.error());
  }
  Current() = p;
  return {};
}

Result<> SavePreferences() {
  const std::string& folder = loadedFolder();
  if (folder.empty()) return {};
  std::string path = vexo::base::JoinPath(folder, kFileName);
  json::Value file{std::vector<json::Member>{}};
  if (auto data = vexo::base::ReadFile(path, kMaxFile)) {
    if (auto v = json::Parse(*data); v && v->IsObject()) file = std::move(*v);
  }
  // Members of the record replace those of the same name in any case, the others stay.
  json::Value mine = recordMembers(Current());
  std::vector<json::Member> out;
  for (json::Member& m : file.Members()) {
    if (!mine.Find(m.key)) out.push_back(std::move(m));
  }
  for (json::Member& m : mine.Members()) out.push_back(std::move(m));
  auto text = json::Marshal(json::Value(std::move(out)), {.indent = "  "});
  if (!text) return std::unexpected(vexo::base::Wrap(text.error(), "prefs: writing {}", path));
  if (auto r = vexo::base::WriteFileAtomic(path, *text); !r) {
    return std::unexpected(vexo::base::Wrap(r.error(), "prefs: writing {}", path));
  }
  return {};
}

}  // namespace plenith::prefs
