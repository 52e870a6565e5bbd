// The taskbar's jump list: the shell's Recent category and the program's user tasks.
#include <objectarray.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shlobj.h>

#include "vexo/internal/windows/internal.h"
#include "vexo/internal/windows/shell.h"

namespace vexo::windows::detail {

namespace {

// Holds one COM reference and releases it when the scope ends, also when TRY returns early. A copy
// would release the same reference twice, so functions take it by reference.
template <typename T>
struct owned {
  T* p = nullptr;
  ~owned() {
    if (p != nullptr) p->Release();
  }
  // Whatever p held is overwritten without a Release, so pass this for an empty holder.
  void** out() { return reinterpret_cast<void**>(&p); }
};

// Goes through jumpListObjects, so a replaced factory serves these calls too. Success with a null
// pointer counts as E_NOINTERFACE, which lets callers use into.p unchecked.
template <typename T>
base::Result<> create(REFCLSID cls, REFIID iid, owned<T>& into) {
  HRESULT hr = jumpListObjects()(cls, iid, into.out());
  if (FAILED(hr) || into.p == nullptr) {
    return base::Fail(hresultError("CoCreateInstance", FAILED(hr) ? hr : E_NOINTERFACE));
  }
  return {};
}

// FAILED is true for negative codes, so S_FALSE passes as success. op names the call in the error.
base::Result<> check(HRESULT hr, std::string_view op) {
  if (FAILED(hr)) return base::Fail(hresultError(op, hr));
  return {};
}

// IShellLinkW has no setter for a title; the shell reads it from the link's PKEY_Title property.
base::Result<> setTitle(IShellLinkW* link, const std::string& title) {
  owned<IPropertyStore> store;
  if (FAILED(link->QueryInterface(IID_IPropertyStore, store.out())) || store.p == nullptr) {
    return base::Fail(base::NewError("vexo: the shell link has no property store"));
  }
  std::wstring w = u16(title);
  // The variant borrows w's buffer. PropVariantClear must not run on it, as that would free memory
  // the string owns.
  PROPVARIANT v;
  PropVariantInit(&v);
  v.vt = VT_LPWSTR;
  v.pwszVal = w.data();
  TRY(check(store.p->SetValue(PKEY_Title, v), "IPropertyStore::SetValue"));
  return check(store.p->Commit(), "IPropertyStore::Commit");
}

// Makes one shell link per task and stops at the first failure. Links added before it stay in the
// collection, which the caller then drops.
base::Result<> addTasks(IObjectCollection* tasks, const std::vector<platform::JumpListTask>& list) {
  wchar_t self[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
  // A result equal to the buffer size means a truncated path, which would start the wrong program.
  // With 1040 characters the longest accepted path has 1039.
  if (n == 0 || n >= std::size(self)) return base::Fail(base::NewError("vexo: the program's path is unknown"));
  for (const platform::JumpListTask& t : list) {
    owned<IShellLinkW> link;
    TRY(create(CLSID_ShellLink, IID_IShellLinkW, link));
    const std::wstring path = t.Path.empty() ? std::wstring(self, n) : u16(t.Path);
    TRY(check(link.p->SetPath(path.c_str()), "IShellLinkW::SetPath"));
    TRY(check(link.p->SetArguments(u16(commandLine(t.Args)).c_str()), "IShellLinkW::SetArguments"));
    if (!t.Description.empty()) {
      TRY(check(link.p->SetDescription(u16(t.Description).c_str()), "IShellLinkW::SetDescription"));
    }
    if (!t.WorkingDir.empty()) {
      TRY(check(link.p->SetWorkingDirectory(u16(t.WorkingDir).c_str()),
                "IShellLinkW::SetWorkingDirectory"));
    }
    if (!t.IconPath.empty()) {
      TRY(check(link.p->SetIconLocation(u16(t.IconPath).c_str(), static_cast<int>(t.IconIndex)),
                "IShellLinkW::SetIconLocation"));
    }
    TRY(setTitle(link.p, t.Title));
    // The collection takes its own reference, so the link outlives the holder that ends with this
    // iteration.
    TRY(check(tasks->AddObject(link.p), "IObjectCollection::AddObject"));
  }
  return {};
}

}  // namespace

// Returns a reference to the one shared factory: assigning to it changes what later create calls
// get. COM must be initialized on the calling thread for the default one.
std::function<HRESULT(REFCLSID, REFIID, void**)>& jumpListObjects() {
  static std::function<HRESULT(REFCLSID, REFIID, void**)> make = [](REFCLSID cls, REFIID iid,
                                                                     void** out) {
    return CoCreateInstance(cls, nullptr, CLSCTX_INPROC_SERVER, iid, out);
  };
  return make;
}

std::string commandLine(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    if (!out.empty()) out += ' ';
    // Without the quotes an empty argument would vanish when the line is split.
    if (a.empty()) {
      out += "\"\"";
      continue;
    }
    const bool enclose = a.find_first_of(" \t") != std::string::npos;
    if (enclose) out += '"';
    // Length of the backslash run just before the current character, already written once. For
    // a\\"b the run is 2, so three more go out before the quote: five backslashes, read back as
    // two and a literal quote.
    size_t slashes = 0;
    for (char c : a) {
      if (c == '\\') {
        ++slashes;
      } else if (c == '"') {
        out.append(slashes + 1, '\\');  // the backslashes before a quote double, and it escapes
        slashes = 0;
      } else {
        slashes = 0;
      }
      out += c;
    }
    if (enclose) {
      out.append(slashes, '\\');  // backslashes before the closing quote double
      out += '"';
    }
  }
  return out;
}

base::Result<> addRecentDocument(const std::string& path) {
  std::wstring w = u16(path);
  // The shell call returns nothing, so this function has no failure to report.
  SHAddToRecentDocs(SHARD_PATHW, w.c_str());
  return {};
}

base::Result<> clearRecentDocuments() {
  owned<IApplicationDestinations> destinations;
  TRY(create(CLSID_ApplicationDestinations, IID_IApplicationDestinations, destinations));
  return check(destinations.p->RemoveAllDestinations(),
               "IApplicationDestinations::RemoveAllDestinations");
}

// Builds the whole list anew between BeginList and CommitList. With no tasks the result holds just
// the Recent category.
base::Result<> setJumpList(const platform::JumpList& list) {
  owned<ICustomDestinationList> destinations;
  TRY(create(CLSID_DestinationList, IID_ICustomDestinationList, destinations));
  UINT slots = 0;
  owned<IObjectArray> removed;
  TRY(check(destinations.p->BeginList(&slots, IID_IObjectArray, removed.out()),
            "ICustomDestinationList::BeginList"));
  // A failure after this leaves the previous list in place.
  auto fill = [&]() -> base::Result<> {
    TRY(check(destinations.p->AppendKnownCategory(KDC_RECENT),
              "ICustomDestinationList::AppendKnownCategory"));
    if (!list.Tasks.empty()) {
      owned<IObjectCollection> tasks;
      TRY(create(CLSID_EnumerableObjectCollection, IID_IObjectCollection, tasks));
      TRY(addTasks(tasks.p, list.Tasks));
      TRY(check(destinations.p->AddUserTasks(tasks.p), "ICustomDestinationList::AddUserTasks"));
    }
    return check(destinations.p->CommitList(), "ICustomDestinationList::CommitList");
  };
  // The lambda gathers its early returns here, so one AbortList closes the list that BeginList
  // opened. If BeginList itself fails, no abort is sent.
  auto filled = fill();
  if (!filled) destinations.p->AbortList();
  return filled;
}

}  // namespace vexo::windows::detail
