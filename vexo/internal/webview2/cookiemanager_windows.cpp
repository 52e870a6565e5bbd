// The engine's cookie manager of a web view behind the cookie queue's interface: listings read
// into the native record, changes made through a created cookie object that is released on
// every path.
#include "vexo/base/format.h"
#include "vexo/internal/platform/errors.h"
#include "vexo/internal/webview2/com_windows.h"
#include "vexo/internal/webview2/cookies.h"
#include "vexo/internal/webview2/hresult.h"
#include "vexo/internal/webview2/internal_windows.h"

namespace vexo::webview2 {

using detail::invoke;
using detail::Ref;

namespace {

using M = ICoreWebView2CookieManager;
using K = ICoreWebView2Cookie;

// Callers also come here when a call succeeded but gave no object. The success code is then
// replaced by kEFail, so S_OK with a null cookie still makes a failure.
base::Error failed(std::string_view op, HRESULT hr) {
  return hresultError(op, static_cast<uint32_t>(FAILED(hr) ? hr : kEFail));
}

// Reads one string property through its getter's slot. A null string counts as empty, not as a
// failure.
base::Result<std::string> text(void* cookie, int slot) {
  LPWSTR s = nullptr;
  HRESULT hr = invoke(cookie, slot, &s);
  if (FAILED(hr)) return base::Fail(failed("cookies: string property", hr));
  // The getter hands over a string allocated with CoTaskMemAlloc, so it is copied first and then
  // freed here.
  std::string out = s ? detail::narrow(s, wcslen(s)) : "";
  if (s) CoTaskMemFree(s);
  return out;
}

base::Result<bool> flag(void* cookie, int slot) {
  BOOL b = FALSE;
  HRESULT hr = invoke(cookie, slot, &b);
  if (FAILED(hr)) return base::Fail(failed("cookies: property", hr));
  return b != FALSE;
}

// The first getter that fails ends the read with its error, so callers get a complete record or
// none.
base::Result<NativeCookie> readNative(void* c) {
  NativeCookie n;
  n.Name = TRY(text(c, K::get_Name));
  n.Value = TRY(text(c, K::get_Value));
  n.Domain = TRY(text(c, K::get_Domain));
  n.Path = TRY(text(c, K::get_Path));
  n.Secure = TRY(flag(c, K::get_IsSecure));
  n.HTTPOnly = TRY(flag(c, K::get_IsHttpOnly));
  n.Session = TRY(flag(c, K::get_IsSession));
  int32_t same = 0;
  // The engine's number passes through unchecked; readCookie is where values outside 0 to 2 are
  // sorted out.
  if (HRESULT hr = invoke(c, K::get_SameSite, &same); FAILED(hr))
    return base::Fail(failed("cookies: property", hr));
  n.SameSite = same;
  // A session cookie keeps -1 and its expiry is not asked for.
  n.Expires = -1;
  if (!n.Session) {
    if (HRESULT hr = invoke(c, K::get_Expires, &n.Expires); FAILED(hr))
      return base::Fail(failed("cookies: get_Expires", hr));
  }
  return n;
}

// Owns one reference to the engine's manager and turns each failed HRESULT into an error naming
// the step. It keeps no state between calls; ordering and waiting are left to CookieStore.
class engineCookies final : public CookieManager {
 public:
  explicit engineCookies(Ref manager) : m_(std::move(manager)) {}

  base::Result<> GetCookies(const std::string& url, Listed done) override {
    // Copies of the handler's function share this one callback instead of each carrying their own.
    auto shared = std::make_shared<Listed>(std::move(done));
    void* handler = detail::newHandler(IUnknownSlots::kIID, [shared](HRESULT hr, void* list) {
      if (FAILED(hr) || !list) {
        (*shared)(base::Fail(failed("cookies: GetCookies completion", hr)));
        return;
      }
      (*shared)(readList(list));
    });
    std::wstring u = detail::wide(url);
    HRESULT hr = invoke(m_.get(), M::GetCookies, static_cast<LPCWSTR>(u.c_str()), handler);
    // The creator's reference goes whether or not the call succeeded; a pending listing is kept
    // alive by the engine's own reference.
    detail::comRelease(handler);
    // A refused call is reported by the return value, while a listing that fails later goes to
    // done.
    if (FAILED(hr)) return base::Fail(failed("cookies: GetCookies", hr));
    return {};
  }

  // CreateCookie takes just the four strings, so the other properties are set on the new object
  // before it is handed over. A setter that fails returns ahead of AddOrUpdateCookie, and the
  // stored cookies stay as they were.
  base::Result<> AddOrUpdate(const NativeCookie& c) override {
    std::wstring name = detail::wide(c.Name), value = detail::wide(c.Value),
                 domain = detail::wide(c.Domain), path = detail::wide(c.Path);
    void* raw = nullptr;
    HRESULT hr = invoke(m_.get(), M::CreateCookie, static_cast<LPCWSTR>(name.c_str()),
                        static_cast<LPCWSTR>(value.c_str()), static_cast<LPCWSTR>(domain.c_str()),
                        static_cast<LPCWSTR>(path.c_str()), &raw);
    if (FAILED(hr) || !raw) return base::Fail(failed("cookies: CreateCookie", hr));
    // From here each return releases the cookie object; raw stays usable for as long as this Ref
    // lives.
    Ref cookie = detail::adopt(raw);
    // The Session flag wins over the number: a session cookie with Expires 500 is still sent as
    // -1.
    if (hr = invoke(raw, K::put_Expires, c.Session ? -1.0 : c.Expires); FAILED(hr))
      return base::Fail(failed("cookies: put_Expires", hr));
    // BOOL is a 32-bit integer in the engine's interface, so the C++ bool is widened before it
    // goes through the slot.
    for (auto [slot, v] : {std::pair{K::put_IsSecure, c.Secure}, {K::put_IsHttpOnly, c.HTTPOnly}})
      if (hr = invoke(raw, slot, BOOL(v)); FAILED(hr))
        return base::Fail(failed("cookies: property setter", hr));
    if (hr = invoke(raw, K::put_SameSite, c.SameSite); FAILED(hr))
      return base::Fail(failed("cookies: property setter", hr));
    if (hr = invoke(m_.get(), M::AddOrUpdateCookie, raw); FAILED(hr))
      return base::Fail(failed("cookies: AddOrUpdateCookie", hr));
    return {};
  }

  base::Result<> DeleteCookies(const std::string& name, const std::string& domain,
                               const std::string& path) override {
    // The wide copies are named variables because the engine is given pointers into them, which
    // must hold until the call returns.
    std::wstring n = detail::wide(name), d = detail::wide(domain), p = detail::wide(path);
    HRESULT hr = invoke(m_.get(), M::DeleteCookiesWithDomainAndPath,
                        static_cast<LPCWSTR>(n.c_str()), static_cast<LPCWSTR>(d.c_str()),
                        static_cast<LPCWSTR>(p.c_str()));
    if (FAILED(hr)) return base::Fail(failed("cookies: DeleteCookiesWithDomainAndPath", hr));
    return {};
  }

  base::Result<> DeleteAll() override {
    if (HRESULT hr = invoke(m_.get(), M::DeleteAllCookies); FAILED(hr))
      return base::Fail(failed("cookies: DeleteAllCookies", hr));
    return {};
  }

 private:
  // One cookie that cannot be fetched or read fails the whole listing. A shortened list would let
  // CookieStore take a cookie for deleted when it was merely unreadable.
  static base::Result<std::vector<NativeCookie>> readList(void* list) {
    using L = ICoreWebView2CookieList;
    UINT n = 0;
    if (HRESULT hr = invoke(list, L::get_Count, &n); FAILED(hr))
      return base::Fail(failed("cookies: get_Count", hr));
    std::vector<NativeCookie> out;
    for (UINT i = 0; i < n; ++i) {
      void* raw = nullptr;
      HRESULT hr = invoke(list, L::GetValueAtIndex, i, &raw);
      if (FAILED(hr) || !raw) return base::Fail(failed("cookies: GetValueAtIndex", hr));
      Ref cookie = detail::adopt(raw);
      auto c = TRY(readNative(raw));
      out.push_back(std::move(c));
    }
    return out;
  }

  Ref m_;
};

}  // namespace

base::Result<std::shared_ptr<CookieManager>> cookieManagerOf(void* webview) {
  // A null web view and a runtime lacking ICoreWebView2_2 both leave w2 empty and get the same
  // not-supported error.
  Ref w2 = webview ? detail::as(webview, ICoreWebView2_2::kIID) : Ref();
  if (!w2)
    return base::Fail(base::WrapWhole(
        platform::NotSupported(),
        "vexo: cookies: requires WebView2 ICoreWebView2_2 (SDK 1.0.705.50+): " +
            platform::NotSupported().Message()));
  void* raw = nullptr;
  HRESULT hr = invoke(w2.get(), ICoreWebView2_2::get_CookieManager, &raw);
  if (FAILED(hr) || !raw) return base::Fail(failed("cookies: get_CookieManager", hr));
  // The reference from get_CookieManager passes to engineCookies, so the manager lives as long as
  // the returned pointer.
  return std::shared_ptr<CookieManager>(std::make_shared<engineCookies>(detail::adopt(raw)));
}

}  // namespace vexo::webview2
