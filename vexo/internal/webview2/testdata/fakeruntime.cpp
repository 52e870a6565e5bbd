// A stand-in for the web engine's client library in the tests under Wine, which has no runtime:
// it exports the environment entry point by name and answers each call as the script in
// VEXO_FAKE_WEBVIEW2 says, one comma-separated step per call: "ok" and "fail:<hex HRESULT>"
// answer later on the calling thread's message loop, "refuse:<hex HRESULT>" returns the code at
// once. It shares the program's interface declarations, so it cannot catch a slot out of order:
// only a run against a real runtime can.
#include <objbase.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/internal/webview2/interfaces.h"

namespace {

namespace wv = vexo::webview2;

using Ref = ULONG(STDMETHODCALLTYPE*)(void*);
using GetString = HRESULT(STDMETHODCALLTYPE*)(void*, LPWSTR*);
using Invoke = HRESULT(STDMETHODCALLTYPE*)(void*, HRESULT, void*);

// A COM object starts with a pointer to its method table; this reads one entry, without checking
// that the table is that long.
void* method(void* object, int slot) { return (*static_cast<void* const* const*>(object))[slot]; }
// For methods that take nothing but the object, which here means AddRef and Release.
ULONG call(void* object, int slot) { return reinterpret_cast<Ref>(method(object, slot))(object); }

// ---- the environment object: IUnknown and unimplemented methods ----

struct environment {
  // Must stay the first member: callers find the methods by reading a table pointer at the
  // object's own address.
  void* const* vtbl;
  // Counted without interlocking, so an object belongs to the one thread that runs the message
  // loop.
  LONG refs;
};
// Raised when answerNow makes an environment and lowered with its last reference, so an exported
// count above zero shows a reference still held.
LONG liveEnvironments = 0;

bool refusedInterface(REFIID iid);
// The controller table uses this function too, with self a controller. That works because both
// structs begin with vtbl and refs, an order they have to keep in common.
HRESULT STDMETHODCALLTYPE envQuery(void* self, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // Refusing the interface is how the tests get a runtime that seems too old for profiles.
  if (refusedInterface(iid)) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Asked for anything, it answers with itself: the tests ask nothing else of it.
  ++static_cast<environment*>(self)->refs;
  *out = self;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE createController(void* self, HWND, void* handler);
HRESULT STDMETHODCALLTYPE envResponse(void*, IStream* content, int status, LPCWSTR reason,
                                      LPCWSTR headers, void** out);
void controllerGone(void* ctl);
HRESULT STDMETHODCALLTYPE envControllerOptions(void*, void** out);
HRESULT STDMETHODCALLTYPE envControllerWithOptions(void* self, HWND hwnd, void* options,
                                                   void* handler);
HRESULT STDMETHODCALLTYPE createComposition(void* self, HWND, void* handler);
HRESULT STDMETHODCALLTYPE envCompositionWithOptions(void* self, HWND hwnd, void* options,
                                                    void* handler);
ULONG STDMETHODCALLTYPE envAddRef(void* self) { return ++static_cast<environment*>(self)->refs; }
ULONG STDMETHODCALLTYPE envRelease(void* self) {
  auto* e = static_cast<environment*>(self);
  // The count is kept in a local, since e must not be read once it is deleted.
  LONG n = --e->refs;
  if (n == 0) {
    delete e;
    --liveEnvironments;
  }
  return static_cast<ULONG>(n);
}
// Fills the slots of methods that in truth take more parameters. This works where the caller owns
// the argument space, as in the Windows x64 convention.
HRESULT STDMETHODCALLTYPE notImplemented(void*) { return E_NOTIMPL; }

// One static table serves every environment, and filling it again writes the same pointers. It has
// the length of the newest interface: later versions extend the slots of earlier ones, so one
// table answers for them all.
void* const* environmentTable() {
  static void* table[wv::ICoreWebView2Environment10::kCount];
  table[0] = reinterpret_cast<void*>(&envQuery);
  table[1] = reinterpret_cast<void*>(&envAddRef);
  table[2] = reinterpret_cast<void*>(&envRelease);
  // The default goes in before the real methods, which then replace it one by one; in the other
  // order it would wipe them out.
  for (int i = wv::IUnknownSlots::kCount; i < wv::ICoreWebView2Environment10::kCount; ++i)
    table[i] = reinterpret_cast<void*>(&notImplemented);
  table[wv::ICoreWebView2Environment::CreateCoreWebView2Controller] =
      reinterpret_cast<void*>(&createController);
  table[wv::ICoreWebView2Environment::CreateWebResourceResponse] =
      reinterpret_cast<void*>(&envResponse);
  table[wv::ICoreWebView2Environment10::CreateCoreWebView2ControllerOptions] =
      reinterpret_cast<void*>(&envControllerOptions);
  table[wv::ICoreWebView2Environment10::CreateCoreWebView2ControllerWithOptions] =
      reinterpret_cast<void*>(&envControllerWithOptions);
  table[wv::ICoreWebView2Environment3::CreateCoreWebView2CompositionController] =
      reinterpret_cast<void*>(&createComposition);
  table[wv::ICoreWebView2Environment10::CreateCoreWebView2CompositionControllerWithOptions] =
      reinterpret_cast<void*>(&envCompositionWithOptions);
  return table;
}

// ---- controllers: IUnknown, Close counted, the rest unimplemented ----

struct controller {
  void* const* vtbl;
  LONG refs;
};
// closedControllers counts calls of Close, not controllers: closing the same one twice adds two.
// It never goes down.
LONG liveControllers = 0, closedControllers = 0;

ULONG STDMETHODCALLTYPE ctlAddRef(void* self) { return ++static_cast<controller*>(self)->refs; }
ULONG STDMETHODCALLTYPE ctlRelease(void* self) {
  auto* c = static_cast<controller*>(self);
  LONG n = --c->refs;
  if (n == 0) {
    // Before the delete, because the list of views knows a controller by its address, and a later
    // controller may be given that address again.
    controllerGone(c);
    delete c;
    --liveControllers;
  }
  return static_cast<ULONG>(n);
}
HRESULT STDMETHODCALLTYPE ctlClose(void*) {
  ++closedControllers;
  return S_OK;
}
// These are declared early because the controller's table is filled before the web view types they
// work on are defined.
HRESULT STDMETHODCALLTYPE ctlWebView(void* self, void** out);
HRESULT STDMETHODCALLTYPE ctlVisible(void*, BOOL v);
HRESULT STDMETHODCALLTYPE ctlBounds(void*, RECT r);
HRESULT STDMETHODCALLTYPE ctlZoom(void*, double z);
HRESULT STDMETHODCALLTYPE ctlFocus(void*, int reason);
// Passed by value as four bytes, alpha first, so the order of the members is part of the call.
struct color {
  BYTE A, R, G, B;
};
HRESULT STDMETHODCALLTYPE ctlBackground(void*, color c);
HRESULT STDMETHODCALLTYPE ctlAddKey(void* self, void* handler, int64_t* token);

void* const* controllerTable() {
  static void* table[wv::ICoreWebView2Controller2::kCount];
  // The default for all slots first, then the methods the tests need over it.
  for (void*& m : table) m = reinterpret_cast<void*>(&notImplemented);
  table[0] = reinterpret_cast<void*>(&envQuery);  // the same answer: itself
  table[1] = reinterpret_cast<void*>(&ctlAddRef);
  table[2] = reinterpret_cast<void*>(&ctlRelease);
  table[wv::ICoreWebView2Controller::Close] = reinterpret_cast<void*>(&ctlClose);
  table[wv::ICoreWebView2Controller::get_CoreWebView2] = reinterpret_cast<void*>(&ctlWebView);
  table[wv::ICoreWebView2Controller::put_IsVisible] = reinterpret_cast<void*>(&ctlVisible);
  table[wv::ICoreWebView2Controller::put_Bounds] = reinterpret_cast<void*>(&ctlBounds);
  table[wv::ICoreWebView2Controller::put_ZoomFactor] = reinterpret_cast<void*>(&ctlZoom);
  table[wv::ICoreWebView2Controller::MoveFocus] = reinterpret_cast<void*>(&ctlFocus);
  table[wv::ICoreWebView2Controller::add_AcceleratorKeyPressed] =
      reinterpret_cast<void*>(&ctlAddKey);
  table[wv::ICoreWebView2Controller2::put_DefaultBackgroundColor] =
      reinterpret_cast<void*>(&ctlBackground);
  return table;
}

// ---- settings: every put of a BOOL logged as "<slot>=<0|1>"; the later interfaces offered as
// the test asks ----

struct settings {
  void* const* vtbl;
  LONG refs;
  bool three, five, six;  // Settings3, Settings5, Settings6 offered
};
// One log for all settings objects. It starts empty whenever a new web view or a new settings
// object is made.
std::string settingsLog;

// A call does not say which slot it came through, so there is one function per slot with the
// number built in. A TRUE put through slot 7 adds "7=1 ".
template <int slot>
HRESULT STDMETHODCALLTYPE putBool(void*, BOOL v) {
  settingsLog += std::to_string(slot) + "=" + (v ? "1" : "0") + " ";
  return S_OK;
}

// Makes putBool for 0, 1, 2 and so on up to the end of the sequence and stores each at its own
// index. The getters' slots get one as well.
template <int... slots>
void fillPuts(void** table, std::integer_sequence<int, slots...>) {
  ((table[slots] = reinterpret_cast<void*>(&putBool<slots>)), ...);
}

// IIDFromString wants the braces that the declared interface IDs leave out.
GUID guid(std::string_view text) {
  std::wstring w = L"{";
  for (char c : text) w += static_cast<wchar_t>(c);
  w += L"}";
  GUID g{};
  IIDFromString(w.c_str(), &g);
  return g;
}

// Unlike the environment, this object is strict about what it offers, which lets a test play a
// runtime without the later settings. The same pointer answers for each version, and a refusal
// sets the result to null.
HRESULT STDMETHODCALLTYPE settingsQuery(void* self, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  auto* s = static_cast<settings*>(self);
  bool offered = IsEqualGUID(iid, guid(wv::IUnknownSlots::kIID)) ||
                 IsEqualGUID(iid, guid(wv::ICoreWebView2Settings::kIID)) ||
                 (s->three && IsEqualGUID(iid, guid(wv::ICoreWebView2Settings3::kIID))) ||
                 (s->five && IsEqualGUID(iid, guid(wv::ICoreWebView2Settings5::kIID))) ||
                 (s->six && IsEqualGUID(iid, guid(wv::ICoreWebView2Settings6::kIID)));
  *out = offered ? self : nullptr;
  if (!offered) return E_NOINTERFACE;
  ++s->refs;
  return S_OK;
}
ULONG STDMETHODCALLTYPE settingsAddRef(void* self) { return ++static_cast<settings*>(self)->refs; }
ULONG STDMETHODCALLTYPE settingsRelease(void* self) {
  auto* s = static_cast<settings*>(self);
  LONG n = --s->refs;
  if (n == 0) delete s;
  return static_cast<ULONG>(n);
}

void* const* settingsTable() {
  static void* table[wv::ICoreWebView2Settings6::kCount];
  static bool filled = [] {
    // Covers slots 0 to 2 as well, so the three IUnknown methods have to go in after it.
    fillPuts(table, std::make_integer_sequence<int, wv::ICoreWebView2Settings6::kCount>());
    table[0] = reinterpret_cast<void*>(&settingsQuery);
    table[1] = reinterpret_cast<void*>(&settingsAddRef);
    table[2] = reinterpret_cast<void*>(&settingsRelease);
    return true;
  }();
  (void)filled;
  return table;
}

// ---- the script and what the calls brought ----

std::string calls;
// The place in the script. Like controllerCalls it only rises, so a later test in the same process
// continues where the last one stopped.
int callCount = 0;

// A request waiting for its answer. The handler is held by one reference from the queueing until
// answerNow has called it; the flags choose the object to make when hr is a success.
struct answer {
  void* handler;
  HRESULT hr;
  bool isController;
  bool isComposition = false;
};
void* newComposition(controller* inner);
int controllerCalls = 0;
std::vector<answer> pending;

// The step at index of a comma-separated list. With "ok,fail:80004005", index 1 gives
// "fail:80004005" and index 2, past the end, gives "ok". A variable that is unset, empty or too
// long for the buffer means "ok" throughout.
std::string step(const char* variable, int index) {
  // The system's environment, not the C runtime's copy, which the tests' changes miss.
  char script[256];
  DWORD n = GetEnvironmentVariableA(variable, script, sizeof script);
  std::string s = n > 0 && n < sizeof script ? std::string(script, n) : "ok";
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) return "ok";
    start = comma + 1;
  }
  // After the last comma find gives npos; the difference is then still larger than what is left,
  // and substr takes the rest.
  return s.substr(start, s.find(',', start) - start);
}

// For logs and comparisons: a null pointer gives the empty text, and each unit outside ASCII
// becomes one question mark.
std::string ascii(const wchar_t* w) {
  std::string out;
  for (; w && *w; ++w) out += *w < 128 ? static_cast<char>(*w) : '?';
  return out;
}

// Reads one string property of the program's options object. The getter hands over the string, so
// it is freed here; the two bracketed texts keep a failing getter apart from one that gives null.
std::string option(void* options, int slot) {
  LPWSTR s = nullptr;
  HRESULT hr = reinterpret_cast<GetString>(method(options, slot))(options, &s);
  if (FAILED(hr)) return "(failed)";
  if (!s) return "(null)";
  std::string out = ascii(s);
  CoTaskMemFree(s);
  return out;
}

void CALLBACK answerNow(HWND, UINT, UINT_PTR id, DWORD) {
  // A timer without a window repeats until it is killed, so it is stopped before anything else.
  KillTimer(nullptr, id);
  // The queue is emptied before a handler runs, because a handler may make the next request at
  // once; that one goes into the new queue with a timer of its own. Requests queued together are
  // all answered by the first timer, and the others find nothing.
  auto answers = std::move(pending);
  pending.clear();
  for (const answer& a : answers) {
    void* result = nullptr;
    if (SUCCEEDED(a.hr) && a.isController) {
      // The count of 1 is this function's own reference. It is dropped after Invoke, so the object
      // lives on only if the handler took a reference itself.
      auto* c = new controller{controllerTable(), 1};
      ++liveControllers;
      result = a.isComposition ? newComposition(c) : c;
    } else if (SUCCEEDED(a.hr)) {
      result = new environment{environmentTable(), 1};
      ++liveEnvironments;
    }
    // On failure the handler gets the code with a null result.
    reinterpret_cast<Invoke>(method(a.handler, wv::HandlerSlots::Invoke))(a.handler, a.hr, result);
    if (result) call(result, wv::IUnknownSlots::Release);
    // Gives back the reference taken when the request was queued.
    call(a.handler, wv::IUnknownSlots::Release);
  }
}

// The scripted answer, from VEXO_FAKE_WEBVIEW2_CONTROLLER, of a controller request; composition
// controllers share the script.
HRESULT requestAnswer(void* handler, bool composition) {
  // Controllers have their own variable and counter, so their failures are scripted apart from
  // those of the environment.
  std::string s = step("VEXO_FAKE_WEBVIEW2_CONTROLLER", controllerCalls++);
  HRESULT hr = S_OK;
  size_t colon = s.find(':');
  // The hexadecimal code after the colon becomes the result; a plain "ok" has no colon and leaves
  // S_OK.
  if (colon != std::string::npos)
    hr = static_cast<HRESULT>(std::strtoul(s.c_str() + colon + 1, nullptr, 16));
  // Returns before the handler is referenced or queued: a refused request is never answered a
  // second time.
  if (s.starts_with("refuse")) return hr;
  call(handler, wv::IUnknownSlots::AddRef);
  pending.push_back({handler, hr, true, composition});
  // Even with no delay the timer fires through the message loop, so the answer cannot arrive
  // inside the request itself.
  SetTimer(nullptr, 0, 0, &answerNow);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE createController(void*, HWND, void* handler) {
  return requestAnswer(handler, false);
}
HRESULT STDMETHODCALLTYPE createComposition(void*, HWND, void* handler) {
  return requestAnswer(handler, true);
}

// ---- the web view of a controller: what the page is asked is logged in viewLog, one line
// each; its events are fired by the test through the exports below ----

std::string viewLog;
void logLine(const std::string& s) { viewLog += s + "\n"; }

// Any object of the page's side: IUnknown answering itself, a table of 128 slots, the ones not
// set answering E_NOTIMPL.
struct object {
  // Types built on this one add their fields behind it. It must not gain a virtual function: C++
  // would then put its own table pointer where COM callers expect vtbl.
  void* const* vtbl;
  LONG refs;
  // Set to a function that knows the concrete type, and called once when the last reference goes.
  void (*destroy)(object*);
};
// Says yes to any interface, so a query for a later version of a page-side object succeeds;
// methods without an implementation then show up as E_NOTIMPL.
HRESULT STDMETHODCALLTYPE objQuery(void* self, REFIID, void** out) {
  if (!out) return E_POINTER;
  ++static_cast<object*>(self)->refs;
  *out = self;
  return S_OK;
}
ULONG STDMETHODCALLTYPE objAddRef(void* self) { return ++static_cast<object*>(self)->refs; }
ULONG STDMETHODCALLTYPE objRelease(void* self) {
  auto* o = static_cast<object*>(self);
  LONG n = --o->refs;
  if (n == 0) o->destroy(o);
  return static_cast<ULONG>(n);
}
constexpr int kSlots = 128;
// A table starts out complete, with IUnknown in place, so a type only sets the methods it needs.
struct slotTable {
  void* m[kSlots];
  slotTable() {
    for (void*& p : m) p = reinterpret_cast<void*>(&notImplemented);
    m[0] = reinterpret_cast<void*>(&objQuery);
    m[1] = reinterpret_cast<void*>(&objAddRef);
    m[2] = reinterpret_cast<void*>(&objRelease);
  }
  // The cast drops f's signature, so a function with the wrong parameters compiles and fails only
  // when called. The slot must lie below kSlots.
  template <typename F>
  void set(int slot, F f) {
    m[slot] = reinterpret_cast<void*>(f);
  }
};
// Deletes through the concrete type: object has no virtual destructor, and deleting it as such
// would leave strings and vectors behind.
template <typename T>
void destroyAs(object* o) {
  delete static_cast<T*>(o);
}

// The receiver of a COM string frees it with CoTaskMemFree, so it has to come from the matching
// allocator. The extra character is the terminator.
LPWSTR coString(const std::wstring& w) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  std::copy(w.c_str(), w.c_str() + w.size() + 1, out);
  return out;
}
// One wide character per byte, which is right for ASCII text only.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Invoke(sender, args) of an event handler; Invoke(HRESULT, value) of a completion handler.
using EventInvoke = HRESULT(STDMETHODCALLTYPE*)(void*, void*, void*);

struct webView : object {
  // The slot number of the add_ method doubles as the name of the event, and fire looks it up by
  // the same constant.
  std::map<int, std::vector<void*>> handlers;  // by add_ slot, one reference each
  std::wstring source = L"about:blank";
  // Raised before use, so the first navigation of a view has the ID 1.
  uint64_t nextNavigation = 0;
  // One reference, released in destroyView.
  void* settings = nullptr;
  BOOL muted = FALSE, playing = FALSE;
};
// The view that events go to: the newest one, until a test selects another. It holds no reference;
// destroyView clears it when that view goes.
webView* currentView = nullptr;
// Ties a controller to its web view. The view is held by one reference; ctl is only compared,
// never called.
struct controllerView {
  void* ctl;
  webView* view;
};
std::vector<controllerView> views;

// Calls the handlers of one event on the current view, and does nothing when there is none. The
// list is copied because a handler may register another one while it runs, which could move the
// vector; the new handler is called from the next event on.
void fire(int slot, void* args) {
  if (!currentView) return;
  auto hs = currentView->handlers[slot];
  for (void* h : hs)
    reinterpret_cast<EventInvoke>(method(h, wv::HandlerSlots::Invoke))(h, currentView, args);
}

// Event arguments: one shape for every event, each event's table reading the fields it has.
struct eventArgs : object {
  // What these two hold depends on the event: text is a message, a challenge or a proposed path.
  std::wstring uri, text;
  bool hasText = true;
  uint64_t id = 0;
  // cancel and handled are written by the program through its put methods, and the exports read
  // them once the handlers have returned.
  BOOL cancel = FALSE, handled = FALSE, success = TRUE, user = FALSE;
  int kind = 0, status = 0, state = 0, context = 0;
  UINT vk = 0;
  void* newWindow = nullptr;
  // Both hold one reference, which goes with the arguments. Some events keep other objects here,
  // such as the answer to a challenge or a certificate.
  void* response = nullptr;
  void* request = nullptr;
  bool deferred = false;
};
// The member is part of the template, so each use is a plain function with a getter's signature
// that fits in a table.
template <auto Field>
HRESULT STDMETHODCALLTYPE getStr(void* self, LPWSTR* out) {
  *out = coString(static_cast<eventArgs*>(self)->*Field);
  return S_OK;
}
// T is the type the interface writes, and its width has to match what the caller provides: an int
// field is read as an int, the ID as a UINT64.
template <auto Field, typename T>
HRESULT STDMETHODCALLTYPE getVal(void* self, T* out) {
  *out = static_cast<T>(static_cast<eventArgs*>(self)->*Field);
  return S_OK;
}
template <auto Field, typename T>
HRESULT STDMETHODCALLTYPE putVal(void* self, T v) {
  static_cast<eventArgs*>(self)->*Field = v;
  return S_OK;
}
// put_ResultFilePath: kept in uri, which the download's event has no other use for.
HRESULT STDMETHODCALLTYPE putStr(void* self, LPCWSTR v) {
  static_cast<eventArgs*>(self)->uri = v ? v : L"";
  return S_OK;
}
HRESULT STDMETHODCALLTYPE tryText(void* self, LPWSTR* out) {
  auto* a = static_cast<eventArgs*>(self);
  // The code by which the engine, too, reports a message that is not a string.
  if (!a->hasText) return E_INVALIDARG;
  *out = coString(a->text);
  return S_OK;
}

// A deferral whose Complete is logged.
HRESULT STDMETHODCALLTYPE completeDeferral(void*) {
  logLine("deferral complete");
  return S_OK;
}
// The table is built once, at first use, and shared by all deferrals; the inner t is only the
// value it starts from. The same pattern serves the other types below. Each call makes a new
// object whose one reference goes to the caller.
void* newDeferral() {
  static slotTable t = [] {
    slotTable t;
    t.set(wv::ICoreWebView2Deferral::Complete, &completeDeferral);
    return t;
  }();
  return new object{t.m, 1, &destroyAs<object>};
}
HRESULT STDMETHODCALLTYPE getDeferral(void* self, void** out) {
  static_cast<eventArgs*>(self)->deferred = true;
  *out = newDeferral();
  return S_OK;
}
// Adopting and declining show up in the view log, before the line that FakeRuntimeNewWindow writes
// at its end.
HRESULT STDMETHODCALLTYPE putNewWindow(void* self, void* w) {
  static_cast<eventArgs*>(self)->newWindow = w;
  logLine(w ? "adopted" : "adopted none");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putResponse(void* self, void* r) {
  auto* a = static_cast<eventArgs*>(self);
  // The new reference comes before the old one is dropped, or putting the same response twice
  // could destroy it in between.
  call(r, wv::IUnknownSlots::AddRef);
  if (a->response) call(a->response, wv::IUnknownSlots::Release);
  a->response = r;
  return S_OK;
}
// The caller gets a reference of its own. The event must have been given a request before it is
// fired, as null is not expected here.
HRESULT STDMETHODCALLTYPE getRequest(void* self, void** out) {
  auto* a = static_cast<eventArgs*>(self);
  call(a->request, wv::IUnknownSlots::AddRef);
  *out = a->request;
  return S_OK;
}

// The caller owns the one reference. Only a pointer into t is kept, so t has to be a static table
// that outlives the arguments.
eventArgs* newArgs(const slotTable& t) {
  auto* a = new eventArgs;
  a->vtbl = t.m;
  a->refs = 1;
  a->destroy = [](object* o) {
    auto* a = static_cast<eventArgs*>(o);
    if (a->response) call(a->response, wv::IUnknownSlots::Release);
    if (a->request) call(a->request, wv::IUnknownSlots::Release);
    delete a;
  };
  return a;
}

// The navigation kind belongs to a later version of the interface, whose slot follows the earlier
// ones in the same table.
const slotTable& navigationStartingTable() {
  using A = wv::ICoreWebView2NavigationStartingEventArgs;
  static slotTable t = [] {
    slotTable t;
    t.set(A::get_Uri, &getStr<&eventArgs::uri>);
    t.set(A::get_IsUserInitiated, &getVal<&eventArgs::user, BOOL>);
    t.set(A::put_Cancel, &putVal<&eventArgs::cancel, BOOL>);
    t.set(A::get_NavigationId, &getVal<&eventArgs::id, UINT64>);
    t.set(wv::ICoreWebView2NavigationStartingEventArgs3::get_NavigationKind,
          &getVal<&eventArgs::kind, int>);
    return t;
  }();
  return t;
}
const slotTable& contentLoadingTable() {
  static slotTable t = [] {
    slotTable t;
    t.set(wv::ICoreWebView2ContentLoadingEventArgs::get_NavigationId,
          &getVal<&eventArgs::id, UINT64>);
    return t;
  }();
  return t;
}
const slotTable& navigationCompletedTable() {
  using A = wv::ICoreWebView2NavigationCompletedEventArgs;
  static slotTable t = [] {
    slotTable t;
    t.set(A::get_IsSuccess, &getVal<&eventArgs::success, BOOL>);
    t.set(A::get_WebErrorStatus, &getVal<&eventArgs::status, int>);
    t.set(A::get_NavigationId, &getVal<&eventArgs::id, UINT64>);
    return t;
  }();
  return t;
}

// A navigation as the engine runs it: started (and maybe cancelled), then committed and
// completed with the status asked for (0 succeeds).
void navigate(const std::wstring& uri, int kind, BOOL user, int status) {
  if (!currentView) return;
  // The same ID goes into each event of this navigation, so the program can tell which belong
  // together.
  uint64_t id = ++currentView->nextNavigation;
  eventArgs* s = newArgs(navigationStartingTable());
  s->uri = uri, s->id = id, s->kind = kind, s->user = user;
  fire(wv::ICoreWebView2::add_NavigationStarting, s);
  // Read before the release, which may delete the arguments.
  bool cancelled = s->cancel;
  call(s, wv::IUnknownSlots::Release);
  if (cancelled) {
    logLine("cancelled");
    return;
  }
  // Set before the remaining events, so a handler that asks for the source sees the new address. A
  // cancelled navigation has returned by now and keeps the old one; a failed one does change it.
  currentView->source = uri;
  // A failed navigation loads no content: the program sees it start and then complete with the
  // status.
  if (status == 0) {
    eventArgs* c = newArgs(contentLoadingTable());
    c->id = id;
    fire(wv::ICoreWebView2::add_ContentLoading, c);
    call(c, wv::IUnknownSlots::Release);
  }
  eventArgs* d = newArgs(navigationCompletedTable());
  d->id = id, d->success = status == 0, d->status = status;
  fire(wv::ICoreWebView2::add_NavigationCompleted, d);
  call(d, wv::IUnknownSlots::Release);
}

// Work the web view does later on the message loop, as the engine answers.
std::vector<std::function<void()>> later;
// As with the scripted answers, the list is emptied first, so work that posts more work is
// followed by another turn of the loop and does not run in this one.
void CALLBACK runLater(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto work = std::move(later);
  later.clear();
  for (auto& w : work) w();
}
// Pieces posted before the loop turns run together, in posting order, at the first timer; the
// timers of the others then find an empty list.
void post(std::function<void()> fn) {
  later.push_back(std::move(fn));
  SetTimer(nullptr, 0, 0, &runLater);
}
// The same, ms later.
std::map<UINT_PTR, std::function<void()>> delayed;
void CALLBACK runDelayed(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto it = delayed.find(id);
  if (it == delayed.end()) return;
  // Taken out of the map before the call, since the function may itself add a delayed piece.
  auto fn = std::move(it->second);
  delayed.erase(it);
  fn();
}
void postAfter(UINT ms, std::function<void()> fn) {
  // The timer's ID is the key. Storing it after SetTimer loses nothing, because the callback needs
  // a turn of the message loop to run.
  delayed[SetTimer(nullptr, 0, ms, &runDelayed)] = std::move(fn);
}

std::string narrowW(const wchar_t* w) { return ascii(w); }

// The add_ method of every event. self may be a controller or a web view; either leads to the view
// whose list is extended, and an unknown object falls back to the current one.
template <int slot>
HRESULT STDMETHODCALLTYPE addAt(void* self, void* handler, int64_t* token) {
  // The controller's events are kept on its web view.
  webView* v = currentView;
  for (auto& cv : views)
    if (cv.ctl == self || cv.view == self) v = cv.view;
  // No view exists yet, as when a controller is given a handler before it was ever asked for its
  // web view.
  if (!v) return E_FAIL;
  // Held until the view is destroyed, when destroyView releases it.
  call(handler, wv::IUnknownSlots::AddRef);
  v->handlers[slot].push_back(handler);
  // The token is the slot, so handlers of one event share it and cannot be told apart by it.
  if (token) *token = slot;
  return S_OK;
}

// A named function, because the controller's table is filled at a point where addAt is not yet
// defined.
HRESULT STDMETHODCALLTYPE ctlAddKey(void* self, void* handler, int64_t* token) {
  return addAt<wv::ICoreWebView2Controller::add_AcceleratorKeyPressed>(self, handler, token);
}

// ---- composition controllers: each holds a controller of its own, which it answers when asked
// for one; the root visual and mouse input are logged in viewLog ----

struct composition {
  void* const* vtbl;
  LONG refs;
  // One reference, taken over from whoever made the controller and released with the composition.
  controller* inner;
};
LONG liveCompositions = 0;

HRESULT STDMETHODCALLTYPE compQuery(void* self, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  auto* c = static_cast<composition*>(self);
  // The controller's interfaces lead to a different object, the inner controller. Any other ID is
  // answered with the composition itself.
  if (IsEqualGUID(iid, guid(wv::ICoreWebView2Controller::kIID)) ||
      IsEqualGUID(iid, guid(wv::ICoreWebView2Controller2::kIID))) {
    ctlAddRef(c->inner);
    *out = c->inner;
    return S_OK;
  }
  ++c->refs;
  *out = self;
  return S_OK;
}
ULONG STDMETHODCALLTYPE compAddRef(void* self) { return ++static_cast<composition*>(self)->refs; }
ULONG STDMETHODCALLTYPE compRelease(void* self) {
  auto* c = static_cast<composition*>(self);
  LONG n = --c->refs;
  if (n == 0) {
    // The inner controller goes too, unless the program still holds a reference from the query
    // above.
    ctlRelease(c->inner);
    delete c;
    --liveCompositions;
  }
  return static_cast<ULONG>(n);
}
HRESULT STDMETHODCALLTYPE compRoot(void*, IUnknown* visual) {
  logLine(visual ? "root visual" : "root visual none");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE compMouse(void*, int kind, int keys, UINT32 data, POINT at) {
  // The data is logged as a signed number: a wheel turn of -120 arrives as 4294967176 and reads
  // "-120" again.
  logLine("mouse " + std::to_string(kind) + " " + std::to_string(keys) + " " +
          std::to_string(static_cast<int32_t>(data)) + " " + std::to_string(at.x) + "," +
          std::to_string(at.y));
  return S_OK;
}
// A fixed system cursor, different from the usual arrow, so a test can tell that it was asked for.
HRESULT STDMETHODCALLTYPE compCursor(void*, HCURSOR* out) {
  *out = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
  return S_OK;
}
// The inner controller is passed on because the views are listed under it; the composition's own
// address would match none of them.
HRESULT STDMETHODCALLTYPE compAddCursor(void* self, void* handler, int64_t* token) {
  return addAt<wv::ICoreWebView2CompositionController::add_CursorChanged>(
      static_cast<composition*>(self)->inner, handler, token);
}
// Success with a null provider: the call works, but there is nothing to automate.
HRESULT STDMETHODCALLTYPE compProvider(void*, IUnknown** out) {
  *out = nullptr;
  return S_OK;
}

std::string at(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
// The dragged data is not looked at. The effect is a copy here and in the two methods that also
// report one.
HRESULT STDMETHODCALLTYPE compDragEnter(void*, IDataObject*, DWORD, POINT p, DWORD* effect) {
  logLine("drag enter " + at(p));
  if (effect) *effect = DROPEFFECT_COPY;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE compDragLeave(void*) {
  logLine("drag leave");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE compDragOver(void*, DWORD, POINT p, DWORD* effect) {
  logLine("drag over " + at(p));
  if (effect) *effect = DROPEFFECT_COPY;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE compDrop(void*, IDataObject*, DWORD, POINT p, DWORD* effect) {
  logLine("drop " + at(p));
  if (effect) *effect = DROPEFFECT_COPY;
  return S_OK;
}

void* const* compositionTable() {
  static void* table[wv::ICoreWebView2CompositionController3::kCount];
  for (void*& m : table) m = reinterpret_cast<void*>(&notImplemented);
  table[0] = reinterpret_cast<void*>(&compQuery);
  table[1] = reinterpret_cast<void*>(&compAddRef);
  table[2] = reinterpret_cast<void*>(&compRelease);
  using K = wv::ICoreWebView2CompositionController;
  table[K::put_RootVisualTarget] = reinterpret_cast<void*>(&compRoot);
  table[K::SendMouseInput] = reinterpret_cast<void*>(&compMouse);
  table[K::get_Cursor] = reinterpret_cast<void*>(&compCursor);
  table[K::add_CursorChanged] = reinterpret_cast<void*>(&compAddCursor);
  table[wv::ICoreWebView2CompositionController2::get_AutomationProvider] =
      reinterpret_cast<void*>(&compProvider);
  using K3 = wv::ICoreWebView2CompositionController3;
  table[K3::DragEnter] = reinterpret_cast<void*>(&compDragEnter);
  table[K3::DragLeave] = reinterpret_cast<void*>(&compDragLeave);
  table[K3::DragOver] = reinterpret_cast<void*>(&compDragOver);
  table[K3::Drop] = reinterpret_cast<void*>(&compDrop);
  return table;
}

// Takes over the reference to inner, so answerNow releases the composition alone.
void* newComposition(controller* inner) {
  ++liveCompositions;
  return new composition{compositionTable(), 1, inner};
}

// The request is logged at once, while its events follow on the message loop, as kind 2, not
// started by the user and successful. The address is copied since the caller's text may be gone by
// then. The events go to whichever view is current at that time.
HRESULT STDMETHODCALLTYPE viewNavigate(void*, LPCWSTR uri) {
  logLine("navigate " + narrowW(uri));
  std::wstring u = uri;
  post([u] { navigate(u, 2, FALSE, 0); });
  return S_OK;
}
// Logged only: no navigation events follow, and the source stays as it was.
HRESULT STDMETHODCALLTYPE viewNavigateToString(void*, LPCWSTR html) {
  logLine("html " + narrowW(html));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewSource(void* self, LPWSTR* out) {
  *out = coString(static_cast<webView*>(self)->source);
  return S_OK;
}
// A fixed title, which is what the program reads after FakeRuntimeTitleChanged.
HRESULT STDMETHODCALLTYPE viewTitle(void*, LPWSTR* out) {
  *out = coString(L"Fake title");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewSettings(void* self, void** out) {
  auto* v = static_cast<webView*>(self);
  call(v->settings, wv::IUnknownSlots::AddRef);
  *out = v->settings;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewFilter(void*, LPCWSTR p, int) {
  logLine("filter " + narrowW(p));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewUnfilter(void*, LPCWSTR p, int) {
  logLine("unfilter " + narrowW(p));
  return S_OK;
}
// The log notes whether a handler came along, but it is neither kept nor called, so a script has
// no result here.
HRESULT STDMETHODCALLTYPE viewExecute(void*, LPCWSTR s, void* handler) {
  logLine("execute " + narrowW(s) + (handler ? " (handler)" : ""));
  return S_OK;
}
int nextScript = 0;
// The log names the script by its number, not by its text. The ID reaches the handler later, and
// the program needs it to remove the script.
HRESULT STDMETHODCALLTYPE viewAddScript(void*, LPCWSTR, void* handler) {
  std::wstring id = L"script" + std::to_wstring(++nextScript);
  logLine("add script " + narrowW(id.c_str()));
  call(handler, wv::IUnknownSlots::AddRef);
  post([handler, id] {
    // EventInvoke has a pointer as its second parameter, so the HRESULT is widened to that size.
    // The ID is the closure's own copy and lives through the call.
    reinterpret_cast<EventInvoke>(method(handler, wv::HandlerSlots::Invoke))(
        handler, reinterpret_cast<void*>(static_cast<intptr_t>(S_OK)),
        const_cast<wchar_t*>(id.c_str()));
    call(handler, wv::IUnknownSlots::Release);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewRemoveScript(void*, LPCWSTR id) {
  logLine("remove script " + narrowW(id));
  return S_OK;
}
// The answer to a DevTools call: VEXO_FAKE_WEBVIEW2_DEVTOOLS, "fail:<hex>" or the result JSON.
HRESULT STDMETHODCALLTYPE viewDevTools(void*, LPCWSTR m, LPCWSTR p, void* handler) {
  logLine("devtools " + narrowW(m) + " " + narrowW(p));
  char buf[4096];
  DWORD n = GetEnvironmentVariableA("VEXO_FAKE_WEBVIEW2_DEVTOOLS", buf, sizeof buf);
  // An unset or overlong variable gives an empty object, a success without any fields.
  std::string answer = n > 0 && n < sizeof buf ? std::string(buf, n) : "{}";
  HRESULT hr = S_OK;
  // Two ways to fail: "refuse:" returns the code right away and leaves the handler alone, while
  // "fail:" accepts the call and gives the handler the code with a null answer.
  if (answer.starts_with("refuse:"))
    return static_cast<HRESULT>(std::strtoul(answer.c_str() + 7, nullptr, 16));
  if (answer.starts_with("fail:"))
    hr = static_cast<HRESULT>(std::strtoul(answer.c_str() + 5, nullptr, 16));
  call(handler, wv::IUnknownSlots::AddRef);
  std::wstring json = widen(answer);
  post([handler, hr, json] {
    reinterpret_cast<EventInvoke>(method(handler, wv::HandlerSlots::Invoke))(
        handler, reinterpret_cast<void*>(static_cast<intptr_t>(hr)),
        SUCCEEDED(hr) ? const_cast<wchar_t*>(json.c_str()) : nullptr);
    call(handler, wv::IUnknownSlots::Release);
  });
  return S_OK;
}
// A capture writes "PNG" to the stream and answers later.
HRESULT STDMETHODCALLTYPE viewCapture(void*, int, IStream* stream, void* handler) {
  logLine("capture");
  ULONG wrote = 0;
  // Written before the answer is posted, so the bytes are in the stream when the handler runs.
  stream->Write("PNG", 3, &wrote);
  call(handler, wv::IUnknownSlots::AddRef);
  post([handler] {
    reinterpret_cast<EventInvoke>(method(handler, wv::HandlerSlots::Invoke))(
        handler, reinterpret_cast<void*>(static_cast<intptr_t>(S_OK)), nullptr);
    call(handler, wv::IUnknownSlots::Release);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewGetMuted(void* self, BOOL* out) {
  *out = static_cast<webView*>(self)->muted;
  return S_OK;
}
// Changes the state without firing the muted event; a test that wants the event uses
// FakeRuntimeMutedChanged.
HRESULT STDMETHODCALLTYPE viewPutMuted(void* self, BOOL on) {
  static_cast<webView*>(self)->muted = on;
  logLine(std::string("muted ") + (on ? "1" : "0"));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewPlaying(void* self, BOOL* out) {
  *out = static_cast<webView*>(self)->playing;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewSimple(void*) { return S_OK; }
HRESULT STDMETHODCALLTYPE viewReload(void*) {
  logLine("reload");
  return S_OK;
}
// Used for both directions of the history: the page can go neither back nor forward.
HRESULT STDMETHODCALLTYPE viewFalse(void*, BOOL* out) {
  *out = FALSE;
  return S_OK;
}

// The profile's cookies, one jar for every web view; a change shows at once.
struct jarCookie {
  std::wstring name, value, domain, path;
  // -1 marks a session cookie, and cookieSession is derived from this value alone.
  double expires = -1;
  BOOL httpOnly = FALSE, secure = FALSE;
  int sameSite = 1;
};
std::vector<jarCookie> jar;
// Holds a copy of a cookie. Changing it leaves the jar as it is until the program hands it to
// AddOrUpdateCookie.
struct cookieObj : object {
  jarCookie c;
};
jarCookie& cookieOf(void* self) { return static_cast<cookieObj*>(self)->c; }
template <std::wstring jarCookie::*F>
HRESULT STDMETHODCALLTYPE cookieStr(void* self, LPWSTR* out) {
  *out = coString(cookieOf(self).*F);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cookieExpires(void* self, double* out) {
  *out = cookieOf(self).expires;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cookiePutExpires(void* self, double v) {
  cookieOf(self).expires = v;
  return S_OK;
}
template <BOOL jarCookie::*F>
HRESULT STDMETHODCALLTYPE cookieFlag(void* self, BOOL* out) {
  *out = cookieOf(self).*F;
  return S_OK;
}
template <BOOL jarCookie::*F>
HRESULT STDMETHODCALLTYPE cookiePutFlag(void* self, BOOL v) {
  cookieOf(self).*F = v;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cookieSame(void* self, int* out) {
  *out = cookieOf(self).sameSite;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cookiePutSame(void* self, int v) {
  cookieOf(self).sameSite = v;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE cookieSession(void* self, BOOL* out) {
  *out = cookieOf(self).expires == -1;
  return S_OK;
}
// The caller owns the single reference to the new object.
void* newCookie(jarCookie c) {
  using K = wv::ICoreWebView2Cookie;
  static slotTable t = [] {
    slotTable t;
    t.set(K::get_Name, &cookieStr<&jarCookie::name>);
    t.set(K::get_Value, &cookieStr<&jarCookie::value>);
    t.set(K::get_Domain, &cookieStr<&jarCookie::domain>);
    t.set(K::get_Path, &cookieStr<&jarCookie::path>);
    t.set(K::get_Expires, &cookieExpires);
    t.set(K::put_Expires, &cookiePutExpires);
    t.set(K::get_IsHttpOnly, &cookieFlag<&jarCookie::httpOnly>);
    t.set(K::put_IsHttpOnly, &cookiePutFlag<&jarCookie::httpOnly>);
    t.set(K::get_IsSecure, &cookieFlag<&jarCookie::secure>);
    t.set(K::put_IsSecure, &cookiePutFlag<&jarCookie::secure>);
    t.set(K::get_SameSite, &cookieSame);
    t.set(K::put_SameSite, &cookiePutSame);
    t.set(K::get_IsSession, &cookieSession);
    return t;
  }();
  auto* o = new cookieObj;
  o->vtbl = t.m, o->refs = 1, o->destroy = &destroyAs<cookieObj>, o->c = std::move(c);
  return o;
}
struct cookieList : object {
  std::vector<void*> items;
};
HRESULT STDMETHODCALLTYPE cookieCount(void* self, UINT* out) {
  *out = static_cast<UINT>(static_cast<cookieList*>(self)->items.size());
  return S_OK;
}
// An index past the end is an error. The list keeps its own reference, and the caller gets
// another.
HRESULT STDMETHODCALLTYPE cookieAt(void* self, UINT i, void** out) {
  auto* l = static_cast<cookieList*>(self);
  if (i >= l->items.size()) return E_INVALIDARG;
  *out = l->items[i];
  call(*out, wv::IUnknownSlots::AddRef);
  return S_OK;
}
std::wstring lowerW(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}
void post(std::function<void()> fn);
void postAfter(UINT ms, std::function<void()> fn);
// Makes a loose cookie that is not yet in the jar, without an expiry and with neither flag set.
HRESULT STDMETHODCALLTYPE jarCreate(void*, LPCWSTR n, LPCWSTR v, LPCWSTR d, LPCWSTR p,
                                    void** out) {
  *out = newCookie({.name = n, .value = v, .domain = d, .path = p});
  return S_OK;
}
// The address is not used: the answer lists the whole jar, whatever page was asked about.
HRESULT STDMETHODCALLTYPE jarGet(void*, LPCWSTR, void* handler) {
  using L = wv::ICoreWebView2CookieList;
  static slotTable t = [] {
    slotTable t;
    t.set(L::get_Count, &cookieCount);
    t.set(L::GetValueAtIndex, &cookieAt);
    return t;
  }();
  call(handler, wv::IUnknownSlots::AddRef);
  // VEXO_FAKE_WEBVIEW2_COOKIE_DELAY: the listing answers that many milliseconds later.
  char delay[16] = "";
  // When the variable is unset the buffer keeps its empty text, which reads as 0 and means an
  // answer at the next turn of the loop.
  GetEnvironmentVariableA("VEXO_FAKE_WEBVIEW2_COOKIE_DELAY", delay, sizeof delay);
  UINT ms = static_cast<UINT>(atoi(delay));
  (ms ? std::function<void(std::function<void()>)>([ms](auto f) { postAfter(ms, std::move(f)); })
      : std::function<void(std::function<void()>)>(&post))([handler] {
    // Built when the answer is due and not when it was asked for, so cookies changed during the
    // delay show in their new state.
    auto* l = new cookieList;
    l->vtbl = t.m, l->refs = 1;
    l->destroy = [](object* o) {
      for (void* c : static_cast<cookieList*>(o)->items) call(c, wv::IUnknownSlots::Release);
      delete static_cast<cookieList*>(o);
    };
    for (const auto& c : jar) l->items.push_back(newCookie(c));
    reinterpret_cast<Invoke>(method(handler, wv::HandlerSlots::Invoke))(handler, S_OK, l);
    // The listing goes with its cookies after the call, unless the handler kept a reference.
    call(l, wv::IUnknownSlots::Release);
    call(handler, wv::IUnknownSlots::Release);
  });
  return S_OK;
}
// Name, domain and path identify a cookie, with the domain in lower case. Adding "a" for
// Example.com therefore replaces an "a" for example.com on the same path, and the new one moves to
// the end of the jar.
HRESULT STDMETHODCALLTYPE jarAdd(void*, void* cookie) {
  jarCookie c = cookieOf(cookie);
  c.domain = lowerW(c.domain);
  std::erase_if(jar, [&](const jarCookie& j) {
    return j.name == c.name && j.domain == c.domain && j.path == c.path;
  });
  jar.push_back(c);
  return S_OK;
}
// The given domain is lowered to match the stored form; name and path must agree exactly.
HRESULT STDMETHODCALLTYPE jarDelete(void*, LPCWSTR n, LPCWSTR d, LPCWSTR p) {
  std::erase_if(jar, [&](const jarCookie& j) {
    return j.name == n && j.domain == lowerW(d) && j.path == p;
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE jarClear(void*) {
  jar.clear();
  return S_OK;
}
// The web view's profile: clearing its data is logged and answered later.
HRESULT STDMETHODCALLTYPE profileClear(void*, int kinds, void* handler) {
  // Only logged: the cookies in the jar stay, whatever kinds are named.
  logLine("clear kinds=" + std::to_string(kinds));
  call(handler, wv::IUnknownSlots::AddRef);
  post([handler] {
    reinterpret_cast<Invoke>(method(handler, wv::HandlerSlots::Invoke))(handler, S_OK, nullptr);
    call(handler, wv::IUnknownSlots::Release);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE profileClearAll(void*, void* handler) {
  logLine("clear all");
  call(handler, wv::IUnknownSlots::AddRef);
  post([handler] {
    reinterpret_cast<Invoke>(method(handler, wv::HandlerSlots::Invoke))(handler, S_OK, nullptr);
    call(handler, wv::IUnknownSlots::Release);
  });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE viewProfile(void*, void** out) {
  using P = wv::ICoreWebView2Profile2;
  static slotTable t = [] {
    slotTable t;  // no preferred colour scheme: the page's theme goes through DevTools
    t.set(P::ClearBrowsingData, &profileClear);
    t.set(P::ClearBrowsingDataAll, &profileClearAll);
    return t;
  }();
  *out = new object{t.m, 1, &destroyAs<object>};
  return S_OK;
}
// Each call makes a new manager, but they all work on the one jar and so show the same cookies.
HRESULT STDMETHODCALLTYPE viewCookies(void*, void** out) {
  using M = wv::ICoreWebView2CookieManager;
  static slotTable t = [] {
    slotTable t;
    t.set(M::CreateCookie, &jarCreate);
    t.set(M::GetCookies, &jarGet);
    t.set(M::AddOrUpdateCookie, &jarAdd);
    t.set(M::DeleteCookiesWithDomainAndPath, &jarDelete);
    t.set(M::DeleteAllCookies, &jarClear);
    return t;
  }();
  *out = new object{t.m, 1, &destroyAs<object>};
  return S_OK;
}

// Runs when the last reference to the view goes: the handlers and the settings are let go, and
// events stop if this was the current view.
void destroyView(object* o) {
  auto* v = static_cast<webView*>(o);
  for (auto& [slot, hs] : v->handlers)
    for (void* h : hs) call(h, wv::IUnknownSlots::Release);
  if (v->settings) call(v->settings, wv::IUnknownSlots::Release);
  if (currentView == v) currentView = nullptr;
  delete v;
}

// Stores a separate addAt at each index of the sequence, each filing its handlers under its own
// slot.
template <int... slots>
void fillAdds(slotTable& t, std::integer_sequence<int, slots...>) {
  ((t.m[slots] = reinterpret_cast<void*>(&addAt<slots>)), ...);
}

const slotTable& viewTable() {
  using W = wv::ICoreWebView2;
  static slotTable t = [] {
    slotTable t;
    fillAdds(t, std::make_integer_sequence<int, kSlots>());  // every slot an add_ at first
    // Takes the add_ function out of all slots but the events named here. An event the program
    // newly listens to has to join this list, or registering for it answers E_NOTIMPL.
    for (int i = 3; i < kSlots; ++i)
      if (i != W::add_NavigationStarting && i != W::add_ContentLoading &&
          i != W::add_NavigationCompleted && i != W::add_DocumentTitleChanged &&
          i != W::add_WebMessageReceived && i != W::add_NewWindowRequested &&
          i != W::add_PermissionRequested && i != W::add_WindowCloseRequested &&
          i != W::add_ProcessFailed && i != W::add_WebResourceRequested &&
          i != wv::ICoreWebView2_8::add_IsMutedChanged &&
          i != wv::ICoreWebView2_4::add_DownloadStarting &&
          i != wv::ICoreWebView2_8::add_IsDocumentPlayingAudioChanged &&
          i != wv::ICoreWebView2_10::add_BasicAuthenticationRequested &&
          i != wv::ICoreWebView2_14::add_ServerCertificateErrorDetected &&
          i != wv::ICoreWebView2_11::add_ContextMenuRequested)
        t.m[i] = reinterpret_cast<void*>(&notImplemented);
    // The first fill covered slots 0 to 2 and the loop above began at 3, so the IUnknown methods
    // are put back here. The calls below replace further defaults and must also come after the
    // loop.
    t.set(0, &objQuery);
    t.set(1, &objAddRef);
    t.set(2, &objRelease);
    t.set(W::get_Settings, &viewSettings);
    t.set(W::get_Source, &viewSource);
    t.set(W::Navigate, &viewNavigate);
    t.set(W::NavigateToString, &viewNavigateToString);
    t.set(W::get_DocumentTitle, &viewTitle);
    t.set(W::AddWebResourceRequestedFilter, &viewFilter);
    t.set(W::RemoveWebResourceRequestedFilter, &viewUnfilter);
    t.set(W::ExecuteScript, &viewExecute);
    t.set(W::AddScriptToExecuteOnDocumentCreated, &viewAddScript);
    t.set(W::RemoveScriptToExecuteOnDocumentCreated, &viewRemoveScript);
    t.set(W::CallDevToolsProtocolMethod, &viewDevTools);
    t.set(W::Reload, &viewReload);
    t.set(W::CapturePreview, &viewCapture);
    t.set(wv::ICoreWebView2_8::get_IsMuted, &viewGetMuted);
    t.set(wv::ICoreWebView2_2::get_CookieManager, &viewCookies);
    t.set(wv::ICoreWebView2_13::get_Profile, &viewProfile);
    t.set(wv::ICoreWebView2_8::put_IsMuted, &viewPutMuted);
    t.set(wv::ICoreWebView2_8::get_IsDocumentPlayingAudio, &viewPlaying);
    t.set(W::Stop, &viewSimple);
    t.set(W::get_CanGoBack, &viewFalse);
    t.set(W::get_CanGoForward, &viewFalse);
    return t;
  }();
  return t;
}

HRESULT STDMETHODCALLTYPE ctlWebView(void* self, void** out) {
  // A controller has one web view, made when it is first asked for; later calls find it here.
  for (auto& cv : views)
    if (cv.ctl == self) {
      call(cv.view, wv::IUnknownSlots::AddRef);
      *out = cv.view;
      return S_OK;
    }
  auto* v = new webView;
  v->vtbl = viewTable().m;
  // This first reference belongs to the list of views; the caller's is added further down.
  v->refs = 1;
  v->destroy = &destroyView;
  // The page's own settings offer all three later interfaces. A runtime without them is tested
  // with FakeRuntimeNewSettings.
  v->settings = new settings{settingsTable(), 1, true, true, true};
  settingsLog.clear();
  views.push_back({self, v});
  // A new view becomes the target of events, so a test with one window has nothing to select.
  currentView = v;
  call(v, wv::IUnknownSlots::AddRef);
  *out = v;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ctlVisible(void*, BOOL v) {
  logLine(std::string("visible ") + (v ? "1" : "0"));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ctlBounds(void*, RECT r) {
  // Only the size is logged; the position is left out, so a move without a resize repeats the same
  // line.
  logLine("bounds " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ctlZoom(void*, double z) {
  // Written with six decimals: a factor of 1.25 reads "zoom 1.250000".
  logLine("zoom " + std::to_string(z));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ctlBackground(void*, color c) {
  logLine("background " + std::to_string(c.A) + "," + std::to_string(c.R) + "," +
          std::to_string(c.G) + "," + std::to_string(c.B));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ctlFocus(void*, int reason) {
  logLine("focus " + std::to_string(reason));
  return S_OK;
}

// ---- requests and responses ----

struct response : object {
  int status;
  std::wstring reason, headers;
  std::string body;
};
HRESULT STDMETHODCALLTYPE envResponse(void*, IStream* content, int status, LPCWSTR reason,
                                      LPCWSTR headers, void** out) {
  auto* r = new response;
  // No method is set beyond IUnknown: the program makes a response and hands it over, and the test
  // reads its fields directly.
  static slotTable t;
  r->vtbl = t.m;
  r->refs = 1;
  r->destroy = &destroyAs<response>;
  r->status = status;
  r->reason = reason ? reason : L"";
  r->headers = headers ? headers : L"";
  // Copies the stream from its current position to its end, so the program has to leave it at the
  // start. Without a stream the body is empty.
  if (content) {
    char buf[4096];
    ULONG got = 0;
    while (SUCCEEDED(content->Read(buf, sizeof buf, &got)) && got > 0) r->body.append(buf, got);
  }
  *out = r;
  return S_OK;
}

struct request : object {
  std::wstring uri, method = L"GET";
  std::vector<std::pair<std::wstring, std::wstring>> headers;
  size_t at = 0;  // the iterator's place; the request is its own header collection
  std::string body;
  bool hasBody = false;
};
HRESULT STDMETHODCALLTYPE reqUri(void* self, LPWSTR* out) {
  *out = coString(static_cast<request*>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE reqMethod(void* self, LPWSTR* out) {
  *out = coString(static_cast<request*>(self)->method);
  return S_OK;
}
// A request without a body succeeds with a null stream. Otherwise each call makes a new stream, so
// reading one does not use up the next.
HRESULT STDMETHODCALLTYPE reqContent(void* self, IStream** out) {
  auto* r = static_cast<request*>(self);
  *out = nullptr;
  if (!r->hasBody) return S_OK;
  // TRUE lets the stream free its memory with its last release.
  CreateStreamOnHGlobal(nullptr, TRUE, out);
  ULONG wrote = 0;
  (*out)->Write(r->body.data(), static_cast<ULONG>(r->body.size()), &wrote);
  // Writing left the position at the end, where a reader would find nothing.
  LARGE_INTEGER zero{};
  (*out)->Seek(zero, STREAM_SEEK_SET, nullptr);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE reqSelf(void* self, void** out) {
  call(self, wv::IUnknownSlots::AddRef);
  *out = self;
  return S_OK;
}
struct iterator : object {
  // One reference, so the headers stay in place as long as an iterator walks over them.
  request* r;
  size_t at = 0;
};
HRESULT STDMETHODCALLTYPE iterCurrent(void* self, LPWSTR* name, LPWSTR* value) {
  auto* i = static_cast<iterator*>(self);
  // Past the last header the call fails and leaves both results untouched.
  if (i->at >= i->r->headers.size()) return E_FAIL;
  *name = coString(i->r->headers[i->at].first);
  *value = coString(i->r->headers[i->at].second);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE iterHas(void* self, BOOL* out) {
  auto* i = static_cast<iterator*>(self);
  *out = i->at < i->r->headers.size();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE iterNext(void* self, BOOL* out) {
  auto* i = static_cast<iterator*>(self);
  // Steps first and reports second: with two headers the first call says TRUE and the next one
  // FALSE.
  ++i->at;
  *out = i->at < i->r->headers.size();
  return S_OK;
}
// Each iterator begins at the first header and keeps its own place, so two of them do not disturb
// each other.
HRESULT STDMETHODCALLTYPE newIterator(void* self, void** out) {
  using I = wv::ICoreWebView2HttpHeadersCollectionIterator;
  static slotTable t = [] {
    slotTable t;
    t.set(I::GetCurrentHeader, &iterCurrent);
    t.set(I::get_HasCurrentHeader, &iterHas);
    t.set(I::MoveNext, &iterNext);
    return t;
  }();
  auto* i = new iterator;
  i->vtbl = t.m;
  i->refs = 1;
  i->destroy = [](object* o) {
    auto* i = static_cast<iterator*>(o);
    call(i->r, wv::IUnknownSlots::Release);
    delete i;
  };
  i->r = static_cast<request*>(self);
  call(self, wv::IUnknownSlots::AddRef);
  *out = i;
  return S_OK;
}
// The request is its own header collection: their used slots differ.
const slotTable& requestTable() {
  static slotTable t = [] {
    slotTable t;
    using R = wv::ICoreWebView2WebResourceRequest;
    t.set(R::get_Uri, &reqUri);
    t.set(R::get_Method, &reqMethod);
    t.set(R::get_Content, &reqContent);
    t.set(R::get_Headers, &reqSelf);
    t.set(wv::ICoreWebView2HttpRequestHeaders::GetIterator, &newIterator);
    return t;
  }();
  return t;
}

void controllerGone(void* ctl) {
  for (size_t i = 0; i < views.size(); ++i)
    if (views[i].ctl == ctl) {
      webView* v = views[i].view;
      // Taken from the list before the release, so a view being destroyed is no longer found
      // there. If the program still holds it, the view lives on without a controller.
      views.erase(views.begin() + static_cast<std::ptrdiff_t>(i));
      call(v, wv::IUnknownSlots::Release);
      return;
    }
}

// Profiles are offered unless VEXO_FAKE_WEBVIEW2_PROFILES is "0".
bool refusedInterface(REFIID iid) {
  char v[8];
  DWORD n = GetEnvironmentVariableA("VEXO_FAKE_WEBVIEW2_PROFILES", v, sizeof v);
  // The value must be the single character 0; anything else, and no value at all, leaves profiles
  // on. No other interface is refused.
  return n == 1 && v[0] == '0' && IsEqualGUID(iid, guid(wv::ICoreWebView2Environment10::kIID));
}

struct controllerOptions : object {
  std::wstring profile;
  BOOL inPrivate = FALSE;
};
HRESULT STDMETHODCALLTYPE putProfile(void* self, LPCWSTR name) {
  static_cast<controllerOptions*>(self)->profile = name ? name : L"";
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putPrivate(void* self, BOOL on) {
  static_cast<controllerOptions*>(self)->inPrivate = on;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE envControllerOptions(void*, void** out) {
  using O = wv::ICoreWebView2ControllerOptions;
  static slotTable t = [] {
    slotTable t;
    t.set(O::put_ProfileName, &putProfile);
    t.set(O::put_IsInPrivateModeEnabled, &putPrivate);
    return t;
  }();
  auto* o = new controllerOptions;
  o->vtbl = t.m;
  o->refs = 1;
  o->destroy = &destroyAs<controllerOptions>;
  *out = o;
  return S_OK;
}
// Logs the chosen profile and then goes the way of a plain request, scripted answer included. The
// line is therefore written even when the request is refused. options has to be an object made by
// envControllerOptions.
HRESULT STDMETHODCALLTYPE envControllerWithOptions(void* self, HWND hwnd, void* options,
                                                   void* handler) {
  auto* o = static_cast<controllerOptions*>(options);
  logLine("profile " + ascii(o->profile.c_str()) + " private=" + (o->inPrivate ? "1" : "0"));
  return createController(self, hwnd, handler);
}
HRESULT STDMETHODCALLTYPE envCompositionWithOptions(void* self, HWND hwnd, void* options,
                                                    void* handler) {
  auto* o = static_cast<controllerOptions*>(options);
  logLine("profile " + ascii(o->profile.c_str()) + " private=" + (o->inPrivate ? "1" : "0"));
  return createComposition(self, hwnd, handler);
}

// A download operation: its URI, state and interrupt reason; its StateChanged handlers.
struct download : object {
  std::wstring uri;
  int state = 0, reason = 0;
  // One reference each, released when the download is destroyed.
  std::vector<void*> handlers;
};
HRESULT STDMETHODCALLTYPE dlUri(void* self, LPWSTR* out) {
  *out = coString(static_cast<download*>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE dlState(void* self, int* out) {
  *out = static_cast<download*>(self)->state;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE dlReason(void* self, int* out) {
  *out = static_cast<download*>(self)->reason;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE dlAdd(void* self, void* handler, int64_t* token) {
  call(handler, wv::IUnknownSlots::AddRef);
  static_cast<download*>(self)->handlers.push_back(handler);
  if (token) *token = 1;
  return S_OK;
}
// Holds one reference until the next download or FakeRuntimeForgetEvents, so state changes can be
// sent long after the starting event is over.
download* lastDownload = nullptr;
HRESULT STDMETHODCALLTYPE getDownload(void* self, void** out) {
  (void)self;
  call(lastDownload, wv::IUnknownSlots::AddRef);
  *out = lastDownload;
  return S_OK;
}

// Both events are kept after their handlers return, because the program may take a deferral and
// answer later.
eventArgs* lastRequest = nullptr;
eventArgs* lastNewWindow = nullptr;

}  // namespace

extern "C" {

// Exported without C++ name decoration, since the program looks the function up by this exact
// name.
__declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool checkRunning, int runtimeType,
                                                PCWSTR userDataFolder, void* options,
                                                void* handler) {
  // Each call uses up one step of the script, a refused one too.
  std::string s = step("VEXO_FAKE_WEBVIEW2", callCount++);
  using O = wv::ICoreWebView2EnvironmentOptions;
  // Logged before the outcome is decided, so refused and failed calls leave a line as well.
  calls += "check=" + std::to_string(checkRunning ? 1 : 0) +
           " type=" + std::to_string(runtimeType) + " folder=" + ascii(userDataFolder);
  if (options) {
    calls += " language=" + option(options, O::get_Language) +
             " arguments=" + option(options, O::get_AdditionalBrowserArguments) +
             " version=" + option(options, O::get_TargetCompatibleBrowserVersion);
  } else {
    calls += " options=none";
  }
  calls += "\n";
  HRESULT hr = S_OK;
  size_t colon = s.find(':');
  if (colon != std::string::npos)
    hr = static_cast<HRESULT>(std::strtoul(s.c_str() + colon + 1, nullptr, 16));
  if (s.starts_with("refuse")) return hr;
  call(handler, wv::IUnknownSlots::AddRef);
  // Not a controller, so answerNow makes an environment for it.
  pending.push_back({handler, hr, false});
  SetTimer(nullptr, 0, 0, &answerNow);
  return S_OK;
}

// Points into the live log, which the next logged call may move; a test that wants to keep the
// text copies it. The same holds for the other two logs.
__declspec(dllexport) const char* FakeRuntimeCalls() { return calls.c_str(); }
__declspec(dllexport) LONG FakeRuntimeLiveEnvironments() { return liveEnvironments; }
__declspec(dllexport) LONG FakeRuntimeLiveControllers() { return liveControllers; }
__declspec(dllexport) LONG FakeRuntimeLiveCompositions() { return liveCompositions; }
__declspec(dllexport) LONG FakeRuntimeClosedControllers() { return closedControllers; }
// A settings object offering the later interfaces named ("3", "5", "6"); its puts go to
// FakeRuntimeSettingsLog.
__declspec(dllexport) void* FakeRuntimeNewSettings(const char* later) {
  // Looks for single digits, so "35" offers Settings3 and Settings5, and an empty text offers
  // none.
  std::string l = later;
  settingsLog.clear();
  // The test owns the one reference and releases it through the table.
  return new settings{settingsTable(), 1, l.find('3') != std::string::npos,
                      l.find('5') != std::string::npos, l.find('6') != std::string::npos};
}
__declspec(dllexport) const char* FakeRuntimeSettingsLog() { return settingsLog.c_str(); }
// Zero when no answer is waiting for the message loop. A batch that a timer is just working
// through has already left its queue and is not counted.
__declspec(dllexport) LONG FakeRuntimePending() {
  return static_cast<LONG>(pending.size() + later.size() + delayed.size());
}

}  // extern "C"

// ---- the page's side, for the tests ----

extern "C" {

__declspec(dllexport) const char* FakeRuntimeViewLog() { return viewLog.c_str(); }
__declspec(dllexport) void FakeRuntimeClearViewLog() { viewLog.clear(); }
// Makes the index-th live web view (in creation order) the one events go to; false when none.
__declspec(dllexport) BOOL FakeRuntimeSelectView(int index) {
  // The index counts the live views, so it shifts down when an earlier controller goes.
  if (index < 0 || index >= static_cast<int>(views.size())) return FALSE;
  currentView = views[static_cast<size_t>(index)].view;
  return TRUE;
}
__declspec(dllexport) void FakeRuntimeNavigate(const wchar_t* uri, int kind, BOOL user,
                                               int status) {
  navigate(uri, kind, user, status);
}
// A page message; null: one that is not a string.
__declspec(dllexport) void FakeRuntimeMessage(const wchar_t* text) {
  static slotTable t = [] {
    slotTable t;
    t.set(wv::ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString, &tryText);
    return t;
  }();
  eventArgs* a = newArgs(t);
  // Without text the arguments refuse to give a string, as for a posted object.
  a->hasText = text != nullptr;
  if (text) a->text = text;
  fire(wv::ICoreWebView2::add_WebMessageReceived, a);
  call(a, wv::IUnknownSlots::Release);
}
// A page message with posted objects: files by path ("|"-separated; an empty one is an object
// that is no file).
struct posted : object {
  std::vector<std::wstring> paths;
};
// Admits to being an IUnknown and nothing more, so the program's query for a file interface fails.
HRESULT STDMETHODCALLTYPE refuseQuery(void* self, REFIID iid, void** out) {
  if (!IsEqualGUID(iid, guid(wv::IUnknownSlots::kIID))) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return objQuery(self, iid, out);
}
struct file : object {
  std::wstring path;
};
HRESULT STDMETHODCALLTYPE filePath(void* self, LPWSTR* out) {
  *out = coString(static_cast<file*>(self)->path);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE postedCount(void* self, UINT* out) {
  *out = static_cast<UINT>(static_cast<posted*>(self)->paths.size());
  return S_OK;
}
// Makes a new object at each call. An empty path selects the table that refuses other interfaces,
// which turns the item into something that is no file.
HRESULT STDMETHODCALLTYPE postedAt(void* self, UINT i, void** out) {
  static slotTable files = [] {
    slotTable t;
    t.set(wv::ICoreWebView2File::get_Path, &filePath);
    return t;
  }();
  static slotTable others = [] {
    slotTable t;
    t.set(0, &refuseQuery);
    return t;
  }();
  auto* p = static_cast<posted*>(self);
  auto* f = new file;
  f->vtbl = p->paths.at(i).empty() ? others.m : files.m;
  f->refs = 1;
  f->destroy = &destroyAs<file>;
  f->path = p->paths[i];
  *out = f;
  return S_OK;
}
// Set only while its event is being fired, which is when the getter below is called.
posted* lastPosted = nullptr;
HRESULT STDMETHODCALLTYPE getPosted(void*, void** out) {
  call(lastPosted, wv::IUnknownSlots::AddRef);
  *out = lastPosted;
  return S_OK;
}
__declspec(dllexport) void FakeRuntimeMessageWithFiles(const wchar_t* text, const wchar_t* paths) {
  using A = wv::ICoreWebView2WebMessageReceivedEventArgs;
  static slotTable pt = [] {
    slotTable t;
    t.set(wv::ICoreWebView2ObjectCollectionView::get_Count, &postedCount);
    t.set(wv::ICoreWebView2ObjectCollectionView::GetValueAtIndex, &postedAt);
    return t;
  }();
  static slotTable t = [] {
    slotTable t;
    t.set(A::TryGetWebMessageAsString, &tryText);
    t.set(wv::ICoreWebView2WebMessageReceivedEventArgs2::get_AdditionalObjects, &getPosted);
    return t;
  }();
  lastPosted = new posted;
  lastPosted->vtbl = pt.m;
  lastPosted->refs = 1;
  lastPosted->destroy = &destroyAs<posted>;
  // Splits at the bars: "a||b" gives three objects, the middle one no file, and an empty text
  // gives a single object that is no file. For the last piece bar is npos, and the difference
  // takes the rest.
  std::wstring all = paths;
  for (size_t start = 0;;) {
    size_t bar = all.find(L'|', start);
    lastPosted->paths.push_back(all.substr(start, bar - start));
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  eventArgs* a = newArgs(t);
  a->text = text;
  fire(wv::ICoreWebView2::add_WebMessageReceived, a);
  call(a, wv::IUnknownSlots::Release);
  // The paths live on if the program kept the collection; this is only the export's own reference.
  call(lastPosted, wv::IUnknownSlots::Release);
  lastPosted = nullptr;
}
// The engine changes its muting or its audio by itself.
__declspec(dllexport) void FakeRuntimeMutedChanged(BOOL muted) {
  if (!currentView) return;
  // The state changes before the event, because the event carries no arguments and the program has
  // to ask the view for the value.
  currentView->muted = muted;
  fire(wv::ICoreWebView2_8::add_IsMutedChanged, nullptr);
}
__declspec(dllexport) void FakeRuntimeAudio(BOOL playing) {
  if (!currentView) return;
  currentView->playing = playing;
  fire(wv::ICoreWebView2_8::add_IsDocumentPlayingAudioChanged, nullptr);
}
__declspec(dllexport) void FakeRuntimeTitleChanged() {
  fire(wv::ICoreWebView2::add_DocumentTitleChanged, nullptr);
}
__declspec(dllexport) void FakeRuntimeCloseRequested() {
  fire(wv::ICoreWebView2::add_WindowCloseRequested, nullptr);
}
__declspec(dllexport) void FakeRuntimeProcessFailed(int kind) {
  static slotTable t = [] {
    slotTable t;
    t.set(wv::ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind,
          &getVal<&eventArgs::kind, int>);
    return t;
  }();
  eventArgs* a = newArgs(t);
  a->kind = kind;
  fire(wv::ICoreWebView2::add_ProcessFailed, a);
  call(a, wv::IUnknownSlots::Release);
}
// A key press of the engine's kind; whether the program marked it handled.
__declspec(dllexport) BOOL FakeRuntimeKey(int kind, UINT vk) {
  using A = wv::ICoreWebView2AcceleratorKeyPressedEventArgs;
  static slotTable t = [] {
    slotTable t;
    t.set(A::get_KeyEventKind, &getVal<&eventArgs::kind, int>);
    t.set(A::get_VirtualKey, &getVal<&eventArgs::vk, UINT>);
    t.set(A::put_Handled, &putVal<&eventArgs::handled, BOOL>);
    return t;
  }();
  eventArgs* a = newArgs(t);
  a->kind = kind, a->vk = vk;
  // The event belongs to the controller, but addAt has filed its handlers with the web view, so
  // fire finds them there.
  fire(wv::ICoreWebView2Controller::add_AcceleratorKeyPressed, a);
  // Copied out first, as the release may delete the arguments.
  BOOL handled = a->handled;
  call(a, wv::IUnknownSlots::Release);
  return handled;
}
// A server's authentication challenge; what the program answered, as
// "cancel=<0|1> user=<name> password=<text>" ("-" for a property it did not put).
struct authAnswer : object {
  std::wstring user = L"-", password = L"-";
};
HRESULT STDMETHODCALLTYPE putUser(void* self, LPCWSTR v) {
  static_cast<authAnswer*>(self)->user = v ? v : L"";
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putPassword(void* self, LPCWSTR v) {
  static_cast<authAnswer*>(self)->password = v ? v : L"";
  return S_OK;
}
// Hands out whatever the event keeps as its response: here the object that collects a name and
// password, for a context menu the target.
HRESULT STDMETHODCALLTYPE getAnswer(void* self, void** out) {
  auto* a = static_cast<eventArgs*>(self);
  call(a->response, wv::IUnknownSlots::AddRef);
  *out = a->response;
  return S_OK;
}
__declspec(dllexport) const char* FakeRuntimeAuth(const wchar_t* uri, const wchar_t* challenge) {
  using A = wv::ICoreWebView2BasicAuthenticationRequestedEventArgs;
  using R = wv::ICoreWebView2BasicAuthenticationResponse;
  static slotTable t = [] {
    slotTable t;
    t.set(A::get_Uri, &getStr<&eventArgs::uri>);
    t.set(A::get_Challenge, &getStr<&eventArgs::text>);
    t.set(A::get_Response, &getAnswer);
    t.set(A::put_Cancel, &putVal<&eventArgs::cancel, BOOL>);
    return t;
  }();
  static slotTable rt = [] {
    slotTable t;
    t.set(R::put_UserName, &putUser);
    t.set(R::put_Password, &putPassword);
    return t;
  }();
  auto* answer = new authAnswer;
  answer->vtbl = rt.m, answer->refs = 1, answer->destroy = &destroyAs<authAnswer>;
  eventArgs* a = newArgs(t);
  // The answer's only reference passes to the arguments and ends with them, so its fields are read
  // before the release below.
  a->uri = uri, a->text = challenge, a->response = answer;
  fire(wv::ICoreWebView2_10::add_BasicAuthenticationRequested, a);
  // Static, so the returned text stays valid until the next call of this function.
  static std::string out;
  out = "cancel=" + std::to_string(a->cancel ? 1 : 0) + " user=" + ascii(answer->user.c_str()) +
        " password=" + ascii(answer->password.c_str());
  call(a, wv::IUnknownSlots::Release);
  return out.c_str();
}
// A certificate that does not verify, with its PEM text (none when null); the action the
// program put (2, the default, when untouched).
struct certificate : object {
  std::wstring pem;
};
HRESULT STDMETHODCALLTYPE certPem(void* self, LPWSTR* out) {
  *out = coString(static_cast<certificate*>(self)->pem);
  return S_OK;
}
// The certificate sits in the request field. Without one the result is null and the call fails.
HRESULT STDMETHODCALLTYPE getCertificate(void* self, void** out) {
  auto* a = static_cast<eventArgs*>(self);
  *out = a->request;
  if (!a->request) return E_FAIL;
  call(a->request, wv::IUnknownSlots::AddRef);
  return S_OK;
}
__declspec(dllexport) int FakeRuntimeCertificate(int status, const wchar_t* uri,
                                                 const wchar_t* pem) {
  using A = wv::ICoreWebView2ServerCertificateErrorDetectedEventArgs;
  static slotTable t = [] {
    slotTable t;
    t.set(A::get_ErrorStatus, &getVal<&eventArgs::status, int>);
    t.set(A::get_RequestUri, &getStr<&eventArgs::uri>);
    t.set(A::get_ServerCertificate, &getCertificate);
    t.set(A::put_Action, &putVal<&eventArgs::state, int>);
    return t;
  }();
  static slotTable ct = [] {
    slotTable t;
    t.set(wv::ICoreWebView2Certificate::ToPemEncoding, &certPem);
    return t;
  }();
  eventArgs* a = newArgs(t);
  a->status = status, a->uri = uri, a->state = 2;
  if (pem) {
    auto* c = new certificate;
    c->vtbl = ct.m, c->refs = 1, c->destroy = &destroyAs<certificate>, c->pem = pem;
    a->request = c;
  }
  fire(wv::ICoreWebView2_14::add_ServerCertificateErrorDetected, a);
  int action = a->state;
  call(a, wv::IUnknownSlots::Release);
  return action;
}
// A context menu request over a link in a frame of another address, at (10, 20): the engine's
// items "&Copy" (command 11), a separator, "Inspect" (inspectElement, 12) and the submenu
// "&More" holding the check box "Loop" (loop, 13, checked). Answers "handled=<0|1>"; a selected
// command is logged as "selected <id>".
struct menuItem : object {
  std::wstring name, label;
  int kind = 0, command = 0;
  BOOL checked = FALSE;
  // Owned by the item and null for anything but a submenu, in which case asking for it fails.
  void* children = nullptr;
};
struct menuList : object {
  std::vector<void*> items;
};
// Has no fields of its own: its methods answer with constants that describe the one scene being
// played.
struct menuTarget : object {};
HRESULT STDMETHODCALLTYPE itemName(void* self, LPWSTR* out) {
  *out = coString(static_cast<menuItem*>(self)->name);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE itemLabel(void* self, LPWSTR* out) {
  *out = coString(static_cast<menuItem*>(self)->label);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE itemKind(void* self, int* out) {
  *out = static_cast<menuItem*>(self)->kind;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE itemCommand(void* self, int* out) {
  *out = static_cast<menuItem*>(self)->command;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE itemChecked(void* self, BOOL* out) {
  *out = static_cast<menuItem*>(self)->checked;
  return S_OK;
}
// Answers yes both for an item being enabled and for the target having a link.
HRESULT STDMETHODCALLTYPE itemTrue(void*, BOOL* out) {
  *out = TRUE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE itemChildren(void* self, void** out) {
  auto* i = static_cast<menuItem*>(self);
  *out = i->children;
  if (!i->children) return E_FAIL;
  call(i->children, wv::IUnknownSlots::AddRef);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE listCount(void* self, UINT32* out) {
  *out = static_cast<UINT32>(static_cast<menuList*>(self)->items.size());
  return S_OK;
}
HRESULT STDMETHODCALLTYPE listAt(void* self, UINT32 i, void** out) {
  auto* l = static_cast<menuList*>(self);
  if (i >= l->items.size()) return E_INVALIDARG;
  *out = l->items[i];
  call(*out, wv::IUnknownSlots::AddRef);
  return S_OK;
}
// Takes over one reference to each item and releases them with the list, so the caller must not
// release them itself.
void* newMenuList(std::vector<void*> items) {
  using L = wv::ICoreWebView2ContextMenuItemCollection;
  static slotTable t = [] {
    slotTable t;
    t.set(L::get_Count, &listCount);
    t.set(L::GetValueAtIndex, &listAt);
    return t;
  }();
  auto* l = new menuList;
  l->vtbl = t.m, l->refs = 1, l->items = std::move(items);
  l->destroy = [](object* o) {
    for (void* i : static_cast<menuList*>(o)->items) call(i, wv::IUnknownSlots::Release);
    delete static_cast<menuList*>(o);
  };
  return l;
}
// Takes over the reference to children in the same way, which makes the whole menu one tree that
// goes with its root.
void* newMenuItem(const wchar_t* name, const wchar_t* label, int kind, int command,
                  BOOL checked = FALSE, void* children = nullptr) {
  using I = wv::ICoreWebView2ContextMenuItem;
  static slotTable t = [] {
    slotTable t;
    t.set(I::get_Name, &itemName);
    t.set(I::get_Label, &itemLabel);
    t.set(I::get_Kind, &itemKind);
    t.set(I::get_CommandId, &itemCommand);
    t.set(I::get_IsEnabled, &itemTrue);
    t.set(I::get_IsChecked, &itemChecked);
    t.set(I::get_ShortcutKeyDescription, &getStr<&eventArgs::text>);  // never read as such
    t.set(I::get_Children, &itemChildren);
    return t;
  }();
  auto* i = new menuItem;
  i->vtbl = t.m, i->refs = 1, i->name = name, i->label = label, i->kind = kind;
  i->command = command, i->checked = checked, i->children = children;
  i->destroy = [](object* o) {
    auto* i = static_cast<menuItem*>(o);
    if (i->children) call(i->children, wv::IUnknownSlots::Release);
    delete i;
  };
  return i;
}
HRESULT STDMETHODCALLTYPE targetFalse(void*, BOOL* out) {
  *out = FALSE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE targetLink(void*, LPWSTR* out) {
  *out = coString(L"http://vexo.localhost/a");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE targetFrame(void*, LPWSTR* out) {
  *out = coString(L"https://other.example/f");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE targetPage(void*, LPWSTR* out) {
  *out = coString(L"http://vexo.localhost/");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE targetKind(void*, int* out) {
  *out = 0;  // the page
  return S_OK;
}
HRESULT STDMETHODCALLTYPE getLocation(void*, POINT* out) {
  *out = {10, 20};
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putSelected(void*, int id) {
  logLine("selected " + std::to_string(id));
  return S_OK;
}
// The list and the target travel in the request and response fields, so the existing getters serve
// and the arguments free both at the end.
HRESULT STDMETHODCALLTYPE getMenuItems(void* self, void** out) { return getRequest(self, out); }
HRESULT STDMETHODCALLTYPE getMenuTarget(void* self, void** out) { return getAnswer(self, out); }
__declspec(dllexport) const char* FakeRuntimeContextMenu() {
  using A = wv::ICoreWebView2ContextMenuRequestedEventArgs;
  using T = wv::ICoreWebView2ContextMenuTarget;
  static slotTable t = [] {
    slotTable t;
    t.set(A::get_MenuItems, &getMenuItems);
    t.set(A::get_ContextMenuTarget, &getMenuTarget);
    t.set(A::get_Location, &getLocation);
    t.set(A::put_SelectedCommandId, &putSelected);
    t.set(A::put_Handled, &putVal<&eventArgs::handled, BOOL>);
    t.set(A::GetDeferral, &getDeferral);
    return t;
  }();
  static slotTable tt = [] {
    slotTable t;
    t.set(T::get_Kind, &targetKind);
    t.set(T::get_IsEditable, &targetFalse);
    t.set(T::get_IsRequestedForMainFrame, &targetFalse);
    t.set(T::get_PageUri, &targetPage);
    t.set(T::get_FrameUri, &targetFrame);
    t.set(T::get_HasLinkUri, &itemTrue);
    t.set(T::get_LinkUri, &targetLink);
    t.set(T::get_HasLinkText, &targetFalse);
    t.set(T::get_HasSourceUri, &targetFalse);
    t.set(T::get_HasSelection, &targetFalse);
    return t;
  }();
  auto* target = new menuTarget;
  target->vtbl = tt.m, target->refs = 1, target->destroy = &destroyAs<menuTarget>;
  eventArgs* a = newArgs(t);
  // Built from the inside out: the inner list exists before the item that holds it, and that item
  // before the outer list.
  a->request = newMenuList({
      newMenuItem(L"copy", L"&Copy", 0, 11),
      newMenuItem(L"", L"", 3, 0),
      newMenuItem(L"inspectElement", L"Inspect", 0, 12),
      newMenuItem(L"more", L"&More", 4, 0, FALSE,
                  newMenuList({newMenuItem(L"loop", L"Loop", 1, 13, TRUE)})),
  });
  a->response = target;
  fire(wv::ICoreWebView2_11::add_ContextMenuRequested, a);
  static std::string out;
  // Shows what was put while the handlers ran; a command chosen later, under a deferral, appears
  // in the view log.
  out = "handled=" + std::to_string(a->handled ? 1 : 0);
  call(a, wv::IUnknownSlots::Release);
  return out.c_str();
}
// The jar, one "name=value domain path expires secure httponly samesite" line a cookie.
__declspec(dllexport) const char* FakeRuntimeCookieJar() {
  static std::string out;
  out.clear();
  for (const auto& c : jar) {
    char expires[32];
    // Without decimals: a session cookie reads "-1", and a fraction of a second is rounded.
    snprintf(expires, sizeof expires, "%.0f", c.expires);
    out += ascii(c.name.c_str()) + "=" + ascii(c.value.c_str()) + " " + ascii(c.domain.c_str()) +
           " " + ascii(c.path.c_str()) + " " + expires + " " + std::to_string(c.secure) + " " +
           std::to_string(c.httpOnly) + " " + std::to_string(c.sameSite) + "\n";
  }
  return out.c_str();
}
__declspec(dllexport) void FakeRuntimeClearJar() { jar.clear(); }
// A permission request; the state the program put (0 when untouched).
__declspec(dllexport) int FakeRuntimePermission(int kind, const wchar_t* uri) {
  using A = wv::ICoreWebView2PermissionRequestedEventArgs;
  static slotTable t = [] {
    slotTable t;
    t.set(A::get_Uri, &getStr<&eventArgs::uri>);
    t.set(A::get_PermissionKind, &getVal<&eventArgs::kind, int>);
    t.set(A::put_State, &putVal<&eventArgs::state, int>);
    return t;
  }();
  // The state starts at 0 and is returned unchanged when no handler decides.
  eventArgs* a = newArgs(t);
  a->kind = kind, a->uri = uri;
  fire(wv::ICoreWebView2::add_PermissionRequested, a);
  int state = a->state;
  call(a, wv::IUnknownSlots::Release);
  return state;
}
// A resource request of the page, its body given when not null; its answer is read with
// FakeRuntimeAnswer.
__declspec(dllexport) void FakeRuntimeRequest(const wchar_t* uri, int context, const char* body,
                                              const wchar_t* headerName,
                                              const wchar_t* headerValue) {
  using A = wv::ICoreWebView2WebResourceRequestedEventArgs;
  static slotTable t = [] {
    slotTable t;
    t.set(A::get_Request, &getRequest);
    t.set(A::put_Response, &putResponse);
    t.set(A::GetDeferral, &getDeferral);
    t.set(A::get_ResourceContext, &getVal<&eventArgs::context, int>);
    return t;
  }();
  // The previous request is kept until this point, so its answer can be read up to the next
  // request.
  if (lastRequest) call(lastRequest, wv::IUnknownSlots::Release);
  eventArgs* a = newArgs(t);
  auto* r = new request;
  r->vtbl = requestTable().m;
  r->refs = 1;
  r->destroy = &destroyAs<request>;
  r->uri = uri;
  // A body also makes the request a POST; without one it stays a GET with a null stream.
  if (body) r->hasBody = true, r->body = body, r->method = L"POST";
  if (headerName) {
    // The header goes in twice, the second time with the fixed value "second", so a test can see
    // that repeated headers are kept.
    r->headers.push_back({headerName, headerValue});
    r->headers.push_back({headerName, L"second"});
  }
  a->request = r;
  a->context = context;
  // The reference stays with lastRequest, which is why nothing is released after the event is
  // fired.
  lastRequest = a;
  fire(wv::ICoreWebView2::add_WebResourceRequested, a);
}
// "none", or "<status> <reason>|<headers>|<body>" of the last request's response.
__declspec(dllexport) const char* FakeRuntimeAnswer() {
  static std::string out;
  auto* r = lastRequest ? static_cast<response*>(lastRequest->response) : nullptr;
  // Also the reading while the program holds a deferral and has not yet put a response.
  if (!r) return out = "none", out.c_str();
  out = std::to_string(r->status) + " " + ascii(r->reason.c_str()) + "|" +
        ascii(r->headers.c_str()) + "|" + r->body;
  return out.c_str();
}
__declspec(dllexport) void FakeRuntimeNewWindow(const wchar_t* uri) {
  using A = wv::ICoreWebView2NewWindowRequestedEventArgs;
  static slotTable t = [] {
    slotTable t;
    t.set(A::get_Uri, &getStr<&eventArgs::uri>);
    t.set(A::put_NewWindow, &putNewWindow);
    t.set(A::put_Handled, &putVal<&eventArgs::handled, BOOL>);
    t.set(A::get_IsUserInitiated, &getVal<&eventArgs::user, BOOL>);
    t.set(A::GetDeferral, &getDeferral);
    return t;
  }();
  if (lastNewWindow) call(lastNewWindow, wv::IUnknownSlots::Release);
  eventArgs* a = newArgs(t);
  // Marked as started by the user, for every new window asked for this way.
  a->uri = uri, a->user = TRUE;
  lastNewWindow = a;
  fire(wv::ICoreWebView2::add_NewWindowRequested, a);
  // Tells what was put during the event. A handler that took a deferral can still adopt a window
  // later, which adds a line of its own.
  logLine(std::string("new window handled=") + (a->handled ? "1" : "0"));
}
// A download the page starts, the engine proposing proposed as its path; what the program made
// of it: "handled=<0|1> cancel=<0|1> path=<path>".
__declspec(dllexport) const char* FakeRuntimeDownload(const wchar_t* uri, const wchar_t* proposed) {
  using A = wv::ICoreWebView2DownloadStartingEventArgs;
  using D = wv::ICoreWebView2DownloadOperation;
  static slotTable dt = [] {
    slotTable t;
    t.set(D::get_Uri, &dlUri);
    t.set(D::get_State, &dlState);
    t.set(D::get_InterruptReason, &dlReason);
    t.set(D::add_StateChanged, &dlAdd);
    return t;
  }();
  static slotTable t = [] {
    slotTable t;
    t.set(A::get_DownloadOperation, &getDownload);
    t.set(A::put_Cancel, &putVal<&eventArgs::cancel, BOOL>);
    t.set(A::get_ResultFilePath, &getStr<&eventArgs::text>);
    t.set(A::put_ResultFilePath, &putStr);
    t.set(A::put_Handled, &putVal<&eventArgs::handled, BOOL>);
    return t;
  }();
  if (lastDownload) call(lastDownload, wv::IUnknownSlots::Release);
  // Made before the event is fired, since the getter of the download operation reads this
  // variable.
  lastDownload = new download;
  lastDownload->vtbl = dt.m;
  lastDownload->refs = 1;
  lastDownload->destroy = [](object* o) {
    auto* d = static_cast<download*>(o);
    for (void* h : d->handlers) call(h, wv::IUnknownSlots::Release);
    delete d;
  };
  lastDownload->uri = uri;
  eventArgs* a = newArgs(t);
  // The proposal is read from text, while a path the program puts goes to uri. The "path=" at the
  // end is therefore empty when the program kept the proposal.
  a->text = proposed;
  fire(wv::ICoreWebView2_4::add_DownloadStarting, a);
  static std::string out;
  out = std::string("handled=") + (a->handled ? "1" : "0") + " cancel=" + (a->cancel ? "1" : "0") +
        " path=" + ascii(a->uri.c_str());
  call(a, wv::IUnknownSlots::Release);
  return out.c_str();
}
// The last download's state changes.
__declspec(dllexport) void FakeRuntimeDownloadState(int state, int reason) {
  if (!lastDownload) return;
  // Both values are set before the handlers run, because these get no arguments and ask the
  // download itself.
  lastDownload->state = state, lastDownload->reason = reason;
  // A copy, for the same reason as in fire: a handler may add another one while the loop runs.
  auto hs = lastDownload->handlers;
  for (void* h : hs)
    reinterpret_cast<EventInvoke>(method(h, wv::HandlerSlots::Invoke))(h, lastDownload, nullptr);
}

// Lets go of the last request and new-window event.
__declspec(dllexport) void FakeRuntimeForgetEvents() {
  if (lastDownload) call(lastDownload, wv::IUnknownSlots::Release);
  lastDownload = nullptr;
  if (lastRequest) call(lastRequest, wv::IUnknownSlots::Release);
  if (lastNewWindow) call(lastNewWindow, wv::IUnknownSlots::Release);
  // Cleared so that nothing is released twice, and so that FakeRuntimeAnswer says "none" again.
  lastRequest = lastNewWindow = nullptr;
}

}  // extern "C"
