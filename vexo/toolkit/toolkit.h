// The toolkit put together over one application: windows, menus and dialogs on top of the
// services, with a change of language reaching native content, pages and menus.
#pragma once

#include "vexo/app/app.h"
#include "vexo/modules/services.h"

namespace vexo::toolkit {

// Binds windows, menus and dialogs to the application and links them to the services' locale.
// UI thread, before Run.
void Install(app::Application& app, modules::Services& services);

// The process's toolkit over app::App() and modules::Process(), put together on first use.
// UI thread, before Run.
void Process();

}  // namespace vexo::toolkit
