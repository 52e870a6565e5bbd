/*
 * Writes a key chord as accelerator text such as "Ctrl+s" and turns such text into the label shown
 * to people, "Ctrl+S". accelerator takes its last part from keyName, and shortcutText works on the
 * finished string alone.
 */
#include "vexo/ui/shortcut_text.h"

#include <array>
#include <cctype>

namespace vexo::ui {

using platform::Key;

namespace {

// Codes 1 to 38; the function keys (16 to 27) are computed.
constexpr std::array<std::string_view, 38> names = {
    "Enter", "Escape", "Backspace", "Tab", "Space", "Delete", "Insert", "Home", "End",
    "PageUp", "PageDown", "Left", "Right", "Up", "Down", "", "", "", "", "", "", "", "", "",
    "", "", "", "-", "=", ",", ".", "/", ";", "'", "[", "]", "\\", "`"};

}  // namespace

std::string keyName(Key key) {
  int k = static_cast<int>(key);
  // Must come before the table lookup, whose entries for these codes are blank. Code 16 gives
  // "F1".
  if (k >= int(Key::F1) && k <= int(Key::F12)) return "F" + std::to_string(k - 15);
  if (k >= 1 && k <= int(names.size())) return std::string(names[size_t(k - 1)]);
  if (k >= int(Key::Digit0) && k <= int(Key::Digit9)) return std::string(1, char('0' + k - 40));
  if (k >= int(Key::A) && k <= int(Key::Z)) return std::string(1, char('a' + k - 50));
  return {};
}

std::string accelerator(platform::Modifiers mods, Key key) {
  std::string name = keyName(key);
  // A key without a name gives an empty string, not a dangling "Ctrl+".
  if (name.empty()) return {};
  std::string out;
  if (mods & platform::ModSuper) out += "Super+";
  if (mods & platform::ModCtrl) out += "Ctrl+";
  if (mods & platform::ModAlt) out += "Alt+";
  if (mods & platform::ModShift) out += "Shift+";
  return out + name;
}

std::string shortcutText(std::string_view acc) {
  std::string out;
  size_t start = 0;
  for (size_t plus; (plus = acc.find('+', start)) != std::string_view::npos; start = plus + 1) {
    std::string_view part = acc.substr(start, plus - start);
    // Only "Super" is renamed: "Super+Shift+a" becomes "Win+Shift+A".
    out += part == "Super" ? "Win" : part;
    out += '+';
  }
  std::string key(acc.substr(start));
  // Longer names such as "PageUp" keep their spelling. The cast matters because toupper is
  // undefined for negative char values.
  if (key.size() == 1) key[0] = char(std::toupper(static_cast<unsigned char>(key[0])));
  return out + key;
}

}  // namespace vexo::ui
