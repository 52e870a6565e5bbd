/*
 * Drives printing, content rules and site-data clearing through a headless back end and checks
 * what reaches the platform layer. Each test builds a Fixture and runs its body inside Run. The
 * headless objects are scripted through function members such as PDFResult and ClearData, which
 * must be set before the call they answer, and setting one to null makes the feature report
 * ErrUnsupported. What was asked is then read back from recorded values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "vexo/content/content.h"
#include "vexo/internal/headless/services.h"
#include "vexo/internal/webview2/printing.h"
#include "vexo/window/page.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

using testing::Fixture;

// Attaching does nothing. Having some Content at all is enough to make the window refuse page
// printing.
struct blankContent final : content::Content {
  void AttachContent(std::shared_ptr<surface::Conn>) override {}
};

TEST(PrintingTest, DefaultsReachTheEngine) {
  struct Case {
    std::string name;
    PDFOptions in;
    double width, height, top, right, bottom, left;
  };
  std::vector<Case> cases = {
      {"nothing given: US Letter, 0.4 inch", {}, 8.5, 11, 0.4, 0.4, 0.4, 0.4},
      {"one side zero: both become Letter", {.PageSize = {8.27, 0}}, 8.5, 11, 0.4, 0.4, 0.4, 0.4},
      {"a negative side", {.PageSize = {-1, 11.69}}, 8.5, 11, 0.4, 0.4, 0.4, 0.4},
      {"not a number", {.PageSize = {std::nan(""), 11.69}}, 8.5, 11, 0.4, 0.4, 0.4, 0.4},
      {"A4 with margins of zero kept", {.PageSize = {8.27, 11.69}, .Margins = Margins{}}, 8.27, 11.69, 0, 0, 0, 0},
      {"margins in their own order",
       {.PageSize = {5, 7}, .Landscape = true, .Margins = Margins{1, 2, 3, 4}, .Background = true},
       5, 7, 1, 2, 3, 4},
  };
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto n = f.Native(w);
    n->PDFResult = [](const platform::PDFOptions&) -> base::Result<std::string> { return "%PDF-1.7"; };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto pdf = w->Page()->PrintToPDF(c.in);
      ASSERT_TRUE(pdf) << pdf.error().Message();
      EXPECT_EQ(*pdf, "%PDF-1.7");
      // The call just made is the newest entry, so the cases can share one window without clearing
      // the record.
      const auto& p = n->Printed.back();
      // Exact equality on doubles holds only while the sizes pass through without unit conversion.
      EXPECT_EQ(p.PageWidth, c.width);
      EXPECT_EQ(p.PageHeight, c.height);
      EXPECT_EQ(p.MarginTop, c.top);
      EXPECT_EQ(p.MarginRight, c.right);
      EXPECT_EQ(p.MarginBottom, c.bottom);
      EXPECT_EQ(p.MarginLeft, c.left);
      EXPECT_EQ(p.Landscape, c.in.Landscape);
      EXPECT_EQ(p.Background, c.in.Background);
    }
    // The defaults as DevTools parameters.
    auto params = webview2::printToPDFParams(window::pdfOptions({}));
    ASSERT_TRUE(params);
    EXPECT_EQ(*params,
              R"({"landscape":false,"displayHeaderFooter":false,"printBackground":false,"paperWidth":8.5,)"
              R"("paperHeight":11,"marginTop":0.4,"marginBottom":0.4,"marginLeft":0.4,"marginRight":0.4,)"
              R"("preferCSSPageSize":false})");

    // The engine's errors reach the caller unchanged; from another thread too.
    n->PDFResult = [](const platform::PDFOptions&) -> base::Result<std::string> {
      return base::Fail(base::NewError("vexo: PrintToPdfStream failed (HRESULT 0x80004005)"));
    };
    base::Result<std::string> off;
    std::atomic<bool> finished = false;
    // The print needs the UI loop, so this thread keeps stepping it until finished is set. Joining
    // first would leave the worker waiting for a loop that nobody runs.
    std::thread t([&] {
      off = w->Page()->PrintToPDF();
      finished = true;
    });
    while (!finished) f.backend->Step();
    t.join();
    ASSERT_FALSE(off);
    EXPECT_EQ(off.error().Message(), "vexo: PrintToPdfStream failed (HRESULT 0x80004005)");
    n->PDFResult = nullptr;
    EXPECT_TRUE(base::Is(w->Page()->PrintToPDF().error(), platform::ErrUnsupported()));

    auto native = NewWindow({.Hidden = true, .Content = std::make_shared<blankContent>()});
    Page pg(native);
    EXPECT_EQ(pg.PrintToPDF().error().Message(), "vexo: the window shows Content, not a web page");
    // The page is fetched before Destroy so that the pointer outlives the window. Printing must
    // then return an error.
    auto gone = w->Page();
    w->Destroy();
    EXPECT_EQ(gone->PrintToPDF().error().Message(), "vexo: window has been destroyed");
  });
}

TEST(PrintingTest, ContentRulesGoToTheComponentOrNowhere) {
  Fixture f;
  f.Run([&] {
    auto rules = std::make_shared<ContentRules>(ContentRules{.id = "ads", .list = std::string("compiled")});
    EXPECT_EQ(rules->ID(), "ads");
    // No component: nothing happens and nothing fails.
    auto w = NewWindow({.Hidden = true, .Page = {.ContentRules = {rules}}});
    w->Page()->SetContentRules({rules});
    std::string err;
    // The callback has to run before the call returns, because err is checked right after it.
    f.backend->App().CompileContentRules("ads", "[]", "", [&](const base::Result<std::any>& r) {
      err = r ? "" : r.error().Message();
    });
    EXPECT_EQ(err, "not supported on this platform");

    std::vector<std::string> applied;
    // Records one entry per rule as id@URL, so both the number of rules and the moment they were
    // applied can be checked.
    SetContentRulesApplier([&](platform::Page& p, const std::vector<std::shared_ptr<ContentRules>>& list) {
      for (const auto& r : list) applied.push_back(r->ID() + "@" + p.URL());
    });
    auto w2 = NewWindow({.URL = "about:blank", .Hidden = true, .Page = {.ContentRules = {rules}}});
    EXPECT_EQ(applied, std::vector<std::string>{"ads@"});  // before the first load
    // Duplicates are passed on as given: one entry from creating w2 plus two from this call makes
    // three.
    w2->Page()->SetContentRules({rules, rules});
    EXPECT_EQ(applied.size(), 3u);
    auto w3 = NewWindow({.Hidden = true});  // no rules: the applier is not asked
    EXPECT_EQ(applied.size(), 3u);
    // The applier is not part of the fixture and captures a local vector by reference, so it must
    // be removed before that vector goes.
    SetContentRulesApplier(nullptr);
  });
}

TEST(PrintingTest, ClearingSiteData) {
  Fixture f;
  f.Run([&] {
    auto& app = f.backend->HeadlessApp();
    std::vector<std::pair<bool, uint32_t>> asked;  // (a store of its own, bits)
    // Fails only when the bits equal 0x10 exactly. 0x8000001F contains that bit too but succeeds.
    app.ClearData = [&](std::shared_ptr<platform::DataStore> ds, platform::SiteData k) -> base::Result<> {
      asked.push_back({ds != nullptr, k.Bits});
      if (k.Bits == 0x10) return base::Fail(base::NewError("vexo: clearing browsing data needs a newer WebView2 Runtime"));
      return {};
    };
    // A session without a name passes a null store, which is recorded as false.
    Session def;
    EXPECT_TRUE(def.ClearData({0x3}));
    // The bits must arrive unmasked, the highest one included.
    EXPECT_TRUE(def.ClearData({0x8000001F}));
    EXPECT_EQ(def.ClearData({0x10}).error().Message(),
              "vexo: clearing browsing data needs a newer WebView2 Runtime");
    EXPECT_EQ(asked, (std::vector<std::pair<bool, uint32_t>>{{false, 0x3}, {false, 0x8000001F}, {false, 0x10}}));
    // A named session clears its own store, even one no page has opened yet: the headless back
    // end cannot make stores, and says so.
    Session named{.Name = "work"};
    EXPECT_TRUE(base::Is(named.ClearData({0x1}).error(), platform::ErrUnsupported()));
    // Still three: the named session failed before the hook was asked.
    EXPECT_EQ(asked.size(), 3u);
    app.ClearData = nullptr;
    EXPECT_TRUE(base::Is(def.ClearData({0x1}).error(), platform::ErrUnsupported()));
  });
}

}  // namespace
}  // namespace vexo::window
