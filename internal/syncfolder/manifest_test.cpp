/*
 * Pins the exact bytes of an encoded manifest and the refusals of validate. The bytes matter
 * because they decide the object's name. Refusals are tested by editing one valid manifest, a
 * single change at a time.
 */
#include "internal/syncfolder/manifest.h"

#include <gtest/gtest.h>

#include "internal/syncfolder/chunker.h"

namespace plenith::syncfolder {
namespace {

const std::string kA = std::string(64, 'a');
const std::string kB = std::string(64, 'b');
const std::string kF = std::string(64, 'f');

// A valid base: version 1 comes from the default, and 60 + 40 makes up the size of 100.
fileManifest two() {
  return {.algorithm = std::string(kChunkAlgorithm), .hash = kF, .size = 100,
          .chunks = {{kA, 60}, {kB, 40}}};
}

TEST(FileManifest, CompactBytesAndRoundTrip) {
  std::string bytes = EncodeFileManifest(two());
  EXPECT_EQ(bytes, "{\"version\":1,\"algorithm\":\"fastcdc-64k-256k-1m-v1\",\"hash\":\"" + kF +
                       "\",\"size\":100,\"chunks\":[{\"hash\":\"" + kA + "\",\"size\":60},{\"hash\":\"" + kB +
                       "\",\"size\":40}]}");
  // White space after the object is accepted when reading, though the encoder writes none.
  auto back = ReadFileManifest(bytes + " ");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->chunks, two().chunks);
  EXPECT_TRUE(back->validate({.Hash = kF, .Size = 100}));

  // An empty file still writes its chunk list, as []; left out, it would be refused when read
  // back.
  fileManifest empty{.algorithm = std::string(kChunkAlgorithm), .hash = digest(""), .size = 0};
  std::string e = EncodeFileManifest(empty);
  EXPECT_NE(e.find("\"chunks\":[]"), std::string::npos);
  EXPECT_TRUE(ReadFileManifest(e)->validate({.Hash = digest("")}));
}

TEST(FileManifest, ValidateAgainstTheEntry) {
  const Entry e{.Hash = kF, .Size = 100};
  struct row {
    const char* what;
    std::function<void(fileManifest&)> edit;
    const char* err;
  };
  // In "zero chunk" the second chunk alone fills the 100 bytes, so only the size of 0 is wrong. In
  // "past the end" 60 leaves 40, one less than 41. In "short" all chunks are fine but 40 bytes
  // stay uncovered.
  const row rows[] = {
      {"version", [](fileManifest& m) { m.version = 2; }, "invalid file chunk manifest"},
      {"algorithm", [](fileManifest& m) { m.algorithm = "fastcdc"; }, "invalid file chunk manifest"},
      {"hash", [](fileManifest& m) { m.hash = kA; }, "invalid file chunk manifest"},
      {"size", [](fileManifest& m) { m.size = 99; }, "invalid file chunk manifest"},
      {"no list", [](fileManifest& m) { m.listed = false; }, "invalid file chunk manifest"},
      {"zero chunk", [](fileManifest& m) { m.chunks = {{kA, 0}, {kB, 100}}; }, "invalid content chunk"},
      {"huge chunk", [](fileManifest& m) { m.chunks = {{kA, kMaxChunk + 1}}; }, "invalid content chunk"},
      {"past the end", [](fileManifest& m) { m.chunks = {{kA, 60}, {kB, 41}}; }, "invalid content chunk"},
      {"upper digest", [](fileManifest& m) { m.chunks[0].hash = std::string(64, 'A'); }, "invalid content chunk"},
      {"short", [](fileManifest& m) { m.chunks.pop_back(); }, "chunk sizes do not match file size"},
  };
  for (const row& r : rows) {
    fileManifest m = two();
    r.edit(m);
    auto v = m.validate(e);
    ASSERT_FALSE(v) << r.what;
    EXPECT_EQ(v.error().Message(), r.err) << r.what;
  }
  // Version, algorithm and size are those of a valid empty file, which leaves the null or absent
  // list as the reason for the refusal.
  for (const char* nulls : {"{\"version\":1,\"algorithm\":\"fastcdc-64k-256k-1m-v1\",\"size\":0,\"chunks\":null}",
                            "{\"version\":1,\"algorithm\":\"fastcdc-64k-256k-1m-v1\",\"size\":0}"}) {
    auto m = ReadFileManifest(nulls);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->validate({}).error().Message(), "invalid file chunk manifest") << nulls;
  }
  // A list of the wrong type fails while reading, unlike a null one; so does a fractional size.
  EXPECT_FALSE(ReadFileManifest("{\"chunks\":{}}"));
  EXPECT_FALSE(ReadFileManifest("{\"chunks\":[{\"size\":1.5}]}"));
}

}  // namespace
}  // namespace plenith::syncfolder
