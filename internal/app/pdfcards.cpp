// PDF cards: the body of a card of kind "pdf" with its page bar and page-number field, and a
// card's PDF opened in the system's default application.
#include <algorithm>
#include <charconv>
#include <chrono>

#include "internal/app/app.h"
#include "internal/cards/mdpictures.h"
#include "internal/cards/pdfasset.h"
#include "internal/cards/pictures.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/fullbar.h"
#include "internal/chrome/textsize.h"
#include "internal/library/library.h"
#include "internal/locale/locale.h"
#include "vexo/base/file.h"
#include "vexo/base/strings.h"
#include "vexo/base/task.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/api.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/text_field.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::Element;
using vexo::platform::Key;

namespace {

// Draws a PDF card's page with its controls over it, and hands the card's bytes to another
// application through a temporary file. The bar's step buttons and its number field both end in
// ed->SetPage, which counts pages from 0, while the text on screen counts from 1. The field's
// state outlives a single build in a pageField, which lets pageNumber tell focus gained from focus
// lost. Opening outside checks and decodes in the caller, then writes the file in a task. The
// prefix below ties that writing to removeOldPDFFolders, which recognises the folders by it.
constexpr std::string_view kTempPrefix = "plenith-pdf-";

}  // namespace

void App::pdfBlock(Context& c, const doc::Node& n) {
  std::shared_ptr<pdfDoc> d = pdfOf(n.AssetID());
  const doc::ID id = n.ID;
  const double z = ed->Cam().Z;
  c.Key("pdf-page");
  vexo::ui::Box(c)
      .Absolute()
      .Top(0)
      .Left(0)
      .Right(0)
      .Bottom(0)
      .Clip()
      .Draw([this, id](vexo::ui::Painter& p, vexo::ui::Rect r) {
        // The callback keeps the ID and looks up the node and its record when it runs, so a card
        // removed since the build draws nothing.
        const doc::Node* node = pdfNode(id);
        if (!node) return;
        std::shared_ptr<pdfDoc> rec = pdfOf(node->AssetID());
        paintPDF(p, *node, *rec, r.X, r.Y, r.W, r.H);
      });
  if (d->err) {
    const bool engine = vexo::base::Is(*d->err, vexo::pdf::ErrNoEngine);
    c.Key("pdf-error");
    vexo::ui::Text(c, locale::tr(c, engine ? "No PDF engine: install Poppler (libpoppler-glib)"
                                           : "This PDF can't be opened"))
        .Absolute()
        .Top(8)
        .Left(8)
        .Right(8)
        .FontSize(float(11 * z))
        .TextColor(c.Theme().TextMuted);
    return;
  }
  // With neither an error nor a document, only the drawing layer stays and no controls are built.
  if (!d->doc) return;
  const double width = z * n.W;
  // Widths are tested as seen on screen: a card 300 wide gets the page bar at zoom 0.5 (150) but
  // not at 0.4 (120). The card must also be the one being read or the sole selection, so selecting
  // several cards does not bring up a bar on each.
  const bool shownAlone = pdf.reading == id || (ed->Sel.size() == 1 && ed->IsSelected(id));
  if (d->pages() > 1 && shownAlone && width >= 150) pageBar(c, c.Theme(), n, d->pages());
  if (pdf.reading != id && width >= 60 && (blockHover || ed->IsSelected(id))) {
    if (auto at = chrome::expandButtonRect(z, n.W, {})) {
      expandButton(c, id, at->W, locale::tr(c, "Open Full Screen"), [this, id] { openPDFFull(id); })
          .Top(at->Y)
          .Right(at->Y);
    }
  }
}

void App::pageBar(Context& c, const vexo::ui::Theme& t, const doc::Node& n, int64_t count) {
  vexo::ui::Handle& h = pdf.bars[n.ID];
  pdf.barsOn.push_back(h);
  const doc::ID id = n.ID;
  const int64_t page = n.Page();
  c.Key("page-bar-row");
  vexo::ui::Row(c)
      .Absolute()
      .Left(0)
      .Right(0)
      .Bottom(10)
      .Justify(vexo::ui::AlignCenter)
      .PassThrough()
      .Children([&] {
        c.Key("page-bar");
        Element bar = vexo::ui::Row(c)
                          .Bind(h)
                          .Height(28)
                          .Radius(14)
                          .Padding(0, 4)
                          .Gap(2)
                          .AlignItems(vexo::ui::AlignCenter)
                          .Border(1, t.Border)
                          .Label(locale::tr(c, "Pages"));
        chrome::glass(bar, t);
        bar.Children([&] {
          // With 5 pages, index 0 disables this button and index 4 disables the next one, since 4
          // < 4 fails.
          pageStep(c, t, "page-prev", "chevron-left", locale::tr(c, "Previous Page"), page > 0,
                   [this, id, page] { (void)ed->SetPage(id, page - 1); });
          // State and key both go by the card's ID, which keeps the fields of two cards apart.
          pageNumber(c, t, pageFields[id], "page:" + std::string(id.str()), page, count,
                     [this, id](int64_t p) { (void)ed->SetPage(id, p); }, 20);
          pageStep(c, t, "page-next", "chevron-right", locale::tr(c, "Next Page"),
                   page < count - 1, [this, id, page] { (void)ed->SetPage(id, page + 1); });
        });
      });
}

void App::pageStep(Context& c, const vexo::ui::Theme& t, const std::string& key,
                   std::string_view icon, const std::string& label, bool enabled,
                   std::function<void()> action) {
  c.Key(key);
  Element b = vexo::ui::ButtonBase(c)
                  .Label(label)
                  .Tooltip(label)
                  .Disabled(!enabled)
                  .Size(22, 22)
                  .Radius(11)
                  .Center();
  // Pressed is tested first because a pressed button is usually hovered too, and the stronger tint
  // has to win.
  if (enabled && b.Pressed()) {
    b.Background(t.Text.Alpha(0.18f));
  } else if (enabled && b.Hovered()) {
    b.Background(t.Text.Alpha(0.09f));
  }
  b.Children([&] {
    if (auto svg = chrome::icon(icon)) {
      vexo::ui::Icon(c, svg).FontSize(14).TextColor(enabled ? t.Text
                                                            : t.TextMuted.Alpha(0.5f));
    }
  });
  if (enabled && b.Clicked()) action();
}

// Turns typed text into a page index, pulling numbers outside the document to its nearest end.
// With 5 pages, "3" gives 2, "-4" gives 0 and "9" gives min(8, 4) = 4, while "2x" and blank text
// give nullopt.
std::optional<int64_t> pageTarget(std::string_view text, int64_t count) {
  // from_chars skips no leading space, and a trailing one would fail the test that the whole text
  // was read.
  std::string_view s = vexo::base::TrimSpace(text);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec == std::errc::invalid_argument || end != s.data() + s.size()) {
    return std::nullopt;
  }
  // A number past the range of 64 bits is still beyond the last page, or before the first.
  if (ec == std::errc::result_out_of_range) return s.front() == '-' ? 0 : count - 1;
  // Returning here first also keeps n - 1 below from overflowing at the lowest 64-bit value.
  if (n <= 1) return 0;
  return std::min(n - 1, std::max<int64_t>(count - 1, 0));
}

// Shows a button such as "3 / 12" until it is clicked, then a text field. In f, editing picks
// between the two, focus is a request to take the focus once, and focused is what the last build
// saw.
void App::pageNumber(Context& c, const vexo::ui::Theme& t, pageField& f, const std::string& key,
                     int64_t page, int64_t count, const std::function<void(int64_t)>& set,
                     float height) {
  const std::string label = locale::trf(c, "Page %d of %d", page + 1, count);
  const std::string tip = locale::tr(c, "Go to page");
  auto count12 = [&](std::string s, float pad) {
    vexo::ui::Text(c, std::move(s))
        .FontSize(chrome::textSize(c, 12))
        .TextColor(t.TextMuted)
        .FontFeatures("tnum")
        .NoWrap()
        .Padding(0, pad);
  };
  if (!f.editing) {
    // Cleared so that the next edit counts as newly focused and selects the whole number again.
    f.focused = false;
    c.Key(key + "-count");
    Element b = vexo::ui::ButtonBase(c)
                    .Label(label)
                    .Tooltip(tip)
                    .Height(height)
                    .Padding(0, 8)
                    .Radius(height / 2)
                    .Row()
                    .AlignItems(vexo::ui::AlignCenter);
    if (b.Pressed()) {
      b.Background(t.Text.Alpha(0.12f));
    } else if (b.Hovered()) {
      b.Background(t.Text.Alpha(0.07f));
    }
    b.Children([&] {
      c.Key("page");
      vexo::ui::Text(c, locale::trf(c, "%d", page + 1))
          .FontSize(chrome::textSize(c, 12))
          .FontWeight(600)
          .TextColor(t.Text)
          .FontFeatures("tnum")
          .NoWrap();
      c.Key("count");
      count12(locale::trf(c, " / %d", count), 0);
    });
    if (b.Clicked()) {
      // The button is already built in this pass, so the field appears only in the next one, which
      // Invalidate asks for.
      f.editing = f.focus = true;
      f.text = std::to_string(page + 1);
      c.Invalidate();
    }
    return;
  }
  // Until the field has the focus its text follows the page; afterwards the typed text must not be
  // overwritten.
  if (!f.focused) f.text = std::to_string(page + 1);
  c.Key(key);
  Element in = vexo::ui::TextInputBase(c, f.text)
                   .Label(label)
                   .Tooltip(tip)
                   .Width(chrome::textSize(c, 42))
                   .Height(height)
                   .FontSize(chrome::textSize(c, 12))
                   .Padding(0, 4)
                   .TextAlign(vexo::ui::AlignCenter)
                   .SingleLine()
                   .Bind(f.field);
  if (f.focus) {
    // Dropped at once, or each later build would pull the focus back to the field.
    f.focus = false;
    in.Focus();
  }
  const bool now = in.Focused() || in.FocusWithin(), before = f.focused;
  if (now && !before) in.SetTextSelection(0, vexo::base::RuneCount(f.text));
  // Focus lost to the palette does not count as leaving: f.focused keeps its old value, so the
  // edit and the typed text survive.
  const bool passing = palette.takingFocus();
  if (!passing) f.focused = now;
  if (now && in.Shortcut(0, Key::Escape)) {
    f.text = std::to_string(page + 1);
    f.focused = f.editing = false;
    handle.Focus(c);
    c.Invalidate();
  } else if (in.Submitted()) {
    // Text that is no number falls back to the current page, and a number too large shows the last
    // page after submitting.
    const int64_t target = pageTarget(f.text, count).value_or(page);
    set(target);
    f.text = std::to_string(target + 1);
    f.focused = f.editing = false;
    handle.Focus(c);
  } else if (before && !now && !passing) {
    // Leaving the field without submitting discards the typed number; set is not called.
    f.text = std::to_string(page + 1);
    f.editing = false;
    c.Invalidate();
  }
  // The full reader's bar shows the count apart.
  c.Key(key + "-total");
  count12(locale::trf(c, "/ %d", count), 2);
}

// Everything needed from the document is taken before the task starts, so the task holds only a
// weak host, a name and the decoded bytes. A host of another type, a missing asset or undecodable
// data ends the call silently.
void App::openPDFOutside(const doc::ID& id) {
  std::shared_ptr<Host> h = host.lock();
  auto* sh = dynamic_cast<shellHost*>(h.get());
  const doc::Node* n = pdfNode(id);
  if (!sh || !n) return;
  const doc::Asset* a = ed->Doc->Asset(n->AssetID());
  if (!a) return;
  auto bytes = cards::decodeDataURL(a->Src);
  if (!bytes) return;
  (void)vexo::base::Go([weak = host, name = pdfOutsideName(a->Name), bytes = std::move(*bytes)] {
    // Locked anew, since the host may have gone while the task waited; no folder is made then.
    std::shared_ptr<Host> h = weak.lock();
    auto* sh = dynamic_cast<shellHost*>(h.get());
    if (!sh) return;
    // A new folder for each opening lets the file keep its readable name without clashing with an
    // earlier copy.
    auto dir = vexo::base::MkdirTemp("", kTempPrefix);
    if (!dir) return;
    const std::string path = vexo::base::JoinPath(*dir, name);
    if (!vexo::base::CreateExclusive(path, bytes, 0600)) return;
    (void)sh->OpenPath(path);
  });
}

std::string pdfOutsideName(std::string_view assetName) {
  // Only the last element of the name counts, and only a name the file systems take.
  std::string file = cards::pdfFileName(cards::lastElement(assetName));
  // This counts on pdfFileName ending its result in ".pdf": those 4 characters are cut before
  // cleaning and put back after it. A name that cleanName refuses becomes "Document.pdf".
  auto clean = library::cleanName(std::string_view(file).substr(0, file.size() - 4));
  return (clean ? *clean : std::string("Document")) + ".pdf";
}

void removeOldPDFFolders(const std::string& tempDir,
                         std::chrono::sys_time<std::chrono::nanoseconds> now) {
  auto entries = vexo::base::ReadDirEntries(tempDir);
  if (!entries) return;
  for (const vexo::base::DirEntry& e : *entries) {
    // Links are passed over before anything is read or removed at their path.
    if (!e.Name.starts_with(kTempPrefix) || e.Kind == vexo::base::DirEntry::Type::Link) continue;
    const std::string path = vexo::base::JoinPath(tempDir, e.Name);
    auto info = vexo::base::Stat(path);
    // A folder 23 hours old stays, as its PDF may still be open elsewhere, and one of exactly 24
    // hours goes. A modification time in the future gives a negative age and also stays.
    if (!info || !info->IsDir || now - info->ModTime < std::chrono::hours(24)) continue;
    (void)vexo::base::RemoveAll(path);
  }
}

}  // namespace plenith::app
