// The shell on Windows.
#include "vexo/internal/windows/shell.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "vexo/base/format.h"
#include "vexo/base/task.h"
#include "vexo/internal/image/image.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

namespace {

// A NUL would end the text the system reads early and name another file than the one asked.
base::Result<std::wstring> shellText(const std::string& s, std::string_view what) {
  if (s.find('\0') != std::string::npos) {
    return base::Fail(base::Errorf("vexo: the {} holds a NUL character", what));
  }
  return u16(s);
}

// Starts something through the shell. A null verb asks for the item's default action, and shown is
// the UTF-8 name used in the error text.
base::Result<> shellExecute(const wchar_t* verb, const std::wstring& file,
                            const std::wstring& params, const std::string& shown) {
  auto code = reinterpret_cast<intptr_t>(
      ShellExecuteW(nullptr, verb, file.c_str(), params.empty() ? nullptr : params.c_str(),
                    nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a number dressed as a handle: values above 32 mean success, and 32 or
  // less is the error code that goes into the message.
  if (code > 32) return {};
  return base::Fail(base::Errorf("vexo: cannot open {} (error {})", shown, code));
}

// Refuses, through its answer to the shell, every delete that would not recycle.
class trashSink final : public IFileOperationProgressSink {
 public:
  // Set when a delete was stopped here. TrashItem reads it after the operation to tell this
  // refusal from other aborts.
  bool refused = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IFileOperationProgressSink)) {
      *out = static_cast<IFileOperationProgressSink*>(this);
      // COM expects each pointer handed out to carry its own reference.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The sink lives on the stack of TrashItem, which outlasts every call of the shell.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  // Reaching zero frees nothing, since the object is not on the heap. The count starts at 1 for
  // its owner on the stack.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs_); }
  // The callbacks that do not concern deletion answer S_OK, so they let the shell carry on.
  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    // Without this flag the shell is about to delete for good. E_ABORT stops it before the item is
    // touched: flags of 0 are refused, while flags containing the recycle bit pass.
    if (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) return S_OK;
    refused = true;
    return E_ABORT;
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                        IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

 private:
  std::atomic<int32_t> refs_ = 1;
};

// Releases a COM pointer at the end of the scope, on early error returns too. The member is public
// so that creating functions can fill it through &p, and null is allowed. Do not copy a filled
// one: both copies would release the same reference.
template <typename T>
struct released {
  T* p = nullptr;
  ~released() {
    if (p != nullptr) p->Release();
  }
};

// Copies the pixels into a top-down RGBA image. The bitmap still belongs to the caller, who may
// delete it as soon as this returns.
base::Result<image::RGBA> imageOfDIB(HBITMAP bitmap) {
  DIBSECTION dib{};
  const int got = GetObjectW(bitmap, sizeof(dib), &dib);
  const int bits = got == 0 ? 0 : dib.dsBm.bmBitsPixel;
  // A bitmap that is not a DIB section gives no pointer to its bits, and the loop below assumes
  // four bytes a pixel, so both cases are turned away first.
  if (got == 0 || dib.dsBm.bmBits == nullptr || bits != 32) {
    return base::Fail(base::Errorf("vexo: the icon is not a 32-bit DIB section ({} bits)", bits));
  }
  const int64_t w = dib.dsBm.bmWidth, h = dib.dsBm.bmHeight;
  image::RGBA img{.Width = w, .Height = h, .Pix = std::vector<uint8_t>(size_t(w * h * 4))};
  const bool topDown = dib.dsBmih.biHeight <= 0;
  const auto* src = static_cast<const uint8_t*>(dib.dsBm.bmBits);
  for (int64_t y = 0; y < h; ++y) {
    // Bottom-up bitmaps store the last row first: at a height of 32, output row 0 is read from
    // stored row 31. Stored rows are stepped by the bitmap's own byte width.
    const uint8_t* row = src + (topDown ? y : h - 1 - y) * dib.dsBm.bmWidthBytes;
    uint8_t* out = img.Pix.data() + y * w * 4;
    for (int64_t x = 0; x < w; ++x) {
      // Stored pixels are in BGRA order, so the first and third bytes swap: 10 20 30 FF becomes 30
      // 20 10 FF.
      out[4 * x] = row[4 * x + 2];
      out[4 * x + 1] = row[4 * x + 1];
      out[4 * x + 2] = row[4 * x];
      out[4 * x + 3] = row[4 * x + 3];
    }
  }
  return img;
}

// The icon on a transparent square of the side asked for: centred when the system gave a
// smaller one (Wine gives 1 by 1), shrunk by sampling when it gave a larger one.
image::RGBA fitIcon(const image::RGBA& img, int64_t side) {
  if (img.Width == side && img.Height == side) return img;
  image::RGBA out{.Width = side, .Height = side, .Pix = std::vector<uint8_t>(size_t(side * side * 4)),
                  .Premultiplied = img.Premultiplied};
  const int64_t big = std::max(img.Width, img.Height);
  // An image without pixels yields the empty, fully transparent square.
  if (big <= 0) return out;
  // The longer side sets the scale: 48 by 24 fitted to 32 becomes 32 by 16, placed 8 rows down.
  // The minimum of 1 keeps a very thin image visible and the divisions below valid: 1000 by 1
  // would otherwise get height 0.
  const int64_t w = big <= side ? img.Width : std::max<int64_t>(1, img.Width * side / big);
  const int64_t h = big <= side ? img.Height : std::max<int64_t>(1, img.Height * side / big);
  const int64_t x0 = (side - w) / 2, y0 = (side - h) / 2;
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      // Takes the nearest source pixel at or before the scaled position. Rounding down keeps it
      // inside the image, since x is below w and y below h. When nothing shrinks, this is a plain
      // copy.
      const int64_t sx = x * img.Width / w, sy = y * img.Height / h;
      std::copy_n(&img.Pix[size_t((sy * img.Width + sx) * 4)], 4, &out.Pix[size_t(((y0 + y) * side + x0 + x) * 4)]);
    }
  }
  return out;
}

}  // namespace

// Returns a reference to the one shared maker, so an assignment through it changes every later
// TrashItem until the old one is put back. A maker must store a pointer carrying a reference,
// which TrashItem releases.
std::function<HRESULT(IFileOperation**)>& fileOperationMaker() {
  static std::function<HRESULT(IFileOperation**)> make = [](IFileOperation** out) {
    return CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IFileOperation, reinterpret_cast<void**>(out));
  };
  return make;
}

base::Result<> checkExternalLink(const std::string& url) {
  size_t colon = url.find(':');
  // Text without a colon has an empty scheme and is refused. A drive path such as C:\x parses as
  // scheme "c" and is refused as well.
  std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool allowed = scheme == "http" || scheme == "https" || scheme == "mailto";
  bool controls = false;
  // The whole link is scanned, so one with an accepted scheme still fails if a line break follows
  // later. UTF-8 bytes from 0x80 up pass.
  for (unsigned char c : url) controls = controls || c < 0x20 || c == 0x7F;
  if (!allowed || controls) {
    return base::Fail(base::Errorf("vexo: only web and mail links open outside the program: {}",
                                   base::Quote(url)));
  }
  return {};
}

WindowsShell& windowsShell() {
  static WindowsShell shell;
  return shell;
}

void WindowsShell::Beep() { MessageBeep(0); }

base::Result<> WindowsShell::OpenExternal(const std::string& url) {
  // This must come before the shell call, because ShellExecuteW starts programs and opens files as
  // readily as links.
  TRY(checkExternalLink(url));
  return shellExecute(L"open", TRY(shellText(url, "link")), {}, url);
}

base::Result<> WindowsShell::OpenPath(const std::string& path) {
  return shellExecute(L"open", TRY(shellText(path, "path")), {}, path);
}

base::Result<> WindowsShell::OpenApplication(const std::string& nameOrPath) {
  // Unlike OpenPath it passes no verb, which leaves the choice of action to the shell's default
  // for the item.
  return shellExecute(nullptr, TRY(shellText(nameOrPath, "path")), {}, nameOrPath);
}

// There is no result to report through, so a path with a NUL and a failed start of Explorer are
// both dropped silently. The quotes keep a path with spaces in one piece.
void WindowsShell::ShowItemInFolder(const std::string& path) {
  auto text = shellText(path, "path");
  if (!text) return;
  (void)shellExecute(L"open", L"explorer.exe", L"/select,\"" + *text + L"\"", "explorer.exe");
}

// Goes from the path to a shell item, its bitmap, an RGBA copy and finally PNG bytes. COM must be
// initialised on the calling thread.
base::Result<std::string> WindowsShell::FileIcon(const std::string& path, int64_t size) {
  std::wstring w = TRY(shellText(path, "path"));
  released<IShellItemImageFactory> factory;
  HRESULT hr = SHCreateItemFromParsingName(w.c_str(), nullptr, IID_IShellItemImageFactory,
                                           reinterpret_cast<void**>(&factory.p));
  if (failed(hr)) return base::Fail(hresultError(fmt::format("finding {}", base::Quote(path)), hr));
  HBITMAP bitmap = nullptr;
  // The side is held between 1 and 1024, so 0 gives a 1-pixel icon and 5000 gives 1024. The PNG
  // has this clamped side, not the requested one.
  const int side = static_cast<int>(std::clamp<int64_t>(size, 1, 1024));
  hr = factory.p->GetImage(SIZE{side, side}, SIIGBF_ICONONLY, &bitmap);
  if (failed(hr) || bitmap == nullptr) {
    // A call may report success yet leave no bitmap; E_FAIL then gives the error a failing code.
    return base::Fail(hresultError(fmt::format("the icon of {}", base::Quote(path)),
                                   failed(hr) ? hr : E_FAIL));
  }
  auto img = imageOfDIB(bitmap);
  // Deleted before the result is checked, so that a failed conversion does not leak the bitmap.
  DeleteObject(bitmap);
  if (!img) return base::Fail(img.error());
  return image::EncodePNG(fitIcon(*img, side));
}

// Queues one delete with a sink that vetoes permanent removal, runs it, and then works out from
// three signals whether the item was recycled. COM must be initialised on the calling thread.
base::Result<> WindowsShell::TrashItem(const std::string& path) {
  std::wstring w = TRY(shellText(path, "path"));
  released<IShellItem> item;
  HRESULT hr = SHCreateItemFromParsingName(w.c_str(), nullptr, IID_IShellItem,
                                           reinterpret_cast<void**>(&item.p));
  if (failed(hr)) {
    return base::Fail(base::Wrap(hresultError("SHCreateItemFromParsingName", hr),
                                 "vexo: cannot move {} to the recycle bin", path));
  }
  // Declared before the operation on purpose: locals are destroyed in reverse order, so the
  // operation is released while the sink it may point to still exists.
  trashSink sink;
  released<IFileOperation> op;
  hr = fileOperationMaker()(&op.p);
  if (failed(hr) || op.p == nullptr) {
    return base::Fail(hresultError("CoCreateInstance(FileOperation)", failed(hr) ? hr : E_FAIL));
  }
  // These flags ask for recycling and switch off the dialogs. With no prompt to warn the user, the
  // sink is what stands between the item and a permanent delete.
  constexpr DWORD kFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR |
                           FOF_NOERRORUI | FOFX_RECYCLEONDELETE | FOFX_ADDUNDORECORD;
  if (hr = op.p->SetOperationFlags(kFlags); failed(hr)) {
    return base::Fail(hresultError("IFileOperation.SetOperationFlags", hr));
  }
  // This just queues the delete; nothing happens to the item until PerformOperations.
  if (hr = op.p->DeleteItem(item.p, &sink); failed(hr)) {
    return base::Fail(hresultError("IFileOperation.DeleteItem", hr));
  }
  const HRESULT performed = op.p->PerformOperations();
  BOOL aborted = FALSE;
  (void)op.p->GetAnyOperationsAborted(&aborted);
  // Checked first, because a veto can also show up as a failed result or as an abort, and those
  // branches would give a less exact message.
  if (sink.refused) {
    return base::Fail(base::Errorf(
        "vexo: cannot move {} to the recycle bin: it would be deleted permanently", path));
  }
  if (failed(performed)) {
    return base::Fail(base::Wrap(hresultError("IFileOperation.PerformOperations", performed),
                                 "vexo: cannot move {} to the recycle bin", path));
  }
  // The operation can return success although an item was aborted, so this flag needs its own
  // check.
  if (aborted) return base::Fail(base::Errorf("vexo: cannot move {} to the recycle bin", path));
  return {};
}

base::Result<std::vector<platform::Application>> installedApplications() {
  // The shell's folder wants an apartment of its own, and a folder of a broken system may
  // never answer: the caller waits a while, not for ever.
  struct shared {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    base::Result<std::vector<platform::Application>> result =
        base::Fail(base::NewError("vexo: listing the applications did not finish"));
  };
  // Shared ownership lets the caller give up while the task still runs: a late task writes into
  // state that it keeps alive itself.
  auto s = std::make_shared<shared>();
  const bool started = base::Go([s] {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Starts as a successful empty list, so entries can be appended directly and a folder without
    // items is not an error.
    base::Result<std::vector<platform::Application>> out = std::vector<platform::Application>{};
    IShellItem* folder = nullptr;
    IEnumShellItems* items = nullptr;
    HRESULT hr = SHGetKnownFolderItem(FOLDERID_AppsFolder, KF_FLAG_DEFAULT, nullptr,
                                      IID_IShellItem, reinterpret_cast<void**>(&folder));
    if (failed(hr)) {
      out = base::Fail(hresultError("SHGetKnownFolderItem(AppsFolder)", hr));
    } else if (hr = folder->BindToHandler(nullptr, BHID_EnumItems, IID_IEnumShellItems,
                                          reinterpret_cast<void**>(&items));
               failed(hr)) {
      out = base::Fail(hresultError("enumerating the Applications folder", hr));
    } else {
      IShellItem* item = nullptr;
      ULONG fetched = 0;
      while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        auto name = [&](SIGDN kind) {
          wchar_t* p = nullptr;
          return SUCCEEDED(item->GetDisplayName(kind, &p)) ? takeWstr(p) : std::string();
        };
        std::string display = name(SIGDN_NORMALDISPLAY), id = name(SIGDN_PARENTRELATIVEPARSING);
        item->Release();
        // A name that could not be read comes back empty, and an entry lacking either name is
        // skipped instead of failing the list.
        if (!display.empty() && !id.empty()) {
          out->push_back({.Name = display, .ID = id, .Path = "shell:AppsFolder\\" + id});
        }
      }
    }
    // The interfaces have to be released before the apartment is closed below, and it is closed
    // only if opening it succeeded.
    if (items != nullptr) items->Release();
    if (folder != nullptr) folder->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    // The slow shell work is done without the lock, which covers just the hand-over; the caller's
    // timed wait can therefore end even if the shell never answers.
    std::lock_guard lock(s->mu);
    s->result = std::move(out);
    s->done = true;
    s->cv.notify_all();
  });
  if (!started) return base::Fail(base::NewError("vexo: no task could list the applications"));
  std::unique_lock lock(s->mu);
  // The predicate covers a task that finished before the wait began as well as spurious wake-ups.
  // Ten seconds is the limit for the wait.
  if (!s->cv.wait_for(lock, std::chrono::seconds(10), [&] { return s->done; })) {
    return base::Fail(base::NewError("vexo: listing the applications did not finish in time"));
  }
  // Moving the list out is fine here: done is set, so the task no longer writes to it, and the
  // lock is still held.
  return std::move(s->result);
}

}  // namespace vexo::windows::detail
