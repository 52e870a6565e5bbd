/*
 * Checks the naming rules, the changes to canvases and folders, and the listings against files on
 * disk, each disk test in a tree of its own. Small writers feed Create, and messageOf turns a
 * result into one string, so that successes and refusals can be compared alike. Most steps build
 * on what earlier ones in the same test left on disk, so their order matters: a number such as
 * "Plan 2" is expected because "Plan" was made before. Races with another program are played by a
 * file system that is swapped in for one block and takes the target just before the rename.
 */
#include "internal/library/library.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "internal/library/tree_test.h"
#include "vexo/base/file.h"
#include "vexo/base/fspath.h"

namespace plenith::library {
namespace {

using testing::tree;
using vexo::base::Is;

Result<> writeText(const Sink& sink, std::string_view text) { return sink(text); }

// The writer holds its own copy of data, so it stays valid after the argument is gone. The whole
// text goes to the sink in one call.
WriteFn text(std::string data) {
  return [data](const Sink& sink) { return writeText(sink, data); };
}

// The "ok: " prefix keeps a successful name apart from an error message of the same words.
std::string messageOf(const Result<std::string>& r) {
  return r ? "ok: " + *r : r.error().Message();
}

TEST(LibraryTest, CleanNameKeepsWhatIsAllowedAndRefusesTheRest) {
  const std::string noName = "a canvas needs a name";
  const std::string slash = "a name can't have / \\ or : in it, nor start with a dot";
  const std::string bad = "a name can't have < > \" | ? * or control characters in it";
  const std::string trailing = "a name can't end with a dot or a space";
  const std::string tooLong = "a name can't be that long";
  const std::string device =
      "a name can't be CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, with or without an "
      "extension";
  struct row {
    std::string in, want;
  };
  // The canvas extension goes before the ending is judged: "Plan .vellumor" leaves "Plan ", which
  // is refused for its trailing space, while plain spaces around a name are just trimmed. Device
  // names count up to the first dot, so "aux.tar.gz" is refused but "console" and "COM10" pass.
  // The name with a zero byte is built with its length of 3, since a plain literal would end at
  // "a". The 235 and 236 rows sit on either side of kMaxNameBytes.
  const std::vector<row> rows = {
      {"  Plan.VELLUMOR  ", "ok: Plan"},
      {"My  plan (v2), final!", "ok: My  plan (v2), final!"},
      {"Plan.txt", "ok: Plan.txt"},
      {"\u00a0Caf\u00e9\u3000", "ok: Caf\u00e9"},
      {"console", "ok: console"},
      {"COM10", "ok: COM10"},
      {"LPT0", "ok: LPT0"},
      {"Ok.", trailing},
      {"Plan .vellumor", trailing},
      {"   ", noName},
      {"..", noName},
      {".vellumor", noName},
      {"a/b", slash},
      {"a\\b", slash},
      {"C:x", slash},
      {".hidden", slash},
      {std::string("a\0b", 3), bad},
      {"tab\there", bad},
      {"del\x7f", bad},
      {"a<b", bad},
      {"a>b", bad},
      {"say \"hi\"", bad},
      {"a|b", bad},
      {"why?", bad},
      {"star*", bad},
      {"CON", device},
      {"con.txt", device},
      {"Nul", device},
      {"aux.tar.gz", device},
      {"PRN .x", device},
      {"com1", device},
      {"LPT9.vellumor", device},
      // Nothing to see: zero-width space, word joiner, byte order mark, fillers, selectors.
      {"\u200b", noName},
      {"\u200b \u200c\u200d", noName},
      {"\u2060\ufeff\u200e\u202e", noName},
      {"\u3164\u115f\ufe0f\u00ad", noName},
      {"\U000E0041.vellumor", noName},
      {"a\u200b", "ok: a\u200b"},
      {"\u0301", "ok: \u0301"},
      {std::string(235, 'z'), "ok: " + std::string(235, 'z')},
      {std::string(236, 'z'), tooLong},
      {std::string(255, 'z'), tooLong},
      {std::string(300, 'z') + ".vellumor", tooLong},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(messageOf(cleanName(r.in)), r.want) << r.in;
  }
}

// A name the disk would refuse is refused by its own message, before the disk is asked: the
// error names no path.
TEST(LibraryTest, TooLongNamesAreRefusedBeforeTheDisk) {
  const std::string tooLong = "a name can't be that long";
  tree t;
  auto canvas = Create(t.dir, "plan", text("p"));
  auto folder = CreateFolder(t.dir, "f");
  ASSERT_TRUE(canvas && folder);
  // 236 is one byte over the limit; 255 would fit a file name by itself but leaves no room for an
  // ending.
  for (size_t n : {236, 255, 300}) {
    const std::string name(n, 'z');
    EXPECT_EQ(messageOf(Create(t.dir, name, text(""))), tooLong);
    EXPECT_EQ(messageOf(Rename(*canvas, name)), tooLong);
    EXPECT_EQ(messageOf(CreateFolder(t.dir, name)), tooLong);
    EXPECT_EQ(messageOf(FolderRenamePath(*folder, name)), tooLong);
  }
  // Only the canvas and the folder made above are there: the refused calls added nothing.
  EXPECT_EQ(t.names().size(), 2u);
  // The longest name fits, and so do its copies' numbered names.
  auto longest = Rename(*canvas, std::string(kMaxNameBytes, 'z'));
  ASSERT_TRUE(longest) << longest.error().Message();
  // The name takes 235 bytes and " copy.vellumor" 14, so this copy has 249; the next one, with "
  // copy 2.vellumor", has 251, still within 255.
  EXPECT_TRUE(Duplicate(*longest));
  auto second = Duplicate(*longest);
  ASSERT_TRUE(second) << second.error().Message();
  // 16 is the length of " copy 2.vellumor".
  EXPECT_EQ(second->substr(second->size() - 16), " copy 2.vellumor");
}

TEST(LibraryTest, CreateNumbersAndNeverReplaces) {
  tree t;
  EXPECT_EQ(Create(t.dir, "Plan", text("1")).value(), t.path("Plan.vellumor"));
  EXPECT_EQ(Create(t.dir, " Plan.vellumor ", text("2")).value(), t.path("Plan 2.vellumor"));
  EXPECT_EQ(t.read("Plan.vellumor"), "1");
  EXPECT_EQ(t.read("Plan 2.vellumor"), "2");
  // Another extension's file of the same name, or a longer name, leaves the name free; anything
  // called Note.vellumor takes it.
  t.file("Memo.txt.vellumor");
  t.file("Memo.txt");
  EXPECT_EQ(Create(t.dir, "Memo", text("m")).value(), t.path("Memo.vellumor"));
  t.folder("Note.vellumor");
  EXPECT_EQ(Create(t.dir, "Note", text("n")).value(), t.path("Note 2.vellumor"));
  // A name whose canvas form is taken is not free for another extension either.
  EXPECT_EQ(freeCanvasPath(t.dir, "Note", ".pdf").value(), t.path("Note 3.pdf"));

  // A failed write leaves no file behind.
  auto r = Create(t.dir, "Broken", [](const Sink& sink) -> Result<> {
    // By now createFile has made Broken.vellumor and the sink writes into it, so the failure that
    // follows must close and remove a half-written file.
    TRY(sink("half"));
    return vexo::base::Fail(vexo::base::NewError("disk full"));
  });
  ASSERT_FALSE(r);
  // The writer's own error comes back, because createFile puts a close error in its place only
  // when the write succeeded.
  EXPECT_EQ(r.error().Message(), "disk full");
  EXPECT_FALSE(t.exists("Broken.vellumor"));
  EXPECT_FALSE(Create(t.dir, "a:b", text("")));
}

TEST(LibraryTest, RenameMoveAndDuplicate) {
  tree t;
  std::string plan = t.file("Plan.vellumor", "plan");
  t.file("Other.vellumor", "other");

  // The same name touches nothing; a case change is allowed; a taken name is refused.
  EXPECT_EQ(Rename(plan, " Plan ").value(), plan);
  auto taken = Rename(plan, "Other");
  ASSERT_FALSE(taken);
  EXPECT_TRUE(Is(taken.error(), ErrExists));
  EXPECT_EQ(taken.error().Message(), "a canvas with that name already exists");
  // The two paths are equal once case is folded, so renameNoReplace moves the file to a name of
  // its own and from there to the target; the reads below show that the content came through both
  // steps.
  std::string lower = Rename(plan, "plan").value();
  EXPECT_EQ(lower, t.path("plan.vellumor"));
  EXPECT_EQ(t.read("plan.vellumor"), "plan");
  EXPECT_EQ(t.read("Other.vellumor"), "other");

  // Duplicates count up from " copy".
  EXPECT_EQ(Duplicate(lower).value(), t.path("plan copy.vellumor"));
  // Both copies are made from "plan", so the base stays "plan copy" and only the number grows.
  // Duplicating the first copy would start from "plan copy copy".
  EXPECT_EQ(Duplicate(lower).value(), t.path("plan copy 2.vellumor"));
  EXPECT_EQ(t.read("plan copy 2.vellumor"), "plan");

  // A move into a folder with the same name numbers it; a move to its own folder is nothing.
  std::string sub = t.folder("Sub");
  t.file("Sub/plan.vellumor", "there");
  // MovePath compares the folders before it looks for a free name. Without that, the canvas would
  // clash with itself and be numbered.
  EXPECT_EQ(MovePath(lower, t.dir).value(), lower);
  EXPECT_EQ(Move(lower, t.dir).value(), lower);
  EXPECT_EQ(Move(lower, sub).value(), t.path("Sub/plan 2.vellumor"));
  EXPECT_EQ(t.read("Sub/plan.vellumor"), "there");
  EXPECT_EQ(t.read("Sub/plan 2.vellumor"), "plan");
  EXPECT_FALSE(t.exists("plan.vellumor"));
}

TEST(LibraryTest, FoldersCreateAndRename) {
  tree t;
  // The value of r, or a failure that says what went wrong.
  auto ok = [](const Result<std::string>& r) {
    // The message is built only when the expectation fails, so error() is not asked of a
    // successful result.
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : std::string();
  };
  EXPECT_EQ(ok(CreateFolder(t.dir, "Work")), t.path("Work"));
  EXPECT_EQ(ok(CreateFolder(t.dir, "Work")), t.path("Work 2"));
  t.file("Work/a.vellumor", "a");
  EXPECT_EQ(ok(FolderRenamePath(t.path("Work"), "Work")), t.path("Work"));
  // A rename to a taken name is refused, where CreateFolder above took the next number.
  EXPECT_EQ(RenameFolder(t.path("Work 2"), "Work").error().Message(),
            "a folder with that name already exists");
  EXPECT_EQ(ok(RenameFolder(t.path("Work"), "work")), t.path("work"));
  EXPECT_EQ(t.read("work/a.vellumor"), "a");
  // Only the path is worked out here. Where names are compared without case, "Work" already exists
  // as the folder itself, and the folded comparison lets it pass.
  EXPECT_EQ(ok(FolderRenamePath(t.path("work"), "Work")), t.path("Work"));
  EXPECT_FALSE(CreateFolder(t.dir, "."));
}

TEST(LibraryTest, DeleteFallsBackToNumberedTrash) {
  tree t;
  auto refuse = [](const std::string&) -> Result<> {
    return vexo::base::Fail(vexo::base::NewError("no recycle bin"));
  };
  std::vector<std::string> trashed;
  auto accept = [&](const std::string& p) -> Result<> {
    // Only notes the path and leaves the file in place, which shows that Delete does nothing more
    // once the trash has accepted. The same file then serves the next deletion.
    trashed.push_back(p);
    return {};
  };
  std::string plan = t.file("Plan.vellumor", "1");
  ASSERT_TRUE(Delete(plan, accept));
  EXPECT_EQ(trashed, std::vector<std::string>{plan});
  EXPECT_TRUE(t.exists("Plan.vellumor"));

  ASSERT_TRUE(Delete(plan, refuse));
  t.file("Plan.vellumor", "2");
  // An empty trash function leads straight to the ".Trash" folder, as a refusing one does. The
  // earlier Plan is already there, so this one becomes "Plan 2".
  ASSERT_TRUE(Delete(plan, nullptr));
  t.folder("Old/x");
  ASSERT_TRUE(Delete(t.path("Old"), refuse));
  t.folder("Old");
  ASSERT_TRUE(Delete(t.path("Old"), refuse));
  // Folders are numbered after the whole name, canvases before the extension. "Plan 2.vellumor"
  // sorts first because a space comes before a dot.
  EXPECT_EQ(t.names(".Trash"),
            (std::vector<std::string>{"Old", "Old 2", "Plan 2.vellumor", "Plan.vellumor"}));
  EXPECT_EQ(t.read(".Trash/Plan.vellumor"), "1");
  EXPECT_EQ(t.read(".Trash/Plan 2.vellumor"), "2");
  EXPECT_EQ(t.names(), std::vector<std::string>{".Trash"});
  // The trash is hidden from the listings.
  EXPECT_TRUE(Browse(t.dir, kNewest, nullptr).value().first.empty());
}

// Takes the target of the first no-replace rename just before it runs, as another program may.
struct intruder final : vexo::base::FileSystem {
  // The target is free when the caller picks it and taken when the rename runs. Only the first
  // call interferes, so a caller that picks again can succeed; done is never reset, which is why
  // each block below makes a new intruder.
  Result<> RenameNoReplace(const std::string& from, const std::string& to) override {
    if (!done) {
      done = true;
      EXPECT_TRUE(vexo::base::CreateExclusive(to, "intruder"));
    }
    return FileSystem::RenameNoReplace(from, to);
  }
  bool done = false;
};

TEST(LibraryTest, AFileMadeAtTheTargetBeforeTheRenameSurvives) {
  tree t;
  std::string plan = t.file("Plan.vellumor", "plan");
  {
    intruder fs;
    vexo::base::ScopedFileSystem use(fs);
    auto r = Rename(plan, "Next");
    ASSERT_FALSE(r);
    // The base library's ErrExist has been turned into the library's own error by renameTo, so
    // callers see the same refusal as when the name was taken from the start.
    EXPECT_TRUE(Is(r.error(), ErrExists));
  }
  EXPECT_EQ(t.read("Next.vellumor"), "intruder");
  EXPECT_EQ(t.read("Plan.vellumor"), "plan");

  // A numbered target picks the next number instead.
  std::string sub = t.folder("Sub");
  {
    intruder fs;
    vexo::base::ScopedFileSystem use(fs);
    // The first claim, "Plan.vellumor", fails because of the intruder; claimFree then picks again,
    // finds that name taken and gets "Plan 2.vellumor".
    EXPECT_EQ(Move(plan, sub).value(), t.path("Sub/Plan 2.vellumor"));
  }
  EXPECT_EQ(t.read("Sub/Plan.vellumor"), "intruder");
  EXPECT_EQ(t.read("Sub/Plan 2.vellumor"), "plan");

  std::string work = t.folder("Work");
  {
    intruder fs;
    vexo::base::ScopedFileSystem use(fs);
    // A rename has one exact target and does not pick again, so it fails and Work keeps its name,
    // even though what took the target is a file and not a folder.
    EXPECT_FALSE(RenameFolder(work, "Done"));
  }
  EXPECT_EQ(t.read("Done"), "intruder");
  EXPECT_TRUE(t.exists("Work"));

  std::string gone = t.file("Gone.vellumor", "gone");
  {
    intruder fs;
    vexo::base::ScopedFileSystem use(fs);
    // The fallback into ".Trash" claims its name as Move does, so an item already there is never
    // replaced.
    ASSERT_TRUE(Delete(gone, nullptr));
  }
  EXPECT_EQ(t.read(".Trash/Gone.vellumor"), "intruder");
  EXPECT_EQ(t.read(".Trash/Gone 2.vellumor"), "gone");
}

TEST(LibraryTest, FreeNameSearchesEndWithAnError) {
  tree t;
  // A status call that fails for another reason than a missing file is never "free".
  // (Windows makes links only with a privilege, and its long names fail differently.)
  std::error_code ec;
  // The link points to itself, so looking up anything below it fails with an error other than a
  // missing file.
  std::filesystem::create_directory_symlink("loop", vexo::base::FSPath(t.path("loop")), ec);
  if (!ec) {
    EXPECT_FALSE(freeDir(t.path("loop"), "x"));
    EXPECT_FALSE(FreePath(t.path("loop"), "x"));
    auto plan = t.file("Plan.vellumor");
    // The pick fails before any rename is tried, so the canvas stays where it was.
    EXPECT_FALSE(Move(plan, t.path("loop")));
    EXPECT_TRUE(t.exists("Plan.vellumor"));
  }
#ifndef _WIN32
  // These searches are called directly, without cleanName, so the 300-byte name reaches the disk
  // and the status call itself fails.
  std::string longName(300, 'n');
  EXPECT_FALSE(FreePath(t.dir, longName));
  EXPECT_FALSE(freeDir(t.dir, longName));

  // The search is bounded. Portable code, tested natively: under Wine the 10,000 files took 28 s.
  for (int64_t n = 1; n <= kMaxCandidates; ++n) {
    // The first candidate is the bare name and numbering starts at 2, so "Busy" and "Busy 2" to
    // "Busy 10000" use up exactly kMaxCandidates names.
    std::string name = n == 1 ? "Busy" : fmt::format("Busy {}", n);
    // The stream is a temporary: it creates an empty file and closes it at once, so the loop holds
    // no files open.
    std::ofstream(vexo::base::FSPath(t.path(name)));
  }
  auto r = freeDir(t.dir, "Busy");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            fmt::format("no free name for \"Busy\" in {} after 10000 tries", t.dir));
#endif
}

TEST(LibraryTest, ListingsAndOrders) {
  tree t;
  t.file("b.vellumor");
  t.file("A.vellumor");
  t.file("c.vellumor");
  t.file(".hidden.vellumor");
  t.file("notes.txt");
  t.folder("Dir.vellumor");
  // Equal times make the order by newest fall back on the name: c (200) comes first, then A before
  // b (both 100).
  ASSERT_TRUE(t.touch("A.vellumor", 100));
  ASSERT_TRUE(t.touch("b.vellumor", 100));
  ASSERT_TRUE(t.touch("c.vellumor", 200));
  auto names = [](const std::vector<Entry>& es) {
    std::vector<std::string> out;
    for (const auto& e : es) out.push_back(e.Name);
    return out;
  };
  EXPECT_EQ(names(List(t.dir, kNewest).value()), (std::vector<std::string>{"c", "A", "b"}));
  EXPECT_EQ(names(List(t.dir, kByName).value()), (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_FALSE(List(t.path("missing"), kNewest));

  // A folder sorts by its newest canvas when that is newer than itself.
  t.file("Old/new.vellumor");
  t.file("Young/x.txt");
  ASSERT_TRUE(t.touch("Old/new.vellumor", 500));
  // Folder times are set last, since adding an entry changes them. Where they can't be set, the
  // order can't be foretold and the rest is skipped.
  if (!t.touch("Old", 10) || !t.touch("Young", 300)) return;
  auto folders = Folders(t.dir, kNewest).value();
  // Dir.vellumor is missing here as it was among the canvases: a folder with the canvas extension
  // shows in neither listing. Old counts as 500 through its canvas and so precedes Young at 300,
  // whose text file doesn't count; by its own time of 10 it would come last.
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].Name, "Old");
  EXPECT_EQ(names(folders[0].Canvases), std::vector<std::string>{"new"});
  EXPECT_EQ(folders[1].Name, "Young");
}

TEST(LibraryTest, SearchScopeWalksEveryLevel) {
  tree t;
  t.file("top.vellumor");
  t.file("A/a.vellumor");
  t.file("A/B/b.vellumor");
  t.file("A/B/C/c.vellumor");
  t.file("A/.Trash/gone.vellumor");
  auto [folders, canvases] = SearchScope(t.dir, kByName).value();
  std::vector<std::string> fn, cn;
  for (const auto& f : folders) fn.push_back(f.Name);
  for (const auto& e : canvases) cn.push_back(e.Name);
  // The walk does not enter ".Trash", so neither that folder nor the canvas in it is found.
  EXPECT_EQ(fn, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(cn, (std::vector<std::string>{"a", "b", "c", "top"}));
}

TEST(LibraryTest, BrowseReadsPresentationsOnlyOfChangedFiles) {
  tree t;
  const std::string pdf =
      R"({"version":8,"primary":{"node":"n:1","kind":"pdf","pages":3}})";
  t.file("one.vellumor", pdf);
  t.file("two.vellumor", "{}");
  t.file("F/three.vellumor", pdf);
  auto [folders, canvases] = Browse(t.dir, kByName, nullptr).value();
  ASSERT_EQ(canvases.size(), 2u);
  EXPECT_TRUE(canvases[0].presentationRead);
  EXPECT_EQ(canvases[0].Presentation.Pages, 3);
  // The file was read but names no primary form, which leaves the zero value.
  EXPECT_TRUE(canvases[1].Presentation.IsZero());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].Canvases.at(0).Presentation.Pages, 3);

  // A cached entry of the same size and time is taken as it is; a changed file is read again.
  Cache cache;
  for (auto e : canvases) {
    // No file here says 99 pages, so a 99 in a later result can only have come from the cache.
    // Browse takes the cache as const, so these entries stay as they are for the calls below.
    e.Presentation.Pages = 99;
    cache[e.Path] = e;
  }
  auto again = Browse(t.dir, kByName, &cache).value().second;
  EXPECT_EQ(again[0].Presentation.Pages, 99);
  EXPECT_EQ(again[1].Presentation.Pages, 99);
  // The extra space makes the file one byte longer, so the change shows even if both writes get
  // the same time.
  t.file("one.vellumor", pdf + " ");
  again = Browse(t.dir, kByName, &cache).value().second;
  EXPECT_EQ(again[0].Presentation.Pages, 3);
  // The same size at another time is a change too.
  t.file("two.vellumor", "[]");
  // "[]" is as long as "{}", so only the time can give the change away; setting it to 100 makes
  // sure that it differs.
  ASSERT_TRUE(t.touch("two.vellumor", 100));
  again = Browse(t.dir, kByName, &cache).value().second;
  EXPECT_EQ(again[1].Presentation.Pages, 0);
  // presentationRead says that the file was read, not that anything was found in it.
  EXPECT_TRUE(again[1].presentationRead);
}

#ifndef _WIN32
TEST(LibraryTest, BrowseListsLinkedCanvasesWithTheirTargetsTimesUnread) {
  tree t;
  const std::string pdf = R"({"version":8,"primary":{"node":"n:1","kind":"pdf","pages":3}})";
  std::string target = t.file("Real/one.vellumor", pdf);
  std::filesystem::create_symlink(target, t.path("link.vellumor"));
  // The target doesn't exist, so this link is left out of the listing and the count below is 1.
  std::filesystem::create_symlink(t.path("nowhere"), t.path("dangling.vellumor"));
  Cache empty;
  // With no cache and with an empty one the result must be the same: the link is listed but its
  // content is not read.
  for (const Cache* cache : std::array<const Cache*, 2>{nullptr, &empty}) {
    auto canvases = Browse(t.dir, kByName, cache).value().second;
    ASSERT_EQ(canvases.size(), 1u);
    EXPECT_EQ(canvases[0].Name, "link");
    // The size is that of the target's content, not of the link itself.
    EXPECT_EQ(canvases[0].Size, int64_t(pdf.size()));
    EXPECT_FALSE(canvases[0].presentationRead);
  }
}
#endif

}  // namespace
}  // namespace plenith::library
