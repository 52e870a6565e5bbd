/*
 * Runs the chunker over generated data and fixture rows and compares boundaries, digests and
 * errors. over turns a string into a reader, and sizes walks it, checking each chunk and the
 * whole-stream result on the way, so the tests built on it need only compare lists of lengths. The
 * last two tests call walkChunks directly to see how a pass ends early and how two passes share
 * the gate.
 */
#include "internal/syncfolder/chunker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "internal/syncfolder/records.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"

namespace plenith::syncfolder {
namespace {

// The fixtures' generator of tools/fastcdc-peer.py.
std::string splitmix(uint64_t x, size_t size) {
  std::string out;
  out.reserve(size + 8);
  while (out.size() < size) {
    x += 0x9E3779B97F4A7C15u;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    // Lowest byte first, whatever the machine's byte order. Whole words are appended, so a size of
    // 9 produces 16 bytes and the resize drops 7.
    for (int i = 0; i < 8; ++i) out += static_cast<char>(z >> (8 * i));
  }
  out.resize(size);
  return out;
}

// The reader refers to data, which must outlive it. Its position is shared between copies, so a
// second pass needs a new reader. Once all is read n is 0, which walkChunks takes as the end.
Reader over(const std::string& data, size_t step = SIZE_MAX) {
  auto pos = std::make_shared<size_t>(0);
  return [&data, pos, step](std::span<std::byte> buf) -> vexo::base::Result<size_t> {
    size_t n = std::min({buf.size(), data.size() - *pos, step});
    std::memcpy(buf.data(), data.data() + *pos, n);
    *pos += n;
    return n;
  };
}

std::vector<int64_t> sizes(const std::string& data, size_t step = SIZE_MAX) {
  std::vector<int64_t> out;
  auto r = walkChunks({}, over(data, step), [&](const std::string& d, int64_t size, std::span<const std::byte> b) {
    EXPECT_EQ(static_cast<int64_t>(b.size()), size);
    EXPECT_EQ(d, digest(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
    out.push_back(size);
    return vexo::base::Result<>{};
  });
  EXPECT_TRUE(r);
  if (r) {
    EXPECT_EQ(r->Size, static_cast<int64_t>(data.size()));
    EXPECT_EQ(r->Digest, digest(data));
  }
  return out;
}

TEST(Chunker, BoundariesEqualThePeersOnFixtures) {
  auto text = vexo::base::ReadFile(vexo::base::SourcePath("internal/syncfolder/testdata/fastcdc_boundaries.txt"));
  ASSERT_TRUE(text);
  std::istringstream lines(*text);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    if (line.starts_with("#")) continue;
    size_t colon = line.find(": ");
    // A row without sizes has no ": "; its last character then counts as the colon, so "zeros 0:"
    // gives the head "zeros 0" and an empty list, meaning no chunks.
    if (colon == std::string::npos) colon = line.size() - 1;
    std::istringstream head(line.substr(0, colon)), tail(line.substr(std::min(colon + 1, line.size())));
    std::string kind;
    head >> kind;
    std::string data;
    if (kind == "random") {
      uint64_t seed;
      size_t size;
      head >> seed >> size;
      data = splitmix(seed, size);
    } else if (kind == "zeros") {
      size_t size;
      head >> size;
      data.assign(size, '\0');
    } else {
      std::string rel;
      head >> rel;
      data = *vexo::base::ReadFile(vexo::base::SourcePath(rel));
    }
    std::vector<int64_t> want;
    for (int64_t v; tail >> v;) want.push_back(v);
    EXPECT_EQ(sizes(data), want) << line.substr(0, colon);
    ++rows;
  }
  // Without this a fixture file holding only comment lines would pass.
  EXPECT_GT(rows, 0);
}

TEST(Chunker, ReadSizesDoNotMoveBoundariesAndSizesStayInRange) {
  std::string data = splitmix(42, 9 << 20);
  auto whole = sizes(data);
  // Short reads of 4097 bytes end at odd places, yet walkChunks refills its window before each
  // cut, so the cuts must not move.
  EXPECT_EQ(sizes(data, 4097), whole);
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_LE(whole[i], kMaxChunk);
    // The last chunk is whatever remains and may be shorter than kMinChunk.
    if (i + 1 < whole.size()) {
      EXPECT_GE(whole[i], kMinChunk);
    }
  }
}

TEST(Chunker, AnInsertedByteChangesFewChunks) {
  std::string data = splitmix(7, 8 << 20);
  auto base = sizes(data);
  auto chunkSet = [](const std::string& d, const std::vector<int64_t>& s) {
    std::set<std::string> out;
    size_t pos = 0;
    for (int64_t n : s) {
      out.insert(digest(std::string_view(d).substr(pos, static_cast<size_t>(n))));
      pos += static_cast<size_t>(n);
    }
    return out;
  };
  auto before = chunkSet(data, base);
  // The first place lies in the stretch before kMinChunk that cutPoint does not hash, the second
  // inside the stream, the third five bytes from its end.
  for (size_t at : {size_t{1000}, size_t{3} << 20, data.size() - 5}) {
    for (bool insert : {true, false}) {
      std::string edited = data;
      if (insert) {
        edited.insert(at, 1, 'x');
      } else {
        edited.erase(at, 1);
      }
      auto after = chunkSet(edited, sizes(edited));
      size_t fresh = 0;
      for (const auto& d : after) fresh += !before.contains(d);
      // The edited chunk and one more may be new before the boundaries fall into step again. With
      // cuts at fixed sizes, a byte inserted at 1000 would shift all later chunks.
      EXPECT_LE(fresh, 2u) << at << (insert ? " insert" : " delete");
    }
  }
}

TEST(Chunker, CallbackErrorsReadErrorsAndCancellation) {
  std::string data = splitmix(3, 3 << 20);
  int calls = 0;
  auto stopAtFirst = walkChunks({}, over(data), [&](const std::string&, int64_t, std::span<const std::byte>) {
    ++calls;
    return vexo::base::Result<>(vexo::base::Fail(vexo::base::NewError("full")));
  });
  ASSERT_FALSE(stopAtFirst);
  EXPECT_EQ(stopAtFirst.error().Message(), "full");
  EXPECT_EQ(calls, 1);

  Reader broken = [](std::span<std::byte>) -> vexo::base::Result<size_t> {
    return vexo::base::Fail(vexo::base::NewError("disk gone"));
  };
  auto r = walkChunks({}, broken, [](auto&&...) { return vexo::base::Result<>{}; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "disk gone");

  std::stop_source cancelled;
  cancelled.request_stop();
  // The gate is free and is taken despite the stop; the error comes from the check before the
  // first read.
  auto c = walkChunks(cancelled.get_token(), over(data), [](auto&&...) { return vexo::base::Result<>{}; });
  ASSERT_FALSE(c);
  EXPECT_TRUE(vexo::base::Is(c.error(), ErrCancelled));
}

TEST(Chunker, OnePassAtATimeInTheProcess) {
  std::string data = splitmix(5, 2 << 20);
  std::atomic<bool> inside{false}, release{false};
  std::thread first([&] {
    auto r = walkChunks({}, over(data), [&](auto&&...) {
      inside = true;
      inside.notify_all();
      // Blocks inside the callback, which keeps the gate taken until the test sets release.
      release.wait(false);
      return vexo::base::Result<>{};
    });
    EXPECT_TRUE(r);
  });
  inside.wait(false);
  // The slot is taken: a second pass waits for it, and leaves when its context ends.
  std::stop_source waiting;
  std::thread second([&] {
    auto r = walkChunks(waiting.get_token(), over(data), [](auto&&...) { return vexo::base::Result<>{}; });
    ASSERT_FALSE(r);
    EXPECT_TRUE(vexo::base::Is(r.error(), ErrCancelled));
  });
  // It does not matter whether the second thread is waiting yet: with the gate busy, take returns
  // false in either case.
  waiting.request_stop();
  // Joined before the release, which shows that the stop alone ended the wait.
  second.join();
  release = true;
  release.notify_all();
  first.join();
}

}  // namespace
}  // namespace plenith::syncfolder
