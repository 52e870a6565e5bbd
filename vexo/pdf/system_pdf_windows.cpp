// The system engine: the Windows runtime's PDF class, used only when PDFium cannot be loaded. All
// of its work runs on one thread of its own that joins the multithreaded apartment; other tasks
// hand it closures and wait. It gives sizes and renders, no text and no links.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "vexo/base/scope.h"
#include "vexo/internal/image/image.h"
#include "vexo/pdf/internal.h"

namespace vexo::pdf::detail {
namespace {

using hstring = void*;

// Interface identifiers as Windows publishes them.
constexpr GUID kPdfDocumentStatics = {
    0x433A0B5F, 0xC007, 0x4788, {0x90, 0xF2, 0x08, 0x14, 0x3D, 0x92, 0x25, 0x99}};
constexpr GUID kPdfPageRenderOptions = {
    0x3C98056F, 0xB7CF, 0x4C29, {0x9A, 0x04, 0x52, 0xD9, 0x02, 0x67, 0xF4, 0x25}};
constexpr GUID kAsyncInfo = {
    0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kRandomAccessStream = {
    0x905A0FE1, 0xBC53, 0x11DF, {0x8C, 0x49, 0x00, 0x1E, 0x4F, 0xC6, 0x86, 0xDA}};

// Method-table positions, IUnknown's three (and IInspectable's three) counted.
enum : int {
  // Each position is good only for a pointer to the interface that declares it, so equal numbers
  // here stand for different methods. Position 8 loads a document on the statics object but
  // fetches results on the operation.
  kQueryInterface = 0, kRelease = 2,
  kLoadFromStreamAsync = 8, kGetResults = 8,
  kGetStatus = 7, kCancel = 9,
  kGetPage = 6, kGetPageCount = 7,
  kRenderWithOptionsToStreamAsync = 7, kGetSize = 10,
  kPutSourceRect = 7, kPutDestinationWidth = 9, kPutDestinationHeight = 11,
  kPutBackgroundColor = 13,
  // The classic stream derives from IUnknown alone, so its own methods begin at 3, where those of
  // the runtime interfaces begin at 6.
  kStreamRead = 3, kStreamSeek = 5,
};

// Calls a COM method by table position. The signature is deduced from the arguments as passed, so
// their types must match the method's exactly, which is why callers write UINT32{...} or
// DWORD{...} instead of plain literals.
template <typename... A>
HRESULT call(void* obj, int index, A... args) {
  using fn = HRESULT(STDMETHODCALLTYPE*)(void*, A...);
  // A COM object's first word points to its method table.
  void** table = *static_cast<void***>(obj);
  return reinterpret_cast<fn>(table[index])(obj, args...);
}

// Accepts null, so cleanup can run over objects that were only partly built.
void release(void* obj) {
  if (!obj) return;
  using fn = ULONG(STDMETHODCALLTYPE*)(void*);
  reinterpret_cast<fn>((*static_cast<void***>(obj))[kRelease])(obj);
}

// Entry points looked up by load(), which hands out an engine only when all of them were found.
struct runtime {
  HRESULT(WINAPI* RoInitialize)(int);
  HRESULT(WINAPI* RoGetActivationFactory)(hstring, const GUID&, void**);
  HRESULT(WINAPI* RoActivateInstance)(hstring, void**);
  HRESULT(WINAPI* WindowsCreateString)(const wchar_t*, UINT32, hstring*);
  HRESULT(WINAPI* WindowsDeleteString)(hstring);
  void*(WINAPI* SHCreateMemStream)(const BYTE*, UINT);
  HRESULT(WINAPI* CreateRandomAccessStreamOverStream)(void*, int, const GUID&, void**);
};

// The engine's one thread and its queue; it lives as long as the process.
class worker {
 public:
  ~worker() {
    {
      // Set under the lock so the thread cannot miss it between testing its condition and going to
      // sleep.
      std::lock_guard l(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    // There is no thread to join when start() was never called, as when load() fails to bind a
    // function.
    if (thread_.joinable()) thread_.join();
  }

  // Runs first on the new thread before any job, so per-thread setup is done by the time jobs run.
  void start(std::function<void()> first) {
    thread_ = std::thread([this, first = std::move(first)] {
      first();
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock l(mu_);
          cv_.wait(l, [&] { return stop_ || !jobs_.empty(); });
          // Stopping is tested before the queue, so jobs still waiting are dropped.
          if (stop_) return;
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        // Runs with mu_ released, so other tasks can queue work meanwhile.
        job();
      }
    });
  }

  // Runs fn on the thread and waits for it.
  template <typename F>
  auto on(F&& fn) -> decltype(fn()) {
    // An optional, because the result type need not be default constructible and its being filled
    // doubles as the finished flag.
    std::optional<decltype(fn())> out;
    std::mutex m;
    std::condition_variable done;
    {
      std::lock_guard l(mu_);
      // Capturing locals by reference is sound because on() does not return before the job has
      // filled out. It must not be called from the worker thread itself, which would then wait for
      // a job only it can run.
      jobs_.push_back([&] {
        auto r = fn();
        std::lock_guard g(m);
        out.emplace(std::move(r));
        // Notified while m is held: the waiter cannot return and destroy done before this call is
        // over.
        done.notify_all();
      });
    }
    cv_.notify_all();
    std::unique_lock l(m);
    done.wait(l, [&] { return out.has_value(); });
    return std::move(*out);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

struct systemEngine {
  runtime rt{};
  bool available = false;
  // Declared last, so it is destroyed first: the thread is joined while rt still exists.
  worker thread;
};

template <typename T>
bool bindProc(nativeLibrary& lib, const char* name, T& out) {
  out = reinterpret_cast<T>(lib.symbol(name));
  return out != nullptr;
}

// Sets the engine up once, even with concurrent callers, since a static's initializer runs a
// single time. A failure is remembered too, so later calls return null at once.
systemEngine* load() {
  static systemEngine* engine = [] () -> systemEngine* {
    // Filled only when every function was found, and outliving the engine, whose function pointers
    // lead into these libraries.
    static std::unique_ptr<nativeLibrary> combase, shlwapi, shcore;
    auto c = nativeLibrary::load("combase.dll", true);
    auto s = nativeLibrary::load("shlwapi.dll", true);
    auto h = nativeLibrary::load("shcore.dll", true);
    if (!c || !s || !h) return nullptr;
    static systemEngine e;
    runtime& rt = e.rt;
    if (!bindProc(**c, "RoInitialize", rt.RoInitialize) ||
        !bindProc(**c, "RoGetActivationFactory", rt.RoGetActivationFactory) ||
        !bindProc(**c, "RoActivateInstance", rt.RoActivateInstance) ||
        !bindProc(**c, "WindowsCreateString", rt.WindowsCreateString) ||
        !bindProc(**c, "WindowsDeleteString", rt.WindowsDeleteString) ||
        !bindProc(**s, "SHCreateMemStream", rt.SHCreateMemStream) ||
        !bindProc(**h, "CreateRandomAccessStreamOverStream", rt.CreateRandomAccessStreamOverStream))
      return nullptr;
    combase = std::move(*c);
    shlwapi = std::move(*s);
    shcore = std::move(*h);
    // These locals are shared with the new thread, so load() waits below until it has reported the
    // outcome.
    std::mutex m;
    std::condition_variable cv;
    std::optional<bool> ok;
    e.thread.start([&] {
      // Any non-negative HRESULT is success, including the one for a thread that was already
      // initialized.
      const bool r = e.rt.RoInitialize(1) >= 0;
      std::lock_guard l(m);
      ok = r;
      cv.notify_all();
    });
    std::unique_lock l(m);
    cv.wait(l, [&] { return ok.has_value(); });
    e.available = *ok;
    return &e;
  }();
  return engine && engine->available ? engine : nullptr;
}

// A runtime string, freed with the object.
struct hstr {
  const runtime* rt;
  hstring h = nullptr;
  ~hstr() {
    if (h) rt->WindowsDeleteString(h);
  }
};

base::Result<> makeString(const runtime& rt, const wchar_t* s, hstr& out) {
  out.rt = &rt;
  // The length excludes the terminating null.
  if (rt.WindowsCreateString(s, static_cast<UINT32>(wcslen(s)), &out.h) < 0) {
    out.h = nullptr;
    return Fail(errWindowsPdf);
  }
  return {};
}

// A classic stream holding a copy of the bytes, and the runtime stream over it.
struct memStream {
  void* classic = nullptr;
  void* stream = nullptr;
  ~memStream() {
    // The runtime stream sits on the classic one, so it goes first.
    release(stream);
    release(classic);
  }
};

base::Result<> makeStream(const runtime& rt, std::string_view data, memStream& out) {
  // Empty data gives an empty stream, which renderPart uses as its output target.
  out.classic = rt.SHCreateMemStream(
      data.empty() ? nullptr : reinterpret_cast<const BYTE*>(data.data()),
      static_cast<UINT>(data.size()));
  if (!out.classic) return Fail(errWindowsPdf);
  if (rt.CreateRandomAccessStreamOverStream(out.classic, 0, kRandomAccessStream, &out.stream) < 0)
    return Fail(errWindowsPdf);
  return {};
}

// Waits for an operation; false when it did not complete. A wait past the limit cancels it.
base::Result<bool> await(void* op) {
  void* info = nullptr;
  // The status and cancel methods belong to another interface of the operation, whose reference
  // must be released separately.
  if (call(op, kQueryInterface, &kAsyncInfo, &info) < 0 || !info) return false;
  base::ScopeExit done([&] { release(info); });
  auto r = awaitStatus(
      [&]() -> std::optional<asyncStatus> {
        int s = 0;
        // An unreadable status ends the wait as not completed, not as an error.
        if (call(info, kGetStatus, &s) < 0) return std::nullopt;
        return static_cast<asyncStatus>(s);
      },
      base::SystemClock(), [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); });
  // awaitStatus fails only at its time limit, so this cancels nothing that ended by itself.
  if (!r) call(info, kCancel);
  return r;
}

// open and renderPart run on the worker thread, while close and render may be called from
// elsewhere and pass their work to it. The page count and sizes are read without a lock, as only
// open writes them, before the document is handed out.
class winDoc final : public engine {
 public:
  explicit winDoc(systemEngine& e) : e_(e) {}

  base::Result<> open(std::string_view data) {
    const runtime& rt = e_.rt;
    // The class first: where it is missing (Wine), the stream functions may be stubs that stop
    // the process when called.
    hstr name;
    TRY(makeString(rt, L"Windows.Data.Pdf.PdfDocument", name));
    void* statics = nullptr;
    if (rt.RoGetActivationFactory(name.h, kPdfDocumentStatics, &statics) < 0 || !statics)
      return Fail(ErrNoEngine);
    base::ScopeExit s([&] { release(statics); });
    memStream ms;
    TRY(makeStream(rt, data, ms));
    void* op = nullptr;
    if (call(statics, kLoadFromStreamAsync, ms.stream, &op) < 0 || !op) return Fail(ErrNotPDF);
    base::ScopeExit o([&] { release(op); });
    auto ok = await(op);
    if (!ok) return Fail(ok.error());
    // Results may be fetched only after the operation has completed, hence the order of these
    // tests.
    if (!*ok || call(op, kGetResults, &doc_) < 0 || !doc_) return Fail(ErrNotPDF);
    UINT32 n = 0;
    call(doc_, kGetPageCount, &n);
    // Above the page limit only the count is kept, so that size() answers an empty Size, and no
    // page is loaded.
    if (n > static_cast<UINT32>(kMaxPages)) {
      count_ = n;
      return {};
    }
    for (UINT32 i = 0; i < n; i++) {
      void* page = nullptr;
      if (call(doc_, kGetPage, i, &page) < 0 || !page) {
        release(doc_);
        doc_ = nullptr;
        return Fail(ErrNoPage);
      }
      float size[2] = {0, 0};
      call(page, kGetSize, size);
      release(page);
      // The runtime measures in units of 1/96 inch: 816 by 1056 becomes 612 by 792 points.
      sizes_.push_back(dipsToPoints(size[0], size[1]));
    }
    count_ = n;
    return {};
  }

  void close() override {
    e_.thread.on([&] {
      release(doc_);
      doc_ = nullptr;
      // on() needs a value to store, so the closure returns a dummy.
      return 0;
    });
  }

  base::Result<std::vector<Link>> links(int64_t) override { return std::vector<Link>{}; }
  int64_t pages() override { return count_; }
  Size size(int64_t page) override {
    return page < static_cast<int64_t>(sizes_.size()) ? sizes_[page] : Size{};
  }
  base::Result<pdf::Text> text(int64_t) override { return Fail(ErrNoText); }

  base::Result<Image> render(int64_t page, double scale, base::IRect r) override {
    // The whole page's pixel size tells renderPart whether r covers all of it.
    base::ISize whole = TRY(pagePixels(sizes_[page], scale));
    return e_.thread.on([&] { return renderPart(page, scale, r, whole); });
  }

 private:
  base::Result<Image> renderPart(int64_t index, double scale, base::IRect r, base::ISize whole) {
    const runtime& rt = e_.rt;
    const bool partial = !(r.MinX == 0 && r.MinY == 0 && r.MaxX == whole.Width &&
                           r.MaxY == whole.Height);
    void* page = nullptr;
    if (call(doc_, kGetPage, static_cast<UINT32>(index), &page) < 0 || !page)
      return Fail(ErrNoPage);
    base::ScopeExit p([&] { release(page); });
    hstr name;
    TRY(makeString(rt, L"Windows.Data.Pdf.PdfPageRenderOptions", name));
    void* inst = nullptr;
    if (rt.RoActivateInstance(name.h, &inst) < 0 || !inst) return Fail(errWindowsPdf);
    base::ScopeExit i([&] { release(inst); });
    void* opts = nullptr;
    if (call(inst, kQueryInterface, &kPdfPageRenderOptions, &opts) < 0 || !opts)
      return Fail(errWindowsPdf);
    base::ScopeExit o([&] { release(opts); });
    const UINT32 w = static_cast<UINT32>(r.Dx()), h = static_cast<UINT32>(r.Dy());
    // The source is in the page's own units, the destination in pixels. At scale 2, r from (10,
    // 20) to (110, 70) selects about 66.7 by 33.3 units at (6.7, 13.3), drawn into 100 by 50
    // pixels. A whole page needs no source rectangle.
    if (partial) {
      dipRect src = sourceRect(r, scale);
      call(opts, kPutSourceRect, &src);
    }
    call(opts, kPutDestinationWidth, w);
    call(opts, kPutDestinationHeight, h);
    call(opts, kPutBackgroundColor, UINT32{0xFFFFFFFF});
    memStream out;
    TRY(makeStream(rt, {}, out));
    void* action = nullptr;
    if (call(page, kRenderWithOptionsToStreamAsync, out.stream, opts, &action) < 0 || !action)
      return Fail(errWindowsPdf);
    base::ScopeExit a([&] { release(action); });
    auto ok = await(action);
    if (!ok) return Fail(ok.error());
    if (!*ok) return Fail(errWindowsPdf);
    ULARGE_INTEGER end{}, start{};
    LARGE_INTEGER zero{};
    // Seeking to the end yields the length; seeking back to the start is needed because the read
    // begins at the current position.
    if (call(out.classic, kStreamSeek, zero, DWORD{2}, &end) < 0 ||
        call(out.classic, kStreamSeek, zero, DWORD{0}, &start) < 0)
      return Fail(errWindowsPdf);
    const uint64_t n = end.QuadPart;
    // The read takes a 32-bit length, and an empty stream holds no picture.
    if (n == 0 || n > UINT32_MAX) return Fail(errWindowsPdf);
    std::string png(static_cast<size_t>(n), '\0');
    ULONG got = 0;
    if (call(out.classic, kStreamRead, png.data(), static_cast<ULONG>(n), &got) < 0 || got != n)
      return Fail(errWindowsPdf);
    auto pic = TRY(image::DecodePNG(png));
    Image img;
    img.Width = w;
    img.Height = h;
    img.Stride = img.Width * 4;
    img.Pix.assign(static_cast<size_t>(img.Stride * img.Height), 0xFF);
    // The picture over white, from its own top-left corner; what it does not cover stays white.
    const int64_t cw = std::min<int64_t>(pic.Width, w), ch = std::min<int64_t>(pic.Height, h);
    for (int64_t y = 0; y < ch; y++)
      for (int64_t x = 0; x < cw; x++) {
        const uint8_t* s = &pic.Pix[(y * pic.Width + x) * 4];
        uint8_t* d = &img.Pix[y * img.Stride + x * 4];
        // Blends over white by the source alpha: a channel of 100 at alpha 128 gives (12800 +
        // 32385) / 255 = 177. The fourth byte keeps 255 from the fill.
        for (int c = 0; c < 3; c++) d[c] = static_cast<uint8_t>((s[c] * s[3] + 255 * (255 - s[3])) / 255);
      }
    return img;
  }

  systemEngine& e_;
  // Used only on the worker thread.
  void* doc_ = nullptr;
  int64_t count_ = 0;
  std::vector<Size> sizes_;
};

}  // namespace

base::Result<std::unique_ptr<engine>> openWinRT(std::string_view data) {
  systemEngine* e = load();
  if (!e) return Fail(ErrNoEngine);
  auto d = std::make_unique<winDoc>(*e);
  // The worker opens the document while this call waits, so data need only stay valid until it
  // returns.
  auto r = e->thread.on([&] { return d->open(data); });
  if (!r) return Fail(r.error());
  return std::unique_ptr<engine>(std::move(d));
}

}  // namespace vexo::pdf::detail
