// Pictures of images-only paragraphs: placeholders, loads through the host's hook (once per
// URL and Options record, never for syntax still arriving), the bounded cache, and loads that
// end after their view is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "vexo/ui/markdown/view_fixture_test.h"

namespace vexo::ui::markdown {
namespace {

using testing::dumpAccess;
using testing::viewFixture;

// Runs the Markdown view frame by frame and checks how its pictures load, show and stay cached. A
// frame starts loads through the hook in Options and does not wait for them, so the tests call
// waitLoaded and then run further frames before looking at the access tree. The cache test uses
// imageCache directly, without a view. The last test keeps only the cache past the view's end
// while a load is still held back.
std::shared_ptr<const ImageSource> picture(int64_t w, int64_t h) {
  auto bm = std::make_shared<Bitmap>();
  bm->Update(image::RGBA{w, h, std::vector<uint8_t>(size_t(w * h * 4), 255), false});
  return bm;
}

// Polls until the entry of url has its result, for at most ten seconds.
bool waitLoaded(const Options& o, const std::string& url) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (o.images) {
      // The cache's lock comes before the entry's and is held while the iterator is in use, since
      // a change to the map could invalidate it.
      std::lock_guard lock(o.images->mu);
      if (auto it = o.images->byURL.find(url); it != o.images->byURL.end()) {
        std::lock_guard el(it->second->e->mu);
        // A failed load sets done as well, so true does not mean there is a picture.
        if (it->second->e->done) return true;
      }
    }
    std::this_thread::yield();
  }
  return false;
}

struct countingLoader {
  // The hooks copy these shared pointers, so a load still running keeps them alive after the
  // loader itself is destroyed.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> urls = std::make_shared<std::vector<std::string>>();
  std::function<base::Result<std::shared_ptr<const ImageSource>>(const std::string&)> hook(bool fail = false) {
    return [calls = calls, mu = mu, urls = urls, fail](const std::string& url)
               -> base::Result<std::shared_ptr<const ImageSource>> {
      ++*calls;
      {
        std::lock_guard lock(*mu);
        urls->push_back(url);
      }
      if (fail) return std::unexpected(base::NewError("test: no picture"));
      return picture(400, 200);
    };
  }
};

TEST(ImagesTest, PlaceholdersWithoutAHook) {
  viewFixture f("![a cat](cat.png) ![](dog.png)\n\nText with ![inline](x.png) picture.");
  EXPECT_EQ(dumpAccess(f.t->Host().access),
            "image \"a cat\"\n"
            "image \"Image\"\n"
            "text \"Text with [inline] picture.\"\n");
}

TEST(ImagesTest, LoadsOnceAndShowsThePicture) {
  countingLoader loader;
  viewFixture f("![a](one.png) ![b](two.png \"Two\")", 600, 800);
  f.opts.LoadImage = loader.hook();
  f.frame();
  ASSERT_TRUE(waitLoaded(f.opts, "one.png"));
  ASSERT_TRUE(waitLoaded(f.opts, "two.png"));
  f.frame();
  f.frame();
  EXPECT_EQ(*loader.calls, 2);
  const std::string tree = dumpAccess(f.t->Host().access);
  EXPECT_EQ(tree.find("text \"a\""), std::string::npos) << tree;  // no placeholder left
  // A second view with the same record asks for nothing more.
  viewFixture g("![a](one.png)");
  // Copying Options copies its pointer to the cache, so both views share the entries.
  g.opts = f.opts;
  g.frame();
  EXPECT_EQ(*loader.calls, 2);
}

TEST(ImagesTest, NaturalSizeZoomedAndNarrowed) {
  countingLoader loader;
  Theme th;
  th.Zoom = 2;
  // The picture is 400 x 200, so zoom 2 asks for 800 x 400: that fits a view 1200 wide, while one
  // 600 wide narrows it to 600 x 300.
  for (const auto& [width, want] : {std::pair<int64_t, float>{1200, 800}, {600, 600}}) {
    viewFixture f("![a](one.png)", width, 800);
    f.opts.LoadImage = loader.hook();
    f.opts.Theme = &th;
    f.frame();
    ASSERT_TRUE(waitLoaded(f.opts, "one.png"));
    f.frame();
    f.frame();
    const auto& nodes = f.t->Host().access.Nodes;
    auto it = std::find_if(nodes.begin(), nodes.end(), [](const auto& n) { return n.Label == "a"; });
    ASSERT_NE(it, nodes.end());
    EXPECT_NEAR(it->Bounds.W, want, 1) << width;
    EXPECT_NEAR(it->Bounds.H, want / 2, 1) << width;
  }
}

TEST(ImagesTest, AFailedLoadKeepsThePlaceholderAndIsNotRepeated) {
  countingLoader loader;
  viewFixture f("![gone](gone.png)");
  f.opts.LoadImage = loader.hook(true);
  f.frame();
  ASSERT_TRUE(waitLoaded(f.opts, "gone.png"));
  f.frame();
  f.frame();
  // The failed entry stays in the cache with done set, so the two later frames find it and do not
  // call the hook.
  EXPECT_EQ(*loader.calls, 1);
  EXPECT_EQ(dumpAccess(f.t->Host().access), "image \"gone\"\n");
}

TEST(ImagesTest, NoLoadWhileTheSyntaxIsArriving) {
  countingLoader loader;
  viewFixture f("");
  f.opts.LoadImage = loader.hook();
  f.streaming = true;
  f.opts.Reveal = &testing::revealAll;
  // Each step lacks the closing parenthesis, even the last, whose URL is already whole.
  for (const char* s : {"![a](h", "![a](ht", "![a](http://x.org/p", "![a](http://x.org/p.png"}) {
    f.source = s;
    f.frame();
  }
  EXPECT_EQ(*loader.calls, 0);
  // The parenthesis completes the picture while streaming stays true, so the load waits for the
  // syntax and not for the end of the stream.
  f.source += ")";
  f.frame();
  ASSERT_TRUE(waitLoaded(f.opts, "http://x.org/p.png"));
  EXPECT_EQ(*loader.calls, 1);
}

TEST(ImagesTest, CacheIsBoundedByCountAndBytes) {
  detail::imageCache cache;
  using namespace std::chrono_literals;
  // Makes 257 entries, each with a later time, against a bound of 256, so the oldest, u0, goes.
  for (int i = 0; i <= int(detail::imageCache::maxEntries); i++) cache.get("u" + std::to_string(i), 1ns * i);
  EXPECT_EQ(cache.lru.size(), detail::imageCache::maxEntries);
  EXPECT_FALSE(cache.byURL.contains("u0"));
  EXPECT_TRUE(cache.byURL.contains("u1"));
  // Two entries of 200 MiB: the older one goes.
  detail::imageCache big;
  auto [a, fa] = big.get("a", 1ns);
  a->bytes = int64_t(200) << 20;
  auto [b, fb] = big.get("b", 2ns);
  b->bytes = int64_t(200) << 20;
  // The sizes were set after each get, so this call is the first to meet 400 MiB against the bound
  // of 256; dropping a leaves 200, which fits.
  big.get("c", 3ns);
  EXPECT_FALSE(big.byURL.contains("a"));
  EXPECT_TRUE(big.byURL.contains("b"));
  // What the current frame asked for stays, whatever the bound.
  detail::imageCache now;
  for (int i = 0; i <= int(detail::imageCache::maxEntries); i++) now.get("u" + std::to_string(i), 5ns);
  EXPECT_EQ(now.lru.size(), detail::imageCache::maxEntries + 1);
  // A dropped entry is made afresh.
  now.drop("u3");
  EXPECT_TRUE(now.get("u3", 6ns).second);
}

// Loads that end while the view runs and after its window, view and Options are gone touch
// only their entries and the window's services (run under ThreadSanitizer by make tsan).
TEST(ImagesTest, LoadsOutliveTheirView) {
  // The hook copies these shared pointers because the load of b.png ends after the inner scope.
  auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto open = std::make_shared<bool>(false);
  auto finished = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<detail::imageCache> cache;
  {
    auto f = std::make_unique<viewFixture>("![a](a.png) ![b](b.png)");
    f->opts.LoadImage = [gate, open, finished](const std::string& url) -> base::Result<std::shared_ptr<const ImageSource>> {
      if (url == "b.png") {
        std::unique_lock lock(gate->first);
        // The predicate covers an early notify and spurious wake-ups; the time limit lets the load
        // end even if the gate stays shut.
        gate->second.wait_for(lock, std::chrono::seconds(10), [&] { return *open; });
      }
      ++*finished;
      return picture(2, 2);
    };
    f->frame();
    // Only a.png is awaited; b.png is held at the gate while the view is destroyed.
    ASSERT_TRUE(waitLoaded(f->opts, "a.png"));
    f->frame();
    cache = f->opts.images;
  }
  {
    // Setting the flag under the lock keeps a waiter from missing the notify between its test and
    // its sleep.
    std::lock_guard lock(gate->first);
    *open = true;
  }
  gate->second.notify_all();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (*finished < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(*finished, 2);
  std::lock_guard lock(cache->mu);
  EXPECT_EQ(cache->lru.size(), 2u);
}

}  // namespace
}  // namespace vexo::ui::markdown
