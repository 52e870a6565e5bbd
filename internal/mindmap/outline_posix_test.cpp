// Properties of the outline format (rapidcheck) and the annotation matchers against RE2.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>
#include <re2/re2.h>

#include <limits>
#include <random>

#include "internal/mindmap/internal.h"
#include "internal/mindmap/layout.h"
#include "internal/mindmap/topic.h"

namespace plenith::mindmap {
namespace {

// Pieces that texts are made of: the characters the format treats specially, emoji, and
// whole annotations and picture references that a user might type.
const std::vector<std::string> textPieces = {
    "a",          "Zo",           " ",           "\t",          "\n",
    "\r",         "😀",           "中",          "<!--",        "-->",
    "<!-- folded -->", "<!-- left -->", " <!-- color:3 -->", "<!-- icon:star -->",
    "<!-- summary:0-1 -->", "<!-- text64:QQ -->", "<!-- ink64:e30 -->", "![](asset:x)",
    "(asset:",    "](",           "![",          ")",           "- ",
    "1. ",        "#"};

rc::Gen<std::string> genText() {
  return rc::gen::map(rc::gen::container<std::vector<size_t>>(
                          rc::gen::inRange<size_t>(0, textPieces.size())),
                      [](const std::vector<size_t>& picks) {
                        std::string s;
                        for (size_t i : picks) s += textPieces[i];
                        return s;
                      });
}

struct nodeSpec {
  size_t parent = 0;  // among the nodes made before, modulo their number
  bool summary = false;
  std::string text;
  bool left = false, folded = false;
  int color = 0;
  int icon = 0, image = 0, width = 0, ink = 0;
};

const char* icons[] = {"", "star", "priority-1", "done"};
const char* images[] = {"", "a:0123abcd", "pic"};
const double widths[] = {0, 1.5, 120, 0.1};

rc::Gen<nodeSpec> genNode() {
  return rc::gen::build<nodeSpec>(
      rc::gen::set(&nodeSpec::parent, rc::gen::arbitrary<size_t>()),
      rc::gen::set(&nodeSpec::summary, rc::gen::weightedElement<bool>({{5, false}, {1, true}})),
      rc::gen::set(&nodeSpec::text, genText()), rc::gen::set(&nodeSpec::left),
      rc::gen::set(&nodeSpec::folded), rc::gen::set(&nodeSpec::color, rc::gen::inRange(0, 100)),
      rc::gen::set(&nodeSpec::icon, rc::gen::inRange(0, 4)),
      rc::gen::set(&nodeSpec::image, rc::gen::inRange(0, 3)),
      rc::gen::set(&nodeSpec::width, rc::gen::inRange(0, 4)),
      rc::gen::set(&nodeSpec::ink, rc::gen::inRange(0, 3)));
}

void fill(Topic& t, const nodeSpec& s) {
  t.Text = s.text;
  t.Left = s.left;
  t.Folded = s.folded;
  t.Color = s.color;
  t.Icon = icons[s.icon];
  t.Image = images[s.image];
  t.ImageWidth = widths[s.width];
  if (s.ink > 0) {
    t.Type = "handwriting";
    t.HandwritingWidth = s.ink == 2 ? 333.25 : 0;
    t.Strokes.push_back({{1, 2.5f, 3}, 1.5, "#fff", doc::PenKind::Marker, {}});
  }
}

// A tree from the specs: each node hangs from an earlier one, as a child or, where the owner
// has children, as a summary over a valid run of them.
std::unique_ptr<Topic> build(const std::vector<nodeSpec>& specs) {
  auto root = std::make_unique<Topic>("root");
  std::vector<Topic*> made{root.get()};
  for (const nodeSpec& s : specs) {
    Topic* parent = made[s.parent % made.size()];
    auto t = std::make_unique<Topic>();
    fill(*t, s);
    made.push_back(t.get());
    int64_t n = int64_t(parent->Children.size());
    if (s.summary && n > 0) {
      int64_t from = int64_t(s.parent % size_t(n)), to = from + int64_t(s.color % (n - from));
      parent->Summaries.push_back({from, to, std::move(t)});
    } else {
      parent->Children.push_back(std::move(t));
    }
  }
  return root;
}

// Whether b is a as one write and read leave it: Left only at depth 1, Folded only with
// children, no colour on the root.
void expectSame(const Topic& a, const Topic& b, int64_t depth) {
  RC_ASSERT(a.Text == b.Text);
  RC_ASSERT(a.Type == b.Type);
  RC_ASSERT(a.HandwritingWidth == b.HandwritingWidth);
  RC_ASSERT(a.Strokes == b.Strokes);
  RC_ASSERT((a.Left && depth == 1) == b.Left);
  RC_ASSERT((a.Folded && !a.Children.empty()) == b.Folded);
  RC_ASSERT(a.Image == b.Image);
  RC_ASSERT((a.Image.empty() ? 0 : a.ImageWidth) == b.ImageWidth);
  RC_ASSERT(a.Icon == b.Icon);
  RC_ASSERT((depth > 0 ? a.Color : 0) == b.Color);
  RC_ASSERT(a.Children.size() == b.Children.size());
  RC_ASSERT(a.Summaries.size() == b.Summaries.size());
  for (size_t i = 0; i < a.Children.size(); ++i) {
    expectSame(*a.Children[i], *b.Children[i], depth + 1);
  }
  for (size_t i = 0; i < a.Summaries.size(); ++i) {
    RC_ASSERT(a.Summaries[i].From == b.Summaries[i].From);
    RC_ASSERT(a.Summaries[i].To == b.Summaries[i].To);
    expectSame(*a.Summaries[i].Topic, *b.Summaries[i].Topic, depth + 1);
  }
}

RC_GTEST_PROP(OutlineProperty, WritingWhatWasReadIsStable, ()) {
  auto specs = *rc::gen::container<std::vector<nodeSpec>>(genNode());
  auto tree = build(specs);
  std::string once = tree->Markdown();
  RC_ASSERT(Parse(once)->Markdown() == once);
}

// Any text a user can type survives: the line shows it, and text64 carries what the line
// cannot hold.
RC_GTEST_PROP(OutlineProperty, ReadingWhatWasWrittenGivesTheTree, ()) {
  auto specs = *rc::gen::container<std::vector<nodeSpec>>(genNode());
  auto tree = build(specs);
  expectSame(*tree, *Parse(tree->Markdown()), 0);
}

RC_GTEST_PROP(OutlineProperty, AnyTextReadsStably, ()) {
  std::string text;
  for (const std::string& line : *rc::gen::container<std::vector<std::string>>(genText())) {
    text += line + "\n";
  }
  std::string once = Parse(text)->Markdown();
  RC_ASSERT(Parse(once)->Markdown() == once);
}

// ---- layout invariants on random trees ----

// Sizes that vary with the text, so that bands and columns differ.
Size textSize(const Topic& t, int64_t depth) {
  return {30 + 7 * double(t.Text.size() % 13), 14 + double((t.Text.size() * 7 + depth) % 40)};
}

RC_GTEST_PROP(LayoutProperty, Invariants, ()) {
  auto tree = build(*rc::gen::container<std::vector<nodeSpec>>(genNode()));
  Layout l = Lay(*tree, textSize);
  const auto& ts = l.Topics;
  RC_ASSERT(ts.size() == l.Parents.size());
  for (size_t i = 0; i < ts.size(); ++i) {
    const Placed& a = ts[i];
    RC_ASSERT(a.X >= 0 && a.Y >= 0 && a.X + a.W <= l.W + 1e-9 && a.Y + a.H <= l.H + 1e-9);
    if (a.Summary) {
      // Beyond its bracket, on its side.
      bool beyond = a.Left ? a.X + a.W < a.BracketX : a.X > a.BracketX;
      RC_ASSERT(beyond);
      RC_ASSERT(a.BracketTop <= a.BracketBottom);
      continue;
    }
    for (size_t j = i + 1; j < ts.size(); ++j) {
      const Placed& b = ts[j];
      if (b.Summary) continue;
      bool overlap = a.X < b.X + b.W && b.X < a.X + a.W && a.Y < b.Y + b.H && b.Y < a.Y + a.H;
      RC_ASSERT(!overlap);
    }
  }
  // Each subtree keeps to its band: of two consecutive siblings on one side, everything laid
  // out below the first lies above everything below the second. Parents come before their
  // children, so one backward pass gives each entry the vertical extent of its subtree.
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<double> top(ts.size(), inf), bottom(ts.size(), -inf);
  for (size_t i = ts.size(); i-- > 0;) {
    if (ts[i].Summary) continue;
    top[i] = std::min(top[i], ts[i].Y);
    bottom[i] = std::max(bottom[i], ts[i].Y + ts[i].H);
    if (int64_t p = l.Parents[i]; p >= 0) {
      top[size_t(p)] = std::min(top[size_t(p)], top[i]);
      bottom[size_t(p)] = std::max(bottom[size_t(p)], bottom[i]);
    }
  }
  for (size_t i = 1; i < ts.size(); ++i) {
    for (size_t j = i + 1; j < ts.size(); ++j) {
      const Placed &a = ts[i], &b = ts[j];
      if (a.Summary || b.Summary || l.Parents[i] != l.Parents[j] || a.Left != b.Left) continue;
      if (b.Step <= a.Step) continue;
      RC_ASSERT(bottom[i] <= top[j] + 1e-9);
    }
  }
  // Stepping in one direction ends: every step moves more than a unit along it.
  for (auto [dx, dy] : {std::pair{1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}}) {
    for (size_t i = 0; i < ts.size(); ++i) {
      int64_t at = int64_t(i);
      for (size_t steps = 0; at >= 0; ++steps) {
        RC_ASSERT(steps <= ts.size());
        at = l.Next(at, dx, dy);
        RC_ASSERT(at >= -1 && at < int64_t(ts.size()));
      }
    }
  }
}

// ---- the matchers against RE2 ----

TEST(AnnotationDifferential, AgreesWithRE2) {
  using detail::annotation;
  const std::pair<annotation, const char*> patterns[] = {
      {annotation::color, R"(<!-- color:([1-9][0-9]?) -->\s*$)"},
      {annotation::icon, R"(<!-- icon:([a-z0-9-]+) -->\s*$)"},
      {annotation::summary, R"(<!-- summary:([0-9]+)-([0-9]+) -->\s*$)"},
      {annotation::imageWidth, R"(<!-- image-width:([0-9]+(?:\.[0-9]+)?) -->\s*$)"},
      {annotation::ink64, R"(<!-- ink64:([A-Za-z0-9_-]+) -->\s*$)"},
      {annotation::text64, R"(<!-- text64:([A-Za-z0-9_-]+) -->\s*$)"},
      {annotation::picture, R"(!\[[^\]]*\]\(asset:([^)\s]+)\)\s*$)"},
  };
  // Lines from pieces of every annotation, with RE2's white space (and \v, which it is not).
  const std::vector<std::string> pieces = {
      "<!-- ", " -->", "color:", "icon:", "summary:", "image-width:", "ink64:", "text64:",
      "0", "1", "12", "123", "-", ".", "5.", "a", "Z", "_", " ", "\t", "\n", "\f", "\r", "\v",
      "![", "]", "](", "(asset:", ")", "x", "中", "!", "[", "<!--", "-->", "asset:"};
  std::mt19937 rng(7);
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 20; ++i) {
    std::string line;
    size_t n = rng() % 12;
    for (size_t k = 0; k < n; ++k) line += pieces[rng() % pieces.size()];
    for (const auto& [a, pattern] : patterns) {
      static thread_local std::map<const char*, std::unique_ptr<RE2>> compiled;
      auto& re = compiled[pattern];
      if (!re) re = std::make_unique<RE2>(pattern);
      re2::StringPiece groups[3];
      bool want = re->Match(line, 0, line.size(), RE2::UNANCHORED, groups,
                            1 + re->NumberOfCapturingGroups());
      auto got = detail::matchAnnotation(a, line);
      bool same = want == got.has_value() &&
                  (!want || (size_t(groups[0].data() - line.data()) == got->start &&
                             std::string_view(groups[1].data(), groups[1].size()) == got->group &&
                             (re->NumberOfCapturingGroups() < 2 ||
                              std::string_view(groups[2].data(), groups[2].size()) == got->group2)));
      if (!same) {
        ADD_FAILURE() << pattern << " on " << testing::PrintToString(line) << ": RE2 "
                      << (want ? "matches" : "does not match");
        ++failures;
      }
    }
  }
}

}  // namespace
}  // namespace plenith::mindmap
