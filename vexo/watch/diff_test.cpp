/*
 * Checks the comparison of tree images by feeding fileWatchDiff small before and after states and
 * matching the events, in order, as one line of text. The helpers file, dir and link make entries
 * whose identity is chosen by number, so a case shows a move by using the same number under two
 * paths. The remaining tests cover entries without a real identity, the rules for names, the slash
 * path helpers and the JSON form of an event.
 */
#include <gtest/gtest.h>

#include "vexo/watch/internal.h"

namespace vexo::watch::detail {
namespace {

// Used both in the mode and in the identity, so file(1) and dir(1) are different things. The
// replacement cases need both bits to lie within kFileWatchTypeBits.
constexpr uint32_t kDir = 1u << 31;
constexpr uint32_t kLink = 1u << 27;

// Size and mtime default to 1, so two calls with the same index alone describe an unchanged file.
FileWatchEntry file(uint64_t index, int64_t size = 1, int64_t mtime = 1) {
  return {{1, index, 0}, size, mtime, 0644};
}
FileWatchEntry dir(uint64_t index) { return {{1, index, kDir}, 0, 0, kDir | 0755}; }
FileWatchEntry link(uint64_t index) { return {{1, index, kLink}, 0, 0, kLink | 0777}; }

// Writes events as "rename:a>b write:b", with "/" after the path of a folder. The order of events
// is part of what is compared.
std::string brief(const std::vector<FileEvent>& evs) {
  std::string s;
  for (const auto& e : evs) {
    if (!s.empty()) s += " ";
    s += e.Op.str() + ":" + (e.OldPath.empty() ? "" : e.OldPath + ">") + e.Path +
         (e.IsDir ? "/" : "");
  }
  return s;
}

// One row of the table; writes holds the paths noted as written, and an empty want means no
// events.
struct Case {
  const char* name;
  // Before and after states of the touched paths; nullopt is "no entry".
  std::vector<std::tuple<std::string, std::optional<FileWatchEntry>, std::optional<FileWatchEntry>>>
      paths;
  std::set<std::string> writes;
  const char* want;
};

TEST(FileWatchDiff, Table) {
  // In the moved folder case d becomes e, which explains d/f and silences it. d/g is explained
  // too, but its size goes from 1 to 9, so write:e/g remains. Where two names share an identity on
  // one side, the expected result is removes and creates.
  const Case cases[] = {
      {"rename", {{"a", file(1), {}}, {"b", {}, file(1)}}, {}, "rename:a>b"},
      {"rename and grow", {{"a", file(1), {}}, {"b", {}, file(1, 5)}}, {}, "rename:a>b write:b"},
      {"rename of a written name", {{"a", file(1), {}}, {"b", {}, file(1)}}, {"a"},
       "rename:a>b write:b"},
      {"folder moved with its contents",
       {{"d", dir(1), {}}, {"d/f", file(2), {}}, {"d/g", file(3), {}},
        {"e", {}, dir(1)}, {"e/f", {}, file(2)}, {"e/g", {}, file(3, 9)}},
       {},
       "rename:d>e/ write:e/g"},
      {"hard links never pair",
       {{"a", file(1), {}}, {"b", file(1), {}}, {"c", {}, file(1)}}, {},
       "remove:a remove:b create:c"},
      {"two new names never pair", {{"a", file(1), {}}, {"b", {}, file(1)}, {"c", {}, file(1)}},
       {}, "remove:a create:b create:c"},
      {"moved over an existing file", {{"a", file(1), {}}, {"b", file(2), file(1)}}, {},
       "remove:a write:b"},
      {"replaced plain file", {{"a", file(1), file(2)}}, {}, "write:a"},
      {"file replaced by a folder", {{"a", file(1), dir(2)}}, {}, "remove:a create:a/"},
      {"file replaced by a link", {{"a", file(1), link(2)}}, {}, "remove:a create:a"},
      {"folders never get writes", {{"d", dir(1), dir(1)}}, {"d"}, ""},
      {"written in place", {{"a", file(1, 1, 1), file(1, 1, 2)}, {"b", file(3), file(3)}}, {"b"},
       "write:a write:b"},
      {"unchanged", {{"a", file(1), file(1)}}, {}, ""},
      {"ordered by path",
       {{"z", {}, file(1)}, {"a", file(2), {}}, {"m", file(3), file(3, 7)}}, {},
       "remove:a write:m create:z"},
      {"rename to a name that existed", {{"a", file(1), {}}, {"b", dir(5), file(1)}}, {},
       "remove:a remove:b/ create:b"},
  };
  for (const auto& c : cases) {
    std::map<std::string, FileWatchBefore> before;
    std::unordered_map<std::string, FileWatchEntry> after;
    for (const auto& [p, b, a] : c.paths) {
      // A path without a former entry still needs its key in before, since fileWatchDiff looks
      // only at those paths. Without it, a new file would give no event.
      before[p] = b ? FileWatchBefore{*b, true} : FileWatchBefore{};
      if (a) after[p] = *a;
    }
    EXPECT_EQ(brief(fileWatchDiff(before, after, c.writes)), c.want) << c.name;
  }
}

// Two entries made from the same FileStat, which has no identity, must still differ. If their ids
// were equal, x and y would pair and the result would be a rename.
TEST(FileWatchDiff, EntriesWithoutIdentityNeverPair) {
  FileStat st{.Mode = 0644, .Size = 3};
  auto a = fileWatchEntryOf(st), b = fileWatchEntryOf(st);
  EXPECT_NE(a.id, b.id);
  std::map<std::string, FileWatchBefore> before{{"x", {a, true}}, {"y", {}}};
  std::unordered_map<std::string, FileWatchEntry> after{{"y", b}};
  EXPECT_EQ(brief(fileWatchDiff(before, after, {})), "remove:x create:y");
}

// The name with a NUL is built with its length, since a plain literal would end at "a".
TEST(WatchNames, ValidNames) {
  struct {
    std::string name;
    bool slash, want;
  } cases[] = {
      {"a", false, true},       {"a/b", true, true},    {"a/b", false, false},
      {"..", true, false},      {"a/../b", true, false}, {"a//b", true, false},
      {"./a", true, false},     {"a\\b", true, false},  {std::string("a\0b", 3), true, false},
      {"", true, false},        {"a/", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(validWatchName(c.name, c.slash), c.want) << c.name;
}

// Equal depth keeps name order: "a/b" comes before "b/c", and both come after "c".
TEST(WatchNames, SlashPathsAndShallowFirst) {
  EXPECT_EQ(slashJoin(".", "a"), "a");
  EXPECT_EQ(slashJoin("a", "b/c"), "a/b/c");
  EXPECT_EQ(slashParent("a/b"), "a");
  EXPECT_EQ(slashParent("a"), ".");
  EXPECT_EQ(slashBase("a/b/"), "b");
  EXPECT_EQ(slashBase(""), ".");
  EXPECT_EQ(slashBase("///"), "/");
  EXPECT_EQ(shallowFirst({"b/c", "a", "c", "a/b/c", "a/b"}),
            (std::vector<std::string>{"a", "c", "a/b", "b/c", "a/b/c"}));
}

// oldPath is written for the rename and left out for the create, where it is empty.
TEST(FileEvents, JSON) {
  EXPECT_EQ(WriteFileEvent({FileOp::Rename, "b", "a", false}),
            R"({"op":"rename","path":"b","oldPath":"a","isDir":false})");
  EXPECT_EQ(WriteFileEvent({FileOp::Create, "d", "", true}),
            R"({"op":"create","path":"d","isDir":true})");
}

}  // namespace
}  // namespace vexo::watch::detail
