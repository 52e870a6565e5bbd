// Text fields in a view: single-line inputs and multi-line text areas bound to a string of the
// caller, themed or unstyled. The user's edits reach the string as the constructor returns, so
// the code after it in the same pass reads them; the caller may replace the string at any
// time and the field shows it from the next build on. Also here: the key a field's OnTextKey
// hook receives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vexo/internal/platform/surface.h"
#include "vexo/ui/element.h"

namespace vexo::ui {

namespace detail {
struct editor;
class engine;
}  // namespace detail

// A single-line field with the theme's padding, surface, border and radius; the border turns
// the accent colour while focused and the danger colour while the element is invalid.
Element TextInput(Context& c, std::string& value);
// The same without any styling.
Element TextInputBase(Context& c, std::string& value);
// A multi-line field that scrolls vertically, themed like TextInput.
Element TextArea(Context& c, std::string& value);
Element TextAreaBase(Context& c, std::string& value);

// A key offered to a field's OnTextKey hook, before the field's own handling.
class TextKey {
 public:
  platform::Key Key = platform::Key::None;
  platform::Modifiers Mods = 0;

  // The field's whole text.
  std::string Text() const;
  // Replaces the field's text as the program's change: it joins the newest undo step, drops
  // a pending composition and is written to the bound string at once.
  void SetText(std::string_view text) const;

 private:
  friend struct textKeyAccess;
  detail::editor* ed_ = nullptr;
  detail::engine* rt_ = nullptr;
  uint64_t seq_ = 0;
};

}  // namespace vexo::ui
