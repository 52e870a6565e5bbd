// Canvas search: the title bar's expanding search box, typing searches at once, stepping
// through the hits (wrapping at both ends) and bringing the shown hit into view.
//
// The operations act on the search in effect: the full reader's own while it is open, else the
// canvas's.
#include <algorithm>
#include <chrono>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/base/strings.h"
#include "vexo/ui/api.h"
#include "vexo/ui/form.h"
#include "vexo/ui/widgets.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::platform::KeyLetter;
using vexo::ui::Context;
using vexo::ui::Element;

namespace {

constexpr float kSearchOpenWidth = 240;

// Whitespace alone counts as blank, which is wider than the `query.empty()` tests in searchField
// and searchContent: three spaces are blank yet not empty.
bool blankQuery(const std::string& q) { return vexo::base::TrimSpace(q).empty(); }

}  // namespace

// Hands out a reference to one of two members, picked afresh at each call, so fetch it again after
// the reader opens or closes.
searchState& App::activeSearch() { return pdfFullOpen() ? pdf.full.search : search; }

bool App::searchFocused(Context& c) { return activeSearch().field.FocusWithin(c); }

void App::focusSearch() {
  searchState& s = activeSearch();
  s.open = true;
  s.focus = true;
  // Forgetting earlier focus keeps searchField from closing the box, still blank and not yet
  // focused, in the frame that opens it.
  s.had = false;
}

// Rebuilds the hits but leaves `at` alone, so the caller must set it: find goes to 0, findAgain
// looks for the hit shown before.
void App::collect() {
  searchState& s = activeSearch();
  s.hits.clear();
  if (cards::searchQuery(s.query).empty()) return;
  // A PDF open in the reader is what is searched while it is open.
  if (pdfFullOpen()) {
    // If the reader's card is not in the document, the search falls through to the canvas's cards.
    if (const doc::Node* n = ed->Doc->Node(pdf.full.id)) {
      std::string q = cards::searchQuery(s.query);
      auto card = std::make_shared<doc::Node>(*n);
      cards::findInPDF(s.hits, *card, {card}, q, pdfTexts);
      return;
    }
  }
  const auto& nodes = ed->Nodes();
  s.hits = cards::collectHits(nodes, s.query, searchLower, pdfTexts);
  // Records of cards gone or of another space go once they outnumber the cards.
  if (searchLower.size() > 2 * nodes.size() + 64) searchLower.keepOnly(nodes);
}

void App::find() {
  searchState& s = activeSearch();
  s.at = 0;
  collect();
  if (!s.hits.empty()) {
    const cards::hit& h = s.hits.front();
    reveal(h.id, h.page, h.at, h.n);
  }
}

void App::findAgain() {
  searchState& s = activeSearch();
  // This copy has to be taken before collect(), which clears the list that `at` points into.
  auto [shown, was] = shownHit();
  collect();
  s.at = 0;
  // The view stays still if a hit was being shown, even when that hit is gone and `at` falls back
  // to 0. If two new hits land ahead of the shown one, `at` moves from 0 to 2 and the counter
  // follows.
  if (was) {
    auto it = std::find(s.hits.begin(), s.hits.end(), shown);
    if (it != s.hits.end()) s.at = size_t(it - s.hits.begin());
    return;
  }
  if (!s.hits.empty()) {
    const cards::hit& h = s.hits.front();
    reveal(h.id, h.page, h.at, h.n);
  }
}

std::pair<cards::hit, bool> App::shownHit() {
  searchState& s = activeSearch();
  if (blankQuery(s.query) || s.at >= s.hits.size()) return {{}, false};
  return {s.hits[s.at], true};
}

void App::nextHit(int dir) {
  searchState& s = activeSearch();
  size_t n = s.hits.size();
  // Also keeps the remainder below from dividing by zero.
  if (n == 0) return;
  // Signed arithmetic is needed because a step back from 0 is negative: with 3 hits, (0 - 1) % 3
  // is -1, and adding 3 gives 2, the last hit.
  int64_t i = (int64_t(s.at) + dir) % int64_t(n);
  s.at = size_t(i < 0 ? i + int64_t(n) : i);
  const cards::hit& h = s.hits[s.at];
  reveal(h.id, h.page, h.at, h.n);
}

// Selects the card, turns it to the page and centres it. A negative page means the hit is not on a
// page; `at` and `count` matter only to the full reader's branch.
void App::reveal(const doc::ID& id, int64_t page, int64_t at, int64_t count) {
  double vw = ed->VW, vh = ed->VH;
  // Without a width the fit below would give a negative zoom.
  if (vw <= 0) return;
  if (pdfFullOpen() && id == pdf.full.id && page >= 0) {
    revealPDFHit(id, page, at, count);
    return;
  }
  if (ed->Node(id) == nullptr) return;
  if (page >= 0) ed->ShowPage(id, page);
  ed->Select({id});
  double z = ed->Cam().Z;
  if (z < 0.8) z = 1;
  editor::Box b = ed->Box(id);
  // The fit can only lower the zoom. It leaves 96 px free in each direction and 38 px for the bar:
  // a card 2000 wide in a view 1000 wide gets (1000 - 96) / 2000 = 0.452.
  if (b.W > 0 && b.H > 0) z = std::min({z, (vw - 96) / b.W, (vh - 38 - 96) / b.H});
  ed->SetCam({0, 0, z});
  // The zoom is read back so that the centring uses the value the editor really holds.
  double set = ed->Cam().Z;
  // A point lands on screen at (point + camera) * zoom, solved here for the card's centre. Adding
  // 38 to the height centres it below the bar: y = 369 in a view 700 high.
  ed->SetCam({vw / (2 * set) - (b.X + b.W / 2), (vh + 38) / (2 * set) - (b.Y + b.H / 2), set});
}

// ---- the box ----

void App::searchField(Context& c, float h) {
  const vexo::ui::Theme& t = c.Theme();
  searchState& s = search;
  bool within = s.field.FocusWithin(c);
  // While the palette is taking the focus, `had` keeps its value, so the loss of focus is judged
  // only afterwards.
  if (!palette.takingFocus()) {
    // Closes only on the change from focused to unfocused, and only when no real query would be
    // lost.
    if (s.had && !within && blankQuery(s.query)) s.open = false;
    s.had = within;
  }
  // Escape is claimed only when the field is empty; otherwise it stays free for the field itself.
  if (within && s.query.empty() && c.Shortcut(0, Key::Escape)) {
    s.open = false;
    s.field.CancelFocus(c);
    handle.Focus(c);
  }
  chrome::SearchPill pill =
      chrome::searchPill(c, t, within, s.open, h, kSearchOpenWidth, s.width, Still);
  Element box = pill.box;
  const float o = pill.open;
  box.Children([&] {
    chrome::searchPillRow(c, pill, h, kSearchOpenWidth).Gap(2).Children([&] {
      searchContent(c, t, h, o);
    });
    if (!s.open && chrome::searchPillOpener(c, t, s.width, h)) focusSearch();
  });
  searchKeys(c);
}

void App::searchContent(Context& c, const vexo::ui::Theme& t, float h, float o) {
  searchState& s = activeSearch();
  const bool inPDF = &s == &pdf.full.search;
  c.Key("search-field");
  Element f = chrome::pillSearchField(
      c, s.query, s.field, s.focus, locale::tr(c, inPDF ? "Search" : "Search the canvas"),
      locale::tr(c, "Search"), h);
  // Changed comes before Submitted: if both arrive in one frame, the new hits are collected before
  // the step is taken.
  if (f.Changed()) find();
  if (f.Submitted()) nextHit(+1);
  if (s.query.empty()) return;
  // Pages whose text could not be read are not searched: saying so keeps "no results" honest.
  const bool partial = inPDF && pdfSearchIncomplete();
  const std::string unsearched = locale::tr(c, "Some pages could not be searched");
  c.Key("search-count");
  vexo::ui::Row(c).AlignItems(vexo::ui::AlignCenter).Gap(2).Opacity(o).Children([&] {
    if (partial) {
      c.Key("search-unsearched");
      vexo::ui::Box(c).Label(unsearched).Tooltip(unsearched).Children([&] {
        if (auto svg = chrome::icon("circle-alert"))
          vexo::ui::Icon(c, svg).FontSize(12).TextColor(t.TextMuted);
      });
    }
    std::string count = s.hits.empty()
                            ? (partial ? unsearched : locale::tr(c, "No results"))
                            : locale::trf(c, "%d/%d", int64_t(s.at + 1), int64_t(s.hits.size()));
    c.Key("search-counter");
    vexo::ui::Text(c, count)
        .FontSize(chrome::textSize(c, 11))
        .TextColor(t.TextMuted)
        .NoWrap()
        .FontFeatures("tnum");
    searchStep(c, t, "search-prev", "chevron-up", locale::tr(c, "Previous Result"), -1);
    searchStep(c, t, "search-next", "chevron-down", locale::tr(c, "Next Result"), +1);
  });
}

void App::searchStep(Context& c, const vexo::ui::Theme& t, const vexo::ui::ElementKey& key,
                     std::string_view icon, const std::string& label, int dir) {
  c.Key(key);
  Element b = vexo::ui::ButtonBase(c).Size(20, 20).Radius(10).Center().Label(label).Tooltip(label);
  if (b.Pressed()) {
    b.Background(t.Text.Alpha(0.18f));
  } else if (b.Hovered()) {
    b.Background(t.Text.Alpha(0.09f));
  }
  b.Children([&] {
    if (auto svg = chrome::icon(icon)) vexo::ui::Icon(c, svg).FontSize(13).TextColor(t.TextMuted);
  });
  if (b.Clicked()) nextHit(dir);
}

void App::searchKeys(Context& c) {
  searchState& s = activeSearch();
  // Returning before any key is tested leaves the arrows and Ctrl+G unclaimed when there is
  // nothing to step through.
  if (!s.field.FocusWithin(c) || s.hits.empty()) return;
  auto key = [&](vexo::platform::Modifiers m, Key k) { return c.Shortcut(m, k); };
  if (key(0, Key::Down) || key(kPrimary, KeyLetter('G'))) {
    nextHit(+1);
  } else if (key(0, Key::Up) || key(kPrimary | vexo::platform::ModShift, KeyLetter('G'))) {
    nextHit(-1);
  }
}

}  // namespace plenith::app
