// Printing a page to PDF, content rules handed to the content-blocking component, and clearing
// a session's site data.
#include <cmath>
#include <mutex>

#include "vexo/loop/loop.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/page.h"

namespace vexo::window {

using namespace detail;

// The size is taken only as a pair: a width of 8 with a height of 0 gives the full letter size,
// not 8 by the letter height.
platform::PDFOptions pdfOptions(const PDFOptions& o) {
  platform::PDFOptions p{.Landscape = o.Landscape, .Background = o.Background};
  // NaN compares false, so it takes the default too.
  bool sized = o.PageSize.Width > 0 && o.PageSize.Height > 0 && std::isfinite(o.PageSize.Width) &&
               std::isfinite(o.PageSize.Height);
  p.PageWidth = sized ? o.PageSize.Width : kLetterWidth;
  p.PageHeight = sized ? o.PageSize.Height : kLetterHeight;
  // Margins default as a set. Given ones pass through unchanged, so a margin of 0 stays 0.
  Margins m = o.Margins.value_or(Margins{kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin});
  p.MarginTop = m.Top;
  p.MarginRight = m.Right;
  p.MarginBottom = m.Bottom;
  p.MarginLeft = m.Left;
  return p;
}

// Blocks the caller until the engine delivers the document or an error.
base::Result<std::string> Page::PrintToPDF(const PDFOptions& options) {
  auto w = w_.lock();
  if (!w) return base::Fail(base::NewError("vexo: window has been destroyed"));
  if (Of(*w).content) {
    return base::Fail(base::NewError("vexo: the window shows Content, not a web page"));
  }
  platform::PDFOptions p = pdfOptions(options);
  // Shared with the callback, which runs after the lambda below has returned.
  auto ch = std::make_shared<loop::ResultChannel<base::Result<std::string>>>();
  auto* loop = &Loop();
  // Tells whether the native window was still there. Without it, a window destroyed meanwhile
  // would leave Await waiting for a result nobody delivers.
  bool asked = false;
  loop->OnMain([&] {
    auto n = Of(*w).native;
    if (!n) return;
    asked = true;
    n->PrintToPDF(p, [ch, loop](base::Result<std::string> r) { loop->Deliver(*ch, std::move(r)); });
  });
  if (!asked) return base::Fail(base::NewError("vexo: window has been destroyed"));
  return loop->Await(*ch);
}

namespace {
struct applierSlot {
  std::mutex mu;
  ContentRulesApplier fn;
};
applierSlot& applier() {
  static applierSlot s;
  return s;
}
}  // namespace

void SetContentRulesApplier(ContentRulesApplier fn) {
  std::lock_guard lock(applier().mu);
  applier().fn = std::move(fn);
}

namespace detail {
void applyContentRules(Window& w, const std::vector<std::shared_ptr<ContentRules>>& rules) {
  ContentRulesApplier fn;
  {
    // The function is copied under the lock and called outside it, so an applier may itself call
    // SetContentRulesApplier without deadlock.
    std::lock_guard lock(applier().mu);
    fn = applier().fn;
  }
  auto n = Of(w).native;
  if (fn && n) fn(*n, rules);
}
}  // namespace detail

void Page::SetContentRules(const std::vector<std::shared_ptr<ContentRules>>& rules) {
  auto w = w_.lock();
  // Returns silently, unlike PrintToPDF, since there is no result to carry an error.
  if (!w || Of(*w).content) return;
  Loop().OnMain([&] { applyContentRules(*w, rules); });
}

// For a default session the store stays null. The others are attached for the duration of the
// call.
base::Result<> Session::ClearData(platform::SiteData kinds) {
  std::shared_ptr<platform::DataStore> ds;
  bool named = !Name.empty() || Ephemeral;
  if (named) {
    // A named session keeps its data between runs, so one never attached still has a store.
    auto made = attachSession(*this);
    if (!made) return base::Fail(made.error());
    ds = *made;
  }
  auto ch = std::make_shared<loop::ResultChannel<base::Result<>>>();
  auto* loop = &Loop();
  loop->OnMain([&] {
    loop->Backend().App().ClearBrowsingData(ds, kinds, [ch, loop](base::Result<> r) {
      loop->Deliver(*ch, std::move(r));
    });
  });
  auto r = loop->Await(*ch);
  // Balances the attach above, also when clearing failed, and only after the wait, so the session
  // stays attached while the engine works.
  if (named) detachSession(*this);
  return r;
}

}  // namespace vexo::window
