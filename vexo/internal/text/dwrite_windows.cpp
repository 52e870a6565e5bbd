// Creating the DirectWrite engine, and turning styles into families, formats, fallbacks and
// fonts.
#include "vexo/internal/text/dwrite_windows.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vexo/base/unicode.h"
#include "vexo/base/utf16.h"

namespace vexo::text {

namespace {

// Generic family → Windows families in order of preference.
// Never destroyed: font work on the task pool may outlive the exit.
const std::vector<std::string>& genericFamilies(const std::string& g) {
  // Both tables are built on first use and live for the whole process, so the returned reference
  // can be kept across calls. An unknown generic name yields the shared empty list, which callers
  // simply loop over without finding anything.
  static const auto* table = new std::map<std::string, std::vector<std::string>>{
      {"system-ui", {"Segoe UI", "Tahoma", "Arial"}},
      {"sans-serif", {"Segoe UI", "Arial"}},
      {"serif", {"Times New Roman", "Cambria", "Georgia"}},
      {"monospace", {"Cascadia Mono", "Consolas", "Courier New"}},
  };
  static const auto* none = new std::vector<std::string>();
  auto it = table->find(g);
  return it == table->end() ? *none : it->second;
}

// Families that hold symbols, arrows, mathematical letters and emoji, asked last where
// installed. None is a Windows font, so on Windows they change nothing unless a user installed
// them; under Wine they are the host's.
constexpr std::array lastResortNames = {"Noto Sans Symbols2", "Noto Sans Symbols", "Noto Sans Math",
                                        "DejaVu Sans", "Noto Color Emoji"};

// Zero and negative weights mean regular, and 999 is the highest weight DirectWrite takes: 0
// becomes 400, 1500 becomes 999. Cache keys use the result, so 0 and 400 share one entry.
int64_t normWeight(int64_t w) { return w <= 0 ? 400 : std::min<int64_t>(w, 999); }
// NaN and infinity are no sizes either: as keys of ordered maps they would break the order.
float normSize(float s) { return s > 0 && std::isfinite(s) ? s : 14; }

using createFactoryFn = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);

}  // namespace

base::Error hresultError(std::string_view call, HRESULT hr) {
  // HRESULT is signed, so the cast keeps a failure from printing as a negative number: E_FAIL
  // comes out as 0x80004005.
  return base::Errorf("{} failed (HRESULT {:#010x})", call, static_cast<uint32_t>(hr));
}

std::wstring wideOf(std::string_view s) {
  // Callers pass the result on through c_str(), where an embedded null would cut the name short
  // and could match a different family.
  if (s.find('\0') != std::string_view::npos) return {};
  std::u16string u = base::ToUTF16(s);
  return std::wstring(u.begin(), u.end());
}

std::string narrowOf(std::wstring_view s) {
  // wchar_t is a 16-bit UTF-16 unit on Windows, which is what makes this view of the same memory
  // possible.
  return base::FromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(s.data()), s.size()));
}

std::wstring systemDirFrom(UINT n, const wchar_t* buf) {
  // On success n leaves out the terminating null and stays below MAX_PATH. When the buffer is too
  // small, n is the size needed, which is above MAX_PATH, and buf holds no path to read.
  if (n == 0 || n > MAX_PATH) return L"C:\\Windows\\System32";
  return std::wstring(buf, n);
}

std::wstring systemDir() {
  // kernel32 is mapped into every process before any code runs, so this import involves no
  // library search.
  wchar_t buf[MAX_PATH];
  return systemDirFrom(GetSystemDirectoryW(buf, MAX_PATH), buf);
}

HMODULE systemLibrary(const wchar_t* name) {
  // The full path decides the library itself; the flag keeps its own dependencies in the
  // system directory too, so neither the current nor the program's folder is ever searched.
  std::wstring path = systemDir() + L"\\" + name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

base::Result<std::unique_ptr<dwrite>> dwrite::create() {
  // Loaded on the first call and shared by every later engine; the handle is not freed here, so
  // the factory's code stays mapped.
  static HMODULE lib = systemLibrary(L"dwrite.dll");
  if (!lib)
    return base::Fail(base::Errorf("cannot load dwrite.dll from the system directory (error {})",
                                   static_cast<uint32_t>(GetLastError())));
  auto create = reinterpret_cast<createFactoryFn>(
      reinterpret_cast<void*>(GetProcAddress(lib, "DWriteCreateFactory")));
  if (!create) return base::Fail(base::NewError("dwrite.dll has no DWriteCreateFactory"));

  std::unique_ptr<dwrite> d(new dwrite());
  HRESULT hr = create(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                      reinterpret_cast<IUnknown**>(d->factory_.put()));
  if (FAILED(hr) || !d->factory_) return base::Fail(hresultError("DWriteCreateFactory", hr));
  // These newer interfaces are optional: as() leaves the pointer empty where the system does not
  // offer one, so each use has to test it first, as fallback() does with factory2_.
  d->factory2_ = d->factory_.as<IDWriteFactory2>();
  d->factory3_ = d->factory_.as<IDWriteFactory3>();
  d->factory5_ = d->factory_.as<IDWriteFactory5>();
  // FALSE skips the check for newly installed fonts. The collection is fetched once and kept,
  // which is why hasSystem can cache its answers.
  hr = d->factory_->GetSystemFontCollection(d->system_.put(), FALSE);
  if (FAILED(hr) || !d->system_)
    return base::Fail(hresultError("IDWriteFactory::GetSystemFontCollection", hr));

  // Wine's ntdll exports wine_get_version and Windows' does not. fallback() orders its mappings by
  // this answer.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  d->wine_ = ntdll && GetProcAddress(ntdll, "wine_get_version");
  wchar_t buf[LOCALE_NAME_MAX_LENGTH];
  int n = GetUserDefaultLocaleName(buf, LOCALE_NAME_MAX_LENGTH);
  // The returned length counts the terminating null: "en-US" gives 6, of which 5 characters are
  // kept. A length of 0 is a failure and 1 an empty name, and both take the default.
  d->locale_ = n > 1 ? std::wstring(buf, static_cast<size_t>(n - 1)) : L"en-US";
  return d;
}

dwrite::~dwrite() = default;

bool dwrite::hasSystem(const std::string& name) {
  // Lower-cased so that spellings differing only in case share one cache entry; DirectWrite's own
  // lookup ignores case as well. Misses are cached too, so an absent family is looked up once.
  std::string key = base::ToLower(name);
  if (auto it = exists_.find(key); it != exists_.end()) return it->second;
  UINT32 index = 0;
  BOOL found = FALSE;
  std::wstring w = wideOf(name);
  bool ok = SUCCEEDED(system_->FindFamilyName(w.c_str(), &index, &found)) && found;
  exists_[key] = ok;
  return ok;
}

// The flag in the pair names the collection the family belongs to: true for custom_, false for
// system_. format() and font() rely on it to choose where to look.
std::pair<std::string, bool> dwrite::family(const std::string& list) {
  return resolveFamily(list, aliases_, genericFamilies,
                       [this](const std::string& name) -> std::optional<std::string> {
                         if (!hasSystem(name)) return std::nullopt;
                         return name;
                       },
                       "Segoe UI");
}

std::wstring dwrite::localeName(const std::string& tag) {
  if (tag.empty()) return locale_;
  return wideOf(tag);
}

// Returns a borrowed pointer that the cache owns. It holds only until a later call empties the
// cache, so it must be used at once or given its own reference. Null means DirectWrite refused the
// format, and that failure is not cached.
IDWriteTextFormat* dwrite::format(const Style& s) {
  auto [name, custom] = family(s.Family);
  // The whole list is part of the key beside the resolved name, because the fallback attached
  // below depends on the families after the primary. "Brand" and "Brand, Han" resolve to the same
  // name but need two formats.
  formatKey key{s.Family, name, custom, normWeight(s.Weight), s.Italic, normSize(s.Size), s.Lang};
  if (auto it = formats_.find(key); it != formats_.end()) return it->second.get();
  // Bounds the cache by dropping everything at once: with 256 entries held, the next new key
  // leaves just itself.
  if (formats_.size() >= 256) formats_.clear();

  com<IDWriteTextFormat> f;
  std::wstring wname = wideOf(name), wlocale = localeName(s.Lang);
  IDWriteFontCollection* c = custom ? static_cast<IDWriteFontCollection*>(custom_.get())
                                    : system_.get();
  HRESULT hr = factory_->CreateTextFormat(
      wname.c_str(), c, static_cast<DWRITE_FONT_WEIGHT>(key.weight),
      s.Italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
      key.size, wlocale.c_str(), f.put());
  if (FAILED(hr) || !f) return nullptr;
  // A null fallback leaves the format as created, and DirectWrite then uses the system's own
  // fallback.
  if (IDWriteFontFallback* fb = fallback(s.Family)) {
    if (auto f1 = f.as<IDWriteTextFormat1>()) f1->SetFontFallback(fb);
  }
  IDWriteTextFormat* out = f.get();
  formats_.emplace(std::move(key), std::move(f));
  return out;
}

IDWriteFontFallback* dwrite::fallback(const std::string& list) {
  if (auto it = fallbacks_.find(list); it != fallbacks_.end()) return it->second.get();
  com<IDWriteFontFallback> answer;
  // Every way out goes through here, so a null answer is cached as well and a failed build is not
  // tried again for the same list. The raw pointer is read before the move empties answer.
  auto store = [&] {
    IDWriteFontFallback* p = answer.get();
    fallbacks_[list] = std::move(answer);
    return p;
  };

  struct entry {
    std::string name;
    bool custom = false;
  };
  std::vector<entry> listed;
  // True until a name in the list resolves. That first one is the primary, which the format
  // already names, so it is not listed: "Missing, Brand, Han" skips Missing, takes Brand as the
  // primary and lists only Han.
  bool primaryOpen = true;
  for (const std::string& name : familyList(list)) {
    std::string g = generic(name);
    if (!g.empty()) {
      // A generic name can only stand as the primary. Once that is settled, later generics add
      // nothing: "Brand, serif" leaves the list empty.
      if (primaryOpen) {
        for (const std::string& f : genericFamilies(g))
          if (hasSystem(f)) {
            primaryOpen = false;
            break;
          }
      }
      continue;
    }
    entry e;
    // Application fonts are asked before the system, so a registered alias wins over an installed
    // family of the same name.
    if (auto it = aliases_.find(base::ToLower(name)); it != aliases_.end()) {
      e = {it->second, true};
    } else if (hasSystem(name)) {
      e = {name, false};
    } else {
      continue;
    }
    if (primaryOpen) {
      primaryOpen = false;
    } else {
      listed.push_back(std::move(e));
    }
  }
  if ((listed.empty() && lastResorts().empty()) || !factory2_) return store();

  // Counts the builds, not the lookups, so an unchanged count shows that the cache answered.
  fallbackCalls_++;
  com<IDWriteFontFallbackBuilder> b;
  if (FAILED(factory2_->CreateFontFallbackBuilder(b.put())) || !b) return store();
  // Covers all of Unicode, so a listed family is considered for any character, in the order the
  // mappings are added.
  DWRITE_UNICODE_RANGE all{0, 0x10FFFF};
  for (const entry& e : listed) {
    std::wstring w = wideOf(e.name);
    const WCHAR* names[1] = {w.c_str()};
    IDWriteFontCollection* c = e.custom ? static_cast<IDWriteFontCollection*>(custom_.get())
                                        : system_.get();
    b->AddMapping(&all, 1, names, 1, c, nullptr, nullptr, 1.0f);  // a failing one is skipped
  }
  // Each by the characters its font holds: Wine's fallback takes a mapping's family for every
  // character of its ranges, held or not.
  auto resorts = [&] {
    for (const lastResort& r : lastResorts()) {
      std::wstring w = wideOf(r.name);
      const WCHAR* names[1] = {w.c_str()};
      b->AddMapping(r.ranges.data(), UINT32(r.ranges.size()), names, 1, system_.get(), nullptr,
                    nullptr, 1.0f);
    }
  };
  // Wine's own fallback answers arrows and stars with Tahoma, which lacks them, so there the
  // last resorts come first; elsewhere the system's choice stands.
  if (wine_) resorts();
  com<IDWriteFontFallback> sys;
  if (SUCCEEDED(factory2_->GetSystemFontFallback(sys.put())) && sys) b->AddMappings(sys.get());
  if (!wine_) resorts();
  if (FAILED(b->CreateFontFallback(answer.put()))) answer.reset();
  return store();
}

const std::vector<dwrite::lastResort>& dwrite::lastResorts() {
  if (lastResorts_) return *lastResorts_;
  // Filled before the search, so that finding none is remembered too and later calls return the
  // empty list without searching again.
  lastResorts_.emplace();
  for (const char* name : lastResortNames) {
    com<IDWriteFontFace> face = matchFace(system_.get(), name, 400, false);
    auto f1 = face ? face.as<IDWriteFontFace1>() : com<IDWriteFontFace1>();
    if (!f1) continue;
    UINT32 n = 0;
    // Called with no room just to learn the count. This call reports a failure whenever there are
    // ranges, so n is judged below and not the HRESULT.
    f1->GetUnicodeRanges(0, nullptr, &n);
    std::vector<DWRITE_UNICODE_RANGE> ranges(n);
    if (n == 0 || FAILED(f1->GetUnicodeRanges(n, ranges.data(), &n))) continue;
    ranges.resize(n);
    lastResorts_->push_back({name, std::move(ranges)});
  }
  return *lastResorts_;
}

std::shared_ptr<const Font> dwrite::font(const Style& key) {
  auto [name, custom] = family(key.Family);
  // A face does not depend on size, so the size is left out here and applied in fontOf.
  faceKey k{name, custom, normWeight(key.Weight), key.Italic};
  auto it = faces_.find(k);
  if (it == faces_.end()) {
    IDWriteFontCollection* c = custom ? static_cast<IDWriteFontCollection*>(custom_.get())
                                      : system_.get();
    // An empty face is stored like any other, so a family without a match is searched once and
    // gives null from then on.
    it = faces_.emplace(k, matchFace(c, name, k.weight, k.italic)).first;
  }
  if (!it->second) return nullptr;
  return fontOf(it->second.get(), normSize(key.Size));
}

// Asks for the closest face the family has, not an exact one, so a weight of 999 may return a bold
// face. A null collection, an unknown family or a failing call all give an empty result.
com<IDWriteFontFace> dwrite::matchFace(IDWriteFontCollection* c, const std::string& name,
                                       int64_t weight, bool italic) {
  com<IDWriteFontFace> face;
  if (!c) return face;
  UINT32 index = 0;
  BOOL found = FALSE;
  std::wstring w = wideOf(name);
  if (FAILED(c->FindFamilyName(w.c_str(), &index, &found)) || !found) return face;
  com<IDWriteFontFamily> fam;
  if (FAILED(c->GetFontFamily(index, fam.put())) || !fam) return face;
  com<IDWriteFont> f;
  if (FAILED(fam->GetFirstMatchingFont(static_cast<DWRITE_FONT_WEIGHT>(weight),
                                       DWRITE_FONT_STRETCH_NORMAL,
                                       italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
                                       f.put())) ||
      !f)
    return face;
  if (FAILED(f->CreateFontFace(face.put()))) face.reset();
  return face;
}

std::shared_ptr<const Font> dwrite::fontOf(IDWriteFontFace* face, float size) {
  size = normSize(size);
  // The key holds a bare pointer, but the cached font keeps a reference to that face, so the
  // address cannot pass to another face while the entry exists.
  auto key = std::make_pair(face, size);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  face->AddRef();
  // The font owns that reference for as long as anything holds the font.
  std::shared_ptr<Font> f(new Font(), [face](Font* p) {
    face->Release();
    delete p;
  });
  DWRITE_FONT_METRICS m{};
  face->GetMetrics(&m);
  // Metrics come in design units. With 2000 units per em and a size of 20, s is 0.01 and an ascent
  // of 1800 becomes 18. A face reporting 0 units is scaled by the size alone instead of dividing
  // by zero.
  float s = size / (m.designUnitsPerEm ? float(m.designUnitsPerEm) : 1.0f);
  f->Size = size;
  f->Ascent = float(m.ascent) * s;
  f->Descent = float(m.descent) * s;
  f->LineGap = float(m.lineGap) * s;
  f->native = reinterpret_cast<uintptr_t>(face);
  f->thin = isThin(face);
  f->underlineTop = float(m.underlinePosition) * s;
  f->underlineThick = float(m.underlineThickness) * s;
  f->strikeTop = float(m.strikethroughPosition) * s;
  f->strikeThick = float(m.strikethroughThickness) * s;
  fonts_.emplace(key, f);
  return f;
}

}  // namespace vexo::text
