// One writer and readers on other threads: snapshots, the log and the resynchronising diff
// need no lock beyond the Buffer's own. Run under ThreadSanitizer by `make tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/highlighter.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/replay_test.h"

namespace vexo::editor {
namespace {

TEST(BufferThreads, ReadersFollowAWriter) {
  auto b = NewBuffer("start\n");
  // A highlighter that never catches up: the log keeps each entry's text for it, and the
  // readers here check every list against the text after it.
  b->SetLanguage(LanguageNamed("javascript"));
  b->highlighter();
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0}, resyncs{0};
  auto reader = [&] {
    std::string text = "start\n";
    uint64_t version = 0;
    auto catchUp = [&] {
      auto e = b->entriesSince(version);
      if (e.ok) {
        for (const auto& entry : e.list) {
          std::string next = entry.text.String();
          if (replay(text, next, *entry.list) != next) ++mismatches;
          text = std::move(next);
        }
        version = e.version;
        return;
      }
      Snapshot s = b->Snapshot();
      text = replay(text, s.String(), changesBetween(rope::BuildText(text), s.Text()));
      if (text != s.String()) ++mismatches;
      version = s.Version();
      ++resyncs;
    };
    while (!done.load()) {
      catchUp();
      Snapshot s = b->Snapshot();
      if (s.Version() == version && s.String() != text) ++mismatches;
    }
    catchUp();
    if (text != b->String()) ++mismatches;
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) readers.emplace_back(reader);
  std::thread writer([&] {
    for (int k = 0; k < 3000; ++k) {
      int64_t len = b->Len();
      int64_t at = (k * 7919) % (len + 1);
      if (k % 500 == 499) {
        b->Set("reset " + std::to_string(k) + "\n");
      } else if (k % 3 == 2) {
        b->Edit({{at, at + 2, ""}});
      } else {
        b->Edit({{at, at, k % 7 == 0 ? "\n" : "ab"}});
      }
      if (k % 1000 == 999) b->Undo();
    }
    done = true;
  });
  writer.join();
  for (auto& r : readers) r.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace vexo::editor
