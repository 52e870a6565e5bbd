/*
 * Turns the editor state into a UI element on each build and answers the element's callbacks. View
 * makes sure a buffer exists and passes it to editor::build, which first brings buffer, theme and
 * options up to date, then attaches the handlers, lays the text out, and last adds the popups and
 * advances the hover timers. Layout and popups read that synced state, so the order matters. The
 * callbacks hold a pointer to the controller, which must outlive their use. Work that has to go on
 * without input asks for another frame or a timed rebuild.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "vexo/internal/l10n/catalog_gen.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/editor/diffside.h"
#include "vexo/ui/editor/internal.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/menu.h"

// The editor as an element: View, the per-build work of the controller, the accessibility
// node, the context menu and file drops.

namespace vexo::editor {

namespace {

// Up to this length, 4'194'304, the accessibility value is the whole text; above it, a window of
// lines from the anchor line on.
constexpr int64_t kAccessWhole = int64_t{4} << 20;
constexpr int64_t kAccessLines = 200;
constexpr float kFitWidth = 600;
constexpr int64_t kFitBudgetNs = 1'000'000'000;

constexpr platform::Cursor kIBeam = 2;
constexpr std::chrono::nanoseconds kHoverRest{600'000'000}, kHoverHide{300'000'000};

// UTF-8 code points in s.
int64_t runes(std::string_view s) {
  // Continuation bytes have 10 as their top bits and aren't counted: é is C3 A9, and only C3 adds
  // one.
  int64_t n = 0;
  for (char c : s) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

// The label is a pointer to a member function, so the static tables hold no text and the wording
// is fetched when the menu is built. CmdNone marks a separator, which has no label.
struct menuEntry {
  std::string (l10n::Messages::*label)() const;
  Command command;
};

}  // namespace

namespace detail {

// Editors built in one frame of a window draw on one time budget. It starts over for another
// window or frame time, and also when the editor that came first asks again. The result can be
// zero or negative, so the caller must test it.
int64_t fitShare::left(const void* w, base::Clock::Time f, const void* e) {
  if (w != window || f != frame || e == first) {
    window = w;
    frame = f;
    first = e;
    spent = 0;
  }
  return kFitFrameNs - spent;
}

fitShare& fitShares() {
  static fitShare share;
  return share;
}

}  // namespace detail

ui::Element View(ui::Context& c, State& st) {
  if (!st.Buffer) st.Buffer = NewBuffer("");
  return st.controller().build(c, st.Buffer, st.options());
}

ui::Element editor::build(ui::Context& c, std::shared_ptr<Buffer> b, const options& opts) {
  texts.locale = c.Locale();
  frameNow = base::Clock::Time(c.Now());
  init(b, c.Theme(), opts);
  services = c.Services();
  // The callback holds a copy of services rather than this, so it doesn't depend on the editor's
  // lifetime; services must be set before it.
  b->watch(c.runtime(), [s = services] { s.Invalidate(); });
  sync();
  syncGitDiff();
  view.followHighlighter();

  ui::Element root = ui::Box(c).Direction(ui::LeftToRight).Focusable().FocusRing(false).Clip();
  // Focus is compared with the last build, so closing the completions and dropping a gesture
  // happen once, on the change.
  if (bool f = root.Focused(); f != focused) {
    focused = f;
    blinkStart = frameNow;
    if (!f) {
      complete.close();
      gesture.active = false;
    }
  }
  if (refocus) {
    refocus = false;
    root.Focus();
  }
  std::string label = o.label;
  if (label.empty()) {
    label = o.diffSide == 1 ? texts.NewText() : o.diffSide == 2 ? texts.OldText() : texts.CodeEditor();
  }
  root.Role(ui::RoleTextField).Label(std::move(label)).Access([this](platform::AccessNode& a) {
    accessibility(a);
  });
  if (!o.readOnly) {
    root.HandleTextInput(textInput()).InputMethod(!o.noInputMethod);
    // A composition still active when input methods are switched off is dropped, and its edit
    // group on the buffer is closed with it.
    if (o.noInputMethod && markedActive) {
      markedActive = false;
      marked.clear();
      b->endGroup();
    }
  }
  root.HandleInput([this](const ui::InputEvent& ev) { return input(ev); });
  root.Cursor(region == regionText ? kIBeam : detail::kArrowCursor);
  root.Draw([this](ui::Painter& p, ui::Rect rc) { paint(p, rc.X, rc.Y, rc.W, rc.H); });
  root.ContextMenu([this](ui::Menu& m) { menu(m); });

  float s = std::max(view.scale, 1.0f);
  // The height follows the content, so wraps are measured in slices of the shared budget. While
  // some are missing, another frame is requested and the height is the total known so far. Until r
  // has a width, 600 is used.
  if (o.fitContent) {
    layout(r.W > 0 ? r.W : kFitWidth, viewH, s);
    detail::fitShare& share = detail::fitShares();
    if (int64_t left = share.left(c.runtime(), frameNow, this); left > 0 && !view.heights.wraps.complete()) {
      base::Clock::Time t0 = view.clock->Now();
      view.measureWraps(0, std::min(left, kFitBudgetNs));
      share.spent += (view.clock->Now() - t0).count();
    }
    if (!view.heights.wraps.complete()) c.AnimationFrame();
    root.Height(static_cast<float>(view.heights.total()));
    scrollY = 0;
  } else if (r.W > 0) {
    layout(r.W, r.H, s);
    // A diff view keeps the scroll of its pair; a side's reveal scrolls both.
    if (!o.sharedScroll) restoreScroll();
    doReveal();
  }
  bool away = !root.Hovered() && !gesture.active && !scrollbar.active;
  if (pointerIn && away) {
    pointerIn = false;
    hoverLine = -1;
    hover.pending = false;
    hover.restOff = -1;
  }
  // A pointer at rest sends no events, so the build schedules itself: after 200 ms of rest it asks
  // to run again in 400 ms, when the 600 ms are full.
  if (hover.pending && pointerIn && !gesture.active) {
    auto elapsed = frameNow - hover.restAt;
    if (elapsed >= kHoverRest) {
      hover.pending = false;
      requestHover(hover.restOff);
      hover.byPointer = true;
    } else {
      c.After(kHoverRest - elapsed);
    }
  }
  dropFiles(root);
  root.Children([&] {
    // The anchors are made first, but the popups that hang on them come last, after the find and
    // go-to-line bars.
    ui::Element caret, hovered;
    if (complete.shown && !complete.filtered.empty()) caret = caretAnchor(c, "code caret", complete.at);
    if (hover.shown) hovered = caretAnchor(c, "code hover anchor", hover.start);
    if (auto* side = dynamic_cast<diffSide*>(o.decor)) side->buildBlocks(c, *this);
    if (find.open) buildFindBar(c);
    if (goTo.open) buildGoToLine(c);
    if (caret.Valid()) buildCompletions(c, caret);
    if (hovered.Valid()) buildHover(c, hovered);
  });
  if (hover.shown) {
    if (hover.over || hover.focused) {
      hover.hideAt = {};
    } else if (away && hover.byPointer && hover.hideAt == base::Clock::Time{}) {
      hover.hideAt = frameNow + kHoverHide;
    }
    if (hover.hideAt != base::Clock::Time{}) {
      if (auto left = hover.hideAt - frameNow; left.count() > 0) {
        c.After(left);
      } else {
        closeHover();
        c.Invalidate();
      }
    }
  }
  return root;
}

void editor::accessibility(platform::AccessNode& a) {
  a.States |= platform::AccessMultiLine;
  if (o.readOnly) a.States |= platform::AccessReadOnly;
  // Made when the tree is read, and once per text version: a reader that reads every frame
  // copies the kept value instead of flattening the text again.
  const rope::Text& t = view.text;
  // The anchor line is part of the key only for a text above the limit, so scrolling a smaller one
  // doesn't copy it again.
  accessKey key{view.buf.get(), view.version, t.Len() > kAccessWhole ? anchorLine : 0};
  if (!accessValue || !(key == accessFor)) {
    accessFor = key;
    if (t.Len() <= kAccessWhole) {
      accessValue = std::make_shared<const std::string>(t.String());
    } else {
      int64_t last = std::min(anchorLine + kAccessLines, t.LineCount() - 1);
      accessValue = std::make_shared<const std::string>(t.Slice(t.LineStart(anchorLine), t.LineEnd(last)));
    }
  }
  a.Value = *accessValue;
  // Selection offsets count from the start of the whole text and don't fit a window of it, so none
  // are given.
  if (t.Len() > kAccessWhole) return;
  const sel& p = primary();
  auto len = static_cast<int64_t>(accessValue->size());
  int64_t lo = std::clamp<int64_t>(p.start(), 0, len), hi = std::clamp<int64_t>(p.end(), 0, len);
  std::string_view v(*accessValue);
  // Bounds go from bytes to code points: in "éa" a caret at byte 2 is reported as 1.
  a.SelStart = runes(v.substr(0, static_cast<size_t>(lo)));
  a.SelEnd = a.SelStart + runes(v.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
  if (a.Placeholder.empty()) a.Placeholder = o.placeholder;
}

void editor::menu(ui::Menu& m) {
  namespace pf = platform;
  const pf::Modifiers ctrl = kPrimaryModifier;
  // An entry that runs its command when chosen.
  auto add = [this](ui::Menu& into, std::string label, Command c, bool disabled = false) {
    ui::MenuItem it = into.Item(std::move(label));
    if (disabled) it.Disabled(true);
    // The command runs while the menu is being built, in the pass where Chosen() is true; the item
    // is returned so that the caller can add a shortcut.
    if (it.Chosen()) run(c);
    return it;
  };
  auto item = [&](std::string label, Command c, bool disabled = false) {
    return add(m, std::move(label), c, disabled);
  };
  if (o.onDefinition) {
    item(texts.GoToDefinition(), CmdGoToDefinition).Shortcut(0, pf::Key::F12);
    m.Separator();
  }
  item(texts.Cut(), CmdCut, o.readOnly).Shortcut(ctrl, pf::KeyLetter('X'));
  item(texts.Copy(), CmdCopy).Shortcut(ctrl, pf::KeyLetter('C'));
  item(texts.Paste(), CmdPaste, o.readOnly).Shortcut(ctrl, pf::KeyLetter('V'));
  m.Separator();
  item(texts.SelectAll(), CmdSelectAll).Shortcut(ctrl, pf::KeyLetter('A'));
  if (!o.readOnly) item(texts.ToggleComment(), CmdToggleComment).Shortcut(ctrl, pf::Key::Slash);
  m.Submenu(texts.Selection(), [&](ui::Menu& sub) {
    auto subItem = [&](std::string label, Command c, bool disabled = false) {
      return add(sub, std::move(label), c, disabled);
    };
    subItem(texts.SelectNextOccurrence(), CmdSelectNext).Shortcut(ctrl, pf::KeyLetter('D'));
    subItem(texts.SelectAllOccurrences(), CmdSelectAllMatches).Shortcut(ctrl | pf::ModShift, pf::KeyLetter('L'));
    subItem(texts.ExpandSelection(), CmdSelectLarger);
    bool carets = std::all_of(sels.begin(), sels.end(), [](const sel& s) { return s.empty(); });
    subItem(texts.SplitIntoLines(), CmdSplitSelectionIntoLines, carets);
  });
  auto table = [&](ui::Menu& sub, std::span<const menuEntry> entries) {
    for (const menuEntry& e : entries) {
      // Tested before the label is called, since a separator's label is null.
      if (e.command == CmdNone) {
        sub.Separator();
        continue;
      }
      add(sub, (texts.*e.label)(), e.command);
    }
  };
  if (!o.readOnly) {
    static constexpr std::array<menuEntry, 13> transform{{
        {&l10n::Messages::UpperCase, CmdUppercase},
        {&l10n::Messages::LowerCase, CmdLowercase},
        {&l10n::Messages::TitleCase, CmdTitleCase},
        {&l10n::Messages::SnakeCase, CmdSnakeCase},
        {&l10n::Messages::KebabCase, CmdKebabCase},
        {&l10n::Messages::CamelCase, CmdCamelCase},
        {&l10n::Messages::PascalCase, CmdPascalCase},
        {nullptr, CmdNone},
        {&l10n::Messages::SortLines, CmdSortLines},
        {&l10n::Messages::ReverseLines, CmdReverseLines},
        {&l10n::Messages::UniqueLines, CmdUniqueLines},
        {&l10n::Messages::JoinLines, CmdJoinLines},
        {&l10n::Messages::TrimTrailingWhitespace, CmdTrimTrailingWhitespace},
    }};
    m.Submenu(texts.Transform(), [&](ui::Menu& sub) { table(sub, transform); });
  }
  if (o.folding) {
    static constexpr std::array<menuEntry, 4> folding{{
        {&l10n::Messages::Fold, CmdFold},
        {&l10n::Messages::Unfold, CmdUnfold},
        {&l10n::Messages::FoldAll, CmdFoldAll},
        {&l10n::Messages::UnfoldAll, CmdUnfoldAll},
    }};
    m.Submenu(texts.Folding(), [&](ui::Menu& sub) { table(sub, folding); });
  }
  if (o.contextMenu) {
    m.Separator();
    o.contextMenu(m);
  }
}

void editor::dropFiles(ui::Element root) {
  // Cleared on each build, also for a read-only editor, so the drop position vanishes once the
  // drag leaves.
  dropAt = -1;
  if (!o.onDropFiles || o.readOnly) return;
  auto contentOffset = [this](ui::Point p) {
    // Moves a point of the element into the text: x loses the text's left offset, and both axes
    // add the scroll.
    return offsetAt(p.X - textX + scrollX, p.Y + scrollY);
  };
  bool over = false;
  ui::Point at = root.FileDragPoint(over);
  if (over) dropAt = contentOffset(at);
  std::vector<std::string> paths = root.DroppedFiles();
  if (paths.empty()) return;
  int64_t offset = contentOffset(root.DropPoint());
  dropAt = -1;
  o.onDropFiles(paths, offset);
}

}  // namespace vexo::editor
