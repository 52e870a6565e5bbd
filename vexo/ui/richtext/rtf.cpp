// The RTF reader: one pass over the bytes with a stack of group states.
#include "vexo/ui/richtext/rtf.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "vexo/base/utf8.h"
#include "vexo/internal/html/windows1252.h"
#include "vexo/ui/richtext/codepage.h"
#include "vexo/ui/richtext/html.h"

namespace vexo::ui::richtext {

namespace {

// ASCII only, whatever the locale, so a byte above 127 never counts as part of a control word.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the argument; a string of nothing but blanks gives an empty view.
std::string_view trim(std::string_view s, std::string_view blanks = " ") {
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

enum class Field : uint8_t { None, Inst, Result };

// What "{" saves and "}" restores. Anything that must outlive its group, such as the paragraph
// being built or a list marker's text, is kept in rtfReader instead.
struct rtfState {
  Attributes a;
  ParagraphStyle para;
  // Drops text until the group ends. It is apart from hide because "\v0" and "\plain" turn hidden
  // text back on, which must not reveal a skipped destination.
  bool skip = false;
  Field field = Field::None;
  std::string link;
  bool list = false;
  bool hide = false;
  int64_t uc = 1;
  int64_t font = -1;   // \f; -1 for the default font (\deff)
  bool fonts = false;  // inside the font table
};

// read() walks s by pos and sends text through emit(), which sorts it by the current state.
// Finished runs gather in runs, and endParagraph() moves them into paragraphs. s is only a view,
// so the bytes must outlive the reader.
struct rtfReader {
  std::string_view s;
  size_t pos = 0;
  rtfState st;
  std::vector<rtfState> stack;
  int64_t overflow = 0;  // "{" read past the depth cap and not yet closed
  std::vector<Paragraph> paragraphs;
  std::vector<Run> runs;
  std::string runText;
  Attributes runAttrs;
  std::string instruction;
  std::string listText;
  // Set by \ls or by a marker group and held here rather than in rtfState, so that it survives the
  // marker's closing brace until endParagraph() uses it.
  bool listItem = false;
  int64_t listLevel = 0;
  bool star = false;
  // Bytes above 127 read in the code page of the current font's character set, else in the
  // document's (\ansicpg); 1252 (null) when neither names one of the pages there are.
  int64_t docPage = 1252;
  int64_t defaultFont = -1;
  int64_t fontDefined = -1;  // the font table's entry being read
  // Font number to code page number, filled from \fcharset; 0 leaves the document's page in force.
  std::unordered_map<int64_t, int64_t> fontPages;
  int lead = -1;  // a double-byte character's first byte, waiting for its second
  // Set together with lead and read only while lead is not -1.
  const detail::CodePage* leadPage = nullptr;

  void emit(std::string_view text) {
    // Tested before skip, so a marker behind "\*" is still collected although the star has set
    // skip.
    if (st.list) {
      listText += text;
      return;
    }
    if (st.field == Field::Inst) {
      instruction += text;
      return;
    }
    if (st.skip || st.hide) return;
    Attributes a = st.a;
    if (st.field == Field::Result && !st.link.empty()) a.Link = st.link;
    // Text with equal attributes joins one run; a change closes the run so far. In "a {\b bold} c"
    // this gives the three runs "a ", "bold" and " c".
    if (!(a == runAttrs)) {
      if (!runText.empty()) runs.push_back(Run{std::move(runText), runAttrs});
      runText.clear();
      runAttrs = std::move(a);
    }
    runText += text;
  }

  void emitRune(char32_t r) {
    std::string u;
    base::AppendRune(u, r);
    emit(u);
  }

  // With force, a paragraph is made even when empty, as \par needs. Without it, the end of the
  // input adds one only if text or a list item is pending, so "a\par" stays one paragraph.
  void endParagraph(bool force) {
    if (!runText.empty()) runs.push_back(Run{std::move(runText), runAttrs});
    runText.clear();
    if (force || !runs.empty() || listItem) {
      Paragraph p{{}, std::move(runs)};
      // The alignment is the one in force where the paragraph ends, not where it began.
      p.Style.Align = st.para.Align;
      if (listItem) {
        // The marker alone tells the kind of list. "1." followed by a tab trims to "1." and starts
        // with a digit, and "a." ends in a full stop, so both are numbered; a bullet sign, a lone
        // "." or no marker text gives a bullet.
        std::string_view lt = trim(listText, " \t");
        bool numbered = (!lt.empty() && isDigit(lt[0])) || (lt.size() >= 2 && lt.back() == '.');
        p.Style.List = numbered ? ListNumber : ListBullet;
        p.Style.Indent = listLevel;
      }
      paragraphs.push_back(std::move(p));
    }
    // Needed even after the move above, which leaves runs in an unspecified state.
    runs.clear();
    listText.clear();
    listItem = false;
    listLevel = 0;
  }

  // A control word at pos (a backslash and a letter): its name and parameter.
  struct word {
    std::string_view name;
    bool has = false;
    int64_t param = 0;
  };

  word readWord() {
    word w;
    size_t p = pos + 1;
    size_t start = p;
    while (p < s.size() && isLetter(s[p])) p++;
    w.name = s.substr(start, p - start);
    size_t q = p;
    bool neg = q < s.size() && s[q] == '-';
    if (neg) q++;
    size_t digits = q;
    int64_t v = 0;
    while (q < s.size() && isDigit(s[q])) {
      // RTF parameters are at most 32-bit; longer ones saturate.
      v = std::min<int64_t>(v * 10 + (s[q] - '0'), int64_t{1} << 40);
      q++;
    }
    // A "-" without digits is not part of the word and stays in the text.
    if (q > digits) {
      w.has = true;
      w.param = neg ? -v : v;
      p = q;
    }
    // Just one space belongs to the word; a second one is text.
    if (p < s.size() && s[p] == ' ') p++;
    pos = p;
    return w;
  }

  bool atUnicodeEscape() const {
    return pos + 2 < s.size() && s[pos] == '\\' && s[pos + 1] == 'u' &&
           (isDigit(s[pos + 2]) || (s[pos + 2] == '-' && pos + 3 < s.size() && isDigit(s[pos + 3])));
  }

  void skipFallback() {
    for (int64_t k = 0; k < st.uc && pos < s.size(); k++) {
      char c = s[pos];
      if (c == '{' || c == '}') return;
      if (c == '\\') {
        if (pos + 1 < s.size() && s[pos + 1] == '\'') {
          pos = std::min(pos + 4, s.size());
          continue;
        }
        return;
      }
      pos++;
    }
  }

  // A font number below 0 means the default font. A font without an entry falls back to docPage,
  // and null means Windows-1252.
  const detail::CodePage* page() const {
    int64_t n = docPage;
    auto it = fontPages.find(st.font >= 0 ? st.font : defaultFont);
    if (it != fontPages.end() && it->second != 0) n = it->second;
    return n == 1252 ? nullptr : detail::CodePageNumbered(n);
  }

  // One byte of text, from an escape or as it stands.
  void emitByte(uint8_t b) {
    // This byte completes a pair. When the two make no character, U+FFFD stands for the lead, and
    // only a second byte above 127 is lost with it: on page 932, 82 then "!" gives U+FFFD and "!",
    // while 82 then FF gives a single U+FFFD.
    if (lead >= 0) {
      auto first = static_cast<uint8_t>(lead);
      lead = -1;
      if (char32_t r = leadPage->Pair(first, b)) return emitRune(r);
      emitRune(base::kRuneError);
      if (b >= 0x80) return;  // an ASCII byte that cannot follow the lead stands for itself
    }
    if (b < 0x80) {
      char c = static_cast<char>(b);
      return emit(std::string_view(&c, 1));
    }
    const detail::CodePage* cp = page();
    if (!cp) return emitRune(html::Windows1252(b));
    if (cp->Lead(b)) {
      lead = b;
      leadPage = cp;
      return;
    }
    emitRune(cp->Byte(b));
  }

  // A lead byte that anything but a byte follows is no character.
  void endBytes() {
    if (lead < 0) return;
    lead = -1;
    emitRune(base::kRuneError);
  }

  // Excludes the surrogates, which are no characters by themselves, and whatever lies outside
  // Unicode, including saturated parameters.
  static bool valid(int64_t c) { return (c >= 0 && c < 0xD800) || (c >= 0xE000 && c <= 0x10FFFF); }

  void unicode(int64_t c) {
    if (c < 0) c += 65536;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // The high half has its own fallback, which stands between it and the low half.
      skipFallback();
      if (!atUnicodeEscape()) return;  // unpaired: nothing, its fallback already skipped
      word w = readWord();
      int64_t low = w.param < 0 ? w.param + 65536 : w.param;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        emitRune(static_cast<char32_t>(0x10000 + (c - 0xD800) * 1024 + (low - 0xDC00)));
        skipFallback();
        return;
      }
      // Not a low surrogate: an escape of its own.
      c = low;
      // A second high surrogate is dropped with its fallback; it is not tried as the start of
      // another pair.
      if (c >= 0xD800 && c <= 0xDBFF) {
        skipFallback();
        return;
      }
    }
    if (valid(c)) emitRune(static_cast<char32_t>(c));
    skipFallback();
  }

  void control(const word& w) {
    std::string_view n = w.name;
    // A toggle is on when bare or with a nonzero number: "\b" and "\b1" turn bold on, "\b0" turns
    // it off.
    bool on = !(w.has && w.param == 0);
    // A paragraph mark inside a skipped destination, a list marker or a field instruction must not
    // break the paragraph around it.
    auto endPar = [&] {
      if (!st.skip && !st.list && st.field != Field::Inst) endParagraph(true);
    };
    if (n == "b") {
      st.a.Weight = on ? 700 : 0;
    } else if (n == "i") {
      st.a.Italic = on;
    } else if (n == "ul" || n == "uld" || n == "uldb" || n == "ulth" || n == "ulw") {
      st.a.Underline = on;
    } else if (n == "ulnone") {
      st.a.Underline = false;
    } else if (n == "strike" || n == "striked") {
      st.a.Strikethrough = on;
    } else if (n == "v") {
      st.hide = on;
    } else if (n == "plain") {
      st.a = Attributes{};
      st.hide = false;
      st.font = -1;
    } else if (n == "ql" || n == "qj") {
      st.para.Align = 0;
    } else if (n == "qc") {
      st.para.Align = 1;
    } else if (n == "qr") {
      st.para.Align = 2;
    } else if (n == "pard") {
      st.para = ParagraphStyle{};
    } else if (n == "par" || n == "line" || n == "page" || n == "sect" || n == "row") {
      endPar();
    } else if (n == "tab" || n == "cell") {
      emit("\t");
    } else if (n == "bullet") {
      emitRune(0x2022);
    } else if (n == "emdash") {
      emitRune(0x2014);
    } else if (n == "endash") {
      emitRune(0x2013);
    } else if (n == "lquote") {
      emitRune(0x2018);
    } else if (n == "rquote") {
      emitRune(0x2019);
    } else if (n == "ldblquote") {
      emitRune(0x201C);
    } else if (n == "rdblquote") {
      emitRune(0x201D);
    } else if (n == "u") {
      if (w.has) unicode(w.param);  // "\u" without a number is no character
    } else if (n == "uc") {
      if (w.has) st.uc = std::clamp<int64_t>(w.param, 0, 16);
    } else if (n == "ls") {
      listItem = true;
    } else if (n == "ilvl") {
      listLevel = std::clamp<int64_t>(w.param, 0, 8);
    } else if (n == "listtext" || n == "pntext") {
      st.list = true;
      listItem = true;
    } else if (n == "field") {
      // A nested field starts without the link it inherited from the field around it.
      st.field = Field::None;
      st.link.clear();
    } else if (n == "fldinst") {
      st.field = Field::Inst;
      st.skip = false;
    } else if (n == "fldrslt") {
      st.field = Field::Result;
    } else if (n == "ansicpg") {
      // A page without a table leaves the earlier choice standing, so docPage is 1252 or a page
      // that can be looked up.
      if (w.has && (w.param == 1252 || detail::CodePageNumbered(w.param))) docPage = w.param;
    } else if (n == "deff") {
      if (w.has) defaultFont = w.param;
    } else if (n == "f") {
      // Inside the font table \f names the entry that a following \fcharset describes; elsewhere
      // it selects the font for the text.
      if (w.has && st.fonts) fontDefined = w.param;
      if (w.has && !st.fonts) st.font = w.param;
    } else if (n == "fcharset") {
      if (w.has && st.fonts && fontDefined >= 0) fontPages[fontDefined] = detail::CharsetCodePage(w.param);
    } else if (n == "fonttbl" || n == "colortbl" || n == "expandedcolortbl" || n == "stylesheet" ||
               n == "latentstyles" || n == "listtable" || n == "listoverridetable" ||
               n == "rsidtbl" || n == "xmlnstbl" || n == "info" || n == "generator" ||
               n == "themedata" || n == "colorschememapping" || n == "datastore" ||
               n == "header" || n == "footer" || n == "footnote" || n == "pict" ||
               n == "shppict" || n == "nonshppict" || n == "object") {
      // Lasts until the group closes and the saved state comes back.
      st.skip = true;
      if (n == "fonttbl") st.fonts = true;
    }
  }

  void open() {
    if (static_cast<int64_t>(stack.size()) >= kMaxRTFDepth) {
      // Only counted, so the stack stays bounded however many braces there are, and close() can
      // match each of these before it pops a real state.
      overflow++;
      return;
    }
    stack.push_back(st);
  }

  void close() {
    if (overflow > 0) {
      overflow--;
      return;
    }
    // A "}" without a matching "{" is ignored.
    if (stack.empty()) return;
    bool wasInst = st.field == Field::Inst;
    st = std::move(stack.back());
    stack.pop_back();
    // Groups inside the instruction also carry Field::Inst, so the target is worked out only when
    // the outermost of them closes. The link goes into the restored state, that of the field's
    // group, from which the \fldrslt group then copies it.
    if (wasInst && st.field != Field::Inst) {
      st.link = safeLink(detail::hyperlink(instruction));
      instruction.clear();
    }
  }

  // Text bytes: ASCII as they are, bytes above 127 in the code page, so that no invalid
  // UTF-8 reaches the text.
  void emitBytes(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
      // ASCII goes out in one piece, except right after a lead byte, when the next byte may be the
      // second half of a pair and has to pass through emitByte().
      size_t j = i;
      while (lead < 0 && j < text.size() && static_cast<unsigned char>(text[j]) < 0x80) j++;
      if (j > i) {
        emit(text.substr(i, j - i));
        i = j;
        continue;
      }
      emitByte(static_cast<uint8_t>(text[i++]));
    }
  }

  void read() {
    while (pos < s.size()) {
      char c = s[pos];
      if (c == '{') {
        // Before the state changes, so that the U+FFFD for a lone lead byte gets the attributes of
        // the text it stood in.
        endBytes();
        open();
        pos++;
      } else if (c == '}') {
        endBytes();
        close();
        pos++;
      } else if (c == '\r' || c == '\n') {
        // Line breaks are no text and leave a waiting lead byte alone, so a pair may be split over
        // two lines.
        pos++;
      } else if (c == '\\') {
        if (pos + 1 >= s.size()) return;
        char d = s[pos + 1];
        if (d == '\'') {
          if (pos + 3 < s.size()) {
            int hi = hex(s[pos + 2]), lo = hex(s[pos + 3]);
            // Bad digits yield nothing, but all four bytes are consumed: "\'zz!" reads as "!".
            if (hi >= 0 && lo >= 0) emitByte(static_cast<uint8_t>(hi * 16 + lo));
          }
          pos = std::min(pos + 4, s.size());
          star = false;
        } else if (d == '\\' || d == '{' || d == '}') {
          // Also the second byte of a double-byte character.
          star = false;
          pos += 2;
          // Through emitByte() rather than emit(): on page 932, \'83 followed by an escaped
          // backslash is the pair 83 5C, one character.
          emitByte(static_cast<uint8_t>(d));
        } else if (isLetter(d)) {
          endBytes();
          word w = readWord();
          // "\*" marks a destination that may be ignored if unknown. Here it skips every one but
          // \fldinst, whose text holds the link target. Without the star an unknown word is passed
          // over and its group's text is kept.
          if (star && w.name != "fldinst") st.skip = true;
          star = false;
          control(w);
        } else if (d == '*') {
          endBytes();
          star = true;
          pos += 2;
        } else {
          endBytes();
          star = false;
          pos += 2;
          if (d == '\r' || d == '\n') {
            endParagraph(true);
          } else if (d == '_') {
            emitRune(0x2011);
          } else if (d == '~') {
            emitRune(0xA0);
          }
        }
      } else {
        size_t end = s.find_first_of("\r\n\\{}", pos);
        if (end == std::string_view::npos) end = s.size();
        emitBytes(s.substr(pos, end - pos));
        pos = end;
      }
    }
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
};

}  // namespace

namespace detail {

// The keyword must be in capitals. A quoted target runs to the closing quote; an unquoted one, or
// one whose quote never closes, runs to the next space. A "\l" before "mark" gives "#mark".
std::string hyperlink(std::string_view instruction) {
  std::string_view s = trim(instruction);
  if (s.substr(0, 9) != "HYPERLINK") return "";
  std::string_view rest = trim(s.substr(9));
  // Each "\l" switch adds a "#" and reads what follows as a new instruction: a loop, so that
  // a long chain of switches costs no stack.
  std::string prefix;
  while (rest.substr(0, 2) == "\\l") {
    rest = trim(rest.substr(2));
    if (rest.empty()) return "";
    prefix += '#';
  }
  if (!rest.empty() && rest[0] == '"') {
    size_t close = rest.find('"', 1);
    if (close != std::string_view::npos) return prefix + std::string(rest.substr(1, close - 1));
  }
  return prefix + std::string(rest.substr(0, rest.find(' ')));
}

}  // namespace detail

Text ParseRTF(std::string_view rtf) {
  while (!rtf.empty() && rtf.back() == '\0') rtf.remove_suffix(1);
  rtfReader r;
  r.s = rtf;
  r.read();
  // Before the last paragraph is closed, so that a lead byte at the very end still leaves its
  // U+FFFD there.
  r.endBytes();
  r.endParagraph(false);
  while (r.paragraphs.size() > 1 && r.paragraphs.back().Runs.empty()) r.paragraphs.pop_back();
  if (r.paragraphs.empty()) return Text();
  return TextOf(r.paragraphs);
}

}  // namespace vexo::ui::richtext
