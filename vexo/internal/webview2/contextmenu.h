// The engine's context menu as the back end's logic without the engine's objects: the engine's
// items read into the toolkit's menu records (names renamed, access keys dropped), the menu the
// toolkit answers given its access keys back, and a choice from the shown menu turned into the
// engine command to run or the toolkit command to send. Everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/platform/menu.h"
#include "vexo/internal/platform/window.h"

namespace vexo::webview2 {

// The engine's kinds of menu items.
enum class EngineItemKind : int32_t { Command = 0, CheckBox = 1, Radio = 2, Separator = 3, Submenu = 4 };

// One engine item as its getters read.
struct EngineMenuItem {
  std::string Label;  // with "&" access-key markers
  std::string Name;
  std::string Shortcut;
  int32_t Kind = 0;
  bool Enabled = true;
  bool Checked = false;
  int32_t CommandId = 0;
  // An entry without a value is an index whose read failed.
  std::vector<std::optional<EngineMenuItem>> Children;
};

// What one request keeps of the engine's items, by native index (position k counts from 1).
struct ContextNatives {
  std::vector<std::string> labels;  // as the engine gave them
  std::vector<int32_t> commands;
  size_t size() const { return labels.size(); }
};

// What the engine says about the clicked place.
struct EngineTarget {
  bool Editable = false;
  std::optional<std::string> LinkURI, LinkText, SourceURI, Selection;
  int32_t SourceKind = 0;  // 1 image, 3 audio, 4 video
  bool MainFrame = true;
  std::string FrameURI, PageURI;
};

// The toolkit's name of an engine command; names the table does not hold pass unchanged.
std::string_view toolkitCommandName(std::string_view engineName);

// Drops access-key markers: "&x" gives x, "&&" one "&", and a final "&" stays.
std::string withoutAmpersands(std::string_view label);

// The toolkit's records of the engine's items, filling natives; failed indexes are skipped.
std::vector<std::shared_ptr<platform::MenuItem>> describe(
    const std::vector<std::optional<EngineMenuItem>>& items, ContextNatives& natives);

// The target in application form (appURL maps a web-form URL); complete when it names a frame
// other than the page.
std::pair<platform::ContextMenuTarget, bool> contextMenuTarget(
    const EngineTarget& t, const std::function<std::string(const std::string&)>& appURL);

// Gives engine items whose labels the toolkit kept their access keys back, hides engine items
// whose labels were emptied, then tidies the separators.
void relabel(platform::Menu& menu, const ContextNatives& natives);

// What a choice from the shown menu runs: an engine command, a toolkit command, or nothing (a
// choice the menu does not hold, or an engine index this request never had).
struct ContextChoice {
  std::optional<int32_t> engineCommand;
  int64_t toolkitCommand = 0;
};
ContextChoice choose(const platform::Menu& shown, const ContextNatives& natives, int64_t chosen);

// The whole request once the engine's items are read: asks the handler (ask), shows its menu
// (show returns the chosen item's ID, 0 for none) and reports the choice (run). Default: the
// engine shows its own menu.
struct ContextOutcome {
  bool Default = false;
  bool Shown = false;
  ContextChoice Choice;
};
ContextOutcome contextMenuRequested(
    platform::ContextMenu request, const std::vector<std::optional<EngineMenuItem>>& items,
    const std::function<platform::ContextMenuResponse(platform::ContextMenu*)>& ask,
    const std::function<int64_t(const platform::Menu&)>& show);

}  // namespace vexo::webview2
