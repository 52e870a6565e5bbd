// Clipboard and OLE drag and drop of the Windows back end: the program's data object over
// transfer data and its format enumerator (dataobject.cpp), the clipboard service
// (clipboard.cpp), the drop target of every content surface (droptarget.cpp) and the drag
// source (dragsource.cpp). The conversions are clipformats.h's.
#pragma once

#include "vexo/internal/windows/clipformats.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

// The system's registry of clipboard format names, with "HTML Format" and "PNG" registered
// once for the life of the process.
FormatNames& systemFormatNames();

// OleInitialize once per process, on the UI thread.
void initOle();

// ===== The data object (dataobject.cpp) =====

// The program's IDataObject over transfer data: each offered format has a producer that reads
// and converts the data when a consumer asks. Lives while anyone holds a reference.
class DataObject final : public IDataObject {
 public:
  using Producer = std::function<base::Result<std::string>()>;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* f, STGMEDIUM* m, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  // Replaces the producers and the offered list by those of the data; media stored by SetData
  // are still served but no longer offered.
  base::Result<> setProviders(const transfer::Data& data, std::string_view session);
  // Calls every producer once; the first error.
  base::Result<> produceAll();
  // Every GetData but for stored media answers DV_E_FORMATETC from now on.
  void dropProviders();

  std::map<uint16_t, Producer> providers;
  std::vector<uint16_t> formats;  // offer order; an id can occur twice
  std::map<uint16_t, STGMEDIUM> extra;
  std::optional<base::Error> err;  // the last producer error of a GetData
  bool clipboard = false;
  std::function<void()> onRelease;

 private:
  friend base::Result<DataObject*> newTransferData(const transfer::Data&, std::string_view, bool);
  DataObject() = default;
  ~DataObject();
  LONG refs_ = 1;
};

// A new data object with one reference for the caller; fails when a format does not register.
base::Result<DataObject*> newTransferData(const transfer::Data& data, std::string_view session,
                                          bool clipboard);
// Every live data object, in no set order.
std::vector<DataObject*> liveDataObjects();
// A movable global block holding a copy of the bytes, at least 1 byte; null on failure.
HGLOBAL dataGlobal(std::string_view bytes);
// A copy of a global block's bytes; errors name the reader ("clipboard" or "drag").
base::Result<std::string> globalBytes(HGLOBAL h, std::string_view what);
// COM objects of this file that are alive (data objects, enumerators, drop sources and
// targets): the tests' check that every count reaches zero.
int64_t liveOleObjects();
void countOleObject(int delta);

// The non-empty paths of a CF_HDROP block; ANSI names are in the system's code page.
std::vector<std::string> hdropPaths(std::string_view dropfiles);

// ===== The clipboard (clipboard.cpp) =====

// The platform contract's Clipboard on the system clipboard; UI thread only.
std::unique_ptr<platform::Clipboard> newClipboard(Backend& b);
// How long a busy clipboard is retried; tests shorten nothing, they let go in time.
inline constexpr std::chrono::milliseconds clipboardRetry{1000};

// ===== Drop target and drag source (droptarget.cpp, dragsource.cpp) =====

// A format of a drag source's data object, from a stream or global memory, at most 64 MiB.
base::Result<std::string> oleDataBytes(IDataObject* d, uint16_t id);
// The paths of the source's CF_HDROP; none when it has none.
std::optional<std::vector<std::string>> droppedPaths(IDataObject* d);

// The drop target of one surface. Drags become surface events 23 (over), 24 (left) and 25
// (dropped); a source that offers files with the link effect only becomes events 17 and 19.
class DropTarget final : public IDropTarget {
 public:
  explicit DropTarget(Surface& s);
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* d, DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* d, DWORD keys, POINTL pt, DWORD* effect) override;
  // The surface is gone; the system may still hold the target for a while.
  void detach() { s_ = nullptr; }
  // The offer of the drag now over the surface, none between drags.
  const platform::DataDragEvent* drag() const { return drag_ ? &*drag_ : nullptr; }

 private:
  ~DropTarget();
  void enter(IDataObject* d, DWORD allowed, DWORD keys);
  void leave();
  void over(DWORD keys, POINTL pt, DWORD* effect);
  void drop(IDataObject* d, POINTL pt, DWORD* effect);
  std::pair<double, double> surfacePoint(POINTL pt);
  // Embedded pages that take drags: the one under the point, handing the drag to it (true when
  // one took it), and taking it back (true when a page had it).
  std::shared_ptr<EmbeddedPage> pageAt(POINTL pt);
  bool overPage(DWORD keys, POINTL pt, DWORD* effect);
  bool leavePage();

  LONG refs_ = 1;
  Surface* s_;
  IDataObject* data_ = nullptr;
  IDropTargetHelper* helper_ = nullptr;
  std::optional<platform::DataDragEvent> drag_;
  FormatListing formats_;
  bool legacyLink_ = false;
  std::shared_ptr<EmbeddedPage> page_;  // the page the drag is handed to
};

// The drop source of a running drag: only the left button is watched.
class DropSource final : public IDropSource {
 public:
  DropSource();
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
  bool canceled = false;  // set by CancelDataDrag
  bool escaped = false;   // the drag ended by Escape or cancellation

 private:
  ~DropSource();
  LONG refs_ = 1;
};

// Makes the surface an OLE drop target; revoked by revokeFileDrops.
void acceptFileDrops(Surface& s);
void revokeFileDrops(Surface& s);
// Runs an OLE drag of the request's data from the surface; Done runs before it returns.
void startDataDrag(Surface& s, platform::DragRequest req);
// Ends the surface's running drag as Escape would.
void cancelDataDrag(Surface& s);
// Gives the drag-image manager the request's preview, scaled to the surface's DPI; without a
// manager or a bitmap the drag runs without an image. The manager's answer, for tests.
HRESULT dragImage(Surface& s, IDataObject* d, const platform::DragRequest& req);
// The drag-image bitmap size and cursor offset of a preview at a DPI.
struct DragImageSize {
  int64_t W = 0, H = 0, HotX = 0, HotY = 0;
};
DragImageSize dragImageSize(int64_t w, int64_t h, int64_t hotX, int64_t hotY, uint32_t dpi);
// The preview's pixels scaled to the DPI by the nearest pixel, bytes unchanged.
std::vector<uint32_t> dragImagePixels(const platform::DragRequest& req, uint32_t dpi);

}  // namespace vexo::windows::detail
