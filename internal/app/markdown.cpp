// Markdown cards: the view options of each card and their pictures.
#include "internal/app/app.h"
#include "vexo/base/unicode.h"

namespace plenith::app {

vexo::ui::markdown::Options* App::mdOptions(vexo::ui::Context& c, const std::string& key,
                                            const doc::Node& n, const vexo::ui::markdown::Theme& th,
                                            double width) {
  std::unique_ptr<mdOptsEntry>& e = mdOpts[key];
  if (!e) {
    e = std::make_unique<mdOptsEntry>();
    e->opts.ShareSelection = true;
    e->opts.LoadImage = [images = mdImages](const std::string& url) { return images->load(url); };
  }
  e->theme = th;
  e->opts.Theme = &e->theme;
  e->opts.CodeBlock = [this, entry = e.get(), width](vexo::ui::Context& c,
                                                     vexo::ui::markdown::CodeBlockView& b) {
    // A closed Mermaid fence is a diagram; one still being typed stays code. A card's view
    // theme comes with its sizes zoomed already, so the card's zoom is kept beside it. The
    // view's width is in zoomed pixels and the diagram is drawn at the zoom, so it is laid out
    // unzoomed: it fits, and zooming reuses its layout.
    if (!b.Open && vexo::base::EqualFold(b.Language, "mermaid")) {
      double zoom = entry->zoom > 0 ? entry->zoom : entry->theme.Zoom > 0 ? entry->theme.Zoom : 1;
      cards::mermaid(c, fences, b.Code(), width / zoom, zoom);
      return;
    }
    b.Language = langLabel(b.Language);
    cards::codeBlock(c, entry->theme, b, copies.next());
  };
  bool coloured = n.Kind == doc::Kind::Text && !n.Color().empty();
  bindMath(e->opts, th.FontSize, width, coloured ? th.Text : vexo::ui::Color{});
  prepareImages(c, n.Text);
  return &e->opts;
}

void App::prepareImages(vexo::ui::Context& c, std::string_view text) {
  vexo::base::Clock::Time now(std::chrono::duration_cast<vexo::base::Clock::Duration>(c.Now()));
  vexo::base::Clock::Duration next =
      mdImages->prepare(text, *ed->Doc, pictures, now, Still || Preview);
  if (next > vexo::base::Clock::Duration{}) c.After(next);
}

}  // namespace plenith::app
