// The cover cache over a temporary library and cover folder: names against sha1sum, files that
// decode, the render limit, the memory bound and Forget's pruning, and hostile documents.
#include "internal/library/previews.h"

#include <gtest/gtest.h>

#include "internal/cards/paper.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include <fmt/format.h>

#include "internal/doc/file.h"
#include "internal/library/tree_test.h"
#include "vexo/pdf/fake_engine.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/ui/bitmap.h"

#ifndef _WIN32
#include <png.h>
#endif

namespace plenith::library {
namespace {

// The UI thread of the tests: what the cover tasks hand back waits here until pumped.
struct uiQueue {
  // Guards fns: cover tasks push from their own threads while the test thread pops.
  std::mutex mu;
  std::deque<std::function<void()>> fns;
  // The function returned holds this, so the queue must outlive the renders that may still call
  // it.
  UpdateFn update() {
    return [this](std::function<void()> fn) {
      std::lock_guard l(mu);
      fns.push_back(std::move(fn));
    };
  }
  // Runs what arrived until done() holds; false after 20 s without it.
  bool pumpUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before each function, so pumping stops as soon as it holds and later
    // functions stay queued. Conditions may act too: settle asks for its cover in one.
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::function<void()> fn;
      {
        // Held only while taking a function out, not while running it, so tasks can go on handing
        // back results and a function may itself queue another.
        std::lock_guard l(mu);
        if (!fns.empty()) {
          fn = std::move(fns.front());
          fns.pop_front();
        }
      }
      if (fn) fn();
      else std::this_thread::yield();
    }
    return true;
  }
};

// Stands in for the shell's drawing. It counts its calls, which lets a test tell a drawn cover
// from one decoded from a file.
CoverDraw solidDraw(int* calls = nullptr) {
  return [calls](const doc::Canvas&, bool dark, const Prefs&) -> std::optional<vexo::image::RGBA> {
    // A plain int is enough: make draws under the process-wide cover lock, and the tests read the
    // count after the result has come through the queue's mutex.
    if (calls) ++*calls;
    vexo::image::RGBA img{.Width = kCoverW, .Height = kCoverH};
    img.Pix.assign(size_t(kCoverW * kCoverH * 4), dark ? 20 : 230);
    return img;
  };
}

// An empty kind makes sticky cards and leaves Primary unset; any other kind makes the first card
// the primary one. With cards at 0 the canvas has no nodes, which make reports as empty.
std::string canvasWith(std::string_view kind, int cards = 1) {
  doc::Canvas c = doc::New();
  for (int i = 0; i < cards; ++i) {
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::NewID();
    n->Kind = kind.empty() ? doc::Kind::Sticky : doc::Kind(std::string(kind));
    n->W = 200;
    n->H = 100;
    n->Text = "hello";
    // Has to come before Add, which is given the pointer by move: n must not be read after that.
    if (i == 0 && !kind.empty()) c.Primary = {n->ID, n->Kind, 0, {}};
    c.Add(std::move(n));
  }
  return doc::Write(c).value();
}

// The time and size must be the file's own, since coverKey builds its stamp from them, and the
// kind read here picks the form of the key.
Entry entryOf(const std::string& path) {
  Entry e;
  e.Path = path;
  auto info = vexo::base::Stat(path).value();
  e.Modified = info.ModTime;
  e.Size = info.Size;
  std::ifstream in(vexo::base::FSPath(path), std::ios::binary);
  e.Presentation = doc::ReadPresentation(in);
  return e;
}

// A folder that can't be read counts as empty. Temporary files end in ".tmp" and are not listed.
std::vector<std::string> pngs(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& n : vexo::base::ReadDir(dir).value_or(std::vector<std::string>{})) {
    if (n.ends_with(".png")) out.push_back(n);
  }
  return out;
}

struct previewsTest : ::testing::Test {
  testing::tree lib, covers;
  uiQueue ui;
  int draws = 0;
  // Declared last on purpose: it is built from covers, ui and draws, and is destroyed before them,
  // so its destructor can wait for renders that still use the queue and the counter.
  std::shared_ptr<Previews> p = Previews::New(covers.path("Previews"), ui.update(), solidDraw(&draws));

  // Asks for e's cover until it came back; the cover then.
  Previews::cover settle(const Entry& e, bool dark = false) {
    Previews::cover got;
    EXPECT_TRUE(ui.pumpUntil([&] {
      // Asked again each round, because Get starts a render only when the entry is idle and a slot
      // is free. The entries() clause ends the wait for a document that gives no cover: done
      // stores its key all the same, so it is not rendered again.
      got = p->Get(dark, e);
      return p->active() == 0 && (got.bm || got.empty || p->entries() > 0);
    }));
    return p->Get(dark, e);
  }
};

#ifndef _WIN32
// The digest as the sha1sum tool prints it (the native build's oracle).
std::string sha1sum(const std::string& text) {
  testing::tree t;
  // The text goes through a file and not the command line, so quotes and backslashes in it reach
  // the tool unchanged.
  std::string f = t.file("in", text);
  std::string cmd = "sha1sum '" + f + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::array<char, 64> buf{};
  // The tool prints 40 hex digits and then the file name; only the digits are read. If the pipe
  // does not open, the result is empty and the comparison fails.
  size_t n = pipe ? fread(buf.data(), 1, 40, pipe) : 0;
  if (pipe) pclose(pipe);
  return std::string(buf.data(), n);
}

TEST(CoverNames, PrefixIsSha1OfThePathBytes) {
  // The second path has backslashes and a non-ASCII letter: the bytes are hashed as they stand,
  // with no change of separators.
  for (std::string path : {"/tmp/a.vellumor", "C:\\Users\\Zoë\\Canvases\\Plan.vellumor", ""}) {
    // 16 hex digits are the first 8 of the digest's 20 bytes.
    std::string want = sha1sum(path).substr(0, 16);
    EXPECT_EQ(coverPrefix(path), want) << path;
  }
}

#endif

#ifndef _WIN32
// The cover files as outside tools read them: pngcheck finds no fault, libpng decodes them at
// the cover size.
TEST(CoverFiles, PassPngcheckAndDecodeWithLibpng) {
  testing::tree lib;
  std::string dir = lib.path("Previews");
  ASSERT_TRUE(vexo::base::MkdirAll(dir));
  // make is called directly, so it runs on this thread with no cache or queue. Null preferences
  // will do because solidDraw does not look at them.
  auto m = Previews::make(dir, solidDraw(), lib.file("A.vellumor", canvasWith("")), "k", false, nullptr);
  ASSERT_TRUE(m.img);
  auto files = pngs(dir);
  // One file means that the temporary one was renamed into place.
  ASSERT_EQ(files.size(), 1u);
  std::string path = vexo::base::JoinPath(dir, files[0]);
  // Needs pngcheck on the path; without it the shell's exit status is not 0 and the test fails.
  EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()), 0);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
  // Set between the two read calls: begin fills in the file's own format, and both the buffer size
  // below and the decoding go by the one set here.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pix(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, pix.data(), 0, nullptr));
  EXPECT_EQ(int64_t(img.width), kCoverW);
  EXPECT_EQ(int64_t(img.height), kCoverH);
}
#endif

TEST(CoverNames, KeysByKind) {
  Entry e;
  // Time and size appear in the key as bare hex without padding, so the digits given here can be
  // found again in the strings below.
  e.Modified = Time(std::chrono::nanoseconds(0x17a2b3c4d5e6f708));
  e.Size = 0x1f40;
  // The darkness asked for leaves no trace in this key: only a Markdown key carries it, so other
  // covers are shared by light and dark windows.
  EXPECT_EQ(coverKey(e, true), "cover-600x660-17a2b3c4d5e6f708-1f40");
  e.Presentation.Kind = doc::Kind::PDF;
  EXPECT_EQ(coverKey(e, true), "cover-600x660-pdf-top-17a2b3c4d5e6f708-1f40");
  e.Presentation.Kind = doc::Kind::Markdown;
  EXPECT_EQ(coverKey(e, true), "cover-600x660-markdown-true-17a2b3c4d5e6f708-1f40");
  EXPECT_EQ(coverKey(e, false), "cover-600x660-markdown-false-17a2b3c4d5e6f708-1f40");
  e.Presentation.Kind = doc::Kind::Notebook;
  EXPECT_EQ(coverKey(e, false), "cover-600x660-notebook-ruling-17a2b3c4d5e6f708-1f40");
}

TEST(CoverNames, PDFCoverSizes) {
  // The height limits the scale: 660 / 842 = 0.784 makes the page 466 x 660. The window shrinks by
  // 466 / 600 to keep its shape, and 660 x 0.777 = 512.6 rounds to 513.
  EXPECT_EQ(pdfCoverSize(595, 842), std::make_pair(int64_t{466}, int64_t{513}));
  // Here the width limits: 600 / 842 makes the page 600 x 424. The window shrinks by 424 / 660,
  // and 600 x 0.642 = 385.5, just under the half, gives 385.
  EXPECT_EQ(pdfCoverSize(842, 595), std::make_pair(int64_t{385}, int64_t{424}));
  EXPECT_EQ(pdfCoverSize(600, 660), std::make_pair(int64_t{600}, int64_t{660}));
  // The page height would round to 0 and is raised to 1. The factor is then 1 / 660, and a width
  // of 0.91 rounds to 1, so neither side is ever 0.
  EXPECT_EQ(pdfCoverSize(1e6, 1), std::make_pair(int64_t{1}, int64_t{1}));
}

TEST_F(previewsTest, RendersOnceWritesAPNGAndDecodesItAfterARestart) {
  Entry e = entryOf(lib.file("A.vellumor", canvasWith("")));
  auto got = settle(e);
  ASSERT_TRUE(got.bm);
  EXPECT_EQ(got.bm->Size(), std::make_pair(kCoverW, kCoverH));
  // settle calls Get several times, but a busy entry, or one whose stamp equals the key, starts no
  // second render.
  EXPECT_EQ(draws, 1);
  auto files = pngs(p->dir());
  ASSERT_EQ(files.size(), 1u);
  // Previews::file and make each put the file name together themselves; this keeps the two in
  // step.
  EXPECT_EQ(vexo::base::JoinPath(p->dir(), files[0]), p->file(e.Path, coverKey(e, false)).second);
  auto png = vexo::image::DecodePNG(vexo::base::ReadFile(vexo::base::JoinPath(p->dir(), files[0])).value());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->Width, kCoverW);
  EXPECT_EQ(png->Height, kCoverH);

  // A new cache over the same folder decodes the file instead of drawing.
  p = Previews::New(p->dir(), ui.update(), solidDraw(&draws));
  EXPECT_TRUE(settle(e).bm);
  // The entry is unchanged, so its key names the existing file, and make returns the decoded image
  // before it reaches the drawing.
  EXPECT_EQ(draws, 1);
}

TEST_F(previewsTest, MarkdownRendersPerThemeAndOtherKindsOnce) {
  Entry md = entryOf(lib.file("M.vellumor", canvasWith("markdown")));
  Entry plain = entryOf(lib.file("P.vellumor", canvasWith("")));
  settle(md, false);
  settle(md, true);
  // Light and dark have different keys, hence two draws. They share one prefix, so the second
  // cover's file replaces the first's.
  EXPECT_EQ(draws, 2);
  settle(plain, false);
  settle(plain, true);
  // Both calls give the same key, so the two add one draw to the two before.
  EXPECT_EQ(draws, 3);
}

TEST_F(previewsTest, TouchingADocumentReplacesItsCoverAndTheOldBitmapShowsMeanwhile) {
  std::string path = lib.file("A.vellumor", canvasWith(""));
  Entry e = entryOf(path);
  auto first = settle(e);
  // Changing the entry is enough, as the key is made from it; the file on disk stays as it was.
  e.Modified += std::chrono::seconds(5);
  auto during = p->Get(false, e);
  // No race here: the new bitmap is put in by done, which runs only when the queue is pumped,
  // however fast the render is.
  EXPECT_EQ(during.bm, first.bm);  // the render of the new key runs
  ASSERT_TRUE(ui.pumpUntil([&] { return p->active() == 0; }));
  auto after = p->Get(false, e);
  EXPECT_NE(after.bm, first.bm);
  auto files = pngs(p->dir());
  // make removes the files with this path's prefix before it writes the new cover.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find(coverKey(e, false)), std::string::npos);
}

TEST_F(previewsTest, EmptyCanvasIsEmptyAndWritesNoFile) {
  Entry e = entryOf(lib.file("E.vellumor", canvasWith("", 0)));
  auto got = settle(e);
  EXPECT_TRUE(got.empty);
  EXPECT_FALSE(got.bm);
  // make returns for a canvas without nodes before it draws or writes anything.
  EXPECT_TRUE(pngs(p->dir()).empty());
}

TEST_F(previewsTest, AThirdDocumentWaitsWhileTwoRender) {
  std::vector<Entry> es;
  for (int i = 0; i < 3; ++i) es.push_back(entryOf(lib.file(fmt::format("D{}.vellumor", i), canvasWith(""))));
  p->Get(false, es[0]);
  p->Get(false, es[1]);
  // Holds even if both renders have finished, since the count goes down in done and nothing has
  // been pumped yet.
  EXPECT_EQ(p->active(), 2);
  auto third = p->Get(false, es[2]);
  EXPECT_FALSE(third.bm);
  // With both slots taken, Get returns before it adds an entry, so the third document leaves
  // nothing behind and must be asked for again.
  EXPECT_EQ(p->entries(), 2u);
  ASSERT_TRUE(ui.pumpUntil([&] { return p->active() == 0; }));
  EXPECT_TRUE(settle(es[2]).bm);
}

TEST_F(previewsTest, TrimKeepsWhatTheFrameAskedForAndEvictsTheLeastRecent) {
  // 140 entries asked for in one frame stay past the count bound; the next frame evicts the
  // oldest down to the bound.
  std::vector<Entry> es;
  for (size_t i = 0; i < kCoverEntries + 12; ++i) {
    Entry e;
    // The files do not exist, so the renders bring no bitmap and bytes stay at 0: only the count
    // bound is at work.
    e.Path = lib.path(fmt::format("missing {}.vellumor", i));
    es.push_back(e);
  }
  for (const auto& e : es) {
    // Without a free slot Get would add no entry, and the total below would fall short.
    ASSERT_TRUE(ui.pumpUntil([&] { return p->active() < kCoverRenders; }));
    p->Get(false, e);
  }
  ASSERT_TRUE(ui.pumpUntil([&] { return p->active() == 0; }));
  EXPECT_EQ(p->entries(), es.size());
  // Even the least recent entry was used in this frame, so trim stops at once, and then moves on
  // to the next frame.
  p->trim();
  EXPECT_EQ(p->entries(), es.size());  // all were asked for in that frame
  p->Get(false, es.back());
  p->trim();
  // 12 of the 140 go, from the least recent end. The last one was asked for in the new frame and
  // stays at the front.
  EXPECT_EQ(p->entries(), kCoverEntries);
}

// A render draws with the preferences as they were when it started, while the UI thread goes
// on changing the live record (clean under ThreadSanitizer: the draw never reads that record).
TEST(CoverPrefs, ARenderDrawsWithTheSnapshotOfItsStart) {
  testing::tree lib, covers;
  uiQueue ui;
  // The record is shared by the whole process, so it is kept here and put back at the end for the
  // tests that follow.
  prefs::Preferences was = prefs::Current();
  std::promise<void> drawing, changed;
  std::shared_future<void> go = changed.get_future().share();
  std::string theme;
  bool grid = true;
  CoverDraw draw = [&](const doc::Canvas&, bool, const Prefs& p) -> std::optional<vexo::image::RGBA> {
    // A promise can be set only once, so this relies on a single render, which the single Get
    // below gives.
    drawing.set_value();
    // The draw waits until the record has been changed, so reading the live one would show the new
    // values. The time limit keeps a failed test from hanging.
    if (go.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
    for (int i = 0; i < 1000; ++i) theme = p ? p->Theme : "none";
    grid = p && p->Grid;
    return std::nullopt;
  };
  // Declared after what draw captures by reference, so the cache goes first and waits for its
  // render.
  auto p = Previews::New(covers.path("Previews"), ui.update(), draw);
  Entry e = entryOf(lib.file("A.vellumor", canvasWith("")));
  // Must come before Get, which takes the snapshot as it starts the render.
  prefs::Current().Theme = "dark";
  prefs::Current().Grid = false;
  p->Get(false, e);
  // Past this point the draw is running, so the snapshot has surely been taken.
  ASSERT_EQ(drawing.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // The settings window changes the record while the cover draws.
  for (int i = 0; i < 1000; ++i) {
    // The last round, i = 999, leaves "light" and true, both unlike the "dark" and false expected
    // below.
    prefs::Current().Theme = i % 2 ? "light" : "system";
    prefs::Current().Grid = i % 2;
  }
  changed.set_value();
  // The pumped result also orders the threads: theme and grid are plain variables written on the
  // cover task, and are read only after it has come back.
  EXPECT_TRUE(ui.pumpUntil([&] { return p->active() == 0; }));
  EXPECT_EQ(theme, "dark");
  EXPECT_FALSE(grid);
  prefs::Current() = was;
}

TEST_F(previewsTest, ForgetDeletesCoversOfDocumentsThatLeftCachedOrNot) {
  Entry kept = entryOf(lib.file("Keep.vellumor", canvasWith("")));
  Entry gone = entryOf(lib.file("Deep/er/Gone.vellumor", canvasWith("")));
  settle(kept);
  settle(gone);
  // A cover of a document that this run never asked for.
  std::string stale = p->file(lib.path("Old.vellumor"), "cover-600x660-1-1").second;
  // The content does not matter, as sweep goes by the name alone: 16 hex digits, a dash and the
  // ending ".png".
  ASSERT_TRUE(vexo::base::WriteFileAtomic(stale, "x"));
  std::string other = vexo::base::JoinPath(p->dir(), "notes.txt");
  ASSERT_TRUE(vexo::base::WriteFileAtomic(other, "x"));
  ASSERT_EQ(pngs(p->dir()).size(), 3u);

  p->Forget({kept.Path, gone.Path});
  // Only the stale cover goes: its path is neither passed in nor cached.
  EXPECT_EQ(pngs(p->dir()).size(), 2u);
  // The entry of the document that left is dropped first. Prefixes of cached paths are kept, so
  // its file could not be deleted while the entry was there.
  p->Forget({kept.Path});
  auto left = pngs(p->dir());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(coverPrefix(kept.Path)));
  EXPECT_EQ(p->entries(), 1u);
  EXPECT_TRUE(vexo::base::Exists(other).value());
}

TEST_F(previewsTest, CorruptCoverFileIsDrawnAgain) {
  Entry e = entryOf(lib.file("A.vellumor", canvasWith("")));
  ASSERT_TRUE(vexo::base::WriteFileAtomic(p->file(e.Path, coverKey(e, false)).second, "not a png"));
  EXPECT_TRUE(settle(e).bm);
  // The file has the right name and can be read, but does not decode, so make goes on to draw.
  EXPECT_EQ(draws, 1);
}

TEST_F(previewsTest, CoversOfPDFAndNotebookDocuments) {
  // A landscape first page: the cover is its centre, 385 × 424 of the 600 × 424 page image.
  vexo::pdf::fakeScript landscape;
  landscape.pages = {vexo::pdf::fakePage{.size = {842, 595}}};
  vexo::pdf::fakeOpener fake(landscape);
  doc::Canvas c = doc::New();
  auto pdf = std::make_shared<doc::Node>();
  pdf->ID = doc::NewID();
  pdf->Kind = doc::Kind::PDF;
  pdf->Set().AssetID = doc::NewAssetID();
  auto asset = std::make_shared<doc::Asset>();
  asset->ID = pdf->AssetID();
  asset->Mime = doc::PDFMime;
  // Has to be a data URL that decodes, or drawPDFCover gives up before it opens the PDF.
  asset->Src = "data:application/pdf;base64,JVBERi0=";
  asset->Pages = {{842, 595}};
  c.Assets[asset->ID] = asset;
  c.Primary = {pdf->ID, pdf->Kind, 0, {}};
  c.Add(pdf);
  Entry e = entryOf(lib.file("P.vellumor", doc::Write(c).value()));
  auto got = settle(e);
  ASSERT_TRUE(got.bm);
  EXPECT_EQ(got.bm->Size(), std::make_pair(int64_t{385}, int64_t{424}));
  // A PDF's cover is made without the shell's drawing function.
  EXPECT_EQ(draws, 0);
  ASSERT_EQ(fake.calls().renders, 1);
  // The log is written on the cover task, so it is read under its lock.
  std::lock_guard l(fake.calls().mu);
  const vexo::pdf::fakeRender& r = fake.calls().renderLog.front();
  EXPECT_NEAR(r.scale, 600.0 / 842, 1e-12);
  // The page is 600 wide at this scale and the window 385: (600 - 385) / 2 = 107 in whole numbers,
  // and 107 + 385 = 492.
  EXPECT_EQ(r.r, (vexo::base::IRect{107, 0, 492, 424}));
}

// A notebook's cover: its first sheet painted 600 wide, ruled at its sheet's spacing or else
// its ruling's own (32 for lined, 24 for the others), with its ink.
TEST_F(previewsTest, NotebookCoverPaintsTheFirstSheet) {
  struct row {
    std::string paper, ruling;
    double spacing;
    double pitch;  // pixels between rules; 0: no rules
  } rows[] = {
      {"a4", "lined", 0, 32 * 600.0 / 794},
      {"a4", "grid", 0, 24 * 600.0 / 794},
      {"letter", "lined", 40, 40 * 600.0 / 816},
      {"a4", "", 0, 0},
  };
  int i = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ruling + " " + r.paper);
    doc::Canvas c = doc::New();
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::NewID();
    n->Kind = doc::Kind::Notebook;
    n->Set().Paper = r.paper;
    auto sheet = std::make_shared<doc::Sheet>();
    sheet->Ruling = r.ruling;
    sheet->Spacing = r.spacing;
    auto stroke = std::make_shared<doc::Stroke>();
    stroke->ID = doc::ID("s:1");
    stroke->Width = 6;
    // A level stroke from x 500 to 700 at y 300. On A4 it covers about 378 to 529 of the cover's
    // 600 pixels, so column 450 meets the ink and column 300 does not.
    stroke->Points = doc::List<float>(std::vector<float>{500, 300, 700, 300});
    sheet->Ink = {stroke};
    n->Set().Sheets = {sheet};
    c.Primary = {n->ID, n->Kind, 0, {}};
    c.Add(n);
    std::string path = lib.file(fmt::format("N{}.vellumor", i++), doc::Write(c).value());
    auto m = Previews::make(p->dir(), solidDraw(), path, "k", false, nullptr);
    ASSERT_TRUE(m.img);
    ASSERT_EQ(m.img->Width, kCoverW);
    ASSERT_EQ(m.img->Height, kCoverH);
    // The first of a pixel's four bytes. Rows follow each other without padding, as
    // drawNotebookCover copies them out of the stride.
    auto red = [&](int64_t x, int64_t y) { return m.img->Pix[size_t(y * m.img->Width + x) * 4]; };
    // The ink, dark on the paper, 300 sheet units down.
    const int64_t inkY = int64_t(300 * 600.0 / cards::paperSize(r.paper).first);
    EXPECT_LT(red(450, inkY), 80);
    std::vector<int64_t> ruled;
    for (int64_t y = 0; y < m.img->Height; ++y) {
      // The bare paper is 255 here, so any other value belongs to a rule.
      if (red(300, y) != 255) ruled.push_back(y);  // left of the ink
    }
    if (r.pitch == 0) {
      EXPECT_TRUE(ruled.empty());
      continue;
    }
    // The smallest count expected is about 22, for 660 pixels at a pitch of 29.4. It also keeps
    // the division below from having no gaps to divide by.
    ASSERT_GE(ruled.size(), 10u);
    // Rules snap to whole pixels: their mean distance is the spacing on the cover.
    std::vector<int64_t> starts;
    // A rule may cover several pixel rows; only the first of a run counts, so rows 24, 25 and 48
    // give 24 and 48.
    for (size_t k = 0; k < ruled.size(); ++k) {
      if (k == 0 || ruled[k] != ruled[k - 1] + 1) starts.push_back(ruled[k]);
    }
    const double mean = double(starts.back() - starts.front()) / double(starts.size() - 1);
    EXPECT_NEAR(mean, r.pitch, 0.6);
  }
}

// Hostile documents: each ends without a cover and without stopping the program.
TEST_F(previewsTest, HostileDocumentsGiveNoCover) {
  std::vector<std::string> paths;
  paths.push_back(lib.file("truncated.vellumor", canvasWith("").substr(0, 40)));
  // Nesting this deep would use up the stack of a reader that recursed without a limit.
  paths.push_back(lib.file("nested.vellumor", std::string(200000, '[') + std::string(200000, ']')));
  // The length is given because the bytes include a zero, where a plain C string would end.
  paths.push_back(lib.file("garbage.vellumor", std::string("\xff\xfe\x00\x01", 4)));
  // Larger than a cover reads, never written out.
  std::string sparse = lib.path("huge.vellumor");
  // One byte over the limit, made by setting the size alone.
  std::filesystem::resize_file(lib.file("huge.vellumor", ""), kCoverDocMax + 1);
  paths.push_back(sparse);
  // The canvas fuzzer's seeds.
  std::string seeds = vexo::base::SourcePath("fuzz/seeds/doc");
  // With ec a missing seed folder gives no entries and no exception.
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(seeds, ec)) paths.push_back(f.path().string());
  for (const auto& path : paths) {
    auto m = Previews::make(p->dir(), solidDraw(), path, "cover-600x660-1-1", false, nullptr);
    // A seed may be a valid document and give a cover, so only the size of such a cover is
    // checked.
    if (!m.img) continue;
    EXPECT_TRUE(m.img->Width >= 1 && m.img->Width <= kCoverW) << path;
    EXPECT_TRUE(m.img->Height >= 1 && m.img->Height <= kCoverH) << path;
  }
  auto m = Previews::make(p->dir(), solidDraw(), sparse, "k", false, nullptr);
  // The loop accepts either outcome, so the oversized file gets its own check: it must give no
  // cover.
  EXPECT_FALSE(m.img);
}

}  // namespace
}  // namespace plenith::library
