// Editing through the editor view: the one replacement path and its undo grouping, typing and
// deleting, Enter and its block rules, the Backspace rule, the Markdown-style typing shortcuts
// and the named commands.
//
// Index: recording · replacement · typing · Enter · shortcuts · commands
#include <algorithm>
#include <optional>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/richtext/view.h"

namespace vexo::ui::richtext::detail {

namespace {

std::u32string runesOf(std::string_view s) {
  std::u32string out;
  for (auto [r, size] : base::Runes(s)) out.push_back(r);
  return out;
}

}  // namespace

// ---- recording ----

void view::publish() {
  // Methods named locked... expect the caller to hold this lock and do not take it themselves.
  auto l = doc->lock();
  lockedPublish();
}

void view::lockedPublish() {
  // An unchanged selection has to return here: going on would drop pinned typing attributes and
  // end the running typing step on every keystroke. A moved caret does want both, so that the next
  // character takes the formatting of its new place and opens a new undo step.
  if (selAnchor == doc->anchor && caret == doc->caret) return;
  // The view's selection is the master copy while it edits: the document's selection version
  // stays, so the view does not take its own selection back and lose its composition.
  const int64_t n = doc->text.Len();
  doc->anchor = std::clamp<int64_t>(selAnchor, 0, n);
  doc->caret = std::clamp<int64_t>(caret, 0, n);
  doc->typing.reset();
  doc->coalesce = false;
}

// The mode tells lockedEdit how to store the next edit: 0 opens a step, 1 may merge with the step
// before, 2 extends the last step. Merging needs both this edit and the one before to allow it, so
// a character typed after a paste opens a step, and the one after that can join it.
void view::record(bool c) {
  mode = c && coalesce ? 1 : 0;
  coalesce = c;
}

void view::joinStep() {
  // After an edit the mode is 2 already, or 1 if record ran without an edit. Mode 0, left by
  // commands and by edit, stays, and the text then gets a step of its own.
  if (mode != 0) mode = 2;
}

void view::lockedEdit(const std::function<void(Edit&)>& f) {
  const uint64_t before = doc->version;
  // Mode 2 can outlast the history, since SetText on the document empties it; then there is no
  // step to extend and a new one is opened.
  if (mode == 2 && !doc->undo.empty()) {
    doc->extendLast(f);
  } else if (mode == 2) {
    doc->edit(false, f);
  } else {
    doc->edit(mode == 1, f);
    // Tells the document whether the next edit may join this step. The first character after a
    // break is stored with mode 0, yet the second has to be able to merge with it.
    doc->coalesce = coalesce;
  }
  // Further edits of the same user action extend the step just made, until record or a reset of
  // the mode starts another action.
  mode = 2;
  // An edit that only selects leaves the version alone: nothing is reported as changed and the
  // shown text is still current.
  if (doc->version != before) {
    changed = true;
    lockedSync();
  }
}

void view::edit(const std::function<void(Edit&)>& f) {
  auto l = doc->lock();
  // Sync comes first so that the view's selection follows changes made elsewhere before it is
  // written to the document.
  lockedSync();
  lockedPublish();
  mode = 0;
  lockedEdit(f);
  // Closes the step on both sides: the next typed character neither extends it nor merges with it.
  // So one undo takes back a shortcut and leaves the typed characters.
  mode = 0;
  coalesce = false;
  selAnchor = doc->anchor;
  caret = doc->caret;
  // Marks the selection taken over here as seen, so that a later sync does not treat it as one set
  // from outside.
  selVersion = doc->selVersion;
  reveal = true;
}

void view::command(const std::function<void(Document&)>& f) {
  // Commands act on the document's selection, so the view's has to be there first. The command
  // runs without the view holding the lock, and sync then brings its text and selection back.
  publish();
  const uint64_t before = doc->Version();
  f(*doc);
  if (doc->Version() != before) changed = true;
  sync();
  mode = 0;
  coalesce = false;
}

void view::takeBack(bool redo) {
  // Text still being composed is not in the document yet; it has to go in first, or undo would act
  // on the step before it.
  commitCompose();
  command([redo](Document& d) { redo ? d.Redo() : d.Undo(); });
  reveal = true;
}

// ---- replacement ----

void view::replace(int64_t a, int64_t b, std::string_view s) {
  auto l = doc->lock();
  // The caller's offsets refer to the text the view saw last. If the document has changed since,
  // they are carried over to the new text. With "XY" put in at 0, a caret at 2 moves to 4.
  syncResult seen = lockedSync();
  if (seen.incremental && seen.moved) {
    const change& c = seen.c;
    const bool collapsed = a == b;
    auto move = [&](int64_t p, bool isStart) {
      if (p < c.start) return p;
      // For a pure insertion at an edge, the start moves past the new text and the end stays
      // before it, so text the user never selected is not replaced. With [1, 3) selected, one
      // character inserted at 1 gives [2, 4), at 3 it leaves [1, 3).
      if (c.start == c.oldEnd && p == c.start) return isStart || collapsed ? c.newEnd : p;
      if (p < c.oldEnd) return isStart ? c.start : c.newEnd;
      return p + c.newEnd - c.oldEnd;
    };
    a = move(a, true);
    b = move(b, false);
  }
  // Has to precede the use of doc->typing below: if the selection has moved, this clears
  // attributes pinned for the old place.
  lockedPublish();
  const int64_t n = doc->text.Len();
  a = std::clamp<int64_t>(a, 0, n);
  // The lower bound a keeps the range from turning around; an end past the text is cut to its
  // length.
  b = std::clamp<int64_t>(b, a, n);
  Attributes attrs = doc->typing ? *doc->typing : typingAttributes(doc->text, a, b);
  lockedEdit([&](Edit& e) { e.ReplaceString(a, b, s, attrs); });
  const int64_t at = std::min(a + base::RuneCount(s), doc->text.Len());
  selAnchor = caret = at;
  // The document gets the same caret, so the next lockedPublish finds no difference and keeps the
  // attributes pinned below.
  doc->anchor = doc->caret = at;
  // After a pure deletion the deleted text's formatting stays pinned: deleting a bold "b" and
  // typing "c" gives a bold "c". The attachment is cleared, since it belongs to the deleted
  // content.
  if (s.empty() && a < b) {
    attrs.Attachment = nullptr;
    doc->typing = attrs;
  }
  affinity = text::Downstream;
  hasDesired = false;
  reveal = true;
}

// ---- typing ----

void view::insert(std::string_view in) {
  if (opts.ReadOnly) return;
  std::string s = normalizeNewlines(std::string(in));
  const int64_t lo = std::min(selAnchor, caret), hi = std::max(selAnchor, caret);
  // Merges only a single character typed at a bare caret. The count is taken after normalizing, so
  // "\r\n" is one line feed and opens its own step.
  record(lo == hi && base::RuneCount(s) == 1 && s != "\n");
  replace(lo, hi, s);
}

void view::deleteRange(int64_t a, int64_t b, bool c) {
  if (a == b || opts.ReadOnly) return;
  // Backspace passes true and can merge with typing. An end past the text is cut in replace, so
  // deleting forward at the very end removes nothing.
  record(c);
  replace(std::min(a, b), std::max(a, b), "");
}

void view::commitCompose() {
  if (!compose.empty()) {
    std::string t = std::move(compose);
    compose.clear();
    // Joins the typing step before it: "ab" typed and "cd" composed go away with one undo. Since
    // typed is not called, composed text sets off no shortcut.
    joinStep();
    replace(caret, caret, t);
  }
  composeCaret = 0;
  composeSelected = {};
  composing = false;
}

// ---- Enter ----

void unstyle(ParagraphStyle* st) {
  // Takes off one level per call, a list before any other style. A nested item first moves out,
  // then leaves the list, and only a further call reaches its heading or quote.
  if (st->List != ListNone) {
    if (st->Indent > 0) {
      st->Indent--;
    } else {
      st->List = ListNone;
      st->Checked = false;
    }
    return;
  }
  if (st->Heading != 0) {
    st->Heading = 0;
  } else if (st->Quote) {
    st->Quote = false;
  } else if (st->CodeBlock) {
    st->CodeBlock = false;
  } else if (st->Indent > 0) {
    st->Indent--;
  }
}

void view::enter() {
  sync();
  const int64_t lo = std::min(selAnchor, caret), hi = std::max(selAnchor, caret);
  const bool collapsed = lo == hi;
  const int64_t i = shown.paraAt(caret);
  // A copy, because the commands and edits below replace the shown text while their callbacks
  // still read S.
  const ParagraphStyle S = para(i).style;
  const int64_t p = shown.paraStart(i), n = para(i).n;
  const bool codeAbove = i > 0 && para(i - 1).style->CodeBlock;
  // Enter on an empty styled paragraph takes a style off instead of adding a line. A code line
  // does so only below another code line; a block of one empty line breaks into two.
  if (collapsed && n == 0 && (S.List != ListNone || S.Quote || (S.CodeBlock && codeAbove))) {
    command([&S](Document& d) {
      d.FormatParagraphs([&S](ParagraphStyle* s) {
        if (S.List != ListNone) {
          if (s->Indent > 0) {
            s->Indent--;
          } else {
            s->List = ListNone;
            s->Checked = false;
          }
        } else if (S.Quote) {
          s->Quote = false;
        } else {
          s->CodeBlock = false;
        }
      });
    });
    return;
  }
  if (!opts.NoMarkdown && collapsed && caret == p + n && !S.CodeBlock) {
    const std::string line = shown.slice(p, p + n);
    // "```go" opens a code block and the word after the backticks is dropped; "```a`b" has a
    // further backtick and stays text.
    if (line.size() >= 3 && line.starts_with("```") && line.find('`', 3) == std::string::npos) {
      edit([&](Edit& e) {
        e.ReplaceString(p, p + n, "", Attributes{});
        e.FormatParagraphs(p, p, [&S](ParagraphStyle* s) {
          // Starting from a default style drops list, quote and heading; only the indent and the
          // paragraph's ID carry over.
          ParagraphStyle code;
          code.CodeBlock = true;
          code.Indent = S.Indent;
          code.ID = s->ID;
          *s = std::move(code);
        });
        e.Select(p, p);
      });
      return;
    }
  }
  const bool atEnd = collapsed && caret == p + n;
  // In an empty paragraph the caret is at both ends; n > 0 makes that count as the end only.
  const bool atStart = collapsed && caret == p && n > 0;
  Attributes attrs;
  {
    auto l = doc->lock();
    lockedPublish();
    // Read before the break goes in, then pinned again below, so bold switched on before Enter
    // still applies to the new line.
    attrs = doc->typingAttributes();
  }
  // The line feed opens a new step and leaves mode 2, so the style edit below extends it and one
  // undo takes back both.
  mode = 0;
  coalesce = false;
  replace(lo, hi, "\n");
  {
    auto l = doc->lock();
    // Enter at the start leaves the new empty paragraph above, one position before the caret. That
    // one is unchecked, while the pushed-down "done" keeps its check mark.
    const int64_t at = atStart ? caret - 1 : caret;
    lockedEdit([&](Edit& e) {
      e.FormatParagraphs(at, at, [atEnd](ParagraphStyle* s) {
        s->Checked = false;
        if (atEnd) s->Heading = 0;
      });
    });
    doc->anchor = doc->caret = caret;
    attrs.Attachment = nullptr;
    doc->typing = attrs;
  }
  coalesce = false;
}

// ---- shortcuts ----

void view::typed(std::string_view s) {
  // Runs after insert, so the text up to the caret already ends with s. The count of one keeps
  // pasted text from setting off a shortcut.
  if (opts.NoMarkdown || opts.ReadOnly || base::RuneCount(s) != 1) return;
  const int64_t i = shown.paraAt(caret);
  if (para(i).style->CodeBlock) return;
  const int64_t p = shown.paraStart(i);
  // As code points, an index into r plus p is an offset in the document.
  std::u32string r = runesOf(shown.slice(p, caret));
  if (r.empty()) return;
  if (s == " ") {
    r.pop_back();
    blockShortcut(p, r);
  } else if (s == "*" || s == "_" || s == "~" || s == "`") {
    inlineShortcut(p, r);
  }
}

namespace {

std::optional<std::function<void(ParagraphStyle*)>> blockChange(std::u32string_view prefix) {
  using change = std::function<void(ParagraphStyle*)>;
  // Nothing but "#" gives npos, but so does an empty prefix, hence the extra test. Seven or more
  // match no later form either and stay text.
  const size_t hashes = prefix.find_first_not_of(U'#');
  if (hashes == std::u32string_view::npos && !prefix.empty() && prefix.size() <= 6) {
    const int64_t level = int64_t(prefix.size());
    return change([level](ParagraphStyle* s) {
      s->Heading = level;
      s->List = ListNone;
      s->Checked = false;
    });
  }
  if (prefix == U"-" || prefix == U"*" || prefix == U"+") {
    return change([](ParagraphStyle* s) {
      s->List = ListBullet;
      s->Heading = 0;
    });
  }
  struct box {
    std::u32string_view form;
    bool checked;
  };
  // Matched exactly, so "-[x]" stays text. The forms with "- " need it to be there already: typed
  // by hand, "- " turns into a bullet first and the rest then matches as "[ ]" or "[x]".
  static constexpr box boxes[] = {{U"[]", false},  {U"[ ]", false}, {U"-[ ]", false},
                                  {U"- [ ]", false}, {U"[x]", true},  {U"[X]", true},
                                  {U"- [x]", true}};
  for (const box& b : boxes) {
    if (prefix != b.form) continue;
    const bool checked = b.checked;
    return change([checked](ParagraphStyle* s) {
      s->List = ListTask;
      s->Heading = 0;
      s->Checked = checked;
    });
  }
  if (prefix == U">") return change([](ParagraphStyle* s) { s->Quote = true; });
  const size_t digits = prefix.find_first_not_of(U"0123456789");
  // One or more digits and then a single "." or ")": "12)" has digits = 2 and size 3. The number
  // itself is not kept.
  if (digits != std::u32string_view::npos && digits > 0 && digits + 1 == prefix.size() &&
      (prefix[digits] == U'.' || prefix[digits] == U')')) {
    return change([](ParagraphStyle* s) {
      s->List = ListNumber;
      s->Heading = 0;
    });
  }
  return std::nullopt;
}

}  // namespace

void view::blockShortcut(int64_t p, std::u32string_view prefix) {
  auto change = blockChange(prefix);
  if (!change) return;
  const int64_t len = int64_t(prefix.size());
  edit([&](Edit& e) {
    // The prefix came without its closing space, hence the + 1.
    e.ReplaceString(p, p + len + 1, "", Attributes{});
    e.FormatParagraphs(p, p, *change);
    e.Select(p, p);
  });
}

void view::inlineShortcut(int64_t p, std::u32string_view r) {
  const int64_t L = int64_t(r.size());
  if (L == 0) return;
  const char32_t d = r[size_t(L - 1)];
  std::u32string D(1, d);
  // A doubled closer needs a doubled opener; a backtick counts singly and a single "~" does
  // nothing. For "**word**", L is 8, k is 2 and c, where the closer starts, is 6.
  if ((d == U'*' || d == U'_' || d == U'~') && L >= 2 && r[size_t(L - 2)] == d) D.push_back(d);
  if (D == U"~") return;
  const int64_t k = int64_t(D.size()), c = L - k;
  if (c < 1 || base::IsSpace(r[size_t(c - 1)])) return;
  int64_t open = -1;
  // Searches backwards, so the nearest opener wins. At least one character has to lie between the
  // two.
  for (int64_t i = c - 1; i >= 0; i--) {
    if (r.substr(size_t(i), size_t(k)) != D || i + k >= c) continue;
    // Skips the second half of a longer run. With the test of the character after it, this leaves
    // "**word*" alone.
    if (i > 0 && r[size_t(i - 1)] == d) continue;
    const char32_t after = r[size_t(i + k)];
    if (after == d || base::IsSpace(after)) continue;
    // An underscore within a word opens nothing, so "snake_case_" stays as typed.
    if (d == U'_' && i > 0 && (base::IsLetter(r[size_t(i - 1)]) || base::IsDigit(r[size_t(i - 1)]))) {
      continue;
    }
    open = i;
    break;
  }
  if (open < 0) return;
  std::function<void(Attributes*)> attr;
  if (d == U'`') {
    attr = [](Attributes* a) { a->Code = true; };
  } else if (k == 2 && d == U'~') {
    attr = [](Attributes* a) { a->Strikethrough = true; };
  } else if (k == 2) {
    attr = [](Attributes* a) { a->Weight = 700; };
  } else {
    attr = [](Attributes* a) { a->Italic = true; };
  }
  const int64_t i = open;
  edit([&](Edit& e) {
    // The closer goes first, so the opener's offsets still hold. In "**word**", [6, 8) and then
    // [0, 2) go, and [0, 4) is formatted.
    e.ReplaceString(p + c, p + c + k, "", Attributes{});
    e.ReplaceString(p + i, p + i + k, "", Attributes{});
    e.Format(p + i, p + c - k, attr);
    e.Select(p + c - k, p + c - k);
  });
  auto l = doc->lock();
  // Pins what stood before the opener, or plain attributes at the paragraph's start, so text typed
  // next does not take on the new format.
  doc->typing = i > 0 ? doc->text.AttributesAt(p + i - 1).extending() : Attributes{};
}

// ---- commands ----

bool looksLikeURL(std::string_view s) {
  if (s.find_first_of(" \n\t") != std::string_view::npos) return false;
  return s.starts_with("http://") || s.starts_with("https://") || s.starts_with("mailto:") ||
         s.starts_with("www.");
}

namespace {

std::string trimSpace(std::string_view s) {
  std::u32string r = runesOf(s);
  size_t a = 0, b = r.size();
  while (a < b && base::IsSpace(r[a])) a++;
  while (b > a && base::IsSpace(r[b - 1])) b--;
  std::string out;
  for (size_t k = a; k < b; k++) base::AppendRune(out, r[k]);
  return out;
}

}  // namespace

bool view::run(std::string_view name) {
  static const std::string_view own[] = {"cut",    "copy",      "paste", "pasteAndMatchStyle",
                                         "delete", "selectAll", "undo",  "redo"};
  // These names count as known, but nothing is done for them here.
  if (std::find(std::begin(own), std::end(own), name) != std::end(own)) return true;
  std::function<void(Document&)> f;
  if (name == "bold") f = [](Document& d) { d.ToggleBold(); };
  else if (name == "italic") f = [](Document& d) { d.ToggleItalic(); };
  else if (name == "underline") f = [](Document& d) { d.ToggleUnderline(); };
  else if (name == "strikethrough") f = [](Document& d) { d.ToggleStrikethrough(); };
  else if (name == "code") f = [](Document& d) { d.ToggleCode(); };
  else if (name == "quote") f = [](Document& d) { d.ToggleQuote(); };
  else if (name == "codeBlock") f = [](Document& d) { d.ToggleCodeBlock(); };
  else if (name == "bullets") f = [](Document& d) { d.ToggleList(ListBullet); };
  else if (name == "numbers") f = [](Document& d) { d.ToggleList(ListNumber); };
  else if (name == "tasks") f = [](Document& d) { d.ToggleList(ListTask); };
  else if (name == "indent") f = [](Document& d) { d.Indent(1); };
  else if (name == "outdent") f = [](Document& d) { d.Indent(-1); };
  else if (name == "alignLeft") f = [](Document& d) { d.SetAlign(0); };
  else if (name == "alignCenter") f = [](Document& d) { d.SetAlign(1); };
  else if (name == "alignRight") f = [](Document& d) { d.SetAlign(2); };
  else if (name.size() == 8 && name.starts_with("heading") && name[7] >= '0' && name[7] <= '6') {
    // The length test lets only "heading0" to "heading6" through; "heading12" is one character too
    // long.
    const int64_t level = name[7] - '0';
    f = [level](Document& d) { d.SetHeading(level); };
  }
  if (f) {
    // A read-only view still answers true, as the name is known, but changes nothing.
    if (!opts.ReadOnly) command(f);
    return true;
  }
  if (name != "link" || opts.ReadOnly) return false;
  if (opts.OnLinkCommand) {
    // The host's callback can then read the view's current selection from the document.
    publish();
    opts.OnLinkCommand();
    return true;
  }
  const int64_t lo = std::min(selAnchor, caret), hi = std::max(selAnchor, caret);
  if (lo != hi) {
    // Spaces around the address are left out of the link's target, but the link itself covers the
    // whole selection. True is returned even when the selection is no address.
    std::string url = trimSpace(shown.slice(lo, hi));
    if (looksLikeURL(url)) command([&url](Document& d) { d.SetLink(url); });
  }
  return true;
}

}  // namespace vexo::ui::richtext::detail
