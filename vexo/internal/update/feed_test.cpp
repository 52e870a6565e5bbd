#include "vexo/internal/update/feed.h"

#include <gtest/gtest.h>

#include <map>

namespace vexo::update {
namespace {

struct Rel {
  std::string tag;
  bool draft = false, pre = false;
};

// Serves release listings by page from a list, 100 a page, and counts the pages asked for.
struct FakeGitHub {
  std::vector<Rel> releases;
  // Addresses in the order requested, failed ones included. Tests clear it between two searches to
  // count each alone.
  std::vector<std::string> asked;
  std::map<std::string, std::string> bodies;  // other pages, by address

  // The returned function holds a pointer to this object, so the fake must outlive it. Later
  // changes to releases or bodies show in getters already handed out.
  Getter getter() {
    return [this](std::stop_token, std::string_view url) -> base::Result<std::unique_ptr<base::Reader>> {
      asked.emplace_back(url);
      // Looked up before the paging below, so a test can replace a listing page with a body of its
      // own.
      if (auto it = bodies.find(std::string(url)); it != bodies.end()) {
        return std::make_unique<base::StringReader>(it->second);
      }
      std::string prefix = "https://api.github.com/repos/o/r/releases?per_page=100&page=";
      if (!url.starts_with(prefix)) return base::Fail(base::Errorf("GET {}: 404 Not Found", url));
      size_t page = std::stoul(std::string(url.substr(prefix.size())));
      std::string out = "[";
      // Page 2 serves indexes 100 to 199. A page past the end runs no round and yields "[]", as an
      // empty last page.
      for (size_t i = (page - 1) * 100; i < std::min(releases.size(), page * 100); ++i) {
        const Rel& r = releases[i];
        if (out.size() > 1) out += ",";
        // Tags go in without JSON escaping, so test tags must hold no quotes or backslashes. The
        // name and assets keys are extras the decoder has to ignore.
        out += fmt::format(R"({{"tag_name":"{}","draft":{},"prerelease":{},"name":"x","assets":[]}})", r.tag,
                           r.draft, r.pre);
      }
      return std::make_unique<base::StringReader>(out + "]");
    };
  }
};

const std::string kTagged = "https://github.com/o/r/releases/download/v{version}/update-windows-amd64.json";
const std::string kLatest = "https://github.com/o/r/releases/latest/download/update-windows-amd64.json";

TEST(Feeds, PlainAddressesOnBothChannels) {
  FakeGitHub gh;
  std::string plain = "https://updates.example.com/windows-amd64/update-windows-amd64.json";
  EXPECT_EQ(ResolveFeed({}, plain, gh.getter()).value(), plain);
  EXPECT_EQ(ResolvePrereleaseFeed({}, plain, gh.getter()).value(), plain);
  EXPECT_EQ(ResolveFeed({}, kLatest, gh.getter()).value(), kLatest);
  EXPECT_TRUE(gh.asked.empty());
}

// The release channel skips the draft and both pre-releases, then takes "vlatest" simply because
// it comes first among full releases. Once that is erased it gets v2.0.0, while the prerelease
// channel picks v2.1.0 as the higher version and passes over "v-next", which has no digit after
// the prefix.
TEST(Feeds, ChannelsChooseTheirTags) {
  FakeGitHub gh;
  gh.releases = {{"v3.0.0", true}, {"v-next", false, true}, {"vlatest"}, {"v2.1.0", false, true},
                 {"v2.0.0"}, {"v1.9.0"}};
  EXPECT_EQ(ResolveFeed({}, kTagged, gh.getter()).value(),
            "https://github.com/o/r/releases/download/vlatest/update-windows-amd64.json");
  gh.releases.erase(gh.releases.begin() + 2);
  EXPECT_EQ(ResolveFeed({}, kTagged, gh.getter()).value(),
            "https://github.com/o/r/releases/download/v2.0.0/update-windows-amd64.json");
  EXPECT_EQ(ResolvePrereleaseFeed({}, kTagged, gh.getter()).value(),
            "https://github.com/o/r/releases/download/v2.1.0/update-windows-amd64.json");
  EXPECT_EQ(ResolvePrereleaseFeed({}, kLatest, gh.getter()).value(),
            "https://github.com/o/r/releases/download/v2.1.0/update-windows-amd64.json");
}

// The prefix is compared as "app v" but written back with %20. "v9" doesn't match it.
TEST(Feeds, PrefixesAreEscapedAsSegments) {
  FakeGitHub gh;
  gh.releases = {{"app v1.0"}, {"v9"}};
  std::string feed = "https://github.com/o/r/releases/download/app%20v{version}/m.json";
  EXPECT_EQ(ResolveFeed({}, feed, gh.getter()).value(), "https://github.com/o/r/releases/download/app%20v1.0/m.json");
}

TEST(Feeds, Failures) {
  FakeGitHub gh;
  // Neither can be chosen: one is a draft and the other lacks the prefix v.
  gh.releases = {{"v1.0.0", true}, {"w2.0"}};
  auto none = ResolveFeed({}, kTagged, gh.getter());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "no release is published in o/r tagged v");
  EXPECT_TRUE(base::Is(none.error(), ErrNoRelease));
  EXPECT_EQ(ResolvePrereleaseFeed({}, kTagged, gh.getter()).error().Message(),
            "no release is published in o/r tagged v");

  std::string other = "https://example.com/o/r/releases/download/v{version}/m.json";
  EXPECT_EQ(ResolveFeed({}, other, gh.getter()).error().Message(), other + " is not a feed of GitHub releases");
  EXPECT_EQ(ResolvePrereleaseFeed({}, other, gh.getter()).error().Message(),
            other + " is not a feed of GitHub releases");
  std::string badEscape = "https://github.com/o/r/releases/download/%zz{version}/m.json";
  EXPECT_TRUE(ResolveFeed({}, badEscape, gh.getter()).error().Message().starts_with(
      badEscape + " is not a feed of GitHub releases: "));

  // The number in tag_name makes decoding fail, and the message must name the page it came from.
  std::string page1 = "https://api.github.com/repos/o/r/releases?per_page=100&page=1";
  gh.bodies[page1] = R"([{"tag_name":1}])";
  auto bad = ResolveFeed({}, kTagged, gh.getter());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("reading the releases of " + page1 + ": ")) << bad.error().Message();
}

TEST(Feeds, ListingStopsAfterTenFullPages) {
  FakeGitHub gh;
  // 1200 pre-releases fill 12 pages, two more than are read, and no tag begins with v, so only the
  // page limit can end the search.
  for (int i = 0; i < 1200; ++i) gh.releases.push_back({"nightly-" + std::to_string(i), false, true});
  EXPECT_FALSE(ResolveFeed({}, kTagged, gh.getter()));
  EXPECT_EQ(gh.asked.size(), 10u);
  gh.asked.clear();
  EXPECT_FALSE(ResolvePrereleaseFeed({}, kTagged, gh.getter()));
  EXPECT_EQ(gh.asked.size(), 10u);
  // A page with a full release ends the prerelease search.
  gh.releases[150] = {"v1.0.0"};
  // Index 150 lies on page 2 and index 250 on page 3. The full release on page 2 ends the search
  // there, so v1.0.0 wins although v9.0.0 is higher.
  gh.releases[250] = {"v9.0.0"};
  gh.asked.clear();
  EXPECT_EQ(ResolvePrereleaseFeed({}, kTagged, gh.getter()).value(),
            "https://github.com/o/r/releases/download/v1.0.0/update-windows-amd64.json");
  EXPECT_EQ(gh.asked.size(), 2u);
}

}  // namespace
}  // namespace vexo::update
