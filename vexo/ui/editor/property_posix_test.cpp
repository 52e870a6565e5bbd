// Property tests of the Buffer against a plain string. Inserted texts mix "\r\n", lone "\r",
// invalid bytes and astral code points; edit lists come out of order and out of range.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/highlighter.h"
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

}  // namespace
}  // namespace vexo::editor
