// Power loss during autosave and recovery: every state that a crash at any point may leave on
// disk, when what was not flushed is lost, holds a whole saved version of the document, never
// older than one whose save had returned; and the next launch offers as unsaved work only what
// is newer than that file, and every copy of newer work once written.
#include <gtest/gtest.h>

#include <charconv>

#include "vexo/base/crash_files_test.h"
#include "vexo/base/scope.h"
#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using namespace std::chrono_literals;
using base::testing::crashRecorder;

// The number of "v<n>", or -1 when content is not one.
int version(std::string_view content) {
  int n = -1;
  if (!content.starts_with('v')) return -1;
  auto [end, ec] = std::from_chars(content.data() + 1, content.data() + content.size(), n);
  return ec == std::errc() && end == content.data() + content.size() ? n : -1;
}

// The highest n of the marks "<what> <n>".
int lastMark(const std::vector<std::string>& marks, std::string_view what) {
  int last = 0;
  for (const auto& m : marks) {
    if (m.starts_with(what)) last = std::max(last, version("v" + m.substr(what.size() + 1)));
  }
  return last;
}

TEST(DocumentPowerLoss, EveryCrashStateKeepsTheSavedVersionAndOffersOnlyNewerWork) {
  std::string dir = base::MkdirTemp("", "vexo-document-power-").value();
  base::ScopeExit cleanup([&] { (void)base::RemoveAll(dir); });
  std::string p = base::JoinPath(dir, "a.vellumor");
  ASSERT_TRUE(base::WriteFileAtomic(p, "v0"));
  DocumentsOptions<std::string> o;
  o.NoUntitled = true;

  crashRecorder rec(dir);
  bool held = false;
  rec.Before = [&](std::string_view call, const std::string& path) -> base::Result<> {
    if (held && call == "replace" && path == p) return base::Fail(base::NewError("test: held"));
    return {};
  };
  {
    base::ScopedFileSystem use(rec);
    testing::textKind k(dir, o);
    auto d = k.docs->Open(p).value();
    k.host.Drain();
    auto autosave = [&](int v) {
      d->Set("v" + std::to_string(v));
      k.host.clock.Advance(5s);
    };
    autosave(1);
    ASSERT_EQ(base::ReadFile(p).value(), "v1");
    rec.Mark("saved 1");
    // The file cannot be replaced: the edit goes to a recovery copy.
    held = true;
    autosave(2);
    held = false;
    ASSERT_EQ(base::ReadFile(p).value(), "v1");
    ASSERT_NE(d->backedUp, 0u);
    rec.Mark("copied 2");
    for (int v = 3; v <= 4; ++v) {
      autosave(v);
      ASSERT_EQ(base::ReadFile(p).value(), "v" + std::to_string(v));
      rec.Mark("saved " + std::to_string(v));
    }
    rec.Stop();
  }

  base::testing::noFlushFiles noFlush;
  base::ScopedFileSystem use(noFlush);
  int offered = 0;
  for (const auto& s : rec.States()) {
    SCOPED_TRACE(fmt::format("after {}", s.marks.empty() ? "nothing" : s.marks.back()));
    base::testing::layOut(dir, s);
    int saved = lastMark(s.marks, "saved"), copied = lastMark(s.marks, "copied");
    auto file = s.entries.find("a.vellumor");
    ASSERT_NE(file, s.entries.end());
    int inFile = version(file->second.value_or(""));
    ASSERT_GE(inFile, saved) << "the file holds " << file->second.value_or("a folder");
    testing::textKind k(dir, o);
    k.host.Launch();
    int newest = -1;
    for (const auto& doc : k.docs->List()) {
      int v = version(doc->Content());
      ASSERT_GT(v, inFile) << "offered as unsaved work: " << doc->Content();
      newest = std::max(newest, v);
      ++offered;
    }
    // A copy of work the file lacks, once written, is there.
    if (copied > inFile) {
      ASSERT_GE(newest, copied) << "a copy written since the last save is lost";
    }
  }
  EXPECT_GT(offered, 0);
}

}  // namespace
}  // namespace vexo::document
