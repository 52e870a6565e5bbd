/*
 * Draws the list of keyboard shortcuts, one settings section per area, from a table that is built
 * on first use. The keys text of a row is cut into its alternatives, which are turned into display
 * labels and drawn as small boxes beside the row's name. Rows for card kinds that can be switched
 * off are checked against the preferences whenever the page is built. The label function depends
 * on its arguments alone, so both key styles can be tested on one platform.
 */
#include "internal/settings/shortcuts.h"

#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "internal/settings/blocks.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"

namespace plenith::settings {

namespace ui = vexo::ui;
using locale::trNoop;

namespace {

// The program runs where Ctrl is the shortcut modifier.
constexpr bool kCommandKey = false;

// Works in place from left to right. The search goes on behind the inserted text, so a replacement
// that contains the searched text is not replaced again. The searched text must not be empty,
// since an empty one matches everywhere.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// The pieces are views into the caller's text, which must outlive them and stay unchanged. There
// is at least one piece: a text without the separator comes back whole, and an empty text gives
// one empty piece.
std::vector<std::string_view> splitOn(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t at = s.find(sep);
    // For the last piece the position is npos and substr takes the rest, so the push has to come
    // before the end test.
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + sep.size());
  }
}

// Rows that create a card kind the user may switch off.
bool switchable(std::string_view kind) {
  // These names must match the kind column of the table. A kind missing here keeps its row visible
  // whatever the preferences say.
  return kind == "code" || kind == "diagram" || kind == "formula";
}

}  // namespace

const std::vector<shortcutSection>& shortcutTable() {
  // Built once and kept until the program ends, so callers may hold references to its rows.
  static const std::vector<shortcutSection> table = {
      {trNoop("Canvas"),
       {{trNoop("Command Palette"), "CmdOrCtrl+Shift+P", ""},
        {trNoop("Search"), "Cmd+F", ""},
        {trNoop("Select Tool"), "V", ""},
        {trNoop("Hand"), "H", ""},
        {trNoop("Connect Cards"), "L", ""},
        {trNoop("Pen"), "P", ""},
        {trNoop("Eraser"), "E", ""},
        {trNoop("Frame"), "S", ""},
        {trNoop("Frame Selection"), "Cmd+Alt+G", ""},
        {trNoop("Zoom In"), "Cmd+=", ""},
        {trNoop("Zoom Out"), "Cmd+-", ""},
        {trNoop("Actual Size"), "Cmd+0", ""},
        {trNoop("Zoom to Fit"), "Shift+1 / Cmd+Shift+1", ""}}},
      {trNoop("Blocks"),
       {{trNoop("New Markdown Block"), "M / Cmd+Shift+M", "markdown"},
        {trNoop("New Note"), "N / Cmd+Shift+N", "sticky"},
        {trNoop("New Text"), "T", "text"},
        {trNoop("New Code Block"), "C / Cmd+Shift+K", "code"},
        {trNoop("New Diagram"), "D / Cmd+Shift+D", "diagram"},
        {trNoop("New Formula"), "F / Cmd+Shift+F", "formula"},
        {trNoop("New Mind Map"), "I / Cmd+Shift+O", "mindmap"},
        {trNoop("New Notebook"), "B", "notebook"},
        {trNoop("Insert Picture…"), "Cmd+Shift+I", ""},
        {trNoop("Insert PDF…"), "CmdOrCtrl+Alt+P", ""}}},
      {trNoop("Edit"),
       {{trNoop("Edit Text"), "Enter / Cmd+Shift+E", ""},
        {trNoop("Undo"), "Cmd+Z", ""},
        {trNoop("Redo"), "Cmd+Shift+Z / Cmd+Y", ""},
        {trNoop("Cut"), "Cmd+X", ""},
        {trNoop("Copy"), "Cmd+C", ""},
        {trNoop("Paste"), "Cmd+V", ""},
        {trNoop("Select All"), "Cmd+A", ""},
        {trNoop("Duplicate"), "Cmd+D", ""},
        {trNoop("Delete"), "Delete / Backspace", ""},
        {trNoop("Bring Forward"), "Cmd+]", ""},
        {trNoop("Bring to Front"), "Cmd+Alt+]", ""},
        {trNoop("Send Backward"), "Cmd+[", ""},
        {trNoop("Send to Back"), "Cmd+Alt+[", ""}}},
      {trNoop("Files"),
       {{trNoop("New Canvas"), "Cmd+N", ""},
        {trNoop("Open…"), "Cmd+O", ""},
        {trNoop("Save"), "Cmd+S", ""},
        {trNoop("Close"), "Cmd+W", ""},
        {trNoop("Library"), "Cmd+Shift+L", ""}}},
      {trNoop("Mind Map"),
       {{trNoop("Add child topic"), "Tab", ""},
        {trNoop("Add sibling topic"), "Enter", ""},
        {trNoop("Edit Text"), "F2", ""},
        {trNoop("Add summary"), "Cmd+]", ""},
        {trNoop("Delete topic"), "Delete / Backspace", ""}}},
      {trNoop("PDF"),
       {{trNoop("Search PDF"), "Cmd+F", ""},
        {trNoop("Next Result"), "Cmd+G", ""},
        {trNoop("Previous Result"), "Cmd+Shift+G", ""},
        {trNoop("Next Page"), "→", ""},
        {trNoop("Previous Page"), "←", ""}}},
      {trNoop("Notebook"),
       {{trNoop("Pen"), "P", ""}, {trNoop("Marker"), "H", ""}, {trNoop("Eraser"), "E", ""}}},
      {trNoop("Markdown"),
       {{trNoop("Bold"), "Cmd+B", ""},
        {trNoop("Italic"), "Cmd+I", ""},
        {trNoop("Link"), "Cmd+K", ""}}},
  };
  return table;
}

std::string settingsShortcutLabel(std::string_view keys, bool commandKey) {
  std::string s(keys);
  // Both spellings become "Cmd+" first so that the next replacement catches both. In the other
  // order "CmdOrCtrl+Shift+P" would end as "Cmd+Shift+P", without Ctrl.
  replaceAll(s, "CmdOrCtrl+", "Cmd+");
  if (!commandKey) {
    replaceAll(s, "Cmd+", "Ctrl+");
    return s;
  }
  // "Cmd+Alt+]" splits into Cmd, Alt and ], the last being the key. The views point into s, so s
  // must not change from here on. The key itself cannot be "+", which would count as a separator.
  std::vector<std::string_view> parts = splitOn(s, "+");
  std::string_view key = parts.back();
  parts.pop_back();
  auto has = [&parts](std::string_view m) {
    return std::find(parts.begin(), parts.end(), m) != parts.end();
  };
  // The symbols come in the order Alt, Shift, Cmd however the text is written: "Cmd+Shift+E" gives
  // "⇧⌘E". Any other modifier adds nothing.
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
        // The preference is asked only for the switchable kinds; rows with another kind or none
        // are shown regardless.
        if (switchable(r.kind) && !prefs::BlockCreationEnabled(r.kind)) continue;
        // The reference to r outlives the loop because r is an element of the static table, not a
        // copy.
        rows.push_back([&c, &t, &r] {
          settingsRow(c, r.label, [&] {
            ui::Row(c)
                .Grow(1)
                .Shrink(1)
                .Gap(5)
                .Wrap()
                .Justify(ui::AlignEnd)
                .Children([&] {
                  // "Shift+1 / Cmd+Shift+1" gives two boxes, "Shift+1" and "Ctrl+Shift+1".
                  for (std::string_view alt : splitOn(r.keys, " / ")) {
                    ui::Text(c, settingsShortcutLabel(alt, kCommandKey))
                        .FontSize(chrome::textSize(c, 12))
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
