// Binary patches made by Debian's bsdiff 4.3 and turned into the delta format by
// tools/update-release.py give bspatch's bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/update/delta.h"
#include "vexo/internal/update/install.h"

namespace vexo::update {
namespace {

// Returns the raw status of std::system, where 0 means the command ran and succeeded; its output
// is thrown away.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The same patch goes two ways: bspatch applies it to give the reference bytes, and the script
// converts it for Patch, whose output must equal them.
TEST(Bsdiff, PatchGivesBspatchBytes) {
  std::string tmp = base::MkdirTemp(base::TempDir(), "bsdiff-").value();
  std::string script = base::SourcePath("tools/update-release.py");
  // Two builds of one library (two TLS flavours of libcurl 7.88.1), two programs of one source,
  // and a program against a copy of itself with bytes changed, moved and added.
  std::string self = base::ReadFile("/proc/self/exe").value();
  // Puts in 5000 bytes and drops 100 of the original, so everything after the first third moves by
  // 4900.
  std::string edited = self.substr(0, self.size() / 3) + std::string(5000, 'x') + self.substr(self.size() / 3 + 100);
  // XOR with a non-zero value changes the byte whatever it was, which gives scattered small
  // differences inside long matching stretches.
  for (size_t i = 4096; i < edited.size(); i += 65536) edited[i] ^= 0x5a;
  ASSERT_TRUE(base::WriteFileAtomic(tmp + "/self", self));
  ASSERT_TRUE(base::WriteFileAtomic(tmp + "/edited", edited));
  std::pair<std::string, std::string> pairs[] = {
      {"/usr/lib/x86_64-linux-gnu/libcurl-gnutls.so.4", "/usr/lib/x86_64-linux-gnu/libcurl.so.4"},
      {"/usr/bin/bspatch", "/usr/bin/bsdiff"},
      {tmp + "/self", tmp + "/edited"},
  };
  for (const auto& [oldPath, newPath] : pairs) {
    ASSERT_EQ(run("bsdiff " + oldPath + " " + newPath + " " + tmp + "/p"), 0) << oldPath;
    ASSERT_EQ(run("bspatch " + oldPath + " " + tmp + "/want " + tmp + "/p"), 0) << oldPath;
    ASSERT_EQ(run("python3 " + script + " patch " + tmp + "/p " + tmp + "/ours"), 0) << oldPath;
    std::string old = base::ReadFile(oldPath).value(), want = base::ReadFile(tmp + "/want").value();
    std::string patch = base::ReadFile(tmp + "/ours").value();
    base::StringReader oldReader(old), patchReader(patch);
    base::StringWriter out;
    // The size must be that of the expected result, since Patch fails when its triples do not add
    // up to exactly that.
    auto r = Patch(out, static_cast<int64_t>(want.size()), oldReader, static_cast<int64_t>(old.size()), patchReader,
                   static_cast<int64_t>(patch.size()));
    ASSERT_TRUE(r) << oldPath << ": " << r.error().Message();
    // Compared inside EXPECT_TRUE, so a mismatch does not print whole binaries.
    EXPECT_TRUE(out.out == want) << oldPath;
    // Checks the reference itself, so bspatch's output is known to be the new file.
    EXPECT_TRUE(want == base::ReadFile(newPath).value()) << newPath;
  }
  (void)base::RemoveAll(tmp);
}

TEST(Bsdiff, ReleaseDeltaRebuildsTheTree) {
  std::string tmp = base::MkdirTemp(base::TempDir(), "release-").value();
  std::string script = base::SourcePath("tools/update-release.py");
  ASSERT_TRUE(base::MkdirAll(tmp + "/old/lib"));
  ASSERT_TRUE(base::MkdirAll(tmp + "/new/lib/more"));
  std::string program = base::ReadFile("/usr/bin/bspatch").value();
  ASSERT_TRUE(base::WriteFileAtomic(tmp + "/old/app", program));
  // Seven bytes put in at 3000 shift the rest, so the delta has to follow moved content.
  ASSERT_TRUE(base::WriteFileAtomic(tmp + "/new/app", program.substr(0, 3000) + "changed" + program.substr(3000)));
  ASSERT_TRUE(base::WriteFileAtomic(tmp + "/old/lib/same", "same"));
  ASSERT_TRUE(base::WriteFileAtomic(tmp + "/new/lib/same", "same"));
  // This file and its folder have no counterpart in the old tree, so the content has to come from
  // the delta itself.
  ASSERT_TRUE(base::WriteFileAtomic(tmp + "/new/lib/more/new", "new"));
  ASSERT_EQ(run("python3 " + script + " delta " + tmp + "/old " + tmp + "/new 1.0 1.1 " + tmp + "/d"), 0);
  std::string d = base::ReadFile(tmp + "/d").value();
  base::StringReader r(d);
  // ApplyDelta makes the built folder, so it is not created beforehand.
  auto applied = ApplyDelta(r, static_cast<int64_t>(d.size()), "1.0", "1.1", tmp + "/old", tmp + "/built");
  ASSERT_TRUE(applied) << applied.error().Message();
  for (const char* rel : {"app", "lib/same", "lib/more/new"}) {
    EXPECT_TRUE(base::ReadFile(tmp + "/built/" + rel).value() == base::ReadFile(tmp + "/new/" + rel).value()) << rel;
  }
  // Neither tree was given this file; it comes from the script, which is told the version on its
  // command line.
  EXPECT_EQ(base::ReadFile(tmp + "/built/.vexo-version").value(), "1.1\n");
  ASSERT_EQ(run("python3 " + script + " pack " + tmp + "/new 1.1 " + tmp + "/a.tar.gz"), 0);
  {
    base::StringReader archive(base::ReadFile(tmp + "/a.tar.gz").value());
    // The cap is 1 << 30 = 1073741824 bytes of unpacked archive, far above what this tree needs.
    auto x = ExtractArchive(archive, tmp + "/unpacked", 1 << 30);
    ASSERT_TRUE(x) << x.error().Message();
    EXPECT_EQ(base::ReadFile(tmp + "/unpacked/.vexo-version").value(), "1.1\n");
    EXPECT_TRUE(base::ReadFile(tmp + "/unpacked/app").value() == base::ReadFile(tmp + "/new/app").value());
  }
  // Links are refused at packing.
  ASSERT_EQ(symlink("app", (tmp + "/new/link").c_str()), 0);
  EXPECT_NE(run("python3 " + script + " pack " + tmp + "/new 1.1 " + tmp + "/a.tar.gz"), 0);
  (void)base::RemoveAll(tmp);
}

}  // namespace
}  // namespace vexo::update
