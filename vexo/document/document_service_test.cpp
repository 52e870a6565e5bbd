#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "vexo/document/fake_host_test.h"

namespace vexo::document {
namespace {

using ::testing::SizeIs;
using testing::fakeWindow;
using testing::tempDirTest;
using testing::textKind;

// A call from the page of one window.
struct pageCall final : CallContext {
  explicit pageCall(std::shared_ptr<DocumentWindow> w) : w(std::move(w)) {}
  std::shared_ptr<DocumentWindow> CallerWindow() const override { return w; }
  std::shared_ptr<DocumentWindow> w;
};

template <typename T>
base::Result<> status(const base::Result<T>& r) {
  if (!r) return base::Fail(r.error());
  return {};
}

class DocumentServiceTest : public tempDirTest {
 protected:
  std::shared_ptr<Document<std::string>> open(textKind& k, const std::string& name,
                                              const std::string& content) {
    EXPECT_TRUE(base::WriteFileAtomic(P(name), content));
    auto d = k.docs->Open(P(name)).value();
    k.host.Drain();
    return d;
  }
};

// The command line's open and the launch's open of one file run side by side at start: the
// file opens once, both get its document, and it gets one window.
TEST_F(DocumentServiceTest, OpensOfOneFileSideBySideMakeOneDocument) {
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "alpha"));
  for (int round = 0; round < 20; ++round) {
    std::mutex mu;
    std::condition_variable cv;
    int reading = 0;
    DocumentsOptions<std::string> o;
    // Both opens have read the file before either goes on.
    o.Read = [&](std::string_view d) -> base::Result<std::string> {
      std::unique_lock lock(mu);
      ++reading;
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(5), [&] { return reading >= 2; });
      return std::string(d);
    };
    textKind k(dir, o);
    std::shared_ptr<Document<std::string>> a, b;
    std::thread other([&] { a = k.docs->Open(P("a.vellumor")).value(); });
    b = k.docs->Open(P("a.vellumor")).value();
    other.join();
    EXPECT_EQ(a, b);
    EXPECT_THAT(k.docs->List(), SizeIs(1));
    EXPECT_THAT(k.host.windows, SizeIs(1));
    if (HasFailure()) break;
  }
}

TEST_F(DocumentServiceTest, EachPageWindowReachesItsOwnDocument) {
  textKind k(dir);
  auto a = open(k, "a.vellumor", "alpha"), b = open(k, "b.vellumor", "beta");
  auto s = k.docs->Service();
  b->Set("beta 2");
  pageCall fromA(a->Window()), fromB(b->Window());

  auto sa = s.State(fromA).value(), sb = s.State(fromB).value();
  EXPECT_EQ(sa.Path, P("a.vellumor"));
  EXPECT_FALSE(sa.Edited);
  EXPECT_EQ(sb.Path, P("b.vellumor"));
  EXPECT_TRUE(sb.Edited);
  sb.Path = "/notes/b.vellumor";
  EXPECT_EQ(WriteDocumentState(sb).value(),
            R"({"name":"b.vellumor","path":"/notes/b.vellumor","edited":true,"readOnly":false,)"
            R"("conflict":false,"deleted":false})");
  EXPECT_EQ(s.Content(fromA).value(), "alpha");
  ASSERT_TRUE(s.SetContent(fromA, "alpha 2"));
  EXPECT_EQ(a->Content(), "alpha 2");
  EXPECT_EQ(b->Content(), "beta 2");
}

// Without a window, from a window without a document, or from one of another kind's document,
// every method fails alike and changes nothing.
TEST_F(DocumentServiceTest, ACallerWithoutADocumentOfTheKindGetsTheErrorEverywhere) {
  textKind k(dir);
  DocumentsOptions<std::string> other;
  other.Types = {{"Sketch", {"sketch"}}};
  other.Read = [](std::string_view d) -> base::Result<std::string> { return std::string(d); };
  other.Write = [](Writer& w, const std::string& s) { return w.Write(s); };
  other.Window = [&](const std::shared_ptr<Document<std::string>>&) {
    return std::make_shared<fakeWindow>();
  };
  auto sketches = NewDocuments(k.reg, other);
  auto sketch = sketches.New();
  k.host.Drain();
  ASSERT_TRUE(sketch->Window());

  auto s = k.docs->Service();
  using Call = std::function<base::Result<>(const CallContext&)>;
  std::vector<std::pair<std::string, Call>> methods = {
      {"Content", [&](const CallContext& c) { return status(s.Content(c)); }},
      {"SetContent", [&](const CallContext& c) { return s.SetContent(c, "x"); }},
      {"State", [&](const CallContext& c) { return status(s.State(c)); }},
      {"Save", [&](const CallContext& c) { return s.Save(c); }},
      {"SaveAs", [&](const CallContext& c) { return s.SaveAs(c); }},
      {"Duplicate", [&](const CallContext& c) { return s.Duplicate(c); }},
      {"Rename", [&](const CallContext& c) { return s.Rename(c); }},
      {"MoveTo", [&](const CallContext& c) { return s.MoveTo(c); }},
      {"Revert", [&](const CallContext& c) { return s.Revert(c); }},
  };
  std::vector<std::pair<std::string, pageCall>> callers = {
      {"no window", pageCall(nullptr)},
      {"no document", pageCall(std::make_shared<fakeWindow>())},
      {"another kind", pageCall(sketch->Window())},
  };
  for (auto& [who, ctx] : callers) {
    for (auto& [name, call] : methods) {
      auto r = call(ctx);
      ASSERT_FALSE(r) << name << " from " << who;
      EXPECT_TRUE(base::Is(r.error(), ErrNoDocumentOfKind)) << name << " from " << who;
      EXPECT_EQ(r.error().Message(), "vexo: the window shows no document of this kind");
    }
  }
  EXPECT_EQ(sketch->Content(), "");
  EXPECT_THAT(k.docs->List(), SizeIs(0));
  EXPECT_TRUE(k.host.panels.empty());
  EXPECT_TRUE(k.host.questions.empty());
}

TEST_F(DocumentServiceTest, SettingTheSavedContentLeavesADocumentOfAnEqualKindClean) {
  DocumentsOptions<std::string> o;
  o.Equal = [](const std::string& x, const std::string& y) { return x == y; };
  textKind k(dir, o);
  auto d = open(k, "a.vellumor", "saved");
  auto s = k.docs->Service();
  pageCall page(d->Window());
  ASSERT_TRUE(s.SetContent(page, "saved"));
  EXPECT_FALSE(s.State(page)->Edited);
  ASSERT_TRUE(s.SetContent(page, "changed"));
  EXPECT_TRUE(s.State(page)->Edited);
}

// The file flows run as the menu commands do: a save writes the file, a dismissed panel is a
// cancellation, and a duplicate is a new document in a window of its own.
TEST_F(DocumentServiceTest, TheFileFlowsActOnTheCallersDocument) {
  textKind k(dir);
  auto d = open(k, "a.vellumor", "v0");
  auto s = k.docs->Service();
  pageCall page(d->Window());
  ASSERT_TRUE(s.SetContent(page, "v1"));
  ASSERT_TRUE(s.Save(page));
  EXPECT_EQ(Read(P("a.vellumor")), "v1");
  EXPECT_FALSE(d->IsEdited());

  auto r = s.SaveAs(page);  // the scripted panel answers nothing: dismissed
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrCanceled));
  EXPECT_THAT(k.host.panels, SizeIs(1));

  ASSERT_TRUE(s.Duplicate(page));
  k.host.Drain();
  auto all = k.docs->List();
  ASSERT_THAT(all, SizeIs(2));
  auto copy = all[0] == d ? all[1] : all[0];
  EXPECT_EQ(copy->Content(), "v1");
  EXPECT_NE(copy->Window(), d->Window());
  EXPECT_EQ(s.State(pageCall(copy->Window()))->Name, "a copy");
}

}  // namespace
}  // namespace vexo::document

namespace vexo::document {
namespace {

// An autosave that comes due while the registry ends, the clock driven from another thread
// across the end: the registry stops every document's timer and waits for its writes before
// its kinds go, so no write runs after them. The document, still held by its page, keeps its
// content.
TEST_F(DocumentServiceTest, AnAutosaveDueAcrossTheRegistrysEndDoesNotRun) {
  testing::fakeHost host(P("userData"));
  auto reg = std::make_unique<Registry>(host);
  DocumentsOptions<std::string> o;
  o.Types = {{"Vellumor Note", {"vellumor"}}};
  o.Read = [](std::string_view d) -> base::Result<std::string> { return std::string(d); };
  o.Write = [](Writer& w, const std::string& s) { return w.Write(s); };
  o.Window = [&](const std::shared_ptr<Document<std::string>>&) {
    auto w = std::make_shared<fakeWindow>();
    host.windows.push_back(w);
    return w;
  };
  std::optional<Documents<std::string>> docs(NewDocuments(*reg, o));
  ASSERT_TRUE(base::WriteFileAtomic(P("a.vellumor"), "v0"));
  auto d = docs->Open(P("a.vellumor")).value();
  host.Drain();
  d->Set("mine");

  std::atomic<bool> ending{false}, ended{false};
  std::thread clock([&] {
    while (!ending) std::this_thread::yield();
    // Short of the autosave's delay while the registry ends, then well past it.
    for (int i = 0; i < 100 && !ended; i++) host.clock.Advance(std::chrono::milliseconds(10));
    while (!ended) std::this_thread::yield();
    host.clock.Advance(std::chrono::hours(1));
  });
  ending = true;
  docs.reset();
  reg.reset();
  ended = true;
  clock.join();
  EXPECT_EQ(Read(P("a.vellumor")), "v0");
  EXPECT_EQ(d->Content(), "mine");
}

}  // namespace
}  // namespace vexo::document
