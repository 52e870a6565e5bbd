// Power loss, not only a killed process: every state that a crash at any point of a safe write
// may leave on disk, when what was not flushed is lost, holds the old file or the new one
// whole, and once a write has returned, the new one.
#include <gtest/gtest.h>

#include "vexo/base/crash_files_test.h"
#include "vexo/base/file.h"
#include "vexo/base/scope.h"

namespace vexo::base {
namespace {

using testing::crashRecorder;

TEST(FilePowerLoss, SafeWritesLeaveTheOldOrTheNewFileWholeAndKeepWhatTheyReported) {
  std::string dir = MkdirTemp("", "vexo-power-test-").value();
  ScopeExit cleanup([&] { (void)RemoveAll(dir); });
  ASSERT_TRUE(WriteFileAtomic(JoinPath(dir, "doc.json"), "old"));
  const std::string whole = "new content, longer than the old";
  const std::string streamed = std::string(100 * 1024, 'x') + "end";
  crashRecorder rec(dir);
  {
    ScopedFileSystem use(rec);
    ASSERT_TRUE(WriteFileAtomic(JoinPath(dir, "doc.json"), whole));
    rec.Mark("doc.json");
    // A file in folders made for it, written in pieces.
    std::string deeper = JoinPath(JoinPath(dir, "sub"), "deeper");
    ASSERT_TRUE(MkdirAll(deeper));
    auto w = NewAtomicWriter(JoinPath(deeper, "x.json"));
    ASSERT_TRUE(w);
    for (size_t at = 0; at < streamed.size(); at += 7000) {
      ASSERT_TRUE((*w)->Write(std::string_view(streamed).substr(at, 7000)));
    }
    ASSERT_TRUE((*w)->Commit());
    rec.Mark("x.json");
    rec.Stop();
  }
  // The files that may be there, with their old and new contents (none: missing).
  struct file {
    std::string path;
    std::optional<std::string> before, after;
  };
  const file files[] = {{"doc.json", "old", whole}, {"sub/deeper/x.json", std::nullopt, streamed}};
  // The record explores losses: the old and the new file, and torn temporary files.
  bool sawOld = false, sawNew = false, sawTorn = false;
  for (const auto& s : rec.States()) {
    if (auto it = s.entries.find("doc.json"); it != s.entries.end()) {
      sawOld |= it->second == "old";
      sawNew |= it->second == whole;
    }
    for (const auto& f : files) {
      auto it = s.entries.find(f.path);
      std::optional<std::string> got = it == s.entries.end() ? std::nullopt : it->second;
      bool reported = std::find(s.marks.begin(), s.marks.end(), f.path.substr(f.path.rfind('/') + 1)) !=
                      s.marks.end();
      std::string seen = got ? fmt::format("{} bytes: {}", got->size(), got->substr(0, 40))
                             : std::string("missing");
      if (reported) {
        ASSERT_TRUE(got == f.after) << f.path << " once written is " << seen;
      } else {
        ASSERT_TRUE(got == f.before || got == f.after) << f.path << " is " << seen;
      }
    }
    for (const auto& [path, content] : s.entries) {
      std::string name = path.substr(path.rfind('/') + 1);
      if (!content || name == "doc.json" || name == "x.json") continue;
      EXPECT_TRUE(IsWriteTemporary(name)) << path;
      sawTorn |= !content->empty() && *content != whole && *content != streamed;
    }
  }
  EXPECT_TRUE(sawOld && sawNew && sawTorn);
}

}  // namespace
}  // namespace vexo::base
