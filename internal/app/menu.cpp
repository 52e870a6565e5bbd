// The canvas's context menu: one builder describes the menu and, run again after the choice,
// runs the chosen entry. A right press has already selected the card under the pointer, so
// the menu works on the selection.
#include <algorithm>

#include "internal/app/app.h"
#include "internal/locale/locale.h"
#include "vexo/ui/menu.h"

namespace plenith::app {

using vexo::platform::Key;
using vexo::platform::KeyLetter;
using vexo::platform::Modifiers;

namespace {

constexpr Modifiers kMenuAlt = vexo::platform::ModAlt;

// The code languages of the "Language" submenu; the empty ID is plain text.
constexpr std::string_view codeLanguages[] = {
    "",     "go",   "javascript", "typescript", "python", "rust",     "c",        "cpp",
    "java", "ruby", "php",        "lua",        "zig",    "sql",      "json",     "yaml",
    "toml", "bash", "html",       "css",        "markdown", "makefile", "dockerfile", "diff"};

}  // namespace

bool App::hasKind(const doc::Kind& kind) {
  return std::any_of(ed->Sel.begin(), ed->Sel.end(), [&](const doc::ID& id) {
    const doc::Node* n = ed->Node(id);
    return n != nullptr && n->Kind == kind;
  });
}

void App::contextMenu(vexo::ui::Context& c, vexo::ui::Menu& m) {
  // The toolkit keeps a right press on a surface with a menu for the menu; the press's
  // selection is made when the menu is described, so that the menu works on it.
  // A connection under the press takes the menu for its own items.
  if (m.menu != nullptr) {
    doc::ID line = select() ? connectionHit(pointer.X, pointer.Y) : doc::ID{};
    if (!line.empty()) {
      selectConnection(line);
    } else {
      connections.selected = {};
      secondaryPress(pointer.X, pointer.Y);
    }
  }
  auto tr = [&](std::string_view text) { return locale::tr(c, text); };
  // The reading view's menu, and the menu over a card's page being read, are about the page's
  // text.
  const doc::Node* read = pdfCanvasActive() ? nullptr : readingNode();
  if (pdfReadingView() || (read != nullptr && overReading(*read, pointer.X, pointer.Y))) {
    excerptMenu(c, m);
    if (m.Item(tr("Copy")).Disabled(!readingTextSelected()).Shortcut(kPrimary, KeyLetter('C')).Chosen()) {
      (void)copyReading();
    }
    if (m.Item(tr("Select All")).Shortcut(kPrimary, KeyLetter('A')).Chosen()) selectAllReading();
    return;
  }
  if (connectionMenu(c, m)) return;
  pasteMenu(c, m);

  size_t n = ed->Sel.size();
  // The single selected card's kind and ID, copied: an entry chosen above a later one may
  // delete the card while the menu is still being built.
  doc::Kind oneKind;
  doc::ID oneID;
  std::string editLabel = "Edit";
  if (const doc::Node* one = n == 1 ? ed->Node(ed->Sel.front()) : nullptr) {
    oneKind = one->Kind;
    oneID = one->ID;
    if (oneKind == doc::Kind::Picture) editLabel = one->Text.empty() ? "Add Caption" : "Edit Caption";
  }
  if (m.Item(tr(editLabel)).Disabled(n != 1).Shortcut(0, Key::Enter).Chosen()) edit(ed->Sel.front());
  if (oneKind == doc::Kind::PDF && m.Item(tr("Select Text")).Chosen()) startReading(oneID);
  if (m.Item(tr("Duplicate")).Disabled(n == 0).Shortcut(kPrimary, KeyLetter('D')).Chosen()) {
    ed->Duplicate(ed->Sel);
  }
  if (m.Item(tr("Delete")).Disabled(n == 0).Shortcut(0, Key::Backspace).Chosen()) Delete();
  if (hasKind(doc::Kind::Frame) && m.Item(tr("Delete with Contents")).Chosen()) {
    deleteWithContents();
  }
  if (oneKind == doc::Kind::Frame && !frameFullOpen() && m.Item(tr("Open Full Screen")).Chosen()) {
    openFrameFull(oneID);
  }
  if (oneKind == doc::Kind::Markdown && m.Item(tr("Open Full Screen")).Chosen()) {
    openTextFull(oneID, doc::Kind::Markdown);
  }
  if (oneKind == doc::Kind::PDF && m.Item(tr("Open in Default App")).Chosen()) {
    openPDFOutside(oneID);
  }
  if (oneKind == doc::Kind::PDF) {
    std::shared_ptr<Host> h = host.lock();
    auto* ex = dynamic_cast<pdfExportHost*>(h.get());
    if (ex && m.Item(tr("Export Annotated PDF…")).Chosen()) {
      if (const doc::Node* n = ed->Node(oneID)) exportAnnotatedPDF(*ex, n->AssetID());
    }
  }

  m.Separator();
  struct restack {
    std::string_view label;
    Modifiers mods;
    Key key;
    void (App::*action)();
  };
  static constexpr restack stacking[] = {
      {"Bring to Front", kPrimary | kMenuAlt, Key::RightBracket, &App::Raise},
      {"Bring Forward", kPrimary, Key::RightBracket, &App::Forward},
      {"Send Backward", kPrimary, Key::LeftBracket, &App::Backward},
      {"Send to Back", kPrimary | kMenuAlt, Key::LeftBracket, &App::Lower},
      {"Frame Selection", kPrimary | kMenuAlt, KeyLetter('G'), &App::FrameSelection},
  };
  for (const restack& r : stacking) {
    if (m.Item(tr(r.label)).Disabled(n == 0).Shortcut(r.mods, r.key).Chosen()) (this->*r.action)();
  }

  bool sticky = hasKind(doc::Kind::Sticky);
  if (sticky || hasKind(doc::Kind::Frame)) {
    m.Separator();
    if (!sticky && m.Item(tr("No Color")).Chosen()) setColor("");
    for (std::string_view color : noteColors) {
      std::string label(color);
      label[0] = char(label[0] - 'a' + 'A');
      if (m.Item(tr(label)).Chosen()) setColor(std::string(color));
    }
  }

  if (hasKind(doc::Kind::Code)) {
    m.Separator();
    m.Submenu(tr("Language"), [&](vexo::ui::Menu& sub) {
      for (std::string_view id : codeLanguages) {
        std::string lang(id);
        if (sub.Item(tr(langLabel(lang))).Checked(langIs(lang)).Chosen()) setLang(lang);
      }
    });
  }

  m.Separator();
  if (m.Item(tr("Zoom to Fit")).Chosen()) ed->ZoomToFit();
  if (m.Item(tr("Reset Zoom")).Chosen()) ed->ResetZoom();
  if (m.Item(tr("Select All")).Shortcut(kPrimary, KeyLetter('A')).Chosen()) ed->SelectAll();
}

}  // namespace plenith::app
