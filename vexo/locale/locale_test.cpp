/*
 * Runs the locale service against a headless back end and a real temporary folder, and checks
 * which source wins, what gets saved and who hears a change in which order. The fixture hands the
 * service lambdas over its own fields, so a test steers it by assigning to env, langs or
 * failWrites. Inputs have to be in place before the first read, because the service keeps the
 * record it computes then. Steps that need a ready application go through run, which also quits
 * it.
 */
#include "vexo/locale/locale.h"

#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/internal/headless/backend.h"

namespace vexo::locale {
namespace {

using Strings = std::vector<std::string>;

// The option lambdas capture this, so a fixture has to stay where it was built.
struct fixture {
  std::string dir = base::MkdirTemp("", "locale").value();
  base::FakeClock clock;
  std::shared_ptr<headless::Backend> backend;
  std::unique_ptr<app::Application> app;
  std::map<std::string, std::string> env;
  Strings langs{"en", "de", "fr"};
  Strings logs;
  std::vector<std::chrono::milliseconds> sleeps;
  bool failWrites = false;
  bool ownDir = true;
  // Declared last and so destroyed first, while the application it refers to and the fields its
  // lambdas use still exist.
  std::unique_ptr<Locale> loc;

  // Plays the next run on an earlier fixture's folder. The delegated constructor has already made
  // a folder, which is removed; ConfigDir reads dir when called, so the service built there
  // follows the swap. Removal stays with the fixture that owns the folder.
  explicit fixture(std::string sharedDir) : fixture(headless::Options{}) {
    (void)base::RemoveAll(dir);
    dir = std::move(sharedDir);
    ownDir = false;
  }
  explicit fixture(headless::Options options = {}) {
    backend = headless::New(std::move(options));
    // As on Windows: the back end keeps no choice, the locale file does.
    backend->HeadlessApp().CanSaveLocale = false;
    app = std::make_unique<app::Application>(app::Options{
        .Backend = backend,
        .Clock = &clock,
        .Exit = [](int) {},
        .Launch = launch::Process{.Args = {"prog"}},
    });
    app->SetName("Tool");
    paths::System sys = paths::DefaultSystem();
    sys.ConfigDir = [this]() -> base::Result<std::string> { return dir; };
    loc = std::make_unique<Locale>(
        *app, Options{
                  .Env = [this](const std::string& name) -> std::optional<std::string> {
                    auto it = env.find(name);
                    if (it == env.end()) return std::nullopt;
                    return it->second;
                  },
                  .Languages = [this] { return langs; },
                  .System = sys,
                  .Sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(d); },
                  .Log = [this](std::string_view line) { logs.emplace_back(line); },
                  .Write = {.StepHook = [this](std::string_view step) -> base::Result<> {
                    // An error at this step makes the write fail while the old file is still in
                    // place.
                    if (failWrites && step == "replacing") {
                      return base::Fail(base::NewError("disk full"));
                    }
                    return {};
                  }},
              });
    // Connects the service to the application, so that Run performs its start-up step and system
    // notices reach it.
    loc->Install();
  }
  ~fixture() {
    // The platform texts are the process's: later tests meet the defaults again.
    platform::SetTexts(nullptr);
    if (ownDir) (void)base::RemoveAll(dir);
  }

  // The folder name has to match the one given to SetName, from which the service derives its own
  // path.
  std::string file() const { return base::JoinPath(base::JoinPath(dir, "Tool"), "locale"); }
  void save(const std::string& content) {
    ASSERT_TRUE(base::MkdirAll(base::JoinPath(dir, "Tool")));
    ASSERT_TRUE(base::WriteFileAtomic(file(), content));
  }
  // The marker tells a file that is missing or cannot be read from an empty one.
  std::string saved() { return base::ReadFile(file()).value_or("<none>"); }
  // Runs the application: fn once it is ready, then quits.
  void run(std::function<void()> fn) {
    // Registered before Run, which returns after Quit; expectations placed after run therefore see
    // the final state.
    app->WhenReady([this, fn] {
      fn();
      app->Quit();
    });
    ASSERT_TRUE(app->Run());
  }
};

TEST(LocaleTest, Precedence) {
  struct Case {
    const char* name;
    // No value leaves a source out, which differs from an empty string: an empty file exists and
    // is read.
    std::optional<std::string> env;
    std::optional<std::string> file;
    std::optional<std::string> backendSaved;
    Strings system;
    Strings langs;
    std::string want;
    bool logged = false;
  };
  const Strings enDeFr{"en", "de", "fr"};
  // The rows rank the environment over the back end's choice, then the file, the system and the
  // first catalog language. In the row with "  fr_CA \n", trimming leaves fr_CA, which is accepted
  // as a tag and matches fr. The pseudo-locale en-XA is shown although langs does not list it.
  const Case cases[] = {
      {"environment over file", "fr", "de", {}, {"en-US"}, enDeFr, "fr"},
      {"file over system", {}, "de\n", {}, {"fr-FR"}, enDeFr, "de"},
      {"blank environment reads the file", "  \t", "de", {}, {"en-US"}, enDeFr, "de"},
      {"file with white space and POSIX form", {}, "  fr_CA \n", {}, {"en"}, enDeFr, "fr"},
      {"system when nothing chosen", {}, {}, {}, {"fr-CH", "de"}, enDeFr, "fr"},
      {"empty file follows the system", {}, "", {}, {"de"}, enDeFr, "de"},
      {"bad environment: system, file not read", "no such tag!", "fr", {}, {"de"}, enDeFr, "de",
       true},
      {"bad file: system", {}, "**garbage**", {}, {"de"}, enDeFr, "de", true},
      {"back end's saved choice over the file", {}, "fr", "de", {"en"}, enDeFr, "de"},
      {"no language matches: the first", {}, {}, {}, {"ko-KR"}, enDeFr, "en"},
      {"chosen pseudo-locale", "en-XA", {}, {}, {"de"}, enDeFr, "en-XA"},
      {"no catalog languages: en", {}, "de", {}, {"fr"}, {}, "en"},
  };
  for (const auto& c : cases) {
    headless::Options o;
    o.Languages = c.system;
    fixture f(o);
    if (c.env) f.env["VEXO_LOCALE"] = *c.env;
    if (c.file) f.save(*c.file);
    if (c.backendSaved) {
      // Switched on just to store the value. It can still be read once saving is off again, and so
      // de beats the fr in the file.
      f.backend->HeadlessApp().CanSaveLocale = true;
      f.backend->HeadlessApp().SaveLocale(*c.backendSaved);
      f.backend->HeadlessApp().CanSaveLocale = false;
    }
    f.langs = c.langs;
    // Asked without Run, so this checks the first computation alone.
    EXPECT_EQ(f.loc->Current(), c.want) << c.name;
    EXPECT_EQ(f.logs.size(), c.logged ? 1u : 0u) << c.name;
  }
}

TEST(LocaleTest, BadTagsAreLoggedOnceAndIgnored) {
  fixture f;
  f.env["VEXO_LOCALE"] = "$$$";
  f.save("de");
  // The answer is en and not the file's de, because a VEXO_LOCALE that is set but unusable still
  // keeps the file from being read.
  f.run([&] { EXPECT_EQ(f.loc->Current(), "en"); });
  // Read before Run and again at start-up, reported once.
  ASSERT_EQ(f.logs.size(), 1u);
  EXPECT_EQ(f.logs[0],
            "vexo: VEXO_LOCALE \"$$$\" is not a language tag; following the system");

  fixture g;
  // At 4097 bytes this is one over the limit, so the read itself fails. Unlike a missing file,
  // that is logged.
  g.save(std::string(kMaxLocaleFileSize + 1, 'a'));
  EXPECT_EQ(g.loc->Current(), "en");
  ASSERT_EQ(g.logs.size(), 1u);
  EXPECT_TRUE(g.logs[0].starts_with("vexo: ignoring the locale file: ")) << g.logs[0];
}

TEST(LocaleTest, SetLocaleSavesTheChoiceSafely) {
  fixture f;
  Strings heard;
  f.loc->OnLocaleChanged([&](const std::string& tag) { heard.push_back(tag); });
  f.run([&] {
    f.loc->SetLocale("de-DE");
    // The file keeps the tag as it was chosen, while the interface shows de, the catalog language
    // that matches it.
    EXPECT_EQ(f.saved(), "de-DE\n");
    EXPECT_EQ(f.loc->Current(), "de");
    // A failed write leaves the old file whole and is reported; the choice holds for this run.
    f.failWrites = true;
    f.loc->SetLocale("fr");
    EXPECT_EQ(f.saved(), "de-DE\n");
    EXPECT_EQ(f.loc->Current(), "fr");
    f.failWrites = false;
  });
  // fr is announced although its write failed, because apply goes on to update whatever becomes of
  // the save.
  EXPECT_EQ(heard, (Strings{"de", "fr"}));
  ASSERT_EQ(f.logs.size(), 1u);
  EXPECT_TRUE(f.logs[0].starts_with("vexo: cannot save the locale: ")) << f.logs[0];

  // The next run reads the saved choice; a blank choice removes it.
  fixture g(f.dir);
  EXPECT_EQ(g.loc->Current(), "de");
  // The blank tag normalises to an empty one, for which writeLocaleFile removes the file.
  g.run([&] { g.loc->SetLocale("  "); });
  EXPECT_EQ(g.saved(), "<none>");
  EXPECT_EQ(g.loc->Current(), "en");
}

TEST(LocaleTest, FailedWriteKeepsTheOldFile) {
  fixture f;
  f.save("fr\n");
  auto hook = [](std::string_view step) -> base::Result<> {
    if (step == "replacing") return base::Fail(base::NewError("disk full"));
    return {};
  };
  // The sleeper does nothing, so a retry would not slow the test down.
  EXPECT_FALSE(writeLocaleFile(f.file(), "de", [](auto) {}, base::WriteOptions{.StepHook = hook}));
  EXPECT_EQ(f.saved(), "fr\n");
  ASSERT_TRUE(writeLocaleFile(f.file(), "de", [](auto) {}));
  EXPECT_EQ(f.saved(), "de\n");
  // An empty tag removes the file; removing a missing one is no error.
  ASSERT_TRUE(writeLocaleFile(f.file(), "", [](auto) {}));
  EXPECT_EQ(f.saved(), "<none>");
  EXPECT_TRUE(writeLocaleFile(f.file(), "", [](auto) {}));
}

TEST(LocaleTest, ChangesReachEveryoneInOrder) {
  headless::Options o;
  o.Languages = {"en-US", "fr"};
  o.Region = {"en-US", 0, 12};
  fixture f(o);
  Strings steps;
  // Registered after a change listener: the layers above still hear first.
  f.loc->OnLocaleChanged([&](const std::string& tag) { steps.push_back("listener 1 " + tag); });
  f.loc->SetPlatformTexts([&](const std::string& tag) {
    steps.push_back("texts " + tag);
    return std::make_shared<const platform::Texts>(platform::Texts{.OK = "OK " + tag});
  });
  // The refused provider must not replace the first one: the "texts" steps expected below still
  // come from the first.
  EXPECT_EQ(base::CatchFatal([&] {
              f.loc->SetPlatformTexts([](const std::string&) { return nullptr; });
            }),
            "vexo: a second source of platform texts was handed to the locale");
  f.loc->OnContentLocaleChanged([&] { steps.push_back("content"); });
  f.loc->OnPagesLocaleChanged([&](const std::string& tag) { steps.push_back("pages " + tag); });
  f.loc->OnRelabelMenus([&] { steps.push_back("menus"); });
  f.loc->OnLocaleChanged([&](const std::string& tag) { steps.push_back("listener 2 " + tag); });
  f.loc->OnRegionChanged([&](const i18n::Region& r) {
    steps.push_back("region " + r.Locale + " " + std::to_string(r.FirstWeekday));
  });
  auto& backendApp = f.backend->HeadlessApp();
  f.run([&] {
    // The first computation and the start-up tell nobody but the back end and the menus.
    EXPECT_EQ(steps, (Strings{"texts en", "menus"}));
    EXPECT_EQ(backendApp.ShownLanguages, (Strings{"en", "en-US", "fr"}));
    EXPECT_EQ(platform::CurrentTexts()->OK, "OK en");
    steps.clear();

    f.loc->SetLocale("fr");
    EXPECT_EQ(steps, (Strings{"texts fr", "content", "pages fr", "menus", "listener 1 fr",
                              "listener 2 fr"}));
    // The shown language moves to the front and is not repeated: en-US, fr becomes fr, en-US.
    EXPECT_EQ(backendApp.ShownLanguages, (Strings{"fr", "en-US"}));
    steps.clear();

    // The same choice again changes nothing.
    f.loc->SetLocale("fr-FR");
    EXPECT_EQ(steps, Strings{});

    // Only the week start changes: native content and the region listeners hear of it.
    backendApp.SetSystemLocale({"en-US", "fr"}, {"en-US", 1, 12});
  });
  // Checked after run because the system notice arrives through the main loop. The first weekday
  // went from 0 to 1, while the chosen fr still outranks the system's languages, so no language
  // step appears.
  EXPECT_EQ(steps, (Strings{"content", "region en-US 1"}));
  EXPECT_EQ(f.loc->Region(), (i18n::Region{"en-US", 1, 12}));
}

TEST(LocaleTest, SystemLanguageChangeWhileFollowingTheSystem) {
  fixture f;
  Strings heard;
  f.loc->OnLocaleChanged([&](const std::string& tag) { heard.push_back(tag); });
  f.run([&] { f.backend->HeadlessApp().SetSystemLocale({"de-CH"}, {"de-CH", 1, 24}); });
  // Nothing was chosen, so the system's de-CH decides and matches de. The back end still gets
  // de-CH as well, behind the shown language.
  EXPECT_EQ(heard, Strings{"de"});
  EXPECT_EQ(f.backend->HeadlessApp().ShownLanguages, (Strings{"de", "de-CH"}));
}

TEST(LocaleTest, ForcedLanguageWinsDuringStartUp) {
  fixture f;
  f.env["VEXO_LOCALE"] = "fr";
  f.save("de\n");
  f.app->WhenReady([&] { EXPECT_EQ(f.loc->Current(), "fr"); });
  // Chosen before the application is ready: ignored.
  f.loc->SetLocale("de");
  f.run([&] {
    EXPECT_EQ(f.loc->Current(), "fr");
    // After ready it applies for this run, but the saved choice stays.
    f.loc->SetLocale("en");
    EXPECT_EQ(f.loc->Current(), "en");
  });
  // While VEXO_LOCALE forces a language, apply skips the save, so the later choice of en never
  // reaches the file.
  EXPECT_EQ(f.saved(), "de\n");
}

TEST(LocaleTest, LastOfSeveralChoicesFromOtherThreadsWins) {
  fixture f;
  Strings heard;
  f.loc->OnLocaleChanged([&](const std::string& tag) { heard.push_back(tag); });
  f.run([&] {
    // Each join fixes the order of the calls, so de is the later choice. The UI thread is busy in
    // this callback until both steps are queued.
    std::thread([&] { f.loc->SetLocale("fr"); }).join();
    std::thread([&] { f.loc->SetLocale("de"); }).join();
    // Both steps are queued behind this one.
    f.app->Loop().Post([&] { EXPECT_EQ(f.loc->Current(), "de"); });
  });
  // The step for fr finds a newer generation and returns early, so fr is neither announced nor
  // saved.
  EXPECT_EQ(heard, Strings{"de"});
  EXPECT_EQ(f.saved(), "de\n");
}

TEST(LocaleTest, SetLocaleWithoutALanguageStops) {
  fixture f;
  auto msg = base::CatchFatal([&] { f.loc->SetLocale(" 123! "); });
  // The message quotes the tag after trimming, so the outer spaces of " 123! " are gone.
  EXPECT_EQ(msg, "vexo: SetLocale: 123! is not a language tag");
}

TEST(LocaleTest, DirectionAndLookups) {
  struct Case {
    std::optional<std::string> direction;
    std::string tag;
    // Only exact "ltr" and "rtl" override the language. "RTL" and "sideways" fall through to its
    // script, giving left to right for en and right to left for ar.
    bool rtl;
  } const cases[] = {
      {{}, "en", false}, {"rtl", "en", true},  {"ltr", "ar", false},
      {{}, "ar", true},  {"RTL", "en", false}, {"sideways", "ar", true},
  };
  for (const auto& c : cases) {
    fixture f;
    // ar has to be among the catalog languages, or the tag would not resolve to it.
    f.langs = {"en", "ar"};
    f.env["VEXO_LOCALE"] = c.tag;
    if (c.direction) f.env["VEXO_DIRECTION"] = *c.direction;
    // No record exists yet, so RightToLeft gets the language through Lookup, which computes one on
    // this thread.
    EXPECT_EQ(f.loc->RightToLeft(), c.rtl) << c.tag << " " << c.direction.value_or("-");
  }

  // Before Run, off the UI thread, lookups use the environment alone and remember nothing.
  fixture f;
  f.env["VEXO_LOCALE"] = "de";
  f.save("fr");
  std::string looked;
  std::thread([&] { looked = f.loc->Lookup(); }).join();
  EXPECT_EQ(looked, "de");
  // Language never computes a record, so an empty answer shows that the other thread's lookup
  // stored nothing.
  EXPECT_EQ(f.loc->Language(), "");
  EXPECT_EQ(f.loc->Lookup(), "de");  // on the UI thread: computed and kept
  EXPECT_EQ(f.loc->Language(), "de");
}

}  // namespace
}  // namespace vexo::locale
