// A second process for the UI Automation tests: a client of the system's UI Automation reading
// another program's window, as a screen reader does. One run:
//   uiaclient <out> <hwnd in hex> [walk]
// writes to out, one line each (fields separated by tabs):
//   node <hr>                   UiaNodeFromHandle of the window
//   cache <scope> <hr> <n>      UiaGetUpdatedCache of the node, scope 1 (the element) or 7 (its
//                               subtree), with the number of columns it gave (the node and
//                               each property), followed by a row line per element
//   property                    UiaGetPropertyValue of each property of the node, as a row
//                               ("?<hr>" where it failed)
//   find <hr>                   with walk: UiaFind of every element under the node, with
//                               its rows
//   navigate <hr>               with walk: UiaNavigate through every element under the node
//                               in order (first child, next sibling), a line and row a step
//   row <value>...              the properties below, in this order
//   timeout <call>              the call did not return within 5 s (the run ends there)
// A value is "-" (empty), "s:<text>", "i:<n>", "b:0" or "b:1", "d:<n>", "r:x,y,w,h" (a
// rectangle), "u" (the reserved "not supported" value) or "vt:<n>" for any other type.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The properties of a row: Name, ControlType, AutomationId, BoundingRectangle,
// IsKeyboardFocusable, HasKeyboardFocus, IsEnabled, IsPassword, Value.Value, Toggle.ToggleState,
// ExpandCollapse.ExpandCollapseState, RangeValue.Value.
int properties[] = {30005, 30003, 30011, 30001, 30009, 30008,
                    30010, 30019, 30045, 30086, 30070, 30047};
constexpr int kProperties = sizeof properties / sizeof properties[0];

struct condition {
  int ConditionType;  // 0: true
};
struct cacheRequest {
  condition* ViewCondition;
  int Scope;
  int* Properties;
  int PropertyCount;
  int* Patterns;
  int PatternCount;
  int Mode;  // 1: full
};
struct findParams {
  int MaxDepth;
  BOOL FindFirst;
  BOOL ExcludeRoot;
  condition* FindCondition;
};

using nodeFromHandleFn = HRESULT(WINAPI*)(HWND, void**);
using updatedCacheFn = HRESULT(WINAPI*)(void*, cacheRequest*, int, condition*, SAFEARRAY**, BSTR*);
using findFn = HRESULT(WINAPI*)(void*, findParams*, cacheRequest*, SAFEARRAY**, SAFEARRAY**,
                                SAFEARRAY**);
using navigateFn = HRESULT(WINAPI*)(void*, int, condition*, cacheRequest*, SAFEARRAY**, BSTR*);
using nodeFromVariantFn = HRESULT(WINAPI*)(VARIANT*, void**);
using nodeReleaseFn = BOOL(WINAPI*)(void*);
using propertyValueFn = HRESULT(WINAPI*)(void*, int, VARIANT*);

FILE* out = nullptr;
condition all{0};

std::string utf8(const wchar_t* w, int n) {
  if (n == 0) return {};
  int len = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, n, s.data(), len, nullptr, nullptr);
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

std::string valueText(const VARIANT& v) {
  char b[64];
  switch (v.vt) {
    case VT_EMPTY: return "-";
    case VT_BSTR: return "s:" + utf8(v.bstrVal, static_cast<int>(SysStringLen(v.bstrVal)));
    case VT_I4: snprintf(b, sizeof b, "i:%ld", static_cast<long>(v.lVal)); return b;
    case VT_BOOL: return v.boolVal ? "b:1" : "b:0";
    case VT_R8: snprintf(b, sizeof b, "d:%g", v.dblVal); return b;
    case VT_UNKNOWN: return "u";
    case VT_ARRAY | VT_R8: {
      std::string s = "r:";
      LONG lo = 0, hi = -1;
      SafeArrayGetLBound(v.parray, 1, &lo);
      SafeArrayGetUBound(v.parray, 1, &hi);
      for (LONG i = lo; i <= hi; ++i) {
        double d = 0;
        SafeArrayGetElement(v.parray, &i, &d);
        snprintf(b, sizeof b, "%s%g", i == lo ? "" : ",", d);
        s += b;
      }
      return s;
    }
    default: snprintf(b, sizeof b, "vt:%d", v.vt); return b;
  }
}

// The number of columns of a cache's data: the node and each property.
LONG columns(SAFEARRAY* data) {
  if (data == nullptr || SafeArrayGetDim(data) != 2) return 0;
  LONG lo[3] = {}, hi[3] = {};
  for (UINT d = 1; d <= 2; ++d) {
    SafeArrayGetLBound(data, d, &lo[d]);
    SafeArrayGetUBound(data, d, &hi[d]);
  }
  return hi[2] - lo[2] + 1 == kProperties + 1 ? kProperties + 1 : hi[1] - lo[1] + 1;
}

// The rows of a cache's data: one per element, the node first and then the properties. Which
// of the array's two dimensions runs over the properties is told by its length. The element
// nodes are kept when nodes is given.
void writeRows(SAFEARRAY* data, nodeFromVariantFn fromVariant, std::vector<void*>* nodes) {
  if (data == nullptr || SafeArrayGetDim(data) != 2) return;
  LONG lo[3] = {}, hi[3] = {};
  for (UINT d = 1; d <= 2; ++d) {
    SafeArrayGetLBound(data, d, &lo[d]);
    SafeArrayGetUBound(data, d, &hi[d]);
  }
  const UINT column = hi[2] - lo[2] + 1 == kProperties + 1 ? 2 : 1, element = 3 - column;
  for (LONG i = lo[element]; i <= hi[element]; ++i) {
    std::string row = "row";
    for (LONG p = 0; p <= kProperties; ++p) {
      // The indices of SafeArrayGetElement go from the last dimension to the first.
      LONG at[3];
      at[element] = i;
      at[column] = lo[column] + p;
      LONG idx[2] = {at[2], at[1]};
      VARIANT v;
      VariantInit(&v);
      if (FAILED(SafeArrayGetElement(data, idx, &v))) {
        if (p > 0) row += "\t?";
        continue;
      }
      if (p == 0) {
        void* n = nullptr;
        if (nodes != nullptr && fromVariant != nullptr && SUCCEEDED(fromVariant(&v, &n)) && n)
          nodes->push_back(n);
        else
          VariantClear(&v);
        continue;
      }
      row += "\t" + valueText(v);
      VariantClear(&v);
    }
    fprintf(out, "%s\n", row.c_str());
  }
}

// Runs a call on a thread of its own and waits for it a bounded time: on a timeout the run
// ends at once, its file saying so.
template <typename F>
void bounded(const char* name, F&& f) {
  struct call {
    F* f;
    static DWORD WINAPI run(void* p) {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      (*static_cast<call*>(p)->f)();
      CoUninitialize();
      return 0;
    }
  } c{&f};
  HANDLE t = CreateThread(nullptr, 0, &call::run, &c, 0, nullptr);
  if (t == nullptr) return;
  if (WaitForSingleObject(t, 5000) != WAIT_OBJECT_0) {
    fprintf(out, "timeout\t%s\n", name);
    fclose(out);
    ExitProcess(0);
  }
  CloseHandle(t);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  out = fopen(argv[1], "wb");
  if (out == nullptr) return 3;
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(strtoull(argv[2], nullptr, 16)));
  HMODULE dll = LoadLibraryW(L"uiautomationcore.dll");
  auto fn = [&]<typename T>(T& f, const char* name) {
    f = reinterpret_cast<T>(reinterpret_cast<void*>(dll ? GetProcAddress(dll, name) : nullptr));
  };
  nodeFromHandleFn nodeFromHandle;
  updatedCacheFn updatedCache;
  findFn find;
  navigateFn navigate;
  nodeFromVariantFn fromVariant;
  nodeReleaseFn release;
  propertyValueFn propertyValue;
  fn(nodeFromHandle, "UiaNodeFromHandle");
  fn(updatedCache, "UiaGetUpdatedCache");
  fn(find, "UiaFind");
  fn(navigate, "UiaNavigate");
  fn(fromVariant, "UiaHUiaNodeFromVariant");
  fn(release, "UiaNodeRelease");
  fn(propertyValue, "UiaGetPropertyValue");
  if (!nodeFromHandle || !updatedCache || !release) return 4;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);

  void* node = nullptr;
  HRESULT hr = E_FAIL;
  bounded("node", [&] { hr = nodeFromHandle(hwnd, &node); });
  fprintf(out, "node\t%08lx\n", static_cast<unsigned long>(hr));
  if (FAILED(hr) || node == nullptr) {
    fclose(out);
    return 0;
  }
  for (int scope : {1, 7}) {
    cacheRequest request{&all, scope, properties, kProperties, nullptr, 0, 1};
    SAFEARRAY* data = nullptr;
    BSTR shape = nullptr;
    bounded("cache", [&] { hr = updatedCache(node, &request, 0, nullptr, &data, &shape); });
    fprintf(out, "cache\t%d\t%08lx\t%ld\n", scope, static_cast<unsigned long>(hr), columns(data));
    if (SUCCEEDED(hr) && columns(data) == kProperties + 1) writeRows(data, nullptr, nullptr);
    if (data) SafeArrayDestroy(data);
    SysFreeString(shape);
    fflush(out);
  }
  if (propertyValue != nullptr) {
    std::string row = "property";
    for (int p : properties) {
      VARIANT v;
      VariantInit(&v);
      bounded("property", [&] { hr = propertyValue(node, p, &v); });
      char failure[16];
      snprintf(failure, sizeof failure, "?%08lx", static_cast<unsigned long>(hr));
      row += "\t" + (SUCCEEDED(hr) ? valueText(v) : std::string(failure));
      VariantClear(&v);
    }
    fprintf(out, "%s\n", row.c_str());
    fflush(out);
  }
  // Wine 8 deadlocks the window's program on these: its provider thread calls back into the
  // window's thread while that thread waits for it.
  const bool walk = argc > 3 && std::string(argv[3]) == "walk";
  if (walk && find != nullptr) {
    cacheRequest request{&all, 1, properties, kProperties, nullptr, 0, 1};
    findParams params{-1, FALSE, TRUE, &all};
    SAFEARRAY *data = nullptr, *offsets = nullptr, *shapes = nullptr;
    bounded("find", [&] { hr = find(node, &params, &request, &data, &offsets, &shapes); });
    fprintf(out, "find\t%08lx\n", static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr)) writeRows(data, nullptr, nullptr);
    for (SAFEARRAY* a : {data, offsets, shapes})
      if (a) SafeArrayDestroy(a);
    fflush(out);
  }
  if (walk && navigate != nullptr && fromVariant != nullptr) {
    // Every element under the window in order: the first child, else the next sibling, else
    // the next sibling of the nearest ancestor that has one.
    auto step = [&](void* from, int direction) -> void* {
      cacheRequest request{&all, 1, properties, kProperties, nullptr, 0, 1};
      SAFEARRAY* data = nullptr;
      BSTR shape = nullptr;
      bounded("navigate", [&] { hr = navigate(from, direction, &all, &request, &data, &shape); });
      fprintf(out, "navigate\t%08lx\n", static_cast<unsigned long>(hr));
      std::vector<void*> found;
      if (SUCCEEDED(hr)) writeRows(data, fromVariant, &found);
      if (data) SafeArrayDestroy(data);
      SysFreeString(shape);
      fflush(out);
      for (size_t i = 1; i < found.size(); ++i) release(found[i]);
      return found.empty() ? nullptr : found.front();
    };
    std::vector<void*> parents;
    void* at = node;
    int direction = 3;  // first child; 1 next sibling
    for (int steps = 0; steps < 256 && SUCCEEDED(hr); ++steps) {
      if (void* next = step(at, direction)) {
        if (direction == 3) parents.push_back(at);
        else release(at);
        at = next;
        direction = 3;
      } else if (direction == 3 && at != node) {
        direction = 1;
      } else {
        if (at != node) release(at);
        if (parents.empty() || parents.back() == node) break;
        at = parents.back();
        parents.pop_back();
        direction = 1;
      }
    }
    for (void* p : parents)
      if (p != node) release(p);
  }
  release(node);
  CoUninitialize();
  fclose(out);
  return 0;
}
