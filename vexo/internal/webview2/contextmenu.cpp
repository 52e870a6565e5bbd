/*
 * Turns the engine's context menu items into a toolkit menu, lets a callback change it, shows the
 * result and maps the pick back to a command. contextMenuRequested runs these steps in order for
 * one request. ContextNatives, filled while describing, keeps each engine item's label and command
 * id, and an item's Native is its position there counted from 1. Native therefore has a meaning
 * only together with the ContextNatives of the same request.
 */
#include "vexo/internal/webview2/contextmenu.h"

#include <unordered_map>

namespace vexo::webview2 {

// A name not in the table is returned as it came. That result points into the caller's string, so
// it must be copied if it is to outlive it, as describeInto does.
std::string_view toolkitCommandName(std::string_view engineName) {
  // Two engine names share copyMediaURL, so a name cannot be turned back; a choice goes back by
  // command id instead.
  static const std::unordered_map<std::string_view, std::string_view> table = {
      {"inspectElement", "inspect"},        {"saveLinkAs", "downloadLink"},
      {"copyLinkLocation", "copyLink"},     {"saveImageAs", "downloadImage"},
      {"copyImageLocation", "copyImageURL"}, {"saveMediaAs", "downloadMedia"},
      {"copyVideoLocation", "copyMediaURL"}, {"copyAudioLocation", "copyMediaURL"},
      {"loop", "mediaLoop"},                {"showAllControls", "mediaControls"},
      {"spellcheck", "spellingGuess"},
  };
  auto it = table.find(engineName);
  return it == table.end() ? engineName : it->second;
}

std::string withoutAmpersands(std::string_view label) {
  if (label.find('&') == std::string_view::npos) return std::string(label);
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    // An ampersand is dropped and the character after it kept as it is, so "Save && &Quit" becomes
    // "Save & Quit". One at the very end has nothing to mark and stays.
    if (label[i] == '&' && i + 1 < label.size()) {
      out += label[++i];
    } else {
      out += label[i];
    }
  }
  return out;
}

namespace {

void describeInto(const std::vector<std::optional<EngineMenuItem>>& items, ContextNatives& natives,
                  std::vector<std::shared_ptr<platform::MenuItem>>& out) {
  for (const auto& e : items) {
    if (!e) continue;
    natives.labels.push_back(e->Label);
    natives.commands.push_back(e->CommandId);
    auto m = std::make_shared<platform::MenuItem>();
    // Taken after both pushes, so the first item gets 1 and 0 stays free for items that do not
    // come from the engine. Separators take a number too.
    m->Native = int64_t(natives.size());
    m->Label = withoutAmpersands(e->Label);
    m->Visible = true;
    if (e->Kind == int32_t(EngineItemKind::Separator)) {
      m->Type = platform::MenuItemType::Separator;
      m->Label.clear();
      m->Enabled = true;
      out.push_back(std::move(m));
      continue;
    }
    m->Name = std::string(toolkitCommandName(e->Name));
    m->Accelerator = e->Shortcut;
    m->Enabled = e->Enabled;
    switch (EngineItemKind(e->Kind)) {
      case EngineItemKind::CheckBox:
        m->Type = platform::MenuItemType::Checkbox;
        m->Checked = e->Checked;
        break;
      case EngineItemKind::Radio:
        m->Type = platform::MenuItemType::Radio;
        m->Checked = e->Checked;
        break;
      case EngineItemKind::Submenu:
        m->Type = platform::MenuItemType::Submenu;
        m->Submenu = std::make_shared<platform::Menu>();
        // Children go into the same table right after their parent: if the submenu is number 3,
        // its first child is 4.
        describeInto(e->Children, natives, m->Submenu->Items);
        break;
      default:
        break;
    }
    out.push_back(std::move(m));
  }
}

void relabelItems(std::vector<std::shared_ptr<platform::MenuItem>>& items,
                  const ContextNatives& natives) {
  for (auto& it : items) {
    if (!it) continue;
    // The menu comes back from the callback, so Native is checked before it is used as an index.
    if (it->Native >= 1 && size_t(it->Native) <= natives.size()) {
      const std::string& engine = natives.labels[size_t(it->Native) - 1];
      // An engine item left with an empty label is hidden, not shown blank.
      if (it->Type != platform::MenuItemType::Separator && it->Label.empty()) {
        it->Visible = false;
      } else if (it->Label == withoutAmpersands(engine)) {
        // The callback saw "Copy" for the engine's "&Copy". If it left that alone, the ampersand
        // comes back; a label it changed is kept as changed.
        it->Label = engine;
      }
    }
    if (it->Submenu) relabelItems(it->Submenu->Items, natives);
  }
}

const platform::MenuItem* findItem(const std::vector<std::shared_ptr<platform::MenuItem>>& items,
                                   int64_t id) {
  for (const auto& it : items) {
    if (!it) continue;
    // Submenus and separators cannot be the choice themselves, even with a matching id, but a
    // submenu's items are searched. The first match in menu order wins.
    if (it->ID == id && it->Type != platform::MenuItemType::Submenu &&
        it->Type != platform::MenuItemType::Separator) {
      return it.get();
    }
    if (it->Submenu) {
      if (auto* found = findItem(it->Submenu->Items, id)) return found;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<std::shared_ptr<platform::MenuItem>> describe(
    const std::vector<std::optional<EngineMenuItem>>& items, ContextNatives& natives) {
  std::vector<std::shared_ptr<platform::MenuItem>> out;
  describeInto(items, natives, out);
  return out;
}

// The bool is true only when FrameURL was filled in, that is, for a frame other than the main one
// whose address differs from the page's.
std::pair<platform::ContextMenuTarget, bool> contextMenuTarget(
    const EngineTarget& t, const std::function<std::string(const std::string&)>& appURL) {
  platform::ContextMenuTarget out;
  out.Editable = t.Editable;
  if (t.LinkURI) out.LinkURL = appURL(*t.LinkURI);
  if (t.LinkText) out.LinkText = *t.LinkText;
  if (t.SourceURI) {
    if (t.SourceKind == 1) {
      out.ImageURL = appURL(*t.SourceURI);
    } else if (t.SourceKind == 3 || t.SourceKind == 4) {
      out.MediaURL = appURL(*t.SourceURI);
    }
  }
  if (t.Selection) out.SelectionText = *t.Selection;
  bool complete = false;
  // Compares the engine's own addresses, before appURL changes either.
  if (!t.MainFrame && t.FrameURI != t.PageURI) {
    out.FrameURL = appURL(t.FrameURI);
    complete = true;
  }
  return {out, complete};
}

void relabel(platform::Menu& menu, const ContextNatives& natives) {
  // Hiding comes first, so that the separators are tidied with the items' final visibility.
  relabelItems(menu.Items, natives);
  menu.TidySeparators();
}

ContextChoice choose(const platform::Menu& shown, const ContextNatives& natives, int64_t chosen) {
  // 0 means nothing was chosen. It is tested before the search, which could otherwise match an
  // item whose ID is 0.
  if (chosen == 0) return {};
  const platform::MenuItem* it = findItem(shown.Items, chosen);
  if (!it) return {};
  // An item the callback added is answered with its toolkit ID, an engine item with the command id
  // stored at Native - 1.
  if (it->Native == 0) return {.toolkitCommand = it->ID};
  if (it->Native < 1 || size_t(it->Native) > natives.size()) return {};
  return {.engineCommand = natives.commands[size_t(it->Native) - 1]};
}

// Ends in one of three ways: Default when the callback asks for it, an empty outcome when it gives
// no menu, or Shown with the choice, which is itself empty if nothing was picked.
ContextOutcome contextMenuRequested(
    platform::ContextMenu request, const std::vector<std::optional<EngineMenuItem>>& items,
    const std::function<platform::ContextMenuResponse(platform::ContextMenu*)>& ask,
    const std::function<int64_t(const platform::Menu&)>& show) {
  ContextNatives natives;
  request.Items = describe(items, natives);
  auto answer = ask(&request);
  if (answer.Default) return {.Default = true};
  if (!answer.Menu) return {};
  // The handler's snapshot is its own; the back end shows a copy.
  auto menu = platform::CloneMenu(*answer.Menu);
  relabel(*menu, natives);
  // choose gets the same copy that was shown, so the id returned is looked up among the items the
  // user saw.
  int64_t chosen = show(*menu);
  return {.Shown = true, .Choice = choose(*menu, natives, chosen)};
}

}  // namespace vexo::webview2
