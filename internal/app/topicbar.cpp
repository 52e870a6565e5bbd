// The topic bar: the floating row of buttons over the selected topic of the active map, its
// colour and icon popovers, and the two edits behind them. Every edit goes through changeMap.
//
// Index: the bar · colour choices · icon choices · the edits
#include <string>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/overlay.h"

namespace plenith::app {

using vexo::ui::Color;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Painter;
using vexo::ui::Rect;
using vexo::ui::Theme;
using locale::tr;

namespace {

// A popover of the bar: above its button, 8 pixels away, in the bar's glass.
void styleBarPopover(Context& c, const Theme& t, Element panel, Element button,
                     std::string_view label) {
  // The label comes in as a catalog key and is translated here, so callers pass it untranslated.
  chrome::glass(panel.Padding(6).Radius(8 + t.Radius), t).Border(1, t.Border).Label(tr(c, label));
  panel.AttachTo(button, vexo::ui::AnchorTop, vexo::ui::AnchorBottom).Margin(0, 0, 8, 0);
}

// A square choice of a popover, labelled and with its content centred.
Element choiceButton(Context& c, const std::string& key, float side, float radius,
                     const std::string& label) {
  // The key goes in directly before the button it belongs to, and callers must make it distinct
  // for each choice in a popover.
  c.Key(key);
  return vexo::ui::ButtonBase(c)
      .Width(side)
      .Height(side)
      .Radius(radius)
      .Label(label)
      .Tooltip(label)
      .Justify(vexo::ui::AlignCenter)
      .AlignItems(vexo::ui::AlignCenter);
}

}  // namespace

// The result is a zero-based palette index, while a topic's own Color counts from 1 and uses 0 for
// none. It answers what would show if the topic's own colour were taken away.
int64_t automaticTopicColor(const mindmap::Topic* tree, const mindmap::Path& path,
                            const mindmap::Placed& p) {
  // Without a colour of its own the topic already shows the inherited one, so the laid-out branch
  // is the answer. The root and a null tree end here too, which keeps the parent lookup below from
  // running on an empty path.
  if (p.Topic->Color <= 0 || tree == nullptr || path.empty()) return p.Branch;
  // A topic directly under the root has no coloured parent to follow and takes its position: the
  // second one, path {1}, gets 1 even if its own colour is 5.
  if (path.size() == 1) return path[0];
  // Deeper topics take the parent's colour. Under a parent whose own colour is 5, a child coloured
  // 2 gets index 4.
  return tree->ColorAt(path.Parent());
}

// ---- the bar ----

void App::topicBar(Context& c, const Theme& t, double z, const mindmap::Placed& p) {
  maps.barOn = true;
  const mindmap::Topic& topic = *p.Topic;
  // A copy, because the closure that converts the topic to text holds it by value and so still
  // addresses the topic this bar was built for if the selection moves.
  const mindmap::Path sel = maps.sel;
  const bool root = p.Depth == 0;
  const bool handwriting = topic.Type == "handwriting";
  const bool pictured = !topic.Image.empty();
  c.Key("topic-bar-row");
  // Only the position scales with the zoom; the row stays 400 by 32 and centres the bar over the
  // topic. With X 100, W 80 and z 1.5 the centre is at 210, so the row starts at 10. With Y 100
  // its top is 108 and its bottom 140, 10 above the topic.
  vexo::ui::Row(c)
      .Absolute()
      .Left(float((p.X + p.W / 2) * z - 200))
      .Top(float(p.Y * z - 32 - 10))
      .Width(400)
      .Height(32)
      .Justify(vexo::ui::AlignCenter)
      .AlignItems(vexo::ui::AlignCenter)
      .PassThrough()
      .Children([&] {
        c.Key("topic-bar");
        Element bar = chrome::glass(vexo::ui::Row(c)
                                        .Bind(maps.bar)
                                        .Height(32)
                                        .Padding(0, 4)
                                        .Gap(2)
                                        .Radius(16)
                                        .AlignItems(vexo::ui::AlignCenter),
                                    t)
                          .Border(1, t.Border)
                          .Label(tr(c, "Topic tools"));
        bar.Children([&] {
          // The root can't be deleted, coloured or folded from the bar, so each of those buttons
          // is held back by the same flag.
          if (!root) {
            barButton(c, t, "topic-delete", "trash-2", tr(c, "删除节点"), false, [this] { Delete(); });
          }
          if (handwriting) {
            barButton(c, t, "topic-handwriting-edit", "pencil", tr(c, "编辑手写"), false,
                      [this] { openTopicHandwriting(); });
            barButton(c, t, "topic-type-text", "type", tr(c, "改为文字节点"), false, [this, sel] {
              (void)changeMap([&](mindmap::Topic& r) -> std::pair<mindmap::Path, bool> {
                // The path is looked up again in the tree being edited, since it may no longer
                // reach a topic. The false in the returned pair tells changeMap that nothing was
                // changed.
                mindmap::Topic* x = r.At(sel);
                if (x == nullptr) return {sel, false};
                // Only the type is cleared. The strokes stay in the topic, so opening the pad on
                // it later starts from them again.
                x->Type.clear();
                return {sel, true};
              });
            });
          } else {
            // This only opens the pad. The topic becomes handwriting when the pad is saved, so
            // cancelling leaves it a text topic.
            barButton(c, t, "topic-type-handwriting", "pencil", tr(c, "改为手写节点"), false,
                      [this] { openTopicHandwriting(); });
          }
          if (!root) {
            // Each popover button closes the other popover as it toggles its own, so the two don't
            // lie over each other.
            Element b = barButton(c, t, "topic-color", "palette", tr(c, "颜色"), maps.colors, [this] {
              maps.colors = !maps.colors;
              maps.icons = false;
            });
            vexo::ui::PopoverBase(c, b, maps.colors, [&](Element panel) {
              styleBarPopover(c, t, panel, b, "Topic colors");
              panel.Children([&] {
                // The choices need both numbers: the topic's own colour to mark the current
                // swatch, and the inherited index to paint the automatic one.
                colorChoices(c, t, topic.Color, automaticTopicColor(mapTree(), sel, p));
              });
            });
          }
          if (spanRange()) {
            // Labels with a key hint have no catalog entries: they show as written.
            std::string label = std::string(maps.span ? "概要所选主题" : "概要") + " (⌘])";
            barButton(c, t, "topic-summary", "braces", tr(c, label), false,
                      [this] { addSummary(); });
          }
          // Folding needs children to hide, and it is not offered on the root or on a summary
          // topic.
          if (!topic.Children.empty() && !root && !p.Summary) {
            std::string label = std::string(topic.Folded ? "展开" : "折叠") + " (Space)";
            barButton(c, t, "topic-fold", topic.Folded ? "unfold" : "fold", tr(c, label), false,
                      [this] { toggleFold(); });
          }
          Element icons = barButton(c, t, "topic-icon", "smile-plus", tr(c, "图标"), maps.icons, [this] {
            maps.icons = !maps.icons;
            maps.colors = false;
          });
          vexo::ui::PopoverBase(c, icons, maps.icons, [&](Element panel) {
            styleBarPopover(c, t, panel, icons, "Topic icons");
            panel.Children([&] { iconChoices(c, t, topic.Icon); });
          });
          // Replacing a picture has no catalog entry: it shows as written in every language.
          std::string picture = pictured ? "更换图片" : "添加图片";
          barButton(c, t, "topic-image", "image", tr(c, picture), false, [this] { pickTopicImage(); });
          if (pictured) {
            // An empty name takes the picture off the topic.
            barButton(c, t, "topic-unimage", "image-off", tr(c, "移除图片"), false,
                      [this] { setTopicImage(""); });
          }
        });
        maps.barBox = bar.Bounds();
      });
}

// ---- colour choices ----

void App::colorChoices(Context& c, const Theme& t, int64_t current, int64_t automatic) {
  vexo::ui::Row(c).Gap(4).AlignItems(vexo::ui::AlignCenter).Children([&] {
    // Choice 0 is automatic and 1 to 7 are the stored colour numbers, one above their palette
    // index: choice 3 paints BranchColor(2). The automatic value is already a palette index and is
    // used without the shift.
    for (int64_t i = 0; i <= 7; ++i) {
      // The numbered colours have no catalog entries.
      std::string key = "颜色 " + std::to_string(i);
      std::string label = i == 0 ? tr(c, "自动") : tr(c, key);
      Color colour = mindmap::BranchColor(i == 0 ? automatic : i - 1);
      Element b = choiceButton(c, "topic-color-" + std::to_string(i), 28, 14, label);
      if (b.Hovered()) b.Background(t.Text.Alpha(0.08f));
      b.Children([&] {
        Element swatch = vexo::ui::Box(c).Width(18).Height(18).Radius(9).Shrink(0);
        if (i > 0) {
          swatch.Background(colour);
        } else {
          // Automatic is drawn hollow with a slash, to tell it from a numbered choice of the same
          // colour. In the 18 pixel box the circle has radius 8 and the slash runs from (4, 14) to
          // (14, 4).
          swatch.Draw([colour](Painter& pa, Rect r) {
            pa.Stroke({r.X + 1, r.Y + 1, r.W - 2, r.H - 2}, colour, r.W / 2 - 1, 2);
            pa.Line(r.X + 4, r.Y + r.H - 4, r.X + r.W - 4, r.Y + 4, 1.5f, colour);
          });
        }
        if (i == current) {
          swatch.Shadow(0, 0, 0, 2, t.Background);
          Color ring = t.Text.Alpha(0.6f);
          // The ring lies 3 pixels outside the swatch: 18 plus 6 is 24, and the radius of 12 makes
          // that a circle. The shadow in the background colour forms the gap between them.
          swatch.DrawOver([ring](Painter& pa, Rect r) {
            pa.Stroke({r.X - 3, r.Y - 3, r.W + 6, r.H + 6}, ring, 12, 1.5f);
          });
        }
      });
      // The popover closes even when the chosen colour is the current one and nothing is written.
      if (b.Clicked()) {
        setTopicColor(i);
        maps.colors = false;
      }
    }
  });
}

// ---- icon choices ----

void App::iconChoices(Context& c, const Theme& t, const std::string& current) {
  const std::vector<topicIconEntry>& table = topicIcons();
  vexo::ui::Column(c).Gap(4).Children([&] {
    // Icons are laid out six to a row, and the inner bound stops at the end of the table: 14 icons
    // would make rows of 6, 6 and 2.
    for (size_t from = 0; from < table.size(); from += 6) {
      vexo::ui::Row(c).Gap(2).Children([&] {
        for (size_t i = from; i < std::min(table.size(), from + 6); ++i) {
          const topicIconEntry& e = table[i];
          std::string label = tr(c, e.label);
          Element b = choiceButton(c, "icon-" + std::string(e.name), 30, 8, label);
          // The current icon keeps its accent background under the pointer, because hover is only
          // looked at for the others.
          if (e.name == current) {
            b.Background(t.Accent.Alpha(0.16f));
          } else if (b.Hovered()) {
            b.Background(t.Text.Alpha(0.08f));
          }
          b.Children([&] { topicIcon(c, e.name, 18); });
          if (b.Clicked()) {
            // Choosing the icon the topic already has takes it off again, so this click can remove
            // as well as set.
            setTopicIcon(std::string(e.name));
            maps.icons = false;
          }
        }
      });
    }
    // This leaves only the lambda: a topic without an icon gets the grid but no button to remove
    // one.
    if (current.empty()) return;
    c.Key("icon-none");
    Element none = vexo::ui::ButtonBase(c)
                       .Height(26)
                       .Radius(7)
                       .Padding(0, 8)
                       .Label(tr(c, "移除图标"))
                       .Justify(vexo::ui::AlignCenter)
                       .AlignItems(vexo::ui::AlignCenter);
    if (none.Hovered()) none.Background(t.Text.Alpha(0.08f));
    none.Children([&] {
      vexo::ui::Text(c, tr(c, "移除图标")).FontSize(chrome::textSize(c, 12)).TextColor(t.TextMuted).NoWrap();
    });
    if (none.Clicked()) {
      setTopicIcon("");
      maps.icons = false;
    }
  });
}

// ---- the edits ----

// The root takes no colour; the same colour again writes nothing.
void App::setTopicColor(int64_t index) {
  mindmap::Path sel = maps.sel;
  (void)changeMap([&](mindmap::Topic& root) -> std::pair<mindmap::Path, bool> {
    mindmap::Topic* t = root.At(sel);
    // Index 0 stands for automatic, so choosing automatic on a topic without a colour also ends
    // here. Returning false keeps these cases from adding an undo step.
    if (t == nullptr || sel.empty() || t->Color == index) return {sel, false};
    t->Color = index;
    return {sel, true};
  });
}

}  // namespace plenith::app
