// A stand-in for the library window's view model: see library_standin.h.
#include "library_standin.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/library/library.h"
#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/base/format.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/api.h"

namespace plenith {

namespace {

// How long an error stays in the error line.
constexpr std::chrono::seconds kErrorShown{6};
// The tiles' box; the scenario driver's probes under Wine look for the first one here.
constexpr float kTileWidth = 180, kTileHeight = 120, kTileGap = 16, kTitleHeight = 38;

}  // namespace

vexo::base::Result<doc::Canvas> NewLibraryDocument(std::string_view kind, std::string_view name,
                                                   std::string_view data) {
  using vexo::base::Errorf;
  doc::Canvas c = doc::New();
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
    card->AssetID = asset->ID;
    c.Assets[asset->ID] = std::move(asset);
  } else if (kind == doc::Kind::Markdown.str()) {
    if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
    if (!vexo::base::ValidUTF8(data)) {
      return std::unexpected(Errorf("{} is not UTF-8 Markdown", name));
    }
    card->Kind = doc::Kind::Markdown;
    card->Text = data;
  } else {
    return std::unexpected(
        Errorf("unsupported Library document type {}", vexo::base::Quote(kind)));
  }
  card->W = doc::DefaultWidth(card->Kind);
  c.Primary = {card->ID, card->Kind, 0, {}};
  c.Add(std::move(card));
  return c;
}

std::vector<std::string> libraryNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& name : vexo::base::ReadDir(folder).value_or(std::vector<std::string>{})) {
    if (name.starts_with('.') || !library::IsCanvas(name)) continue;
    names.push_back(name.substr(0, name.size() - library::kCanvasExt.size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

Library::Library(std::string d, std::shared_ptr<LibraryHost> h)
    : dir(std::move(d)), host(std::move(h)) {
  Refresh();
}

void Library::Refresh() { names_ = libraryNames(Here()); }

void Library::Report(const std::optional<vexo::base::Error>& err) {
  if (!err) return;
  error_ = err->Message();
  errorUntil_.reset();
}

std::string Library::Here() const {
  return folder.empty() ? dir : vexo::base::JoinPath(dir, folder);
}

void Library::open(const std::string& name) {
  if (host) host->Open(vexo::base::JoinPath(Here(), name + std::string(library::kCanvasExt)));
}

void Library::View(vexo::ui::Context& c) {
  namespace ui = vexo::ui;
  const ui::Theme& theme = c.Theme();
  if (!error_.empty()) {
    if (!errorUntil_) errorUntil_ = c.Now() + kErrorShown;
    if (c.Now() >= *errorUntil_) {
      error_.clear();
      errorUntil_.reset();
    } else {
      c.After(*errorUntil_ - c.Now());
    }
  }
  ui::Column(c).Grow(1).Background(theme.Background).Children([&] {
    ui::Box(c).Height(kTitleHeight).DragWindow();
    if (!error_.empty()) {
      c.Key("error");
      ui::Text(c, error_).TextColor(theme.Danger).PaddingX(kTileGap + 8);
    }
    ui::Row(c).Wrap().Gap(kTileGap).Padding(kTileGap, kTileGap + 8).AlignItems(ui::AlignStart)
        .Children([&] {
          for (const auto& name : names_) {
            c.Key(name);
            ui::Element tile = ui::Column(c)
                                   .Size(kTileWidth, kTileHeight)
                                   .Padding(12)
                                   .Radius(8)
                                   .Background(theme.Surface)
                                   .Focusable()
                                   .Label(name);
            tile.Border(1, tile.Focused() ? theme.Accent : theme.Border);
            if (tile.DoubleClicked()) open(name);
            tile.OnShortcut(0, vexo::platform::Key::Enter, [this, name] { open(name); });
            tile.Children([&] { ui::Text(c, name).TextColor(theme.Text).MaxLines(3); });
          }
        });
  });
}

std::unique_ptr<Library> NewLibrary(const std::string& dir, const std::string& coverDir,
                                    std::shared_ptr<LibraryHost> host) {
  (void)coverDir;
  return std::make_unique<Library>(dir, std::move(host));
}

}  // namespace plenith
