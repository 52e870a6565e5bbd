/*
 * Runs RecentDocuments against a fake host and a temporary folder, checking both the returned list
 * and the exact text of the file. The first test covers order, the limit, posted notices and
 * escaping, the second unreadable contents, and the third a failing write together with a failing
 * platform hook. Posted callbacks run only when the test drains the host, which lets it tell
 * posting from calling inline.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vexo/document/fake_host_test.h"
#include "vexo/document/recent.h"

namespace vexo::document {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::fakeHost;
using testing::tempDirTest;

class RecentTest : public tempDirTest {
 protected:
  void SetUp() override {
    tempDirTest::SetUp();
    // The folder has to exist before a test writes the list's file into it.
    ASSERT_TRUE(base::MkdirAll(P("userData")));
  }
  std::string file() { return P("userData/recent-documents.json"); }
  // A remembered file that exists.
  std::string doc(const std::string& name) {
    EXPECT_TRUE(base::WriteFileAtomic(P(name), "x"));
    return P(name);
  }
};

TEST_F(RecentTest, AddingKeepsTenNewestFirstAndWritesCompactJSON) {
  fakeHost h(P("userData"));
  RecentDocuments r(h);
  int changes = 0;
  r.OnChange = [&] { ++changes; };
  std::vector<std::string> mirrored;
  r.PlatformAdd = [&](const std::string& p) -> base::Result<> {
    mirrored.push_back(p);
    return {};
  };
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(r.Add(doc("d" + std::to_string(i))));
  // d5 is already in the list, so it moves to the front instead of appearing twice.
  ASSERT_TRUE(r.Add(P("d5")));
  ASSERT_TRUE(r.Add(P("D5")));  // letter case makes another entry
  auto list = r.List();
  // D5 exists only where file names ignore case.
  ASSERT_EQ(list.size(), base::Exists(P("D5")).value() ? 10u : 9u);
  if (list.size() == 10u) {
    EXPECT_EQ(list[0], P("D5"));
    list.erase(list.begin());
  }
  EXPECT_EQ(list[0], P("d5"));
  EXPECT_EQ(list[1], P("d11"));
  // Twelve adds in the loop plus d5 and D5 make fourteen calls; the limit of ten applies to the
  // list, not to the mirroring.
  EXPECT_EQ(mirrored.size(), 14u);
  EXPECT_EQ(changes, 0);  // posted, not run inline
  h.Drain();
  EXPECT_EQ(changes, 14);

  // Escaped only as JSON requires, no spaces, no newline; a fresh reader sees the same.
  RecentDocuments again(h);
  // This path comes first in the file although no such document was made: Add does not check that
  // a file exists, only List does.
  ASSERT_TRUE(again.Add("a<b>&\"c\"\\d"));
  std::string text = Read(file());
  EXPECT_TRUE(text.starts_with(R"(["a<b>&\"c\"\\d",")")) << text;
  EXPECT_EQ(text.back(), ']');
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // The ten entries before this add ended in d4, d3; the new one pushes d3 out. D5 is in the file
  // whether or not it exists on disk.
  EXPECT_EQ(text, encodeRecent({"a<b>&\"c\"\\d", P("D5"), P("d5"), P("d11"), P("d10"), P("d9"),
                                P("d8"), P("d7"), P("d6"), P("d4")}));
  // No temporary file is left beside it.
  EXPECT_THAT(base::ReadDir(P("userData")).value(), ElementsAre("recent-documents.json"));

  ASSERT_TRUE(again.Clear());
  EXPECT_EQ(Read(file()), "[]");
  EXPECT_THAT(again.List(), IsEmpty());
}

TEST_F(RecentTest, ADamagedFileIsEmptyAndReplacedAtTheNextChange) {
  // In turn: cut off, an object, numbers, a nested array, no JSON at all, and an array made too
  // large by leading spaces.
  for (std::string bad : std::vector<std::string>{"[\"a\",", "{\"a\":1}", "[1,2]", "[[\"deep\"]]", "garbage",
                          std::string(kMaxRecentFileBytes + 10, ' ') + "[]"}) {
    SCOPED_TRACE(bad.substr(0, 12));
    ASSERT_TRUE(base::WriteFileAtomic(file(), bad));
    fakeHost h(P("userData"));
    RecentDocuments r(h);
    // List comes first so that the bad file is loaded before Add replaces it.
    EXPECT_THAT(r.List(), IsEmpty());
    std::string d = doc("d");
    ASSERT_TRUE(r.Add(d));
    EXPECT_EQ(Read(file()), encodeRecent({d}));
  }
}

TEST_F(RecentTest, FailuresAreReturnedAndJoined) {
  // The folder is never made, so the write fails as well as the platform hook, and both messages
  // must appear in the one error.
  fakeHost h(P("no/such/folder"));
  RecentDocuments r(h);
  r.PlatformAdd = [](const std::string&) -> base::Result<> {
    return base::Fail(base::NewError("shell refused"));
  };
  auto res = r.Add(doc("d"));
  ASSERT_FALSE(res);
  EXPECT_THAT(res.error().Message(), ::testing::HasSubstr("shell refused"));
  EXPECT_THAT(res.error().Message(), ::testing::HasSubstr("recent-documents.json"));
  // The list in memory has changed all the same.
  EXPECT_THAT(r.List(), ElementsAre(P("d")));
  r.addRecent(P("d"));  // logged, never fatal
}

}  // namespace
}  // namespace vexo::document
