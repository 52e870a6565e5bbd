// The router: reference resolution against RFC 3986's examples and against uriparser's answers,
// the history, matching, and pages built through the tester.
#include "vexo/ui/router.h"

#include <gtest/gtest.h>

#include <fstream>

#include "vexo/base/source_path.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/local.h"

namespace vexo::ui {

// What the tests read of a router's levels.
struct RouterAccess {
  static const detail::routeView& top(const Router& r) { return *r.view_; }
  static size_t entries(const Router& r) { return r.entries_.size(); }
};

namespace {

using namespace std::chrono_literals;
using testing::tester;

// Gives "!" when either reference fails to parse, so a parse failure shows as a mismatch in the
// caller's comparison instead of dereferencing an empty result.
std::string resolved(std::string_view base, std::string_view ref) {
  auto b = detail::parseURIRef(base);
  auto r = detail::parseURIRef(ref);
  if (!b || !r) return "!";
  return detail::resolveRef(*b, *r).str();
}

// The base's last segment, "d;p", is dropped before a relative path is joined: "../g" becomes
// /b/c/../g and then /b/g. The final case pins the strict reading, where a reference with its own
// scheme is left alone even if the base has the same scheme.
TEST(Router, ResolvesTheRFCExamples) {
  const char* base = "http://a/b/c/d;p?q";
  std::pair<const char*, const char*> cases[] = {
      // Normal examples.
      {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"}, {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"}, {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"},
      {"..", "http://a/b/"}, {"../", "http://a/b/"}, {"../g", "http://a/b/g"},
      {"../..", "http://a/"}, {"../../", "http://a/"}, {"../../g", "http://a/g"},
      // Abnormal examples.
      {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},
      {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"}, {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"},
  };
  for (auto [ref, want] : cases) EXPECT_EQ(resolved(base, ref), want) << ref;
}

// Generated references resolved by uriparser (tools/uri-oracle/run.sh).
TEST(Router, ResolvesAsUriparser) {
  std::ifstream in(base::SourcePath("vexo/ui/testdata/uri_resolve.txt"));
  ASSERT_TRUE(in) << "missing testdata/uri_resolve.txt";
  int n = 0, wrong = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines starting with "#" hold no case, so a reference that is only a fragment
    // cannot be listed in the data.
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    std::string ref = line.substr(0, tab), want = line.substr(tab + 1);
    std::string got = resolved("http://a/b/c/d;p?q", ref);
    // One known difference: when ".." climbs out of a rootless path after a scheme
    // ("http:a/../b"), the algorithm of section 5.2.4 leaves "/b"; uriparser keeps it rootless.
    auto r = detail::parseURIRef(ref);
    // Length of the scheme and its colon. For "http:a/../b" it is 5, so a wanted "http:b" also
    // accepts "http:/b", the slash being put in just after the colon.
    size_t at = r ? r->scheme.size() + 1 : 0;
    bool rootless = r && r->hasScheme && !r->hasAuthority && !r->path.starts_with("/") &&
                    got == want.substr(0, at) + "/" + want.substr(at);
    // The order of the tests matters: wrong goes up only for a real difference, and it keeps
    // counting past the ten that are printed, so the check after the loop sees the full number.
    if (got != want && !rootless && ++wrong <= 10) {
      ADD_FAILURE() << ref << " gave " << got << ", want " << want;
    }
    ++n;
  }
  // Guards against a truncated data file, which would otherwise pass with few or no cases
  // compared.
  EXPECT_GE(n, 2000);
  EXPECT_EQ(wrong, 0);
}

// The location keeps the query and stays percent-encoded, while the path is decoded and has no
// query: "b c" gives "/b%20c" and "/b c". A fragment appears in neither.
TEST(Router, Locations) {
  struct {
    const char *base, *ref, *loc, *path;
  } cases[] = {
      {"/a/b/c", "../x", "/a/x", "/a/x"},
      {"/a/b/c", "x", "/a/b/x", "/a/b/x"},
      {"/a/b/c", "?q=1", "/a/b/c?q=1", "/a/b/c"},
      {"/a/b/c", "", "/a/b/c", "/a/b/c"},
      {"/a/b/c", "#top", "/a/b/c", "/a/b/c"},
      {"/a/b/c", "http://host/d//e/", "/d/e", "/d/e"},  // no scheme or host is kept
      {"/a", "b c", "/b%20c", "/b c"},
      {"/", "/x/./../../y?k", "/y?k", "/y"},
  };
  for (const auto& c : cases) {
    auto r = detail::resolveLocation(c.base, c.ref);
    ASSERT_TRUE(r) << c.ref;
    EXPECT_EQ(r->first, c.loc) << c.ref;
    EXPECT_EQ(r->second, c.path) << c.ref;
  }
  // A decoded path with bytes that are not UTF-8 names no page; controls and bidirectional
  // controls, raw or escaped, in the path or the query are refused.
  for (const char* bad : {"a\x01", "%zz", "/a%2", "1x:y", "/a%00b", "/%FF", "/caf\xe9",
                          "/%C0%AF", "/%ED%A0%80", "/x/%E2%82", "/a%0Ab", "/a%7F", "/a%C2%85",
                          "/%E2%80%AEx", "/s?q=a%00b&r=%E2%80%AE", "/s?r=%E2%80%AE", "?q=%0D",
                          "/s?%1B=x", "/%E2%81%A6"}) {
    EXPECT_FALSE(detail::resolveLocation("/", bad)) << bad;
    // The same references must also leave a live router untouched. The two entries are the initial
    // "/" and "/start"; a refused Push adds none and a refused Replace does not overwrite the
    // current one.
    Router r;
    r.Push("/start");
    r.Push(bad);
    r.Replace(bad);
    EXPECT_EQ(r.Location(), "/start") << bad;
    EXPECT_EQ(RouterAccess::entries(r), 2u) << bad;
  }
  // A path here is a reference with neither scheme nor host, so "//host/a" fails although it names
  // no scheme.
  EXPECT_TRUE(detail::isPath("/a/b?c"));
  EXPECT_TRUE(detail::isPath("../x"));
  EXPECT_FALSE(detail::isPath("https://example.com/"));
  EXPECT_FALSE(detail::isPath("//host/a"));
  EXPECT_FALSE(detail::isPath("mailto:a@b"));
}

TEST(Router, History) {
  Router r;
  EXPECT_EQ(r.Location(), "/");
  // Pushing the current location, or one that differs from it only by a fragment, adds no entry.
  r.Push("/");
  r.Push("#frag");
  EXPECT_EQ(RouterAccess::entries(r), 1u);
  // With the initial "/" this makes 106 locations. The limit of 100 drops the oldest six, "/" and
  // /p/0 to /p/4, so 99 steps back end at /p/5.
  for (int i = 0; i < 105; ++i) r.Push("/p/" + std::to_string(i));
  EXPECT_EQ(RouterAccess::entries(r), 100u);
  int back = 0;
  while (r.CanGoBack()) {
    r.Back();
    ++back;
  }
  EXPECT_EQ(back, 99);
  EXPECT_EQ(r.Path(), "/p/5");
  r.Go(-3);  // clamped at the start
  EXPECT_EQ(r.Path(), "/p/5");
  r.Go(2);
  EXPECT_EQ(r.Path(), "/p/7");
  // Resolved against /p/7, so it gives /p/x. The entries ahead are discarded, which leaves /p/5,
  // /p/6, /p/7 and /p/x.
  r.Push("x");
  EXPECT_EQ(r.Path(), "/p/x");
  EXPECT_FALSE(r.CanGoForward());
  EXPECT_EQ(RouterAccess::entries(r), 4u);
}

TEST(Router, ReplaceKeepsTheTitleWhenOnlyTheQueryChanges) {
  Router r;
  auto t = tester([&](Context& c) {
    r.View(c, [&](Route& rt) { rt.Title("List " + rt.Query("sort")); });
  });
  r.Push("/list?sort=name");
  t->Frame();
  EXPECT_EQ(r.Title(), "List name");
  // No frame runs after this, so the title is still the one the last build set, while Query
  // already reads the new location. Both the escape and the plus sign are decoded: "%41+b" reads
  // as "A b".
  r.Replace("/list?sort=date&x=%41+b");
  EXPECT_EQ(r.Title(), "List name");
  EXPECT_EQ(r.Query("sort"), "date");
  EXPECT_EQ(r.Query("x"), "A b");
  EXPECT_EQ(RouterAccess::entries(r), 2u);
}

// A plain capture needs a segment to hold, but a {rest...} capture also matches with nothing left
// and is then empty. Literal segments are compared with case, and captured values come out
// decoded.
TEST(Router, Match) {
  struct {
    const char *loc, *pattern;
    bool ok;
    const char *name, *value;
  } cases[] = {
      {"/a", "/a/{x}", false, "", ""},
      {"/a", "/a/{rest...}", true, "rest", ""},
      {"/a/b/c", "/a/{rest...}", true, "rest", "b/c"},
      {"/a%20b", "/{x}", true, "x", "a b"},
      {"/users/7", "/users/{id}", true, "id", "7"},
      {"/Users/7", "/users/{id}", false, "", ""},
      {"/users/7/x", "/users/{id}", false, "", ""},
      {"/", "/", true, "", ""},
  };
  for (const auto& c : cases) {
    Router r;
    r.Push(c.loc);
    bool ok = false;
    std::string value;
    auto t = tester([&](Context& ctx) {
      r.View(ctx, [&](Route& rt) {
        ok = rt.Match(c.pattern);
        value = rt.Param(c.name);
      });
    });
    t->Frame();
    EXPECT_EQ(ok, c.ok) << c.loc << " " << c.pattern;
    // The value is checked only after a match; a failed pattern promises nothing about its
    // captures here.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.loc << " " << c.pattern;
    }
  }
}

// What the outer {rest...} captures becomes the inner level's path: /users/7 leaves "/" and
// /users/7/posts leaves "/posts". The inner route can still read the outer id.
TEST(Router, NestedLevelsShareTheirPagesAndSlide) {
  Router r;
  r.Push("/users/7");
  std::string inner, outerID;
  int outerBuilds = 0;
  Router* seen = nullptr;
  const detail::routeView* nested = nullptr;
  auto t = tester([&](Context& c) {
    r.View(c, [&](Route& top) {
      seen = c.Router();
      if (!top.Match("/users/{id}/{rest...}")) return;
      // The counter is kept under the page's element. If the push to /users/7/posts made a new
      // outer page, it would start again from 0 and the later comparison with before would fail.
      int* builds = Local<int>(top.Page(), "builds", [] { return 0; });
      outerBuilds = ++*builds;
      Element v = top.View(c, [&](Route& sub) {
        inner = sub.Match("/posts") ? "posts" : sub.Path();
        outerID = sub.Param("id");
      });
      // Reaches the nested level's own state by asking for the same type and key on its element.
      // The key must stay in step with the one View uses, or dir would be read from a fresh
      // routeView.
      nested = Local<detail::routeView>(v, "view", [] { return detail::routeView{}; });
    });
  });
  t->Frame();
  EXPECT_EQ(seen, &r);
  EXPECT_EQ(inner, "/");
  EXPECT_EQ(outerID, "7");
  int before = outerBuilds;
  r.Push("/users/7/posts");
  t->Frame();
  EXPECT_EQ(inner, "posts");
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->dir, 1);                           // the nested level slides deeper
  EXPECT_FALSE(RouterAccess::top(r).leaving);          // the top level keeps its page
  EXPECT_GT(outerBuilds, before);                      // and its element state
  // Longer than the 250 ms slide, so the first transition is over before Back starts one the other
  // way.
  t->Advance(400ms);
  t->Frame();
  r.Back();
  t->Frame();
  EXPECT_EQ(nested->dir, -1);
  t->Advance(400ms);  // while sliding the leaving page is built too
  t->Frame();
  EXPECT_EQ(inner, "/");
}

// Both patterns capture "id": the outer takes "1", the inner sees /b/2 and takes "2". Param must
// look in its own level's captures before the outer ones.
TEST(Router, NestedCaptureShadowsTheOuterOne) {
  Router r;
  r.Push("/a/1/b/2");
  std::string id;
  auto t = tester([&](Context& c) {
    r.View(c, [&](Route& top) {
      if (!top.Match("/a/{id}/{rest...}")) return;
      top.View(c, [&](Route& sub) {
        if (sub.Match("/b/{id}")) id = sub.Param("id");
      });
    });
  });
  t->Frame();
  EXPECT_EQ(id, "2");
}

TEST(Router, ReducedMotionCrossFades) {
  for (bool reduced : {false, true}) {
    Router r;
    auto t = tester([&](Context& c) { r.View(c, [&](Route&) {}); });
    t->Host().prefs.ReduceMotion = reduced;
    // Makes the next frame take the preferences again, so that the ReduceMotion value just set on
    // the host is the one used.
    t->runtime().prefsKnown = false;
    // Shows "/" first; without a page already on screen the push would have nothing to leave.
    t->Frame();
    r.Push("/deeper");
    t->Frame();
    const detail::routeView& v = RouterAccess::top(r);
    ASSERT_TRUE(v.leaving);
    // A direction of 0 means that the pages do not slide, which leaves only the shorter fade.
    EXPECT_EQ(v.dir, reduced ? 0 : 1);
    EXPECT_EQ(v.progress.duration, reduced ? 150ms : 250ms);
  }
}

TEST(Router, GoingBackRestoresFocusAndKeepsPageState) {
  Router r;
  // Without a transition the old page is gone after one frame, so focus can be checked straight
  // after each Push and Back.
  r.Transition = TransitionNone;
  Handle field;
  int* counter = nullptr;
  auto t = tester([&](Context& c) {
    r.View(c, [&](Route& rt) {
      if (rt.Match("/")) {
        Button(c, "one");
        Button(c, "two").Bind(field);
        // Set again whenever "/" is built, so the last check reads the state found on return. Had
        // the page's state been dropped meanwhile, it would be 0 and not 41.
        counter = Local<int>(rt.Page(), "n", [] { return 0; });
      } else {
        Text(c, "other");
      }
    });
  });
  t->Frame();
  ASSERT_NE(counter, nullptr);
  *counter = 41;
  field.Focus();
  t->Frame();
  ASSERT_TRUE(field.Focused(*t->runtime().pub));
  r.Push("/other");
  t->Frame();
  EXPECT_FALSE(field.Focused(*t->runtime().pub));
  r.Back();
  t->Frame();
  EXPECT_TRUE(field.Focused(*t->runtime().pub));
  EXPECT_EQ(*counter, 41);  // the page was kept while hidden
}

TEST(Router, MisuseStopsTheProgram) {
  // The router and tester are made inside the call, so all of it runs in the death test's child
  // process. The expected messages are regular expressions, hence the escaped braces.
  auto run = [](std::function<void(Route&, Context&)> body) {
    Router r;
    r.Push("/a/b");
    auto t = tester([&](Context& c) { r.View(c, [&](Route& rt) { body(rt, c); }); });
    t->Frame();
  };
  EXPECT_DEATH(run([](Route& rt, Context& c) { rt.View(c, [](Route&) {}); }),
               "ui: Route.View with no \\{name...\\} in the pattern matched");
  EXPECT_DEATH(run([](Route& rt, Context&) { rt.Match("/{rest...}/b"); }),
               "ui: \\{rest...\\} does not end the pattern /\\{rest...\\}/b");
}

}  // namespace
}  // namespace vexo::ui

namespace vexo::ui {
namespace {

// A page takes the focus when it is shown, but Tab passes it by.
TEST(Router, PagesAreNoTabStops) {
  Router r;
  r.Transition = TransitionNone;
  Handle one, two;
  auto t = testing::tester([&](Context& c) {
    r.View(c, [&](Route&) {
      Button(c, "one").Bind(one);
      Button(c, "two").Bind(two);
    });
  });
  t->Frame();
  Context& pub = *t->runtime().pub;
  // The third Tab must wrap from "two" straight to "one"; if the page were a stop, a Tab would
  // land on it in between.
  for (Handle* want : {&one, &two, &one}) {
    t->Send(testing::keyDown(platform::Key::Tab));
    t->settle();
    EXPECT_TRUE(want->Focused(pub));
  }
}

}  // namespace
}  // namespace vexo::ui
