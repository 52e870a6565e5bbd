// Cards by kind in the canvas view: culling, code cards, in-place editors and what they report,
// height fits, the wheel over a card, per-card state pruned with its card, and animated
// pictures under the tester's clock.
#include <gtest/gtest.h>

#include <map>

#include "internal/app/view_fixture_test.h"
#include "internal/cards/cards.h"
#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/image/gif_test.h"
#include "vexo/ui/markdown/view.h"

namespace plenith::app {
namespace {

using namespace std::chrono_literals;
using testing::canvasOf;
using testing::card;
using testing::undoSteps;
using testing::view;

void type(view& v, std::string_view text) {
  v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = std::string(text)});
}

// Drawing leaves a code card's missing height alone: 240 is only how high it is drawn.
TEST(CardsTest, CodeCardWithoutHeightKeepsIt) {
  auto code = card(doc::Kind::Code, 100, 100, 300, 0, "int x;");
  view v(canvasOf({code}));
  v.t->Frame();
  EXPECT_EQ(code->H, 0);
  EXPECT_FALSE(v.ed().CanUndo());
  EXPECT_EQ(v.host->changes, 0);
  EXPECT_FLOAT_EQ(v.app->handles[code->ID].Bounds(v.ctx).H, 240);
}

// A sticky note edited in place reports every change, as text cards do, so autosave sees the
// typing; the whole edit is one undo step.
TEST(CardsTest, StickyEditorReportsTyping) {
  auto note = card(doc::Kind::Sticky, 100, 100, 200, 200, "a");
  view v(canvasOf({note}));
  v.app->edit(note->ID);
  v.t->Frame();
  type(v, "b");
  EXPECT_EQ(v.host->changes, 1);
  type(v, "c");
  EXPECT_EQ(v.host->changes, 2);
  EXPECT_NE(note->Text.find("bc"), std::string::npos);
  v.app->stopEditing();
  EXPECT_EQ(undoSteps(v.ed()), 1);
  EXPECT_EQ(v.ed().Doc->Nodes[0]->Text, "a");
}

// A long sticky note lays out the pieces of its text near what it shows and the others over the
// frames after, never all in one; its content then stands as tall as all its pieces, and an
// edit starts it over.
TEST(CardsTest, LongStickyNoteLaysOutOverFrames) {
  std::string text;
  for (int i = 0; text.size() < (200 << 10); ++i) {
    text += "line " + std::to_string(i);
    text += i % 7 == 0 ? " with more words than the card is wide, so that it wraps to more lines\n" : "\n";
  }
  auto note = card(doc::Kind::Sticky, 0, 0, 300, 400, "");
  view v(canvasOf({note}));
  note->Text = text;
  v.t->Step();
  const cards::cardState& st = v.app->cardStates[note->ID];
  auto measured = [&] {
    return std::count_if(st.note.heights.begin(), st.note.heights.end(), [](float h) { return h >= 0; });
  };
  const auto pieces = int64_t(st.note.ends.size());
  ASSERT_GT(pieces, 50);
  EXPECT_LT(measured(), pieces / 4);
  int frames = 0;
  for (; measured() < pieces && frames < 1000; ++frames) v.t->Step();
  EXPECT_GT(frames, 4);
  ASSERT_EQ(measured(), pieces);
  v.t->Frame();
  double total = 0;
  for (float h : st.note.heights) total += h;
  const double port = st.scroll.MaxY > 0 ? total - st.scroll.MaxY : 0;
  EXPECT_GT(total, 4000.0);
  EXPECT_NEAR(port, v.app->handles[note->ID].Bounds(v.ctx).H - 32, 0.5);  // less the padding
  note->Text = "short\n" + text;
  v.t->Step();
  EXPECT_LT(measured(), pieces / 4);
}

// A Markdown card 100 pixels off the view is not built; with a pending fit it is.
TEST(CardsTest, MarkdownCullingAndFits) {
  auto off = card(doc::Kind::Markdown, 1100, 100, 200, 300, "# x");
  auto md = card(doc::Kind::Markdown, 0, 0, 300, 300, "a\n\nb\n\nc\n\nd");
  auto empty = card(doc::Kind::Markdown, 400, 0, 200, 300, "");
  auto loose = card(doc::Kind::Markdown, 650, 0, 200, 0, "x");
  view v(canvasOf({off, md, empty, loose}));
  EXPECT_FALSE(v.app->handles.contains(off->ID));
  v.app->fitCardHeight(off->ID);
  v.t->Frame();
  EXPECT_TRUE(v.app->handles.contains(off->ID));

  for (const auto& n : {md, empty, loose}) v.app->fitCardHeight(n->ID);
  EXPECT_FALSE(v.app->cardStates[loose->ID].fit);  // nothing to fit without a stored height
  v.t->Frame();
  v.t->Frame();
  EXPECT_GT(md->H, 60);
  EXPECT_LT(md->H, 300);
  EXPECT_EQ(md->H, std::ceil(md->Height));
  EXPECT_EQ(empty->H, 60);
  EXPECT_FALSE(v.app->cardStates[md->ID].fit);
  EXPECT_FALSE(v.app->cardStates[off->ID].fit);
}

// A long Markdown card shown whole builds what its port shows, yet measures as tall as a card
// that shows all of the same text (its fit and its skeleton's pitch), at its top, middle and end
// and after an edit, at every width; its end shows the last block.
TEST(CardsTest, LongMarkdownCardMeasuresItsWholeText) {
  std::string text;
  for (int i = 0; i < 80; ++i) {
    text += "## Part " + std::to_string(i) + "\n\nPart " + std::to_string(i) + " says";
    for (int w = 0; w < (i * 7) % 50; ++w) text += " word" + std::to_string(w);
    text += i % 4 == 0 ? ".\n\n```\ncode " + std::to_string(i) + "\n```\n\n" : ".\n\n";
  }
  text += "The end of it all.\n";
  for (double w : {200.0, 420.0}) {
    SCOPED_TRACE(w);
    auto part = card(doc::Kind::Markdown, 0, 0, w, 300, text);
    auto whole = card(doc::Kind::Markdown, w + 40, 0, w, 60000, text);
    view v(canvasOf({part, whole}));
    v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    v.ed().Select({part->ID, whole->ID});
    auto frames = [&] {
      for (int i = 0; i < 3; ++i) {
        v.t->Host().requested = true;
        v.t->Frame();
      }
    };
    frames();
    auto same = [&](const char* where) {
      EXPECT_GT(part->Height, 1000) << where;
      // Below a pixel: layout sums in float, block by block, where the stand-ins hold many.
      EXPECT_NEAR(part->Height, whole->Height, 0.5) << where;
      EXPECT_NEAR(v.app->cardStates[part->ID].mdHeight, v.app->cardStates[whole->ID].mdHeight, 0.5) << where;
    };
    same("top");
    auto built = [&](const std::string& label) {
      return std::ranges::any_of(v.t->Host().access.Nodes,
                                 [&](const auto& node) { return node.Label == label && node.Bounds.X < w; });
    };
    EXPECT_FALSE(built("The end of it all."));  // the part card builds what its port shows
    v.t->Frame();
    EXPECT_FALSE(v.t->FramePending());  // at rest once measured
    cards::cardState& st = v.app->cardStates[part->ID];
    st.scroll.Y = st.scroll.MaxY / 2;
    frames();
    same("middle");
    st.scroll.Y = 1e9f;
    frames();
    same("end");
    auto shown = [&](const std::string& label) {
      for (const auto& node : v.t->Host().access.Nodes) {
        if (node.Label == label && node.Bounds.X < w) return node.Bounds.Y + node.Bounds.H > 0 && node.Bounds.Y < 300;
      }
      return false;
    };
    EXPECT_TRUE(shown("The end of it all."));
    const double before = part->Height;
    for (const auto& n : {part, whole}) v.ed().SetText(n->ID, "# Added\n\n" + text + "\nOne more line.\n");
    st.scroll.Y = 1e9f;
    frames();
    same("after an edit");
    EXPECT_GT(part->Height, before);
    EXPECT_TRUE(shown("One more line."));
  }
}

// The wheel scrolls a selected fixed card whose content overflows; otherwise the canvas.
TEST(CardsTest, WheelOverACard) {
  std::string lines;
  for (int i = 0; i < 60; ++i) lines += "line\n\n";
  auto md = card(doc::Kind::Markdown, 0, 0, 300, 200, lines);
  auto small = card(doc::Kind::Markdown, 400, 0, 300, 200, "x");
  view v(canvasOf({md, small}));
  v.t->Frame();
  EXPECT_FALSE(v.app->overCardScroll(100, 100));  // not selected
  v.ed().Select({md->ID});
  v.t->Frame();
  EXPECT_TRUE(v.app->overCardScroll(100, 100));
  v.ed().Select({small->ID});
  v.t->Frame();
  EXPECT_FALSE(v.app->overCardScroll(500, 100));  // nothing to scroll
}

// Every per-card map forgets a card with its handle.
TEST(CardsTest, PerCardStateIsPrunedWithItsCard) {
  std::vector<std::shared_ptr<doc::Node>> nodes;
  for (int i = 0; i < 1000; ++i) {
    nodes.push_back(card(i % 2 ? doc::Kind::Sticky : doc::Kind::Code, (i % 40) * 25,
                         (i / 40) * 25, 20, 20, "x"));
  }
  view v(canvasOf(nodes));
  v.t->Frame();
  v.ed().SetCam({0, 0, 0.2});
  v.t->Frame();
  EXPECT_EQ(v.app->handles.size(), 1000u);
  EXPECT_GT(v.app->cardStates.size(), 400u);
  EXPECT_GT(v.app->skeletons.size(), 400u);
  EXPECT_GT(v.app->codes.size(), 400u);
  std::vector<doc::ID> ids;
  for (const auto& n : nodes) ids.push_back(n->ID);
  v.ed().Remove(ids);
  v.t->Frame();
  EXPECT_TRUE(v.app->handles.empty());
  EXPECT_TRUE(v.app->cardStates.empty());
  EXPECT_EQ(v.app->skeletons.size(), 0u);
  EXPECT_TRUE(v.app->codes.empty());
}

// The places in the last frame's drawing order of the ops of a kind whose box, from the
// canvas surface's corner, passes the test; a shadow's box is the one that casts it.
template <typename Test>
std::vector<size_t> opsWhere(view& v, vexo::scene::Kind kind, Test test) {
  const vexo::ui::Rect at = v.app->handle.Bounds(v.ctx);
  const auto& ops = v.t->Scene().Ops;
  std::vector<size_t> out;
  for (size_t i = 0; i < ops.size(); ++i) {
    const auto& box = kind == vexo::scene::Kind::Shadow ? ops[i].Cast : ops[i].Rect;
    if (ops[i].Kind == kind && test(box.Translated(-at.X, -at.Y))) out.push_back(i);
  }
  return out;
}

template <typename Test>
std::vector<size_t> fillsWhere(view& v, Test test) {
  return opsWhere(v, vexo::scene::Kind::Fill, test);
}

// The fills whose box is the pixel box at, from the canvas's corner.
std::vector<size_t> fillsAt(view& v, vexo::ui::Rect at) {
  return fillsWhere(v, [&](vexo::ui::Rect r) { return r == at; });
}

// How many fills lie inside the pixel box in, from the canvas's corner.
size_t fillsInside(view& v, vexo::ui::Rect in) {
  return fillsWhere(v, [&](vexo::ui::Rect r) { return in.Holds(r); }).size();
}

// Each card's handle follows it when the cards change places in the list, and far out, where a
// card is its skeleton alone and has no element, each card keeps its own skeleton; both also
// when a card before it is removed.
TEST(CardsTest, HandlesFollowCardsThatChangePlaces) {
  auto a = card(doc::Kind::Sticky, 0, 0, 200, 96, "a");
  auto b = card(doc::Kind::Code, 304, 0, 200, 96, "b b b b b b b b b");
  auto c = card(doc::Kind::Sticky, 600, 0, 200, 96, "c\n\nc\n\nc");
  view v(canvasOf({a, b, c}));
  v.ed().SetCam({0, 0, 1});
  v.t->Frame();
  v.ed().BringToFront({a->ID});
  v.t->Frame();
  v.t->Frame();
  for (const auto& n : {a, b, c}) {
    EXPECT_FLOAT_EQ(v.app->handles[n->ID].Bounds(v.ctx).X, float(n->X));
  }
  // Far out: the fills inside each card's 25 x 12 box, its own and its skeleton's bars.
  const double z = 0.125;
  auto fills = [&](const std::shared_ptr<doc::Node>& n) {
    return fillsInside(v, {float(n->X * z), 0, 25, 12});
  };
  v.ed().SetCam({0, 0, z});
  v.t->Frame();
  std::map<std::string, size_t> own;
  for (const auto& n : {a, b, c}) own[n->Text] = fills(n);
  ASSERT_NE(own[a->Text], own[c->Text]);
  v.ed().BringToFront({a->ID});
  v.t->Frame();
  v.t->Frame();
  for (const auto& n : {a, b, c}) EXPECT_EQ(fills(n), own[n->Text]) << n->Text;
  v.ed().Remove({b->ID});
  v.t->Frame();
  v.t->Frame();
  EXPECT_FALSE(v.app->handles.contains(b->ID));
  for (const auto& n : {a, c}) EXPECT_EQ(fills(n), own[n->Text]) << n->Text;
  EXPECT_EQ(fills(b), 0u);
}

// Far out, the cards between two others are drawn by one element, each as its own element
// would draw it: a far sticky's fill, a far code card's fill and border and a far card's
// selection ring are those of cards too wide to be far, which keep their elements. Each lies in
// its place in the drawing order, over the cards before it and under those after, and a click
// still selects it.
TEST(CardsTest, FarCardsDrawAsTheirElementsInTheirPlace) {
  auto a = card(doc::Kind::Sticky, 0, 0, 200, 96, "a");
  auto big = card(doc::Kind::Sticky, 96, 0, 640, 96, "wide");  // over a, under c
  auto c = card(doc::Kind::Sticky, 304, 0, 200, 96, "c");
  auto code = card(doc::Kind::Code, 800, 0, 200, 96, "int x;");
  auto wideCode = card(doc::Kind::Code, 1200, 0, 640, 96, "int y;");
  a->Set().Color = "blue";
  view v(canvasOf({a, big, c, code, wideCode}));
  v.ed().SetCam({0, 0, 0.125});
  v.t->Frame();
  auto ia = fillsAt(v, {0, 0, 25, 12}), ibig = fillsAt(v, {12, 0, 80, 12}),
       ic = fillsAt(v, {38, 0, 25, 12}), icode = fillsAt(v, {100, 0, 25, 12}),
       iwide = fillsAt(v, {150, 0, 80, 12});
  for (const auto* i : {&ia, &ibig, &ic, &icode}) ASSERT_EQ(i->size(), 1u);
  // The wide code card clips its body, so its border comes last, over the body.
  ASSERT_GE(iwide.size(), 2u);
  EXPECT_LT(ia[0], ibig[0]);
  EXPECT_LT(ibig[0], ic[0]);
  const auto& ops = v.t->Scene().Ops;
  auto sameLook = [&](size_t i, size_t j) {
    const auto &p = ops[i], &q = ops[j];
    return p.Color == q.Color && p.Border == q.Border && p.BorderColor == q.BorderColor &&
           p.Radii == q.Radii && p.Wide == q.Wide && p.Opacity == q.Opacity;
  };
  EXPECT_TRUE(sameLook(ic[0], ibig[0]));
  EXPECT_EQ(ops[ia[0]].Color, cards::stickyColor("blue").scene());
  const auto &tiny = ops[icode[0]], &fill = ops[iwide[0]], &border = ops[iwide.back()];
  EXPECT_EQ(tiny.Color, fill.Color);
  EXPECT_EQ(tiny.Radii, fill.Radii);
  EXPECT_GT(tiny.Border[0], 0);
  EXPECT_EQ(tiny.Border, border.Border);
  EXPECT_EQ(tiny.BorderColor, border.BorderColor);

  const vexo::ui::Rect at = v.app->handle.Bounds(v.ctx);
  for (const auto& n : {c, wideCode}) {
    const float x = at.X + float(n->X * 0.125) + 12;
    v.down(x, at.Y + 6, 0, vexo::platform::ModShift);
    v.up(x, at.Y + 6);
  }
  v.t->Frame();
  EXPECT_TRUE(v.ed().IsSelected(c->ID));
  EXPECT_TRUE(v.ed().IsSelected(wideCode->ID));
  auto ring = fillsAt(v, {38, 0, 25, 12}), wideRing = fillsAt(v, {150, 0, 80, 12});
  ASSERT_EQ(ring.size(), 2u);
  ASSERT_EQ(wideRing.size(), iwide.size() + 1);
  const auto &r = v.t->Scene().Ops[ring[1]], &wide = v.t->Scene().Ops[wideRing.back()];
  EXPECT_EQ(r.BorderColor, wide.BorderColor);
  EXPECT_EQ(r.Border, wide.Border);
  EXPECT_EQ(r.Color, wide.Color);
}

// A narrow card drawn far keeps the shadow its element gave it above a zoom of 0.16, the
// same shadow a wide card's element casts, and at or below it has none, as before. A sticky
// never has one.
TEST(CardsTest, FarCardsCastTheirElementsShadows) {
  auto code = card(doc::Kind::Code, 40, 40, 200, 96, "int x;");
  auto wide = card(doc::Kind::Code, 400, 40, 640, 96, "int y;");
  auto sticky = card(doc::Kind::Sticky, 1200, 40, 200, 96, "s");
  view v(canvasOf({code, wide, sticky}));
  for (const double z : {0.2, 0.125}) {
    SCOPED_TRACE(z);
    v.ed().SetCam({0, 0, z});
    v.t->Frame();
    const auto& ops = v.t->Scene().Ops;
    // The shadows cast by the card's box.
    auto shadows = [&](const std::shared_ptr<doc::Node>& n) {
      const float x = float(n->X * z), y = float(n->Y * z);
      return opsWhere(v, vexo::scene::Kind::Shadow, [&](vexo::ui::Rect r) {
        return std::abs(r.X - x) < 1 && std::abs(r.Y - y) < 1;
      });
    };
    const auto far = shadows(code), near = shadows(wide);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_TRUE(shadows(sticky).empty());
    if (z <= 0.16) {
      EXPECT_TRUE(far.empty());
      continue;
    }
    ASSERT_EQ(far.size(), 1u);
    const auto &s = ops[far[0]], &w = ops[near[0]];
    EXPECT_EQ(s.Color, w.Color);
    EXPECT_EQ(s.Wide, w.Wide);
    EXPECT_EQ(s.Radii, w.Radii);
    EXPECT_FLOAT_EQ(s.Blur, w.Blur);
    EXPECT_FLOAT_EQ(s.Rect.Y - s.Cast.Y, w.Rect.Y - w.Cast.Y);
    EXPECT_FLOAT_EQ(s.Rect.X - s.Cast.X, w.Rect.X - w.Cast.X);
    // Under the card's fill.
    const vexo::ui::Rect at = v.app->handle.Bounds(v.ctx);
    const vexo::ui::Rect box = s.Cast.Translated(-at.X, -at.Y);
    const auto fill = fillsWhere(v, [&](vexo::ui::Rect r) { return r == box; });
    ASSERT_FALSE(fill.empty());
    EXPECT_LT(far[0], fill[0]);
  }
}

std::vector<std::string> commonMarkExamples() {
  auto text = vexo::base::ReadFile(
      vexo::base::SourcePath("vexo/ui/markdown/parser/testdata/commonmark.json"));
  EXPECT_TRUE(text);
  std::vector<std::string> out;
  if (!text) return out;
  auto doc = vexo::base::json::Parse(*text);
  for (const auto& e : doc->Find("examples")->Elements()) {
    out.emplace_back(*e.Find("markdown")->String());
  }
  return out;
}

// Opening and closing a text label's editor changes no card, whatever its Markdown; typing a
// character and deleting it gives the text back byte for byte.
TEST(CardsTest, TextLabelsSurviveTheirEditor) {
  auto label = card(doc::Kind::Text, 100, 100, 400, 0, "x");
  view v(canvasOf({label}));
  auto examples = commonMarkExamples();
  ASSERT_EQ(examples.size(), 652u);
  for (size_t i = 0; i < examples.size(); ++i) {
    const std::string& md = examples[i];
    label->Text = md;
    v.t->Frame();
    v.app->edit(label->ID);
    v.t->Frame();
    if (i % 25 == 0) {
      int before = v.host->changes;
      type(v, "q");
      EXPECT_EQ(v.host->changes, before + 1) << "example " << i + 1;
      v.key(vexo::platform::Key::Backspace);
    }
    v.app->stopEditing();
    v.t->Frame();
    ASSERT_EQ(v.ed().Doc->Nodes.size(), 1u) << "example " << i + 1;
    EXPECT_EQ(label->Text, md) << "example " << i + 1;
  }
  EXPECT_FALSE(v.ed().CanUndo());
}

// A GIF picture card plays by the clock and asks for a repaint when its next frame is due;
// with still pictures it shows its first frame and asks for none.
TEST(CardsTest, AnimatedPicturesPlay) {
  using vexo::image::testing::gifOf;
  const std::vector<vexo::image::PaletteColor> pal = {{255, 0, 0, 255}, {0, 255, 0, 255}};
  std::vector<uint8_t> red(16 * 16, 0), green(16 * 16, 1);
  std::string bytes = gifOf(16, 16, pal,
                            {{.w = 16, .h = 16, .index = red, .delay = 10},
                             {.w = 16, .h = 16, .index = green, .delay = 10}});
  for (bool still : {false, true}) {
    auto c = canvasOf({});
    auto asset = std::make_shared<doc::Asset>();
    asset->ID = doc::ID("gif1");
    asset->Mime = "image/gif";
    asset->W = asset->H = 16;
    asset->Src = "data:image/gif;base64," + vexo::base::Base64Encode(bytes);
    c->Assets[asset->ID] = asset;
    auto pic = card(doc::Kind::Picture, 100, 100, 160, 160);
    pic->Set().AssetID = asset->ID;
    c->Nodes.push_back(pic);
    view v(c);
    v.app->Still = still;
    v.t->Frame();
    auto at = [&] { return v.t->Image().At(180, 180); };
    EXPECT_EQ(at()[0], 255) << still;
    v.t->Advance(110ms);
    v.t->Frame();
    EXPECT_EQ(at()[1], still ? 0 : 255) << still;
  }
}

}  // namespace
}  // namespace plenith::app

namespace plenith::app {
namespace {

// The text bar's sizes scale a label with its text, its swatch "Default" clears the colour,
// and the bar goes below a label too close to the title bar; none while a drag runs.
TEST(CardsTest, TextBar) {
  auto label = card(doc::Kind::Text, 100, 400, 200, 0, "Hi", "red");
  view v(canvasOf({label}, {0, 0, 1}));
  auto id = label->ID;
  auto node = [&] { return v.ed().Node(id); };
  v.app->styleText(id, [](doc::Node& m) { cards::setLabelSize(m, 2.25); });
  EXPECT_EQ(node()->W, 450);
  EXPECT_EQ(node()->Size(), 2.25);
  v.app->styleText(id, [](doc::Node& m) { cards::setLabelSize(m, 1); });
  EXPECT_EQ(node()->W, 200);
  EXPECT_EQ(node()->Size(), 1);
  v.app->styleText(id, [](doc::Node& m) { cards::setLabelColor(m, "ink"); });
  EXPECT_EQ(node()->Color(), "");
  EXPECT_EQ(undoSteps(v.ed()), 3);

  v.ed().Select({id});
  v.t->Frame();
  vexo::ui::Rect bar = v.app->textBarHandle.Bounds(v.ctx);
  EXPECT_FLOAT_EQ(bar.Y, 400 - 46);
  EXPECT_FLOAT_EQ(bar.X, 100);
  v.ed().Node(id)->Y = 38 + 30;  // 30 below the title bar (38 high in the tester)
  v.t->Frame();
  bar = v.app->textBarHandle.Bounds(v.ctx);
  editor::Box b = v.ed().BoxForNode(node());
  EXPECT_FLOAT_EQ(bar.Y, float(b.Y + b.H + 10));

  v.app->drag.kind = dragPan;
  v.t->Frame();
  EXPECT_FLOAT_EQ(v.app->textBarHandle.Bounds(v.ctx).W, 0);
}

}  // namespace
}  // namespace plenith::app

namespace plenith::app {
namespace {

// The card box by kind, from the scene: which cards cast a shadow and what fills them.
TEST(CardsTest, DecorationByKind) {
  using K = doc::Kind;
  const vexo::ui::Theme t = vexo::ui::LightTheme();
  struct row {
    doc::Kind kind;
    bool shadow;
    std::optional<vexo::ui::Color> fill;  // at the box's inner corner; none: the canvas
  };
  for (const row& r : std::vector<row>{
           {K::Sticky, false, cards::stickyColor("")},
           {K::Markdown, true, cards::cardFill(t)},
           {K::Code, true, cards::cardFill(t)},
           {K::Text, false, std::nullopt},
           {K::Formula, false, std::nullopt},
           {K::Notebook, true, std::nullopt},
       }) {
    auto n = card(r.kind, 100, 100, 300, 200, "");
    view v(canvasOf({n}));
    v.t->Frame();
    bool shadow = false;
    for (const auto& op : v.t->Scene().Ops) {
      shadow = shadow || (op.Kind == vexo::scene::Kind::Shadow && op.Rect.X >= 99 &&
                          op.Rect.X <= 101 && op.Rect.Y >= 99 && op.Rect.Y <= 105);
    }
    EXPECT_EQ(shadow, r.shadow) << n->Kind.str();
    // The bottom inner corner: a placeholder's name at the top may reach the top one in the
    // system's fonts.
    auto p = v.t->Image().At(106, 294);
    vexo::ui::Color want = r.fill.value_or(cards::canvasColor(t));
    EXPECT_EQ(vexo::ui::RGB(p[0], p[1], p[2]), want) << n->Kind.str();
  }
}

// A fenced code block on a card: its header keeps clear of the card's expand button (at zoom
// 0.5 the larger of 0.4 × 14 and 16 + 4.48 + 4 − 8), and a press on its copy button reaches
// the button, while a button of an earlier frame that is no longer drawn is not hit.
TEST(CardsTest, CodeBlocksAndTheirCopyButtons) {
  view v(canvasOf({}));
  vexo::ui::markdown::Theme th = *vexo::ui::markdown::DefaultTheme(vexo::ui::LightTheme());
  th.FontSize = 14;
  th.Zoom = 0.5;
  vexo::ui::markdown::Options o{.Theme = &th};
  o.CodeBlock = [&](vexo::ui::Context& c, vexo::ui::markdown::CodeBlockView& b) {
    cards::codeBlock(c, th, b, v.app->copies.next());
  };
  bool shown = true;
  v.extra = [&](vexo::ui::Context& c) {
    if (!shown) return;
    vexo::ui::Box(c).Absolute().Left(100).Top(100).Width(400).Children(
        [&] { vexo::ui::markdown::View(c, "```js\nlet a = 1;\n```\n", &o).FillWidth(); });
  };
  v.t->Frame();
  ASSERT_EQ(v.app->copies.n, 1u);
  vexo::ui::Rect b = v.app->copies.h[0].Bounds(v.ctx);
  ASSERT_GT(b.W, 0);
  EXPECT_NEAR(b.X + b.W, 500 - 16.48, 0.01);
  EXPECT_TRUE(v.app->overCopy(v.ctx, b.X, b.Y));
  EXPECT_TRUE(v.app->overCopy(v.ctx, b.X + b.W, b.Y + b.H));
  EXPECT_FALSE(v.app->overCopy(v.ctx, b.X - 1, b.Y));
  v.down(b.X + 2, b.Y + 2);
  EXPECT_EQ(v.app->drag.kind, dragNone);
  v.up(b.X + 2, b.Y + 2);
  shown = false;
  v.t->Frame();
  EXPECT_EQ(v.app->copies.n, 0u);
  EXPECT_FALSE(v.app->overCopy(v.ctx, b.X + 2, b.Y + 2));
}

std::string bufferOf(view& v, const doc::ID& id) { return v.app->codes.at(id).ed.Buffer->String(); }

// A code card changed by undo while not edited shows the restored text in the next frame.
TEST(CardsTest, CodeCardFollowsUndo) {
  auto code = card(doc::Kind::Code, 100, 100, 300, 200, "a");
  view v(canvasOf({code}));
  v.app->edit(code->ID);
  v.t->Frame();
  type(v, "b");
  v.app->stopEditing();
  v.t->Frame();
  EXPECT_EQ(bufferOf(v, code->ID), v.ed().Node(code->ID)->Text);
  v.ed().Undo();
  v.t->Frame();
  EXPECT_EQ(v.ed().Node(code->ID)->Text, "a");
  EXPECT_EQ(bufferOf(v, code->ID), "a");
}

// A code card shows its code read-only until it is edited: a click selects the card and gives
// the editor no caret; edited, every keystroke reaches the card and is reported in the frame
// it is typed, and the whole edit is one undo step.
TEST(CardsTest, CodeCardEditsInItsCodeEditor) {
  auto code = card(doc::Kind::Code, 100, 100, 300, 200, "int x;");
  code->Set().Lang = "c";
  view v(canvasOf({code}));
  v.t->Frame();
  vexo::editor::State& st = v.app->codes.at(code->ID).ed;
  EXPECT_TRUE(st.ReadOnly);
  EXPECT_TRUE(st.FitContent);
  ASSERT_TRUE(st.Buffer->Language());
  EXPECT_EQ(st.Buffer->Language()->Name, "C");
  EXPECT_EQ(st.Label, "Code");
  EXPECT_EQ(st.Placeholder, "Code…");
  v.t->Click(200, 150);
  EXPECT_TRUE(v.ed().IsSelected(code->ID));
  EXPECT_FALSE(st.Focused());
  type(v, "q");
  EXPECT_EQ(code->Text, "int x;");

  v.app->edit(code->ID);
  v.t->Frame();
  EXPECT_FALSE(st.ReadOnly);
  EXPECT_FALSE(st.FitContent);  // a fixed card's editor fills it and scrolls
  EXPECT_TRUE(st.Focused());
  int before = v.host->changes;
  type(v, "y");
  EXPECT_EQ(v.ed().Node(code->ID)->Text, "yint x;");
  EXPECT_EQ(v.host->changes, before + 1);
  type(v, "z");
  EXPECT_EQ(v.ed().Node(code->ID)->Text, "yzint x;");
  v.app->stopEditing();
  EXPECT_EQ(undoSteps(v.ed()), 1);
  v.t->Frame();
  EXPECT_TRUE(st.ReadOnly);
}

// Sources edited in place by kind: a diagram's editor is labelled for Mermaid and fills its
// card; Markdown source keeps the rendered text's pitch, 1.65 × 14 at zoom 1 in a 13 font.
TEST(CardsTest, SourceEditorsByKind) {
  auto diagram = card(doc::Kind::Diagram, 100, 100, 300, 200, "graph TD");
  auto md = card(doc::Kind::Markdown, 500, 100, 300, 0, "# Title");
  view v(canvasOf({diagram, md}));
  v.app->edit(diagram->ID);
  v.t->Frame();
  vexo::editor::State& d = v.app->codes.at(diagram->ID).ed;
  EXPECT_EQ(d.Label, "Diagram");
  EXPECT_EQ(d.Placeholder, "Mermaid…");
  EXPECT_FALSE(d.FitContent);
  EXPECT_FALSE(d.ReadOnly);

  v.app->edit(md->ID);
  v.t->Frame();
  vexo::editor::State& m = v.app->codes.at(md->ID).ed;
  EXPECT_EQ(m.Label, "Markdown");
  ASSERT_TRUE(m.Buffer->Language());
  EXPECT_EQ(m.Buffer->Language()->Name, "Markdown");
  // 23.1, which the editor rounds to whole device pixels.
  EXPECT_FLOAT_EQ(m.LineHeight * 13, 1.65f * 14);
  EXPECT_EQ(m.controller().view.lineHeight, 23);
  type(v, "x");
  EXPECT_EQ(v.ed().Node(md->ID)->Text, "x# Title");
}

// An in-place Markdown editor that scrolls covers its scrollbar's caret marks while hovered,
// except past 100 carets.
TEST(CardsTest, InPlaceEditorsHideTheirScrollbarCarets) {
  std::string lines;
  for (int i = 0; i < 80; ++i) lines += "line\n";
  auto md = card(doc::Kind::Markdown, 100, 100, 300, 200, lines);
  view v(canvasOf({md}));
  v.app->edit(md->ID);
  v.t->Frame();
  vexo::ui::Color cover = cards::cardFill(vexo::ui::LightTheme());
  auto covers = [&] {
    int n = 0;
    for (const auto& op : v.t->Scene().Ops) {
      n += op.Kind == vexo::scene::Kind::Fill && op.Rect.W == 10 && op.Rect.H == 2 &&
           op.Color.R == cover.R && op.Color.G == cover.G && op.Color.B == cover.B &&
           op.Color.A == cover.A;
    }
    return n;
  };
  v.move(200, 150);
  v.t->Frame();
  EXPECT_EQ(covers(), 1);
  vexo::editor::State& st = v.app->codes.at(md->ID).ed;
  std::vector<vexo::editor::Selection> carets;
  for (int64_t i = 0; i < 101; ++i) carets.push_back({i * 3, i * 3});
  st.SetSelections(carets);
  v.t->Frame();
  EXPECT_EQ(covers(), 0);
}

// A text label double-clicked, typed into and left with Escape holds the typed text in one
// undo step.
TEST(CardsTest, LabelEditedAndLeftWithEscape) {
  auto label = card(doc::Kind::Text, 100, 100, 400, 0, "Hi");
  view v(canvasOf({label}));
  v.down(120, 110);
  v.up(120, 110);
  v.down(120, 110, 0, 0, 2);
  v.up(120, 110);
  ASSERT_EQ(v.ed().Editing, label->ID);
  v.t->Frame();
  type(v, "x");
  v.key(vexo::platform::Key::Escape);
  EXPECT_TRUE(v.ed().Editing.empty());
  EXPECT_NE(v.ed().Node(label->ID)->Text.find('x'), std::string::npos);
  EXPECT_EQ(undoSteps(v.ed()), 1);
}

// A code card's scroll offsets follow the zoom, so that the same line stays at its top.
TEST(CardsTest, CodeCardScrollFollowsTheZoom) {
  std::string lines;
  for (int i = 0; i < 80; ++i) lines += "line " + std::to_string(i) + "\n";
  auto code = card(doc::Kind::Code, 0, 0, 300, 200, lines);
  view v(canvasOf({code}));
  v.ed().Select({code->ID});
  v.t->Frame();
  v.t->Frame();
  cards::cardState& st = v.app->cardStates.at(code->ID);
  EXPECT_GT(st.scroll.MaxY, 0);
  st.scroll.Y = 100;
  v.ed().SetCam({0, 0, 2});
  v.t->Frame();
  EXPECT_FLOAT_EQ(st.scroll.Y, 200);
  EXPECT_EQ(code->H, 200);
}

}  // namespace
}  // namespace plenith::app
