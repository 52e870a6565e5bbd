// The find bar and the go-to-line bar: the frames the editor builds over its text, the
// handles their content works through, and the default content. Sections: handles; frames;
// default content.
#include "vexo/ui/editor/bars.h"

#include "vexo/base/utf8.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/controls.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/internal.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/theme.h"

namespace vexo::editor {

// --- Handles ------------------------------------------------------------------------------

std::string& FindBar::Query() { return ed.find.query; }
// These accessors return references into the editor's find state, so a field or switch bound to
// one writes straight into it. They start no search; buildFindBar updates the finder again once
// the content has run.
std::string& FindBar::Replacement() { return ed.find.replace; }
bool& FindBar::CaseSensitive() { return ed.find.caseSens; }
bool& FindBar::WholeWord() { return ed.find.wholeWord; }
bool& FindBar::Regexp() { return ed.find.regex; }
bool& FindBar::InSelection() { return ed.find.inSelection; }
// The wish for the replace row and the right to it are kept apart: a read-only editor hides the
// row but leaves find.replacing set, so the row comes back when editing is allowed again.
bool FindBar::Replacing() const { return ed.find.replacing && CanReplace(); }
void FindBar::SetReplacing(bool on) { ed.find.replacing = on; }
bool FindBar::CanReplace() const { return !ed.view.readOnly; }

// The count can be partial, because the search stops when its frame budget is spent. With 5
// matches listed and one chosen past them, the result is {6, 5}.
std::pair<int64_t, int64_t> FindBar::Matches() {
  // A count for the bar: searching after an edit goes on in the next frames.
  ed.find.search(ed, finder::kFrameBudgetNs);
  const auto n = static_cast<int64_t>(ed.find.matches.size());
  // The match selected past a list still being built counts as the one after it.
  if (ed.find.chosen) return {n + 1, n};
  // Comes after the test of chosen, so that a match chosen while the list is still empty gives {1,
  // 0} and not "no matches".
  if (n == 0) return {0, -1};
  // The clamp keeps the index inside a list that has become shorter: current 11 with 11 matches
  // gives 10.
  return {n, std::min(ed.find.current, n - 1)};
}

std::string FindBar::Status() const { return ed.find.status(ed.texts); }
std::optional<base::Error> FindBar::Err() const { return ed.find.err; }
void FindBar::Next() { ed.find.step(ed, 1); }
void FindBar::Previous() { ed.find.step(ed, -1); }
void FindBar::SelectAll() { ed.find.selectAll(ed); }
void FindBar::Replace() { ed.find.replaceOne(ed); }
void FindBar::ReplaceAll() { ed.find.replaceAll(ed); }

void FindBar::Close() { ed.closeFind(); }

ui::Element FindBar::QueryInput(ui::Element field) {
  finder& f = ed.find;
  if (f.focusQuery) {
    // The request is spent once. Left set, it would take the focus and select the whole query
    // again in each build, and typing would overwrite what was just typed.
    f.focusQuery = false;
    // The selection is counted in runes, not bytes: a query of one two-byte letter ends at 1.
    field.Focus().SetTextSelection(0, base::RuneCount(f.query));
  }
  // A single-line field submits on a plain or shifted Enter only; Alt+Enter comes as the
  // field's own chord. The chords are asked for in every build to stay registered.
  bool all = field.Shortcut(platform::ModAlt, platform::Key::Enter);
  bool escape = field.Shortcut(0, platform::Key::Escape);
  if (field.Submitted()) {
    platform::Modifiers m = c.Modifiers();
    if (m & platform::ModShift) {
      Previous();
    } else if (m & platform::ModAlt) {
      SelectAll();
    } else {
      Next();
    }
  } else if (all) {
    SelectAll();
  } else if (escape) {
    Close();
  }
  return field;
}

ui::Element FindBar::ReplacementInput(ui::Element field) {
  platform::Modifiers primary = isMac() ? platform::ModSuper : platform::ModCtrl;
  bool all = field.Shortcut(primary, platform::Key::Enter);
  bool escape = field.Shortcut(0, platform::Key::Escape);
  // The primary modifier is tested before the plain submit; the other way round, a submit with
  // Ctrl held would replace a single match. Both chords are read above the branches, so each build
  // asks for them.
  if (all || (field.Submitted() && (c.Modifiers() & primary))) {
    ReplaceAll();
  } else if (field.Submitted()) {
    Replace();
  } else if (escape) {
    Close();
  }
  return field;
}

std::string& GoToLineBar::Text() { return ed.goTo.text; }
Pos GoToLineBar::Cursor() const { return posOf(ed.view.text, ed.primary().head); }
int64_t GoToLineBar::LineCount() const { return ed.view.text.LineCount(); }

std::pair<Pos, bool> GoToLineBar::Target() const {
  auto [line, col, ok] = ed.goTo.target(ed);
  return {Pos{line, col}, ok};
}

// Without a valid target nothing changes and the bar stays open with its text, ready to be
// corrected.
void GoToLineBar::Go() {
  auto [p, ok] = Target();
  if (!ok) return;
  int64_t at = offsetOf(ed.view.text, p);
  // Clears the flag directly instead of calling Close, which would put the scroll back to where
  // the bar opened.
  ed.goTo.open = false;
  // Both ends are the same offset, so this replaces all selections with one bare caret.
  ed.setSels({{at, at, -1, ed.nextID++}}, revealCentre);
  ed.refocus = true;
}

void GoToLineBar::Close() { ed.closeGoTo(); }

ui::Element GoToLineBar::Input(ui::Element field) {
  if (ed.goTo.focus) {
    ed.goTo.focus = false;
    field.Focus();
  }
  bool escape = field.Shortcut(0, platform::Key::Escape);
  if (field.Submitted()) {
    Go();
  } else if (escape) {
    Close();
  }
  return field;
}

// --- Frames -------------------------------------------------------------------------------

void editor::buildFindBar(ui::Context& c) {
  // Brings the finder up to date first, so the content reads current matches and status.
  find.update(*this);
  const ui::Theme& th = c.Theme();
  c.Key("code find");
  ui::Element frame = ui::Box(c)
                          .Absolute()
                          .Top(th.Space(1))
                          .Right(th.Space(4))
                          .Role(ui::RoleToolbar)
                          .Label(texts.Find())
                          .Cursor(detail::kArrowCursor)
                          .HandleInput(detail::shield);
  // The handle lives on this call's stack, so content that keeps a reference to it past the build
  // is left with a dangling one.
  FindBar bar{c, *this};
  (o.renderFindBar ? o.renderFindBar : DefaultFindBar)(c, frame, bar);
  // The content may have changed the query or a switch. Updating again makes that count in this
  // build and lets the step keys below work on the new matches.
  find.update(*this);
  // Asked for outside the content, so F3 works even with a host's bar that builds nothing.
  if (c.Shortcut(0, platform::KeyF(3))) {
    find.step(*this, 1);
  } else if (c.Shortcut(platform::ModShift, platform::KeyF(3))) {
    find.step(*this, -1);
  }
  if (isMac()) {
    if (c.Shortcut(platform::ModSuper, platform::KeyLetter('G'))) {
      find.step(*this, 1);
    } else if (c.Shortcut(platform::ModSuper | platform::ModShift, platform::KeyLetter('G'))) {
      find.step(*this, -1);
    }
  }
}

void editor::buildGoToLine(ui::Context& c) {
  const ui::Theme& th = c.Theme();
  c.Key("code go to line");
  // The row spans the full width just to centre the frame. PassThrough leaves the text on both
  // sides of the frame reachable, while the frame itself carries the input shield.
  ui::Row(c)
      .Absolute()
      .Top(th.Space(1))
      .Left(0)
      .Right(0)
      .Justify(ui::AlignCenter)
      .PassThrough()
      .Children([&] {
        ui::Element frame = ui::Box(c)
                                .Role(ui::RoleDialog)
                                .Label(texts.GoToLine())
                                .Cursor(detail::kArrowCursor)
                                .HandleInput(detail::shield);
        GoToLineBar bar{c, *this};
        (o.renderGoToLine ? o.renderGoToLine : DefaultGoToLine)(c, frame, bar);
      });
  // The content may have closed the bar in this very build; a preview then would move the scroll
  // away from where Go or Close left it.
  if (goTo.open) previewGoTo();
}

void editor::previewGoTo() {
  auto [line, col, ok] = goTo.target(*this);
  // The last previewed line is remembered, so the view moves once per new line and the user can
  // scroll away in between. A change of column alone does not move it.
  if (!ok || line == goTo.preview) return;
  goTo.preview = line;
  if (auto [rc, has] = caretRect(offsetOf(view.text, Pos{line, col})); has) {
    setScrollShared(rc.Y - (viewH - view.lineHeight) * 0.5);
  }
}

// --- Default content ----------------------------------------------------------------------

namespace {

float barFontSize(const ui::Theme& th) { return th.Rem(1); }

// The card a bar's frame becomes.
ui::Element barCard(ui::Element e, const ui::Theme& th) {
  return e.Background(th.Surface)
      .Border(1, th.Border)
      .Radius(th.Radius)
      .Shadow(0, 2, 8, 0, ui::Color{0, 0, 0, 46});
}

// The label is also the element's key, so two fields in one row need different labels. The field
// edits value in place.
ui::Element barField(ui::Context& c, std::string& value, std::string label, float width) {
  const ui::Theme& th = c.Theme();
  c.Key(label);
  return ui::TextInputBase(c, value)
      .Width(width)
      .Placeholder(label)
      .Label(label)
      .PaddingY(th.Space(1))
      .PaddingX(th.Space(2))
      .Background(th.Background)
      .Border(1, th.Border)
      .Radius(th.Radius - 2)
      .FontSize(barFontSize(th) - 1);
}

// The padding, radius, label, tooltip and glyph that switches and icon buttons share.
ui::Element barButtonLook(ui::Context& c, ui::Element e, std::string_view glyph, const std::string& label) {
  const ui::Theme& th = c.Theme();
  e.PaddingY(th.Space(0.5)).PaddingX(th.Space(1.5)).Radius(th.Radius - 2).Label(label).Tooltip(label).KeepFocus();
  e.Children([&] { ui::Text(c, glyph).FontSize(barFontSize(th) - 1); });
  return e;
}

void barSwitch(ui::Context& c, bool& flag, std::string_view glyph, const std::string& label) {
  const ui::Theme& th = c.Theme();
  c.Key(label);
  ui::Element e = ui::ToggleBase(c, flag);
  // The flag is read after ToggleBase has received it by reference, so a flip made in that call
  // shows in the same build.
  if (flag) e.Background(th.Accent.Alpha(0.2f)).TextColor(th.Accent);
  barButtonLook(c, e, glyph, label);
}

bool barIcon(ui::Context& c, std::string_view glyph, const std::string& label) {
  c.Key(label);
  return barButtonLook(c, ui::ButtonBase(c), glyph, label).Clicked();
}

}  // namespace

// The build order is also the Tab order: from the query field, four switches and four buttons come
// before the replacement field, nine Tabs in all.
void DefaultFindBar(ui::Context& c, ui::Element frame, FindBar& bar) {
  const ui::Theme& th = c.Theme();
  const l10n::Messages& m = bar.ed.texts;
  barCard(frame, th).Gap(th.Space(1)).Padding(th.Space(1.5));
  auto row = [&](const char* key) {
    c.Key(key);
    return ui::Row(c).Gap(th.Space(1)).AlignItems(ui::AlignCenter);
  };
  frame.Children([&] {
    row("find").Children([&] {
      bar.QueryInput(barField(c, bar.Query(), m.Find(), th.Space(50)));
      barSwitch(c, bar.CaseSensitive(), "Aa", m.MatchCase());
      barSwitch(c, bar.WholeWord(), "ab", m.MatchWholeWord());
      barSwitch(c, bar.Regexp(), ".*", m.UseRegularExpression());
      barSwitch(c, bar.InSelection(), "[ ]", m.FindInSelection());
      // Equal-width digits and a minimum width keep the buttons after the status from shifting as
      // the count changes.
      ui::Text(c, bar.Status())
          .FontSize(barFontSize(th) - 2)
          .TextColor(th.TextMuted)
          .FontFeatures("tnum")
          .MinWidth(th.Space(16))
          .Role(ui::RoleStatus);
      if (barIcon(c, "↑", m.PreviousMatch())) bar.Previous();
      if (barIcon(c, "↓", m.NextMatch())) bar.Next();
      // In a read-only editor the button is not built at all, which also takes one stop out of the
      // Tab order.
      if (bar.CanReplace() && barIcon(c, "⇄", m.Replace())) bar.SetReplacing(!bar.Replacing());
      if (barIcon(c, "✕", m.Close())) bar.Close();
    });
    // Tested after the first row has run, so a click on the replace switch shows or hides this row
    // in the same build.
    if (!bar.Replacing()) return;
    row("replace").Children([&] {
      bar.ReplacementInput(barField(c, bar.Replacement(), m.Replace(), th.Space(50)));
      auto button = [&](const std::string& label) {
        // The replacement field in this row already uses the plain Replace label as its key; the
        // prefix keeps the button's key apart from it.
        c.Key("button " + label);
        return ui::Button(c, label)
            .PaddingY(th.Space(0.5))
            .PaddingX(th.Space(2))
            .FontSize(barFontSize(th) - 1)
            .Clicked();
      };
      if (button(m.Replace())) bar.Replace();
      if (button(m.ReplaceAll())) bar.ReplaceAll();
    });
  });
}

void DefaultGoToLine(ui::Context& c, ui::Element frame, GoToLineBar& bar) {
  const ui::Theme& th = c.Theme();
  const l10n::Messages& m = bar.ed.texts;
  barCard(frame.Row(), th)
      .Gap(th.Space(2))
      .AlignItems(ui::AlignCenter)
      .PaddingY(th.Space(1.5))
      .PaddingX(th.Space(2));
  int64_t lines = bar.LineCount();
  Pos at = bar.Cursor();
  frame.Children([&] {
    ui::Element field = barField(c, bar.Text(), m.GoToLine(), th.Space(60));
    // Overrides the placeholder set by barField with the valid range of lines; the label stays as
    // it was.
    field.Placeholder(m.LineRange(lines));
    bar.Input(field);
    ui::Text(c, m.CurrentLine(at.Line + 1, lines, at.Col + 1))
        .FontSize(barFontSize(th) - 2)
        .TextColor(th.TextMuted);
  });
}

}  // namespace vexo::editor
