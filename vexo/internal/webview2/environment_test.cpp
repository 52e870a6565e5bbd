/*
 * Drives Environment through scripted hooks instead of a real runtime, and checks the text helpers
 * beside it with tables. EnvHarness records each creation attempt and each log line; a test calls
 * Start, then plays the engine by calling answer, which completes the oldest pending attempt. That
 * split lets a test choose between a refusal inside the Create call and a failure that arrives
 * later, the two paths Environment treats differently. Data folders are created on disk, so the
 * tests work in temporary directories that are removed at the end.
 */
#include "vexo/internal/webview2/environment.h"

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/scope.h"

namespace vexo::webview2 {
namespace {

struct Attempt {
  std::string folder, language, arguments;
  // Lets a test compare a whole attempt, folder, language and arguments, in one EXPECT_EQ.
  bool operator==(const Attempt&) const = default;
};

// A scripted runtime: each attempt is refused at once with the next scripted error, or waits
// for answer().
struct EnvHarness {
  // Stays empty when the harness made no directory, and the destructor then removes nothing.
  std::string tmp;
  std::vector<Attempt> calls;
  // Consumed from the front, one entry per attempt. An entry of nullopt lets its attempt through,
  // and so does an empty list.
  std::vector<std::optional<std::string>> refuse;
  // Completions of the attempts that were accepted, oldest first; a refused attempt leaves none
  // here.
  std::vector<Environment::Done> answers;
  std::vector<std::string> log;
  std::unique_ptr<Environment> env;

  explicit EnvHarness(Environment::App app = {}, bool withTmp = true) {
    if (withTmp) {
      auto t = base::MkdirTemp("", "webview2-env-");
      EXPECT_TRUE(t);
      tmp = *t;
      // Fills in a folder only if the test named neither, so a test of the fallback keeps its own
      // choice.
      if (app.LocalAppData.empty() && app.TempDir.empty()) app.LocalAppData = tmp;
    }
    Environment::Hooks h;
    h.Create = [this](const std::string& f, const std::string& l, const std::string& a,
                      Environment::Done done) -> base::Result<> {
      // Recorded before the refusal is considered, so refused attempts count in calls too.
      calls.push_back({f, l, a});
      if (!refuse.empty()) {
        auto r = refuse.front();
        refuse.erase(refuse.begin());
        if (r) return base::Fail(base::NewError(*r));
      }
      answers.push_back(std::move(done));
      return {};
    };
    h.Log = [this](const std::string& line) { log.push_back(line); };
    env = std::make_unique<Environment>(std::move(h), std::move(app));
  }
  ~EnvHarness() {
    if (!tmp.empty()) (void)base::RemoveAll(tmp);
  }
  void answer(base::Result<Environment::Handle> r) {
    // Taken out of the list before it is called, because a failure may make Environment start its
    // second attempt inside done, which appends to answers.
    auto done = std::move(answers.front());
    answers.erase(answers.begin());
    done(std::move(r));
  }
  // Any non-null pointer will do: Environment stores the handle and never looks inside.
  static Environment::Handle handle() { return std::make_shared<int>(1); }
};

TEST(Environment, FirstPageFixesFolderLanguageAndArguments) {
  // The colon, the slash and the control character each become an underscore, while the space
  // stays, giving "Vellum_ a_b_". Of the two languages only the first is passed on.
  EnvHarness t({.Name = "Vellum: a/b\x01", .Languages = {"de-CH", "en"}});
  PageOptions o{.NoBackgroundThrottling = true, .Autoplay = true};
  std::vector<int> ran;
  ASSERT_TRUE(t.env->Start(&o));
  t.env->WhenDone([&] { ran.push_back(1); });
  t.env->WhenDone([&] { ran.push_back(2); });
  std::string folder = base::JoinPath(base::JoinPath(t.tmp, "Vellum_ a_b_"), "WebView2");
  ASSERT_EQ(t.calls.size(), 1u);
  EXPECT_EQ(t.calls[0], (Attempt{folder, "de-CH", std::string(kUnthrottledArguments) + " " +
                                                   std::string(kAutoplayArgument)}));
  // Start makes the folder itself, before the engine has answered.
  auto info = base::Stat(folder);
  EXPECT_TRUE(info && info->IsDir);
  // Accepted but unanswered: the result is still undecided, so neither waiter may have run.
  EXPECT_EQ(t.env->Result(), 0);
  EXPECT_TRUE(ran.empty());

  auto h = EnvHarness::handle();
  t.answer(h);
  EXPECT_EQ(t.env->Result(), 1);
  EXPECT_EQ(t.env->Env(), h);
  EXPECT_TRUE(t.env->Unthrottled());
  EXPECT_TRUE(t.env->AutoplayOn());
  // Waiters run in the order they were registered.
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  t.env->WhenDone([&] { ran.push_back(3); });  // at once now
  EXPECT_EQ(ran.back(), 3);

  // A later page asking for what the first one did not get warns once each and still opens.
  EnvHarness late({.Name = "x"});
  // Null options start the browser without either argument, which is what makes the requests below
  // too late.
  ASSERT_TRUE(late.env->Start(nullptr));
  late.answer(EnvHarness::handle());
  ASSERT_TRUE(late.env->Start(&o));
  // The second late request must add nothing to the log, and neither late one may cause a new
  // attempt.
  ASSERT_TRUE(late.env->Start(&o));
  EXPECT_EQ(late.calls.size(), 1u);
  EXPECT_EQ(late.log, (std::vector<std::string>{std::string(kLateThrottlingWarning),
                                                std::string(kLateAutoplayWarning)}));
  EXPECT_TRUE(t.log.empty());
}

// A runtime that rejects the language or arguments still yields an environment, made again
// without them; the flags then read false.
TEST(Environment, RejectedOptionsCreateAgainWithout) {
  EnvHarness t({.Name = "App", .Languages = {"fr"}});
  PageOptions o{.NoBackgroundThrottling = true};
  ASSERT_TRUE(t.env->Start(&o));
  // Fails after Start has succeeded, so the second attempt is made from inside this call.
  t.answer(base::Fail(base::NewError("vexo: creating the WebView2 environment failed (HRESULT 0x80070057)")));
  ASSERT_EQ(t.calls.size(), 2u);
  EXPECT_EQ(t.calls[1], (Attempt{t.calls[0].folder, "", ""}));
  EXPECT_EQ(t.log, (std::vector<std::string>{
                       "vexo: creating the WebView2 environment failed (HRESULT 0x80070057); "
                       "creating it again without its language and arguments"}));
  t.answer(EnvHarness::handle());
  EXPECT_EQ(t.env->Result(), 1);
  // The option was asked for, but the second attempt carried no arguments.
  EXPECT_FALSE(t.env->Unthrottled());
  EXPECT_EQ(t.log.size(), 1u);
}

TEST(Environment, Failures) {
  const base::Error e1 = base::NewError("first"), e2 = base::NewError("second");
  {
    // No options: one attempt, its asynchronous failure final and logged.
    EnvHarness t({.Name = "App"});
    ASSERT_TRUE(t.env->Start(nullptr));
    bool ran = false;
    t.env->WhenDone([&] { ran = true; });
    t.answer(base::Fail(e1));
    // With no language and no arguments a second attempt would be identical to the first, so none
    // is made.
    EXPECT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(t.env->Result(), 2);
    ASSERT_TRUE(t.env->Err());
    EXPECT_EQ(t.env->Err()->Message(), "first");
    EXPECT_EQ(t.log, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(ran);
  }
  {
    // Both attempts fail asynchronously: the second attempt's error is the environment's.
    EnvHarness t({.Name = "App", .Languages = {"fr"}});
    // The language alone is enough to earn a second attempt, even without page options.
    ASSERT_TRUE(t.env->Start(nullptr));
    t.answer(base::Fail(e1));
    t.answer(base::Fail(e2));
    EXPECT_EQ(t.env->Result(), 2);
    EXPECT_EQ(t.env->Err()->Message(), "second");
  }
  {
    // The first is refused at once: the second is made at once and its answer counts.
    EnvHarness t({.Name = "App", .Languages = {"fr"}});
    // One entry only: it refuses the first attempt, and the second finds the list empty and waits
    // for its answer.
    t.refuse = {"refused"};
    ASSERT_TRUE(t.env->Start(nullptr));
    EXPECT_EQ(t.calls.size(), 2u);
    t.answer(EnvHarness::handle());
    EXPECT_EQ(t.env->Result(), 1);
  }
  {
    // The second refused at once after an asynchronous failure: reported at once.
    EnvHarness t({.Name = "App", .Languages = {"fr"}});
    ASSERT_TRUE(t.env->Start(nullptr));
    // Set after Start, so the first attempt was accepted and the refusal meets the second one,
    // made inside answer.
    t.refuse = {"refused again"};
    t.answer(base::Fail(e1));
    EXPECT_EQ(t.env->Result(), 2);
    EXPECT_EQ(t.env->Err()->Message(), "refused again");
  }
  {
    // Refused at once both times: the error goes to the caller, and the next page tries again.
    EnvHarness t({.Name = "App", .Languages = {"fr"}});
    // One refusal for each attempt of the same Start call.
    t.refuse = {"refused", "refused again"};
    auto r = t.env->Start(nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "refused again");
    EXPECT_FALSE(t.env->Started());
    // Still undecided rather than failed, because done never ran; the error reached only the
    // caller.
    EXPECT_EQ(t.env->Result(), 0);
    ASSERT_TRUE(t.env->Start(nullptr));
    // Two refused attempts plus the new one, which is accepted because the refusals are used up.
    EXPECT_EQ(t.calls.size(), 3u);
    EXPECT_TRUE(t.env->Started());
  }
}

// No name gives "Vexo"; no local application-data folder gives the temporary folder.
TEST(Environment, FolderFallbacks) {
  auto tmp = base::MkdirTemp("", "webview2-env-");
  ASSERT_TRUE(tmp);
  base::ScopeExit clean([&] { (void)base::RemoveAll(*tmp); });
  // LocalAppData stays empty here, which is what leads to TempDir; false keeps the harness from
  // making a directory of its own.
  EnvHarness t({.TempDir = *tmp}, false);
  ASSERT_TRUE(t.env->Start(nullptr));
  EXPECT_EQ(t.calls[0].folder, base::JoinPath(base::JoinPath(*tmp, "Vexo"), "WebView2"));
}

// The engine's variables adjust the first attempt only.
TEST(Environment, VariablesBeforeTheFirstAttempt) {
  // Serves only as the owner of a temporary directory for the environment built below.
  EnvHarness t({.Name = "App"});
  // Hooks are fixed at construction: make a second environment with the variables hook.
  Environment::Hooks h;
  std::vector<Attempt> calls;
  std::vector<Environment::Done> answers;
  h.Create = [&](const std::string& f, const std::string& l, const std::string& a,
                 Environment::Done done) -> base::Result<> {
    calls.push_back({f, l, a});
    answers.push_back(std::move(done));
    return {};
  };
  h.Variables = [](std::string& folder, std::string& arguments) {
    // Stands for a relative user-data variable and one extra argument of a program in C:\app.
    loaderVariables(folder, arguments, "data", "--lang=de", "C:\\app");
  };
  Environment env(std::move(h), {.Name = "App", .LocalAppData = t.tmp});
  ASSERT_TRUE(env.Start(nullptr));
  answers[0](base::Fail(base::NewError("rejected")));
  const std::string data = base::JoinPath("C:\\app", "data");
  // The hook runs once. Its folder holds for both attempts, but its argument, present only in the
  // first, is dropped like any other.
  EXPECT_EQ(calls, (std::vector<Attempt>{{data, "", "--lang=de"}, {data, "", ""}}));
}

TEST(ChromiumLanguage, Table) {
  // Case does not matter for Chinese tags, and a region beats a script. "zha" merely begins with
  // zh and must stay unchanged, as must an empty tag.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zh-Hant-HK", "zh-HK"}, {"zh-hant-mo", "zh-MO"}, {"ZH-tw", "zh-TW"}, {"zh-Hant", "zh-TW"},
      {"zh-Hans", "zh-CN"},    {"zh-SG", "zh-CN"},      {"zh", "zh-CN"},    {"zh-Hans-HK", "zh-HK"},
      {"de-CH", "de-CH"},      {"", ""},                {"zha", "zha"},
  };
  for (const auto& [tag, want] : cases) EXPECT_EQ(chromiumLanguage(tag), want) << tag;
}

TEST(DataFolderName, Table) {
  EXPECT_EQ(dataFolderName(""), "Vexo");
  EXPECT_EQ(dataFolderName("My App"), "My App");
  // Covers each of the nine forbidden characters, then a tab and 0x1F, the last control character
  // below the space.
  EXPECT_EQ(dataFolderName("a<b>c:d\"e/f\\g|h?i*j\tk\x1f"), "a_b_c_d_e_f_g_h_i_j_k_");
  // Bytes outside ASCII pass through unchanged.
  EXPECT_EQ(dataFolderName("Notizbücher"), "Notizbücher");
}

TEST(LoaderVariables, Table) {
  struct Case {
    std::string userData, extra, wantFolder, wantArguments;
  };
  // Contains a space, which must survive joining without quotes.
  const std::string exe = "C:\\Program Files\\App";
  const std::vector<Case> cases = {
      {"", "", "F", "--a"},
      {"D:\\data", "", "D:\\data", "--a"},
      {"\\\\server\\share\\d", "", "\\\\server\\share\\d", "--a"},
      {"data", "", base::JoinPath(exe, "data"), "--a"},
      {"", "--lang=de", "F", "--a --lang=de"},
  };
  for (const Case& c : cases) {
    // Set afresh for each row because the function changes both in place; an empty variable must
    // leave its value alone.
    std::string folder = "F", arguments = "--a";
    loaderVariables(folder, arguments, c.userData, c.extra, exe);
    EXPECT_EQ(folder, c.wantFolder) << c.userData;
    EXPECT_EQ(arguments, c.wantArguments) << c.extra;
  }
  // With no arguments yet, the extra one is taken without a leading space.
  std::string folder = "F", arguments;
  loaderVariables(folder, arguments, "", "--lang=de", exe);
  EXPECT_EQ(arguments, "--lang=de");
}

}  // namespace
}  // namespace vexo::webview2

namespace vexo::webview2 {
namespace {

// An answer that comes before the attempt returns, its waiter showing the next page: still one
// environment.
TEST(Environment, AnswerBeforeTheAttemptReturns) {
  int attempts = 0;
  std::unique_ptr<Environment> env;
  Environment::Hooks h;
  h.Create = [&](const std::string&, const std::string&, const std::string&,
                 Environment::Done done) -> base::Result<> {
    ++attempts;
    // Completes inside the Create call, while the outer Start is still running.
    done(EnvHarness::handle());
    return {};
  };
  auto tmp = base::MkdirTemp("", "webview2-env-");
  ASSERT_TRUE(tmp);
  base::ScopeExit clean([&] { (void)base::RemoveAll(*tmp); });
  env = std::make_unique<Environment>(std::move(h), Environment::App{.LocalAppData = *tmp});
  bool again = false;
  // Registered before Start, so it runs inside done and calls Start again from within the first
  // call. That inner call must find the environment already started and succeed without an
  // attempt.
  env->WhenDone([&] { again = env->Start(nullptr).has_value(); });
  ASSERT_TRUE(env->Start(nullptr));
  EXPECT_TRUE(again);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(env->Result(), 1);
}

}  // namespace
}  // namespace vexo::webview2
