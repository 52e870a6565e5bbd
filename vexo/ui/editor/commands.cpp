// The dispatcher of the editor's commands and the motion machinery behind every caret and
// selection motion.
#include <algorithm>

#include "vexo/ui/editor/commands.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/edit_internal.h"

namespace vexo::editor {

// --- Motions ------------------------------------------------------------------------------

bool editor::move(bool extend, const target& t) {
  // Targets are worked out on a copy of the list, so t sees each selection as it was before this
  // motion. Without extend the anchor follows the head and a selection collapses to a caret.
  // Setting goal to -1 drops the column kept by earlier vertical motions, so the next one starts
  // from the new place.
  std::vector<sel> next = sels;
  for (sel& s : next) {
    int64_t b = overFolds(s.head, t(s));
    if (!extend) s.anchor = b;
    s.head = b;
    s.goal = -1;
  }
  setSels(std::move(next), revealKeep);
  endGroup();
  return true;
}

// A plain motion from a selection leaves from its edge on the side of travel: the start when going
// up, the end when going down. The goal returned by verticalMove is stored rather than reset,
// which lets a run of vertical motions keep aiming at one column across shorter lines.
bool editor::vertical(int64_t rows, bool extend) {
  std::vector<sel> next = sels;
  for (sel& s : next) {
    int64_t from = s.head;
    if (!extend && !s.empty()) from = rows < 0 ? s.start() : s.end();
    auto [off, goal] = verticalMove(from, rows, s.goal);
    if (!extend) s.anchor = off;
    s.head = off;
    s.goal = goal;
  }
  // Only page motions pass more than one row, and they scroll by the same distance as the caret
  // moves, so the caret keeps about the same height in the view. Single steps leave scrolling to
  // the reveal in setSels.
  if (std::abs(rows) > 1) setScrollShared(scrollY + static_cast<double>(rows) * view.lineHeight);
  setSels(std::move(next), revealKeep);
  endGroup();
  return true;
}

// On a wrapped continuation row the first stop is the start of that row; from there, or on the
// first row, the caret goes to the first non-blank of the line, and from that to the true line
// start. For a line starting at 100 with four leading spaces, 106 gives 104, 104 gives 100, and
// 100 gives 104 again.
int64_t editor::smartHome(int64_t offset) {
  int64_t line = view.text.LineOf(offset);
  lineLayout& l = view.line(line);
  int64_t d = view.toDisp(l, offset - l.start, true);
  size_t row = view.rowFor(l, d);
  if (row > 0) {
    int64_t rowStart = l.start + l.fromDisp(l.rows[row].from);
    if (offset != rowStart) return rowStart;
  }
  int64_t s = view.text.LineStart(line);
  int64_t i = static_cast<int64_t>(leadingBlanks(view.text.Line(line)).size());
  return offset == s + i ? s : s + i;
}

int64_t editor::rowEnd(int64_t offset) {
  int64_t line = view.text.LineOf(offset);
  lineLayout& l = view.line(line);
  size_t row = view.rowFor(l, view.toDisp(l, offset - l.start, true));
  if (row + 1 >= l.rows.size() && !l.partial) return view.text.LineEnd(line);
  int64_t e = l.start + l.fromDisp(l.rows[row].to);
  if (offset >= e || e <= l.start) return e;
  return view.text.ByteAt(e - 1) == ' ' ? e - 1 : e;
}

int64_t editor::paragraph(int64_t offset, int64_t dir) const {
  int64_t c = view.text.LineOf(offset), last = view.text.LineCount() - 1;
  for (;;) {
    int64_t d = c + dir;
    if (d <= 0) return 0;
    if (d > last) return view.text.Len();
    if (blankLine(view.text.Line(d)) && !blankLine(view.text.Line(c))) return view.text.LineStart(d);
    c = d;
  }
}

int64_t editor::overFolds(int64_t oldHead, int64_t to) const {
  int64_t line = view.text.LineOf(std::clamp<int64_t>(to, 0, view.text.Len()));
  for (const lineSpan& sp : hiddenSpans()) {
    if (line < sp.from || line > sp.to) continue;
    if (oldHead < to && sp.to + 1 < view.text.LineCount()) return view.text.LineStart(sp.to + 1);
    return view.text.LineEnd(sp.from - 1);
  }
  return to;
}

// --- Dispatch -----------------------------------------------------------------------------

namespace {

// Twin motions: each moving command and its selecting twin 17 further on.
bool isMotion(Command c) { return c >= CmdMoveLeft && c <= CmdSelectToBracket; }

}  // namespace

// Motions are handled first and leave through their own switch; the second switch takes all other
// commands. A number neither one knows, CmdNone included, returns false. Note that t refers to the
// live text and is no snapshot, so an offset taken before an edit need not fit after it.
bool editor::run(Command c) {
  std::string chars = wordChars();
  const rope::Text& t = view.text;
  if (isMotion(c)) {
    bool extend = c >= CmdSelectLeft;
    // Maps a selecting command to its moving twin, so one switch serves both: CmdSelectWordRight,
    // 23, becomes CmdMoveWordRight, 6.
    Command m = extend ? static_cast<Command>(c - 17) : c;
    // Two rows less than the view holds, so some context stays visible: a height of 600 with lines
    // of 20 gives 30 - 2 = 28. The divisor is at least 1, which rules out division by zero, and a
    // very low view still moves one row.
    int64_t page = std::max<int64_t>(
        static_cast<int64_t>(viewH / std::max(view.lineHeight, 1.0f)) - 2, 1);
    switch (m) {
      case CmdMoveUp:
        // The test is on c, not m, because m is the same for the selecting twin; a selecting
        // motion must not steer the completion list.
        if (c == CmdMoveUp && moveCompletion(-1)) return true;
        return vertical(-1, extend);
      case CmdMoveDown:
        if (c == CmdMoveDown && moveCompletion(1)) return true;
        return vertical(1, extend);
      case CmdMovePageUp:
        return vertical(-page, extend);
      case CmdMovePageDown:
        return vertical(page, extend);
      case CmdMoveLeft:
        // Collapsing a selection uses up the key press: with 5 to 9 selected, the caret goes to 5
        // and not one grapheme further.
        return move(extend, [&](const sel& s) {
          return !extend && !s.empty() ? s.start() : graphemeLeft(t, s.head);
        });
      case CmdMoveRight:
        return move(extend, [&](const sel& s) {
          return !extend && !s.empty() ? s.end() : graphemeRight(t, s.head);
        });
      case CmdMoveWordLeft:
      case CmdMoveSubwordLeft:
        return move(extend, [&](const sel& s) {
          return wordLeft(t, s.head, chars, m == CmdMoveSubwordLeft);
        });
      case CmdMoveWordRight:
      case CmdMoveSubwordRight:
        return move(extend, [&](const sel& s) {
          return wordRight(t, s.head, chars, m == CmdMoveSubwordRight);
        });
      case CmdMoveLineStart:
        return move(extend, [&](const sel& s) { return smartHome(s.head); });
      case CmdMoveLineEnd:
        return move(extend, [&](const sel& s) { return rowEnd(s.head); });
      case CmdMoveDocStart:
        return move(extend, [](const sel&) { return int64_t{0}; });
      case CmdMoveDocEnd:
        return move(extend, [&](const sel&) { return t.Len(); });
      case CmdMoveParagraphUp:
        return move(extend, [&](const sel& s) { return paragraph(s.head, -1); });
      case CmdMoveParagraphDown:
        return move(extend, [&](const sel& s) { return paragraph(s.head, 1); });
      case CmdMoveToBracket:
        // In "f(ab)" the brackets cover 1 to 2 and 4 to 5. A head at 2 or 3 goes to 4, one at 4
        // goes back to 2, one at 5 goes to 1, and one at 1 goes to 5. The test for Close.Start has
        // to come first, since both later range tests also accept that offset. With no pair found
        // the head stays put.
        return move(extend, [&](const sel& s) {
          BracketMatcher::Pair p = enclosingBrackets(s.head);
          if (!p.Found) return s.head;
          bool inside = p.Open.End <= s.head && s.head <= p.Close.Start;
          if (s.head == p.Close.Start && inside) return p.Open.End;
          if (p.Close.Start <= s.head && s.head <= p.Close.End) return p.Open.Start;
          if (inside) return p.Close.Start;
          return p.Close.End;
        });
      default:
        return false;
    }
  }
  switch (c) {
    case CmdSelectAll:
      // The head ends up at the end of the text; revealNone asks for no scrolling to it.
      setSels({{0, t.Len(), -1, nextID++}}, revealNone);
      return true;
    case CmdSelectLine: {
      std::vector<sel> next = sels;
      for (sel& s : next) {
        auto [first, last] = lineSpanOf(s);
        s.anchor = t.LineStart(first);
        // Ending at the start of the next line takes in the line break. The last line has no next
        // one, so its selection ends with the text.
        s.head = last + 1 < t.LineCount() ? t.LineStart(last + 1) : t.Len();
      }
      setSels(std::move(next), revealKeep);
      return true;
    }
    case CmdUndoSelection:
    case CmdRedoSelection: {
      // Undo and redo are the same steps with the two stacks swapped.
      auto& from = c == CmdUndoSelection ? selUndo : selRedo;
      auto& to = c == CmdUndoSelection ? selRedo : selUndo;
      if (from.empty()) return false;
      // The list must be taken out before pop_back destroys its entry, and the current selections
      // must be pushed before sels is overwritten below.
      std::vector<sel> list = takeSels(from.back());
      from.pop_back();
      to.push_back({sels, changeCount,
                    std::any_of(sels.begin(), sels.end(), [](const sel& s) { return !s.empty(); })});
      historyPushed();
      // The text may have become shorter since the list was saved, so its offsets are brought into
      // range before use. The list is then assigned directly instead of through setSels, which is
      // why reveal is set by hand.
      clampMerge(list, t.Len());
      sels = std::move(list);
      reveal = revealKeep;
      return true;
    }
    case CmdSplitSelectionIntoLines: {
      std::vector<sel> next;
      for (const sel& s : sels) {
        auto [first, last] = lineSpanOf(s);
        for (int64_t l = first; l <= last; l++) {
          // Each piece is the part of the selection within one line, without the line break.
          // Selecting 3 to 17 over lines covering 0 to 9 and 10 to 19 gives 3 to 9 and 10 to 17;
          // an empty line gives a caret.
          int64_t a = std::max(t.LineStart(l), s.start()), b = std::min(t.LineEnd(l), s.end());
          next.push_back({a, b, -1, nextID++});
        }
      }
      setSels(std::move(next), revealNone);
      return true;
    }
    case CmdCancel:
      // Each call undoes one layer and returns, in this order: completions, hover, go to line,
      // find, extra selections, then the selection itself. False means nothing was left to cancel.
      if (complete.shown) {
        complete.close();
        return true;
      }
      if (hover.shown) {
        closeHover();
        return true;
      }
      if (goTo.open) {
        closeGoTo();
        return true;
      }
      if (find.open) {
        closeFind();
        return true;
      }
      if (sels.size() > 1) {
        setSels({primary()}, revealKeep);
        return true;
      }
      if (!sels[0].empty()) {
        sel s = sels[0];
        s.anchor = s.head;
        s.goal = -1;
        setSels({s}, revealNone);
        return true;
      }
      return false;
    case CmdUndo:
    case CmdRedo:
      return undo(c == CmdRedo);
    case CmdCut:
    case CmdCopy:
      copy(c == CmdCut);
      return true;
    case CmdPaste:
      paste(services.ReadClipboard());
      return true;
    case CmdBackspace:
      return backspace();
    case CmdDelete:
      return deleteMove([&](const sel& s) { return graphemeRight(t, s.head); });
    case CmdDeleteWordLeft:
    case CmdDeleteSubwordLeft:
      return deleteMove([&](const sel& s) {
        return wordLeft(t, s.head, chars, c == CmdDeleteSubwordLeft);
      });
    case CmdDeleteWordRight:
    case CmdDeleteSubwordRight:
      return deleteMove([&](const sel& s) {
        return wordRight(t, s.head, chars, c == CmdDeleteSubwordRight);
      });
    case CmdDeleteToLineStart:
      return deleteMove([&](const sel& s) {
        // Repeated calls work in stages through smartHome: text back to the indent, then the
        // indent, and at the line start the break before it, joining the lines.
        return s.head == t.LineStart(t.LineOf(s.head)) ? graphemeLeft(t, s.head) : smartHome(s.head);
      });
    case CmdDeleteToLineEnd:
      return deleteMove([&](const sel& s) {
        // This is the end of the whole line, not of the wrapped row that rowEnd would give. At
        // that end the deletion takes the line break instead.
        int64_t end = t.LineEnd(t.LineOf(s.head));
        return s.head == end ? graphemeRight(t, s.head) : end;
      });
    case CmdCutToLineEnd: {
      // What goes to the clipboard is what is deleted: a selection whole, for a caret the
      // rest of its line or its line break.
      auto to = [&](const sel& s) {
        int64_t end = t.LineEnd(t.LineOf(s.head));
        return s.head == end ? std::min(end + 1, t.Len()) : end;
      };
      std::string clip;
      for (size_t i = 0; i < sels.size(); i++) {
        const sel& s = sels[i];
        if (i) clip += '\n';
        clip += s.empty() ? t.Slice(s.head, to(s)) : t.Slice(s.start(), s.end());
      }
      // The clipboard text is collected before deleteMove runs, because the offsets and t would no
      // longer match afterwards.
      services.WriteClipboard(clip);
      return deleteMove(to);
    }
    case CmdDeleteLine:
      return deleteLines();
    case CmdNewline:
      // The newline is inserted only when no completion was accepted.
      return acceptCompletion() || newline();
    case CmdNewlineAbove:
    case CmdNewlineBelow:
      return newlineAround(c == CmdNewlineAbove);
    case CmdMoveLinesUp:
    case CmdMoveLinesDown:
      return moveLines(c == CmdMoveLinesUp ? -1 : 1);
    case CmdDuplicateLinesUp:
    case CmdDuplicateLinesDown:
      return duplicateLines(c == CmdDuplicateLinesUp);
    case CmdDuplicateSelection:
      // A single bare caret among the selections makes the command duplicate lines for all of
      // them, as CmdDuplicateLinesDown does.
      if (std::any_of(sels.begin(), sels.end(), [](const sel& s) { return s.empty(); })) {
        return duplicateLines(false);
      }
      return replaceEach(editUngrouped, true, [&](size_t, const sel& s) {
        std::string text = t.Slice(s.start(), s.end());
        return text + text;
      });
    case CmdJoinLines:
      return joinLines();
    case CmdTranspose:
      return transpose();
    case CmdIndent:
      return indentLines(1);
    case CmdOutdent:
    case CmdBacktab:
      return indentLines(-1);
    case CmdTab:
      return acceptCompletion() || acceptSuggestion() || tab();
    case CmdToggleComment:
      return toggleComment();
    case CmdToggleBlockComment:
      return toggleBlockComment();
    case CmdSortLines:
    case CmdSortLinesCaseInsensitive:
    case CmdReverseLines:
    case CmdUniqueLines:
      return manipulateLines(c);
    case CmdUppercase:
    case CmdLowercase:
    case CmdTitleCase:
    case CmdSnakeCase:
    case CmdKebabCase:
    case CmdCamelCase:
    case CmdPascalCase:
      return convertCase(c);
    case CmdTrimTrailingWhitespace: {
      std::vector<Edit> edits;
      for (int64_t l = 0, n = t.LineCount(); l < n; l++) {
        std::string line = t.Line(l);
        size_t kept = trimRight(line).size();
        if (kept == line.size()) continue;
        int64_t start = t.LineStart(l);
        // Offsets refer to the text before any change, and all edits go to apply together. A line
        // "ab  " starting at 40 keeps 2 bytes and yields the edit 42 to 44.
        edits.push_back({start + static_cast<int64_t>(kept), start + static_cast<int64_t>(line.size()), ""});
      }
      return apply(std::move(edits), editUngrouped);
    }
    case CmdSelectNext:
    case CmdSelectPrevious:
      return selectNext(c == CmdSelectPrevious);
    case CmdSelectAllMatches:
      return selectAllMatches();
    case CmdAddCursorAbove:
    case CmdAddCursorBelow:
      return addCursor(c == CmdAddCursorAbove ? -1 : 1);
    case CmdSelectLarger:
      return selectLarger();
    case CmdSelectSmaller:
      return selectSmaller();
    case CmdFind:
    case CmdFindReplace:
      find.show(*this, c == CmdFindReplace);
      return true;
    case CmdFindNext:
    case CmdFindPrevious:
      return find.step(*this, c == CmdFindNext ? 1 : -1);
    case CmdUseSelectionForFind: {
      const sel& p = primary();
      if (p.empty()) return false;
      std::string s = t.Slice(p.start(), p.end());
      find.query = std::move(s);
      // The query was changed behind the finder's back, so its earlier results are marked as
      // outdated.
      find.stale = true;
      return true;
    }
    case CmdFindInSelection:
      find.show(*this, false);
      find.inSelection = !find.inSelection;
      // The old scope is dropped on each toggle, so a range from an earlier use is not carried
      // over.
      find.scope.clear();
      find.scopeTaken = false;
      find.stale = true;
      return true;
    case CmdGoToLine:
      // Assigning the whole state clears what an earlier opening left behind and records the
      // scroll position of this moment.
      goTo = {.open = true, .text = "", .focus = true, .savedY = scrollY, .savedX = scrollX, .preview = -1};
      return true;
    case CmdFold:
      return foldAt(primary().head);
    case CmdUnfold:
      return unfoldAt(primary().head, false);
    case CmdToggleFold:
      // Folding is tried only when there was nothing to unfold at the caret.
      return unfoldAt(primary().head, false) || foldAt(primary().head);
    case CmdFoldAll:
      return foldLevel(0);
    case CmdUnfoldAll:
      folds.clear();
      return true;
    case CmdFoldRecursive:
      return foldRecursive(primary().head);
    case CmdUnfoldRecursive:
      return unfoldAt(primary().head, true);
    case CmdFoldSelection:
      return foldSelections();
    case CmdFoldLevel1:
    case CmdFoldLevel2:
    case CmdFoldLevel3:
    case CmdFoldLevel4:
    case CmdFoldLevel5:
    case CmdFoldLevel6:
    case CmdFoldLevel7:
    case CmdFoldLevel8:
    case CmdFoldLevel9:
      // Relies on the nine numbers being consecutive: CmdFoldLevel3 gives 101 - 99 + 1 = 3. Level
      // 0 is what CmdFoldAll passes.
      return foldLevel(c - CmdFoldLevel1 + 1);
    case CmdScrollCursorCenter: {
      auto [rect, ok] = caretRect(primary().head);
      // Leaves equal space above and below the caret's line: with Y at 1000, a view of 600 and
      // lines of 20, the scroll becomes 1000 - 290 = 710.
      if (ok) setScrollShared(rect.Y - (viewH - view.lineHeight) / 2);
      return true;
    }
    case CmdScrollLineUp:
    case CmdScrollLineDown:
      setScrollShared(scrollY + (c == CmdScrollLineUp ? -1.0 : 1.0) * view.lineHeight);
      return true;
    case CmdGoToDefinition:
      if (!o.onDefinition) return false;
      o.onDefinition(primary().head);
      return true;
    case CmdToggleSoftWrap:
      toggledWrap = !toggledWrap;
      return true;
    case CmdToggleLineNumbers:
      toggledNumbers = !toggledNumbers;
      return true;
    case CmdShowCompletions:
      return requestCompletions(true);
    case CmdShowHover:
      // Has to be set before the request, so that this hover counts as asked for by command.
      hover.byPointer = false;
      return requestHover(primary().head);
    case CmdNextHunk:
    case CmdPreviousHunk:
      return gotoHunk(c == CmdNextHunk ? 1 : -1);
    case CmdRevertHunk:
      return revertHunks();
    default:
      return false;
  }
}

}  // namespace vexo::editor
