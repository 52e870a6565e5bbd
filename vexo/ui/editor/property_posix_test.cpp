// Property tests of the Buffer against a plain string. Inserted texts mix "\r\n", lone "\r",
// invalid bytes and astral code points; edit lists come out of order and out of range.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/highlighter.h"
#include "vexo/ui/editor/internal.h"
#include "vexo/ui/editor/languages.h"

namespace vexo::editor {
namespace {

rc::Gen<std::string> genText() {
  auto piece = rc::gen::element<std::string>("a", "bc", "\n", "\r\n", "\r", "\xFF", "\xC3\xA9",
                                             "\xF0\x9F\x98\x80", " ", "");
  return rc::gen::map(rc::gen::container<std::vector<std::string>>(piece),
                      [](const std::vector<std::string>& v) {
                        std::string s;
                        for (const auto& p : v) s += p;
                        return s;
                      });
}

rc::Gen<std::vector<Edit>> genEdits(int64_t len) {
  auto edit = rc::gen::apply(
      [](int64_t s, int64_t e, std::string t) { return Edit{s, e, std::move(t)}; },
      rc::gen::inRange<int64_t>(-2, len + 4), rc::gen::inRange<int64_t>(-2, len + 4), genText());
  return rc::gen::resize(8, rc::gen::container<std::vector<Edit>>(edit));
}

// The plain-string reading of an edit list.
std::string model(const std::string& t, std::vector<Edit> edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return a.Start < b.Start; });
  int64_t len = static_cast<int64_t>(t.size()), prev = 0, pos = 0;
  std::string out;
  for (const Edit& e : edits) {
    int64_t s = std::max(std::min(e.Start, len), prev);
    int64_t end = std::max(std::min(e.End, len), s);
    prev = end;
    out.append(t, pos, s - pos).append(lf(e.Text));
    pos = end;
  }
  return out.append(t, pos);
}

int64_t lineCount(const std::string& s, int64_t end) {
  return std::count(s.begin(), s.begin() + end, '\n');
}

// Applies one list to the text before it with the bytes of the text after it, checking every
// coordinate on the way.
std::string checkedReplay(const std::string& before, const std::string& after, const changeList& l) {
  std::string out;
  int64_t at = 0;
  for (const change& c : l) {
    RC_ASSERT(c.oldStart >= at);
    RC_ASSERT(c.oldEnd >= c.oldStart);
    out.append(before, at, c.oldStart - at);
    RC_ASSERT(static_cast<int64_t>(out.size()) == c.newStart);
    out.append(after, c.newStart, c.newEnd - c.newStart);
    RC_ASSERT(c.oldLine == lineCount(before, c.oldStart));
    RC_ASSERT(c.oldEndLine == lineCount(before, c.oldEnd));
    RC_ASSERT(c.newLine == lineCount(after, c.newStart));
    RC_ASSERT(c.newEndLine == lineCount(after, c.newEnd));
    at = c.oldEnd;
  }
  return out.append(before, at);
}

RC_GTEST_PROP(BufferProperty, EditsMatchTheStringModel, ()) {
  auto b = NewBuffer(*genText());
  std::string text = b->String();  // "\r\r\n" comes in as "\r\n": one pass, as edits do
  int rounds = *rc::gen::inRange(1, 12);
  for (int i = 0; i < rounds; ++i) {
    auto edits = *genEdits(static_cast<int64_t>(text.size()));
    uint64_t v = b->Version();
    b->Edit(std::span<const Edit>(edits));
    std::string want = model(text, edits);
    RC_ASSERT(b->String() == want);
    auto e = b->entriesSince(v);
    RC_ASSERT(e.ok);
    if (want == text) {
      RC_ASSERT(e.list.empty());
    } else {
      RC_ASSERT(e.list.size() == 1u);
      RC_ASSERT(checkedReplay(text, want, *e.list[0].list) == want);
      // Offsets move monotonically, the before bias never past the after bias.
      int64_t lastBefore = 0, lastAfter = 0;
      for (int64_t o = 0; o <= static_cast<int64_t>(text.size()); ++o) {
        int64_t mb = mapOffset(o, *e.list[0].list, false), ma = mapOffset(o, *e.list[0].list, true);
        RC_ASSERT(mb <= ma);
        RC_ASSERT(mb >= lastBefore);
        RC_ASSERT(ma >= lastAfter);
        RC_ASSERT(ma <= static_cast<int64_t>(want.size()));
        lastBefore = mb, lastAfter = ma;
      }
    }
    text = want;
  }
}

RC_GTEST_PROP(BufferProperty, ReadersCatchUpInOrOutOfTheLog, ()) {
  auto b = NewBuffer("");
  // A highlighter that never catches up: the log keeps every entry's text for it.
  b->SetLanguage(LanguageNamed("javascript"));
  b->highlighter();
  std::string readerText;
  uint64_t readerVersion = 0;
  int rounds = *rc::gen::inRange(1, 6);
  for (int i = 0; i < rounds; ++i) {
    // Sometimes more lists than the log keeps.
    int n = *rc::gen::element(1, 5, 130, 300);
    for (int k = 0; k < n; ++k) {
      int64_t len = b->Len();
      int64_t at = len == 0 ? 0 : k * 7919 % (len + 1);
      b->Edit({{at, at + k % 3, k % 5 == 0 ? "\n" : "x"}});
    }
    auto c = b->changesTo(readerVersion);
    std::string now = c.text.String();
    if (c.ok) {
      auto e = b->entriesSince(readerVersion);
      for (const auto& entry : e.list) {
        std::string next = entry.text.String();
        readerText = checkedReplay(readerText, next, *entry.list);
        RC_ASSERT(readerText == next);
      }
    } else {
      RC_ASSERT(n > 128);
      changeList l = changesBetween(rope::BuildText(readerText), c.text);
      readerText = checkedReplay(readerText, now, l);
    }
    RC_ASSERT(readerText == now);
    readerVersion = c.version;
  }
}

RC_GTEST_PROP(BufferProperty, UndoThenRedoRestoresTextsInOrder, ()) {
  auto b = NewBuffer(*genText());
  std::string start = b->String();
  std::vector<std::string> texts{start};
  // The text at every version, for a reader that reads the whole log at the end.
  std::map<uint64_t, std::string> at{{b->Version(), start}};
  int steps = *rc::gen::inRange(1, 20);
  for (int i = 0; i < steps; ++i) {
    auto edits = *genEdits(static_cast<int64_t>(texts.back().size()));
    b->Edit(std::span<const Edit>(edits));
    if (b->String() != texts.back()) texts.push_back(b->String());
    at[b->Version()] = b->String();
  }
  uint64_t v = b->Version();
  for (size_t i = texts.size() - 1; i > 0; --i) {
    RC_ASSERT(b->Undo());
    RC_ASSERT(b->String() == texts[i - 1]);
    RC_ASSERT(b->Version() > v);
    v = b->Version();
    at[v] = b->String();
  }
  RC_ASSERT(!b->Undo());
  for (size_t i = 1; i < texts.size(); ++i) {
    RC_ASSERT(b->Redo());
    RC_ASSERT(b->String() == texts[i]);
    RC_ASSERT(b->Version() > v);
    v = b->Version();
    at[v] = b->String();
  }
  RC_ASSERT(!b->Redo());
  // Entries behind the newest keep their lists packed: read back, edits', undo's and redo's
  // lists lead from each text to the next.
  auto e = b->entriesSince(at.begin()->first);
  RC_ASSERT(e.ok);
  std::string reader = start;
  for (const auto& entry : e.list) {
    reader = checkedReplay(reader, at.at(entry.version), *entry.list);
    RC_ASSERT(reader == at.at(entry.version));
  }
  // Every version step of undo and redo is in the log, and replaying it gives the text.
  RC_ASSERT(b->Modified() == (b->String() != start));
}

// A list of splices as the Buffer keeps them, their texts owned.
struct ownedSplice {
  int64_t start = 0, end = 0;
  std::string text;
};
using ownedList = std::vector<ownedSplice>;

std::string applySplices(const std::string& t, const ownedList& l) {
  std::string out;
  int64_t at = 0;
  for (const ownedSplice& e : l) {
    out.append(t, at, e.start - at).append(e.text);
    at = e.end;
  }
  return out.append(t, at);
}

// Sorted, apart and within a text of len bytes; ranges often touch and texts are often empty.
ownedList genSplices(int64_t len) {
  auto one = rc::gen::tuple(rc::gen::inRange<int64_t>(0, 4), rc::gen::inRange<int64_t>(0, 4),
                            rc::gen::element<std::string>("", "x", "yz", "\n", "uvw"));
  auto raw = *rc::gen::resize(6, rc::gen::container<std::vector<std::tuple<int64_t, int64_t, std::string>>>(one));
  ownedList l;
  int64_t at = 0;
  for (auto& [gap, del, text] : raw) {
    int64_t s = std::min(len, at + gap), e = std::min(len, s + del);
    if (s == e && text.empty()) continue;
    l.push_back({s, e, text});
    at = e;
  }
  return l;
}

ownedList composed(const std::vector<ownedList>& lists) {
  std::vector<std::vector<rope::Splice>> views;
  for (const ownedList& l : lists) {
    auto& v = views.emplace_back();
    for (const ownedSplice& e : l) v.push_back({e.start, e.end, e.text});
  }
  std::vector<std::span<const rope::Splice>> spans(views.begin(), views.end());
  std::string bytes;
  std::vector<rope::Splice> one;
  detail::composeSplices(spans, bytes, one);
  ownedList out;
  for (const rope::Splice& e : one) out.push_back({e.Start, e.End, std::string(e.Text)});
  return out;
}

// The composed list does what its lists do one after another, its ranges sorted and apart,
// and turned around (the bytes it replaced put back) it gives the first text again.
void checkComposed(const std::string& text, const std::vector<ownedList>& lists) {
  std::string want = text;
  for (const ownedList& l : lists) want = applySplices(want, l);
  ownedList one = composed(lists);
  RC_ASSERT(applySplices(text, one) == want);
  ownedList back;
  int64_t at = 0, delta = 0;
  for (const ownedSplice& e : one) {
    RC_ASSERT(e.start >= at);
    RC_ASSERT(e.end >= e.start);
    RC_ASSERT(e.end <= static_cast<int64_t>(text.size()));
    RC_ASSERT(e.start != e.end || !e.text.empty());
    int64_t s = e.start + delta;
    back.push_back({s, s + static_cast<int64_t>(e.text.size()), text.substr(e.start, e.end - e.start)});
    delta += static_cast<int64_t>(e.text.size()) - (e.end - e.start);
    at = e.end;
  }
  RC_ASSERT(applySplices(want, back) == text);
}

RC_GTEST_PROP(ComposeProperty, OneListDoesWhatItsListsDoInTurn, ()) {
  std::string text = *rc::gen::resize(12, rc::gen::container<std::string>(rc::gen::element('a', 'b', '\n')));
  std::vector<ownedList> lists;
  std::string now = text;
  int n = *rc::gen::inRange(0, 6);
  for (int i = 0; i < n; ++i) {
    lists.push_back(genSplices(static_cast<int64_t>(now.size())));
    now = applySplices(now, lists.back());
  }
  checkComposed(text, lists);
}

TEST(Compose, EdgeCases) {
  struct row {
    const char* name;
    std::vector<ownedList> lists;
    ownedList want;
  };
  const std::vector<row> rows = {
      {"no lists", {}, {}},
      {"empty lists", {{}, {}}, {}},
      {"typing at carets", {{{1, 1, "x"}, {3, 3, "x"}}, {{2, 2, "y"}, {5, 5, "y"}}}, {{1, 1, "xy"}, {3, 3, "xy"}}},
      {"edits touching", {{{2, 2, "x"}}, {{3, 4, "y"}}, {{1, 2, "z"}}}, {{1, 3, "zxy"}}},
      {"within an earlier insertion", {{{2, 2, "abcd"}}, {{3, 5, "Z"}}}, {{2, 2, "aZd"}}},
      {"an insertion taken back", {{{2, 2, "abc"}}, {{2, 5, ""}}}, {}},
      {"deleting across earlier inserts", {{{1, 1, "P"}, {3, 3, "Q"}}, {{0, 6, "R"}}}, {{0, 4, "R"}}},
      {"deleting all", {{{0, 2, ""}}, {{0, 4, ""}}}, {{0, 6, ""}}},
  };
  for (const row& r : rows) {
    ownedList got = composed(r.lists);
    ASSERT_EQ(got.size(), r.want.size()) << r.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].start, r.want[i].start) << r.name;
      EXPECT_EQ(got[i].end, r.want[i].end) << r.name;
      EXPECT_EQ(got[i].text, r.want[i].text) << r.name;
    }
  }
}

// A step of several edit lists undoes and redoes as one list whose lines and offsets lead
// from each text to the next, back on the saved text when it started there.
RC_GTEST_PROP(BufferProperty, StepsOfSeveralEditsUndoAndRedoAsOneList, ()) {
  auto b = NewBuffer(*genText());
  b->MarkSaved();
  std::string start = b->String();
  std::vector<std::string> texts{start};
  int edits = *rc::gen::inRange(2, 8);
  b->Transact([&] {
    for (int i = 0; i < edits; ++i) {
      auto l = *genEdits(static_cast<int64_t>(texts.back().size()));
      b->Edit(std::span<const Edit>(l));
      texts.push_back(b->String());
    }
  });
  std::string end = b->String();
  for (bool redo : {false, true}) {
    uint64_t v = b->Version();
    if (end == start) break;  // nothing to undo
    bool stepped = redo ? b->Redo() : b->Undo();
    RC_ASSERT(stepped);
    std::string want = redo ? end : start;
    RC_ASSERT(b->String() == want);
    RC_ASSERT(b->Modified() == (want != start));
    auto e = b->entriesSince(v);
    RC_ASSERT(e.ok);
    std::string reader = redo ? start : end;
    RC_ASSERT(e.list.size() == 1u);
    reader = checkedReplay(reader, want, *e.list[0].list);
    RC_ASSERT(reader == want);
  }
}

}  // namespace
}  // namespace vexo::editor
