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

// A running headless application under a fake clock, with one text document kind.
struct appFixture {
  explicit appFixture(DocumentsOptions<std::string> o = {}) {
    dir = base::MkdirTemp("", "vexo-document-app-").value();
    paths::System sys = paths::DefaultSystem();
    sys.ConfigDir = [d = dir]() -> base::Result<std::string> { return d; };
    a = std::make_unique<app::Application>(app::Options{
        .Backend = backend,
        .Clock = &clock,
        .Exit = [this](int status) { exits.push_back(status); },
        .Launch = launch::Process{.Args = {"prog"}, .Executable = "/bin/Tool.exe"},
        .System = sys,
    });
    a->SetName("Vellumor");
    dialog::Install(*a);
    window::Install(*a);
    host = NewAppHost(*a);
    reg = std::make_unique<Registry>(*host);
    o.Types = {{"Vellumor Note", {"vellumor"}}};
    o.Read = [](std::string_view d) -> base::Result<std::string> { return std::string(d); };
    o.Write = [](Writer& w, const std::string& s) { return w.Write(s); };
    o.Window = [](const std::shared_ptr<Document<std::string>>&) {
      return WrapWindow(window::NewWindow({}));
    };
    o.NoUntitled = true;
    docs.emplace(NewDocuments(*reg, o));
  }
  ~appFixture() { (void)base::RemoveAll(dir); }
  // The recovery copies left in the kind's folder, by session.
  std::vector<std::string> copies() {
    std::string kind = base::JoinPath(
        base::JoinPath(base::JoinPath(dir, "Vellumor"), "Recovery"), "Vellumor-Note-vellumor");
    std::vector<std::string> out;
    auto sessions = base::ReadDir(kind).value_or(std::vector<std::string>{});
    for (const auto& s : sessions) {
      auto files = base::ReadDir(base::JoinPath(kind, s)).value();
      for (const auto& f : files) {
        if (f != "lock" && f != "index.json") {
          out.push_back(base::ReadFile(base::JoinPath(base::JoinPath(kind, s), f)).value());
        }
      }
    }
    return out;
  }

  std::string dir;
  std::shared_ptr<headless::Backend> backend = headless::New();
  base::FakeClock clock;
  std::vector<int> exits;
  std::unique_ptr<app::Application> a;
  std::unique_ptr<Host> host;
  std::unique_ptr<Registry> reg;
  std::optional<Documents<std::string>> docs;
};

// An edited untitled document at quit holds the quit, gets its recovery copy, and the
// application then quits with its window closed unasked.
TEST(AppHostTest, QuittingKeepsTheUnsavedDocument) {
  appFixture f;
  std::shared_ptr<Document<std::string>> d;
  f.a->WhenReady([&] {
    d = f.docs->New();
    d->Set("unsaved");
    EXPECT_EQ(f.docs->ForWindow(WrapWindow(window::Windows().front())), d);
    f.a->Quit();
  });
  ASSERT_TRUE(f.a->Run());
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->Window() == nullptr);
  EXPECT_EQ(f.copies(), std::vector<std::string>{"unsaved"});
  EXPECT_TRUE(f.backend->HeadlessDialogs().MessageBoxes.empty());
  EXPECT_TRUE(f.exits.empty());
}

// Three documents of a kind that asks: one question through the dialog service; "Don't Save"
// quits and keeps nothing. The loop is then slow to stop, and the forced stop ends the process
// when the quit time-out passes on the application's clock.
TEST(AppHostTest, ThreeDocumentsAskOnceAndTheQuitIsForcedAfterItsTimeout) {
  DocumentsOptions<std::string> o;
  o.AskOnQuit = true;
  o.Autosave = AutosaveRecoveryOnly;
  appFixture f(o);
  f.a->OnWillQuit([&](events::QuitEvent&) {
    f.a->Loop().Post([&] { f.clock.Advance(app::kQuitTimeout); });
  });
  f.a->WhenReady([&] {
    for (int i = 0; i < 3; ++i) f.docs->New()->Set("draft " + std::to_string(i));
    f.backend->HeadlessDialogs().AnswerMessageBox(platform::MessageBoxResult{.Response = 1});
    f.a->Quit();
  });
  testing::internal::CaptureStderr();
  ASSERT_TRUE(f.a->Run());
  std::string err = testing::internal::GetCapturedStderr();
  auto& boxes = f.backend->HeadlessDialogs().MessageBoxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Message, "Do you want to save the changes to the following 3 documents?");
  EXPECT_EQ(boxes[0].Detail,
            "Untitled\nUntitled 2\nUntitled 3\n\nYour changes will be lost if you don\xe2\x80\x99t "
            "save them.");
  EXPECT_EQ(f.exits, std::vector<int>{app::kForcedStopStatus});
  EXPECT_NE(err.find("did not stop within"), std::string::npos) << err;
  EXPECT_TRUE(f.copies().empty());
}

}  // namespace
}  // namespace vexo::document
