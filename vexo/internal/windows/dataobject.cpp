// The program's OLE data object and its format enumerator, the system's format names and the
// one-time OLE set-up.
#include <ole2.h>
#include <shlwapi.h>

#include <unordered_set>

#include "vexo/internal/windows/ole.h"

namespace vexo::windows::detail {

// Built on the first call and shared by reference, so HTML and PNG are registered once per
// process.
FormatNames& systemFormatNames() {
  static FormatNames names = [] {
    FormatNames n;
    n.Register = [](std::string_view name) -> uint16_t {
      // The system gives the same id for the same name to every program, and 0 on failure.
      // Registered ids lie between 0xC000 and 0xFFFF, so the narrowing loses nothing.
      return static_cast<uint16_t>(RegisterClipboardFormatW(u16(name).c_str()));
    };
    n.Name = [](uint16_t id) -> std::string {
      // Ids below 0xC000 have no registered name to ask for.
      if (id < 0xC000) return {};
      wchar_t buf[256];
      int len = GetClipboardFormatNameW(id, buf, 256);
      return len > 0 ? fromUnits(buf, static_cast<size_t>(len)) : std::string();
    };
    n.HTML = n.Register("HTML Format");
    n.PNG = n.Register("PNG");
    return n;
  }();
  return names;
}

// OleInitialize works for the calling thread, and later calls return early, so the first call has
// to come from the thread that does the OLE work.
void initOle() {
  static bool done = false;
  if (done) return;
  done = true;
  (void)OleInitialize(nullptr);
}

namespace {

// Holds plain pointers without a reference; Release erases an object before deleting it. There is
// no lock, so use must stay on one thread.
std::unordered_set<DataObject*>& dataObjects() {
  static std::unordered_set<DataObject*> live;
  return live;
}

int64_t& oleCount() {
  static int64_t n = 0;
  return n;
}

// Accepts full content as a whole (lindex -1) when the caller takes at least one of the two media.
// tymed is a set of bits, so asking for more than these is fine.
bool validDataFormat(const FORMATETC* f) {
  return f && f->dwAspect == DVASPECT_CONTENT && f->lindex == -1 &&
         (f->tymed & (TYMED_HGLOBAL | TYMED_ISTREAM)) != 0;
}

class FormatEnum final : public IEnumFORMATETC {
 public:
  // A new enumerator starts with one reference, which belongs to the caller. The count added here
  // is taken back in the destructor.
  FormatEnum(std::vector<FORMATETC> f, size_t n) : formats_(std::move(f)), n_(n) {
    countOleObject(+1);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IEnumFORMATETC))
      return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IEnumFORMATETC*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG asked, FORMATETC* out, ULONG* fetched) override {
    if (!out && asked > 0) return E_POINTER;
    // n_ does not pass the size, so the subtraction cannot wrap. With 5 formats, n_ at 3 and 4
    // asked, two are copied and S_FALSE reports the shortfall.
    size_t k = std::min<size_t>(formats_.size() - n_, asked);
    for (size_t i = 0; i < k; ++i) out[i] = formats_[n_ + i];
    n_ += k;
    if (fetched) *fetched = static_cast<ULONG>(k);
    return k < asked ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG asked) override {
    size_t k = std::min<size_t>(formats_.size() - n_, asked);
    n_ += k;
    return k < asked ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    n_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    *out = new FormatEnum(formats_, n_);
    return S_OK;
  }

 private:
  // Private, so the object can end only through Release.
  ~FormatEnum() { countOleObject(-1); }
  LONG refs_ = 1;
  std::vector<FORMATETC> formats_;
  size_t n_ = 0;
};

}  // namespace

std::vector<std::string> hdropPaths(std::string_view dropfiles) {
  // Converts narrow names from the system's ANSI code page: the first call measures, the second
  // fills. The length is passed explicitly, so no NUL is counted. An empty or unconvertible name
  // gives an empty string.
  return dropFilesPaths(dropfiles, [](std::string_view name) -> std::string {
    int n = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), w.data(), n);
    return fromUnits(w.data(), w.size());
  });
}

int64_t liveOleObjects() { return oleCount(); }
void countOleObject(int delta) { oleCount() += delta; }

// A snapshot without added references; a pointer in it is good only while its object lives.
std::vector<DataObject*> liveDataObjects() {
  return {dataObjects().begin(), dataObjects().end()};
}

HGLOBAL dataGlobal(std::string_view bytes) {
  // At least one byte, because a movable block of size 0 is created as discarded and cannot be
  // locked. The caller owns the returned handle.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::max<size_t>(bytes.size(), 1));
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) {
    GlobalFree(h);
    return nullptr;
  }
  if (!bytes.empty()) memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

base::Result<std::string> globalBytes(HGLOBAL h, std::string_view what) {
  // The block's size can exceed what was stored, so the result may end in padding. The limit is
  // checked before anything is locked or copied.
  SIZE_T n = GlobalSize(h);
  if (n > static_cast<SIZE_T>(maxRepresentation))
    return base::Fail(base::Errorf("vexo: {} representation exceeds 64 MiB", what));
  const char* p = static_cast<const char*>(GlobalLock(h));
  if (!p) return base::Fail(base::Errorf("vexo: cannot lock {} data", what));
  std::string out(p, n);
  GlobalUnlock(h);
  return out;
}

base::Result<DataObject*> newTransferData(const transfer::Data& data, std::string_view session,
                                          bool clipboard) {
  auto* o = new DataObject();
  // Entered and counted before setProviders can fail, so the Release on that path finds both to
  // undo.
  dataObjects().insert(o);
  countOleObject(+1);
  o->clipboard = clipboard;
  if (auto r = o->setProviders(data, session); !r) {
    o->Release();
    return base::Fail(r.error());
  }
  return o;
}

DataObject::~DataObject() { countOleObject(-1); }

base::Result<> DataObject::setProviders(const transfer::Data& data, std::string_view session) {
  // Runs before the old entries are cleared, so a failed registration leaves the object as it was.
  auto offered = TRY(offeredFormats(data, session, clipboard, systemFormatNames()));
  providers.clear();
  formats.clear();
  std::string token(session);
  for (const Offered& o : offered) {
    formats.push_back(o.ID);
    // The closure holds its own copies of the data and token. Conversion waits until someone asks
    // for the format.
    providers[o.ID] = [data, o, token] { return produce(data, o, token); };
  }
  return {};
}

base::Result<> DataObject::produceAll() {
  // Runs each conversion and discards the bytes; the first failure ends the loop and is returned.
  for (auto& [id, p] : providers) TRY(p());
  return {};
}

void DataObject::dropProviders() { providers.clear(); }

HRESULT DataObject::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDataObject)) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IDataObject*>(this);
  return S_OK;
}

ULONG DataObject::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG DataObject::Release() {
  LONG n = --refs_;
  if (n > 0) return static_cast<ULONG>(n);
  // Leaves the live set first, so nothing called below can find the dying object there. onRelease
  // is moved out before it runs, and the object still exists during the call.
  dataObjects().erase(this);
  for (auto& [id, m] : extra) ReleaseStgMedium(&m);
  extra.clear();
  providers.clear();
  if (auto fn = std::move(onRelease)) {
    onRelease = nullptr;
    fn();
  }
  delete this;
  return 0;
}

HRESULT DataObject::GetData(FORMATETC* f, STGMEDIUM* m) {
  if (!m) return E_POINTER;
  *m = STGMEDIUM{};
  if (!validDataFormat(f)) return DV_E_FORMATETC;
  // Data stored through SetData takes precedence over a provider with the same id. The caller gets
  // a duplicate, as it will free its medium while ours must remain.
  if (auto it = extra.find(f->cfFormat); it != extra.end()) {
    if (!(f->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    HANDLE copy = OleDuplicateData(it->second.hGlobal, f->cfFormat, 0);
    if (!copy) return E_FAIL;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = static_cast<HGLOBAL>(copy);
    return S_OK;
  }
  auto p = providers.find(f->cfFormat);
  if (p == providers.end()) return DV_E_FORMATETC;
  Producer producer = p->second;  // a producer may reach this object again
  auto bytes = producer();
  if (!bytes) {
    // An HRESULT cannot carry the message, so the error is kept on the object.
    err = bytes.error();
    return E_FAIL;
  }
  // A stream wins when the caller accepts both media. It is handed over positioned at its end, so
  // a reader has to seek back to the start.
  if (f->tymed & TYMED_ISTREAM) {
    IStream* s = memStream(*bytes);
    if (!s) return E_FAIL;
    LARGE_INTEGER zero{};
    if (failed(s->Seek(zero, STREAM_SEEK_END, nullptr))) {
      s->Release();
      return E_FAIL;
    }
    m->tymed = TYMED_ISTREAM;
    m->pstm = s;
    return S_OK;
  }
  HGLOBAL h = dataGlobal(*bytes);
  if (!h) return E_FAIL;
  m->tymed = TYMED_HGLOBAL;
  m->hGlobal = h;
  return S_OK;
}

HRESULT DataObject::QueryGetData(FORMATETC* f) {
  // Gives GetData's answer from the tables alone, without running a conversion that might be
  // costly or fail.
  if (!validDataFormat(f)) return DV_E_FORMATETC;
  if (providers.contains(f->cfFormat)) return S_OK;
  if (auto it = extra.find(f->cfFormat);
      it != extra.end() && (f->tymed & TYMED_HGLOBAL) && it->second.hGlobal)
    return S_OK;
  return DV_E_FORMATETC;
}

HRESULT DataObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
  if (!in || !out) return E_POINTER;
  *out = *in;
  out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT DataObject::SetData(FORMATETC* f, STGMEDIUM* m, BOOL release) {
  if (!validDataFormat(f) || !m || m->tymed != TYMED_HGLOBAL) return DV_E_FORMATETC;
  STGMEDIUM kept{};
  kept.tymed = TYMED_HGLOBAL;
  // With release set, ownership of the medium passes to this object, but only on success; the
  // refusal above leaves it with the caller. Otherwise a copy is stored.
  if (release) {
    kept.hGlobal = m->hGlobal;
    kept.pUnkForRelease = m->pUnkForRelease;
  } else {
    HANDLE copy = OleDuplicateData(m->hGlobal, f->cfFormat, 0);
    if (!copy) return E_FAIL;
    kept.hGlobal = static_cast<HGLOBAL>(copy);
  }
  // The old medium is freed only once the new one is in hand, so a failed copy keeps the earlier
  // data.
  if (auto it = extra.find(f->cfFormat); it != extra.end()) ReleaseStgMedium(&it->second);
  extra[f->cfFormat] = kept;
  // Setting the same format again must not list it twice.
  if (std::find(formats.begin(), formats.end(), f->cfFormat) == formats.end())
    formats.push_back(f->cfFormat);
  return S_OK;
}

HRESULT DataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  std::vector<FORMATETC> records;
  for (uint16_t id : formats) {
    DWORD tymed = TYMED_HGLOBAL;
    // Matches GetData: converted bytes can be delivered either way, stored media only as global
    // memory.
    if (providers.contains(id)) tymed |= TYMED_ISTREAM;
    records.push_back(FORMATETC{id, nullptr, DVASPECT_CONTENT, -1, tymed});
  }
  *out = new FormatEnum(std::move(records), 0);
  return S_OK;
}

}  // namespace vexo::windows::detail
