// The document service over the running application: its main loop, clock, dialogs, windows
// and quit sequence. The composition root makes one and hands it to the registry.
#pragma once

#include <memory>

#include "vexo/document/host.h"

namespace vexo::app {
class Application;
}
namespace vexo::window {
class Window;
}

namespace vexo::document {

std::unique_ptr<Host> NewAppHost(app::Application& a);

class RecentDocuments;
// The recent documents that a host made by NewAppHost keeps; none for other hosts.
RecentDocuments* RecentOf(Host& host);

// The document window of a toolkit window: what a kind's Window function returns. One wrapper
// per window, so that the document of the focused window is found again.
std::shared_ptr<DocumentWindow> WrapWindow(const std::shared_ptr<window::Window>& w);
// The toolkit window a wrapper stands for; none for other document windows.
std::shared_ptr<window::Window> UnwrapWindow(const std::shared_ptr<DocumentWindow>& w);

}  // namespace vexo::document
