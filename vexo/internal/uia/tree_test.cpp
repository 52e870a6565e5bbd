/*
 * Feeds successive node lists to a Tree and checks what it reports and what state it keeps. A list
 * is written as short strings that the list helper turns into an AccessTree, and a recorder passed
 * to the tree's constructor turns its callbacks into text that tests compare in order. The usual
 * pattern is one Update to set the scene, a clear of the recorded lines, then a second Update
 * whose lines are compared. Tests on lifetime compare registry::Count() before and after instead,
 * so an element that is not released shows up as a difference.
 */
#include "vexo/internal/uia/tree.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vexo::uia {
namespace {

using namespace platform;

// Records what a tree tells the system, one line per call.
class recorder : public Events {
 public:
  // Tests may set this to false before the first Update to see what the tree still does without
  // listeners.
  bool listening = true;
  std::vector<std::string> lines;

  bool ClientsListening() override { return listening; }
  void StructureChanged(Element& e, StructureChange change,
                        std::span<const int32_t> rid) override {
    // Indexed by the numeric value of StructureChange, so the order here must match the
    // enumerators.
    static constexpr const char* kNames[] = {"added", "removed", "invalidated"};
    // The second number of rid is printed, so a non-empty rid must hold at least two. For "removed
    // 1 2" the element is the parent 1 and the rid belongs to the child 2; for "added 2 2" both
    // are the child. The root comes with an empty rid and prints "-".
    lines.push_back(fmt::format("{} {} {}", kNames[static_cast<int>(change)], name(e),
                                rid.empty() ? std::string("-") : std::to_string(rid[1])));
  }
  void PropertyChanged(Element& e, int32_t property, const Value& before,
                       const Value& after) override {
    lines.push_back(fmt::format("property {} {} {}→{}", name(e), property, text(before), text(after)));
  }
  void Raise(Element& e, int32_t event) override {
    lines.push_back(fmt::format("event {} {}", name(e), event));
  }
  void FocusMoved(Element& e) override { lines.push_back(fmt::format("focus {}", name(e))); }
  void Disconnected(Element& e) override { disconnected.push_back(name(e)); }

  // Kept apart from lines, so that the exact comparisons of events need not mention elements that
  // went away.
  std::vector<std::string> disconnected;

 private:
  static std::string name(const Element& e) {
    if (e.IsRoot()) return "root";
    if (e.Node().ID == kAnnouncementID) return "announcer";
    return std::to_string(e.Node().ID);
  }
  // Strings get quotes, so an empty string prints as "" and differs from a value of no listed
  // type, which prints as empty.
  static std::string text(const Value& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) return fmt::format("{}", *d);
    if (auto* s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
    return "empty";
  }
};

// A node list written compactly: "id:parent:role", with optional "+states" and "=label".
AccessTree list(std::initializer_list<std::string_view> specs, uint64_t focus = 0) {
  // A parent is an index into this same list, not an ID, and -1 puts the node under the root;
  // focus, in contrast, is an ID. In {"1:-1:12", "3:0:2"} node 3 hangs under the node at index 0,
  // which has ID 1.
  AccessTree t;
  t.Focus = focus;
  for (std::string_view spec : specs) {
    AccessNode n;
    std::string s(spec);
    // The label is cut off first, so it may itself contain '+' or ':'. From "1:-1:2+8=a+b" this
    // takes "a+b", the next step takes 8, and "1:-1:2" is left for sscanf.
    if (auto eq = s.find('='); eq != std::string::npos) {
      n.Label = s.substr(eq + 1);
      s.resize(eq);
    }
    if (auto plus = s.find('+'); plus != std::string::npos) {
      n.States = static_cast<AccessStates>(std::stoul(s.substr(plus + 1)));
      s.resize(plus);
    }
    unsigned long long id = 0;
    long long parent = 0;
    unsigned role = 0;
    // Fields that do not parse keep the zeros set above.
    std::sscanf(s.c_str(), "%llu:%lld:%u", &id, &parent, &role);
    n.ID = id;
    n.Parent = parent;
    n.Role = static_cast<AccessRole>(role);
    t.Nodes.push_back(n);
  }
  return t;
}

// Comparing whole vectors makes the order of events and the absence of extra ones part of the
// test.
TEST(UIATree, EventsFromOneListToTheNext) {
  const std::string checked = fmt::format("+{}", AccessChecked);
  const std::string disabled = fmt::format("+{}", AccessDisabled);
  const std::string multi = fmt::format("+{}", AccessSelectable | AccessMultiSelectable);
  const std::string chosen = fmt::format("+{}", AccessSelectable | AccessChecked);
  const std::string item = fmt::format("+{}", AccessSelectable);
  struct Case {
    const char* name;
    AccessTree before, after;
    std::vector<std::string> events;
  };
  // One child gained or lost under a parent gives its own line, while two or more changes there
  // collapse into a single "invalidated" for the parent. A move counts once on both sides: node 3
  // going from index 0 to index 1 is one removal under node 1 and one addition under node 2, hence
  // "removed 1 3" and "added 3 3". A new order of the same children expects no line.
  const std::vector<Case> cases = {
      {"nothing changed", list({"1:-1:12", "2:0:2=OK"}), list({"1:-1:12", "2:0:2=OK"}), {}},
      {"one child added", list({"1:-1:12"}), list({"1:-1:12", "2:0:2"}), {"added 2 2"}},
      {"one child removed", list({"1:-1:12", "2:0:2"}), list({"1:-1:12"}), {"removed 1 2"}},
      {"two changes under one parent", list({"1:-1:12", "2:0:2"}),
       list({"1:-1:12", "3:0:2", "4:0:2"}), {"invalidated 1 1"}},
      {"two changes under the root", list({"1:-1:12"}), list({"2:-1:12", "3:-1:12"}),
       {"invalidated root -"}},
      {"reordering", list({"1:-1:12", "2:0:2", "3:0:2"}), list({"1:-1:12", "3:0:2", "2:0:2"}), {}},
      {"moved to another parent", list({"1:-1:12", "2:-1:12", "3:0:2"}),
       list({"1:-1:12", "2:-1:12", "3:1:2"}), {"removed 1 3", "added 3 3"}},
      {"name and enabled", list({"1:-1:2=Save"}), list({"1:-1:2" + disabled + "=Keep"}),
       {"property 1 30005 \"Save\"→\"Keep\"", "property 1 30010 true→false"}},
      {"toggle", list({"1:-1:4"}), list({"1:-1:4" + checked}), {"property 1 30086 0→1"}},
      {"role change compares the new role's first pattern", list({"1:-1:4"}),
       list({"1:-1:5" + checked}), {"property 1 30079 false→true", "event 1 20012"}},
      {"deselection in a single-choice list raises no event",
       list({"1:-1:11" + item, "2:0:27" + chosen}), list({"1:-1:11" + item, "2:0:27" + item}),
       {"property 2 30079 true→false"}},
      {"second choice in a multiple-choice list",
       list({"1:-1:11" + multi, "2:0:27" + chosen, "3:0:27" + item}),
       list({"1:-1:11" + multi, "2:0:27" + chosen, "3:0:27" + chosen}),
       {"property 3 30079 false→true", "event 3 20010"}},
      {"removal from a multiple-choice list",
       list({"1:-1:11" + multi, "2:0:27" + chosen}), list({"1:-1:11" + multi, "2:0:27" + item}),
       {"property 2 30079 true→false", "event 2 20011"}},
      {"focus moves", list({"1:-1:2", "2:-1:2"}, 1), list({"1:-1:2", "2:-1:2"}, 2), {"focus 2"}},
      {"focus on no element", list({"1:-1:2"}, 1), list({"1:-1:2"}, 9), {}},
  };
  for (const Case& c : cases) {
    recorder r;
    {
      // The recorder is declared outside this block, so it outlives the tree that was given a
      // reference to it.
      Tree tree(r);
      ASSERT_TRUE(tree.Update(c.before)) << c.name;
      // Building the first list reports events too; without this they would be mixed with those of
      // the change under test.
      r.lines.clear();
      ASSERT_TRUE(tree.Update(c.after)) << c.name;
      EXPECT_EQ(r.lines, c.events) << c.name;
    }
  }
}

TEST(UIATree, ValueAndTextEvents) {
  recorder r;
  Tree tree(r);
  AccessTree a = list({"1:-1:9"});
  ASSERT_TRUE(tree.Update(a));
  AccessTree b = a;
  b.Nodes[0].Value = "hi";
  // The selection moves to the end of "hi" together with the value, so one update must yield the
  // property change and both events.
  b.Nodes[0].SelStart = b.Nodes[0].SelEnd = 2;
  r.lines.clear();
  ASSERT_TRUE(tree.Update(b));
  EXPECT_EQ(r.lines, (std::vector<std::string>{"property 1 30045 \"\"→\"hi\"", "event 1 20015",
                                               "event 1 20014"}));
  AccessTree c = b;
  // Value and selection stay as they were and the formatting alone differs, so 20015 is expected
  // without the property line or 20014.
  c.Nodes[0].TextRuns.push_back({.Start = 0, .End = 2, .Italic = true});
  r.lines.clear();
  ASSERT_TRUE(tree.Update(c));
  EXPECT_EQ(r.lines, (std::vector<std::string>{"event 1 20015"}));
}

TEST(UIATree, AnnouncementsAndQuietFirstList) {
  recorder r;
  Tree tree(r);
  // Quiet covers the first list alone; it is switched off again before the announcements below,
  // which must be heard.
  tree.SetQuiet(true);
  ASSERT_TRUE(tree.Update(list({"1:-1:2"}, 1)));
  tree.SetQuiet(false);
  EXPECT_TRUE(r.lines.empty());  // not even the focus

  AccessTree said = list({"1:-1:2"}, 1);
  // Several announcements in one list are joined with a space into one text and raise one event.
  said.Announcements = {"Saved", "twice"};
  ASSERT_TRUE(tree.Update(said));
  EXPECT_EQ(r.lines, (std::vector<std::string>{"added announcer -1", "event announcer 20024"}));
  EXPECT_EQ(tree.Announced(), "Saved twice");
  r.lines.clear();
  // The joined text equals the one already announced, yet the event must come again. No "added"
  // line follows, because the announcer element exists from the update before.
  said.Announcements = {"Saved twice"};
  ASSERT_TRUE(tree.Update(said));
  EXPECT_EQ(r.lines, (std::vector<std::string>{"event announcer 20024"}));
  r.lines.clear();
  ASSERT_TRUE(tree.Update(list({"1:-1:2"}, 1)));  // the element stays
  EXPECT_TRUE(r.lines.empty());
  ASSERT_NE(tree.Find(kAnnouncementID), nullptr);
  // The announcer sits after the nodes of the list among the root's children, and keeps its last
  // text when a list brings no announcement.
  EXPECT_EQ(tree.Root().Children().back()->Node().Label, "Saved twice");
}

TEST(UIATree, NobodyListeningStillUpdates) {
  recorder r;
  r.listening = false;
  Tree tree(r);
  ASSERT_TRUE(tree.Update(list({"1:-1:2", "2:-1:2"}, 1)));
  // Node 1 goes away, and node 2 changes index, role, label and focus at once. The tree must apply
  // this although nothing is reported.
  ASSERT_TRUE(tree.Update(list({"2:-1:4=x"}, 2)));
  EXPECT_TRUE(r.lines.empty());
  // Disconnecting dropped elements does not depend on anyone listening.
  EXPECT_EQ(r.disconnected, (std::vector<std::string>{"1"}));
  EXPECT_EQ(tree.Focus(), 2u);
  EXPECT_EQ(tree.Find(2)->Node().Label, "x");
}

// A client may hold elements past their nodes, an empty list and the tree itself: they answer
// as dead, and every count reaches zero once the client lets go.
TEST(UIATree, ElementsOutliveTheirNodesAndTheTree) {
  // A baseline rather than zero, so elements alive elsewhere in the process do not upset the
  // checks.
  const int64_t before = registry::Count();
  recorder r;
  Element* held;
  Element* kept;
  {
    Tree tree(r);
    ASSERT_TRUE(tree.Update(list({"1:-1:11", "2:0:27", "3:0:27"})));
    held = tree.Find(2);
    kept = tree.Find(3);
    // The references must be taken before the update that drops node 2; after it the raw pointer
    // would have nothing to keep its element alive.
    held->AddRef();
    kept->AddRef();
    EXPECT_EQ(held->Parent(), tree.Find(1));
    ASSERT_TRUE(tree.Update(list({"1:-1:11", "3:0:27"})));
    EXPECT_TRUE(held->Dead());
    EXPECT_EQ(held->Parent(), nullptr);
    EXPECT_EQ(held->Owner(), nullptr);
    EXPECT_FALSE(kept->Dead());
    EXPECT_EQ(held->Node().ID, 2u);  // answers from its last node
    // An empty list is valid input: it clears the tree but leaves the root in place.
    ASSERT_TRUE(tree.Update(AccessTree{}));
    EXPECT_TRUE(kept->Dead());
    EXPECT_TRUE(tree.Order().empty());
    EXPECT_TRUE(tree.Root().Children().empty());
  }
  // The tree, its root and node 1 are gone by now, so the two elements held here are the whole
  // difference.
  EXPECT_EQ(registry::Count(), before + 2);
  EXPECT_TRUE(registry::Holds(held));
  // Release returns the references left. Zero means the element is gone, so held must not be used
  // after this line, which is why Holds is asked first.
  EXPECT_EQ(held->Release(), 0);
  EXPECT_EQ(kept->Release(), 0);
  EXPECT_EQ(registry::Count(), before);
}

TEST(UIATree, MalformedListsAreRefused) {
  recorder r;
  Tree tree(r);
  // The good tree that each refused list below must leave as it is.
  ASSERT_TRUE(tree.Update(list({"1:-1:12", "2:0:2"})));
  struct Case {
    const char* name;
    AccessTree t;
  };
  // Parents are indexes, so "2:5:2" points past a list of two and "1:0:12" points at itself. In
  // the last case indexes 1 and 2 name each other while index 0 is fine, so checking the first
  // node would not be enough.
  const std::vector<Case> cases = {
      {"parent past the end", list({"1:-1:12", "2:5:2"})},
      {"own parent", list({"1:0:12"})},
      {"cycle of two", list({"1:1:12", "2:0:2"})},
      {"cycle below a good node", list({"1:-1:12", "2:3:2", "3:2:2"})},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(tree.Update(c.t)) << c.name;
    // A refusal changes nothing: still two nodes, although the last case brings three.
    EXPECT_EQ(tree.Order().size(), 2u) << c.name;
    EXPECT_EQ(tree.Find(2)->Parent(), tree.Find(1)) << c.name;
  }
  // A parent after its child is no fault by itself.
  ASSERT_TRUE(tree.Update(list({"2:1:2", "1:-1:12"})));
  EXPECT_EQ(tree.Find(2)->Parent(), tree.Find(1));
}

TEST(UIATree, DuplicateIDsGetElementsOfTheirOwn) {
  const int64_t before = registry::Count();
  recorder r;
  {
    Tree tree(r);
    // Both nodes with ID 1 get an element, so the order holds three. The next list has one node
    // with that ID, and the surplus element must be released for the count to return to its start.
    ASSERT_TRUE(tree.Update(list({"1:-1:2", "1:-1:2", "2:-1:2"})));
    EXPECT_EQ(tree.Order().size(), 3u);
    ASSERT_TRUE(tree.Update(list({"1:-1:2"})));
    EXPECT_EQ(tree.Order().size(), 1u);
  }
  EXPECT_EQ(registry::Count(), before);
}

TEST(UIATree, HitTestingPrefersLaterNodes) {
  recorder r;
  Tree tree(r);
  AccessTree t = list({"1:-1:12", "2:-1:2"});
  t.Nodes[0].Bounds = {0, 0, 100, 100};
  t.Nodes[1].Bounds = {10, 10, 20, 20};
  ASSERT_TRUE(tree.Update(t));
  // The arguments are a point, the origin and the scale. Here x is (80 - 50) / 2 = 15 and y is (70
  // - 40) / 2 = 15, inside both nodes, and the later node wins.
  EXPECT_EQ(tree.At(50 + 2 * 15, 40 + 2 * 15, 50, 40, 2), tree.Find(2));
  EXPECT_EQ(tree.At(50 + 2 * 30, 40 + 2 * 15, 50, 40, 2), tree.Find(1));  // right edge outside
  EXPECT_EQ(tree.At(50 + 2 * 10, 40 + 2 * 10, 50, 40, 2), tree.Find(2));  // left edge inside
  // (10 - 50) / 2 = -20 lies left of both nodes, so no element is hit.
  EXPECT_EQ(tree.At(10, 10, 50, 40, 2), nullptr);
}

TEST(UIATree, SelectionContainersAndChosenItems) {
  recorder r;
  Tree tree(r);
  const std::string sel = fmt::format("+{}", AccessSelectable);
  const std::string chosen = fmt::format("+{}", AccessSelectable | AccessChecked);
  // Node 2 is neither selectable nor a container and stands between the list and nodes 3 and 4;
  // the lookup must pass through it in both directions. Node 4 can be chosen but is not, so it is
  // missing from the picked items.
  ASSERT_TRUE(tree.Update(list({"1:-1:11" + sel, "2:0:0", "3:1:27" + chosen, "4:1:27" + sel,
                                "5:0:27" + chosen})));
  EXPECT_EQ(tree.Find(3)->Container(), tree.Find(1));
  auto picked = tree.Find(1)->Chosen();
  EXPECT_EQ(picked, (std::vector<Element*>{tree.Find(3), tree.Find(5)}));
  EXPECT_EQ(tree.Find(1)->Container(), nullptr);
}

// One parent with many children diffs in linear time: this finishes at once where a quadratic
// comparison would take seconds.
TEST(UIATree, ManyChildrenUnderOneParent) {
  recorder r;
  Tree tree(r);
  AccessTree a;
  a.Nodes.push_back(list({"1:-1:11"}).Nodes[0]);
  // IDs start at 2 because the parent has 1, and parent index 0 stays right since the parent was
  // pushed first. The formatted string lives until the end of the statement, long enough for list
  // to copy from it.
  for (uint64_t i = 0; i < 50000; ++i) a.Nodes.push_back(list({fmt::format("{}:0:27", i + 2)}).Nodes[0]);
  ASSERT_TRUE(tree.Update(a));
  AccessTree b = a;
  // Index 5 holds ID 6. With the new node added at the end, the parent has one loss and one gain,
  // which is two changes and so a single "invalidated".
  b.Nodes.erase(b.Nodes.begin() + 5);
  b.Nodes.push_back(list({"999999999:0:27"}).Nodes[0]);
  r.lines.clear();
  ASSERT_TRUE(tree.Update(b));
  EXPECT_EQ(r.lines, (std::vector<std::string>{"invalidated 1 1"}));
}

}  // namespace
}  // namespace vexo::uia
