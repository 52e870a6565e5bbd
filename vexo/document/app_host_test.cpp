#include "vexo/document/app_host.h"

#include <gtest/gtest.h>

#include "vexo/app/app.h"
#include "vexo/base/file.h"
#include "vexo/dialog/dialog.h"
#include "vexo/document/service.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/window/window.h"

namespace vexo::document {
namespace {

// The service in a running application: an edited untitled document at quit holds the quit,
// gets its recovery copy, and the application then quits with its window closed unasked.
TEST(AppHostTest, QuittingKeepsTheUnsavedDocument) {
  std::string dir = base::MkdirTemp("", "vexo-document-app-").value();
  auto backend = headless::New();
  paths::System sys = paths::DefaultSystem();
  sys.ConfigDir = [dir]() -> base::Result<std::string> { return dir; };
  base::FakeClock clock;
  auto a = std::make_unique<app::Application>(app::Options{
      .Backend = backend,
      .Clock = &clock,
      .Exit = [](int) {},
      .Launch = launch::Process{.Args = {"prog"}, .Executable = "/bin/Tool.exe"},
      .System = sys,
  });
  a->SetName("Vellumor");
  dialog::Install(*a);
  window::Install(*a);
  auto host = NewAppHost(*a);
  Registry reg(*host);
  DocumentsOptions<std::string> o;
  o.Types = {{"Vellumor Note", {"vellumor"}}};
  o.Read = [](std::string_view d) -> base::Result<std::string> { return std::string(d); };
  o.Write = [](Writer& w, const std::string& s) { return w.Write(s); };
  o.Window = [](const std::shared_ptr<Document<std::string>>&) {
    return WrapWindow(window::NewWindow({}));
  };
  o.NoUntitled = true;
  auto docs = NewDocuments(reg, o);
  std::shared_ptr<Document<std::string>> d;
  a->WhenReady([&] {
    d = docs.New();
    d->Set("unsaved");
    EXPECT_EQ(docs.ForWindow(WrapWindow(window::Windows().front())), d);
    a->Quit();
  });
  ASSERT_TRUE(a->Run());
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->Window() == nullptr);
  std::string kind = base::JoinPath(base::JoinPath(base::JoinPath(dir, "Vellumor"), "Recovery"),
                                    "Vellumor-Note-vellumor");
  auto sessions = base::ReadDir(kind);
  ASSERT_TRUE(sessions) << sessions.error().Message();
  ASSERT_EQ(sessions->size(), 1u);
  EXPECT_EQ(base::ReadFile(base::JoinPath(base::JoinPath(kind, sessions->front()), d->id)).value(),
            "unsaved");
  (void)base::RemoveAll(dir);
}

}  // namespace
}  // namespace vexo::document
