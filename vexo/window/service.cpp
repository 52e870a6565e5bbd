// The service registry, the binding rules, the dispatch of a page's calls and their replies,
// and the built-in service "vexo:window".
#include "vexo/window/service.h"

#include <charconv>
#include <cstring>
#include <map>
#include <unordered_map>
#include <set>
#include <shared_mutex>

#include "vexo/base/format.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"
#include "vexo/base/scope.h"
#include "vexo/base/shared_mutex.h"
#include "vexo/base/task.h"
#include "vexo/base/utf8.h"
#include "vexo/plugin/plugin.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_service.h"

namespace vexo::window {

// The window a call should act on: the host when the calling window has a living one, else the
// calling window itself, or null when that is gone. The result shares ownership, so the window
// object stays alive while the caller holds it.
std::shared_ptr<Window> CallerWindow(const CallContext& ctx) {
  auto w = ctx.window_.lock();
  if (!w) return nullptr;
  if (auto host = detail::Of(*w).host.lock()) return host;
  return w;
}

namespace detail {

namespace {

// is_transparent, together with std::equal_to<> in the map, lets find take a string_view without
// building a std::string for each lookup.
struct nameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
// mu guards both containers: lookups share it, while bind and resetRegistry take it exclusively.
struct registryState {
  base::SharedMutex mu;
  std::vector<std::string> services;  // in binding order
  // Nodes stay where they are when others are added: dispatch keeps a method's address.
  std::unordered_map<std::string, method, nameHash, std::equal_to<>> methods;
};
registryState& reg() {
  // Built at first use, so binding works even from another file's static initialisers.
  static registryState r;
  return r;
}

// Searches a type and everything it is made of. seen ends the walk on recursive types, such as a
// record with a pointer to itself; a type met again returns false because its first visit already
// answers for it.
bool hasChannel(const tsgen::TypeDesc& t, std::set<const tsgen::TypeDesc*>& seen) {
  if (!seen.insert(&t).second) return false;
  switch (t.kind) {
    case tsgen::Kind::Channel:
      return true;
    case tsgen::Kind::Array:
    case tsgen::Kind::Pointer:
    case tsgen::Kind::List:
      return hasChannel(t.elem(), seen);
    case tsgen::Kind::Map:
      return hasChannel(t.key(), seen) || hasChannel(t.elem(), seen);
    case tsgen::Kind::Record:
      for (const auto& f : t.members) {
        if (hasChannel(f.typ(), seen)) return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

namespace {

// A string without escapes, of printable ASCII, from just after its opening quote.
bool plainString(std::string_view text, size_t& at, std::string_view& out) {
  for (size_t start = at; at < text.size(); ++at) {
    auto c = static_cast<unsigned char>(text[at]);
    if (c == '"') {
      out = text.substr(start, at - start);
      ++at;
      return true;
    }
    if (c < 0x20 || c >= 0x80 || c == '\\') return false;
  }
  return false;
}

// Moves at only on a full match. at must not exceed the text's size, or the subtraction would wrap
// around.
bool literal(std::string_view text, size_t& at, std::string_view lit) {
  if (text.size() - at < lit.size() || std::memcmp(text.data() + at, lit.data(), lit.size()) != 0) {
    return false;
  }
  at += lit.size();
  return true;
}

// The arguments from just after "[" to just past "]" when each is a plain scalar: a short
// number without exponent, true, false, null or a string without escapes, with nothing between
// them but commas.
bool plainArgs(std::string_view text, size_t& at, std::vector<std::string_view>& out) {
  // Tested only before the first argument, since after a comma a value has to follow.
  if (at < text.size() && text[at] == ']') {
    ++at;
    return true;
  }
  for (;;) {
    if (at >= text.size()) return false;
    size_t start = at;
    char c = text[at];
    if (c == '"') {
      bool ascii = true;
      for (++at;; ++at) {
        if (at >= text.size()) return false;
        auto b = static_cast<unsigned char>(text[at]);
        if (b == '"') break;
        if (b < 0x20 || b == '\\') return false;
        if (b >= 0x80) ascii = false;
      }
      ++at;
      // at is already past the closing quote, so the length less 2 drops both quotes: a two-byte
      // character in quotes spans 4 bytes, of which 2 are checked.
      if (!ascii && !base::ValidUTF8(text.substr(start + 1, at - start - 2))) return false;
    } else if (c == 't' || c == 'f' || c == 'n') {
      // The first letter leaves one candidate, which must then match in full. A longer word such
      // as nullx fails below, where a comma or bracket is expected.
      std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      if (!literal(text, at, word)) return false;
    } else {
      size_t n = plainNumberEnd(text.substr(at), false);
      if (n == 0) return false;
      at += n;
    }
    out.push_back(text.substr(start, at - start));
    if (at >= text.size()) return false;
    // Steps over the separator in either case, which is why the next check looks back at it.
    if (text[at++] == ']') return true;
    if (text[at - 1] != ',') return false;
  }
}

}  // namespace

// Matches one exact spelling: the keys t, id, k, m, a in this order, without blanks. False means
// "not this form" rather than "invalid". c must be fresh, since id is built up from its present
// value and both id and a may be changed on failure. The slices in c.a point into text, which must
// outlive them.
bool plainCall(std::string_view text, callMessage& c) {
  if (text.size() > kMessageLimits.maxBytes) return false;
  size_t at = 0;
  if (!literal(text, at, R"({"t":"call","id":)")) return false;
  // A positive id of at most 18 digits, as the script counts them.
  size_t digits = at;
  // 18 digits stay below the int64 limit of about 9.2e18, so the sum cannot overflow. At a
  // nineteenth digit the loop stops and the literal after it fails to match.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits < 18) {
    c.id = c.id * 10 + (text[at] - '0');
    ++at;
  }
  // No digits, or a leading zero as in 0 or 007, is left to the general reader.
  if (at == digits || text[digits] == '0') return false;
  std::string_view k, m;
  if (!literal(text, at, R"(,"k":")") || !plainString(text, at, k)) return false;
  if (!literal(text, at, R"(,"m":")") || !plainString(text, at, m)) return false;
  if (!literal(text, at, R"(,"a":)") || at >= text.size() || text[at] != '[') return false;
  c.a.reserve(8);
  // Kept so that the second attempt can begin again at the bracket.
  size_t open = at++;
  if (!plainArgs(text, at, c.a)) {
    // Through the reader, which checks them; one level less deep, for the message around them.
    c.a.clear();
    std::string_view rest = text.substr(open);
    base::json::Pull in(rest, {.maxBytes = kMessageLimits.maxBytes, .maxDepth = kMessageLimits.maxDepth - 1});
    if (!in.BeginArray()) return false;
    for (;;) {
      auto more = in.NextElement();
      if (!more) return false;
      if (!*more) break;
      if (!in.Peek()) return false;
      // The positions before and after Skip bound the element's text, which is stored undecoded.
      size_t start = in.Consumed();
      if (!in.Skip()) return false;
      c.a.push_back(rest.substr(start, in.Consumed() - start));
    }
    // Consumed counts from the opening bracket, so adding open turns it into a position in text.
    at = open + in.Consumed();
  }
  // One more key after the arguments also fails here and goes to the general reader.
  if (!literal(text, at, "}")) return false;
  for (; at < text.size(); ++at) {
    char ch = text[at];
    if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') return false;
  }
  // Set only now that the whole text has matched.
  c.t = "call";
  c.k = k;
  c.m = m;
  return true;
}

base::Result<callMessage> decodeCall(std::string_view text) {
  // The form the bridge writes, without the general reader; anything else through it.
  if (!tsgen::HasLoneSurrogate(text)) {
    // Made for this attempt alone, so whatever a failed match left in it is dropped before
    // readCall starts afresh.
    base::Result<callMessage> out(std::in_place);
    if (plainCall(text, *out)) return out;
  }
  return readCall(text);
}

// The general form: keys in any order, with unknown ones skipped. It also produces the errors, so
// each text that plainCall turns down ends here. As there, the argument slices point into text.
base::Result<callMessage> readCall(std::string_view text) {
  if (tsgen::HasLoneSurrogate(text)) {
    return base::Fail(base::NewError("json: lone surrogate escape in string"));
  }
  base::json::Pull in(text, kMessageLimits);
  callMessage c;
  TRY(tsgen::detail::readMembers(in, [&](std::string_view key) -> base::Result<void> {
    if (key == "t") return tsgen::Read(in, c.t);
    if (key == "id") return tsgen::Read(in, c.id);
    if (key == "k") return tsgen::Read(in, c.k);
    if (key == "m") return tsgen::Read(in, c.m);
    if (key == "a") {
      // A null argument list counts as an empty one.
      if (TRY(tsgen::detail::takeNull(in))) return {};
      c.a.reserve(8);
      // Each argument as its text in the message, read later by its parameter's type.
      return tsgen::detail::readElements(in, [&]() -> base::Result<void> {
        TRY(in.Peek());
        size_t start = in.Consumed();
        TRY(in.Skip());
        c.a.push_back(text.substr(start, in.Consumed() - start));
        return {};
      });
    }
    return in.Skip();
  }));
  TRY(tsgen::detail::finishText(in, text));
  if (c.t != "call") return base::Fail(base::Errorf("not a call: t is {}", base::Quote(c.t)));
  return c;
}

namespace {

base::TaskPool& callPool() {
  // Calls may block (a channel waiting for the page); a pool of their own keeps them from
  // starving the process's pool. Never shut down: a method still blocked at exit must not hold
  // the process.
  static auto* pool = new base::TaskPool(32, 4096);
  return *pool;
}

// Runs the method: channels made for the call are closed, then its context is cancelled,
// whatever way it ends.
base::Result<std::string> invoke(const method& m, const std::shared_ptr<Window>& w,
                                 const std::shared_ptr<std::stop_source>& pageCtx,
                                 const std::string& token, std::span<const std::string_view> args) {
  callEnv env;
  // Without a page context the method gets a token that never stops.
  std::stop_token pageStop = pageCtx ? pageCtx->get_token() : std::stop_token();
  std::shared_ptr<std::stop_source> derived;
  std::optional<std::stop_callback<std::function<void()>>> link;
  std::vector<std::shared_ptr<channel>> made;
  // Only a method that streams gets a stop source of its own, so that one of its channels can stop
  // this call without stopping the page's others.
  if (m.streams) {
    derived = std::make_shared<std::stop_source>();
    // Passes the page's stop on to the call, at once if it was already requested. The link is
    // undone when invoke returns.
    link.emplace(pageStop, std::function<void()>([derived] { derived->request_stop(); }));
    env.ctx = callEnv::context(derived->get_token(), w);
    // Holds references to this function's locals, so it may be used only until invoke returns.
    env.makeChannel = [&](int64_t id) -> base::Result<std::shared_ptr<channel>> {
      auto c = newChannel(*w, pageCtx, derived->get_token(), [derived] { derived->request_stop(); },
                          id, token);
      made.push_back(c);
      return c;
    };
  } else {
    env.ctx = callEnv::context(pageStop, w);
  }
  // Declared after made and derived, so it runs before they are destroyed.
  auto done = base::ScopeExit([&] {
    for (auto& c : made) closeChannel(*c, closeReason::application);
    if (derived) derived->request_stop();
  });
  // An exception from the method becomes an error reply instead of escaping into the pool's
  // thread.
  try {
    return m.fn(env, args);
  } catch (const std::exception& e) {
    return base::Fail(panicError(m.service, m.name, e.what()));
  } catch (...) {
    return base::Fail(panicError(m.service, m.name, "unknown exception"));
  }
}

void reply(Window& w, int64_t id, const std::string& token, const base::Result<std::string>& r) {
  // Reused, so that a reply costs no allocation of its own.
  thread_local std::string head;
  // Keeps the capacity from earlier replies on this thread.
  head.clear();
  // head receives the framing while a successful value is passed on beside it, so a large result
  // is not copied into head.
  auto rest = appendReplyHead(head, id, token, r);
  enqueue(w, false, head, rest.value, rest.tail);
}

}  // namespace

// index counts from 0 and the message from 1: index 0 reads "invalid argument 1".
base::Error invalidArgument(size_t index, const base::Error& why) {
  return base::Wrap(why, "invalid argument {}", index + 1);
}

// The log names the service and method, while the returned error, which goes to the page, has only
// the text, such as "panic: boom".
base::Error panicError(std::string_view service, std::string_view name, std::string_view what) {
  base::Log("vexo: panic in {}.{}: {}\n{}", service, name, what, "(no stack trace)");
  return base::Errorf("panic: {}", what);
}

// Used for results, for parameters and for a channel's element type, so a channel of channels is
// refused as well.
base::Result<void> validateType(const tsgen::TypeDesc& t) {
  std::set<const tsgen::TypeDesc*> seen;
  if (hasChannel(t, seen)) {
    return base::Fail(
        base::Errorf("type {} holds a Channel, which can only be a parameter", t.name));
  }
  return tsgen::Validate(t);
}

// Checks one method before it is registered and changes nothing. m.chans needs an entry for each
// parameter.
base::Result<void> newMethod(const method& m) {
  std::string full = m.service + "." + m.name;
  for (size_t i = 0; i < m.params.size(); ++i) {
    const tsgen::TypeDesc& p = m.params[i]();
    // A Channel is allowed as the parameter itself, so there only its element type is checked.
    auto r = m.chans[i] ? validateType(p.elem()) : validateType(p);
    if (!r) return base::Fail(base::Wrap(r.error(), "vexo: {}: parameter {}", full, i + 1));
  }
  if (m.results > 2) {
    return base::Fail(base::Errorf("vexo: {}: methods may return at most a value and an error", full));
  }
  if (m.secondNotError) {
    return base::Fail(base::Errorf("vexo: {}: the second result must be an error", full));
  }
  if (m.result) {
    if (auto r = validateType(m.result()); !r) {
      return base::Fail(base::Wrap(r.error(), "vexo: {}: result", full));
    }
  }
  // Comes last so that the more exact messages above win.
  if (!m.fn) return base::Fail(base::Errorf("vexo: {}: this result form cannot be called", full));
  return {};
}

// Every check of names and methods comes before the registry is touched, so a refused service
// leaves nothing behind. internal skips the identifier rule, for the built-in "vexo:window" and
// for names given by plugins.
base::Result<> bind(serviceDef def, bool internal) {
  if (!def.hasValue) return base::Fail(base::NewError("vexo: cannot bind nil"));
  if (def.name.empty()) {
    return base::Fail(
        base::Errorf("vexo: cannot bind {}: type has no name, use BindAs", def.typeName));
  }
  if (!internal && !tsgen::IsIdentifier(def.name)) {
    return base::Fail(
        base::Errorf("vexo: service name {} is not a valid identifier", base::Quote(def.name)));
  }
  for (auto& m : def.methods) {
    // The methods take the name being bound, which can differ from the one they were described
    // with.
    m.service = def.name;
    TRY(newMethod(m));
  }
  if (def.methods.empty()) {
    return base::Fail(base::Errorf("vexo: {} has no exported methods to bind", def.typeName));
  }
  auto& r = reg();
  // Held over both the search and the insertion, so two threads binding the same name cannot both
  // succeed.
  std::lock_guard lock(r.mu);
  if (std::find(r.services.begin(), r.services.end(), def.name) != r.services.end()) {
    return base::Fail(base::Errorf("vexo: a service named {} is already bound", def.name));
  }
  r.services.push_back(def.name);
  for (auto& m : def.methods) {
    // Built before m is moved from. If a service lists a method name twice, the later one stays.
    std::string full = def.name + "." + m.name;
    r.methods.insert_or_assign(std::move(full), std::move(m));
  }
  return {};
}

base::Result<> bindFuncs(std::string name, std::vector<method> methods) {
  serviceDef def{.name = std::move(name), .typeName = "functions", .methods = std::move(methods)};
  return bind(std::move(def), true);
}

// The pointer is used after the lock is released. Later binds leave it valid, but resetRegistry
// ends it.
const method* lookupMethod(std::string_view fullName) {
  auto& r = reg();
  std::shared_lock lock(r.mu);
  auto it = r.methods.find(fullName);
  return it == r.methods.end() ? nullptr : &it->second;
}

void resetRegistry() {
  auto& r = reg();
  {
    std::lock_guard lock(r.mu);
    r.services.clear();
    r.methods.clear();
  }
  // Called after the block has released the lock, because registration takes the same mutex again
  // and would deadlock.
  registerWindowService();
}

// On success h stops after "v": and the returned parts add the value and the closing brace. On
// failure h is the whole message and nothing is left to add. The value goes in unescaped, so the
// method must have returned JSON text.
replyRest appendReplyHead(std::string& h, int64_t id, const std::string& token,
                          const base::Result<std::string>& r) {
  using namespace std::literals;
  h += R"({"t":"reply","id":)"sv;
  // An int64 needs at most 20 characters with its sign, so the conversion always fits.
  char digits[24];
  h.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, id).ptr - digits));
  h += R"(,"k":)"sv;
  base::json::AppendString(h, token);
  if (r) {
    h += R"(,"ok":true,"v":)"sv;
    return {*r, "}"};
  }
  h += R"(,"ok":false,"e":)"sv;
  // Error text may contain quotes or line breaks, so it is written as an escaped string.
  base::json::AppendString(h, r.error().Message());
  h += '}';
  return {};
}

void handleCall(const std::shared_ptr<Window>& w, const std::shared_ptr<std::stop_source>& pageCtx,
                std::string_view text, bool trusted) {
  State& s = Of(*w);
  auto c = decodeCall(text);
  if (!c) {
    // Without a decoded id and token there is nothing to address a reply to, so the call is only
    // logged.
    base::Log("vexo: malformed call from window {}: {}", s.id, c.error().Message());
    return;
  }
  base::Result<std::string> r;
  // Tested before trusted, so it wins if both are set. Each refusal still goes through reply, so
  // the page hears of it.
  if (s.untrusted) {
    r = base::Fail(base::NewError(
        "vexo: this page is untrusted (PageOptions.Untrusted) and may not call the "
        "application's methods"));
  } else if (trusted) {
    const method* m = lookupMethod(c->m);
    if (!m) {
      r = base::Fail(plugin::Process().notBound(c->m));
    } else {
      // The arguments are slices of text, which the caller keeps alive until this returns.
      r = invoke(*m, w, pageCtx, c->k, c->a);
    }
  } else {
    r = base::Fail(base::NewError(
        "vexo: this page is not allowed to call the application's methods; add its origin to "
        "PageOptions.TrustedOrigins"));
  }
  reply(*w, c->id, c->k, r);
}

// Takes a message from the page: checks the limits here, then decodes and runs the call on the
// pool. A refused call is answered on this thread.
void startCall(Window& w, std::string_view text) {
  State& s = Of(w);
  // The strong reference also keeps the window object alive for the queued task. If there is none
  // left, the call is dropped without a reply.
  auto self = s.self.lock();
  if (!self) return;
  // Such a call is always refused, so it is answered at once without taking a place in the count
  // or the pool.
  if (s.untrusted) {
    handleCall(self, nullptr, text, false);
    return;
  }
  std::shared_ptr<std::stop_source> ctx;
  {
    // The call keeps the page context that was current when it arrived.
    std::lock_guard lock(s.mu);
    ctx = s.pageCtx;
  }
  // Decodes the text only to find the id and token to answer; accepted calls are decoded on the
  // pool.
  auto refuse = [&](std::string why) {
    auto c = decodeCall(text);
    if (!c) {
      base::Log("vexo: malformed call from window {}: {}", s.id, c.error().Message());
      return;
    }
    reply(w, c->id, c->k, base::Fail(base::NewError(std::move(why))));
  };
  // Adds first and judges the old value, so two calls arriving together cannot both take the last
  // place. A refused call takes its addition back.
  if (s.callsInFlight.fetch_add(1) >= kCallsInFlight) {
    s.callsInFlight.fetch_sub(1);
    refuse(fmt::format("vexo: too many calls in flight: a page may have {} running at once",
                       kCallsInFlight));
    return;
  }
  // Read on arrival, so a change while the call waits in the queue does not affect it.
  bool trusted = s.trusted;
  // The text is copied because the view may no longer be valid when the task runs.
  bool queued = callPool().TryGo([self, ctx, msg = std::string(text), trusted] {
    // Lowers the count after the reply has been queued, and also if handleCall throws.
    auto done = base::ScopeExit([&] { Of(*self).callsInFlight.fetch_sub(1); });
    handleCall(self, ctx, msg, trusted);
  });
  if (!queued) {
    // The task never ran, so its own decrement did not happen.
    s.callsInFlight.fetch_sub(1);
    refuse("vexo: the application is too busy to take this call");
  }
}

void registerWindowService() {
  // bind adds a service's methods together, so finding one means all are there, and a repeated
  // call does nothing.
  if (lookupMethod("vexo:window.Close")) return;
  using F = std::function<void(Window&)>;
  // Makes a method of a plain window action. It acts on the host where there is one and does
  // nothing once the window is gone.
  auto on = [](std::string name, F f) {
    return makeMethod("vexo:window", std::move(name), [f](const CallContext& ctx) {
      if (auto w = CallerWindow(ctx)) f(*w);
    });
  };
  std::vector<method> methods;
  methods.push_back(on("Minimize", [](Window& w) { w.Minimize(); }));
  methods.push_back(on("Maximize", [](Window& w) { w.Maximize(); }));
  methods.push_back(on("Unmaximize", [](Window& w) { w.Unmaximize(); }));
  methods.push_back(on("ToggleMaximize", [](Window& w) { w.ToggleMaximize(); }));
  // Returns a value, so it cannot use the helper; a window that is gone counts as not maximized.
  methods.push_back(makeMethod("vexo:window", "IsMaximized", [](const CallContext& ctx) {
    auto w = CallerWindow(ctx);
    return w && w->IsMaximized();
  }));
  methods.push_back(on("ToggleFullScreen", [](Window& w) { w.ToggleFullScreen(); }));
  methods.push_back(on("Close", [](Window& w) { w.Close(); }));
  methods.push_back(
      makeMethod("vexo:window", "SetTitle", [](const CallContext& ctx, const std::string& title) {
        if (auto w = CallerWindow(ctx)) w->SetTitle(title);
      }));
  if (auto r = bindFuncs("vexo:window", std::move(methods)); !r) base::fatal(r.error().Message());
}

void installServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerWindowService();
    plugin::Process().SetBinder([](const std::string& name, const std::any& service) -> base::Result<> {
      // The pointer form gives null for another type instead of throwing, which allows the clearer
      // error below.
      const auto* def = std::any_cast<ServiceDef>(&service);
      if (!def) {
        return base::Fail(base::Errorf(
            "vexo: cannot bind {}: its service is not described with window::Describe", name));
      }
      // A copy, since the definition is const and has to take the plugin's name.
      serviceDef d = def->def;
      d.name = name;
      return bind(std::move(d), true);
    });
  });
}

}  // namespace detail

}  // namespace vexo::window
