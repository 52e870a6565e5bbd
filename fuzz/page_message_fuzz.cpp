// Arbitrary bytes as the messages a page posts, bare and behind the window's secret, to a
// trusted and to an untrusted page of a running application: nothing may crash, and a message
// without the secret reaches none of the page's hooks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "vexo/app/app.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/loop/loop.h"
#include "vexo/window/internal.h"
#include "vexo/window/page.h"
#include "vexo/window/window.h"

namespace {

using namespace vexo;

// The application runs on a thread of its own, which is its UI thread; each input is handed to
// it and waited for.
struct host {
  std::unique_ptr<app::Application> app;
  std::shared_ptr<window::Window> trusted, untrusted;
  std::shared_ptr<headless::Window> trustedNative, untrustedNative;
  int hooks = 0;
  std::thread ui;

  host() {
    std::promise<void> ready;
    ui = std::thread([this, &ready] {
      loop::SetNewBackend([] { return std::shared_ptr<platform::Backend>(headless::New()); });
      app = std::make_unique<app::Application>(app::Options{
          .Backend = headless::New(),
          .Exit = [](int) {},
          .Launch = launch::Process{.Args = {"prog"}, .Executable = "/bin/Tool"},
      });
      window::Install(*app);
      app->WhenReady([&] {
        trusted = window::NewWindow({.Hidden = true});
        untrusted = window::NewWindow({.Hidden = true});
        trustedNative = std::dynamic_pointer_cast<headless::Window>(window::NativeOrNil(trusted));
        untrustedNative =
            std::dynamic_pointer_cast<headless::Window>(window::NativeOrNil(untrusted));
        trusted->Page()->LoadHTML("<p/>", "");
        trustedNative->Handler()->NavigationCommitted("about:blank");
        untrustedNative->Handler()->NavigationCommitted("https://remote.example/");
        for (auto& w : {trusted, untrusted}) {
          w->Page()->OnThemeColorChanged([this](platform::Color, bool) { ++hooks; });
          w->OnFileDrop([this](const window::FileDropEvent&) { ++hooks; });
        }
        ready.set_value();
      });
      (void)app->Run();
    });
    ready.get_future().wait();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once and never destroyed: the application runs until the process ends.
  static host& h = *new host;
  std::string text(reinterpret_cast<const char*>(data), size);
  h.app->Loop().OnMain([&] {
    for (auto& [w, native] : {std::pair{h.trusted, h.trustedNative}, {h.untrusted, h.untrustedNative}}) {
      auto handler = native->Handler();
      const std::string& secret = window::detail::Of(*w).secret;
      int before = h.hooks;
      if (text.rfind(secret, 0) != 0) {
        handler->Message(text);
        if (h.hooks != before) {
          std::fprintf(stderr, "page_message_fuzz: a message without the secret reached a hook\n");
          std::abort();
        }
      }
      handler->Message(secret + text);
    }
  });
  return 0;
}
