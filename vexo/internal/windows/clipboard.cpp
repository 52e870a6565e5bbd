// The platform contract's Clipboard on the system clipboard. Writing places the program's data
// object there, which converts nothing until someone pastes; while the program still owns the
// clipboard it reads its own data without the system.
#include <ole2.h>

#include "vexo/base/scope.h"
#include "vexo/internal/windows/ole.h"

namespace vexo::windows::detail {

namespace {

// Returned by ReadData when open() has given up. The other readers have no error to return and
// answer with an empty result instead.
const base::Error& errClipboardBusy() {
  static const base::Error& e = base::NewSentinel("vexo: the clipboard is busy");
  return e;
}

// Returned when current() gives another record after Materialize than before it, so data of a lost
// clipboard is not passed off as its present contents.
const base::Error& errChangedWhileReading() {
  static const base::Error& e =
      base::NewSentinel("vexo: clipboard contents changed while reading");
  return e;
}

// What this process has placed on the clipboard.
struct ClipSource {
  // Holds no counted reference: WriteData releases its own once the system has taken one. The
  // object's onRelease leads to release(), which takes this record out of current_.
  DataObject* object = nullptr;
  transfer::Data data;
  // The caller's callback. release() moves it out before the call, so it runs at most once however
  // many paths lead there.
  std::function<void()> released;
};

// current_ is set while this program's data is on the clipboard. Formats, ReadData and Flush look
// at it first; ReadText, ReadHTML and ReadImage go through the system even for the program's own
// data.
class WinClipboard final : public platform::Clipboard {
 public:
  explicit WinClipboard(Backend& b) : b_(b) {}
  // Other programs may hold the data objects longer: they must not call back into this one.
  ~WinClipboard() override {
    // The onRelease set by WriteData captures this. Dropping it here runs no callback; Close is
    // the method that does.
    for (DataObject* o : liveDataObjects())
      if (o->clipboard) o->onRelease = nullptr;
  }

  std::vector<std::string> AvailableFormats() override {
    std::vector<std::string> out;
    for (const transfer::Format& f : Formats()) out.push_back(f.str());
    return out;
  }

  base::Result<> Clear() override { return WriteData(transfer::Data(), nullptr); }

  void Close() override {
    // Only data still owned is withdrawn. After a successful Flush current_ is null, so flushed
    // data stays on the clipboard.
    if (current()) (void)WriteData(transfer::Data(), nullptr);
    // An object that another program still references survives the withdrawal. It loses its
    // producers here and its callback runs now instead of at its last release.
    for (DataObject* o : liveDataObjects()) {
      if (!o->clipboard) continue;
      o->dropProviders();
      if (auto fn = std::move(o->onRelease)) {
        // A moved-from std::function has an unspecified value, so it is emptied explicitly; the
        // object's later release must not run it again.
        o->onRelease = nullptr;
        fn();
      }
    }
  }

  base::Result<> Flush() override {
    std::shared_ptr<ClipSource> src = current();
    if (!src) return {};
    DataObject* o = src->object;
    // The system drops its reference during OleFlushClipboard. This one keeps the object alive for
    // the use of onRelease after it.
    o->AddRef();
    base::ScopeExit unref([o] { o->Release(); });
    transfer::Data data = TRY(src->data.Materialize(src->data.Formats()));
    // Materialize may run code that changes the clipboard, and flushing then would fix someone
    // else's contents in place.
    if (current() != src) return base::Fail(errChangedWhileReading());
    TRY(o->produceAll());
    TRY(o->setProviders(data, ""));
    src->data = data;
    HRESULT hr = oleClipboard([] { return OleFlushClipboard(); });
    if (failed(hr)) return base::Fail(hresultError("OleFlushClipboard", hr));
    // Cleared before the last reference goes, since release(src) does the same work on the next
    // line. If the flush failed, the callback stays in place for later.
    o->onRelease = nullptr;
    release(src);
    return {};
  }

  std::vector<transfer::Format> Formats() override {
    if (auto src = current()) return src->data.Formats();
    // A clipboard that stays busy looks like an empty one here, as there is no error to return.
    if (!open()) return {};
    base::ScopeExit close([] { CloseClipboard(); });
    std::vector<transfer::Format> out;
    for (const std::string& n : listing().Names) out.emplace_back(n);
    return out;
  }

  // An empty list of formats asks for everything. Data read from the system comes back as a single
  // item, while the program's own data is materialized from the record without opening the
  // clipboard.
  base::Result<transfer::Data> ReadData(const std::vector<transfer::Format>& formats) override {
    if (auto src = current()) {
      auto got = src->data.Materialize(formats.empty() ? src->data.Formats() : formats);
      if (current() != src) return base::Fail(errChangedWhileReading());
      return got;
    }
    if (!open()) return base::Fail(errClipboardBusy());
    base::ScopeExit close([] { CloseClipboard(); });
    FormatListing l = listing();
    std::vector<transfer::Format> wanted = formats;
    if (wanted.empty()) {
      if (l.Names.empty()) return transfer::Data();
      for (const std::string& n : l.Names) wanted.emplace_back(n);
    }
    std::vector<transfer::Representation> reps;
    std::vector<transfer::Format> seen;
    for (const transfer::Format& f : wanted) {
      auto id = l.IDs.find(f.str());
      // Formats that are absent or asked for twice are passed over; only when nothing at all was
      // read does the call fail with ErrUnavailable.
      if (id == l.IDs.end() || std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
      seen.push_back(f);
      auto bytes = readRep(f, id->second);
      if (!bytes) {
        // A format the caller named must be readable or the call fails. When reading everything,
        // an unreadable one is left out.
        if (!formats.empty()) return base::Fail(bytes.error());
        continue;
      }
      reps.push_back(transfer::Bytes(f, *bytes));
    }
    if (reps.empty()) return base::Fail(transfer::ErrUnavailable());
    return transfer::New({transfer::NewItem(std::move(reps))});
  }

  std::string ReadHTML() override {
    if (!open()) return {};
    base::ScopeExit close([] { CloseClipboard(); });
    std::string d = block(systemFormatNames().HTML).value_or(std::string());
    while (!d.empty() && d.back() == '\0') d.pop_back();
    return htmlFragment(d).value_or(std::string());
  }

  std::string ReadImage() override {
    if (!open()) return {};
    base::ScopeExit close([] { CloseClipboard(); });
    // The PNG block is returned byte for byte. The bitmap is the fallback and is encoded as PNG.
    if (auto png = block(systemFormatNames().PNG); png && !png->empty()) return *png;
    auto dib = block(cfDIB);
    if (!dib) return {};
    auto img = dibToImage(*dib);
    if (!img) return {};
    return image::EncodePNG(*img).value_or(std::string());
  }

  std::string ReadText() override {
    if (!open()) return {};
    base::ScopeExit close([] { CloseClipboard(); });
    return oleText(block(cfUnicodeText).value_or(std::string()));
  }

  base::Result<> WriteData(const transfer::Data& data, std::function<void()> released) override {
    initOle();
    // Without formats the clipboard is emptied. No data object exists that could report its
    // release, so the callback runs at once.
    if (data.Formats().empty()) {
      HRESULT hr = oleClipboard([] { return OleSetClipboard(nullptr); });
      if (failed(hr)) return base::Fail(hresultError("OleSetClipboard", hr));
      if (released) released();
      return {};
    }
    // Checked before anything is built or placed, so a refused write leaves the clipboard as it
    // was.
    for (const transfer::Format& f : data.Formats()) {
      if (privateClipboardFormat(f.str()))
        return base::Fail(base::NewError("vexo: clipboard cannot contain native ownership metadata"));
    }
    DataObject* o = TRY(newTransferData(data, "", true));
    HRESULT hr = oleClipboard([o] { return OleSetClipboard(o); });
    if (failed(hr)) {
      // onRelease is not set yet, so dropping the object here does not run the caller's callback.
      o->Release();
      return base::Fail(hresultError("OleSetClipboard", hr));
    }
    auto src = std::make_shared<ClipSource>(ClipSource{o, data, std::move(released)});
    // Set after OleSetClipboard, during which the previous object may be released and its callback
    // may reset current_.
    current_ = src;
    o->onRelease = [this, weak = std::weak_ptr<ClipSource>(src)] {
      if (auto s = weak.lock()) release(s);
    };
    o->Release();
    return {};
  }

  base::Result<> WriteHTML(const std::string& html) override {
    // The markup itself is also offered as plain text: after writing "<p>a</p>", ReadText gives
    // "<p>a</p>" with its tags.
    return WriteData(transfer::New({transfer::NewItem(
                         {transfer::Bytes(transfer::Format("text/html"), html),
                          transfer::Bytes(transfer::Format::Text, html)})}),
                     nullptr);
  }

  base::Result<> WriteImage(const std::string& png) override {
    // Decoded only as a check; the bytes are stored as given.
    TRY(image::DecodePNG(png));
    return WriteData(
        transfer::New({transfer::NewItem({transfer::Bytes(transfer::Format("image/png"), png)})}),
        nullptr);
  }

  base::Result<> WriteText(const std::string& text) override {
    return WriteData(transfer::TextData(text), nullptr);
  }

 private:
  // Runs attempt until it needs no other try or a second has passed, handling only messages
  // sent by other threads and processes between tries.
  template <typename F>
  auto retry(F attempt, const std::function<bool(decltype(attempt()))>& again) {
    const auto deadline = b_.now() + clipboardRetry;
    auto r = attempt();
    // There is at least one attempt, and the last result is returned even when it still asks for
    // another try.
    while (again(r) && b_.now() < deadline) {
      MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_SENDMESSAGE, 0);
      MSG m;
      // PeekMessage delivers pending sent messages as a side effect. Without it, a program that
      // holds the clipboard and waits for an answer from this thread would block both until the
      // deadline.
      PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      r = attempt();
    }
    return r;
  }

  // After true the caller must call CloseClipboard, which the readers do with a ScopeExit.
  bool open() {
    HWND owner = b_.appHwnd();
    return retry([owner] { return OpenClipboard(owner) != 0; }, [](bool ok) { return !ok; });
  }

  HRESULT oleClipboard(const std::function<HRESULT()>& call) {
    // Other failures are returned at once, since waiting helps only against a clipboard held open.
    return retry(call, [](HRESULT hr) { return hr == CLIPBRD_E_CANT_OPEN; });
  }

  std::shared_ptr<ClipSource> current() {
    // Not a plain getter: the system is asked each time, because another program may have taken
    // the clipboard meanwhile.
    if (current_ && OleIsCurrentClipboard(current_->object) != S_OK) current_ = nullptr;
    return current_;
  }

  void release(const std::shared_ptr<ClipSource>& src) {
    // An older record must not clear a newer one that has taken its place.
    if (current_ == src) current_ = nullptr;
    src->data = transfer::Data();
    if (auto fn = std::move(src->released)) {
      src->released = nullptr;
      // Called last, when the record is already emptied, so the callback may use the clipboard
      // again.
      fn();
    }
  }

  // The clipboard is open in the calls below.
  FormatListing listing() {
    std::vector<uint16_t> ids;
    for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f))
      ids.push_back(static_cast<uint16_t>(f));
    // The system converts to these on request, for example from CF_TEXT or CF_BITMAP. An id
    // already enumerated is then in the list twice.
    for (UINT derived : {CF_UNICODETEXT, CF_DIB})
      if (IsClipboardFormatAvailable(derived)) ids.push_back(static_cast<uint16_t>(derived));
    return clipboardListing(ids, systemFormatNames());
  }

  // A copy of a format's block; none when absent or not lockable.
  std::optional<std::string> block(uint16_t id) {
    if (id == 0) return std::nullopt;
    HANDLE h = GetClipboardData(id);
    if (!h) return std::nullopt;
    // The handle belongs to the clipboard and must not be used after CloseClipboard, hence a copy.
    auto bytes = globalBytes(static_cast<HGLOBAL>(h), "clipboard");
    if (!bytes) return std::nullopt;
    return *bytes;
  }

  base::Result<std::string> readRep(const transfer::Format& mime, uint16_t id) {
    HANDLE h = GetClipboardData(id);
    if (!h) return base::Fail(transfer::ErrUnavailable());
    std::string bytes = TRY(globalBytes(static_cast<HGLOBAL>(h), "clipboard"));
    // One file block serves several formats, so the paths become file data first and the wanted
    // format is read from that.
    if (id == cfHDrop) {
      transfer::Data files = TRY(transfer::FileData(hdropPaths(bytes)));
      return files.Read(mime);
    }
    FormatNames& names = systemFormatNames();
    std::string out = TRY(readConversion(id, std::move(bytes), names, true));
    // Only a block registered under the MIME name itself can have a companion. A block of "abcdef"
    // whose companion says 3 gives "abc".
    if (names.Name(id) == mime.str()) {
      uint16_t companion = names.Register(lengthCompanion(mime.str()));
      if (companion && IsClipboardFormatAvailable(companion))
        if (auto n = block(companion)) out = cutToCompanion(std::move(out), *n);
    }
    return out;
  }

  Backend& b_;
  // Shared, so that Flush and ReadData can keep the record they began with while a callback resets
  // this field.
  std::shared_ptr<ClipSource> current_;
};

}  // namespace

std::unique_ptr<platform::Clipboard> newClipboard(Backend& b) {
  return std::make_unique<WinClipboard>(b);
}

platform::Clipboard& Backend::Clipboard() {
  // Created on first use and kept, so that all callers share one current_.
  if (!clipboard_) clipboard_ = newClipboard(*this);
  return *clipboard_;
}

}  // namespace vexo::windows::detail
