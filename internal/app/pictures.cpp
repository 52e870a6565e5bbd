// Pictures and PDFs coming into a canvas: picture cards, the "Insert Picture" dialog, files
// dropped on the window, and pictures appended to Markdown cards. Dialogs and file reads run on
// background tasks; what they found comes back through the host's update call and changes the
// canvas on the UI thread, in file order.
#include <algorithm>

#include "internal/app/app.h"
#include "internal/cards/pdfasset.h"
#include "internal/locale/locale.h"
#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/base/strings.h"
#include "vexo/base/task.h"
#include "vexo/dialog/dialog.h"

namespace plenith::app {

double App::pictureHeight(const doc::Node& n) const { return cards::pictureHeight(*ed, n); }

std::shared_ptr<const vexo::ui::Bitmap> App::bitmap(const doc::ID& asset) {
  const doc::Asset* a = ed->Doc->Asset(asset);
  return a ? pictures.bitmap(*a) : nullptr;
}

// Returns an empty ID while a PDF reading view is up or when no asset can be made from the bytes;
// the canvas is unchanged in both cases.
doc::ID App::AddPicture(const std::string& name, const std::string& mime, std::string_view bytes,
                        double x, double y) {
  if (pdfReadingView()) return {};
  auto a = cards::newPictureAsset(name, mime, bytes);
  if (!a) return {};
  return ed->AddPicture(std::make_shared<const doc::Asset>(std::move(*a)), {x, y});
}

doc::ID App::AddPDF(const std::string& name, std::string_view bytes, double x, double y) {
  if (pdfReadingView()) return {};
  auto a = cards::makePDFAsset(name, bytes);
  if (!a) return {};
  return addPDFAsset(std::move(*a), x, y);
}

// Takes a finished asset, so that insertFiles can build it on its background task and leave only
// the canvas change to the UI thread.
doc::ID App::addPDFAsset(doc::Asset a, double x, double y) {
  // Tested here as well as by the callers: a reading view may have opened while a background task
  // was reading the file.
  if (pdfReadingView()) return {};
  return ed->AddPDF(std::make_shared<const doc::Asset>(std::move(a)), {x, y});
}

void App::InsertPDFFromDialog() {
  if (pdfReadingView()) return;
  std::shared_ptr<Host> h = host.lock();
  std::shared_ptr<vexo::window::Window> w = h ? h->Window() : nullptr;
  if (!w) return;
  vexo::dialog::OpenDialogOptions o{.Parent = w,
                                    .Title = locale::tr("Insert PDF"),
                                    .Filters = {{locale::tr("PDF Documents"), {"pdf"}}},
                                    .Multiple = true};
  (void)vexo::base::Go([this, o, weak = host] {
    auto paths = vexo::dialog::Open(o);
    if (!paths || paths->empty()) return;
    std::shared_ptr<Host> h = weak.lock();
    if (!h) return;
    // The camera is the UI thread's: the point is taken there, as the dialog returns.
    h->Update([this, paths = std::move(*paths)] {
      doc::Camera cam = ed->Cam();
      // A zoom of zero or less would break the divisions below, so it counts as 1.
      double z = cam.Z > 0 ? cam.Z : 1;
      // A window position divided by the zoom, less the camera, is a canvas position. With a view
      // 1000 wide, zoom 2 and cam.X 50, the middle is 1000 / 2 * 0.5 - 50 = 200.
      insertFiles(paths, ed->VW / z * 0.5 - cam.X, ed->VH / z * 0.5 - cam.Y);
    });
  });
}

// True means that the dialog's task was started, not that a picture was chosen; after a cancelled
// dialog chosen is not called. It is called on the background task, so a caller that changes the
// canvas must go through the host's Update, as InsertPictureFromDialog does.
bool App::choosePicture(const std::string& title, std::function<void(std::string)> chosen) {
  std::shared_ptr<Host> h = host.lock();
  std::shared_ptr<vexo::window::Window> w = h ? h->Window() : nullptr;
  if (!w) return false;
  vexo::dialog::OpenDialogOptions o{
      .Parent = w,
      .Title = title,
      .Filters = {{"Pictures", {"png", "jpg", "jpeg", "gif", "webp", "tif", "tiff", "bmp"}}}};
  return vexo::base::Go([o, chosen = std::move(chosen)] {
    auto paths = vexo::dialog::Open(o);
    if (paths && !paths->empty()) chosen(paths->front());
  });
}

void App::InsertPictureFromDialog() {
  if (pdfReadingView()) return;
  (void)choosePicture(locale::tr("Insert Picture"), [this, weak = host](std::string path) {
    std::shared_ptr<Host> h = weak.lock();
    if (!h) return;
    // The camera is the UI thread's: the point is taken there, as the dialog returns.
    h->Update([this, path = std::move(path)] {
      doc::Camera cam = ed->Cam();
      double z = cam.Z > 0 ? cam.Z : 1;
      insertFiles({path}, ed->VW / z / 2 - cam.X, ed->VH / z / 2 - cam.Y);
    });
  });
}

// Posts one update per file as soon as it is read, so early files appear while later ones are
// still loading. Files of other kinds, and those that cannot be read, are skipped without a
// message.
void App::insertFiles(const std::vector<std::string>& paths, double x, double y) {
  if (!host.lock()) return;
  (void)vexo::base::Go([this, weak = host, paths, x, y] {
    double offset = 0;
    for (const std::string& p : paths) {
      std::string mime = cards::pictureMime(p);
      // Past this test an empty mime means a PDF, which the branch below relies on.
      if (mime.empty() && !cards::isPDF(p)) continue;
      auto bytes = vexo::base::ReadFile(p);
      if (!bytes) continue;
      std::string name(cards::lastElement(p));
      // The engine reads a PDF's page sizes here, off the UI thread.
      std::optional<doc::Asset> pdfAsset;
      if (mime.empty()) {
        // The engine shares the file's bytes rather than copying them.
        auto a = cards::makePDFAsset(name, std::make_shared<const std::string>(std::move(*bytes)));
        if (!a) continue;
        pdfAsset = std::move(*a);
        // A moved-from string has an unspecified value; cleared, it adds nothing to the update
        // that captures it below.
        bytes->clear();
      }
      std::shared_ptr<Host> h = weak.lock();
      // With the host gone there is nowhere to put the remaining files, so they are not read.
      if (!h) return;
      h->Update([this, name = std::move(name), mime, bytes = std::move(*bytes),
                 pdfAsset = std::move(pdfAsset), x = x + offset, y = y + offset]() mutable {
        if (pdfAsset) {
          (void)addPDFAsset(std::move(*pdfAsset), x, y);
        } else {
          (void)AddPicture(name, mime, bytes, x, y);
        }
      });
      // Grows only for a file that was posted, so skipped ones leave no gap: of three files with
      // the second unreadable, the others land at offsets 0 and 24.
      offset += 24;
    }
  });
}

// Hands over all the pictures in one call to done, on the UI thread. When none could be read, or
// the host has gone, done is not called.
void App::readPictures(const std::vector<std::string>& paths,
                       std::function<void(std::vector<doc::Asset>)> done) {
  if (!host.lock()) return;
  (void)vexo::base::Go([weak = host, paths, done = std::move(done)] {
    std::vector<doc::Asset> assets = cards::readPictureFiles(paths);
    std::shared_ptr<Host> h = weak.lock();
    if (!h || assets.empty()) return;
    h->Update([done, assets = std::move(assets)] { done(assets); });
  });
}

void App::DropFiles(const std::vector<std::string>& paths, double x, double y) {
  if (mdOpen()) {
    const doc::Node* n = ed->Node(md.id);
    if (n && n->Kind == doc::Kind::Markdown) {
      readPictures(paths, [this](std::vector<doc::Asset> a) { insertMarkdownPictures(a); });
    }
    // While mdOpen holds, a drop does not reach the canvas, even if the node is not a Markdown
    // card.
    return;
  }
  std::vector<std::string> rest = paths;
  doc::ID target = topmost(x, y);
  if (const doc::Node* n = ed->Node(target); n && n->Kind == doc::Kind::Markdown) {
    std::vector<std::string> pics;
    // Refilled below with what is not a picture: a.png and b.pdf dropped on a Markdown card give
    // the card a.png, while b.pdf becomes a card of its own on the canvas.
    rest.clear();
    for (const std::string& p : paths) (cards::pictureMime(p).empty() ? rest : pics).push_back(p);
    if (!pics.empty()) {
      // Captures the card's ID rather than its node, since the card may be deleted while the files
      // are read; appendMarkdownPictures looks it up again and does nothing if it is gone.
      readPictures(pics, [this, target](std::vector<doc::Asset> a) {
        appendMarkdownPictures(target, a);
      });
    }
  }
  if (rest.empty()) return;
  doc::Camera cam = ed->Cam();
  insertFiles(rest, x / cam.Z - cam.X, y / cam.Z - cam.Y);
}

void App::appendMarkdownPictures(const doc::ID& id, const std::vector<doc::Asset>& assets) {
  const doc::Node* n = ed->Node(id);
  if (!n || n->Kind != doc::Kind::Markdown || assets.empty()) return;
  std::string text = n->Text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Trailing newlines were removed first, so exactly one blank line separates text and picture.
  // "Hi\n\n\n" with images A and B becomes "Hi\n\nA\n\nB\n"; an empty card starts directly with A.
  if (!text.empty()) text += "\n\n";
  for (size_t i = 0; i < assets.size(); ++i) {
    text += (i ? "\n\n" : "") + cards::markdownImage(assets[i]);
  }
  text += "\n";
  (void)ed->Do([&] {
    // The assets are stored in the same edit as the text that refers to them, so neither is
    // changed without the other. An asset whose ID is already present replaces that entry.
    for (const doc::Asset& a : assets) {
      ed->Doc->Assets[a.ID] = std::make_shared<const doc::Asset>(a);
    }
    if (doc::Node* m = ed->Node(id)) m->Text = text;
  });
  ed->Select({id});
}

}  // namespace plenith::app
