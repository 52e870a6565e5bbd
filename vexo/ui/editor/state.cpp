/*
 * Implements the host's calls on an editor by translating them into operations on the controller
 * held in ed_. Nearly all of them run ensure() first, so that the offsets and lines they use
 * belong to the Buffer's current text; options() and Folded() only read. Input from the host is
 * clamped or mapped to that text where it is stored as selections or diagnostics.
 */
#include "vexo/ui/editor/state.h"

#include <algorithm>

#include "vexo/ui/theme.h"

namespace vexo::editor {

vexo::editor::options State::options() const {
  vexo::editor::options o;
  o.readOnly = ReadOnly;
  o.font = Font;
  o.lineHeight = LineHeight;
  o.tabSize = TabSize;
  o.indent = Indent;
  o.wrap = SoftWrap;
  o.wrapColumn = WrapColumn;
  o.lineNumbers = LineNumbers;
  o.whitespace = Whitespace;
  o.wrapGuides = WrapGuides;
  o.indentGuides = !NoIndentGuides;
  // FitContent switches off scrolling past the end whatever NoScrollPastEnd says.
  o.scrollPastEnd = !NoScrollPastEnd && !FitContent;
  o.autoClose = !NoAutoClose;
  o.folding = !NoFolding;
  o.activeLine = !NoActiveLine;
  o.cursorShape = CursorShape;
  o.fitContent = FitContent;
  o.placeholder = Placeholder;
  o.label = Label;
  o.theme = Theme;
  o.bindings = Bindings;
  o.gutterMarks = GutterMarks;
  o.backgrounds = LineBackgrounds;
  o.textBgs = TextBackgrounds;
  o.diffBase = DiffBase;
  o.onDefinition = OnDefinition;
  o.onGutterClick = OnGutterClick;
  o.onDropFiles = OnDropFiles;
  o.noInputMethod = NoInputMethod;
  o.onInput = OnInput;
  o.contextMenu = ContextMenu;
  o.renderFindBar = RenderFindBar;
  o.renderGoToLine = RenderGoToLine;
  o.onCompletion = OnCompletion;
  o.onHover = OnHover;
  o.renderCompletions = RenderCompletions;
  o.renderHover = RenderHover;
  return o;
}

bool State::Insert(std::string_view text) {
  ensure();
  return ed_.retry([&] { return ed_.paste(text); });
}

void State::ensure() {
  if (!Buffer) Buffer = NewBuffer("");
  // The controller is bound again when the host has swapped the Buffer or when it has no selection
  // yet. There is no ui::Context here to supply the window's theme, so a light one, built once, is
  // passed. While the Buffer stays the same, changed settings are not handed over here.
  if (ed_.view.buf != Buffer || ed_.sels.empty()) {
    static const ui::Theme light = ui::LightTheme();
    ed_.init(Buffer, light, options());
  }
  ed_.sync();
}

std::vector<vexo::editor::Selection> State::Selections() {
  ensure();
  std::vector<vexo::editor::Selection> out;
  out.reserve(ed_.sels.size());
  for (const sel& s : ed_.sels) out.push_back({s.anchor, s.head});
  return out;
}

vexo::editor::Selection State::Selection() {
  ensure();
  const sel& p = ed_.primary();
  return {p.anchor, p.head};
}

void State::SetSelections(const std::vector<vexo::editor::Selection>& list) {
  ensure();
  if (list.empty()) return;
  int64_t len = ed_.view.text.Len();
  std::vector<sel> sels;
  sels.reserve(list.size());
  for (const vexo::editor::Selection& s : list) {
    // Ids are handed out in list order, so the last entry gets the highest and becomes primary. In
    // a text of 10 bytes, an anchor of −3 and a head of 15 become 0 and 10.
    sels.push_back({std::clamp<int64_t>(s.Anchor, 0, len), std::clamp<int64_t>(s.Head, 0, len),
                    -1, ed_.nextID++});
  }
  ed_.setSels(std::move(sels), revealKeep);
}

Pos State::CursorPos() {
  ensure();
  return posOf(ed_.view.text, ed_.primary().head);
}

std::string State::SelectedText() {
  ensure();
  return ed_.selectedText();
}

void State::GoTo(Pos p) {
  ensure();
  int64_t at = offsetOf(ed_.view.text, p);
  ed_.setSels({{at, at, -1, ed_.nextID++}}, revealCentre);
}

void State::ScrollTo(int64_t line) {
  ensure();
  ed_.setScroll(ed_.view.heights.top(line));
}

void State::SetScrollY(double y) {
  ensure();
  ed_.setScroll(y);
}

double State::LineTop(int64_t line) {
  ensure();
  return ed_.view.heights.top(line);
}

std::vector<int64_t> State::Folded() const {
  std::vector<int64_t> out;
  for (const fold& f : ed_.folds) out.push_back(f.start);
  std::sort(out.begin(), out.end());
  return out;
}

void State::Find(std::string_view query) {
  ensure();
  ed_.find.open = true;
  ed_.find.query = std::string(query);
  ed_.find.stale = true;
  ed_.find.step(ed_, 1);
}

std::pair<int64_t, int64_t> State::FindMatches() {
  ensure();
  if (!ed_.find.open) return {0, 0};
  ed_.find.search(ed_);
  return {static_cast<int64_t>(ed_.find.matches.size()), ed_.find.current};
}

void State::Fold(int64_t line) {
  ensure();
  // toggleFoldLine would undo an existing fold, so the check makes a repeated call harmless.
  if (!ed_.startsFold(line)) ed_.toggleFoldLine(line);
}

void State::Unfold(int64_t line) {
  ensure();
  if (ed_.startsFold(line)) ed_.toggleFoldLine(line);
}

void State::FoldImports() {
  ensure();
  int64_t line = ed_.firstImport();
  if (line >= 0 && !ed_.startsFold(line)) ed_.toggleFoldLine(line);
}

void State::SetDiagnostics(uint64_t v, std::vector<Diagnostic> list) {
  ensure();
  uint64_t shown = ed_.view.version;
  // The list was made for version v, so its offsets are carried through each logged edit up to the
  // version the view shows.
  if (v != shown) {
    entries e = Buffer->entriesSince(v);
    if (!e.ok) return;
    for (const logEntry& entry : e.list) {
      // Later edits are not in ed_.view.text yet, and mapping through them would shift the ranges
      // away from the text they are clamped to below.
      if (entry.version > shown) break;
      for (Diagnostic& d : list) {
        d.Start = mapOffset(d.Start, *entry.list, true);
        d.End = std::max(mapOffset(d.End, *entry.list, false), d.Start);
      }
    }
  }
  // Host offsets are outside input: a range outside the text is kept at its edge.
  int64_t len = ed_.view.text.Len();
  for (Diagnostic& d : list) {
    // Start is clamped first because it is the lower bound for End. In a text of 10 bytes, 8–15
    // becomes 8–10 and 12–15 becomes the empty range 10–10.
    d.Start = std::clamp<int64_t>(d.Start, 0, len);
    d.End = std::clamp<int64_t>(d.End, d.Start, len);
  }
  // Diagnostics with the same start keep the order the host gave them.
  std::stable_sort(list.begin(), list.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return a.Start < b.Start; });
  ed_.diags = std::move(list);
}

void State::ShowCompletions(int64_t offset, std::vector<Completion> items) {
  ensure();
  ed_.showCompletions(offset, std::move(items));
}

void State::SetSuggestion(int64_t offset, std::string_view text) {
  ensure();
  ed_.setSuggestion(offset, text);
}

void State::SetInlays(const std::vector<Inlay>& list) {
  ensure();
  ed_.setInlays(list);
}

void State::ShowHover(int64_t start, int64_t end, std::string text,
                      std::function<void(ui::Context&)> content) {
  ensure();
  hover& h = ed_.hover;
  // Read before the card is filled: a list that is already there stays as it is, and only an empty
  // one is gathered from ed_.diags.
  bool collect = h.diags.empty();
  h.shown = true;
  h.start = start;
  h.end = end;
  h.text = std::move(text);
  h.build = std::move(content);
  if (!collect) return;
  for (const Diagnostic& d : ed_.diags) {
    // The end counts as inside, and an empty diagnostic is widened by one so that it can be hit:
    // 5–9 matches a start from 5 to 9, and 5–5 matches 5 and 6.
    if (d.Start <= start && start <= std::max(d.End, d.Start + 1)) h.diags.push_back(d);
  }
}

}  // namespace vexo::editor
