// Canvas covers: see covers.h.
#include "shell/covers.h"

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/library/previews.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/base/strings.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/markdown/theme.h"

namespace plenith {

namespace {

using vexo::ui::Context;

// The last frame of the tester, when it has the cover's size.
std::optional<vexo::image::RGBA> coverImage(vexo::ui::Tester& t) {
  vexo::ui::RGBAImage img = t.Image();
  // A frame of another size gives no cover, so callers can rely on the dimensions of what they
  // get.
  if (img.W != library::kCoverW || img.H != library::kCoverH) return std::nullopt;
  vexo::image::RGBA rgba{.Width = img.W, .Height = img.H};
  rgba.Pix.reserve(size_t(img.W * img.H * 4));
  for (int64_t y = 0; y < img.H; ++y) {
    // Rows in the source start Stride bytes apart, which may be more than the W * 4 bytes of
    // pixels. Copying row by row packs them, so a pixel of the result is at (y * Width + x) * 4.
    auto row = img.Pix.begin() + y * img.Stride;
    rgba.Pix.insert(rgba.Pix.end(), row, row + img.W * 4);
  }
  return rgba;
}

// The whole canvas view, fitted to its cards.
std::optional<vexo::image::RGBA> canvasCover(app::App& a, bool dark) {
  a.Editor().VW = double(library::kCoverW);
  a.Editor().VH = double(library::kCoverH);
  // Lenient about keys: a document's own IDs may repeat.
  vexo::ui::Tester t([&](Context& ctx) { a.View(ctx); }, library::kCoverW, library::kCoverH);
  t.SetDark(dark);
  for (int i = 0; i < 4; ++i) t.Frame();
  a.Editor().ZoomToFit();
  // At least six frames follow the fit, since i must reach 5 before the loop may stop, and at most
  // twelve, so a view that keeps asking for frames cannot hold up the cover.
  for (int i = 0; i < 12; ++i) {
    t.Frame();
    if (i >= 5 && !t.FramePending()) break;
  }
  return coverImage(t);
}

// The reading view's Markdown look, large enough to read on a card.
vexo::ui::markdown::Theme markdownCoverTheme(app::App& a, Context& c) {
  const vexo::ui::Theme& u = c.Theme();
  // A copy, so the changes below stay out of the theme the app hands out.
  vexo::ui::markdown::Theme th = *a.mdFullTheme(c);
  th.FontSize = 41;
  th.LineHeight = 1.3f;
  th.Text = u.Text.Mix(u.TextMuted, 0.23f);
  th.BlockSpacing = 0.59f;
  th.ItemSpacing = 0.18f;
  // The first heading level alone gets a new size; the loop below gives every level the same
  // spacing.
  th.Headings[0].Size = 1.54f;
  for (auto& h : th.Headings) {
    h.Top = 0.78f;
    h.Bottom = 0.32f;
  }
  return th;
}

void markdownCoverView(Context& c, app::App& a, const doc::Node& n) {
  const vexo::ui::Theme& u = c.Theme();
  vexo::ui::Color paper = markdownCoverPaper(u);
  // Text of nothing but white space counts as empty and gets the icon and words instead of a blank
  // sheet.
  if (vexo::base::TrimSpace(n.Text).empty()) {
    c.Key("markdown-cover-empty");
    vexo::ui::Box(c)
        .Column()
        .Fill()
        .Justify(vexo::ui::AlignCenter)
        .AlignItems(vexo::ui::AlignCenter)
        .Gap(14)
        .Background(paper)
        .Children([&] {
          if (auto svg = chrome::icon("file-text")) {
            vexo::ui::Icon(c, svg).FontSize(58).TextColor(u.TextMuted);
          }
          vexo::ui::Text(c, locale::tr(c, "Empty Markdown")).FontSize(34).TextColor(u.TextMuted);
        });
    return;
  }
  vexo::ui::markdown::Theme th = markdownCoverTheme(a, c);
  // The width left between the side margins: 600 - 2 * 38 = 524. It must agree with the Left and
  // Right of the column below.
  float inner = float(library::kCoverW) - 2 * kMarkdownCoverSide;
  c.Key("markdown-cover");
  vexo::ui::Box(c).Fill().Clip().Background(paper).Children([&] {
    c.Key("markdown-cover-content");
    vexo::ui::Element col = vexo::ui::Box(c)
                                .Column()
                                .Absolute()
                                .Top(kMarkdownCoverTop)
                                .Left(kMarkdownCoverSide)
                                .Right(kMarkdownCoverSide)
                                .Children([&] { a.mdRead(c, n, th, inner); });
    // Text that runs past the card fades out above its bottom edge.
    if (col.Bounds().H <= 598) return;
    c.Key("markdown-cover-fade");
    // The column starts at 36, so a height of 598 ends at 634 of 660 and needs no fade. For taller
    // text the gradient covers 565 to 648 and the foot the last 12 rows. Both use the paper's own
    // colour, so no seam shows, and both come after the column so that they lie over it.
    vexo::ui::Box(c).Absolute().Left(0).Right(0).Bottom(12).Height(83).Gradient(paper.Alpha(0),
                                                                                paper, 180);
    c.Key("markdown-cover-foot");
    vexo::ui::Box(c).Absolute().Left(0).Right(0).Bottom(0).Height(12).Background(paper);
  });
}

// The typeset text of a Markdown document's card, as its reading view shows it.
std::optional<vexo::image::RGBA> markdownCover(app::App& a, const doc::Node& node, bool dark) {
  // The cut is made on a copy, so the caller's document keeps its whole text.
  doc::Node n = node;
  n.Text = markdownCoverText(n.Text);
  vexo::ui::Tester t([&](Context& ctx) { markdownCoverView(ctx, a, n); }, library::kCoverW,
                     library::kCoverH);
  t.SetDark(dark);
  for (int i = 0; i < 4; ++i) t.Frame();
  return coverImage(t);
}

}  // namespace

std::string markdownCoverText(std::string_view text) {
  if (text.size() <= kMarkdownCoverBytes) return std::string(text);
  // Here text is longer than the limit, so text[n], the first byte to be dropped, exists. With
  // 6143 letters and then "é" (C3 A9), text[6144] is A9, a continuation byte; n steps back to
  // 6143, where C3 starts the character, and 6143 bytes remain.
  size_t n = kMarkdownCoverBytes;
  // A character that the cut falls inside goes with everything after it.
  while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

// The background, the fade and the foot of a cover must share this colour, and the tests measure
// ink against it.
vexo::ui::Color markdownCoverPaper(const vexo::ui::Theme& t) {
  return t.Background.Mix(t.Surface, 0.32f);
}

std::optional<vexo::image::RGBA> drawCover(const doc::Canvas& c, bool dark,
                                           const std::shared_ptr<const prefs::Preferences>& p) {
  doc::Presentation pres = c.Presentation();
  const doc::Node* md = pres.Kind == doc::Kind::Markdown ? c.Node(pres.Node) : nullptr;
  // A primary form that names a card the canvas does not hold gives no cover; it does not fall
  // back to the canvas view.
  if (pres.Kind == doc::Kind::Markdown && md == nullptr) return std::nullopt;
  // The app works on a canvas object of its own, while md still points into c, which has to stay
  // alive until the drawing is done.
  auto canvas = std::make_shared<doc::Canvas>(c.Snapshot());
  app::App a({}, canvas);
  a.Preview = true;
  // Set before anything is drawn, so the render reads this record and not the live one; a null p
  // means default preferences.
  a.fixedPrefs = p ? p : std::make_shared<const prefs::Preferences>();
  a.Still = true;
  std::optional<vexo::image::RGBA> out = md ? markdownCover(a, *md, dark) : canvasCover(a, dark);
  // The tester inside either cover function, whose view refers to a, is gone by now, and out holds
  // its own pixels, so closing the app leaves the picture intact.
  a.Close();
  return out;
}

}  // namespace plenith
