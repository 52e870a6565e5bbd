#include "internal/settings/shortcuts.h"

#include "internal/prefs/prefs.h"
#include "internal/settings/blocks.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"

namespace plenith::settings {

namespace ui = vexo::ui;

namespace {

// The program runs where Ctrl is the shortcut modifier.
constexpr bool kCommandKey = false;

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

std::vector<std::string_view> splitOn(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + sep.size());
  }
}

// Rows that create a card kind the user may switch off.
bool switchable(std::string_view kind) {
  return kind == "code" || kind == "diagram" || kind == "formula";
}

}  // namespace

const std::vector<shortcutSection>& shortcutTable() {
  static const std::vector<shortcutSection> table = {
      {"Canvas",
       {{"Command Palette", "CmdOrCtrl+Shift+P", ""},
        {"Search", "Cmd+F", ""},
        {"Select Tool", "V", ""},
        {"Hand", "H", ""},
        {"Connect Cards", "L", ""},
        {"Pen", "P", ""},
        {"Eraser", "E", ""},
        {"Frame", "S", ""},
        {"Frame Selection", "Cmd+Alt+G", ""},
        {"Zoom In", "Cmd+=", ""},
        {"Zoom Out", "Cmd+-", ""},
        {"Actual Size", "Cmd+0", ""},
        {"Zoom to Fit", "Shift+1 / Cmd+Shift+1", ""}}},
      {"Blocks",
       {{"New Markdown Block", "M / Cmd+Shift+M", "markdown"},
        {"New Note", "N / Cmd+Shift+N", "sticky"},
        {"New Text", "T", "text"},
        {"New Code Block", "C / Cmd+Shift+K", "code"},
        {"New Diagram", "D / Cmd+Shift+D", "diagram"},
        {"New Formula", "F / Cmd+Shift+F", "formula"},
        {"New Mind Map", "I / Cmd+Shift+O", "mindmap"},
        {"New Notebook", "B", "notebook"},
        {"Insert Picture…", "Cmd+Shift+I", ""},
        {"Insert PDF…", "CmdOrCtrl+Alt+P", ""}}},
      {"Edit",
       {{"Edit Text", "Enter / Cmd+Shift+E", ""},
        {"Undo", "Cmd+Z", ""},
        {"Redo", "Cmd+Shift+Z / Cmd+Y", ""},
        {"Cut", "Cmd+X", ""},
        {"Copy", "Cmd+C", ""},
        {"Paste", "Cmd+V", ""},
        {"Select All", "Cmd+A", ""},
        {"Duplicate", "Cmd+D", ""},
        {"Delete", "Delete / Backspace", ""},
        {"Bring Forward", "Cmd+]", ""},
        {"Bring to Front", "Cmd+Alt+]", ""},
        {"Send Backward", "Cmd+[", ""},
        {"Send to Back", "Cmd+Alt+[", ""}}},
      {"Files",
       {{"New Canvas", "Cmd+N", ""},
        {"Open…", "Cmd+O", ""},
        {"Save", "Cmd+S", ""},
        {"Close", "Cmd+W", ""},
        {"Library", "Cmd+Shift+L", ""}}},
      {"Mind Map",
       {{"Add child topic", "Tab", ""},
        {"Add sibling topic", "Enter", ""},
        {"Edit Text", "F2", ""},
        {"Add summary", "Cmd+]", ""},
        {"Delete topic", "Delete / Backspace", ""}}},
      {"PDF",
       {{"Search PDF", "Cmd+F", ""},
        {"Next Result", "Cmd+G", ""},
        {"Previous Result", "Cmd+Shift+G", ""},
        {"Next Page", "→", ""},
        {"Previous Page", "←", ""}}},
      {"Notebook", {{"Pen", "P", ""}, {"Marker", "H", ""}, {"Eraser", "E", ""}}},
      {"Markdown", {{"Bold", "Cmd+B", ""}, {"Italic", "Cmd+I", ""}, {"Link", "Cmd+K", ""}}},
  };
  return table;
}

std::string settingsShortcutLabel(std::string_view keys, bool commandKey) {
  std::string s(keys);
  replaceAll(s, "CmdOrCtrl+", "Cmd+");
  if (!commandKey) {
    replaceAll(s, "Cmd+", "Ctrl+");
    return s;
  }
  std::vector<std::string_view> parts = splitOn(s, "+");
  std::string_view key = parts.back();
  parts.pop_back();
  auto has = [&parts](std::string_view m) {
    return std::find(parts.begin(), parts.end(), m) != parts.end();
  };
  std::string out;
  if (has("Alt")) out += "⌥";
  if (has("Shift")) out += "⇧";
  if (has("Cmd")) out += "⌘";
  if (key == "Tab") return out + "⇥";
  if (key == "Enter") return out + "↩";
  if (key == "Delete") return out + "⌦";
  if (key == "Backspace") return out + "⌫";
  return out.append(key);
}

void settingsShortcuts(ui::Context& c, const ui::Theme& t) {
  ui::Column(c).Gap(18).Children([&] {
    for (const shortcutSection& section : shortcutTable()) {
      std::vector<settingsBuilder> rows;
      for (const shortcutRow& r : section.rows) {
        if (switchable(r.kind) && !prefs::BlockCreationEnabled(r.kind)) continue;
        rows.push_back([&c, &t, &r] {
          settingsRow(c, r.label, [&] {
            ui::Row(c)
                .Grow(1)
                .Shrink(1)
                .Gap(5)
                .Wrap()
                .Justify(ui::AlignEnd)
                .Children([&] {
                  for (std::string_view alt : splitOn(r.keys, " / ")) {
                    ui::Text(c, settingsShortcutLabel(alt, kCommandKey))
                        .FontSize(12)
                        .FontWeight(500)
                        .TextColor(t.Text)
                        .NoWrap()
                        .PaddingY(2)
                        .PaddingX(7)
                        .Radius(5)
                        .Background(t.Background)
                        .Border(1, t.Border.Alpha(0.8f));
                  }
                });
          });
        });
      }
      settingsSection(c, section.name, rows);
    }
  });
}

}  // namespace plenith::settings
