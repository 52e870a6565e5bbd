// The formatting commands of Document: the selection's formatting state, character toggles,
// links, paragraph styles and insertion. Each command holds the lock for its whole run and
// changes the text through one non-merging edit.
#include <algorithm>

#include "vexo/base/utf8.h"

#include "vexo/ui/richtext/document.h"

namespace vexo::ui::richtext {

namespace {

// Such a run is only the break between paragraphs; formatting() passes over it so that its
// attributes don't make a selection look mixed.
bool loneBreak(const Run& r) { return r.Text == "\n"; }

// Folds one more run into a state that began with the first run's value. Once mixed it stays
// mixed: on, on, off, on ends as FormatMixed.
void mix(FormatState& state, bool on) {
  if (state == FormatMixed) return;
  if (on != (state == FormatOn)) state = FormatMixed;
}

}  // namespace

// Widens from p in both directions while the link stays the same, within p's paragraph. An empty
// range {p, p} means that there is no link at p. Neighbouring runs with the same URL count as one
// link even if their other formatting differs.
std::pair<int64_t, int64_t> Text::linkRange(int64_t p) const {
  if (p < 0 || p >= Len()) return {p, p};
  std::string link = AttributesAt(p).Link;
  if (link.empty()) return {p, p};
  auto [ps, pe] = ParagraphRange(p);
  int64_t s = p, e = p;
  while (s > ps && AttributesAt(s - 1).Link == link) s--;
  while (e < pe && AttributesAt(e).Link == link) e++;
  return {s, e};
}

std::string normalizeNewlines(std::string s) {
  if (s.find('\r') == std::string::npos && s.find("\xE2\x80\xA9") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\r') {
      out += '\n';
      // A "\r\n" pair is one break, so "a\r\nb" becomes "a\nb", while "\r\r" gives two.
      if (i + 1 < s.size() && s[i + 1] == '\n') i++;
    } else if (s.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += '\n';
      // U+2029 takes three bytes in UTF-8; the loop's own step passes the third.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Starts from the typing attributes, or from the first run that is no lone break, and then
// compares the other selected runs with that start. It takes no lock: commands that already hold
// it call this one, and Formatting() is the locking entry.
Formatting Document::formatting() const {
  // The qualifier is needed because the method Document::Formatting hides the type's name in here.
  richtext::Formatting f;
  f.Attributes = typingAttributes();
  auto [start, end] = span();
  if (start < end) {
    text.Runs(start, end, [&](int64_t, const Run& r) {
      if (loneBreak(r)) return true;
      f.Attributes = r.Attributes;
      f.Attributes.Attachment = nullptr;
      return false;
    });
  }
  const Attributes& a = f.Attributes;
  f.Bold = a.Bold() ? FormatOn : FormatOff;
  f.Italic = a.Italic ? FormatOn : FormatOff;
  f.Underline = a.Underline ? FormatOn : FormatOff;
  f.Strikethrough = a.Strikethrough ? FormatOn : FormatOff;
  f.Code = a.Code ? FormatOn : FormatOff;
  f.Link = a.Link;
  if (start < end) {
    text.Runs(start, end, [&](int64_t, const Run& r) {
      if (loneBreak(r)) return true;
      const Attributes& x = r.Attributes;
      mix(f.Bold, x.Bold());
      mix(f.Italic, x.Italic);
      mix(f.Underline, x.Underline);
      mix(f.Strikethrough, x.Strikethrough);
      mix(f.Code, x.Code);
      // A selection reports a link only if its runs agree on it; once cleared it stays empty.
      if (x.Link != f.Link) f.Link.clear();
      return true;
    });
  }
  auto [first, last] = text.paragraphSpan(start, end);
  detail::seqEach(text.seq(), first, [&](int64_t i, const detail::richPara& p) {
    if (i > last) return false;
    if (i == first) {
      f.Paragraph = p.style;
      return true;
    }
    ParagraphStyle s = p.style;
    // Paragraph ids differ by nature, so the first one's id is copied over before comparing;
    // otherwise two paragraphs styled alike would count as mixed.
    s.ID = f.Paragraph.ID;
    if (!(s == f.Paragraph)) f.ParagraphsMixed = true;
    return true;
  });
  return f;
}

Formatting Document::Formatting() {
  auto l = lock();
  return formatting();
}

void Document::format(const std::function<void(Attributes*)>& change) {
  auto [start, end] = span();
  // With nothing selected the text stays as it is: the change goes to the attributes for the next
  // typed text, without an attachment, and no edit is made.
  if (start == end) {
    Attributes a = typingAttributes();
    change(&a);
    a.Attachment = nullptr;
    typing = std::move(a);
    return;
  }
  // Formatting leaves the text's length alone, so the saved offsets still fit after the edit and
  // the selection comes back with its direction.
  int64_t a = anchor, c = caret;
  edit(false, [&](richtext::Edit& e) { e.Format(start, end, change); });
  anchor = a;
  caret = c;
}

void Document::Format(const std::function<void(Attributes*)>& change) {
  auto l = lock();
  format(change);
}

void Document::toggle(const std::function<FormatState(const richtext::Formatting&)>& get,
                      const std::function<void(Attributes*, bool)>& set) {
  // Mixed counts as not on, so toggling a half-bold selection first makes all of it bold, and
  // toggling again clears it. The state is read before format changes it.
  bool on = get(formatting()) != FormatOn;
  format([&](Attributes* a) { set(a, on); });
}

void Document::ToggleBold() {
  auto l = lock();
  // Turning bold off writes 0 and does not bring back an earlier weight.
  toggle([](const richtext::Formatting& f) { return f.Bold; },
         [](Attributes* a, bool on) { a->Weight = on ? 700 : 0; });
}

void Document::ToggleItalic() {
  auto l = lock();
  toggle([](const richtext::Formatting& f) { return f.Italic; },
         [](Attributes* a, bool on) { a->Italic = on; });
}

void Document::ToggleUnderline() {
  auto l = lock();
  toggle([](const richtext::Formatting& f) { return f.Underline; },
         [](Attributes* a, bool on) { a->Underline = on; });
}

void Document::ToggleStrikethrough() {
  auto l = lock();
  toggle([](const richtext::Formatting& f) { return f.Strikethrough; },
         [](Attributes* a, bool on) { a->Strikethrough = on; });
}

void Document::ToggleCode() {
  auto l = lock();
  toggle([](const richtext::Formatting& f) { return f.Code; },
         [](Attributes* a, bool on) { a->Code = on; });
}

void Document::SetLink(const std::string& url) {
  auto l = lock();
  auto [start, end] = span();
  std::pair<int64_t, int64_t> range{start, end};
  if (start == end) {
    int64_t p = start;
    range = text.linkRange(p);
    // With the caret at the end of a link, linkRange(p) finds nothing, so the character before is
    // tried. For a link over 2 to 5 and a caret at 5, linkRange(4) gives {2, 5}, which ends at the
    // caret and is taken.
    if (range.first == range.second && p > 0) {
      auto before = text.linkRange(p - 1);
      if (before.second == p) range = {before.first, p};
    }
  }
  if (range.first == range.second) {
    // There is no link to change here: an empty URL does nothing, and any other is inserted as its
    // own visible text. On an existing range an empty URL removes the link instead.
    if (url.empty()) return;
    Attributes a = typingAttributes();
    a.Link = url;
    int64_t p = range.first;
    edit(false, [&](richtext::Edit& e) { e.ReplaceString(p, p, url, a); });
    return;
  }
  int64_t a = anchor, c = caret;
  edit(false, [&](richtext::Edit& e) {
    e.Format(range.first, range.second, [&](Attributes* x) { x->Link = url; });
  });
  anchor = a;
  caret = c;
}

void Document::formatParagraphs(const std::function<void(ParagraphStyle*)>& change) {
  auto [start, end] = span();
  int64_t a = anchor, c = caret;
  // The pending typing attributes are put back after the edit, so a style picked for the next
  // character survives a paragraph command.
  std::optional<Attributes> pinned = typing;
  edit(false, [&](richtext::Edit& e) { e.FormatParagraphs(start, end, change); });
  anchor = a;
  caret = c;
  typing = std::move(pinned);
}

void Document::FormatParagraphs(const std::function<void(ParagraphStyle*)>& change) {
  auto l = lock();
  formatParagraphs(change);
}

bool Document::paragraphsAll(const std::function<bool(const ParagraphStyle&)>& pred) const {
  auto [start, end] = span();
  auto [first, last] = text.paragraphSpan(start, end);
  return detail::seqEach(text.seq(), first, [&](int64_t i, const detail::richPara& p) {
    // Beyond last the callback has to go on returning true, because false would end the walk and
    // make the result look like a paragraph that failed pred.
    return i > last || pred(p.style);
  });
}

void Document::SetHeading(int64_t level) {
  auto l = lock();
  // A level of 9 becomes 6 and -1 becomes 0. Level 0 only removes the heading; a real heading also
  // ends list and code block, but keeps the quote.
  level = std::clamp<int64_t>(level, 0, 6);
  formatParagraphs([&](ParagraphStyle* s) {
    s->Heading = level;
    if (level > 0) {
      s->List = ListNone;
      s->Checked = false;
      s->CodeBlock = false;
    }
  });
}

void Document::ToggleList(ListKind kind) {
  auto l = lock();
  // Decided before the edit and for the whole selection: the list is removed only if each
  // paragraph already has this kind. A bullet and a task paragraph toggled to ListTask both become
  // tasks, and a checked task stays checked.
  bool all = paragraphsAll([&](const ParagraphStyle& s) { return s.List == kind; });
  formatParagraphs([&](ParagraphStyle* s) {
    if (all) {
      s->List = ListNone;
      s->Checked = false;
      return;
    }
    s->List = kind;
    s->Heading = 0;
    s->CodeBlock = false;
    if (kind != ListTask) s->Checked = false;
  });
}

void Document::ToggleQuote() {
  auto l = lock();
  bool all = paragraphsAll([](const ParagraphStyle& s) { return s.Quote; });
  formatParagraphs([&](ParagraphStyle* s) { s->Quote = !all; });
}

void Document::ToggleCodeBlock() {
  auto l = lock();
  bool all = paragraphsAll([](const ParagraphStyle& s) { return s.CodeBlock; });
  formatParagraphs([&](ParagraphStyle* s) {
    s->CodeBlock = !all;
    // Headings and lists give way only when the code block is turned on; turning it off does not
    // restore them.
    if (!all) {
      s->Heading = 0;
      s->List = ListNone;
      s->Checked = false;
    }
  });
}

void Document::Indent(int64_t delta) {
  auto l = lock();
  // Each paragraph is limited on its own: indents 7 and 2 with a delta of 3 become 8 and 5, so a
  // later -3 gives 5 and 2.
  formatParagraphs([&](ParagraphStyle* s) { s->Indent = std::clamp<int64_t>(s->Indent + delta, 0, 8); });
}

void Document::SetAlign(ui::Align align) {
  auto l = lock();
  formatParagraphs([&](ParagraphStyle* s) { s->Align = align; });
}

// Works on the paragraph at the given position, not on the selection, which is kept along with the
// typing attributes. A paragraph that is no task stays unchanged.
void Document::ToggleChecked(int64_t at) {
  auto l = lock();
  int64_t a = anchor, c = caret;
  std::optional<Attributes> pinned = typing;
  edit(false, [&](richtext::Edit& e) {
    e.FormatParagraphs(at, at, [](ParagraphStyle* s) {
      if (s->List == ListTask) s->Checked = !s->Checked;
    });
  });
  anchor = a;
  caret = c;
  typing = std::move(pinned);
}

void Document::InsertText(std::string_view s) {
  auto l = lock();
  auto [start, end] = span();
  Attributes a = typingAttributes();
  edit(false, [&](richtext::Edit& e) {
    e.ReplaceString(start, end, s, a);
    // Positions count code points, not bytes: a two-byte "é" moves the caret by one.
    int64_t at = start + base::RuneCount(s);
    e.Select(at, at);
  });
}

void Document::Insert(const richtext::Text& t) {
  auto l = lock();
  auto [start, end] = span();
  edit(false, [&](richtext::Edit& e) {
    e.Replace(start, end, t);
    e.Select(start + t.Len(), start + t.Len());
  });
}

void Document::InsertAttachment(std::shared_ptr<const Attachment> att) {
  auto l = lock();
  auto [start, end] = span();
  // The attachment is set on a copy of the attributes, so it belongs to the inserted character
  // alone.
  Attributes a = typingAttributes().extending();
  a.Attachment = std::move(att);
  edit(false, [&](richtext::Edit& e) {
    // These three bytes are U+FFFC, one character in the text, hence a caret at start + 1.
    e.ReplaceString(start, end, "\xEF\xBF\xBC", a);
    e.Select(start + 1, start + 1);
  });
}

}  // namespace vexo::ui::richtext
