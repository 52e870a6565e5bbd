// Edit menus of text fields: the default menu by kind of field, entries chosen from native and
// drawn menus running as edit commands, the secondary press, and the labels in every language
// of the toolkit's catalog and in the pseudo-locale.
#include <gtest/gtest.h>

#include "vexo/internal/l10n/catalog.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/widgetset/menu_internal.h"

namespace vexo::ui {
namespace {

using platform::Key;
using platform::KeyLetter;
using platform::ModCtrl;
using platform::ModShift;
using K = platform::SurfaceEventKind;
using testing::keyDown;
using testing::pointer;
using testing::typed;

// The shown menu in one line: labels, "(off)" after disabled ones, "|" for separators.
std::string describe(const platform::Menu* m) {
  // Gives "none" without a menu, so a test can tell that from a menu without items, which gives an
  // empty string. Submenus appear by their label only.
  if (m == nullptr) return "none";
  std::string out;
  for (const auto& it : m->Items) {
    if (!out.empty()) out += ' ';
    if (it->Type == platform::MenuItemType::Separator) {
      out += '|';
      continue;
    }
    out += it->Label;
    if (!it->Enabled) out += "(off)";
  }
  return out;
}

// One focused field at the window's top-left, 150 wide; the view may add a menu to it.
struct menuField {
  // The builder hands this string to the field by reference, so typing, Cut and Paste show up
  // here.
  std::string value;
  std::function<void(Element)> options;
  // Its builder captures this, so a menuField must stay where it was constructed. Declared last,
  // it is destroyed first, while the value and options its builder uses still exist.
  std::unique_ptr<Tester> t;

  explicit menuField(std::string v, std::function<void(Element)> opts = nullptr,
                 std::string lang = "")
      : value(std::move(v)), options(std::move(opts)) {
    t = testing::tester([this](Context& c) {
      Element f = TextInput(c, value).Absolute().Left(0).Top(0).Width(150).AutoFocus();
      if (options) options(f);
    });
    // Set before the first Frame() call so that this frame already builds in the wanted language.
    t->Host().lang = std::move(lang);
    t->Frame();
  }
  void send(const platform::SurfaceEvent& ev) { t->Send(ev); }
  void key(Key k, platform::Modifiers m = 0) { send(keyDown(k, m)); }
  // A whole secondary click: the press only notes which element it hit, and the menu is asked for
  // on release, so both events are needed before the host gets one.
  void rightClick(float x, float y) {
    send(pointer(K::PointerMove, x, y));
    send(pointer(K::PointerDown, x, y, 1));
    send(pointer(K::PointerUp, x, y, 1));
  }
  // Opens the menu from the keyboard and returns it in one line.
  std::string menu() {
    // Forgets the menu shown before, so that a key press that opens nothing reads as "none" and
    // not as the old menu.
    t->Host().menu = nullptr;
    key(platform::KeyF(10), ModShift);
    return describe(t->Host().menu.get());
  }
  // Answers the popup as the host would, with an entry's number. Edit commands run inside the
  // callback; an entry of the builder's own needs the frame after it, in which the builder is run
  // again.
  void choose(int64_t id) {
    ASSERT_TRUE(t->Host().chosen);
    t->Host().chosen(id);
    t->Frame();
  }
  // {-1, -1} stands for no focused editor, which keeps that case apart from a caret at the start,
  // {0, 0}.
  std::pair<int64_t, int64_t> selection() {
    const detail::state* st = t->runtime().existing(t->runtime().focused);
    return st && st->editor ? st->editor->selection() : std::pair<int64_t, int64_t>{-1, -1};
  }
};

// Each row makes a new field, so no edit or selection carries over from the row before. A password
// keeps Cut and Copy off even with everything selected, while Delete stays on; a read-only field
// drops the changing entries instead of disabling them.
TEST(EditMenu, DefaultMenuFollowsTheKindOfField) {
  struct row {
    const char* name;
    std::string value;
    std::function<void(Element)> options;
    std::function<void(menuField&)> script;
    std::string want;
  };
  auto selectAll = [](menuField& f) { f.key(KeyLetter('A'), ModCtrl); };
  std::vector<row> rows = {
      {"caret only", "hello", nullptr, nullptr,
       "Undo(off) | Cut(off) Copy(off) Paste Delete(off) | Select All"},
      {"selection after an edit", "hello", nullptr,
       [&](menuField& f) {
         // The typed letter gives Undo something to take back; selecting all then enables Cut,
         // Copy and Delete.
         f.send(typed("x"));
         selectAll(f);
       },
       "Undo | Cut Copy Paste Delete | Select All"},
      {"empty", "", nullptr, nullptr,
       "Undo(off) | Cut(off) Copy(off) Paste Delete(off) | Select All(off)"},
      {"read-only", "hello", [](Element e) { e.ReadOnly(true); }, selectAll,
       "Copy | Select All"},
      {"password", "secret", [](Element e) { e.Password(); }, selectAll,
       "Undo(off) | Cut(off) Copy(off) Paste Delete | Select All"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    menuField f(r.value, r.options);
    // Runs after the constructor's frame, when the field already has the focus and receives the
    // keys.
    if (r.script) r.script(f);
    EXPECT_EQ(f.menu(), r.want);
  }
}

// The host wants window coordinates while the caret is measured in unzoomed ones, so both are
// multiplied by the zoom: a caret corner at (45, 24) opens the menu at (67.5, 36).
TEST(EditMenu, KeyboardMenuOpensAtTheCaretAndZoomed) {
  std::string value = "hello";
  auto t = testing::tester([&](Context& c) {
    c.SetZoom(1.5f);
    TextInput(c, value).Absolute().Left(10).Top(4).Width(120).AutoFocus();
  });
  t->Frame();
  // Moves the caret to offset 5, away from the field's start edge, so the two possible positions
  // differ.
  t->Send(keyDown(Key::End));
  t->Send(keyDown(platform::KeyF(10), ModShift));
  ASSERT_NE(t->Host().menu, nullptr);
  const detail::state* st = t->runtime().existing(t->runtime().focused);
  // The empty range {5, 5} gives the caret's box relative to the field, which is why st->x and
  // st->y are added below.
  platform::RectF caret = st->textClient->BoundsForRange({5, 5}).Rect;
  EXPECT_GT(caret.X, 10);  // past the text, not the field's start edge
  EXPECT_FLOAT_EQ(t->Host().menuAt.X, float(caret.X + st->x) * 1.5f);
  EXPECT_FLOAT_EQ(t->Host().menuAt.Y, float(caret.Y + caret.H + st->y) * 1.5f);
}

// Entry numbers count from 1 in the order added, separators included: Shout 1, Undo 2, separator
// 3, Cut 4, Copy 5, Paste 6. Adding an entry above these moves the numbers passed to choose().
TEST(EditMenu, ChosenEntriesRunOnTheFieldAndNotInTheBuilder) {
  int replays = 0, own = 0;
  menuField f("hello world", [&](Element e) {
    e.ContextMenu([&](Menu& m) {
      // A menu exists only while entries are collected, so a null one marks a run that replays a
      // choice.
      if (!m.menu) ++replays;
      if (m.Item("Shout").Chosen()) ++own;
      m.EditItems();
      m.Submenu("More", [](Menu& sub) { sub.EditItems(); });  // a submenu sees no text
    });
  });
  f.key(KeyLetter('A'), ModCtrl);
  EXPECT_EQ(f.menu(), "Shout Undo(off) | Cut Copy Paste Delete | Select All More");
  // Submenu() passes on the run and the native menu but no text, so EditItems() adds nothing
  // there.
  EXPECT_TRUE(f.t->Host().menu->Items.back()->Submenu->Items.empty());
  f.choose(4);  // Cut
  EXPECT_EQ(f.value, "");
  EXPECT_EQ(f.t->Host().clipboard, "hello world");
  // Cut carries an edit command and ran from the host's callback, without a second run of the
  // builder.
  EXPECT_EQ(replays, 0);
  f.menu();
  // Shout has no command, so this choice does go through the builder, where Chosen() answers true
  // once.
  f.choose(1);
  EXPECT_EQ(own, 1);
  f.menu();
  // Disabled entries keep their numbers, so Paste is still 6 although the field is now empty and
  // Cut and Copy are off.
  f.choose(6);  // Paste
  EXPECT_EQ(f.value, "hello world");
}

TEST(EditMenu, SecondaryPressKeepsASelectionItLandsIn) {
  menuField f("hello world");
  f.key(KeyLetter('A'), ModCtrl);
  // The point lies on selected text, so the press must leave the whole range of 11 characters as
  // it is.
  f.rightClick(20, 8);
  EXPECT_EQ(f.selection(), (std::pair<int64_t, int64_t>{0, 11}));
  EXPECT_EQ(describe(f.t->Host().menu.get()),
            "Undo(off) | Cut Copy Paste Delete | Select All");
  EXPECT_EQ(f.t->Host().menuAt.X, 20);

  f.key(Key::Home);
  // Leaves just the first character selected, so that the next press lands outside the selection.
  f.key(Key::Right, ModShift);
  f.rightClick(145, 8);  // past the end: the caret moves there before the menu opens
  EXPECT_EQ(f.selection(), (std::pair<int64_t, int64_t>{11, 11}));
  EXPECT_EQ(describe(f.t->Host().menu.get()),
            "Undo(off) | Cut(off) Copy(off) Paste Delete(off) | Select All");
}

TEST(EditMenu, SecondaryPressFocusesTheFieldItLandsOn) {
  std::string a = "first", b = "second";
  uint64_t second = 0;
  auto t = testing::tester([&](Context& c) {
    TextInput(c, a).Absolute().Left(0).Top(0).Width(90).AutoFocus();
    // Building runs again in later passes; the id is stored because it can be compared with the
    // focused one after the nodes are gone.
    second = TextInput(c, b).Absolute().Left(100).Top(0).Width(90).resolve()->id;
  });
  t->Frame();
  t->Send(pointer(K::PointerMove, 150, 8));
  // x 150 lies in the second field, which spans 100 to 190, while AutoFocus gave the focus to the
  // first.
  t->Send(pointer(K::PointerDown, 150, 8, 1));
  t->Send(pointer(K::PointerUp, 150, 8, 1));
  EXPECT_EQ(t->runtime().focused, second);
  // Focus that came from the pointer shows no focus ring, unlike focus moved by the keyboard.
  EXPECT_FALSE(t->runtime().focusVisible);
  EXPECT_NE(t->Host().menu, nullptr);
}

TEST(EditMenu, DrawnMenuRunsTheEditCommandInTheSamePass) {
  int replays = 0;
  menuField f("abc", [&](Element e) {
    e.PopoverMenu([&](Menu& m) {
      // A drawn menu collects its entries too; a run without collect would be a replay, which edit
      // commands must not cause.
      if (!m.run->collect) ++replays;
      m.EditItems();
    });
  });
  f.key(Key::End);
  f.key(platform::KeyF(10), ModShift);  // from the keyboard: Undo… the first enabled is Paste
  f.key(Key::End);                      // Select All
  f.key(Key::Enter);
  // Three selected characters show that Enter ran Select All on the field and not on the menu.
  EXPECT_EQ(f.selection(), (std::pair<int64_t, int64_t>{0, 3}));
  EXPECT_EQ(replays, 0);
  EXPECT_FALSE(detail::menuStateOf(f.t->runtime()).drawn);
}

// Each language of the toolkit's catalog labels the edit entries; the pseudo-locale changes
// every label and none of them is cut short in a drawn menu.
TEST(EditMenu, LabelsComeFromTheCatalogInTheWindowsLanguage) {
  for (const std::string& lang : l10n::TranslationLanguages()) {
    (void)l10n::Add(l10n::Translation(lang));  // fails harmlessly when already added
  }
  // Used whole by the second part below: a label that occurs anywhere in this line counts as
  // untranslated.
  const std::string english = "Undo | Cut Copy Paste Delete | Select All";
  std::vector<std::string> langs = l10n::TranslationLanguages();
  // English is put in by hand so that the loop also checks the source texts.
  langs.insert(langs.begin(), "en");
  for (const std::string& lang : langs) {
    SCOPED_TRACE(lang);
    menuField f("a", nullptr, lang);
    f.key(KeyLetter('A'), ModCtrl);
    f.menu();
    ASSERT_NE(f.t->Host().menu, nullptr);
    l10n::Messages msg{lang};
    // The two empty strings stand for the separators, which are entries with an empty label.
    std::vector<std::string> want = {msg.Undo(), "", msg.Cut(), msg.Copy(), msg.Paste(),
                                     msg.Delete(), "", msg.SelectAll()};
    std::vector<std::string> got;
    for (const auto& it : f.t->Host().menu->Items) got.push_back(it->Label);
    EXPECT_EQ(got, want);
    // Compares two conditions: the first label must be "Undo" in English and must differ in every
    // other language.
    EXPECT_EQ(got[0] == "Undo", lang == "en") << "untranslated";
  }

  std::string value = "a";
  auto t = testing::tester([&](Context& c) {
    Element e = TextInput(c, value).Absolute().Left(0).Top(0).Width(60).AutoFocus();
    e.PopoverMenu([](Menu& m) { m.EditItems(); });
  });
  t->Host().lang = "en-XA";
  t->Frame();
  t->Send(keyDown(KeyLetter('A'), ModCtrl));
  t->Send(keyDown(platform::KeyF(10), ModShift));
  int labels = 0;
  // Goes along siblings in the loop and into children by recursion, so it reaches the items
  // however deep the overlay nests them.
  std::function<void(detail::node*)> walk = [&](detail::node* n) {
    for (; n != nullptr; n = n->next) {
      // Picks the text that equals its item's accessible label and so leaves out other texts an
      // item may hold.
      if (n->kind == detail::kindText && n->parent && n->parent->role == RoleMenuItem &&
          n->parent->acc->label == n->text) {
        ++labels;
        SCOPED_TRACE(n->text);
        EXPECT_EQ(english.find(n->text), std::string::npos) << "untranslated";
        ASSERT_NE(n->tl, nullptr);
        EXPECT_FALSE(n->tl->Truncated);
        ASSERT_EQ(n->tl->Lines.size(), 1u);
        // The small margin absorbs rounding in the float widths.
        EXPECT_GE(n->w + 0.01f, n->tl->Lines[0].Width);
      }
      walk(n->first);
    }
  };
  walk(t->runtime().c.overlay);
  // Undo, Cut, Copy, Paste, Delete and Select All. Without this count, a walk that found no items
  // would pass.
  EXPECT_EQ(labels, 6);
}

}  // namespace
}  // namespace vexo::ui
