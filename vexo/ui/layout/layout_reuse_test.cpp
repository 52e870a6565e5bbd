#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/plain_fill.h"
#include "vexo/ui/layout/internal.h"
#include "vexo/ui/list.h"

namespace vexo::ui {
namespace {

using namespace detail;

// A small page: a title, two rows of wrapping texts in padded cells, and a footer.
struct page {
  std::string changing = "a changing leaf of several words";
  float pad = 2;
  float size = 0;
  Color color;
  std::vector<uint64_t> ids;

  void build(Context& c) {
    ids.clear();
    auto keep = [&](Element e) { ids.push_back(e.ID()); };
    Box(c).Padding(8).Gap(6).Children([&] {
      keep(Text(c, "title"));
      for (int r = 0; r < 2; ++r) {
        keep(Box(c).Row().Gap(4).Children([&] {
          for (int i = 0; i < 3; ++i) {
            Element cell = Box(c).Padding(r == 0 && i == 0 ? pad : 2).Width(90);
            cell.Children([&] {
              std::string text =
                  r == 0 && i == 2 ? changing : fmt::format("cell {} {} of words", r, i);
              Element t = Text(c, text);
              if (r == 1 && i == 1 && size > 0) t.FontSize(size);
              if (r == 1 && i == 1 && color.A != 0) t.TextColor(color);
              keep(t);
            });
            keep(cell);
          }
        }));
      }
      keep(Text(c, "footer with a few words").Width(90));
    });
  }
};

// The committed boxes of the elements, in the order given.
std::vector<Rect> committedBoxes(Tester& t, const std::vector<uint64_t>& ids) {
  std::vector<Rect> out;
  for (uint64_t id : ids) {
    const state* st = t.runtime().existing(id);
    out.push_back(st ? Rect{st->x, st->y, st->w, st->h} : Rect{});
  }
  return out;
}

// A named edit of one element, for the tables of cases.
struct elementEdit {
  const char* name;
  void (*apply)(Element);
};

std::vector<Rect> boxes(Tester& t, const page& p) { return committedBoxes(t, p.ids); }

// The same page laid out from nothing, for comparison.
std::vector<Rect> fresh(const page& shape) {
  page p = shape;
  auto t = NewTester([&](Context& c) { p.build(c); }, 300, 200);
  t->Frame();
  return boxes(*t, p);
}

TEST(LayoutReuse, UnchangedFramesAskNothingAndChangesComputeOnlyTheirAncestors) {
  page p;
  auto t = NewTester([&](Context& c) { p.build(c); }, 300, 200);
  engine& e = t->runtime();
  t->Frame();
  ASSERT_GT(e.textLayouts, 0u);

  uint64_t made = e.textLayouts, computed = e.computed;
  t->Frame();
  EXPECT_EQ(e.textLayouts - made, 0u);
  EXPECT_EQ(e.computed - computed, 0u);
  EXPECT_EQ(boxes(*t, p), fresh(p));

  // One leaf's text: the leaf (measured, then laid out) and its three ancestors' lines.
  p.changing = "another text in that leaf";
  made = e.textLayouts, computed = e.computed;
  t->Frame();
  EXPECT_GT(e.textLayouts - made, 0u);
  EXPECT_LE(e.textLayouts - made, 3u);
  EXPECT_EQ(e.computed - computed, 5u);  // root, page, row, cell and the leaf
  EXPECT_EQ(boxes(*t, p), fresh(p));
}

TEST(LayoutReuse, WhatChangesAndWhatIsRestored) {
  struct change {
    const char* name;
    void (*apply)(page&);
    uint64_t computedAtLeast, computedAtMost;
    bool textLayouts;
  };
  const change cases[] = {
      // Padding of a cell: the cell and its ancestors compute; its text gets a new width.
      {"padding", [](page& p) { p.pad = 5; }, 1, 5, true},
      // A font size computes that element whatever else stays equal.
      {"font size", [](page& p) { p.size = 20; }, 1, 5, true},
      // A colour changes only painting.
      {"text colour", [](page& p) { p.color = Color{200, 0, 0, 255}; }, 0, 0, false},
  };
  for (const change& k : cases) {
    page p;
    auto t = NewTester([&](Context& c) { p.build(c); }, 300, 200);
    engine& e = t->runtime();
    t->Frame();
    uint64_t made = e.textLayouts, computed = e.computed;
    k.apply(p);
    t->Frame();
    EXPECT_LE(e.computed - computed, k.computedAtMost) << k.name;
    EXPECT_GE(e.computed - computed, k.computedAtLeast) << k.name;
    EXPECT_EQ(e.textLayouts > made, k.textLayouts) << k.name;
    EXPECT_EQ(boxes(*t, p), fresh(p)) << k.name;
  }
}

// A text keeps its two most recent layouts: a container that moves between two widths costs
// one layout the first time and none after. With caching off every text asks again.
TEST(LayoutReuse, HeldTextServesTheSameRequestsAgain) {
  float width = 60;
  auto t = NewTester(
      [&](Context& c) {
        Box(c).Width(width).Children([&] { Text(c, "several words of wrapping text"); });
        Box(c).Width(40).Children([&] { Text(c, "several words of wrapping text"); });
      },
      300, 200);
  engine& e = t->runtime();
  t->Frame();
  uint64_t made = e.textLayouts;
  width = 61;  // the first box computes again; its text is asked at a new width only
  t->Frame();
  EXPECT_EQ(e.textLayouts - made, 1u);
  made = e.textLayouts;
  width = 60;  // back to a width the text still holds
  t->Frame();
  EXPECT_EQ(e.textLayouts - made, 0u);

  e.noLayoutCache = true;
  made = e.textLayouts;
  t->Frame();
  EXPECT_GE(e.textLayouts - made, 2u);
}

// Random trees changed one property at a time over many frames: every frame's layout with
// reuse equals a fresh layout, whichever subtrees were restored whole in earlier frames.
TEST(LayoutReuse, RandomChangesOverManyFramesMatchFreshLayouts) {
  struct spec {
    int parent = -1;
    bool row = false, wrap = false, hidden = false, rtl = false;
    float width = -1, pad = 0, grow = 0, size = 0;
    bool bold = false;
    std::string text;
  };
  std::mt19937 rng(11);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  for (int tree = 0; tree < 12; ++tree) {
    std::vector<spec> nodes(1);
    for (int i = 1; i < 60; ++i) {
      spec s;
      s.parent = pick(i);
      while (!nodes[size_t(s.parent)].text.empty()) s.parent = nodes[size_t(s.parent)].parent;
      s.row = pick(2);
      s.wrap = pick(3) == 0;
      s.width = pick(3) == 0 ? float(20 + pick(80)) : -1;
      s.pad = float(pick(4));
      s.grow = float(pick(2));
      if (pick(3) == 0) s.text = fmt::format("words {} and more {}", i, pick(1000));
      nodes.push_back(s);
    }
    auto build = [](const std::vector<spec>& ns, Context& c, std::vector<uint64_t>& ids) {
      ids.assign(ns.size(), 0);
      std::function<void(int)> make = [&](int i) {
        const spec& s = ns[size_t(i)];
        Element e = s.text.empty() ? Box(c) : Text(c, s.text);
        if (s.row) e.Row();
        if (s.wrap) e.Wrap();
        e.Padding(s.pad).Grow(s.grow).Hidden(s.hidden);
        if (s.width >= 0) e.Width(s.width);
        if (s.size > 0) e.FontSize(s.size);
        if (s.bold) e.Bold();
        if (s.text.empty()) {
          e.Children([&] {
            for (size_t k = 0; k < ns.size(); ++k) {
              if (ns[k].parent == i) make(int(k));
            }
          });
        }
        if (s.rtl) e.Direction(RightToLeft);  // after the children closed
        ids[size_t(i)] = e.ID();
      };
      make(0);
    };
    std::vector<uint64_t> ids;
    auto t = NewTester([&](Context& c) { build(nodes, c, ids); }, 400, 300);
    t->Frame();
    for (int step = 0; step < 8; ++step) {
      spec& s = nodes[size_t(1 + pick(int(nodes.size()) - 1))];
      switch (pick(8)) {
        case 0: s.width = s.width >= 0 ? -1 : float(10 + pick(90)); break;
        case 1: s.pad = float(pick(6)); break;
        case 2: s.hidden = !s.hidden; break;
        case 3: s.rtl = !s.rtl; break;
        case 4: s.grow = s.grow > 0 ? 0 : 1; break;
        case 5: s.size = s.size > 0 ? 0 : float(8 + pick(24)); break;
        case 6: s.bold = !s.bold; break;
        default: if (!s.text.empty()) s.text += " more"; break;
      }
      t->Frame();
      std::vector<uint64_t> freshIDs;
      auto f = NewTester([&](Context& c) { build(nodes, c, freshIDs); }, 400, 300);
      f->Frame();
      ASSERT_EQ(committedBoxes(*t, ids), committedBoxes(*f, freshIDs))
          << "tree " << tree << " step " << step;
    }
  }
}

// An element deep inside an unchanged page, its style blank until one layout setter is given
// in a later frame, and taken away again: each change is laid out as a fresh page would be.
TEST(LayoutReuse, EveryLayoutSetterOnABlankElementIsSeen) {
  const elementEdit cases[] = {
      {"width", [](Element e) { e.Width(37); }},
      {"height", [](Element e) { e.Height(61); }},
      {"min width", [](Element e) { e.MinWidth(220); }},
      {"max width", [](Element e) { e.MaxWidth(25); }},
      {"min height", [](Element e) { e.MinHeight(90); }},
      {"max height", [](Element e) { e.MaxHeight(9); }},
      {"width percent", [](Element e) { e.WidthPercent(40); }},
      {"padding", [](Element e) { e.Padding(3); }},
      {"padding start", [](Element e) { e.PaddingStart(7); }},
      {"margin", [](Element e) { e.Margin(4); }},
      {"border", [](Element e) { e.BorderWidth(2); }},
      {"row", [](Element e) { e.Row(); }},
      {"row wrapped", [](Element e) { e.Row().Wrap().Width(60); }},
      {"reverse", [](Element e) { e.Reverse(); }},
      {"gap", [](Element e) { e.Gap(9); }},
      {"justify", [](Element e) { e.Height(120).Justify(AlignEnd); }},
      {"align items", [](Element e) { e.AlignItems(AlignEnd); }},
      {"align self", [](Element e) { e.AlignSelf(AlignEnd); }},
      {"grow", [](Element e) { e.Grow(1); }},
      {"basis", [](Element e) { e.Basis(80); }},
      {"aspect ratio", [](Element e) { e.Width(50).AspectRatio(0.5f); }},
      {"absolute", [](Element e) { e.Absolute().Top(5).Left(11); }},
      {"hidden", [](Element e) { e.Hidden(true); }},
      {"no shrink", [](Element e) { e.Width(400).Shrink(0); }},
      {"wrap reverse", [](Element e) { e.Row().WrapReverse().Width(60); }},
      {"end inset", [](Element e) { e.Absolute().End(7).Top(3); }},
      {"start padding right to left", [](Element e) { e.Direction(RightToLeft).PaddingStart(7); }},
  };
  struct view {
    const elementEdit* set = nullptr;
    std::vector<uint64_t> ids;
    void build(Context& c) {
      ids.clear();
      Box(c).Padding(6).Children([&] {
        ids.push_back(Text(c, "above").ID());
        Element outer = Box(c).Row().Height(140).Children([&] {
          Element target = Box(c).Children([&] {
            ids.push_back(Text(c, "first text of a few words").ID());
            ids.push_back(Text(c, "second").ID());
          });
          if (set) set->apply(target);
          ids.push_back(target.ID());
          ids.push_back(Text(c, "beside").ID());
        });
        ids.push_back(outer.ID());
        ids.push_back(Text(c, "below").ID());
      });
    }
  };
  for (const elementEdit& k : cases) {
    view v;
    auto t = NewTester([&](Context& c) { v.build(c); }, 300, 300);
    t->Frame();
    std::vector<Rect> blank = committedBoxes(*t, v.ids);
    for (const elementEdit* now : {&k, static_cast<const elementEdit*>(nullptr)}) {
      v.set = now;
      t->Frame();
      view f;
      f.set = now;
      auto fresh = NewTester([&](Context& c) { f.build(c); }, 300, 300);
      fresh->Frame();
      std::vector<Rect> got = committedBoxes(*t, v.ids);
      EXPECT_EQ(got, committedBoxes(*fresh, f.ids)) << k.name << (now ? " set" : " taken away");
      if (now) {
        EXPECT_NE(got, blank) << k.name << ": the setter changes nothing here";
      }
    }
  }
}

// The layout hash and a node's reset read only the words of the style that were written: a
// write must mark every word it can change, and a reset must leave the whole style blank.
TEST(LayoutReuse, StyleWritesMarkTheirWords) {
  using write = std::function<void(node&)>;
  auto fill = [](auto field) {
    return write([field](node& n) {
      auto& f = n.editLs(field);
      std::memset(static_cast<void*>(&f), 0xA5, sizeof f);
    });
  };
  const std::pair<const char*, write> cases[] = {
      {"row", fill(&layoutStyle::row)},
      {"wrap", fill(&layoutStyle::wrap)},
      {"reverse", fill(&layoutStyle::reverse)},
      {"wrap reverse", fill(&layoutStyle::wrapReverse)},
      {"logical", fill(&layoutStyle::logical)},
      {"justify", fill(&layoutStyle::justify)},
      {"align", fill(&layoutStyle::align)},
      {"self", fill(&layoutStyle::self)},
      {"align content", fill(&layoutStyle::alignContent)},
      {"justify items", fill(&layoutStyle::justifyItems)},
      {"justify self", fill(&layoutStyle::justifySelf)},
      {"gap x", fill(&layoutStyle::gapX)},
      {"gap y", fill(&layoutStyle::gapY)},
      {"pad", fill(&layoutStyle::pad)},
      {"border", fill(&layoutStyle::border)},
      {"margin", fill(&layoutStyle::margin)},
      {"width", fill(&layoutStyle::width)},
      {"height", fill(&layoutStyle::height)},
      {"min width", fill(&layoutStyle::minW)},
      {"min height", fill(&layoutStyle::minH)},
      {"max width", fill(&layoutStyle::maxW)},
      {"max height", fill(&layoutStyle::maxH)},
      {"basis", fill(&layoutStyle::basis)},
      {"grow", fill(&layoutStyle::grow)},
      {"shrink", fill(&layoutStyle::shrink)},
      {"inset", fill(&layoutStyle::inset)},
      {"aspect", fill(&layoutStyle::aspect)},
      {"grid", fill(&layoutStyle::grid)},
      {"cell", fill(&layoutStyle::cell)},
      // The element API's own compound writers.
      {"row setter", [](node& n) { n.setRow(); }},
      {"grow setter", [](node& n) { n.setGrow(3); }},
      {"direction with a start padding",
       [](node& n) {
         n.editLs(&layoutStyle::pad)[3] = 5;
         n.editLs(&layoutStyle::logical) = 0x01;
         n.setDir(true, true);
       }},
  };
  static const layoutStyle blank{};
  for (const auto& [name, apply] : cases) {
    auto made = std::make_unique<node>();  // value-initialised, as the arena's are
    node& n = *made;
    apply(n);
    uint32_t set = n.lsSet();
    EXPECT_NE(set, 0u) << name;
    const auto* got = reinterpret_cast<const unsigned char*>(&n.ls());
    const auto* want = reinterpret_cast<const unsigned char*>(&blank);
    bool changed = false;
    for (size_t i = 0; i < sizeof(layoutStyle); ++i) {
      if (got[i] == want[i]) continue;
      changed = true;
      EXPECT_TRUE(set >> (i / 8) & 1) << name << ": byte " << i << " written but not marked";
    }
    EXPECT_TRUE(changed) << name;
    n.reset();
    EXPECT_EQ(n.lsSet(), 0u) << name;
    EXPECT_EQ(std::memcmp(&n.ls(), &blank, sizeof(layoutStyle)), 0) << name << ": not reset";
  }
}

// Elements restored from their records take their text settings from their parents again:
// an unchanged frame paints what a fresh one does, through boxes that inherit a size, a
// family, a colour and an underline, one that sets a style of its own, and one hidden.
TEST(LayoutReuse, RestoredElementsInheritAsFreshOnes) {
  auto build = [](Context& c) {
    Box(c).Padding(4).Children([&] {
      Box(c).FontSize(19).Font("DejaVu Serif").TextColor(Color{180, 20, 40, 255}).Underline()
          .Children([&] {
            Box(c).Row().Children([&] {
              Text(c, "inherits all");
              Text(c, "its own").Bold().Italic().TextColor(Color{0, 90, 0, 255});
              Text(c, "hidden").Hidden(true);
            });
            Text(c, "beside");
          });
      Text(c, "default");
    });
  };
  auto t = NewTester(build, 300, 200);
  t->Frame();
  uint64_t computed = t->runtime().computed;
  t->Frame();
  ASSERT_EQ(t->runtime().computed, computed);  // restored, nothing computed
  auto fresh = NewTester(build, 300, 200);
  fresh->Frame();
  EXPECT_EQ(t->Scene().Ops, fresh->Scene().Ops);
}

// An element that sets a text style of its own takes every field it leaves unset from its
// parent, and its own fields over them; so does a fresh one, and one whose layout changed.
TEST(LayoutReuse, AnElementWithAStyleOfItsOwnInheritsWhatItLeavesUnset) {
  const Color red{180, 20, 40, 255}, green{0, 90, 0, 255};
  float w = 60;
  uint64_t shaping = 0, overriding = 0, plain = 0;
  auto build = [&](Context& c) {
    Box(c).FontSize(19).Font("DejaVu Serif").TextColor(red).Underline().LetterSpacing(2)
        .Italic().Children([&] {
          shaping = Box(c).Width(w).OpticalScale(0.5f).Bold().ID();
          overriding = Box(c).FontSize(11).Font("DejaVu Sans").TextColor(green).Strikethrough()
                           .LetterSpacing(0).Children([&] { plain = Text(c, "x").ID(); })
                           .ID();
        });
  };
  auto find = [](auto& self, const node* n, uint64_t id) -> const node* {
    if (n->id == id) return n;
    for (const node* ch = n->first; ch; ch = ch->next) {
      if (const node* f = self(self, ch, id)) return f;
    }
    return nullptr;
  };
  auto t = NewTester(build, 300, 200);
  for (int f = 0; f < 3; ++f) {
    w = f == 2 ? 80 : 60;  // a fresh frame, a restored one, one laid out again
    t->Frame();
    const node* root = t->runtime().c.root;
    const node* a = find(find, root, shaping);
    const node* b = find(find, root, overriding);
    const node* x = find(find, root, plain);
    ASSERT_TRUE(a && b && x);
    EXPECT_EQ(a->fontSize, 19) << f;
    ASSERT_TRUE(a->useFamily);
    EXPECT_EQ(*a->useFamily, "DejaVu Serif") << f;
    EXPECT_EQ(a->textColor, red) << f;
    EXPECT_TRUE(a->textDeco.underline && !a->textDeco.strike) << f;
    EXPECT_TRUE(a->shape.italic) << f;
    EXPECT_EQ(a->shape.spacing, 2) << f;
    EXPECT_EQ(a->shape.opticalScale, 0.5f) << f;
    EXPECT_GT(a->shape.weight, 400) << f;
    for (const node* n : {b, x}) {
      EXPECT_EQ(n->fontSize, 11) << f;
      ASSERT_TRUE(n->useFamily);
      EXPECT_EQ(*n->useFamily, "DejaVu Sans") << f;
      EXPECT_EQ(n->textColor, green) << f;
      EXPECT_TRUE(n->textDeco.underline && n->textDeco.strike) << f;
      EXPECT_TRUE(n->shape.italic) << f;
      EXPECT_EQ(n->shape.spacing, 0) << f;
      EXPECT_EQ(n->shape.weight, 0) << f;
    }
  }
}

// A subtree whose own inputs stay the same is still laid out again when what it inherits
// changes above it: its hash does not cover inherited text settings.
TEST(LayoutReuse, AnUnchangedSubtreeUnderChangedInheritedTextIsLaidOutAgain) {
  const elementEdit cases[] = {
      {"font size", [](Element e) { e.FontSize(21); }},
      {"family", [](Element e) { e.Font("DejaVu Serif"); }},
      {"weight", [](Element e) { e.Bold(); }},
      {"line height", [](Element e) { e.LineHeight(2); }},
      {"letter spacing", [](Element e) { e.LetterSpacing(3); }},
  };
  for (const elementEdit& k : cases) {
    bool on = false;
    std::vector<uint64_t> ids;
    auto build = [&](Context& c) {
      ids.clear();
      Element outer = Box(c).Padding(4);
      if (on) k.apply(outer);
      outer.Children([&] {
        Element cell = Box(c).Padding(2).Width(90).Children([&] {
          ids.push_back(Text(c, "a few words that wrap in the cell").ID());
        });
        ids.push_back(cell.ID());
      });
      ids.push_back(outer.ID());
    };
    auto t = NewTester(build, 300, 200);
    for (int f = 0; f < 5; ++f) {
      on = f % 2 == 1;
      t->Frame();
      std::vector<uint64_t> seen = ids;
      auto ref = NewTester(build, 300, 200);
      ref->Frame();
      EXPECT_EQ(committedBoxes(*t, seen), committedBoxes(*ref, ids)) << k.name << " frame " << f;
    }
  }
}

// The layout hash takes a text's bytes a word or less at a time, in loads that may overlap:
// one byte changed anywhere, in texts of every length around the word edges, is laid out again.
TEST(LayoutReuse, EveryByteOfATextIsSeen) {
  std::vector<std::pair<size_t, size_t>> at;  // length, the byte changed
  for (size_t n : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 24, 25, 40}) {
    for (size_t i = 0; i < n; ++i) at.push_back({n, i});
  }
  bool changed = false;
  std::vector<uint64_t> ids;
  auto build = [&](Context& c) {
    ids.clear();
    Box(c).AlignItems(AlignStart).Children([&] {
      for (auto [n, i] : at) {
        std::string text(n, 'i');
        if (changed) text[i] = 'W';
        ids.push_back(Text(c, text).ID());
      }
    });
  };
  auto t = NewTester(build, 400, 300);
  t->Frame();
  std::vector<Rect> before = committedBoxes(*t, ids);
  changed = true;
  t->Frame();
  std::vector<Rect> got = committedBoxes(*t, ids);
  auto ref = NewTester(build, 400, 300);
  ref->Frame();
  std::vector<Rect> want = committedBoxes(*ref, ids);
  ASSERT_EQ(got.size(), at.size());
  for (size_t k = 0; k < at.size(); ++k) {
    ASSERT_NE(want[k].W, before[k].W) << "the change shows in the width";
    EXPECT_EQ(got[k], want[k]) << "length " << at[k].first << ", byte " << at[k].second;
  }
}

// A parent whose last child goes away keeps every other input, and so does each child left:
// only its child count tells. And back, a child added last.
TEST(LayoutReuse, ALastChildAddedOrTakenAwayIsSeen) {
  for (int from : {3, 2}) {
    int count = from;
    std::vector<uint64_t> ids;
    auto build = [&](Context& c) {
      ids.clear();
      Box(c).Padding(3).Children([&] {
        ids.push_back(Box(c).Padding(2).Children([&] {
          for (int i = 0; i < count; ++i) ids.push_back(Text(c, fmt::format("line {}", i)).ID());
        }).ID());
        ids.push_back(Text(c, "below").ID());
      });
    };
    auto t = NewTester(build, 300, 200);
    t->Frame();
    t->Frame();  // every record confirmed
    count = 5 - from;
    t->Frame();
    std::vector<uint64_t> seen = ids;
    auto ref = NewTester(build, 300, 200);
    ref->Frame();
    EXPECT_EQ(committedBoxes(*t, seen), committedBoxes(*ref, ids)) << from << " children first";
  }
}

// A short text goes into the hash as one word of its bytes and its size: texts of one repeated
// letter, each made one longer, hold the same bytes in that word and differ only in the size.
TEST(LayoutReuse, TextsThatGrowByARepeatedByteAreSeen) {
  bool longer = false;
  std::vector<uint64_t> ids;
  auto build = [&](Context& c) {
    ids.clear();
    Box(c).AlignItems(AlignStart).Children([&] {
      for (size_t n = 1; n <= 17; ++n) ids.push_back(Text(c, std::string(n + longer, 'm')).ID());
    });
  };
  auto t = NewTester(build, 400, 400);
  t->Frame();
  longer = true;
  t->Frame();
  auto ref = NewTester(build, 400, 400);
  ref->Frame();
  EXPECT_EQ(committedBoxes(*t, ids), committedBoxes(*ref, ids));
}

// A change that flips the top bit of one hashed word and two bits of the next: a multiply
// carries a top bit's change nowhere, so a hash that only multiplies and shifts can let the
// second word undo the first. Margins are floats two to a word (the top margin in the high half
// of one, right and bottom the next): a sign is a top bit.
TEST(LayoutReuse, ChangesThatCancelInAWeakMixAreSeen) {
  float bottom = std::bit_cast<float>(std::bit_cast<uint32_t>(5.0f) ^ 0x80000004u);
  std::array<float, 4> m{3, 0, 5, 0};
  std::vector<uint64_t> ids;
  auto build = [&](Context& c) {
    ids.clear();
    Box(c).Padding(20).Children([&] {
      ids.push_back(Box(c).Width(40).Height(30).Margin(m[0], m[1], m[2], m[3]).ID());
      ids.push_back(Text(c, "below").ID());
    });
  };
  auto t = NewTester(build, 300, 200);
  t->Frame();
  m = {-3, 0, bottom, 0};
  t->Frame();
  auto ref = NewTester(build, 300, 200);
  ref->Frame();
  EXPECT_EQ(committedBoxes(*t, ids), committedBoxes(*ref, ids));
}

// Measures are copied in pieces: every field, the last ones included, arrives.
TEST(LayoutReuse, MeasuresCopyWhole) {
  measured from;
  for (size_t i = 0; i < from.measures.size(); ++i) from.measures[i] = {float(i + 1), float(i + 5)};
  from.nmeasure = 3;
  from.leaf = {7, 8};
  from.leafOK = true;
  from.intr = {9, 10};
  from.intrOK = 3;
  measured to;
  copyInPieces(to, from);
  for (size_t i = 0; i < from.measures.size(); ++i) {
    EXPECT_EQ(to.measures[i].availW, from.measures[i].availW);
    EXPECT_EQ(to.measures[i].h, from.measures[i].h);
  }
  EXPECT_EQ(to.nmeasure, 3);
  EXPECT_EQ(to.leaf, from.leaf);
  EXPECT_TRUE(to.leafOK);
  EXPECT_EQ(to.intr, from.intr);
  EXPECT_EQ(to.intrOK, 3);
}

// A handle kept past its parent's closing can still change the element before the layout:
// the change is seen, and so is the direction given to an element after its children.
TEST(LayoutReuse, LateChangesThroughKeptHandlesAreSeen) {
  float width = 30;
  bool rtl = false;
  uint64_t leafID = 0, firstID = 0;
  auto t = NewTester(
      [&](Context& c) {
        Element leaf, row;
        Box(c).Children([&] {
          row = Box(c).Row().Width(200).Children([&] {
            firstID = Box(c).Size(20, 10).ID();
            leaf = Box(c).Height(10);
          });
        });
        leaf.Width(width);
        leafID = leaf.ID();
        if (rtl) row.Direction(RightToLeft);
      },
      300, 200);
  t->Frame();
  auto box = [&](uint64_t id) {
    const state* st = t->runtime().existing(id);
    return Rect{st->x, st->y, st->w, st->h};
  };
  EXPECT_EQ(box(leafID), (Rect{20, 0, 30, 10}));
  width = 50;
  t->Frame();
  EXPECT_EQ(box(leafID), (Rect{20, 0, 50, 10}));
  rtl = true;
  t->Frame();
  EXPECT_EQ(box(firstID), (Rect{180, 0, 20, 10}));
  EXPECT_EQ(box(leafID), (Rect{130, 0, 50, 10}));
}

// A subtree restored whole is looked inside only when something reads it before the commit:
// an element attached to a part of it and a baseline taken from deep inside it see the
// restored positions, as a fresh layout gives them.
TEST(LayoutReuse, ReadingInsideARestoredSubtreeSeesItsLayout) {
  using view = std::function<void(Context&, int, std::vector<uint64_t>&)>;
  // Two levels of padding around the part that is read; never changed.
  auto nested = [](Context& c, std::vector<uint64_t>& ids, const std::function<Element()>& in) {
    Element outer = Box(c).Padding(5).Children([&] {
      ids.push_back(Box(c).Padding(3).Children([&] { ids.push_back(in().ID()); }).ID());
    });
    ids.push_back(outer.ID());
  };
  const struct {
    const char* name;
    view build;
  } cases[] = {
      {"attached to a part",
       [&](Context& c, int step, std::vector<uint64_t>& ids) {
         Element target;
         Box(c).Children([&] {
           ids.push_back(Box(c).Size(float(40 + step), 10).ID());  // the root computes
           nested(c, ids, [&] { return target = Box(c).Size(20, 10).Margin(0, 0, 0, 7); });
           ids.push_back(Box(c).Size(30, 8).AttachTo(target, AnchorBottomLeft, AnchorTopLeft).ID());
         });
       }},
      {"baseline from inside",
       [&](Context& c, int step, std::vector<uint64_t>& ids) {
         Box(c).Row().AlignItems(AlignBaseline).Children([&] {
           nested(c, ids, [&] { return Text(c, "deep").FontSize(20); });
           ids.push_back(Text(c, step % 2 ? "changing" : "changed").ID());
         });
       }},
  };
  for (const auto& k : cases) {
    std::vector<uint64_t> ids;
    int step = 0;
    auto t = NewTester([&](Context& c) { ids.clear(), k.build(c, step, ids); }, 300, 200);
    for (step = 0; step < 3; ++step) {
      t->Frame();
      std::vector<uint64_t> freshIDs;
      auto f = NewTester([&](Context& c) { freshIDs.clear(), k.build(c, step, freshIDs); }, 300,
                         200);
      f->Frame();
      EXPECT_EQ(committedBoxes(*t, ids), committedBoxes(*f, freshIDs))
          << k.name << ", frame " << step;
    }
  }
}

// A subtree laid out for the first time vouches for itself at once only when every element in
// it would be reusable: a part placed from what its inputs do not show (an element attached to
// one outside, a list scrolled by its state) keeps its container laid out again.
TEST(LayoutReuse, ANewSubtreeVouchesOnlyForWhatItsInputsShow) {
  using view = std::function<void(Context&, int, std::vector<uint64_t>&, ListState&)>;
  const struct {
    const char* name;
    view build;
  } cases[] = {
      {"attached to an element that moves",
       [](Context& c, int step, std::vector<uint64_t>& ids, ListState&) {
         Element target;
         Box(c).Children([&] {
           ids.push_back(Box(c).Size(float(40 + 10 * step), 10).ID());
           target = Box(c).Size(20, 10);
           ids.push_back(target.ID());
           ids.push_back(Box(c).Padding(4).Children([&] {
             ids.push_back(Text(c, "beside").ID());
             ids.push_back(
                 Box(c).Size(30, 8).AttachTo(target, AnchorBottomLeft, AnchorTopLeft).ID());
           }).ID());
         });
       }},
      {"a list its state scrolls",
       [](Context& c, int step, std::vector<uint64_t>& ids, ListState& list) {
         // Every row is built at either end: only the state's offset moves them.
         if (step > 0) list.ScrollToEnd();
         ids.push_back(Box(c).Padding(4).Height(120).Children([&] {
           List(c, &list, 8, [&](int i) {
             ids.push_back(Text(c, fmt::format("row {}", i)).Height(20).ID());
           }).Fill();
         }).ID());
       }},
  };
  for (const auto& k : cases) {
    ListState list;
    std::vector<uint64_t> ids;
    int step = 0;
    auto t = NewTester([&](Context& c) { ids.clear(), k.build(c, step, ids, list); }, 300, 200);
    for (step = 0; step < 3; ++step) {
      t->Frame();
      ListState freshList;
      std::vector<uint64_t> freshIDs;
      auto f = NewTester(
          [&](Context& c) { freshIDs.clear(), k.build(c, step, freshIDs, freshList); }, 300, 200);
      f->Frame();
      EXPECT_EQ(committedBoxes(*t, ids), committedBoxes(*f, freshIDs))
          << k.name << ", frame " << step;
    }
  }
}

// The texts of the last pass, in tree order, with their boxes and laid-out widths.
std::vector<std::string> passTexts(Tester& t) {
  std::vector<std::string> out;
  std::function<void(const node*)> walk = [&](const node* n) {
    if (n->kind == kindText) {
      out.push_back(fmt::format("{} {} {} {} {} {} {}", n->text, n->x, n->y, n->w, n->h,
                                n->tl ? n->tl->Width : -1.0f, n->tl ? n->tl->Runes.size() : 0));
    }
    for (const node* ch = n->first; ch; ch = ch->next) walk(ch);
  };
  walk(t.runtime().c.root);
  return out;
}

TEST(LayoutReuse, ListRowsOfTextsFollowTheirChangesAsFreshOnes) {
  // Rows whose only child is a text without a state, or plain boxes of such texts: the row's
  // own inputs stay while its text, the text's style, a box's or the row's neighbours change.
  const char* words[] = {"a", "a much longer label", "mid label", "wide wide wide wide"};
  const struct {
    const char* name;
    std::function<void(Context&, int, int)> row;  // (context, row, step)
    bool resizes = false;                         // the list's width follows the step
  } cases[] = {
      {"the text", [&](Context& c, int i,
                       int step) { Text(c, words[(i + step) % 4]).Height(20); }},
      {"the text's height", [&](Context& c, int i,
                                int step) { Text(c, words[i % 4]).Height(float(18 + step)); }},
      {"the text's width", [&](Context& c, int i,
                               int step) { Text(c, words[i % 4]).Width(float(40 + 30 * step)); }},
      {"the font size", [&](Context& c, int i,
                            int step) { Text(c, words[i % 4]).FontSize(float(12 + step)); }},
      {"the list's width", [&](Context& c, int i, int) { Text(c, words[i % 4]).Height(20); },
       true},
      {"a boxed text", [&](Context& c, int i,
                           int step) { Row(c).Children([&] { Text(c, words[(i + step) % 4]); }); }},
      {"a box's padding", [&](Context& c, int i,
                              int step) {
         Row(c).Padding(float(step)).Children([&] { Text(c, words[i % 4]); });
       }},
      {"a box's font size", [&](Context& c, int i,
                                int step) {
         Box(c).FontSize(float(12 + step)).Children([&] { Text(c, words[i % 4]); });
       }},
      {"a text in nested boxes", [&](Context& c, int i,
                                     int step) {
         Row(c).Gap(4).Children([&] {
           Text(c, "x");
           Box(c).Children([&] {
             Text(c, words[i % 4]);
             if (step % 2 == 1) Text(c, words[(i + step) % 4]);
           });
         });
       }},
      {"a boxed text and the list's width", [&](Context& c, int i, int) {
         Row(c).Children([&] { Text(c, words[i % 4]); });
       }, true},
  };
  for (const auto& k : cases) {
    ListState list;
    int step = 0;
    auto view = [&](ListState& s) {
      return [&](Context& c) {
        Box(c).Width(k.resizes ? float(60 + 40 * step) : 300.0f).Height(200).Children([&] {
          List(c, &s, 12, [&](int i) { k.row(c, i, step); }).Fill();
        });
      };
    };
    auto t = NewTester(view(list), 300, 200);
    for (step = 0; step < 4; ++step) {
      ListState freshList;
      auto f = NewTester(view(freshList), 300, 200);
      f->Frame();
      // The frame that sees the change, then one that finds the rows unchanged. Rows that
      // change height show up to the end of the view only from the next frame on.
      std::vector<std::string> want = passTexts(*f);
      for (int again = 0; again < 2; ++again) {
        t->Frame();
        std::vector<std::string> got = passTexts(*t), shown = want;
        if (again == 0) {
          size_t both = std::min(got.size(), shown.size());
          got.resize(both);
          shown.resize(both);
        }
        EXPECT_EQ(got, shown) << k.name << ", step " << step << "." << again;
      }
    }
  }
}

// Each list row's texts by row, in the row's own space: the rows' places depend on what the
// list measured.
std::map<int, std::string> rowTexts(Tester& t) {
  std::map<int, std::string> out;
  std::function<void(const node*, const node*)> walk = [&](const node* n, const node* row) {
    if (n->rowOf != nullptr) row = n;
    if (n->kind == kindText && row != nullptr) {
      out[row->rowIndex] +=
          fmt::format("{} {} {} {} {} {} {}|", n->text, n->x - row->x, n->y - row->y, n->w, n->h,
                      n->tl ? n->tl->Width : -1.0f, row->h);
    }
    for (const node* ch = n->first; ch; ch = ch->next) walk(ch, row);
  };
  walk(t.runtime().c.root, nullptr);
  return out;
}

// Jumps a list of n rows built by row to random rows, frames(step) frames at each, and compares
// every row shown with the same row of a fresh list jumped there.
void jumpAndCompare(const std::function<void(Context&, int)>& row, int n, int steps,
                    int (*frames)(int)) {
  auto view = [&](ListState& s) {
    return [&](Context& c) { List(c, &s, n, [&](int i) { row(c, i); }).Fill(); };
  };
  ListState list;
  auto t = NewTester(view(list), 300, 200);
  t->Frame();
  uint64_t x = 88172645463325252ull;
  for (int step = 0; step < steps; ++step) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    int to = int(x % uint64_t(n));
    list.ScrollTo(to, AlignStart);
    for (int k = frames(step); k > 0; --k) t->Frame();
    ListState freshList;
    freshList.ScrollTo(to, AlignStart);
    auto f = NewTester(view(freshList), 300, 200);
    f->Frame();
    std::map<int, std::string> got = rowTexts(*t), want = rowTexts(*f);
    int compared = 0;
    for (const auto& [r, texts] : got) {
      if (!want.contains(r)) continue;
      EXPECT_EQ(texts, want[r]) << "row " << r << ", step " << step;
      ++compared;
    }
    EXPECT_GT(compared, 0) << "step " << step;
  }
}

TEST(LayoutReuse, JumpingListRowsOfTwoKindsMatchFreshOnes) {
  // Rows of a lone text and rows of boxed texts (the box with or without a state), jumped to
  // and fro: a row's state (and its layout record) is taken over by rows of the other kind as
  // states are recycled.
  const char* words[] = {"a", "a much longer label", "mid label", "wide wide wide wide"};
  jumpAndCompare(
      [&](Context& c, int i) {
        if (i % 3 == 0) {
          Box(c).Padding(3).Children([&] { Text(c, words[i % 4]); });
        } else if (i % 3 == 1 && i % 2 == 0) {
          Element b = Row(c).Padding(float(i % 4)).Children([&] { Text(c, words[i % 4]); });
          if (i % 4 == 0) b.Hovered();  // asks for its state
        } else {
          Text(c, words[i % 4]).Height(float(16 + i % 5));
        }
      },
      400, 40, [](int step) { return step % 3 == 0 ? 2 : 1; });  // some rows stay a frame more
}

TEST(LayoutReuse, ALooseRowNeverTakesTheShapeOfItsStatesLastRow) {
  // Rows of one text and rows of more texts than a shared shape holds, jumped to and kept a
  // few frames: a recycled state's record must not lead a row to another row's shape.
  jumpAndCompare(
      [](Context& c, int i) {
        if (i % 2 == 0) {
          Text(c, "one").Height(18);
        } else {
          for (int j = 0; j < 40; ++j) Text(c, j % 2 ? "x" : "yy").Height(1);
        }
      },
      300, 30, [](int) { return 3; });
}

}  // namespace
}  // namespace vexo::ui
