/*
 * Checks the transfer model through its public functions: joining and choosing formats, parsing
 * URL and file lists, and the life of provider values. Most cases build data from textItem, which
 * offers a single format per item. Provider cases count runs in a local variable captured by
 * reference, which shows when a value is reused and when it is produced anew. Misuse that stops
 * the program is observed through base::CatchFatal.
 */
#include "vexo/transfer/data.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "vexo/base/format.h"

namespace vexo::transfer {
namespace {

using base::Is;

// Takes any format name, so a test can give several items the same format, which a single item
// would refuse.
Item textItem(std::string_view format, std::string_view text) {
  return NewItem({Bytes(Format(std::string(format)), text)});
}

TEST(DataTest, EmptyDataHasNothing) {
  Data d;
  EXPECT_TRUE(d.Formats().empty());
  EXPECT_TRUE(Is(d.Read(Format::Text).error(), ErrUnavailable()));
  EXPECT_TRUE(Is(d.Materialize({Format::Text}).error(), ErrUnavailable()));
  EXPECT_TRUE(Is(d.URLs().error(), ErrUnavailable()));
  // Neither list is there: Files falls back to URLs, and that error is the one returned.
  EXPECT_TRUE(Is(d.Files().error(), ErrUnavailable()));
  EXPECT_EQ(ErrUnavailable().Message(), "transfer: representation unavailable");
}

// Text is joined with LF and URI lists with CRLF. An image cannot be joined, so "one" is returned
// and "two" is not, and image/png is listed once although two items offer it.
TEST(DataTest, ReadJoinsListFormatsAndTakesTheFirstOfOthers) {
  Data text = New({textItem("text/plain", "a"), textItem("text/plain", "b")});
  EXPECT_EQ(*text.Read(Format::Text), "a\nb");
  Data uris = New({textItem("text/uri-list", "http://a"), textItem("text/uri-list", "http://b")});
  EXPECT_EQ(*uris.Read(Format::URIList), "http://a\r\nhttp://b");
  Data png = New({textItem("image/png", "one"), textItem("text/plain", "t"),
                  textItem("image/png", "two")});
  EXPECT_EQ(*png.Read(Format("image/png")), "one");
  EXPECT_EQ(png.Formats(), (std::vector<Format>{Format("image/png"), Format::Text}));
}

TEST(DataTest, ReadsAreIndependentCopies) {
  Data d = TextData("hello");
  std::string first = *d.Read(Format::Text);
  // Turns the caller's copy into "Jello"; the stored bytes must not follow.
  first[0] = 'J';
  EXPECT_EQ(*d.Read(Format::Text), "hello");
  EXPECT_EQ(*d.Items()[0].Read(Format::Text), "hello");
  EXPECT_TRUE(Is(d.Items()[0].Read(Format("image/png")).error(), ErrUnavailable()));
}

// The text splits into five lines: the comment, the padded URL, a blank one, the second URL and
// the empty rest after the last CRLF. Two remain.
TEST(DataTest, URLsSkipCommentsAndBlankLines) {
  Data d = New({textItem("text/uri-list", "# comment\r\n  http://a/x  \r\n\r\nhttp://b/y\r\n")});
  EXPECT_EQ(*d.URLs(), (std::vector<std::string>{"http://a/x", "http://b/y"}));
}

// Each line is the whole file list of one item. An empty want means the line is dropped while
// Files still succeeds.
TEST(DataTest, FilesFromFileURLs) {
  struct Case {
    const char* line;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"file:///C:/a%20b/x.txt", {"C:\\a b\\x.txt"}},
      {"file://localhost/C:/x", {"C:\\x"}},
      {"file://server/C:/x", {}},
      {"file:////server/share/x", {"\\\\server\\share\\x"}},
      {"http://example.com/C:/x", {}},
      {"file:///C:/bad%zzescape", {}},
      {"file:///C:/nul%00byte", {}},
      {"file:///relative", {}},
      {"FILE:///D:/upper", {"D:\\upper"}},
      {"not a url", {}},
      {"file:///C:/raw space", {"C:\\raw space"}},
      {"file://bad host/C:/x", {}},
      {"file:///C:/ctl\x01", {}},
      // A UNC path whose server name starts with a colon keeps its second slash; runs of
      // backslashes stay; a name that is not UTF-8 names no Windows file.
      {"file:\\\\:x/C\\\\\\/", {"\\\\:x\\C\\\\\\\\"}},
      {"file:////:x/C", {"\\\\:x\\C"}},
      {"file:///C:/a\\\\\\b", {"C:\\a\\\\\\b"}},
      {"file:/\\srv\\share\\\\x", {"\\\\srv\\share\\\\x"}},
      {"file:///C:/caf%C3%A9", {"C:\\caf\xc3\xa9"}},
      {"file:\\\\:\xff/C\\\\/", {}},
      {"file:///C:/bad%FF", {}},
      {"file:///C:/half%C3", {}},
      {"file:///C:/surrogate%ED%A0%80", {}},
  };
  for (const auto& c : cases) {
    Data d = New({textItem("application/x-vexo-file-list", c.line)});
    auto files = d.Files();
    ASSERT_TRUE(files) << c.line;
    EXPECT_EQ(*files, c.want) << c.line;
    // Every path yielded reads back unchanged after FileData.
    for (const auto& path : *files) {
      // The path goes back through FileData's slash change and escaping, so the two directions are
      // held against each other for each accepted spelling.
      auto back = FileData({path});
      ASSERT_TRUE(back) << path;
      EXPECT_EQ(*back->Files(), std::vector<std::string>{path}) << c.line;
    }
  }
}

// With no file list, the lines come from URLs, which has already dropped the comment and trimmed
// the spaces. The http line gets as far as the path conversion and is dropped there.
TEST(DataTest, FilesFallBackToTheURIList) {
  Data d = New({textItem("text/uri-list", "# x\r\n file:///C:/one \r\nhttp://y\r\n")});
  EXPECT_EQ(*d.Files(), (std::vector<std::string>{"C:\\one"}));
}

TEST(DataTest, FileDataRoundTrips) {
  // The space and the "#" need escaping: an unescaped "#" would begin a URL fragment and cut the
  // name short.
  auto d = FileData({"C:\\a b\\x.txt", "\\\\srv\\share\\f #1.txt"});
  ASSERT_TRUE(d);
  EXPECT_EQ(*d->Items()[0].Read(Format::FileList), "file:///C:/a%20b/x.txt");
  EXPECT_EQ(d->Items()[0].Formats(), (std::vector<Format>{Format::FileList, Format::URIList}));
  EXPECT_EQ(*d->Files(), (std::vector<std::string>{"C:\\a b\\x.txt", "\\\\srv\\share\\f #1.txt"}));
  EXPECT_TRUE(FileData({})->Empty());
}

// The good first path does not rescue the call, and the message quotes the bad one. "C:x" is
// relative to the current directory of its drive, and "\\server" names no share. The length 6
// keeps the NUL inside the second string.
TEST(DataTest, FileDataRefusesRelativePaths) {
  for (std::string bad : {std::string("a\\b.txt"), std::string("C:\\a\0b", 6), std::string("C:x"),
                          std::string("\\\\server")}) {
    auto d = FileData({"C:\\ok", bad});
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().Message(), "transfer: file path must be absolute: " + base::Quote(bad));
  }
}

TEST(DataTest, MisuseStops) {
  EXPECT_EQ(base::CatchFatal([] { (void)Bytes(Format(""), "x"); }), "transfer: invalid format");
  for (const char* f : {"a\rb", "a\nb"}) {
    EXPECT_EQ(base::CatchFatal([&] { (void)Bytes(Format(f), "x"); }), "transfer: invalid format");
  }
  // Built with its length, as a plain literal would end at the NUL and give the valid format "a".
  EXPECT_EQ(base::CatchFatal([] { (void)Bytes(Format(std::string("a\0b", 3)), "x"); }),
            "transfer: invalid format");
  EXPECT_EQ(base::CatchFatal([] {
              (void)NewItem({Bytes(Format::Text, "a"), Bytes(Format::Text, "b")});
            }),
            "transfer: invalid or duplicate representation");
  // A default representation has no value, which NewItem refuses just as it does a repeated
  // format.
  EXPECT_EQ(base::CatchFatal([] { (void)NewItem({Representation()}); }),
            "transfer: invalid or duplicate representation");
}

// The request lists HTML first, yet the result keeps the item's order, text then HTML. The second
// item has only a PNG, which was not asked for, so one item is left.
TEST(DataTest, MaterializeKeepsItemOrderAndDropsEmptyItems) {
  Data d = New({NewItem({Bytes(Format::Text, "t"), Bytes(Format("text/html"), "h")}),
                textItem("image/png", "p")});
  auto m = d.Materialize({Format("text/html"), Format::Text});
  ASSERT_TRUE(m);
  ASSERT_EQ(m->Items().size(), 1u);
  EXPECT_EQ(m->Items()[0].Formats(), (std::vector<Format>{Format::Text, Format("text/html")}));
  EXPECT_TRUE(Is(d.Materialize({Format("x/none")}).error(), ErrUnavailable()));
}

// Four readers share one value, so the count is 1 however they interleave. The atomic counter
// keeps the count sound should the provider run on more than one thread.
TEST(DataTest, ProviderRunsOnceEvenUnderConcurrentReads) {
  std::atomic<int> runs = 0;
  Data d = New({NewItem({Provide(Format::Text, [&]() -> base::Result<std::string> {
    ++runs;
    return std::string("made");
  })})});
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] { EXPECT_EQ(*d.Read(Format::Text), "made"); });
  }
  for (auto& t : readers) t.join();
  EXPECT_EQ(runs, 1);
  // A snapshot runs the provider again, once; materialised data never does.
  Data s = d.Snapshot();
  EXPECT_EQ(*s.Read(Format::Text), "made");
  EXPECT_EQ(*s.Read(Format::Text), "made");
  EXPECT_EQ(runs, 2);
  // Takes a new snapshot of s, so the provider runs a third time; the later read of m finds plain
  // bytes and leaves the count at 3.
  Data m = *s.Snapshot().Materialize({Format::Text});
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(*m.Read(Format::Text), "made");
  EXPECT_EQ(runs, 3);
}

// Both items offer text. The first one's error ends each read, so "later" is never returned, and
// the kept error also serves Materialize without a second run.
TEST(DataTest, ProviderErrorsAreKept) {
  int runs = 0;
  auto failing = base::NewError("no disk");
  Data d = New({NewItem({Provide(Format::Text, [&]() -> base::Result<std::string> {
                  ++runs;
                  return base::Fail(failing);
                })}),
                textItem("text/plain", "later")});
  EXPECT_TRUE(Is(d.Read(Format::Text).error(), failing));
  EXPECT_TRUE(Is(d.Read(Format::Text).error(), failing));
  EXPECT_TRUE(Is(d.Materialize({Format::Text}).error(), failing));
  EXPECT_EQ(runs, 1);

  Data thrower = New({NewItem({Provide(Format::Text, []() -> base::Result<std::string> {
    throw std::runtime_error("boom");
  })})});
  auto err = thrower.Read(Format::Text).error();
  EXPECT_TRUE(Is(err, ErrProviderPanicked()));
  // The sentinel's text, a colon and the exception's own text; the error still matches the
  // sentinel through Is.
  EXPECT_EQ(err.Message(), "transfer: provider panicked: boom");
  EXPECT_EQ(thrower.Read(Format::Text).error().Message(), err.Message());
}

TEST(DataTest, PreferredFormat) {
  Data d = New({NewItem({Bytes(Format("text/html"), "h"), Bytes(Format::Text, "t")})});
  // The PNG is not offered, so the next choice, text, wins although HTML comes first in the data.
  EXPECT_EQ(d.Preferred({Format("image/png"), Format::Text, Format("text/html")}), Format::Text);
  EXPECT_EQ(d.Preferred({Format("image/png")}), std::nullopt);
}

}  // namespace
}  // namespace vexo::transfer
