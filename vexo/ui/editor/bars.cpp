// The find bar's and the go-to-line bar's handles.
#include "vexo/ui/editor/bars.h"

#include "vexo/ui/editor/controller.h"

namespace vexo::editor {

std::string& FindBar::Query() { return ed.find.query; }
std::string& FindBar::Replacement() { return ed.find.replace; }
bool& FindBar::CaseSensitive() { return ed.find.caseSens; }
bool& FindBar::WholeWord() { return ed.find.wholeWord; }
bool& FindBar::Regexp() { return ed.find.regex; }
bool& FindBar::InSelection() { return ed.find.inSelection; }
bool FindBar::Replacing() const { return ed.find.replacing && CanReplace(); }
void FindBar::SetReplacing(bool on) { ed.find.replacing = on; }
bool FindBar::CanReplace() const { return !ed.view.readOnly; }

std::pair<int64_t, int64_t> FindBar::Matches() {
  ed.find.search(ed);
  if (ed.find.matches.empty()) return {0, -1};
  return {static_cast<int64_t>(ed.find.matches.size()), ed.find.current};
}

std::string FindBar::Status() const { return ed.find.status(ed.texts); }
std::optional<base::Error> FindBar::Err() const { return ed.find.err; }
void FindBar::Next() { ed.find.step(ed, 1); }
void FindBar::Previous() { ed.find.step(ed, -1); }
void FindBar::SelectAll() { ed.find.selectAll(ed); }
void FindBar::Replace() { ed.find.replaceOne(ed); }
void FindBar::ReplaceAll() { ed.find.replaceAll(ed); }

void FindBar::Close() { ed.closeFind(); }

std::string& GoToLineBar::Text() { return ed.goTo.text; }
Pos GoToLineBar::Cursor() const { return posOf(ed.view.text, ed.primary().head); }
int64_t GoToLineBar::LineCount() const { return ed.view.text.LineCount(); }

std::pair<Pos, bool> GoToLineBar::Target() const {
  auto [line, col, ok] = ed.goTo.target(ed);
  return {Pos{line, col}, ok};
}

void GoToLineBar::Go() {
  auto [p, ok] = Target();
  if (!ok) return;
  int64_t at = offsetOf(ed.view.text, p);
  ed.goTo.open = false;
  ed.setSels({{at, at, -1, ed.nextID++}}, revealCentre);
  ed.refocus = true;
}

void GoToLineBar::Close() { ed.closeGoTo(); }

void GoToLineBar::Preview() {
  auto [p, ok] = Target();
  if (!ok || p.Line == ed.goTo.preview) return;
  ed.goTo.preview = p.Line;
  if (auto [r, has] = ed.caretRect(offsetOf(ed.view.text, p)); has) {
    ed.setScroll(r.Y - (ed.viewH - ed.view.lineHeight) * 0.5);
  }
}

}  // namespace vexo::editor
