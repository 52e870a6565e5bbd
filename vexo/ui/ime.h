// A text field's side of the input-method protocol: the platform asks it for text, selection,
// composition and screen bounds, and changes the field through it. Positions here are UTF-16
// units of the virtual text: the buffer with the composition at the caret, as it shows. A
// password field shows the input method its composition alone, never the stored secret.
#pragma once

#include <functional>
#include <memory>

#include "vexo/internal/platform/textinput.h"
#include "vexo/ui/field_model.h"

namespace vexo::ui::detail {

class widgetTextInput final : public platform::TextInputClient {
 public:
  // What the client needs of its element: whether the element still holds this field (none:
  // always), the surroundings its queued edits run in, the element's size for the bounds'
  // visibility, and the caret blink's restart.
  struct link {
    std::function<bool()> live;
    std::function<editorEnv()> env;
    std::function<std::pair<float, float>()> size;
    std::function<void()> restartBlink;
  };
  widgetTextInput(editor* ed, link l) : ed_(ed), link_(std::move(l)) {}

  Bounds BoundsForRange(platform::TextRange r) override;
  std::optional<int64_t> IndexForPoint(double x, double y) override;
  std::optional<platform::TextRange> MarkedRange() override;
  void ReplaceText(const platform::TextRange* r, std::string_view text) override;
  platform::TextSelection Selection() override;
  void SetMarkedText(const platform::TextRange* r, std::string_view text,
                     platform::TextRange selected) override;
  TextResult TextForRange(platform::TextRange r) override;
  void UnmarkText() override;

  // Brings a bound TextBuffer in and applies queued input, so that what follows sees the
  // field's current text.
  void prepare();

  // UTF-16 offset of the virtual text → virtual rune offset, and back.
  int64_t virtualRune(int64_t u) const;
  int64_t virtualUnits(int64_t v) const;

 private:
  bool live() const { return !link_.live || link_.live(); }
  void publish();
  // The selection's bounds in buffer runes, and its ranges.
  std::pair<int64_t, int64_t> selectionBounds() const;

  editor* ed_;
  link link_;
  bool processing_ = false;
};

}  // namespace vexo::ui::detail
