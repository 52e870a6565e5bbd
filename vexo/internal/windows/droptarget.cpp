// Every content surface is an OLE drop target: a drag over it becomes data drag events for the
// content, which chooses the operation and the formats it wants; at the drop exactly those are
// read from the source. Sources that offer files with the link effect only reach the content
// as plain file drags.
#include <ole2.h>
#include <shlobj.h>

#include "vexo/internal/webview2/com_windows.h"
#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/windows/ole.h"

namespace vexo::windows::detail {

namespace {

using platform::SurfaceEventKind;

// Receives OLE drag callbacks for one surface and routes each to either an embedded web page or
// the surface's own content, never both at once. Entering a drag caches the data object and its
// offered formats, which later callbacks rely on because DragOver carries no data. The page_
// pointer records which page currently holds the drag, and moving between page and content sends a
// leave to the side that loses it. A drop on content first repeats the hover step to get a fresh
// decision, then reads the chosen formats. Leaving or dropping clears the cached state, and
// acceptFileDrops and revokeFileDrops bound the target's lifetime.
const GUID clsidDragDropHelper = guid("4657278a-411b-11d2-839a-00c04fd918d0");
const GUID iidDropTargetHelper = guid("4657278b-411b-11d2-839a-00c04fd918d0");
// Bounds the format loop, so an enumerator that never reports its end can't hold up the drag
// forever.
constexpr ULONG maxOfferRecords = 1024;

// Control is tested first, so Control with Shift suggests copy.
transfer::Operation suggestedBy(DWORD keys) {
  if (keys & MK_CONTROL) return transfer::OperationCopy;
  if (keys & MK_SHIFT) return transfer::OperationMove;
  return transfer::OperationNone;
}

base::Result<std::string> readDragStream(IStream* s) {
  LARGE_INTEGER zero{};
  // The source may hand over a stream positioned anywhere, so reading starts from the beginning.
  if (failed(s->Seek(zero, STREAM_SEEK_SET, nullptr)))
    return base::Fail(base::NewError("vexo: cannot seek drag stream"));
  std::string out;
  std::vector<char> buf(65536);
  for (;;) {
    ULONG n = 0;
    HRESULT hr = s->Read(buf.data(), static_cast<ULONG>(buf.size()), &n);
    if (failed(hr) || n > buf.size()) return base::Fail(base::NewError("vexo: cannot read drag stream"));
    // Checked before appending, so the string never grows past the limit; a stream of exactly that
    // size still passes.
    if (static_cast<int64_t>(out.size()) + n > maxRepresentation)
      return base::Fail(base::NewError("vexo: drag representation exceeds 64 MiB"));
    out.append(buf.data(), n);
    // Either an empty read or S_FALSE, a read shorter than asked, marks the end. The bytes of that
    // last read are already appended.
    if (n == 0 || hr == S_FALSE) return out;
  }
}

}  // namespace

// Asks for a stream first and for global memory only if that request fails. Once the source grants
// a stream its outcome is final: a read error is returned, not retried through the other medium.
base::Result<std::string> oleDataBytes(IDataObject* d, uint16_t id) {
  FORMATETC f{id, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  STGMEDIUM m{};
  if (!failed(d->GetData(&f, &m))) {
    base::Result<std::string> r = base::Fail(transfer::ErrUnavailable());
    if (m.tymed == TYMED_ISTREAM && m.pstm) r = readDragStream(m.pstm);
    // The medium is released on success and on read failure alike, after its bytes were taken out.
    ReleaseStgMedium(&m);
    return r;
  }
  f.tymed = TYMED_HGLOBAL;
  m = STGMEDIUM{};
  if (failed(d->GetData(&f, &m))) return base::Fail(transfer::ErrUnavailable());
  base::Result<std::string> r = base::Fail(transfer::ErrUnavailable());
  if (m.tymed == TYMED_HGLOBAL && m.hGlobal) r = globalBytes(m.hGlobal, "drag");
  ReleaseStgMedium(&m);
  return r;
}

// Missing data, an unreadable block and an empty list all give nullopt, so a returned list has at
// least one path.
std::optional<std::vector<std::string>> droppedPaths(IDataObject* d) {
  FORMATETC f{cfHDrop, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  if (d->GetData(&f, &m) != S_OK) return std::nullopt;
  std::optional<std::vector<std::string>> paths;
  if (m.tymed == TYMED_HGLOBAL && m.hGlobal)
    if (auto b = globalBytes(m.hGlobal, "drag")) paths = hdropPaths(*b);
  ReleaseStgMedium(&m);
  if (paths && paths->empty()) paths.reset();
  return paths;
}

DropTarget::DropTarget(Surface& s) : s_(&s) {
  countOleObject(+1);
  void* h = nullptr;
  // The shell helper only draws the drag image. If it can't be created, helper_ is not set here
  // and the callbacks skip it.
  if (!failed(CoCreateInstance(clsidDragDropHelper, nullptr, CLSCTX_INPROC_SERVER,
                               iidDropTargetHelper, &h)))
    helper_ = static_cast<IDropTargetHelper*>(h);
}

DropTarget::~DropTarget() { countOleObject(-1); }

HRESULT DropTarget::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDropTarget)) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IDropTarget*>(this);
  return S_OK;
}

ULONG DropTarget::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG DropTarget::Release() {
  LONG n = --refs_;
  if (n > 0) return static_cast<ULONG>(n);
  // A target destroyed in the middle of a drag still holds the source's data object, so it is let
  // go here.
  leave();
  if (helper_) helper_->Release();
  helper_ = nullptr;
  delete this;
  return 0;
}

// On entry effect holds what the source allows, and on return what was chosen. The cached state
// must exist before routing, and the helper comes last so that it shows the chosen effect.
HRESULT DropTarget::DragEnter(IDataObject* d, DWORD keys, POINTL pt, DWORD* effect) {
  enter(d, effect ? *effect : 0, keys);
  if (!overPage(keys, pt, effect)) over(keys, pt, effect);
  if (helper_) {
    POINT p{pt.x, pt.y};
    helper_->DragEnter(s_ ? s_->hwnd : nullptr, d, &p, effect ? *effect : 0);
  }
  return S_OK;
}

HRESULT DropTarget::DragOver(DWORD keys, POINTL pt, DWORD* effect) {
  if (!overPage(keys, pt, effect)) over(keys, pt, effect);
  if (helper_) {
    POINT p{pt.x, pt.y};
    helper_->DragOver(&p, effect ? *effect : 0);
  }
  return S_OK;
}

HRESULT DropTarget::DragLeave() {
  if (helper_) helper_->DragLeave();
  // leavePage returning true means a page held the drag, so the content is told only when it was
  // the holder.
  if (!leavePage() && drag_ && s_) {
    platform::DataDragEvent empty;
    platform::SurfaceEvent ev;
    ev.Kind = SurfaceEventKind::DataDragLeave;
    ev.Drag = &empty;
    s_->send(ev);
  }
  leave();
  return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* d, DWORD keys, POINTL pt, DWORD* effect) {
  // Saved now because the calls below overwrite *effect with a choice.
  DWORD allowed = effect ? *effect : 0;
  if (d != data_) enter(d, allowed, keys);
  if (auto page = pageAt(pt)) {
    // The pointer may have reached a different page since the last DragOver, and a page must get
    // DragEnter before Drop.
    if (page != page_) overPage(keys, pt, effect);
    // overPage may have replaced the allowed effects with the page's choice, so the full set is
    // restored for the page's Drop.
    if (effect) *effect = allowed;
    if (void* c3 = page->dragController()) {
      POINT p = page->pagePoint(POINT{pt.x, pt.y});
      webview2::detail::invoke(c3, webview2::ICoreWebView2CompositionController3::Drop, d, keys,
                               p, effect);
    }
    // The drop itself ends the drag for the page, so page_ is cleared without sending DragLeave.
    page_.reset();
  } else {
    leavePage();
    // drop() depends on what this call leaves behind: legacyLink_, *effect and the content's
    // choices in drag_.
    over(keys, pt, effect);
    drop(d, pt, effect);
  }
  if (helper_) {
    POINT p{pt.x, pt.y};
    helper_->Drop(d, &p, effect ? *effect : 0);
  }
  leave();
  return S_OK;
}

// Starts from a clean state, so a drag that never got its leave can't mix with this one. The added
// reference keeps the data object alive between callbacks until leave() releases it. With a null
// object drag_ stays empty, and over() then refuses the drag.
void DropTarget::enter(IDataObject* d, DWORD allowed, DWORD keys) {
  leave();
  if (!d) return;
  d->AddRef();
  data_ = d;
  drag_.emplace();
  drag_->Offer.Operations = static_cast<transfer::Operation>(allowed & 3);
  drag_->Offer.Suggested = suggestedBy(keys);

  FormatNames& names = systemFormatNames();
  auto add = [&](uint16_t id) {
    std::string mime = oleFormat(id, names, false);
    // The session token identifies the drag and is not offered as a format. Trailing NUL bytes are
    // stripped, so "ab\0\0" is stored as "ab".
    if (mime == transfer::Format::DragSession.str()) {
      if (auto token = oleDataBytes(d, id)) {
        while (!token->empty() && token->back() == '\0') token->pop_back();
        drag_->Session = *token;
      }
      return;
    }
    if (offerFormat(formats_, id, names) == transfer::Format::FileList.str()) drag_->HasFiles = true;
  };
  IEnumFORMATETC* e = nullptr;
  if (d->EnumFormatEtc(DATADIR_GET, &e) == S_OK && e) {
    for (ULONG i = 0; i < maxOfferRecords; ++i) {
      FORMATETC f{};
      ULONG n = 0;
      if (e->Next(1, &f, &n) != S_OK) break;
      // The enumerator allocates the target device block, and the caller has to free it.
      if (f.ptd) CoTaskMemFree(f.ptd);
      // Only whole-content formats in global memory or a stream are taken, the two media
      // oleDataBytes can read.
      if (f.dwAspect == DVASPECT_CONTENT && f.lindex == -1 &&
          (f.tymed & (TYMED_HGLOBAL | TYMED_ISTREAM)))
        add(f.cfFormat);
    }
    e->Release();
  }
  // Asks directly for the well-known formats too, as a source may supply one that its enumeration
  // leaves out. An id of 0 is skipped.
  for (uint16_t id : {cfUnicodeText, cfHDrop, names.HTML, names.PNG,
                      names.Register(urlFormatName), names.Register(transfer::Format::DragSession.str())}) {
    FORMATETC f{id, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (id && d->QueryGetData(&f) == S_OK) add(id);
  }
  for (const std::string& n : formats_.Names) drag_->Offer.Formats.emplace_back(n);
}

std::shared_ptr<EmbeddedPage> DropTarget::pageAt(POINTL pt) {
  if (!data_ || !s_) return nullptr;
  auto [x, y] = surfacePoint(pt);
  auto page = s_->webPageAt(x, y);
  return page && page->dragController() ? page : nullptr;
}

// Returns true when a page took the event, in which case DragEnter and DragOver must not offer it
// to the content. A newly reached page gets DragEnter; later calls over the same page send
// DragOver.
bool DropTarget::overPage(DWORD keys, POINTL pt, DWORD* effect) {
  using K = webview2::ICoreWebView2CompositionController3;
  auto page = pageAt(pt);
  if (page != page_) {
    // Moving from one page straight to another makes leavePage return true, so the content gets no
    // leave for a drag it did not hold.
    if (!leavePage() && page && drag_ && s_) {
      // The content loses the drag to the page.
      platform::DataDragEvent empty;
      platform::SurfaceEvent ev;
      ev.Kind = SurfaceEventKind::DataDragLeave;
      ev.Drag = &empty;
      s_->send(ev);
    }
    if (!page) return false;
    page_ = page;
    POINT p = page->pagePoint(POINT{pt.x, pt.y});
    webview2::detail::invoke(page->dragController(), K::DragEnter, data_, keys, p, effect);
    return true;
  }
  if (!page) return false;
  POINT p = page->pagePoint(POINT{pt.x, pt.y});
  webview2::detail::invoke(page->dragController(), K::DragOver, keys, p, effect);
  return true;
}

// page_ is emptied before the call into the page, so anything that runs during that call already
// sees no current page. A closed page isn't called but still counts as the holder.
bool DropTarget::leavePage() {
  auto page = std::move(page_);
  page_.reset();
  if (!page) return false;
  if (!page->closed() && page->dragController())
    webview2::detail::invoke(page->dragController(), webview2::ICoreWebView2CompositionController3::DragLeave);
  return true;
}

// Can be called repeatedly, since the pointer is nulled after its release. It leaves page_ alone,
// which leavePage or Drop must clear.
void DropTarget::leave() {
  if (data_) data_->Release();
  data_ = nullptr;
  drag_.reset();
  formats_ = {};
}

// Converts screen pixels to surface coordinates in units of 1/96 inch. At 144 DPI a client x of
// 300 becomes 200.
std::pair<double, double> DropTarget::surfacePoint(POINTL pt) {
  POINT p{pt.x, pt.y};
  ScreenToClient(s_->hwnd, &p);
  double dpi = dpiOf(GetAncestor(s_->hwnd, GA_ROOT));
  return {p.x * 96.0 / dpi, p.y * 96.0 / dpi};
}

void DropTarget::over(DWORD keys, POINTL pt, DWORD* effect) {
  legacyLink_ = false;
  DWORD allowed = effect ? *effect : 0;
  // Refusal is set up front, so each early return below leaves the drag rejected.
  if (effect) *effect = DROPEFFECT_NONE;
  if (!drag_ || !s_) return;
  drag_->Offer.Operations = static_cast<transfer::Operation>(allowed & 3);
  drag_->Offer.Suggested = suggestedBy(keys);
  auto [x, y] = surfacePoint(pt);
  platform::SurfaceEvent ev;
  ev.Kind = SurfaceEventKind::DataDragOver;
  ev.X = x;
  ev.Y = y;
  ev.Drag = &*drag_;
  if (s_->send(ev)) {
    if (effect) *effect = drag_->Operation;
    return;
  }
  // Plain file drags are tried only if link is allowed and copy and move are not: allowed 4
  // qualifies, 5 does not.
  if (drag_->HasFiles && (allowed & DROPEFFECT_LINK) && !(allowed & 3)) {
    platform::SurfaceEvent file;
    file.Kind = SurfaceEventKind::FileDragOver;
    file.X = x;
    file.Y = y;
    if (s_->send(file)) {
      legacyLink_ = true;
      if (effect) *effect = DROPEFFECT_LINK;
    }
  }
}

// Must follow over() for the same point. Each path first sets the effect to none and raises it
// only after the content accepts the event, so a failed read tells the source that nothing was
// taken.
void DropTarget::drop(IDataObject* d, POINTL pt, DWORD* effect) {
  auto [x, y] = s_ ? surfacePoint(pt) : std::pair<double, double>{};
  if (legacyLink_) {
    if (effect) *effect = DROPEFFECT_NONE;
    auto paths = droppedPaths(d);
    if (!paths) return;
    platform::SurfaceEvent ev;
    ev.Kind = SurfaceEventKind::FileDrop;
    ev.X = x;
    ev.Y = y;
    ev.Files = *paths;
    if (s_->send(ev) && effect) *effect = DROPEFFECT_LINK;
    return;
  }
  if (!drag_ || !effect || *effect == DROPEFFECT_NONE) {
    if (effect) *effect = DROPEFFECT_NONE;
    return;
  }
  *effect = DROPEFFECT_NONE;
  std::optional<std::vector<std::string>> paths;
  // Reads from the source only if drag_ doesn't hold data yet.
  if (drag_->Data.Formats().empty()) {
    FormatNames& names = systemFormatNames();
    std::vector<transfer::Representation> reps;
    for (const transfer::Format& f : drag_->Formats) {
      auto it = formats_.IDs.find(f.str());
      // A requested format that was never offered has no id, and the entire drop is refused.
      if (it == formats_.IDs.end()) return;
      uint16_t id = it->second;
      if (id == cfHDrop) {
        // Several formats can be derived from the file list, so the paths are read once and
        // reused.
        if (!paths) paths = droppedPaths(d);
        if (!paths) return;
        auto files = transfer::FileData(*paths);
        // A format that can't be made from the files is left out and the rest go on, whereas a
        // failed read of the list or of another format abandons the drop.
        if (!files) continue;
        auto bytes = files->Read(f);
        if (!bytes) continue;
        reps.push_back(transfer::Bytes(f, *bytes));
        continue;
      }
      auto bytes = oleDataBytes(d, id);
      if (!bytes) return;
      std::string out = std::move(*bytes);
      // Text and URL bytes go through oleText, and HTML is cut down to its fragment, before the
      // content sees them.
      if (id == cfUnicodeText || names.Name(id) == urlFormatName) {
        out = oleText(out);
      } else if (id == names.HTML) {
        auto frag = htmlFragment(out);
        if (!frag) return;
        out = std::move(*frag);
      }
      reps.push_back(transfer::Bytes(f, out));
    }
    drag_->Data = transfer::New({transfer::NewItem(std::move(reps))});
  }
  platform::SurfaceEvent ev;
  ev.Kind = SurfaceEventKind::DataDrop;
  ev.X = x;
  ev.Y = y;
  ev.Drag = &*drag_;
  if (paths) ev.Files = *paths;
  if (s_->send(ev)) *effect = drag_->Operation;
}

// OLE must be initialized on this thread before a target can be registered. The surface keeps the
// reference from new until revokeFileDrops gives it up.
void acceptFileDrops(Surface& s) {
  initOle();
  auto* t = new DropTarget(s);
  (void)RegisterDragDrop(s.hwnd, t);
  s.dropTarget = t;
}

void revokeFileDrops(Surface& s) {
  DropTarget* t = s.dropTarget;
  if (!t) return;
  // Cleared first, so a second call returns early and can't release the target twice. Detaching
  // comes before the final Release because another holder may keep the object alive beyond it.
  s.dropTarget = nullptr;
  RevokeDragDrop(s.hwnd);
  t->detach();
  t->Release();
}

}  // namespace vexo::windows::detail
