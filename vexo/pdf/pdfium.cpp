// The PDFium back end: pdfium.dll found on disk, loaded and bound by name at run time, then every
// page call made through 27 typed function pointers under pdfiumMu.
//
// Sections: the native-library record and the search; binding; the document (fzDoc).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "vexo/base/env.h"
#include "vexo/base/fspath.h"
#include "vexo/base/json.h"
#include "vexo/base/scope.h"
#include "vexo/pdf/internal.h"

namespace vexo::pdf::detail {

// ---- The native-library record and the search ----

// The PDFium build delivered with the program. A copy of it is expected in the cache folder
// named by its digest; until a build is delivered the digest is empty and that place is skipped.
const std::string_view kNativeLibraries = R"({
  "libraries": [{
    "name": "pdfium",
    "source": "https://pdfium.googlesource.com/pdfium/",
    "optional": true,
    "files": {
      "windows-amd64": {"name": "pdfium.dll", "url": "", "sha256": "", "archive": "bin/pdfium.dll",
                        "license": ["LICENSE", "licenses/"]},
      "windows-arm64": {"name": "pdfium.dll", "url": "", "sha256": "", "archive": "bin/pdfium.dll",
                        "license": ["LICENSE", "licenses/"]},
      "windows-386": {"name": "pdfium.dll", "url": "", "sha256": "", "archive": "bin/pdfium.dll",
                      "license": ["LICENSE", "licenses/"]}
    }
  }]
})";

// A missing or mistyped step gives an empty digest rather than an error, and pdfiumPath then
// leaves the cache folder out. Of the libraries only the first is looked at.
std::string recordDigest(std::string_view record) {
  auto v = base::json::Parse(record);
  if (!v) return "";
  const base::json::Value* libs = v->Find("libraries");
  if (!libs || !libs->IsArray() || libs->Elements().empty()) return "";
  const base::json::Value* files = libs->Elements()[0].Find("files");
  const base::json::Value* win = files ? files->Find("windows-amd64") : nullptr;
  const base::json::Value* sha = win ? win->Find("sha256") : nullptr;
  if (!sha || !sha->IsString()) return "";
  return std::string(sha->Text());
}

pdfiumPlaces systemPlaces() {
  pdfiumPlaces p;
  p.env = base::LookupEnv("VEXO_PDFIUM");
  if (auto exe = base::ExecutablePath()) p.executable = *exe;
  if (auto c = base::UserCacheDir()) p.cacheDir = *c;
  p.record = std::string(kNativeLibraries);
  return p;
}

// The override wins without an isFile check, so a wrong absolute path there makes bind fail
// instead of falling through to the folders. A relative one is ignored and the search goes on: the
// program's folder first, then the cache.
std::string pdfiumPath(const pdfiumPlaces& p) {
  namespace fs = std::filesystem;
  // Only an absolute name: a relative one would be looked up from whatever folder the program
  // was started in, which may be a downloaded one.
  if (p.env && !p.env->empty() && absolutePath(*p.env)) return *p.env;
  std::vector<fs::path> dirs;
  if (p.executable && !p.executable->empty()) {
    std::error_code ec;
    fs::path exe = base::FSPath(*p.executable);
    // Links are resolved so that a program started through one finds the DLL beside its real file;
    // if that fails, the path is used as given.
    fs::path real = fs::canonical(exe, ec);
    dirs.push_back((ec ? exe : real).parent_path());
  }
  // No folder of the working directory: a DLL beside a downloaded canvas would run.
  if (p.cacheDir && !p.cacheDir->empty()) {
    if (std::string d = recordDigest(p.record); !d.empty())
      dirs.push_back(base::FSPath(*p.cacheDir) / "vexo" / "natives" / d);
  }
  for (const fs::path& d : dirs) {
    std::string path = base::PathUTF8(d / "pdfium.dll");
    if (p.isFile(path)) return path;
  }
  return "";
}

// ---- Binding ----

// PDFium's records, as it lays them out.
struct fsRectF {
  float left, top, right, bottom;
};
struct fsSizeF {
  float width, height;
};
using handle = void*;
// Its unsigned long, 32 bits on Windows and 64 elsewhere, as its headers declare it.
using ulong = unsigned long;

// bind fills these pointers through void**, so the compiler checks no signature against the
// library: a wrong parameter or return type shows only when the call is made.
struct pdfiumAPI {
  void (*InitLibrary)();
  handle (*LoadMemDocument)(const void* data, int size, const char* password);
  void (*CloseDocument)(handle doc);
  int (*GetPageCount)(handle doc);
  int (*GetPageSizeByIndexF)(handle doc, int index, fsSizeF* size);
  handle (*LoadPage)(handle doc, int index);
  void (*ClosePage)(handle page);
  int (*GetPageBoundingBox)(handle page, fsRectF* rect);
  int (*PageGetRotation)(handle page);
  handle (*BitmapCreateEx)(int w, int h, int format, void* first, int stride);
  int (*BitmapFillRect)(handle bitmap, int left, int top, int w, int h, uint32_t color);
  void (*BitmapDestroy)(handle bitmap);
  void (*RenderPageBitmap)(handle bitmap, handle page, int x, int y, int w, int h, int rotate,
                           int flags);
  handle (*TextLoadPage)(handle page);
  void (*TextClosePage)(handle text);
  int (*TextCountChars)(handle text);
  uint32_t (*TextGetUnicode)(handle text, int index);
  int (*TextIsGenerated)(handle text, int index);
  int (*TextGetLooseCharBox)(handle text, int index, fsRectF* rect);
  int (*LinkEnumerate)(handle page, int* start, handle* link);
  int (*LinkGetAnnotRect)(handle link, fsRectF* rect);
  handle (*LinkGetAction)(handle link);
  handle (*LinkGetDest)(handle doc, handle link);
  ulong (*ActionGetType)(handle action);
  ulong (*ActionGetURIPath)(handle doc, handle action, void* buffer, ulong length);
  handle (*ActionGetDest)(handle doc, handle action);
  int (*DestGetDestPageIndex)(handle doc, handle dest);
};

// Each failure, from a file that cannot be loaded to a missing function, is ErrNoEngine, the error
// that lets the Windows opener go on to the system's engine.
base::Result<std::unique_ptr<pdfiumLib>> pdfiumLib::bind(const std::string& path) {
  auto lib = nativeLibrary::load(path);
  if (!lib) return Fail(ErrNoEngine);
  auto api = std::make_unique<pdfiumAPI>();
  // Must keep the order of kPDFiumNames: the loop pairs the two by index, and the assertion
  // compares only their lengths. Two entries swapped here would compile and send calls to the
  // wrong function.
  void** slots[] = {
      reinterpret_cast<void**>(&api->InitLibrary),
      reinterpret_cast<void**>(&api->LoadMemDocument),
      reinterpret_cast<void**>(&api->CloseDocument),
      reinterpret_cast<void**>(&api->GetPageCount),
      reinterpret_cast<void**>(&api->GetPageSizeByIndexF),
      reinterpret_cast<void**>(&api->LoadPage),
      reinterpret_cast<void**>(&api->ClosePage),
      reinterpret_cast<void**>(&api->GetPageBoundingBox),
      reinterpret_cast<void**>(&api->PageGetRotation),
      reinterpret_cast<void**>(&api->BitmapCreateEx),
      reinterpret_cast<void**>(&api->BitmapFillRect),
      reinterpret_cast<void**>(&api->BitmapDestroy),
      reinterpret_cast<void**>(&api->RenderPageBitmap),
      reinterpret_cast<void**>(&api->TextLoadPage),
      reinterpret_cast<void**>(&api->TextClosePage),
      reinterpret_cast<void**>(&api->TextCountChars),
      reinterpret_cast<void**>(&api->TextGetUnicode),
      reinterpret_cast<void**>(&api->TextIsGenerated),
      reinterpret_cast<void**>(&api->TextGetLooseCharBox),
      reinterpret_cast<void**>(&api->LinkEnumerate),
      reinterpret_cast<void**>(&api->LinkGetAnnotRect),
      reinterpret_cast<void**>(&api->LinkGetAction),
      reinterpret_cast<void**>(&api->LinkGetDest),
      reinterpret_cast<void**>(&api->ActionGetType),
      reinterpret_cast<void**>(&api->ActionGetURIPath),
      reinterpret_cast<void**>(&api->ActionGetDest),
      reinterpret_cast<void**>(&api->DestGetDestPageIndex),
  };
  static_assert(std::size(slots) == std::size(kPDFiumNames));
  for (size_t i = 0; i < std::size(slots); i++) {
    void* f = (*lib)->symbol(kPDFiumNames[i]);
    // A library that lacks one is not the PDFium this program knows: it is freed again.
    if (!f) return Fail(ErrNoEngine);
    *slots[i] = f;
  }
  // Comes after the loop, so a library that is freed again for a missing function was never
  // initialised.
  api->InitLibrary();
  auto p = std::unique_ptr<pdfiumLib>(new pdfiumLib());
  p->lib_ = std::move(*lib);
  p->api_ = std::move(api);
  return p;
}

// Never destroyed while the process runs: PDFium is not unloaded.
pdfiumLib::~pdfiumLib() = default;

// The outcome is kept either way: after a failed search or bind lib stays null, and a DLL put in
// place later is not seen until the program restarts. Concurrent first callers wait in call_once
// until the library is initialised.
pdfiumLib* processPDFium() {
  static std::once_flag once;
  static pdfiumLib* lib = nullptr;
  std::call_once(once, [] {
    std::string path = pdfiumPath(systemPlaces());
    if (path.empty()) return;
    if (auto l = pdfiumLib::bind(path)) lib = l->release();
  });
  return lib;
}

// One lock for the process, not one per document, as documents share the library's state. It is
// not recursive: code that holds it must not call close or withPage.
std::mutex& pdfiumMu() {
  static std::mutex mu;
  return mu;
}

// ---- The document ----

namespace {

constexpr int kBGRA = 4;
// The bitmap format has blue first; kReverseByteOrder makes the page come out red first, the order
// Image promises.
constexpr int kAnnotations = 0x01, kReverseByteOrder = 0x10;
constexpr uint32_t kGoTo = 1, kURI = 3;

// load runs with pdfiumMu already held by openPDFiumWith, while close and withPage take it
// themselves. The page count and sizes are read once at load, so pages and size need neither the
// library nor the lock.
class fzDoc final : public engine {
 public:
  fzDoc(pdfiumLib& lib, std::string_view data) : lib_(lib), data_(keepBytes(data)) {}

  base::Result<> load() {
    const pdfiumAPI& f = lib_.api();
    if (data_->size() > static_cast<size_t>(INT32_MAX)) return Fail(ErrNotPDF);
    // PDFium reads from these bytes for as long as the document is open and makes no copy, so
    // data_ has to outlive doc_.
    doc_ = f.LoadMemDocument(data_->data(), static_cast<int>(data_->size()), nullptr);
    if (!doc_) return Fail(ErrNotPDF);
    int n = std::max(0, f.GetPageCount(doc_));
    // Refused by Open before any size is read.
    if (n > kMaxPages) {
      count_ = n;
      return {};
    }
    for (int i = 0; i < n; i++) {
      fsSizeF s{};
      if (!f.GetPageSizeByIndexF(doc_, i, &s)) {
        // One unreadable size refuses the whole file; doc_ is cleared so that a later close does
        // not close it twice.
        f.CloseDocument(doc_);
        doc_ = nullptr;
        return Fail(ErrNotPDF);
      }
      sizes_.push_back({s.width, s.height});
    }
    count_ = n;
    return {};
  }

  void close() override {
    std::lock_guard l(pdfiumMu());
    if (doc_) lib_.api().CloseDocument(doc_);
    doc_ = nullptr;
    // Only after CloseDocument, since the open document still refers to these bytes.
    data_.reset();
  }

  int64_t pages() override { return count_; }
  Size size(int64_t page) override {
    return page < static_cast<int64_t>(sizes_.size()) ? sizes_[page] : Size{};
  }

  // r must already be clipped and not empty, as the image takes its size from it. The whole page
  // is placed so that r's corner falls on the bitmap's (0, 0): for a 612 by 792 page at scale 1
  // and r from (100, 50) to (300, 150), the bitmap is 200 by 100 with a stride of 800, and the
  // page is drawn at (-100, -50).
  base::Result<Image> render(int64_t page, double scale, base::IRect r) override {
    base::ISize whole = TRY(pagePixels(sizes_[page], scale));
    return withPage(page, [&](handle p) -> base::Result<Image> {
      const pdfiumAPI& f = lib_.api();
      Image img;
      img.Width = r.Dx();
      img.Height = r.Dy();
      img.Stride = img.Width * 4;
      img.Pix.resize(static_cast<size_t>(img.Stride * img.Height));
      handle bm = f.BitmapCreateEx(static_cast<int>(img.Width), static_cast<int>(img.Height),
                                   kBGRA, img.Pix.data(), static_cast<int>(img.Stride));
      if (!bm) return Fail(ErrNotPDF);
      // The new pixels are zero, thus transparent; opaque white gives a page that paints no
      // background a white one.
      f.BitmapFillRect(bm, 0, 0, static_cast<int>(img.Width), static_cast<int>(img.Height),
                       0xFFFFFFFF);
      f.RenderPageBitmap(bm, p, static_cast<int>(-r.MinX), static_cast<int>(-r.MinY),
                         static_cast<int>(whole.Width), static_cast<int>(whole.Height), 0,
                         kAnnotations | kReverseByteOrder);
      f.BitmapDestroy(bm);
      return img;
    });
  }

  base::Result<pdf::Text> text(int64_t page) override {
    return withPage(page, [&](handle p) -> base::Result<pdf::Text> {
      const pdfiumAPI& f = lib_.api();
      handle tp = f.TextLoadPage(p);
      // A page whose text cannot be loaded counts as one without text, not as an error.
      if (!tp) return pdf::Text{};
      // Runs as the callback ends, so the text page is closed before its page and under the same
      // lock.
      base::ScopeExit closeText([&] { f.TextClosePage(tp); });
      const box b = pageBox(p);
      const int n = std::max(0, f.TextCountChars(tp));
      textBuilder tb;
      tb.walk(
          n, [&](int64_t i) { return f.TextGetUnicode(tp, static_cast<int>(i)); },
          [&](int64_t i) {
            fsRectF rc{};
            if (!f.TextGetLooseCharBox(tp, static_cast<int>(i), &rc)) return Rect{};
            Rect r = b.rect(rc.left, rc.bottom, rc.right, rc.top);
            // A box without area becomes the zero Rect, meaning no box; the character stays, so
            // Runes and Boxes remain in step.
            return r.W > 0 && r.H > 0 ? r : Rect{};
          },
          [&](int64_t i) { return f.TextIsGenerated(tp, static_cast<int>(i)) == 1; });
      return std::move(tb.text);
    });
  }

  base::Result<std::vector<Link>> links(int64_t page) override {
    return withPage(page, [&](handle p) -> base::Result<std::vector<Link>> {
      const pdfiumAPI& f = lib_.api();
      const box b = pageBox(p);
      std::vector<Link> out;
      int pos = 0;
      handle link = nullptr;
      while (static_cast<int64_t>(out.size()) < kMaxLinks && f.LinkEnumerate(p, &pos, &link)) {
        Link k;
        handle dest = nullptr;
        // The link's own destination is asked for only when it has no action. An action of a type
        // other than these two leaves neither address nor page, and the link is dropped below.
        if (handle act = f.LinkGetAction(link)) {
          const uint32_t type = static_cast<uint32_t>(f.ActionGetType(act));
          if (type == kGoTo) dest = f.ActionGetDest(doc_, act);
          if (type == kURI) k.URL = uri(act);
        } else {
          dest = f.LinkGetDest(doc_, link);
        }
        if (dest) k.Page = std::max(-1, f.DestGetDestPageIndex(doc_, dest));
        // A page past the end is no page of this document.
        if (k.Page >= count_) k.Page = -1;
        if (k.URL.empty() && k.Page < 0) continue;
        fsRectF rc{};
        if (!f.LinkGetAnnotRect(link, &rc)) continue;
        k.Rect = b.rect(rc.left, rc.bottom, rc.right, rc.top);
        out.push_back(std::move(k));
      }
      return out;
    });
  }

 private:
  // The lock is taken first and so released last, after ClosePage, whether fn succeeds or fails.
  // fn must not keep the handle, which is dead once this returns.
  template <typename F>
  auto withPage(int64_t page, F&& fn) -> decltype(fn(handle{})) {
    std::lock_guard l(pdfiumMu());
    const pdfiumAPI& f = lib_.api();
    handle p = f.LoadPage(doc_, static_cast<int>(page));
    if (!p) return Fail(ErrNoPage);
    base::ScopeExit closePage([&] { f.ClosePage(p); });
    return fn(p);
  }

  box pageBox(handle p) {
    const pdfiumAPI& f = lib_.api();
    fsRectF r{};
    f.GetPageBoundingBox(p, &r);
    // The quarter turns as degrees; any count outside 0-3 is normalised like the others.
    int64_t turns = f.PageGetRotation(p);
    // A count of -1 becomes -90, which makeBox turns into 270; 5 becomes 1, thus 90.
    return makeBox(r.left, r.bottom, r.right, r.top, (turns % 4) * 90);
  }

  std::string uri(handle act) {
    const pdfiumAPI& f = lib_.api();
    // Without a buffer the call only reports the length needed. An address of 20 bytes gives n =
    // 21, and trimURL later drops the final zero. An n of 1 is an empty address; the largest
    // accepted is 65,536.
    const ulong n = f.ActionGetURIPath(doc_, act, nullptr, 0);
    // The length counts the terminating zero.
    if (n < 2 || n > static_cast<ulong>(kMaxURL + 1)) return "";
    std::string buf(n, '\0');
    const ulong got = f.ActionGetURIPath(doc_, act, buf.data(), n);
    if (got != n) return "";
    return trimURL(buf);
  }

  pdfiumLib& lib_;
  std::shared_ptr<const std::string> data_;
  handle doc_ = nullptr;
  int64_t count_ = 0;
  std::vector<Size> sizes_;
};

}  // namespace

base::Result<std::unique_ptr<engine>> openPDFiumWith(pdfiumLib& lib, std::string_view data) {
  std::lock_guard l(pdfiumMu());
  auto d = std::make_unique<fzDoc>(lib, data);
  TRY(d->load());
  return std::unique_ptr<engine>(std::move(d));
}

// ErrNoEngine means PDFium is absent; a file it refuses comes back from load as ErrNotPDF, which
// on Windows ends the attempt.
base::Result<std::unique_ptr<engine>> openPDFium(std::string_view data) {
  pdfiumLib* lib = processPDFium();
  if (!lib) return Fail(ErrNoEngine);
  return openPDFiumWith(*lib, data);
}

}  // namespace vexo::pdf::detail
