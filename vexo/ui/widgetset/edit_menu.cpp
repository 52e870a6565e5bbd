// Edit menus of texts: the entries a text's menu offers, whether each edit command is enabled
// (also what the platform's own Edit menu asks), the default menu of a text field without a
// builder, and running a chosen entry as an edit command of the text.
#include <algorithm>

#include "vexo/internal/l10n/catalog_gen.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/field_model.h"
#include "vexo/ui/fields/internal.h"
#include "vexo/ui/widgetset/menu_internal.h"

namespace vexo::ui {

using namespace detail;

bool detail::editCommandOn(const state& s, std::string_view name) {
  if (!s.editor) return false;
  const editor& ed = *s.editor;
  if (s.flags & flagDisabled) return false;
  if (ed.readOnly && name != "copy" && name != "selectAll") return false;
  if (ed.password && (name == "cut" || name == "copy")) return false;
  if (!ed.queue.empty()) return true;
  auto [a, b] = ed.selection();
  if (name == "cut" || name == "copy" || name == "delete") return a != b;
  if (name == "undo") return !ed.undo.empty();
  if (name == "redo") return !ed.redo.empty();
  if (name == "paste" || name == "pasteAndMatchStyle") return true;
  if (name == "selectAll") return ed.len() > 0;
  return false;
}

std::vector<editItem> detail::editCommands(const engine& e, const state& s) {
  if (!s.editor) return {};
  l10n::Messages msg{e.lang};
  auto entry = [&](std::string label, std::string name) {
    bool on = editCommandOn(s, name);
    return editItem{std::move(label), std::move(name), on};
  };
  // Static text reads like a read-only field: there is nothing to change in it.
  if (!(s.flags & flagTextField) || s.editor->readOnly) {
    return {entry(msg.Copy(), "copy"), {}, entry(msg.SelectAll(), "selectAll")};
  }
  return {entry(msg.Undo(), "undo"),   {},
          entry(msg.Cut(), "cut"),     entry(msg.Copy(), "copy"),
          entry(msg.Paste(), "paste"), entry(msg.Delete(), "delete"),
          {},                          entry(msg.SelectAll(), "selectAll")};
}

void detail::editMenu(engine& e, const state& s) {
  std::vector<editItem> items = editCommands(e, s);
  if (items.empty()) return;
  menuState& m = menuStateOf(e);
  shownMenu shown{.id = s.id, .x = m.x, .y = m.y, .text = m.text};
  shown.menu = std::make_shared<platform::Menu>();
  shown.menu->RightToLeft = s.rtl;
  for (size_t i = 0; i < items.size(); ++i) {
    auto p = std::make_shared<platform::MenuItem>();
    p->ID = int64_t(i + 1);
    p->Type = items[i].name.empty() ? platform::MenuItemType::Separator
                                    : platform::MenuItemType::Normal;
    p->Label = items[i].label;
    p->Enabled = items[i].on;
    shown.menu->Items.push_back(std::move(p));
    shown.labels.push_back(std::move(items[i].label));
    shown.commands.push_back(std::move(items[i].name));
  }
  m.pending = std::move(shown);
}

void detail::menuCommand(engine& e, uint64_t textId, const std::string& name) {
  state* s = e.existing(textId);
  if (s == nullptr || !s->editor) return;
  s->editor->queue.push_back(editEvent{.kind = editCommand, .text = name});
  e.in.blinkStart = e.now();
  e.requestFrame();
}

void Menu::EditItems() {
  if (rt == nullptr || text == nullptr || !text->editor) return;
  for (editItem& it : editCommands(*rt, *text)) {
    if (it.name.empty()) {
      Separator();
      continue;
    }
    Item(std::move(it.label)).Disabled(!it.on);
    run->commands.back() = std::move(it.name);
  }
}

}  // namespace vexo::ui
