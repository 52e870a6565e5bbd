// The full-screen view of a Markdown or diagram card: reading, editing its source with Live
// View beside it, the formatting toolbar, the view's keys and pictures added to the text.
//
// Index: opening and closing · writing the text back · the view · pages and Live View · the
// bar buttons and toolbar · keys and pictures
#include <algorithm>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/base/strings.h"
#include "vexo/transfer/data.h"
#include "vexo/ui/api.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/icon.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::platform::KeyLetter;
using vexo::ui::Context;
using vexo::ui::Element;

namespace {

// Runs the full-screen view of one Markdown or diagram card, with its state in md. openTextFull
// sets md.id, editTextFull copies the card's text into an editor buffer, and syncTextFull carries
// buffer changes back to the node. textFullView draws either the reading page or the source with
// an animated preview beside it, then the toolbar and bar buttons. Toolbar clicks, shortcuts and
// added pictures meet in applyMarkdown, which edits the buffer and syncs at once. Ending an edit
// must come before md.id is cleared, since the last write finds its node by that ID.
bool textFullKind(const doc::Node& n) {
  return n.Kind == doc::Kind::Markdown || n.Kind == doc::Kind::Diagram;
}

}  // namespace

// ---- opening and closing ----

bool App::openTextFull(const doc::ID& id, const doc::Kind& kind) {
  const doc::Node* n = ed->Node(id);
  if (!n || n->Kind != kind) return false;
  // Opening the card that is already open succeeds and leaves a running edit alone.
  if (md.id == id) return true;
  // Has to run before md.id changes: it writes the former card's pending text back under the old
  // ID. With nothing open the ID is empty and the selection stays as it is.
  closeTextFull();
  stopEditing();
  md.id = id;
  ed->Select({id});
  return true;
}

void App::openDiagramFull(const doc::ID& id) {
  if (openTextFull(id, doc::Kind::Diagram)) editTextFull();
}

void App::closeTextFull() {
  doc::ID id = md.id;
  // Comes first because the final sync needs md.id and md.ed, which are both gone afterwards.
  endTextFullEdit();
  // The two Live View choices carry over to the next card, while the scroll positions, theme and
  // diagram state start afresh.
  bool live = md.live, diagramLiveOff = md.diagramLiveOff;
  md.id = {};
  md.version = 0;
  md.refocus = false;
  md.theme.reset();
  md.dark = false;
  md.chrome = 0;
  md.src.X = md.src.Y = md.view.X = md.view.Y = 0;
  md.srcWas = md.viewWas = md.barH = 0;
  md.diagram.reset();
  md.live = live;
  md.diagramLiveOff = diagramLiveOff;
  // The card may have left the document by now, which is one of the reasons textFullView closes
  // the view.
  if (!id.empty() && ed->Node(id)) ed->Select({id});
}

bool App::mdEditing() const { return mdOpen() && md.editing; }

void App::editTextFull() {
  const doc::Node* n = ed->Node(md.id);
  // Returning during an edit keeps the buffer and its caret, so insertMarkdownPictures can call
  // this without asking first.
  if (!n || md.editing) return;
  ed->StartEditing(md.id);
  auto st = std::make_unique<vexo::editor::State>();
  st->Buffer = vexo::editor::NewBuffer(n->Text);
  st->SoftWrap = true;
  st->FitContent = true;
  st->NoIndentGuides = true;
  st->NoScrollPastEnd = true;
  st->NoFolding = true;
  st->NoActiveLine = true;
  bool diagram = n->Kind == doc::Kind::Diagram;
  st->Buffer->SetLanguage(vexo::editor::LanguageNamed(diagram ? "mermaid" : "markdown"));
  st->Label = diagram ? "Diagram" : "Markdown";
  st->Placeholder = diagram ? "Mermaid…" : "Markdown…";
  // Taken after the buffer is set up, so the first syncTextFull sees no change and writes nothing.
  md.version = st->Buffer->Version();
  md.ed = std::move(st);
  md.editing = true;
  md.refocus = true;
}

void App::endTextFullEdit() {
  if (!md.editing) return;
  // The last chance to save: the buffer leaves md.ed just below, and syncTextFull does nothing
  // without it.
  if (const doc::Node* n = ed->Node(md.id)) syncTextFull(*n);
  md.editing = false;
  // Moved aside and not destroyed, so the editor state outlives this call. md.ed is null from here
  // on, which syncTextFull, textFullSource and applyMarkdown each test.
  md.retired = std::move(md.ed);
  md.retiredBuilds = 0;
  md.chrome = 0;
  // The last frame drawn may have hidden the window buttons, so leaving the edit shows them again.
  hideMarkdownWindowButtons(false);
  ed->StopEditing();
}

// ---- writing the text back ----

void App::syncTextFull(const doc::Node& n) {
  if (!md.ed || !md.ed->Buffer) return;
  uint64_t v = md.ed->Buffer->Version();
  // Comparing versions is cheap and spares building the whole string on frames without an edit.
  if (v == md.version) return;
  md.version = v;
  std::string text = md.ed->Buffer->String();
  // The version can move while the text ends up equal, as when a letter is typed and deleted
  // again; the node is then left alone. The version is already recorded, so the same text is not
  // compared again next frame.
  if (text == n.Text) return;
  md.chrome = 1;
  ed->SetText(n.ID, text);
}

// ---- the view ----

std::shared_ptr<vexo::ui::markdown::Theme> App::mdFullTheme(Context& c) {
  const vexo::ui::Theme& u = c.Theme();
  // The theme is kept between frames and built again when Dark flips or after closeTextFull has
  // dropped it.
  if (md.theme && md.dark == u.Dark) return md.theme;
  cards::markdownTheme m = cards::defaultMarkdownTheme(u);
  // Full-view text is 15% larger than the interface's: a size of 14 gives 16.1. An unset size
  // counts as 14.
  m.FontSize = 1.15f * (u.FontSize > 0 ? u.FontSize : 14);
  cards::styleMarkdown(m, u);
  md.theme = std::make_shared<vexo::ui::markdown::Theme>(cards::markdownViewTheme(m));
  md.dark = u.Dark;
  return md.theme;
}

void App::textFullView(Context& c) {
  const doc::Node* found = ed->Node(md.id);
  if (!found || !textFullKind(*found)) {
    closeTextFull();
    return;
  }
  const doc::Node& n = *found;
  const vexo::ui::Theme& u = c.Theme();
  float top = float(fullTop(c));
  std::shared_ptr<vexo::ui::markdown::Theme> th = mdFullTheme(c);
  bool diagram = n.Kind == doc::Kind::Diagram;
  // Diagrams store that the preview is off and Markdown stores that it is on, so both are turned
  // into one flag here.
  bool live = diagram ? !md.diagramLiveOff : md.live;
  // Shared by the reading page and the live pane, so both show the card in the same way.
  auto content = [&](float width) {
    if (diagram) {
      cards::diagramFullPreview(c, md.diagram, n, width);
    } else {
      mdRead(c, n, *th, width);
    }
  };
  bool toolbar = md.editing && !diagram && !preferences().MarkdownToolbarHidden;
  // Pages start below the toolbar. md.barH is what mdToolbar measured on an earlier frame; while
  // it is still 0 the text starts at the bar's lower edge, and the measurement asks for another
  // frame.
  float inset = toolbar ? top + md.barH : top;
  c.Key("md-full");
  Element root = vexo::ui::Box(c).Fill().Background(u.Background).Label(n.Text);
  root.Children([&] {
    if (!md.editing) {
      Element page = mdPage(c, "md-read", md.view, content, inset);
      if (page.DoubleClicked()) editTextFull();
      return;
    }
    c.Key("md-row");
    Element row = vexo::ui::Box(c).Row().Fill().AlignItems(vexo::ui::AlignStretch);
    float rowW = row.Bounds().W;
    row.Children([&] {
      float target = live ? 1.f : 0.f;
      // p is the share of the live pane on show, from 0 to 1. Still skips the spring and jumps to
      // the end value, so one frame shows the final layout.
      float p =
          Still ? target : row.Spring("live", target, {.Duration = std::chrono::milliseconds(380)});
      // Keeps a spring that overshoots from giving a negative growth or an opacity above 1.
      p = std::clamp(p, 0.f, 1.f);
      c.Key("md-source-pane");
      // The two growth factors add up to 2. At p = 0 the source has the whole row, at 0.5 it has
      // 1.5 parts of 2, and at 1 both panes are equal.
      vexo::ui::Box(c).Grow(2 - p).Basis(0).MinWidth(0).Children([&] {
        mdPage(
            c, "md-source", md.src, [&](float) { textFullSource(c, n, *th); }, inset);
      });
      // A closed live pane is not built at all, which saves laying out the preview while it can't
      // be seen.
      if (p <= 0.001f) return;
      c.Key("md-divider");
      vexo::ui::Box(c).Width(1).Background(u.Border).Opacity(p);
      c.Key("md-live-pane");
      vexo::ui::Box(c)
          .Grow(p)
          .Basis(0)
          .MinWidth(0)
          .Clip()
          .Background(u.Text.Alpha(u.Text.A / 255.f * 0.02f))
          .Opacity(p)
          .Children([&] {
            // During the slide the preview already has its final width, and the pane clips it. A
            // row of 1001 gives 500, so the text keeps its line breaks and does not wrap anew on
            // each step. A row not yet measured gives a negative half, and the content then fills
            // the pane.
            float half = (rowW - 1) / 2;
            Element inner = vexo::ui::Box(c).Absolute().Top(0).Bottom(0).Left(0);
            if (half > 0 && p < 0.999f) {
              inner.Width(half);
            } else {
              inner.Right(0);
            }
            inner.Children([&] { mdPage(c, "md-live", md.view, content, inset); });
          });
    });
    // Runs after both pages are built. Diagrams are left out: their source and picture scroll
    // independently.
    if (live && !diagram) syncLiveScroll();
  });
  bool hidden = markdownControlsHidden(c, root, diagram, top);
  hideMarkdownWindowButtons(hidden);
  // Called even when hidden, before the return below, so the toolbar's height stays measured and
  // the text does not jump when the controls go.
  if (toolbar) mdToolbar(c, top, hidden);
  if (hidden) return;
  c.Key("md-bar");
  vexo::ui::Box(c).Absolute().Top(0).Left(0).Right(0).Height(top).Children([&] {
    c.Key("md-back");
    Element back = vexo::ui::Box(c)
                       .Absolute()
                       .Left(12)
                       .Top(0)
                       .Bottom(0)
                       .Justify(vexo::ui::AlignCenter)
                       .Label(locale::tr(c, "Back"))
                       .Children([&] {
                         if (auto svg = chrome::icon("chevron-left"))
                           vexo::ui::Icon(c, svg).FontSize(16).TextColor(u.Text);
                       });
    if (back.Clicked()) closeTextFull();
    textFullBarButtons(c, diagram, live, top);
  });
}

// ---- pages and Live View ----

Element App::mdPage(Context& c, const std::string& key, vexo::ui::ScrollState& st,
                    const std::function<void(float)>& content, float top) {
  c.Key(key);
  Element page = vexo::ui::ScrollBoth(c).Fill().TrackScroll(&st).ScrollbarInsets(top, 0, 0, 0);
  float w = page.Bounds().W;
  // The column is at most 740 wide and leaves 24 on either side: a page of 1000 gives 740, one of
  // 600 gives 552. Before the first layout the width is 0 and 740 stands in.
  float col = w - 48 <= 0 ? 740 : std::min(740.f, w - 48);
  page.Children([&] {
    vexo::ui::Box(c)
        .Column()
        .Padding(top + 24, 24, 96, 24)
        .AlignItems(vexo::ui::AlignCenter)
        .Children([&] { vexo::ui::Box(c).Column().Width(col).Children([&] { content(col); }); });
  });
  return page;
}

void App::syncLiveScroll() {
  auto follow = [](const vexo::ui::ScrollState& from, vexo::ui::ScrollState& to) {
    // Carries the scrolled fraction over, not the distance. At 200 of 800 the fraction is 0.25, so
    // a pane with a range of 400 goes to 100. A source pane with nothing to scroll counts as being
    // at the top.
    float f = from.MaxY > 0 ? std::clamp(from.Y / from.MaxY, 0.f, 1.f) : 0.f;
    to.Y = f * to.MaxY;
  };
  // If both panes moved since the last call, the source wins.
  if (md.src.Y != md.srcWas) {
    follow(md.src, md.view);
  } else if (md.view.Y != md.viewWas) {
    follow(md.view, md.src);
  }
  // Recorded after the follower was moved. Otherwise its new position would look like a scroll of
  // its own on the next call and drive the first pane back.
  md.srcWas = md.src.Y;
  md.viewWas = md.view.Y;
}

void App::mdRead(Context& c, const doc::Node& n, const vexo::ui::markdown::Theme& th, float width) {
  // Text of nothing but white space would draw an empty page, so it gets the hint too.
  if (vexo::base::TrimSpace(n.Text).empty()) {
    vexo::ui::Text(c, locale::tr(c, "Nothing written yet."))
        .FontSize(th.FontSize)
        .TextColor(c.Theme().TextMuted);
    return;
  }
  // The page's scroll state: the reader builds only the blocks near what the page shows.
  vexo::ui::markdown::Options* o = mdOptions(c, "full:" + std::string(n.ID.str()), n, th, width);
  o->Scroll = &md.view;
  vexo::ui::markdown::View(c, n.Text, o);
}

void App::textFullSource(Context& c, const doc::Node& n, const vexo::ui::markdown::Theme& th) {
  if (!md.ed) return;
  vexo::editor::State& st = *md.ed;
  bool diagram = n.Kind == doc::Kind::Diagram;
  // Line numbers stay off until the preferences carry the choice.
  st.LineNumbers = vexo::editor::LineNumbersOff;
  st.Font.Size = 0.92f * th.FontSize;
  st.LineHeight = diagram ? 0 : (1.65f * th.FontSize) / (0.92f * th.FontSize);
  if (!diagram) {
    // The second argument goes unused: dropped pictures are inserted at the editor's selection,
    // through applyMarkdown.
    st.OnDropFiles = [this](const std::vector<std::string>& paths, int64_t) {
      insertMarkdownPictures(cards::readPictureFiles(paths));
    };
  }
  c.Key("md-full-editor");
  vexo::editor::View(c, st).Bind(md.focus);
  // A request for one frame, set when an edit starts, by the Live View button and by
  // applyMarkdown. It is served after View has bound the focus handle and then cleared, so focus
  // is not pulled back on later frames.
  if (md.refocus) {
    md.refocus = false;
    md.focus.Focus(c);
  }
  // Placed after View, so a change made while the editor is built reaches the node in the same
  // frame.
  syncTextFull(n);
}

// ---- the bar buttons and toolbar ----

void App::textFullBarButtons(Context& c, bool diagram, bool live, float barH) {
  const vexo::ui::Theme& u = c.Theme();
  vexo::ui::TitleBar tb = c.TitleBar();
  // Buttons are 28 high at most and shrink in a low bar: with tb.Top at 0, a bar of 34 gives 24.
  float s = std::min(28.f, barH - tb.Top - 10);
  c.Key("md-bar-buttons");
  vexo::ui::Box(c)
      .Row()
      .Absolute()
      .Top((barH - tb.Top - s) / 2 + tb.Top)
      .Right(12 + tb.Right)
      .Gap(8)
      .AlignItems(vexo::ui::AlignCenter)
      .Children([&] {
        if (md.editing) {
          c.Key("md-live");
          Element b = vexo::ui::Box(c)
                          .Row()
                          .Height(s)
                          .Padding(0, 12, 0, 10)
                          .Radius(s / 2)
                          .Gap(6)
                          .AlignItems(vexo::ui::AlignCenter)
                          .Label(locale::tr(c, "Live View"))
                          .Tooltip(locale::tr(
                              c, diagram ? "Live View: preview the diagram beside its source"
                                         : "Live View: the Markdown beside what it reads as"))
                          .Border(1, live ? u.Accent.Alpha(0.5f) : u.Border)
                          .Selected(live);
          vexo::ui::Color fg = live ? u.Accent : u.Text;
          if (live)
            b.Background(u.Accent.Alpha(0.16f));
          else if (b.Hovered() || b.Pressed())
            b.Background(u.Text.Alpha(0.08f));
          b.Children([&] {
            if (auto svg = chrome::icon("columns-2"))
              vexo::ui::Icon(c, svg).FontSize(14).TextColor(fg);
            vexo::ui::Text(c, locale::tr(c, "Live View"))
                .FontSize(chrome::textSize(c, 13))
                .FontWeight(500)
                .NoWrap()
                .TextColor(fg);
          });
          if (b.Clicked()) {
            if (diagram) {
              // live is the state before the click. Storing it as the off flag, or its opposite as
              // the on flag, turns the pane over in both cases.
              md.diagramLiveOff = live;
            } else {
              md.live = !live;
            }
            // The click may have taken the focus from the source, so the next textFullSource gives
            // it back.
            md.refocus = true;
          }
        }
        c.Key("md-edit");
        std::string label = locale::tr(c, md.editing ? "Done" : "Edit");
        Element b = vexo::ui::Box(c)
                        .Row()
                        .Height(s)
                        .Padding(0, 14, 0, 14)
                        .Radius(s / 2)
                        .AlignItems(vexo::ui::AlignCenter)
                        .Label(label)
                        .Tooltip(locale::tr(c, md.editing ? "Done (Esc)"
                                               : diagram  ? "Edit Mermaid (Return)"
                                                          : "Edit Markdown (Return)"))
                        .Border(1, u.Border);
        if (b.Hovered() || b.Pressed()) b.Background(u.Text.Alpha(0.08f));
        b.Children([&] {
          vexo::ui::Text(c, label).FontSize(chrome::textSize(c, 13)).FontWeight(600).NoWrap().TextColor(
              md.editing ? u.Accent : u.Text);
        });
        if (b.Clicked()) {
          if (md.editing) {
            endTextFullEdit();
          } else {
            editTextFull();
          }
        }
      });
}

namespace {

using mdCommand = std::function<cards::mdEdit(std::string_view, int64_t, int64_t)>;

// tip holds the untranslated text; mdToolButton translates it when drawing, so the table need not
// be rebuilt for another language.
struct toolEntry {
  std::string_view icon, tip;
  mdCommand cmd;
};

// The command keeps a view of kind, not a copy, so the characters must live as long as the
// command. Those in toolGroups last for the whole run.
mdCommand linesCmd(std::string_view kind) {
  return
      [kind](std::string_view t, int64_t s, int64_t e) { return cards::setLines(t, s, e, kind); };
}
// m goes on both sides of the selection by way of wrapInline and is held as a view, so pass a
// literal or other lasting text.
mdCommand inlineCmd(std::string_view m) {
  return [m](std::string_view t, int64_t s, int64_t e) { return cards::wrapInline(t, s, e, m); };
}

// Built on the first call and never changed after, so mdToolbar may hold a pointer to a command
// past its loops.
const std::vector<std::vector<toolEntry>>& toolGroups() {
  static const std::vector<std::vector<toolEntry>> groups = {
      {{"heading-1", locale::trNoop("Heading 1"), linesCmd(cards::lineKind::H1)},
       {"heading-2", locale::trNoop("Heading 2"), linesCmd(cards::lineKind::H2)},
       {"heading-3", locale::trNoop("Heading 3"), linesCmd(cards::lineKind::H3)}},
      {{"bold", locale::trNoop("Bold (⌘B)"), inlineCmd("**")},
       {"italic", locale::trNoop("Italic (⌘I)"), inlineCmd("*")},
       {"strikethrough", locale::trNoop("Strikethrough"), inlineCmd("~~")},
       {"code", locale::trNoop("Code"), inlineCmd("`")},
       {"link", locale::trNoop("Link (⌘K)"), cards::mdLink}},
      {{"text-quote", locale::trNoop("Quote"), linesCmd(cards::lineKind::Quote)},
       {"list", locale::trNoop("Bulleted List"), linesCmd(cards::lineKind::Bullet)},
       {"list-ordered", locale::trNoop("Numbered List"), linesCmd(cards::lineKind::Ordered)},
       {"list-todo", locale::trNoop("To-Do List"), linesCmd(cards::lineKind::Task)}},
      {{"square-code", locale::trNoop("Code Block"), cards::codeFence},
       {"table", locale::trNoop("Table"),
        [](std::string_view t, int64_t s, int64_t) { return cards::mdTable(t, s); }}},
  };
  return groups;
}

// One toolbar button; true when clicked this frame.
bool mdToolButton(Context& c, std::string_view icon, std::string_view tip) {
  const vexo::ui::Theme& u = c.Theme();
  std::string text = locale::tr(c, tip);
  c.Key("md-tool:" + std::string(icon));
  Element b = vexo::ui::Box(c)
                  .Width(30)
                  .Height(28)
                  .Radius(8)
                  .Justify(vexo::ui::AlignCenter)
                  .AlignItems(vexo::ui::AlignCenter)
                  .Label(text)
                  .Tooltip(text);
  if (b.Pressed()) {
    b.Background(u.Text.Alpha(0.16f));
  } else if (b.Hovered()) {
    b.Background(u.Text.Alpha(0.08f));
  }
  b.Children([&] {
    if (auto svg = chrome::icon(icon)) vexo::ui::Icon(c, svg).FontSize(16).TextColor(u.Text);
  });
  return b.Clicked();
}

}  // namespace

// While the controls are hidden the toolbar keeps its place, unseen and out of reach.
void App::mdToolbar(Context& c, float top, bool hidden) {
  const vexo::ui::Theme& u = c.Theme();
  c.Key("md-toolbar");
  Element outer = vexo::ui::Box(c)
                      .Row()
                      .Absolute()
                      .Top(top)
                      .Left(0)
                      .Right(0)
                      .Justify(vexo::ui::AlignCenter)
                      .Padding(4, 12, 8, 12)
                      .PassThrough();
  if (hidden) outer.Invisible();
  // The buttons wrap in a narrow window, so the height is measured and not assumed. textFullView
  // has already used the old value this frame, hence the request for another. A height of 0 means
  // no layout yet and is ignored.
  if (float h = outer.Bounds().H; h > 0 && h != md.barH) {
    md.barH = h;
    c.Invalidate();
  }
  // The click is only noted while the buttons are built; the command runs once the tree is
  // complete, so the text does not change halfway through.
  const mdCommand* clicked = nullptr;
  outer.Children([&] {
    auto divider = [&] {
      vexo::ui::Box(c).Width(1).Height(18).Margin(0, 4, 0, 4).Background(u.Border);
    };
    c.Key("md-tools");
    vexo::ui::Box(c)
        .Row()
        .Wrap()
        .Justify(vexo::ui::AlignCenter)
        .AlignItems(vexo::ui::AlignCenter)
        .Gap(2)
        .Padding(4, 6, 4, 6)
        .Radius(14)
        .Background(u.Surface)
        .Border(1, u.Border)
        .Label(locale::tr(c, "Formatting"))
        .Children([&] {
          bool first = true;
          for (const auto& group : toolGroups()) {
            if (!first) divider();
            first = false;
            for (const toolEntry& t : group) {
              if (mdToolButton(c, t.icon, t.tip)) clicked = &t.cmd;
            }
          }
          divider();
          // Choosing picture files needs the open dialog of the shell; dropping and pasting
          // pictures work meanwhile.
          (void)mdToolButton(c, "image", locale::trNoop("Picture… (or drop one)"));
        });
  });
  if (clicked) applyMarkdown(*clicked);
}

void App::applyMarkdown(const mdCommand& cmd) {
  if (!md.ed) return;
  vexo::editor::State& st = *md.ed;
  st.ensure();
  std::string text = st.Buffer->String();
  vexo::editor::Selection sel = st.Selection();
  int64_t len = static_cast<int64_t>(text.size());
  // A selection made backwards has its head before its anchor, so the ends are put in order and
  // held within the text. Anchor 9 and head 4 in a text of 6 bytes give 4 to 6.
  int64_t start = std::clamp(std::min(sel.Anchor, sel.Head), int64_t{0}, len);
  int64_t end = std::clamp(std::max(sel.Anchor, sel.Head), int64_t{0}, len);
  cards::mdEdit e = cmd(text, start, end);
  // Replaces just the range the command returned. The selection is set afterwards because its
  // offsets count in the new text.
  st.Buffer->Edit({{e.From, e.To, e.Text}});
  st.Select(e.Anchor, e.Head);
  md.refocus = true;
  // Writes back now and does not wait for the source to be drawn again.
  if (const doc::Node* n = ed->Node(md.id)) syncTextFull(*n);
}

// ---- keys and pictures ----

bool App::textFullKeys(Context& c) {
  using vexo::platform::Modifiers;
  constexpr Modifiers none = 0;
  auto key = [&](Modifiers m, Key k) { return c.Shortcut(m, k); };
  const doc::Node* n = ed->Node(md.id);
  bool markdown = n && n->Kind == doc::Kind::Markdown;
  if (md.editing) {
    // The first Escape ends the edit and a second one, handled below, closes the view.
    if (key(none, Key::Escape)) {
      endTextFullEdit();
    } else if (markdown && key(kPrimary, KeyLetter('B'))) {
      applyMarkdown(inlineCmd("**"));
    } else if (markdown && key(kPrimary, KeyLetter('I'))) {
      applyMarkdown(inlineCmd("*"));
    } else if (markdown && key(kPrimary, KeyLetter('K'))) {
      applyMarkdown(cards::mdLink);
    } else if (markdown && key(kPrimary, KeyLetter('V'))) {
      // Its own result is returned: false reports the key as not handled when there is no picture
      // to take.
      return pasteMarkdownPicture(c);
    } else {
      return false;
    }
    return true;
  }
  if (!primaryIsOpen() && key(none, Key::Escape)) {
    closeTextFull();
  } else if (key(none, Key::Enter) || key(none, KeyLetter('E'))) {
    editTextFull();
  } else if (key(kPrimary, KeyLetter('Z'))) {
    // Undo and redo of the canvas work while reading. During an edit these keys are not taken here
    // and the function returns false.
    ed->Undo();
  } else if (key(kPrimary | vexo::platform::ModShift, KeyLetter('Z'))) {
    ed->Redo();
  } else if (markdown && key(kPrimary, KeyLetter('V'))) {
    return pasteMarkdownPicture(c);
  } else {
    return false;
  }
  return true;
}

bool App::pasteMarkdownPicture(Context&) {
  const vexo::transfer::Format png{"image/png"};
  auto formats = services.ClipboardFormats();
  bool hasPNG = std::ranges::find(formats, png) != formats.end();
  bool hasText = std::ranges::find(formats, vexo::transfer::Format::Text) != formats.end();
  // While editing, a clipboard that offers both text and PNG is left to the ordinary text paste.
  // While reading, the PNG is enough.
  if (!hasPNG || (md.editing && hasText)) return false;
  auto bytes = services.ReadClipboardData({png}).Read(png);
  if (!bytes) return false;
  auto a = cards::newPictureAsset("Pasted picture.png", "image/png", *bytes);
  if (!a) return false;
  insertMarkdownPictures({*a});
  return true;
}

// The assets join the canvas inside the editing session, just before the text that links them
// is set: the change reported for that text carries them, so autosave writes both.
void App::insertMarkdownPictures(const std::vector<doc::Asset>& assets) {
  const doc::Node* n = ed->Node(md.id);
  if (assets.empty() || !n || n->Kind != doc::Kind::Markdown) return;
  // Starts an edit if the card was being read, since applyMarkdown needs a buffer.
  editTextFull();
  if (!md.ed) return;
  std::string block;
  for (const doc::Asset& a : assets) {
    // A blank line between pictures makes each a paragraph of its own.
    if (!block.empty()) block += "\n\n";
    block += cards::markdownImage(a);
  }
  for (const doc::Asset& a : assets) ed->Doc->Assets[a.ID] = std::make_shared<const doc::Asset>(a);
  // block is captured by reference, which holds because applyMarkdown runs the command before it
  // returns.
  applyMarkdown(
      [&](std::string_view t, int64_t s, int64_t e) { return cards::mdBlock(t, s, e, block); });
}

}  // namespace plenith::app
