// The widgets' own words under the pseudo-locale, which lengthens and marks every catalog
// string: a label left in English or cut short shows at once.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "vexo/internal/l10n/catalog.h"
#include "vexo/ui/api.h"
#include "vexo/ui/controls.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/form.h"
#include "vexo/ui/slider.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/toolbar.h"
#include "vexo/ui/widgets.h"

namespace vexo::ui {
namespace {

using namespace detail;

TEST(WidgetWords, PseudoLocaleTranslatesEveryLabelAndCutsNone) {
  // One search field is empty and the other filled, so that words shown in just one of these
  // states are covered.
  std::string empty, query = "tiles", name = "Atlas";
  bool on = true;
  double level = 0.3;
  auto t = testing::tester([&](Context& c) {
    Box(c).Width(360).Padding(12).Gap(10).Children([&] {
      Row(c).Gap(8).Children([&] {
        Button(c, "Cancel");
        PrimaryButton(c, "Save");
        Checkbox(c, on, "Snap");
        Switch(c, on);
      });
      Slider(c, level, 0, 1).Width(200);
      SearchField(c, empty).Width(220);
      SearchField(c, query).Width(220);
      Form(c, [&] {
        FormField(c, "Name", [&] { return TextInput(c, name).Width(140); })
            .Description("Shown on the cover");
      });
      Row(c).Width(120).AlignItems(AlignStart).Children([&] {
        // Three buttons of 50 cannot fit in 120, so the toolbar has to bring in its More label,
        // which is looked for at the end.
        Toolbar(c, [&] {
          for (const char* l : {"a", "b", "c"}) ButtonBase(c).Size(50, 20).Label(l);
        });
      });
    });
  });
  t->Host().lang = "en-XA";
  t->Frame();
  t->Frame();

  const l10n::Messages en{"en"}, pseudo{"en-XA"};
  const std::set<std::string> english = {en.Search(), en.Clear(), en.More()};
  std::set<std::string> words;  // the catalog's words the view shows
  // Follows siblings through next and recurses into first. std::function gives the lambda a name
  // by which it can call itself.
  std::function<void(node*)> walk = [&](node* n) {
    for (; n != nullptr; n = n->next) {
      SCOPED_TRACE(n->kind == kindText ? n->text : n->acc->label);
      EXPECT_EQ(english.count(n->acc->label), 0u) << "untranslated";
      words.insert(n->acc->label);
      // A placeholder is held by the node's editor state, not in its label, so it is checked
      // apart.
      if (const state* s = t->runtime().existing(n->id); s && s->editor) {
        EXPECT_EQ(english.count(s->editor->placeholder), 0u) << "untranslated";
        words.insert(s->editor->placeholder);
      }
      if (n->kind == kindText && n->tl != nullptr) {
        EXPECT_FALSE(n->tl->Truncated);
        // A line can be too wide for its node without being marked as truncated, so the widths are
        // compared too; 0.01 allows for rounding.
        for (const auto& line : n->tl->Lines) EXPECT_GE(n->w + 0.01f, line.Width);
      }
      walk(n->first);
    }
  };
  walk(t->runtime().c.root);
  for (const std::string& w : {pseudo.Search(), pseudo.Clear(), pseudo.More()}) {
    // If the pseudo word equalled an English one, finding it would prove nothing. The second check
    // makes sure the walk really met the word, so an empty view cannot pass.
    EXPECT_NE(english.count(w), 1u);
    EXPECT_EQ(words.count(w), 1u) << w << " is not shown";
  }
}

}  // namespace
}  // namespace vexo::ui
