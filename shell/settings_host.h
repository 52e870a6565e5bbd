// The single settings window: made or brought forward on a requested page, with what the
// settings view needs from the shell; a setting that changes the document windows redraws them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vexo/window/window.h"

namespace vexo::ui {
class Context;
}

namespace plenith {

// The page of the about command.
inline constexpr std::string_view kAboutPage = "About";

// The settings window while it is open; the view it shows. UI thread.
struct settingsState {
  std::shared_ptr<vexo::window::Window> window;
  std::function<void(vexo::ui::Context&)> view;
  std::string page;  // the page view shows
};
settingsState& settingsHost();

// The options of the settings window around content.
vexo::window::WindowOptions settingsWindowOptions(std::shared_ptr<vexo::content::Content> content);

// The view function of the window on page: the settings view, and after each of its frames a
// redraw of the document windows when a card kind or the Markdown toolbar was switched.
std::function<void(vexo::ui::Context&)> settingsContent(const std::string& page);

// Shows the settings window on page, making it when it is not open; an empty page keeps an
// open window's page (a new window shows the first). UI thread.
void showSettingsContent(const std::string& page);
inline void showSettings() { showSettingsContent({}); }
inline void showSettingsTab(const std::string& page) { showSettingsContent(page); }

// Retitles an open settings window after a language change. UI thread.
void retitleSettings();

}  // namespace plenith
