// The update dialog as a web page in a toolkit window: the page (under web/) draws the session's
// screens with the native window's layout and colours, and talks to the application only
// through the plug-in's service "updater", which answers only the session's own window.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "vexo/base/error.h"
#include "vexo/internal/tsgen/shape.h"
#include "vexo/plugin/plugin.h"
#include "vexo/plugins/updater/frontend/frontend.h"
#include "vexo/plugins/updater/updater.h"
#include "vexo/window/service.h"

namespace vexo::window {
class Window;
}

namespace vexo::updater {

// A view as the page receives it: the view's fields and the notes as HTML.
struct pageView {
  frontend::View view;
  std::string notes;
};
pageView newPageView(const frontend::View& v);
// Compact JSON with "<", ">", "&", U+2028 and U+2029 escaped, so that it can stand in a script.
std::string encodePageView(const pageView& v);

// "data:image/png;base64,…" of the updater's icon, or empty without one.
std::string iconURL(Updater& u);

// The page's HTML for a view.
std::string page(const std::string& title, const std::string& releaseNotes, const std::string& checkbox,
                 const std::string& lang, bool rtl, const std::string& icon, const frontend::View& v);

// The service pages call as "plugin:updater".
struct service {
  std::atomic<Updater*> u{nullptr};

  base::Result<> Watch(const window::CallContext& ctx, window::Channel<pageView> out);
  base::Result<> Fit(const window::CallContext& ctx, int width, int height);
  base::Result<> Respond(const window::CallContext& ctx, int prompt, std::string action, bool automaticDownloads);

 private:
  base::Result<std::shared_ptr<session>> find(const window::CallContext& ctx);
};
inline constexpr std::string_view kOnlyUpdateWindow = "only the update window may call the updater";
window::ServiceDef describeService(std::shared_ptr<service> s);

// The dialog window of a session with a page (no native content).
std::shared_ptr<frontend::Window> newPageWindow(const WindowSpec& spec, frontend::Content content);
// The toolkit window behind a window newPageWindow made; none for another.
std::shared_ptr<window::Window> pageWindowOf(const std::shared_ptr<frontend::Window>& w);

// Where the page is loaded: the application scheme, so that it is the application's own page.
inline constexpr std::string_view kPageURL = "vexo://localhost/updater/";

// The web front end's open function.
void openWindow(std::shared_ptr<frontend::Session> s);

// The updater plug-in with the web page as its front end; Plugin: with default options.
plugin::Plugin New(Options options);
plugin::Plugin Plugin();

}  // namespace vexo::updater

template <>
struct vexo::tsgen::JsonShape<vexo::updater::pageView> {
  static const TypeDesc& Describe() {
    return detail::make<vexo::updater::pageView>({.kind = Kind::Special, .name = "pageView", .client = "unknown"});
  }
  static void Write(Out& o, const vexo::updater::pageView& v) { detail::writeRaw(o, vexo::updater::encodePageView(v)); }
  static base::Result<void> Read(base::json::Pull& in, vexo::updater::pageView&) {
    TRY(in.Skip());
    return base::Fail(base::NewError("json: a page view is only written"));
  }
  static bool Zero(const vexo::updater::pageView&) { return false; }
};
