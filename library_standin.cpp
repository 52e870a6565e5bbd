// A stand-in for the library window's view model: see library_standin.h.
#include "library_standin.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/library/library.h"
#include "internal/locale/locale.h"
#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/base/format.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/api.h"
#include "vexo/ui/text_field.h"

namespace plenith {

namespace {

// How long an error stays in the error line.
constexpr std::chrono::seconds kErrorShown{6};
// The tiles' box; the scenario driver's probes under Wine look for the first one here.
constexpr float kTileWidth = 180, kTileHeight = 120, kTileGap = 16, kTitleHeight = 38;

}  // namespace

// Builds a document in memory, touching no file. Except for the plain canvas, it holds a single
// card that is also the primary view. Here name serves the PDF asset and the error texts.
vexo::base::Result<doc::Canvas> NewLibraryDocument(std::string_view kind, std::string_view name,
                                                   std::string_view data) {
  using vexo::base::Errorf;
  doc::Canvas c = doc::New();
  // An empty kind means a plain canvas, without a card; name and data are ignored.
  if (kind.empty()) return c;
  auto card = std::make_shared<doc::Node>();
  card->ID = doc::NewID();
  if (kind == doc::Kind::PDF.str()) {
    // Page sizes come with the PDF reader; until then the bytes are only checked to be a PDF.
    if (!data.starts_with("%PDF-")) {
      return std::unexpected(Errorf("open {}: not a PDF file", name));
    }
    auto asset = std::make_shared<doc::Asset>();
    asset->ID = doc::NewAssetID();
    asset->Mime = doc::PDFMime;
    asset->Name = name;
    asset->Src = "data:application/pdf;base64," + vexo::base::Base64Encode(data);
    card->Kind = doc::Kind::PDF;
    // The card refers to the asset by ID, and the bytes live once in the canvas's asset table as a
    // data URL.
    card->AssetID = asset->ID;
    c.Assets[asset->ID] = std::move(asset);
  } else if (kind == doc::Kind::Markdown.str()) {
    // A leading byte order mark is dropped so that it does not become part of the text. data is a
    // view, so this only moves its start.
    if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
    if (!vexo::base::ValidUTF8(data)) {
      return std::unexpected(Errorf("{} is not UTF-8 Markdown", name));
    }
    card->Kind = doc::Kind::Markdown;
    card->Text = data;
  } else {
    // Reached by "notebook" too, which has no branch above.
    return std::unexpected(
        Errorf("unsupported Library document type {}", vexo::base::Quote(kind)));
  }
  // The default width depends on the kind, so the kind has to be set by now.
  card->W = doc::DefaultWidth(card->Kind);
  // Takes the ID and kind before the next line moves the card away.
  c.Primary = {card->ID, card->Kind, 0, {}};
  c.Add(std::move(card));
  return c;
}

std::vector<std::string> libraryNames(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that can't be listed gives an empty list, the same as an empty folder.
  for (const auto& e : library::List(folder, library::kByName).value_or(std::vector<library::Entry>{})) {
    names.push_back(e.Name);
  }
  return names;
}

Library::Library(std::string d, std::shared_ptr<LibraryHost> h)
    : dir(std::move(d)), host(std::move(h)) {
  // Lists the folder at once, so the first View already has tiles to show.
  Refresh();
}

// Reads the current folder anew. The lists are cleared first, so a failed listing shows nothing
// rather than old names.
void Library::Refresh() {
  names_.clear();
  folders_.clear();
  auto listed = library::Browse(Here(), library::kByName, nullptr);
  if (!listed) return;
  for (const auto& f : listed->first) folders_.push_back(f.Name);
  for (const auto& e : listed->second) names_.push_back(e.Name);
  if (selected_) {
    // A folder and a canvas may share a name, so the selection is looked up only in the list of
    // its own type. When its item has gone, the selection goes too.
    const auto& pool = selected_->isFolder ? folders_ : names_;
    if (std::find(pool.begin(), pool.end(), selected_->name) == pool.end()) selected_.reset();
  }
}

void Library::Report(const std::optional<vexo::base::Error>& err) {
  if (!err) return;
  error_ = err->Message();
  // Clears the old deadline, so a new error gets its full time even when it replaces one that was
  // about to go.
  errorUntil_.reset();
}

std::string Library::Here() const {
  // folder is relative to the library folder, and empty at the top level.
  return folder.empty() ? dir : vexo::base::JoinPath(dir, folder);
}

std::string Library::pathOf(const selection& s) const {
  // Canvas names are kept without the extension, so it is put back here: "Untitled" becomes
  // "Untitled.vellumor", while a folder's name is used as it is.
  return vexo::base::JoinPath(Here(), s.isFolder ? s.name : s.name + std::string(library::kCanvasExt));
}

void Library::open(const std::string& name) {
  if (host) host->Open(pathOf({name, false}));
}

void Library::done(const vexo::base::Result<>& r) {
  if (!r) Report(r.error());
  // Lists again after a failure as well, so the tiles match what is really on disk.
  Refresh();
}

void Library::tile(vexo::ui::Context& c, const std::string& name, bool isFolder) {
  namespace ui = vexo::ui;
  const ui::Theme& theme = c.Theme();
  // The prefix keeps the keys apart when a folder and a canvas have the same name.
  c.Key(isFolder ? "folder:" + name : name);
  ui::Element t = ui::Column(c)
                      .Size(kTileWidth, kTileHeight)
                      .Padding(12)
                      .Radius(8)
                      .Background(theme.Surface)
                      .Focusable()
                      .Label(name);
  bool chosen = selected_ && selected_->name == name && selected_->isFolder == isFolder;
  // The thick border marks the selection alone; keyboard focus changes only the colour.
  t.Border(chosen ? 2 : 1, t.Focused() || chosen ? theme.Accent : theme.Border);
  if (t.Clicked()) selected_ = selection{name, isFolder};
  // Captures the name by value, since the Enter shortcut below keeps a copy of this function for
  // later.
  auto activate = [this, name, isFolder] {
    if (!isFolder) {
      open(name);
      return;
    }
    // Goes one level down: from "a", opening "b" gives "b" inside "a". The selection belonged to
    // the folder being left, so it is dropped.
    folder = folder.empty() ? name : vexo::base::JoinPath(folder, name);
    selected_.reset();
    Refresh();
  };
  if (t.DoubleClicked()) activate();
  t.OnShortcut(0, vexo::platform::Key::Enter, activate);
  t.OnShortcut(0, vexo::platform::Key::Delete, [this, name, isFolder] {
    if (host) host->Delete(pathOf({name, isFolder}));
  });
  t.Children([&] {
    ui::Text(c, isFolder ? name + "/" : name).TextColor(theme.Text).MaxLines(3);
  });
}

void Library::bar(vexo::ui::Context& c) {
  namespace ui = vexo::ui;
  const ui::Theme& theme = c.Theme();
  // A button's function runs only when there is a host, so the functions below use host without
  // checking it.
  auto button = [&](std::string_view key, std::string_view label, const std::function<void()>& fn) {
    c.Key(key);
    if (ui::Button(c, locale::tr(c, label)).Clicked() && host) fn();
  };
  ui::Row(c).Gap(8).Padding(12, kTileGap + 8).AlignItems(ui::AlignCenter).Background(theme.Surface)
      .Children([&] {
        c.Key("name");
        ui::TextInputBase(c, field_).MinWidth(160);
        button("new", "New Canvas", [&] { done(host->New(Here(), "")); });
        button("folder", "New Folder", [&] {
          // The text field serves several buttons: here it is the new folder's name, below the new
          // name for Rename and the target of Move.
          auto made =
              library::CreateFolder(Here(), field_.empty() ? locale::tr(c, "New Folder") : field_);
          // Drops the value of a successful result, as done takes a result without one.
          done(made ? vexo::base::Result<>() : vexo::base::Fail(made.error()));
        });
        button("import", "Import", [&] { host->Import(Here(), ""); });
        if (selected_) {
          // A copy, because done refreshes the listing and may reset selected_ while the lines
          // below still need the item.
          selection s = *selected_;
          std::string path = pathOf(s);
          button("rename", "Rename", [&] {
            done(s.isFolder ? host->RenameFolder(path, field_) : host->Rename(path, field_));
          });
          if (!s.isFolder) {
            button("move", "Move", [&] {
              // The target counts from the library folder, not from the folder shown: with "b"
              // typed while inside "a", the canvas goes to the top-level "b". An empty field means
              // the library folder itself.
              done(host->Move(path, field_.empty() ? dir : vexo::base::JoinPath(dir, field_)));
            });
            button("duplicate", "Duplicate", [&] { done(host->Duplicate(path)); });
            button("export", "Export", [&] { host->Export(path); });
          }
          button("delete", "Delete", [&] { host->Delete(path); });
        }
        if (!folder.empty()) {
          button("up", "Up", [&] {
            size_t slash = folder.find_last_of("/\\");
            // Cuts the last element, with either kind of slash: "a/b" becomes "a", and "a", having
            // no slash, becomes the top level.
            folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
            selected_.reset();
            Refresh();
          });
        }
        ui::Spacer(c);
        button("settings", "Settings", [&] { host->Settings(); });
      });
}

std::vector<chrome::paletteCommand> Library::paletteCommands() {
  using chrome::paletteAction;
  // Without a host there are no commands, so the actions below can use it unchecked. They capture
  // this and must not outlive the library.
  if (!host) return {};
  auto make = [this](std::string kind) {
    // kind is captured by value, because the action runs after make has returned.
    return paletteAction([this, kind] { done(host->New(Here(), kind)); });
  };
  auto import = [this](std::string kind) {
    return paletteAction([this, kind] { host->Import(Here(), kind); });
  };
  // The stand-in has no search field: "Search Library" comes with the library window.
  std::vector<chrome::paletteCommand> out = {
      {"New Canvas", "Cmd+N", make("")},
      {"New Markdown", "", make("markdown")},
      {"New Notebook", "", make("notebook")},
      {"Import Canvas…", "", import("")},
      {"Import Markdown…", "", import("markdown")},
      {"Import PDF…", "", import("pdf")},
      {"Settings…", "", paletteAction([this] { host->Settings(); })},
  };
  if (!folder.empty()) {
    out.push_back({"Back to Library", "", paletteAction([this] {
                     // Goes straight to the top level from any depth, unlike the bar's Up button,
                     // which climbs one folder.
                     folder.clear();
                     selected_.reset();
                     Refresh();
                   })});
  } else {
    // Offered only at the top level. It is not wrapped in paletteAction because it needs the
    // context to translate the folder's name.
    out.push_back({"New Folder", "", [this](vexo::ui::Context& c) {
                     auto made = library::CreateFolder(Here(), locale::tr(c, "New Folder"));
                     done(made ? vexo::base::Result<>() : vexo::base::Fail(made.error()));
                   }});
  }
  return out;
}

void Library::View(vexo::ui::Context& c) {
  namespace ui = vexo::ui;
  const ui::Theme& theme = c.Theme();
  palette.begin(c);
  if (!error_.empty()) {
    // The time starts when the error is first drawn, not when it is reported. Drawn first at 10 s,
    // it stays until 16 s.
    if (!errorUntil_) errorUntil_ = c.Now() + kErrorShown;
    if (c.Now() >= *errorUntil_) {
      error_.clear();
      errorUntil_.reset();
    } else {
      // Asks to be woken for the time left, 4 s when drawn again at 12 s; otherwise the line would
      // stay until something else caused a redraw.
      c.After(*errorUntil_ - c.Now());
    }
  }
  ui::Column(c).Grow(1).Background(theme.Background).Children([&] {
    ui::Box(c).Height(kTitleHeight).DragWindow();
    if (!error_.empty()) {
      c.Key("error");
      ui::Text(c, error_).TextColor(theme.Danger).PaddingX(kTileGap + 8);
    }
    c.Key("tiles");
    ui::Scroll(c).Grow(1).Children([&] {
      ui::Row(c).Wrap().Gap(kTileGap).Padding(kTileGap, kTileGap + 8).AlignItems(ui::AlignStart)
          .Children([&] {
            // Canvases come before folders, each group in the order of the listing.
            for (const auto& name : names_) tile(c, name, false);
            for (const auto& name : folders_) tile(c, name, true);
          });
    });
    c.Key("bar");
    bar(c);
  });
  // The commands are built only while the palette is open, and from the current folder, so they
  // follow a change of folder.
  palette.view(c, palette.open ? paletteCommands() : std::vector<chrome::paletteCommand>{});
}

std::unique_ptr<Library> NewLibrary(const std::string& dir, const std::string& coverDir,
                                    std::shared_ptr<LibraryHost> host) {
  (void)coverDir;
  return std::make_unique<Library>(dir, std::move(host));
}

}  // namespace plenith
