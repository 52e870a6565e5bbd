/*
 * Exercises both halves of the rich-text clipboard. The ClipboardJSON tests call encodeClip and
 * decodeClip directly, checking the JSON form, the copy token and how pasted values are checked;
 * the ClipboardPaste tests fill the host clipboard of an editor fixture and compare the document
 * after a paste. encodeClip replaces the process-wide last copy, which outlives a test, so a test
 * that relies on a copy makes its own first. In the fixture texts ^ and | mark the two ends of the
 * selection, and a lone | a collapsed caret.
 */
#include "vexo/ui/richtext/clipboard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vexo/ui/richtext/editor_test.h"
#include "vexo/ui/richtext/paragraphs_test.h"

namespace vexo::ui::richtext {
namespace {

using testing::ParagraphsOf;
using testing::R;

TEST(ClipboardJSON, Form) {
  Attributes a;
  a.Weight = 700;
  a.Color = ui::Color{255, 0, 0, 255};
  // Alpha 128 is 128/255 = 0.50196, written as 0.502 in the rgba() form; the opaque colour above
  // takes the #rrggbb form.
  a.Background = ui::Color{0, 0, 255, 128};
  a.Link = "http://e.com/?a<b&c";
  ParagraphStyle st;
  st.Heading = 2;
  st.ID = "p1";
  // The second paragraph has no style and no runs, so its JSON is a bare {"style":{}} without a
  // runs key, while the plain run "b" still writes its empty attributes.
  const Text t = TextOf({Paragraph{st, {R("a", a), R("b")}}, Paragraph{}});
  EXPECT_EQ(*t.MarshalJSON(),
            R"j({"paragraphs":[{"style":{"heading":2,"id":"p1"},"runs":[{"text":"a","attributes":)j"
            R"j({"weight":700,"color":"#ff0000","background":"rgba(0,0,255,0.502)",)j"
            R"("link":"http://e.com/?a\u003cb\u0026c"}},{"text":"b","attributes":{}}]},{"style":{}}]})");
  // A copy names itself by a token and keeps paragraph ids private.
  const std::string copy = detail::encodeClip(t);
  EXPECT_EQ(copy.find("\"id\""), std::string::npos);
  // rfind with position 0 can match only at the start, so this is a prefix test: the token has to
  // be the first key.
  EXPECT_EQ(copy.rfind("{\"copy\":\"" + detail::processToken() + "-", 0), 0u) << copy;

  // Unlike encodeClip, MarshalJSON keeps the paragraph id, so a round trip gives "p1" back.
  Text back;
  ASSERT_TRUE(back.UnmarshalJSON(*t.MarshalJSON()));
  EXPECT_TRUE(back.Equal(t));
  EXPECT_EQ(back.ParagraphStyleAt(0).ID, "p1");
  // An error leaves the text as it was.
  EXPECT_FALSE(back.UnmarshalJSON("{\"paragraphs\":7}"));
  EXPECT_TRUE(back.Equal(t));
}

TEST(ClipboardJSON, Token) {
  const std::string& tok = detail::processToken();
  ASSERT_EQ(tok.size(), 26u);
  for (char c : tok) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7')) << tok;
  // The same empty text is encoded twice: the process token is shared, so the part after it has to
  // change with each copy.
  EXPECT_NE(detail::encodeClip(Text()), detail::encodeClip(Text()));
}

// Inside the process a copy comes back exactly; once another copy replaced it, by content.
TEST(ClipboardJSON, CopiesComeBackExactlyOnlyWhileLast) {
  auto att = std::make_shared<Attachment>();
  att->Name = "pic";
  att->URL = "p.png";
  att->Width = 30;
  att->Data = 7;
  Attributes pic;
  pic.Attachment = att;
  ParagraphStyle st;
  st.ID = "keep";
  // U+FFFC is the one character that carries the attachment, in a run of its own.
  const Text a = TextOf({Paragraph{st, {R("x"), R("\uFFFC", pic), R("y")}}});
  const std::string ja = detail::encodeClip(a);
  auto got = detail::decodeClip(ja);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->Same(a));

  // Called only for its effect: "b" becomes the last copy, so the token in ja no longer matches
  // and decodeClip has to read ja's paragraphs.
  detail::encodeClip(NewText("b"));
  got = detail::decodeClip(ja);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->Same(a));
  const auto ps = ParagraphsOf(*got);
  ASSERT_EQ(ps[0].Runs.size(), 3u);
  const auto& back = ps[0].Runs[1].Attributes.Attachment;
  ASSERT_TRUE(back);
  // Reading the JSON builds a new Attachment. Name and Width travel in it, but Data does not, and
  // the paragraph id was already left out when the copy was encoded.
  EXPECT_NE(back, att);
  EXPECT_EQ(back->Name, "pic");
  EXPECT_EQ(back->Width, 30);
  EXPECT_FALSE(back->Data.has_value());
  EXPECT_EQ(ps[0].Style.ID, "");
  EXPECT_EQ(got->PlainText(), "xy");

  // A token unknown here with nothing to read falls through.
  EXPECT_FALSE(detail::decodeClip(R"({"copy":"elsewhere-1","paragraphs":[]})"));
}

// Pasted JSON is outside input.
TEST(ClipboardJSON, PastedJSONIsChecked) {
  struct row {
    std::string json;
    bool ok;
    std::string link, url;
    float width = 0;
  };
  // Wraps the given attributes in one paragraph whose keys have odd case, whose list kind and
  // indent are out of range, and which holds an unknown field, so these are tested in each row
  // built with it. An empty att leaves the attachment key out.
  auto run = [](std::string attrs, std::string att = "") {
    return R"({"Paragraphs":[{"STYLE":{"list":9,"indent":99},"runs":[{"text":"t","attributes":)" + attrs +
           (att.empty() ? "" : ",\"attachment\":" + att) + R"(,"unknown":[1,{"x":2}]}]}]})";
  };
  // A bad value is dropped and the rest is kept: a script link, a data: URL, an unknown colour, or
  // a width of -5 or 1e9, outside (0, 100000]. A value of the wrong JSON type, such as a string
  // for width, fails the whole decode, and so do 40 nested arrays, past kMaxClipDepth of 16.
  const std::vector<row> rows = {
      {run(R"j({"link":"  JaVaScRiPt:alert(1)"})j"), true, "", ""},
      {run(R"({"LINK":"  https://e.com/  "})"), true, "https://e.com/", ""},
      {run("{}", R"({"url":"data:text/html,x","width":0})"), true, "", "", 0},
      {run("{}", R"({"url":"p.png","width":-5})"), true, "", "p.png", 0},
      {run("{}", R"({"width":1e9})"), true, "", "", 0},
      {run("{}", R"({"width":250.5})"), true, "", "", 250.5f},
      {run("{}", R"({"width":"x"})"), false},
      {run(R"({"weight":"bold"})"), false},
      {run(R"({"color":"nonsense"})"), true, "", ""},
      {R"({"paragraphs":[{"style":[]}]})", false},
      {"[1]", false},
      {"{\"paragraphs\":" + std::string(40, '[') + std::string(40, ']') + "}", false},
  };
  for (const row& r : rows) {
    auto t = detail::decodeClip(r.json);
    ASSERT_EQ(t.has_value(), r.ok) << r.json;
    if (!t) continue;
    const auto ps = ParagraphsOf(*t);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].Style.List, ListNone) << r.json;
    // The indent of 99 is cut to 8, the same ceiling that Document::Indent keeps.
    EXPECT_EQ(ps[0].Style.Indent, 8);
    const Attributes& a = ps[0].Runs[0].Attributes;
    EXPECT_EQ(a.Link, r.link) << r.json;
    EXPECT_EQ(a.Color.A, 0);
    if (a.Attachment) {
      EXPECT_EQ(a.Attachment->URL, r.url) << r.json;
      EXPECT_EQ(a.Attachment->Width, r.width) << r.json;
    }
  }
}

// ---- paste through the toolkit's clipboard ----

using testing::elementFixture;

// Builds a single item whose representations keep the order given.
transfer::Data offer(const std::vector<std::pair<std::string, std::string>>& reps) {
  std::vector<transfer::Representation> rs;
  for (const auto& [f, v] : reps) rs.push_back(transfer::Bytes(transfer::Format(f), v));
  return transfer::New({transfer::NewItem(rs)});
}

TEST(ClipboardPaste, TakesTheRichestRepresentation) {
  const std::string rich = detail::encodeClip(testing::parse("<b>json</b>").text);
  struct row {
    std::vector<std::pair<std::string, std::string>> offered;
    bool matchStyle;
    std::string want;
  };
  // Unreadable rich JSON falls back to HTML, and empty HTML to plain text. "<p></p>" does count as
  // readable, so it replaces X with nothing and the plain text is not used. Matching the style
  // takes the plain text even beside a rich copy, and an empty offer leaves the selected X alone.
  const std::vector<row> rows = {
      {{{std::string(kClipFormat), rich}, {"text/html", "<i>html</i>"}, {"text/plain", "plain"}}, false, "a<b>json</b>|b"},
      {{{std::string(kClipFormat), "{bad"}, {"text/html", "<i>html</i>"}}, false, "a<i>html</i>|b"},
      {{{"text/rtf", R"j({\rtf1 {\b rtf}})j"}, {"text/plain", "plain"}}, false, "a<b>rtf</b>|b"},
      {{{"text/markdown", "**md**"}, {"text/plain", "plain"}}, false, "a<b>md</b>|b"},
      {{{"text/html", ""}, {"text/plain", "plain"}}, false, "aplain|b"},
      {{{std::string(kClipFormat), rich}, {"text/plain", "plain"}}, true, "aplain|b"},
      {{{"text/html", "<p></p>"}, {"text/plain", "plain"}}, false, "a|b"},
      {{}, false, "a^X|b"},
  };
  for (const row& r : rows) {
    elementFixture f("a^X|b");
    f.t->Host().clipboardData = offer(r.offered);
    // The host also holds plain text in a string of its own, which has to agree with the offer.
    for (const auto& [fmt, v] : r.offered)
      if (fmt == "text/plain") f.t->Host().clipboard = v;
    f.v->paste(r.matchStyle);
    EXPECT_EQ(testing::describe(f.doc->Text(), f.v->selAnchor, f.v->caret), r.want)
        << (r.offered.empty() ? "nothing" : r.offered[0].first);
  }
}

TEST(ClipboardPaste, CopyThenPasteInTheSameProcess) {
  elementFixture f("^a<b>b</b>c|");
  f.v->copySelection();
  EXPECT_EQ(*f.t->Host().clipboardData.Read(transfer::Format::Text), "abc");
  // Collapses the selection behind "abc", so the paste adds to the text and does not replace it.
  f.v->selAnchor = f.v->caret = 3;
  f.v->paste(false);
  EXPECT_EQ(testing::describe(f.doc->Text(), f.v->selAnchor, f.v->caret), "a<b>b</b>ca<b>b</b>c|");
}

// A pasted single plain character right after typing joins the typing step; a rich paste
// never does.
TEST(ClipboardPaste, UndoSteps) {
  {
    // One undo removes both characters, which shows that the plain paste joined the typing step.
    elementFixture f("|");
    f.v->insert("a");
    f.t->Host().clipboard = "b";
    f.v->paste(true);
    f.doc->Undo();
    EXPECT_EQ(testing::describe(f.doc->Text()), "");
  }
  {
    elementFixture f("|");
    f.v->insert("a");
    f.t->Host().clipboardData = offer({{"text/html", "<b>b</b>"}});
    f.v->paste(false);
    f.doc->Undo();
    EXPECT_EQ(testing::describe(f.doc->Text()), "a");
  }
}

// A paste of many paragraphs over a selection hands its records to the document; undo and
// redo still bring back each text exactly, with its paragraph ids, and again after a second
// paste of the same clipboard.
TEST(ClipboardPaste, LargePasteUndoesAndRedoesExactly) {
  std::string html = "<ul>";
  // The items are left unclosed; each new <li> ends the one before it.
  for (int i = 0; i < 300; i++) html += "<li>item " + std::to_string(i);
  elementFixture f("a^b<b>c</b>d|e");
  // The counter lives in the lambda, so no name is handed out twice.
  f.doc->IdentifyParagraphs([n = 0]() mutable { return "p" + std::to_string(++n); });
  f.t->Host().clipboardData = offer({{"text/html", html}});
  auto ids = [](const Text& t) {
    std::vector<std::pair<uint64_t, std::string>> out;
    detail::seqEach(t.seq(), 0, [&](int64_t, const detail::richPara& p) {
      out.emplace_back(p.id, p.style->ID);
      return true;
    });
    return out;
  };
  const Text before = f.doc->Text();
  f.v->paste(false);
  const Text once = f.doc->Text();
  ASSERT_EQ(once.ParagraphCount(), 300);
  f.v->paste(false);
  const Text twice = f.doc->Text();
  // The first pasted paragraph joins the one holding the caret, so 300 + 300 - 1 = 599.
  ASSERT_EQ(twice.ParagraphCount(), 599);
  // A set drops duplicates, so its size equals the paragraph count only if no id repeats, even
  // though the same clipboard was pasted twice.
  for (const Text* t : {&once, &twice}) {
    std::set<uint64_t> nums;
    std::set<std::string> names;
    for (const auto& [n, name] : ids(*t)) {
      nums.insert(n);
      names.insert(name);
    }
    EXPECT_EQ(int64_t(nums.size()), t->ParagraphCount());
    EXPECT_EQ(int64_t(names.size()), t->ParagraphCount());
  }
  // The walk starts at twice: undo to once, undo to before, then redo to once and to twice.
  const std::pair<const Text*, bool> steps[] = {
      {&once, true}, {&before, true}, {&once, false}, {&twice, false}};  // true: undo
  for (const auto& [t, undo] : steps) {
    if (undo) {
      f.doc->Undo();
    } else {
      f.doc->Redo();
    }
    EXPECT_TRUE(f.doc->Text().Equal(*t));
    EXPECT_EQ(ids(f.doc->Text()), ids(*t));
  }
}

}  // namespace
}  // namespace vexo::ui::richtext
