// A window's page against the scripted stand-in runtime under Wine: the controller through the
// lifecycle, set-up, the engine's events as handler calls, scheme requests, the decisions on
// permissions, keys and new windows, and DevTools calls. The stand-in shares our declarations:
// only a real runtime can catch a slot out of order.
#include "vexo/internal/webview2/view.h"

#include <fmt/format.h>

#include "vexo/base/clock.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/internal/headless/handlers.h"
#include "vexo/internal/platform/errors.h"
#include "vexo/internal/webview2/cookies.h"
#include "vexo/internal/webview2/decisions.h"
#include "vexo/internal/webview2/fakeruntime_test.h"
#include "vexo/internal/webview2/store.h"

namespace vexo::webview2 {
namespace {

std::string hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
  return out;
}

class PageHandler : public headless::RecordingWindowHandler {
 public:
  bool Refuse = false;
  std::function<void(platform::SchemeRequest&)> OnScheme;
  std::shared_ptr<platform::Window> Opened;

  bool WillNavigate(const platform::Navigation& n) override {
    Calls.push_back("WillNavigate " + n.URL + (n.Unasked ? " unasked" : "") +
                    (n.UserInitiated ? " user" : ""));
    return !Refuse;
  }
  void LoadFailed(const std::string&, int64_t, const std::string& text) override {
    Calls.push_back("LoadFailed " + text);
  }
  bool PermissionRequested(const std::vector<std::string>& p, const std::string& origin) override {
    Calls.push_back("Permission " + p.at(0) + " " + origin);
    return p[0] == "camera";
  }
  void RenderProcessGone(const std::string& reason) override {
    Calls.push_back("RenderProcessGone " + reason);
  }
  void SchemeRequest(platform::SchemeRequest* r) override {
    std::string line = "Scheme " + r->Method + " " + r->URL;
    for (const auto& [name, values] : r->Header)
      for (const auto& v : values) line += " " + name + "=" + v;
    if (r->Body) line += " body=" + *r->Body->Read(100);
    Calls.push_back(line);
    if (OnScheme) OnScheme(*r);
  }
  void SchemeDownload(const std::string& url) override { Calls.push_back("SchemeDownload " + url); }
  std::string SavePath;
  std::string DownloadStarted(const std::string& url, const std::string& suggested) override {
    Calls.push_back("DownloadStarted " + url + " " + suggested);
    return SavePath;
  }
  void DownloadFinished(const std::string& url, const std::string& path,
                        std::optional<base::Error> err) override {
    Calls.push_back("DownloadFinished " + url + " " + path + (err ? " " + err->Message() : ""));
  }
  bool Menus = false;
  bool HandlesContextMenu() override { return Menus; }
  platform::ContextMenu Asked;
  std::function<platform::ContextMenuResponse(platform::ContextMenu*)> Answer;
  platform::ContextMenuResponse ContextMenu(platform::ContextMenu* r) override {
    Asked = *r;
    return Answer ? Answer(r) : platform::ContextMenuResponse{};
  }
  platform::AuthResponse Auth;
  platform::AuthResponse AuthRequested(const platform::AuthRequest& r) override {
    Calls.push_back(fmt::format("Auth {} {} {} {}", r.Host, r.Port, r.Scheme, r.Realm));
    return Auth;
  }
  bool Certificates = false, Proceed = false;
  bool HandlesCertificateErrors() override { return Certificates; }
  bool CertificateError(const platform::CertificateError& e) override {
    Calls.push_back(fmt::format("Certificate {} {} {} {}", e.URL, e.Host, e.Error,
                                hex(e.Certificate)));
    return Proceed;
  }
  std::shared_ptr<platform::Window> NewWindow(const platform::NewWindowRequest& req) override {
    Calls.push_back("NewWindow " + req.URL + (req.UserInitiated ? " user" : ""));
    return Opened;
  }
};

class PageOnFake : public FakeRuntime {
 protected:
  void SetUp() override {
    FakeRuntime::SetUp();
    env_ = std::make_unique<Environment>(
        Environment::Hooks{.Create =
                               [](const std::string& f, const std::string& l, const std::string& a,
                                  Environment::Done d) {
                                 return createEnvironmentWith(nullptr, f, l, a, std::move(d));
                               }},
        Environment::App{.Name = "Fake", .LocalAppData = tmp_});
    ASSERT_TRUE(env_->Start(nullptr));
    ASSERT_TRUE(pumpUntil([&] { return env_->Result() != 0; }));
    // A message-only window: this suite runs without a display.
    hwnd_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 300, 200, HWND_MESSAGE, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    for (auto& v : views_) v->Close();
    views_.clear();
    if (auto forget = fake<void (*)()>("FakeRuntimeForgetEvents")) forget();
    env_.reset();
    DestroyWindow(hwnd_);
    FakeRuntime::TearDown();
  }
  std::shared_ptr<View> page(platform::WindowOptions o, std::shared_ptr<PageHandler> h,
                             View::Hooks hooks = {}) {
    hooks.Log = [this](const std::string& line) { logged_.push_back(line); };
    auto v = View::New(*env_, hwnd_, std::move(o), std::move(h), std::move(hooks), clock_);
    views_.push_back(v);
    return v;
  }
  // Starts the page and waits for it to be ready; the stand-in's log is emptied first.
  void ready(View& v) {
    fake<void (*)()>("FakeRuntimeClearViewLog")();
    v.Start();
    ASSERT_TRUE(pumpUntil([&] { return v.lifecycle().Ready(); }))
        << (v.lifecycle().Failure() ? v.lifecycle().Failure()->Message() : "no failure") << " "
        << (logged_.empty() ? "" : logged_.back()) << " pending=" << count("FakeRuntimePending")
        << " live=" << count("FakeRuntimeLiveControllers") << " env=" << env_->Result()
        << " requested=" << !v.lifecycle().Waiting() << " calls=" << calls();
  }
  std::string viewLog() { return fake<const char* (*)()>("FakeRuntimeViewLog")(); }
  void clearLog() { fake<void (*)()>("FakeRuntimeClearViewLog")(); }
  template <typename F>
  F fn(const char* name) {
    auto f = fake<F>(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

  base::FakeClock clock_;
  std::unique_ptr<Environment> env_;
  HWND hwnd_ = nullptr;
  std::vector<std::shared_ptr<View>> views_;
  std::vector<std::string> logged_;
};

using Calls = std::vector<std::string>;

// An operation issued before the page is ready waits for set-up; navigations reach the handler
// in order, in application form; a refusal cancels; a cancelled load reports nothing; the page's
// other events; nothing reaches the handler once the window is closed.
TEST_F(PageOnFake, LifecycleAndNavigationEvents) {
  auto h = std::make_shared<PageHandler>();
  auto v = page({.Schemes = {"vexo"}, .Zoom = 1.5}, h);
  v->LoadURL("vexo://localhost/index.html");
  ready(*v);
  RECT client{};
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(
      viewLog(),
      "background 255,255,255,255\n"
      "add script script1\n"  // window.open for the application scheme
      "filter http://vexo.localhost/*\n"
      "filter http://*.vexo.localhost/*\n"
      "visible 1\n"
      "bounds " +
          std::to_string(client.right) + "x" + std::to_string(client.bottom) +
          "\n"
          "zoom 1.500000\n"
          // No profile in the stand-in: the page's media emulation, cleared for the system's.
          R"(devtools Emulation.setEmulatedMedia {"features":[{"name":"prefers-color-scheme","value":""}]})"
          "\n"
          "navigate http://vexo.localhost/index.html\n");
  ASSERT_TRUE(pumpUntil([&] { return !h->Calls.empty() && h->Calls.back() == "LoadFinished"; }));
  EXPECT_EQ(h->Calls, (Calls{"WillNavigate vexo://localhost/index.html unasked",
                             "NavigationStarted vexo://localhost/index.html",
                             "NavigationCommitted vexo://localhost/index.html", "LoadFinished"}));
  EXPECT_EQ(v->URL(), "vexo://localhost/index.html");
  EXPECT_FALSE(v->IsLoading());

  // A file path as a file URL; reloads with and without the cache.
  clearLog();
  v->LoadFile("C:\\My Docs\\a.html");
  v->Reload(false);
  v->Reload(true);
  EXPECT_EQ(viewLog().substr(0, viewLog().find("\n", viewLog().find("reload\n") + 7) + 1),
            "navigate file:///C:/My%20Docs/a.html\nreload\n"
            R"(devtools Page.reload {"ignoreCache":true})"
            "\n");
  ASSERT_TRUE(pumpUntil([&] { return count("FakeRuntimePending") == 0; }));

  auto navigate = fn<void (*)(const wchar_t*, int, BOOL, int)>("FakeRuntimeNavigate");
  h->Calls.clear();
  h->Refuse = true;
  clearLog();
  navigate(L"https://example.com/", kNavigationKindNewDocument, TRUE, 0);
  EXPECT_EQ(h->Calls, (Calls{"WillNavigate https://example.com/ user"}));
  EXPECT_EQ(viewLog(), "cancelled\n");
  h->Refuse = false;
  h->Calls.clear();
  navigate(L"https://example.com/a", kNavigationKindReload, TRUE, kWebErrorStatusOperationCanceled);
  navigate(L"https://example.com/b", kNavigationKindBackOrForward, FALSE, 7);
  EXPECT_EQ(h->Calls, (Calls{"WillNavigate https://example.com/a unasked user",
                             "NavigationStarted https://example.com/a",
                             "WillNavigate https://example.com/b unasked",
                             "NavigationStarted https://example.com/b",
                             "LoadFailed navigation failed (COREWEBVIEW2_WEB_ERROR_STATUS 7)"}));

  h->Calls.clear();
  fn<void (*)(const wchar_t*)>("FakeRuntimeMessage")(L"{\"id\":1}");
  fn<void (*)(const wchar_t*)>("FakeRuntimeMessage")(nullptr);  // JSON, not a string: nobody
  fn<void (*)()>("FakeRuntimeTitleChanged")();
  fn<void (*)(int)>("FakeRuntimeProcessFailed")(kProcessFailedRenderUnresponsive);
  fn<void (*)(int)>("FakeRuntimeProcessFailed")(5);  // a utility process: nothing
  fn<void (*)()>("FakeRuntimeCloseRequested")();
  EXPECT_EQ(h->Calls, (Calls{"Message {\"id\":1}", "TitleChanged Fake title",
                             "RenderProcessGone unresponsive", "ClosedByPage"}));

  h->Calls.clear();
  v->Close();
  EXPECT_EQ(count("FakeRuntimeClosedControllers"), 1);
  std::vector<std::string> late;
  v->LoadURL("vexo://localhost/late.html");
  v->CallAsyncFunction("return 1", [&](base::Result<std::string> r) {
    late.push_back(r ? *r : r.error().Message());
  });
  EXPECT_EQ(late, (Calls{"vexo: window has been destroyed"}));
  EXPECT_TRUE(h->Calls.empty());
}

// Files posted with a page message are kept for DroppedFiles (other objects skipped); the
// program's muting wins over the engine's change, one send a second until the engine confirms;
// the page's audio reaches the handler.
TEST_F(PageOnFake, PostedFilesAndMuting) {
  auto h = std::make_shared<PageHandler>();
  auto v = page({}, h);
  v->SetAudioMuted(true);  // before set-up: stored, sent at set-up
  ready(*v);
  EXPECT_NE(viewLog().find("muted 1\n"), std::string::npos) << viewLog();
  EXPECT_TRUE(v->IsAudioMuted());

  fn<void (*)(const wchar_t*, const wchar_t*)>("FakeRuntimeMessageWithFiles")(
      L"drop", L"C:\\a.txt||C:\\b.png");
  EXPECT_EQ(v->DroppedFiles(), (Calls{"C:\\a.txt", "C:\\b.png"}));
  EXPECT_TRUE(v->DroppedFiles().empty());

  clearLog();
  fn<void (*)(BOOL)>("FakeRuntimeMutedChanged")(FALSE);  // the engine unmutes by itself
  EXPECT_EQ(viewLog(), "muted 1\n");
  clock_.Advance(std::chrono::seconds(2));
  v->SetAudioMuted(false);
  v->SetAudioMuted(true);  // within a second of the first, unconfirmed: only stored
  EXPECT_EQ(viewLog(), "muted 1\nmuted 0\n");
  fn<void (*)(BOOL)>("FakeRuntimeMutedChanged")(
      FALSE);  // the engine confirms: the last choice goes
  EXPECT_EQ(viewLog(), "muted 1\nmuted 0\nmuted 1\n");

  h->Calls.clear();
  fn<void (*)(BOOL)>("FakeRuntimeAudio")(TRUE);
  EXPECT_EQ(h->Calls, (Calls{"AudibleChanged"}));
  EXPECT_TRUE(v->IsAudible());
}

// Application-scheme requests go to the handler with their headers and body and come back as
// the engine's response; LoadHTML's document is served from memory for its document request
// only, and its filter goes when its load has ended; a document answered as a download turns
// into a 204 and a download; other addresses are left to the engine.
TEST_F(PageOnFake, SchemeRequests) {
  auto h = std::make_shared<PageHandler>();
  platform::Header answer = {{"Content-Type", {"text/plain"}}};
  h->OnScheme = [&](platform::SchemeRequest& r) {
    r.Responder->Respond(200, answer);
    r.Responder->Write("hi");
    r.Responder->Finish();
  };
  auto v = page({.Schemes = {"vexo"}}, h);
  ready(*v);
  auto request = fn<void (*)(const wchar_t*, int, const char*, const wchar_t*, const wchar_t*)>(
      "FakeRuntimeRequest");
  auto answered = fn<const char* (*)()>("FakeRuntimeAnswer");
  clearLog();
  request(L"http://vexo.localhost/a.txt", 3, nullptr, L"x-TEST", L"one");
  EXPECT_EQ(std::string(answered()), "200 OK|Content-Type: text/plain\r\n|hi");
  EXPECT_EQ(viewLog(), "deferral complete\n");
  request(L"http://vexo.localhost/post", 3, "hello", nullptr, nullptr);
  request(L"https://example.com/x", 3, nullptr, nullptr, nullptr);
  EXPECT_STREQ(answered(), "none");
  EXPECT_EQ(h->Calls, (Calls{"Scheme GET vexo://localhost/a.txt X-Test=one X-Test=second",
                             "Scheme POST vexo://localhost/post body=hello"}));

  clearLog();
  v->LoadHTML("<p>x</p>", "https://example.com/doc");
  request(L"https://example.com/doc", kWebResourceContextDocument, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::string(answered()), "200 OK|Content-Type: text/html; charset=utf-8\r\n|<p>x</p>");
  request(L"https://example.com/doc", 4, nullptr, nullptr, nullptr);  // an image: the engine's
  EXPECT_STREQ(answered(), "none");
  ASSERT_TRUE(pumpUntil([&] { return viewLog().find("unfilter") != std::string::npos; }));
  EXPECT_EQ(viewLog(),
            "filter https://example.com/doc\nnavigate https://example.com/doc\n"
            "unfilter https://example.com/doc\n");

  h->Calls.clear();
  answer = {{"Content-Disposition", {" Attachment; filename=a.bin"}}};
  request(L"http://vexo.localhost/a.bin", kWebResourceContextDocument, nullptr, nullptr, nullptr);
  EXPECT_STREQ(answered(), "204 No Content||");
  request(L"http://vexo.localhost/a.bin", 3, nullptr, nullptr, nullptr);  // a fetch: the file
  EXPECT_EQ(std::string(answered()),
            "200 OK|Content-Disposition:  Attachment; filename=a.bin\r\n|hi");
  EXPECT_EQ(h->Calls,
            (Calls{"Scheme GET vexo://localhost/a.bin", "SchemeDownload vexo://localhost/a.bin",
                   "Scheme GET vexo://localhost/a.bin"}));

  // Answered after the window closed: the deferral is completed without a response.
  platform::SchemeRequest kept;
  h->OnScheme = [&](platform::SchemeRequest& r) { kept = r; };
  request(L"http://vexo.localhost/slow", 3, nullptr, nullptr, nullptr);
  ASSERT_NE(kept.Responder, nullptr);
  EXPECT_FALSE(kept.Context.stop_requested());
  v->Close();
  clearLog();
  kept.Responder->Finish();
  EXPECT_STREQ(answered(), "none");
  EXPECT_EQ(viewLog(), "deferral complete\n");
  EXPECT_TRUE(kept.Context.stop_requested());
}

// Permissions by kind with the origin's port; the page keeps its editing keys against an
// edit-role item while other menu keys go to the menu; a page's window request is refused
// without an answer of ours and adopted by the answered window's page once it is ready.
TEST_F(PageOnFake, Decisions) {
  auto h = std::make_shared<PageHandler>();
  std::vector<std::string> ran;
  View::Hooks hooks;
  hooks.Modifiers = [] { return accelerator::Ctrl; };
  hooks.Menu = [&](uint32_t vk, accelerator::Modifiers) -> std::optional<View::MenuKey> {
    if (vk == 'C') return View::MenuKey{.EditRole = true, .Run = [&] { ran.push_back("copy"); }};
    if (vk == 'S') return View::MenuKey{.Run = [&] { ran.push_back("save"); }};
    return std::nullopt;
  };
  std::shared_ptr<View> opened;
  hooks.ViewOf = [&](const std::shared_ptr<platform::Window>& w) {
    return w == h->Opened ? opened : nullptr;
  };
  auto v = page({}, h, hooks);
  ready(*v);

  auto permission = fn<int (*)(int, const wchar_t*)>("FakeRuntimePermission");
  EXPECT_EQ(permission(2, L"https://example.com:8443/x"), kPermissionStateAllow);
  EXPECT_EQ(permission(1, L"https://example.com/"), kPermissionStateDeny);
  EXPECT_EQ(permission(6, L"https://example.com/"), kPermissionStateDefault);  // clipboard
  EXPECT_EQ(h->Calls, (Calls{"Permission camera https://example.com:8443",
                             "Permission microphone https://example.com"}));

  auto key = fn<BOOL (*)(int, UINT)>("FakeRuntimeKey");
  EXPECT_FALSE(key(kKeyEventKeyDown, 'C'));
  EXPECT_TRUE(key(kKeyEventKeyDown, 'S'));
  EXPECT_FALSE(key(1, 'S'));  // key up
  EXPECT_TRUE(key(kKeyEventSystemKeyDown, 'S'));
  EXPECT_FALSE(key(kKeyEventKeyDown, 'Q'));
  EXPECT_EQ(ran, (Calls{"save", "save"}));

  auto newWindow = fn<void (*)(const wchar_t*)>("FakeRuntimeNewWindow");
  h->Calls.clear();
  clearLog();
  newWindow(L"https://example.com/pop");
  EXPECT_EQ(h->Calls, (Calls{"NewWindow https://example.com/pop user"}));
  EXPECT_EQ(viewLog(), "new window handled=1\n");

  headless::Backend other;
  auto made = other.NewWindow(nullptr, std::make_shared<headless::RecordingWindowHandler>());
  ASSERT_TRUE(made);
  h->Opened = *made;
  auto h2 = std::make_shared<PageHandler>();
  opened = page({}, h2);
  opened->Start();  // not ready yet: the adoption waits
  ASSERT_TRUE(fn<BOOL (*)(int)>("FakeRuntimeSelectView")(0));
  clearLog();
  newWindow(L"https://example.com/pop");
  EXPECT_EQ(viewLog(), "new window handled=1\n");
  ASSERT_TRUE(pumpUntil([&] { return opened->lifecycle().Ready(); }));
  EXPECT_NE(viewLog().find("adopted\ndeferral complete\n"), std::string::npos) << viewLog();
}

// A server's challenge reaches the handler with host, port and realm: no answer of its own is
// the engine's default, empty names cancel, anything else is sent (an empty user name too). A
// certificate error is the engine's without a handler; with one, the full URI, its host, the
// status's text and the certificate's bytes reach it, and a yes allows the page.
TEST_F(PageOnFake, AuthenticationAndCertificates) {
  auto h = std::make_shared<PageHandler>();
  auto v = page({}, h);
  ready(*v);
  auto auth = fn<const char* (*)(const wchar_t*, const wchar_t*)>("FakeRuntimeAuth");
  h->Auth = {.Default = true};
  EXPECT_STREQ(auth(L"https://example.com/a", L"Basic realm=\"Staff\""),
               "cancel=0 user=- password=-");
  h->Auth = {};
  EXPECT_STREQ(auth(L"http://example.com:8080/a", L"Basic realm=\"Staff\""),
               "cancel=1 user=- password=-");
  h->Auth = {.Password = "secret"};
  EXPECT_STREQ(auth(L"https://example.com/a", L"Digest realm=\"r\""),
               "cancel=0 user= password=secret");
  EXPECT_STREQ(auth(L"no url", L"Basic"), "cancel=0 user=- password=-");
  EXPECT_EQ(h->Calls, (Calls{"Auth example.com 443 basic Staff", "Auth example.com 8080 basic Staff",
                             "Auth example.com 443 digest r"}));

  h->Calls.clear();
  auto certificate = fn<int (*)(int, const wchar_t*, const wchar_t*)>("FakeRuntimeCertificate");
  const wchar_t* pem = L"-----BEGIN CERTIFICATE-----\nAQID\n-----END CERTIFICATE-----\n";
  EXPECT_EQ(certificate(2, L"https://example.com/x?y", pem), 2);  // no handler: untouched
  h->Certificates = true;
  EXPECT_EQ(certificate(2, L"https://example.com/x?y", pem), 2);
  h->Proceed = true;
  EXPECT_EQ(certificate(1, L"https://other.example:8443/", nullptr),
            kServerCertificateErrorActionAlwaysAllow);
  EXPECT_EQ(h->Calls,
            (Calls{"Certificate https://example.com/x?y example.com the certificate expired 010203",
                   "Certificate https://other.example:8443/ other.example the certificate does not "
                   "match the host "}));
}

// A content-rule filter gets the catch-all request filter once, after the schemes', and is asked
// first: a request it answers itself goes no further.
TEST_F(PageOnFake, ContentFilterAskedFirst) {
  auto h = std::make_shared<PageHandler>();
  h->OnScheme = [](platform::SchemeRequest& r) {
    r.Responder->Respond(200, {});
    r.Responder->Finish();
  };
  auto v = page({.Schemes = {"vexo"}}, h);
  std::vector<std::string> asked;
  auto filter = [&](void*, void*, const std::string& uri, int32_t context) {
    asked.push_back(fmt::format("{} {}", uri, context));
    return uri.ends_with("/ad.js");
  };
  v->SetContentFilter(filter);
  ready(*v);
  std::string log = viewLog();
  size_t star = log.find("filter *\n");
  ASSERT_NE(star, std::string::npos) << log;
  EXPECT_GT(star, log.find("filter http://*.vexo.localhost/*"));
  clearLog();
  v->SetContentFilter(filter);
  EXPECT_EQ(viewLog(), "");

  auto request = fn<void (*)(const wchar_t*, int, const char*, const wchar_t*, const wchar_t*)>(
      "FakeRuntimeRequest");
  request(L"http://vexo.localhost/ad.js", 3, nullptr, nullptr, nullptr);
  request(L"http://vexo.localhost/a.txt", 3, nullptr, nullptr, nullptr);
  EXPECT_EQ(asked, (Calls{"http://vexo.localhost/ad.js 3", "http://vexo.localhost/a.txt 3"}));
  EXPECT_EQ(h->Calls, (Calls{"Scheme GET vexo://localhost/a.txt"}));
}

// The engine's menu reaches the handler as the toolkit's records (access keys dropped, names
// renamed, the link and frame in application form, complete for another frame's address). The
// handler's default leaves the engine its menu; no menu shows nothing; a menu is shown after the
// event, with the engine's access keys back: an engine item chosen is the engine's command, the
// application's item is run once the deferral is complete, and a window closed before the
// menu's turn only completes the deferral.
TEST_F(PageOnFake, ContextMenus) {
  auto h = std::make_shared<PageHandler>();
  h->Menus = true;
  std::vector<std::function<void()>> posted;
  std::vector<std::string> shown, ran;
  int64_t pick = 0;
  View::Hooks hooks;
  hooks.Post = [&](std::function<void()> fn) { posted.push_back(std::move(fn)); };
  hooks.ShowMenu = [&](const platform::Menu& m, int, int,
                       const std::function<bool(int64_t)>& chosen) {
    std::string line;
    for (const auto& i : m.Items)
      if (i->Visible) line += "[" + i->Label + "]";
    shown.push_back(line);
    if (chosen(pick)) ran.push_back(std::to_string(pick));
  };
  auto v = page({.Schemes = {"vexo"}}, h, hooks);
  ready(*v);
  auto request = fn<const char* (*)()>("FakeRuntimeContextMenu");
  auto runPosted = [&] {
    auto p = std::move(posted);
    posted.clear();
    for (auto& f : p) f();
  };

  h->Answer = [](platform::ContextMenu*) { return platform::ContextMenuResponse{.Default = true}; };
  EXPECT_STREQ(request(), "handled=0");
  EXPECT_TRUE(posted.empty());
  const auto& asked = h->Asked;
  EXPECT_TRUE(asked.Pointer);
  EXPECT_EQ(asked.X, 10);
  EXPECT_EQ(asked.Y, 20);
  EXPECT_EQ(asked.Target.LinkURL, "vexo://localhost/a");
  EXPECT_EQ(asked.Target.FrameURL, "https://other.example/f");
  EXPECT_TRUE(asked.Complete);
  ASSERT_EQ(asked.Items.size(), 4u);
  EXPECT_EQ(asked.Items[0]->Label, "Copy");
  EXPECT_EQ(asked.Items[1]->Type, platform::MenuItemType::Separator);
  EXPECT_EQ(asked.Items[2]->Name, "inspect");
  ASSERT_TRUE(asked.Items[3]->Submenu);
  EXPECT_EQ(asked.Items[3]->Submenu->Items.at(0)->Name, "mediaLoop");
  EXPECT_TRUE(asked.Items[3]->Submenu->Items.at(0)->Checked);

  h->Answer = nullptr;  // no menu
  EXPECT_STREQ(request(), "handled=1");
  EXPECT_TRUE(posted.empty());

  h->Answer = [](platform::ContextMenu* r) {
    auto m = std::make_shared<platform::Menu>();
    int64_t id = 0;
    for (const auto& i : r->Items) {
      auto c = std::make_shared<platform::MenuItem>(*i);
      c->ID = ++id;
      m->Items.push_back(c);
    }
    m->Items.push_back(std::make_shared<platform::MenuItem>(
        platform::MenuItem{.ID = 7, .Label = "Mine"}));
    return platform::ContextMenuResponse{.Menu = m};
  };
  struct row {
    int64_t pick;
    const char* log;
    std::vector<std::string> ran;
  };
  const row rows[] = {
      {3, "selected 12\ndeferral complete\n", {}},  // Inspect: the engine's command
      {7, "deferral complete\n", {"7"}},             // the application's item
      {0, "deferral complete\n", {}},                // closed without a choice
      {99, "deferral complete\n", {}},               // an item the menu does not hold
  };
  for (const auto& r : rows) {
    pick = r.pick;
    ran.clear();
    clearLog();
    EXPECT_STREQ(request(), "handled=1");
    EXPECT_EQ(viewLog(), "");  // nothing before the event has returned
    runPosted();
    EXPECT_EQ(viewLog(), r.log) << r.pick;
    EXPECT_EQ(ran, r.ran) << r.pick;
    EXPECT_EQ(shown.back(), "[&Copy][][Inspect][&More][Mine]");
  }

  size_t before = shown.size();
  clearLog();
  request();
  v->Close();
  runPosted();
  EXPECT_EQ(viewLog(), "deferral complete\n");
  EXPECT_EQ(shown.size(), before);
}

// The cookie queue over a page's engine cookie manager: a set reaches the engine with its
// attributes (a session cookie as -1, whole seconds otherwise) and settles, the listing reads
// back the toolkit's records, a delete and a clear leave the jar without them. A web view
// without the cookie interface is not supported.
TEST_F(PageOnFake, CookiesThroughTheEngine) {
  auto h = std::make_shared<PageHandler>();
  auto v = page({}, h);
  ready(*v);
  fn<void (*)()>("FakeRuntimeClearJar")();
  auto manager = cookieManagerOf(v->webView());
  ASSERT_TRUE(manager) << manager.error().Message();
  CookieStore::Hooks hooks;
  hooks.PageWebView = [] { return CookieStore::ViewID(1); };
  hooks.ManagerOf = [&](CookieStore::ViewID) -> base::Result<std::shared_ptr<CookieManager>> {
    return *manager;
  };
  hooks.PostClose = [] {};
  hooks.MakeReady = [](CookieStore::ViewID) {};
  hooks.After = [this](std::chrono::nanoseconds d, std::function<void()> f) {
    return clock_.AfterFunc(d, std::move(f));
  };
  auto store = CookieStore::New(std::move(hooks), clock_);
  auto wait = [&](auto call) {
    std::optional<base::Result<>> got;
    call([&](base::Result<> r) { got = std::move(r); });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    return got.value_or(base::Fail(base::NewError("no answer")));
  };
  using namespace std::chrono;
  auto in2030 = system_clock::time_point(seconds(1893456000));
  ASSERT_TRUE(wait([&](auto done) {
    store->Set({.Name = "a", .Value = "1", .Domain = "Example.com", .Path = "/", .Secure = true,
                .HTTPOnly = true, .SameSite = "strict"},
               done);
  }));
  ASSERT_TRUE(wait([&](auto done) {
    store->Set({.Name = "b", .Value = "2", .Domain = ".example.com", .Path = "/x",
                .Expires = in2030 + milliseconds(700), .SameSite = "none"},
               done);
  }));
  auto jar = fn<const char* (*)()>("FakeRuntimeCookieJar");
  EXPECT_STREQ(jar(), "a=1 example.com / -1 1 1 2\nb=2 .example.com /x 1893456000 0 0 0\n");

  std::optional<base::Result<std::vector<platform::Cookie>>> listed;
  store->List("", [&](auto r) { listed = std::move(r); });
  ASSERT_TRUE(pumpUntil([&] { return listed.has_value(); }));
  ASSERT_TRUE(*listed) << listed->error().Message();
  ASSERT_EQ((*listed)->size(), 2u);
  const auto& a = (**listed)[0];
  const auto& b = (**listed)[1];
  EXPECT_EQ(a.Expires, system_clock::time_point());
  EXPECT_TRUE(a.Secure && a.HTTPOnly);
  EXPECT_EQ(a.SameSite, "strict");
  EXPECT_EQ(b.Expires, in2030);
  EXPECT_EQ(b.SameSite, "none");

  ASSERT_TRUE(wait([&](auto done) { store->Delete({.Name = "a", .Domain = "example.com", .Path = "/"}, done); }));
  EXPECT_STREQ(jar(), "b=2 .example.com /x 1893456000 0 0 0\n");
  ASSERT_TRUE(wait([&](auto done) { store->Clear(done); }));
  EXPECT_STREQ(jar(), "");

  auto none = cookieManagerOf(nullptr);
  ASSERT_FALSE(none);
  EXPECT_TRUE(base::Is(none.error(), platform::NotSupported())) << none.error().Message();
}

// A download the handler accepts replaces a file at its path and reports its end; one it refuses
// is cancelled; an application-scheme download is the toolkit's to save.
TEST_F(PageOnFake, Downloads) {
  auto h = std::make_shared<PageHandler>();
  auto v = page({.Schemes = {"vexo"}}, h);
  ready(*v);
  auto start = fn<const char* (*)(const wchar_t*, const wchar_t*)>("FakeRuntimeDownload");
  auto state = fn<void (*)(int, int)>("FakeRuntimeDownloadState");
  std::string path = base::JoinPath(tmp_, "out.bin");
  ASSERT_TRUE(base::WriteFileAtomic(path, "old"));
  h->SavePath = path;
  EXPECT_EQ(std::string(start(L"https://example.com/f.bin", L"C:\\Downloads\\f.bin")),
            "handled=1 cancel=0 path=" + path);
  EXPECT_FALSE(*base::Exists(path));
  state(kDownloadStateCompleted, 0);
  start(L"https://example.com/g.bin", L"C:\\Downloads\\g.bin");
  state(kDownloadStateInterrupted, 5);
  h->SavePath.clear();
  EXPECT_STREQ(start(L"https://example.com/h.bin", L"C:\\Downloads\\h.bin"),
               "handled=1 cancel=1 path=");
  EXPECT_STREQ(start(L"http://vexo.localhost/a.bin", L"C:\\Downloads\\a.bin"),
               "handled=0 cancel=1 path=");
  EXPECT_EQ(h->Calls, (Calls{"DownloadStarted https://example.com/f.bin f.bin",
                             "DownloadFinished https://example.com/f.bin " + path,
                             "DownloadStarted https://example.com/g.bin g.bin",
                             "DownloadFinished https://example.com/g.bin " + path +
                                 " vexo: download interrupted (reason 5)",
                             "DownloadStarted https://example.com/h.bin h.bin",
                             "SchemeDownload vexo://localhost/a.bin"}));
}

// DevTools calls answer once with their JSON or the engine's error; the asynchronous function's
// string result; a call outstanding when the window closes is answered by the close alone.
TEST_F(PageOnFake, DevToolsCalls) {
  auto h = std::make_shared<PageHandler>();
  auto v = page({}, h);
  std::vector<std::string> got;
  auto record = [&](base::Result<std::string> r) { got.push_back(r ? *r : r.error().Message()); };
  ASSERT_TRUE(
      base::Setenv("VEXO_FAKE_WEBVIEW2_DEVTOOLS", R"({"result":{"type":"string","value":"42"}})"));
  v->CallAsyncFunction("return '42'", record);  // before ready: waits
  ready(*v);
  ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0], "42");
  EXPECT_NE(
      viewLog().find(
          R"x(devtools Runtime.evaluate {"expression":"(async () => {\nreturn '42'\n})()","awaitPromise":true,"returnByValue":true})x"),
      std::string::npos)
      << viewLog();

  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_DEVTOOLS", "fail:80004005"));
  v->CallAsyncFunction("x", record);
  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_DEVTOOLS", "refuse:80070057"));
  v->DevTools("Page.reload", "{}", record);
  ASSERT_TRUE(pumpUntil([&] { return got.size() == 3; }));
  EXPECT_EQ(got[1], "vexo: Page.reload failed (HRESULT 0x80070057)");
  EXPECT_EQ(got[2], "vexo: Runtime.evaluate failed (HRESULT 0x80004005)");

  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_DEVTOOLS", "{}"));
  v->DevTools("Browser.getVersion", "{}", record);
  v->Close();
  EXPECT_EQ(got.back(), "vexo: window has been destroyed");
  ASSERT_TRUE(pumpUntil([&] { return count("FakeRuntimePending") == 0; }));
  EXPECT_EQ(got.size(), 4u);  // the engine's late answer reaches nobody
}

// Printing to PDF and capturing through the engine; a capture outstanding when the window
// closes is answered once, by the close.
TEST_F(PageOnFake, PrintingAndCapture) {
  auto v = page({}, std::make_shared<PageHandler>());
  ready(*v);
  std::vector<std::string> got;
  auto record = [&](base::Result<std::string> r) { got.push_back(r ? *r : r.error().Message()); };
  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_DEVTOOLS", R"({"data":"JVBERi0xLjQ="})"));
  v->PrintToPDF({.PageWidth = 8.5, .PageHeight = 11}, record);
  ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }));
  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_DEVTOOLS", "fail:80004005"));
  v->PrintToPDF({}, record);
  v->CapturePage(record);
  ASSERT_TRUE(pumpUntil([&] { return got.size() == 3; }));
  EXPECT_EQ(got, (Calls{"%PDF-1.4",
                        "vexo: printing to PDF: vexo: Page.printToPDF failed (HRESULT 0x80004005)",
                        "PNG"}));
  v->CapturePage(record);
  v->Close();
  ASSERT_TRUE(pumpUntil([&] { return count("FakeRuntimePending") == 0; }));
  EXPECT_EQ(got.size(), 4u);
  EXPECT_EQ(got.back(), "vexo: window has been destroyed");
}

// A web view that failed for good: a load reports the failure as the load's, a call with an
// answer gets the error, and one without reports nothing.
TEST_F(PageOnFake, FailedWebViewReportsToTheCaller) {
  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_CONTROLLER", "fail:8007139F"));
  auto h = std::make_shared<PageHandler>();
  auto v = page({}, h);
  v->Start();
  ASSERT_TRUE(pumpUntil([&] { return v->lifecycle().Failure().has_value(); }));
  std::string err = "vexo: creating the WebView2 controller failed (HRESULT 0x8007139f)";
  EXPECT_EQ(logged_, (Calls{err}));
  v->LoadURL("https://example.com/");
  v->Eval("x()");
  std::vector<std::string> got;
  v->CallAsyncFunction("return 1", [&](base::Result<std::string> r) {
    got.push_back(r ? *r : r.error().Message());
  });
  EXPECT_EQ(h->Calls, (Calls{"LoadFailed " + err}));
  EXPECT_EQ(got, (Calls{err}));
}

// A window of a session gets its controller in the store's profile, in private for an ephemeral
// one; without profiles in the runtime, or with another back end's store, it fails for good.
TEST_F(PageOnFake, SessionsInProfiles) {
  int64_t privates = 0;
  auto work =
      page({.DataStore = newStore({.ID = "work"}, privates)}, std::make_shared<PageHandler>());
  ready(*work);
  EXPECT_EQ(viewLog().substr(0, viewLog().find('\n')), "profile vexo-work private=0");
  auto eph = page({.DataStore = newStore({.ID = "x", .Ephemeral = true}, privates)},
                  std::make_shared<PageHandler>());
  ready(*eph);
  EXPECT_EQ(viewLog().substr(0, viewLog().find('\n')), "profile vexo-private-1 private=1");

  ASSERT_TRUE(base::Setenv("VEXO_FAKE_WEBVIEW2_PROFILES", "0"));
  auto old =
      page({.DataStore = newStore({.ID = "work"}, privates)}, std::make_shared<PageHandler>());
  old->Start();
  ASSERT_TRUE(old->lifecycle().Failure());
  EXPECT_EQ(old->lifecycle().Failure()->Message(), kNoProfiles);

  class otherStore final : public platform::DataStore {
    void Close() override {}
  };
  auto other = page({.DataStore = std::make_shared<otherStore>()}, std::make_shared<PageHandler>());
  other->Start();
  ASSERT_TRUE(other->lifecycle().Failure());
}

// Replacing the user scripts before the engine answered the first set: the first set's scripts
// are removed as their identifiers arrive, and only the second set stays.
TEST_F(PageOnFake, UserScriptsReplaced) {
  auto h = std::make_shared<PageHandler>();
  auto v = page({.UserScripts = {{.Source = "a()"}}}, h);
  ready(*v);
  ASSERT_TRUE(pumpUntil([&] { return count("FakeRuntimePending") == 0; }));
  clearLog();
  v->SetUserScripts({{.Source = "b()"}});
  v->SetUserScripts({{.Source = "c()"}, {.Source = "d()"}});
  ASSERT_TRUE(pumpUntil([&] { return count("FakeRuntimePending") == 0; }));
  EXPECT_EQ(viewLog(),
            "remove script script1\n"
            "add script script2\n"
            "add script script3\n"
            "add script script4\n"
            "remove script script2\n");
}

}  // namespace
}  // namespace vexo::webview2
