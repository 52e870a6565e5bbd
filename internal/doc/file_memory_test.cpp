// What reading costs in memory, counted by replacing the allocator of this test program.
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/doc/file.h"
#include "vexo/base/counted_alloc_test.h"

using vexo::base::alloctest::cap;
using vexo::base::alloctest::live;
using vexo::base::alloctest::peak;

namespace plenith::doc {
namespace {

// The most memory that f holds at once beyond what was held before it.
template <typename F>
size_t peakOf(F&& f) {
  size_t before = live.load();
  peak = before;
  f();
  return peak.load() - before;
}

std::string repeated(std::string_view head, std::string_view item, std::string_view tail,
                     size_t bytes) {
  std::string out(head);
  while (out.size() < bytes) {
    out += item;
    out += ',';
  }
  out += item;
  out += tail;
  return out;
}

// Records that reading refuses or drops whatever else the file holds cost nothing to keep:
// such a file, however many of them it holds, costs less than its own size (twice that when a
// syntax fault has its message made by the tree reader).
TEST(FileMemory, RecordsThatCannotStayAreNotKept) {
  const size_t size = size_t{2} << 20;
  struct Case {
    std::string name, input;
    bool reads;
    size_t bound = 1;  // times the input
  };
  const std::vector<Case> cases = {
      {"empty nodes", repeated(R"({"version": 8, "nodes": [)", "{}", "]}", size), false},
      {"null nodes", repeated(R"({"version": 8, "nodes": [)", "null", "]}", size), false},
      {"stroke of one point", repeated(R"({"version": 8, "nodes": [)", R"({"kind": "ink", "points": [1]})", "]}", size), false},
      {"empty connections", repeated(R"({"version": 8, "connections": [)", "{}", "]}", size), true},
      {"null marks", repeated(R"({"version": 8, "marks": [)", "null", "]}", size), true},
      {"marks before page 0", repeated(R"({"version": 8, "marks": [)", R"({"page": -1})", "]}", size), true},
      {"empty assets", repeated(R"({"version": 8, "assets": {)", R"("a": {})", "}}", size), true},
      {"empty marks without an asset", repeated(R"({"version": 8, "marks": [)", "{}", "]}", size), true},
      {"marks on a missing asset",
       repeated(R"({"version": 8, "assets": {"a:1": {"src": "x", "pages": [{}]}}, "marks": [)",
                R"({"asset": "a:2"})", "]}", size), true},
      {"marks past the last page",
       repeated(R"({"version": 8, "assets": {"a:1": {"src": "x", "pages": [{}]}}, "marks": [)",
                R"({"asset": "a:1", "page": 1})", "]}", size), true},
      {"marks on a missing asset before the assets",
       repeated(R"({"version": 8, "marks": [)", R"({"asset": "a:2"})",
                R"(], "assets": {"a:1": {"src": "x", "pages": [{}]}}})", size), true},
      {"connections between missing nodes before the nodes",
       repeated(R"({"version": 8, "connections": [)",
                R"({"from": {"node": "n:1"}, "to": {"node": "n:2"}})",
                R"(], "nodes": [{"id": "n:1", "kind": "text"}]})", size), true},
      {"connections between missing nodes after the nodes",
       repeated(R"({"version": 8, "nodes": [{"id": "n:1", "kind": "text"}], "connections": [)",
                R"({"from": {"node": "n:1"}, "to": {"node": "n:2"}})", "]}", size), true},
      {"empty nodes, then a syntax error",
       repeated(R"({"version": 8, "nodes": [)", "{}", "]", size), false, 2},
  };
  for (const Case& tc : cases) {
    bool ok = false;
    size_t used = peakOf([&] { ok = Read(tc.input).has_value(); });
    EXPECT_EQ(ok, tc.reads) << tc.name;
    EXPECT_LT(used, tc.input.size() * tc.bound) << tc.name;
  }
}

// What records hold besides their own fields costs nothing per record when it is empty or one
// of its type's listed values: empty lists share one block, listed names share their text. (A
// card's rarer fields take one block of their own, which the plain cards here hold too.)
TEST(FileMemory, EmptyListsAndListedNamesCostNothingPerRecord) {
  const size_t count = 20000;
  auto nodes = [&](std::string_view extra) {
    std::string item = R"({"kind": "pdf", "width": 1)" + std::string(extra) + "}";
    std::string out = R"({"version": 8, "nodes": [)" + item;
    for (size_t i = 1; i < count; ++i) out += "," + item;
    return out + "]}";
  };
  const std::string plainDoc = nodes("");
  size_t plain = peakOf([&] { ASSERT_TRUE(Read(plainDoc)); });
  for (std::string_view extra : {
           R"(, "points": [], "pressure": [], "inkCuts": [], "sheets": [])",
           R"(, "pen": "pencil", "text": "", "space": "", "page": 0)",
       }) {
    std::string doc = nodes(extra);
    size_t used = peakOf([&] { ASSERT_TRUE(Read(doc)); });
    EXPECT_LT(used, plain + plain / 20) << extra;
  }
}

std::string minimalCards(size_t count) {
  std::string doc = R"({"version":8,"nodes":[)";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) doc += ',';
    doc += fmt::format(R"({{"id":"n:{:016x}","kind":"text"}})", i);
  }
  return doc + "]}";
}

std::string minimalMarks(size_t count, std::string_view item, bool assetsFirst) {
  const std::string assets = R"("assets":{"a:1":{"mime":"application/pdf","src":"x","pages":[{"w":612,"h":792}]}})";
  std::string doc = R"({"version":8,)" + (assetsFirst ? assets + "," : "") + R"("marks":[)";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) doc += ',';
    doc += fmt::format(fmt::runtime(item), i);
  }
  return doc + "]" + (assetsFirst ? "" : "," + assets) + "}";
}

// Marks as small as a highlight can be hold their common fields only, their IDs inline and no
// text of their own on the heap, and take their IDs without a second list; listed before their
// asset, they are not held until it is read.
TEST(FileMemory, MarksReadWithinFiveTimesTheirSize) {
  for (bool assetsFirst : {true, false}) {
    for (std::string_view item : {
             R"({{"id":"m:{:016x}","asset":"a:1","kind":"highlight","color":"yellow"}})",
             R"({{"asset":"a:1","kind":"highlight"}})",
         }) {
      const std::string marks = minimalMarks(200000, item, assetsFirst);
      Result<Canvas> c;
      size_t used = peakOf([&] { c = Read(marks); });
      ASSERT_TRUE(c) << c.error().Message();
      EXPECT_EQ(c->Marks.size(), 200000u);
      EXPECT_LT(used, marks.size() * 5) << item << assetsFirst;
    }
  }
}

// Connections listed before the nodes are held until the nodes are known, in less room than
// their text; those that stay cost their records only.
TEST(FileMemory, ConnectionsBeforeTheNodesReadWithinFiveTimesTheirSize) {
  std::string nodes, edges;
  for (size_t i = 0; i < 50000; ++i) {
    if (i > 0) nodes += ',';
    nodes += fmt::format(R"({{"id":"n:{:016x}","kind":"text"}})", i);
    if (i == 0) continue;
    if (i > 1) edges += ',';
    edges += fmt::format(R"({{"id":"e:{:016x}","from":{{"node":"n:{:016x}"}},"to":{{"node":"n:{:016x}"}}}})",
                         i, i - 1, i);
  }
  const std::string doc = R"({"version":8,"connections":[)" + edges + R"(],"nodes":[)" + nodes + "]}";
  Result<Canvas> c;
  size_t used = peakOf([&] { c = Read(doc); });
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->Connections.size(), 49999u);
  EXPECT_LT(used, doc.size() * 5);
}

// However small its records, a valid document reads as long as reading stays within the
// memory budget; past the budget it is refused with an error, long before memory runs out.
TEST(FileMemory, ValidDocumentsReadWithinTheBudgetAndAreRefusedPastIt) {
  const std::string cards = minimalCards(200000);
  Result<Canvas> c;
  size_t used = peakOf([&] { c = Read(cards); });
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->Nodes.size(), 200000u);
  // Plain cards hold their common fields only, and their IDs inline.
  EXPECT_LT(used, cards.size() * 5);

  const size_t budget = size_t{16} << 20;
  const size_t size = size_t{4} << 20;
  struct Case {
    std::string name, input;
  };
  const std::vector<Case> cases = {
      {"smallest valid nodes", repeated(R"({"version":8,"nodes":[)", R"({"kind":"pdf"})", "]}", size)},
      {"empty marks", repeated(R"({"version":8,"assets":{"":{"src":"x","pages":[{}]}},"marks":[)", "{}", "]}", size)},
      {"minimal cards", cards},
  };
  for (const Case& tc : cases) {
    Result<Canvas> c;
    size_t used = peakOf([&] { c = Read(tc.input, budget); });
    ASSERT_FALSE(c) << tc.name;
    EXPECT_EQ(c.error().Message(), "plenith: not enough memory to read the document") << tc.name;
    EXPECT_LT(used, budget + budget / 4) << tc.name;
  }
  EXPECT_GE(ReadBudget(), size_t{2} << 30);
}

// Nothing that this program writes comes near the limit: a document of the smallest records it
// writes, well past the floor, reads back whole.
TEST(FileMemory, WrittenDocumentsOfSmallRecordsRead) {
  Canvas c = New();
  ID prev;
  for (int i = 0; i < 110000; ++i) {
    auto n = std::make_shared<Node>();
    n->ID = NewID();
    n->Kind = Kind::Text;
    if (!prev.empty()) {
      auto e = std::make_shared<Connection>();
      e->ID = NewID();
      e->From.Node = prev;
      e->To.Node = n->ID;
      c.Connections.push_back(std::move(e));
    }
    prev = n->ID;
    c.Add(std::move(n));
  }
  std::string bytes = *Write(c);
  auto back = Read(bytes);
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(back->Nodes.size(), c.Nodes.size());
  EXPECT_EQ(back->Connections.size(), c.Connections.size());
}

std::string assetFile(int assets, size_t bytesEach) {
  std::string doc = R"({"version": 8, "nodes": [{"kind": "text", "text": "hello"}], "assets": {)";
  for (int i = 0; i < assets; ++i) {
    if (i > 0) doc += ", ";
    doc += "\"a:" + std::to_string(i) + R"(": {"mime": "image/png", "src": "data:image/png;base64,)";
    doc += std::string(bytesEach, 'Q');
    doc += "\"}";
  }
  return doc + "}}";
}

// The asset bytes are decoded once, into their records: reading from memory copies nothing of
// the input besides them, and reading a stream holds no second copy of the file.
TEST(FileMemory, AssetBytesAreCopiedOnce) {
  const std::string doc = assetFile(4, size_t{1} << 20);
  size_t fromMemory = peakOf([&] { ASSERT_TRUE(Read(doc)); });
  EXPECT_LT(fromMemory, doc.size() * 11 / 10);
  std::istringstream in(doc);
  size_t fromStream = peakOf([&] { ASSERT_TRUE(Read(in)); });
  EXPECT_LT(fromStream, doc.size() * 11 / 10);
}

TEST(FileMemory, RunningOutOfMemoryIsAnError) {
  const std::string doc = assetFile(1, size_t{1} << 20);
  for (bool stream : {false, true}) {
    std::istringstream in(doc);
    cap = live.load() + (size_t{512} << 10);
    auto c = stream ? Read(in) : Read(doc);
    cap = SIZE_MAX;
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().Message(), "plenith: not enough memory to read the document");
  }
}

}  // namespace
}  // namespace plenith::doc
