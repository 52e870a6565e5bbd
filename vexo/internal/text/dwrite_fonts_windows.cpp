// Application fonts registered from memory, and the listing of font families.
#include "vexo/base/unicode.h"
#include "vexo/internal/text/dwrite_windows.h"

namespace vexo::text {

namespace {

// HRESULT is signed, so the cast to uint32_t is what prints a failure as plain hex: E_INVALIDARG
// comes out as 0x80070057 and not as a negative number. The width of 10 counts the 0x prefix plus
// eight digits.
base::Error addFontError(HRESULT hr) {
  return base::Errorf("vexo: cannot add font (HRESULT {:#010x})", static_cast<uint32_t>(hr));
}

// Calls fn(family, English name) for every family of c that has a non-empty name.
template <typename F>
void eachFamily(IDWriteFontCollection* c, F fn) {
  // A null collection simply yields no families. registerFont leans on this when its trial
  // collection could not be built.
  if (!c) return;
  UINT32 n = c->GetFontFamilyCount();
  for (UINT32 i = 0; i < n; i++) {
    com<IDWriteFontFamily> fam;
    // A family that cannot be read is skipped and the walk goes on, so callers may see fewer
    // families than GetFontFamilyCount reports.
    if (FAILED(c->GetFontFamily(i, fam.put())) || !fam) continue;
    com<IDWriteLocalizedStrings> names;
    if (FAILED(fam->GetFamilyNames(names.put())) || !names) continue;
    std::wstring name = englishName(names.get());
    if (!name.empty()) fn(fam.get(), name);
  }
}

// Judges the whole family by the face closest to normal weight, width and style. A family without
// such a face, or a system without IDWriteFont1, counts as proportional.
bool monospaced(IDWriteFontFamily* fam) {
  com<IDWriteFont> f;
  if (FAILED(fam->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                       DWRITE_FONT_STYLE_NORMAL, f.put())) ||
      !f)
    return false;
  auto f1 = f.as<IDWriteFont1>();
  return f1 && f1->IsMonospacedFont() != FALSE;
}

}  // namespace

// Prefers the en-us string and falls back to index 0, the first one in the list. A failed read
// gives an empty string, which eachFamily takes as a reason to skip the family.
std::wstring englishName(IDWriteLocalizedStrings* s) {
  UINT32 index = 0;
  BOOL found = FALSE;
  if (FAILED(s->FindLocaleName(L"en-us", &index, &found)) || !found) index = 0;
  UINT32 len = 0;
  if (FAILED(s->GetStringLength(index, &len))) return {};
  // GetStringLength leaves out the terminator but GetString writes it, hence the extra element.
  // The resize below cuts the buffer back to the text before the first null.
  std::wstring buf(size_t(len) + 1, L'\0');
  if (FAILED(s->GetString(index, buf.data(), len + 1))) return {};
  buf.resize(wcsnlen(buf.c_str(), buf.size()));
  return buf;
}

std::vector<FontFamily> collectionFamilies(IDWriteFontCollection* c) {
  std::vector<FontFamily> out;
  eachFamily(c, [&](IDWriteFontFamily* fam, const std::wstring& name) {
    out.push_back(FontFamily{narrowOf(name), monospaced(fam), false});
  });
  return out;
}

std::vector<std::string> familyNames(IDWriteFontCollection* c) {
  std::vector<std::string> out;
  eachFamily(c, [&](IDWriteFontFamily*, const std::wstring& name) { out.push_back(narrowOf(name)); });
  return out;
}

// Builds a fresh collection over the given files, which is how a font is added: the complete list
// goes in again. On failure it returns null and fills err; failed, when given, receives the
// HRESULT of the last step tried. It uses factory5_ unchecked, so callers must have tested it.
com<IDWriteFontCollection1> dwrite::newCollection(const std::vector<com<IDWriteFontFile>>& files,
                                                  base::Error& err, HRESULT* failed) {
  HRESULT dummy = S_OK;
  HRESULT& hr = failed ? *failed : dummy;
  com<IDWriteFontSetBuilder1> b;
  hr = factory5_->CreateFontSetBuilder(b.put());
  if (FAILED(hr) || !b) {
    err = addFontError(hr);
    return {};
  }
  for (const auto& f : files) {
    hr = b->AddFontFile(f.get());
    if (FAILED(hr)) {
      err = addFontError(hr);
      return {};
    }
  }
  com<IDWriteFontSet> set;
  hr = b->CreateFontSet(set.put());
  if (FAILED(hr) || !set) {
    err = addFontError(hr);
    return {};
  }
  com<IDWriteFontCollection1> c;
  hr = factory5_->CreateFontCollectionFromFontSet(set.get(), c.put());
  if (FAILED(hr) || !c) {
    err = addFontError(hr);
    return {};
  }
  return c;
}

// Works in two stages: a trial collection of the new file alone tells which families it brings,
// then a second one over all files replaces custom_. The font lists, aliases and caches change
// only after both have succeeded, so a refused font leaves the earlier ones in use.
base::Result<void> dwrite::registerFont(std::span<const uint8_t> data, std::string_view alias) {
  if (!factory5_)
    return base::Fail(base::NewError("vexo: adding fonts needs Windows 10 version 1703 or later"));
  if (data.empty()) return base::Fail(base::NewError("vexo: no font data"));
  // The loader takes the size as a UINT32; a larger buffer would be cut short by the cast further
  // down.
  if (data.size() > 0xFFFFFFFFu) return base::Fail(addFontError(E_INVALIDARG));
  // The loader is made on first use and shared by later fonts. It is stored only once the factory
  // has registered it, so after a failure the next call starts over.
  if (!loader_) {
    com<IDWriteInMemoryFontFileLoader> l;
    HRESULT hr = factory5_->CreateInMemoryFontFileLoader(l.put());
    if (FAILED(hr) || !l) return base::Fail(addFontError(hr));
    hr = factory_->RegisterFontFileLoader(l.get());
    if (FAILED(hr)) return base::Fail(addFontError(hr));
    loader_ = std::move(l);
  }
  // Without an owner object the loader copies the bytes, so the caller's buffer may go.
  com<IDWriteFontFile> file;
  HRESULT hr = loader_->CreateInMemoryFontFileReference(factory_.get(), data.data(),
                                                        UINT32(data.size()), nullptr, file.put());
  if (FAILED(hr) || !file) return base::Fail(addFontError(hr));

  base::Error err;
  std::vector<std::string> added;
  {
    com<IDWriteFontCollection1> trial = newCollection({file}, err, &hr);
    // Bytes that are no font at all are refused by the set builder with a format error.
    if (!trial && hr != DWRITE_E_FILEFORMAT) return base::Fail(err);
    added = familyNames(trial.get());
  }
  if (added.empty())
    return base::Fail(base::NewError("vexo: cannot add font: not a font DirectWrite reads"));
  // Works on a copy, so that files_ still matches custom_ if the full collection cannot be built.
  std::vector<com<IDWriteFontFile>> all = files_;
  all.push_back(file);
  auto c = newCollection(all, err);
  if (!c) return base::Fail(err);

  files_ = std::move(all);
  custom_ = std::move(c);
  // Keys are lower case for lookups that ignore case, while values keep the family's own spelling.
  // A file holding "Foo Sans" with alias "Body" gives "foo sans" and "body", both leading to "Foo
  // Sans", and only "Body" enters names_.
  for (const std::string& n : added) aliases_[base::ToLower(n)] = n;
  if (!alias.empty()) {
    // With several families in one file the alias stands for the first; the others stay reachable
    // by their own names.
    aliases_[base::ToLower(alias)] = added.front();
    names_.emplace_back(alias);
  } else {
    names_.insert(names_.end(), added.begin(), added.end());
  }
  // Formats and faces of application families are made again from the new collection.
  std::erase_if(formats_, [](const auto& kv) { return kv.first.custom; });
  std::erase_if(faces_, [](const auto& kv) { return kv.first.custom; });
  return {};
}

// Lists the names in the order they were registered. An alias is not a family of custom_, so the
// fixed-width flag is found by going from name through aliases_ to the real family; a name that
// leads nowhere is reported as proportional.
std::vector<FontFamily> dwrite::appFamilies() {
  std::vector<FontFamily> out;
  if (names_.empty()) return out;
  std::unordered_map<std::string, bool> mono;
  for (const FontFamily& f : collectionFamilies(custom_.get())) mono.emplace(f.Name, f.Monospaced);
  for (const std::string& n : names_) {
    bool m = false;
    if (auto a = aliases_.find(base::ToLower(n)); a != aliases_.end()) {
      if (auto it = mono.find(a->second); it != mono.end()) m = it->second;
    }
    out.push_back(FontFamily{n, m, false});
  }
  return out;
}

// Returns an empty function when there is no system collection, so the caller has to test it
// before calling.
std::function<std::vector<FontFamily>()> dwrite::systemFamilies() {
  if (!system_) return nullptr;
  // The lister holds its own reference and no engine state, so it may run without the lock.
  com<IDWriteFontCollection> c = system_;
  return [c]() { return collectionFamilies(c.get()); };
}

}  // namespace vexo::text
