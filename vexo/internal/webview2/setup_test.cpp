/*
 * Checks the request filters for options with and without schemes and a content filter, comparing
 * both the ordered list and the flag left behind.
 */
#include "vexo/internal/webview2/setup.h"

#include <gtest/gtest.h>

namespace vexo::webview2 {
namespace {

TEST(RequestFilters, Table) {
  struct Case {
    std::string name;
    ViewOptions o;
    bool filtersAll;
    std::vector<std::string> want;
    bool wantAll;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, false, {}, false},
      {"a content filter without schemes: only the catch-all", {.ContentFilter = true}, false,
       {"*"}, true},
      {"two schemes and a content filter",
       {.Schemes = {"vexo", "notes"}, .ContentFilter = true},
       false,
       {"http://vexo.localhost/*", "http://*.vexo.localhost/*", "http://notes.localhost/*",
        "http://*.notes.localhost/*", "*"},
       true},
      {"the catch-all added once", {.ContentFilter = true}, true, {}, true},
  };
  for (const Case& c : cases) {
    // A copy, because the call writes to the flag and the cases are const.
    bool all = c.filtersAll;
    EXPECT_EQ(requestFilters(c.o, all), c.want) << c.name;
    // The flag stays false when no catch-all was asked for and stays true when it was already set.
    EXPECT_EQ(all, c.wantAll) << c.name;
  }
}

}  // namespace
}  // namespace vexo::webview2
