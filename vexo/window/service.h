// Services that page scripts call: `vexo.call("notes.Open", id)` in a trusted page reaches the
// method bound as "notes" / "Open", with its arguments read from JSON and its result written
// back. A method may take the call's context first and stream values through Channel
// parameters.
//
// Binding describes each method once, deducing its parameter and result types:
//   Bind("notes", notes, Method("Open", &Notes::Open), Method("List", &Notes::List));
// Every parameter, channel value and result type needs a JSON shape (tsgen::JsonShape); a type
// that can never be written fails to compile when it is the method's own parameter or result,
// and fails the binding (nothing of the service registered) when it is nested. Results: none,
// a value, base::Result<void> (an error only) or base::Result<T> (a value or an error).
//
// Calls run on a bounded pool of the bridge's own, at most kCallsInFlight per page; a method
// may block, and must be safe to run beside other calls of the same page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/strconv.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/tsgen/shape.h"

namespace vexo::window {

class Window;
class Page;

namespace detail {
struct channel;
struct callEnv;
base::Result<> channelSend(channel& c, std::string value);
void channelClose(channel& c);
}  // namespace detail

// Calls a page may have running at once; further calls fail until one ends.
inline constexpr int64_t kCallsInFlight = 64;

// The context of one call: it ends when the page navigates, reloads or goes away (and, for a
// method with channels, when the page closes one of them).
class CallContext {
 public:
  CallContext() = default;
  std::stop_token Stop() const { return stop_; }
  bool Done() const { return stop_.stop_requested(); }

 private:
  friend struct detail::callEnv;
  friend std::shared_ptr<Window> CallerWindow(const CallContext& ctx);
  std::stop_token stop_;
  std::weak_ptr<Window> window_;
};

// The top-level window of the calling page (for an embedded web view, its host window); none
// for a context without one.
std::shared_ptr<Window> CallerWindow(const CallContext& ctx);

// Streams values of T to the page that passed the channel. Send may block (off the UI thread)
// while about 1 MiB is unread by the page; it fails with "vexo: channel closed" once either
// side closed the channel or the call ended.
template <typename T>
class Channel {
 public:
  base::Result<> Send(const T& value) const {
    if (!c_) return base::Fail(base::NewError("vexo: channel closed"));
    tsgen::Out out;
    tsgen::Write(out, value);
    if (out.err) return base::Fail(base::Wrap(*out.err, "vexo: cannot encode channel value"));
    return detail::channelSend(*c_, std::move(out.s));
  }
  void Close() const {
    if (c_) detail::channelClose(*c_);
  }

  // Binds the handle to an internal channel (the dispatcher does).
  void init(std::shared_ptr<detail::channel> c) { c_ = std::move(c); }

 private:
  std::shared_ptr<detail::channel> c_;
};

// The last parameter of a method that takes any number of arguments of T.
template <typename T>
struct Variadic {
  std::vector<T> Values;
};

namespace detail {

template <typename T>
struct isChannel : std::false_type {};
template <typename T>
struct isChannel<Channel<T>> : std::true_type {
  using elem = T;
};
template <typename T>
struct isVariadic : std::false_type {};
template <typename T>
struct isVariadic<Variadic<T>> : std::true_type {
  using elem = T;
};

// What the dispatcher hands a method: its context and the way to make its channels.
struct callEnv {
  CallContext ctx;
  std::function<base::Result<std::shared_ptr<channel>>(int64_t id)> makeChannel;
  static CallContext context(std::stop_token stop, std::weak_ptr<Window> w) {
    CallContext c;
    c.stop_ = std::move(stop);
    c.window_ = std::move(w);
    return c;
  }
};

// One bound method, its types described for the rules and its invocation type-erased.
struct method {
  std::string service, name;
  bool ctx = false;
  std::vector<tsgen::DescFn> params;
  bool variadic = false;
  std::vector<bool> chans;
  bool streams = false;
  tsgen::DescFn result = nullptr;
  bool hasErr = false;
  int results = 0;                   // value and error results; more than two is refused
  bool secondNotError = false;       // two results whose second is no error
  // The invocation: the result's JSON ("null" for none) or the method's error.
  std::function<base::Result<std::string>(callEnv&, std::span<const std::string_view> args)> fn;
};

base::Error invalidArgument(size_t index, const base::Error& why);
base::Error panicError(std::string_view service, std::string_view name, std::string_view what);

// The end of the short JSON number without exponent (and, for an integer, without fraction)
// that starts s, at most 24 bytes long; 0 for none. Such a number the reader passes to ParseInt
// or ParseFloat as it is.
inline size_t plainNumberEnd(std::string_view s, bool integer) {
  size_t i = 0, n = std::min<size_t>(s.size(), 25);
  auto digit = [&] { return i < n && s[i] >= '0' && s[i] <= '9'; };
  if (i < n && s[i] == '-') ++i;
  if (i == n) return 0;
  if (s[i] == '0') {
    ++i;
  } else if (digit()) {
    while (digit()) ++i;
  } else {
    return 0;
  }
  if (i < n && s[i] == '.' && !integer) {
    size_t first = ++i;
    while (digit()) ++i;
    if (i == first) return 0;
  }
  return i <= 24 ? i : 0;
}

// Whether s is such a number and nothing else.
inline bool plainNumber(std::string_view s, bool integer) {
  return !s.empty() && plainNumberEnd(s, integer) == s.size();
}

// The argument read without a reader, for the common scalars: numbers without exponent and
// strings without escapes, the values the reader would give. Nothing when unsure; the reader
// then decides (and words any error).
template <typename T>
std::optional<T> plainArg(std::string_view raw) {
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
    if (!plainNumber(raw, false)) return std::nullopt;
    auto v = base::ParseFloat(raw, sizeof(T) == 4 ? 32 : 64);
    if (!v) return std::nullopt;
    return static_cast<T>(*v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool> &&
                       !std::is_same_v<T, char> && sizeof(T) <= 8) {
    if (!plainNumber(raw, true)) return std::nullopt;
    auto v = base::ParseInt(raw);
    if (!v || *v < std::numeric_limits<T>::min() || *v > std::numeric_limits<T>::max()) {
      return std::nullopt;
    }
    return static_cast<T>(*v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::nullopt;
    std::string_view body = raw.substr(1, raw.size() - 2);
    bool ascii = true;
    for (char ch : body) {
      auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == '"' || c == '\\') return std::nullopt;
      if (c >= 0x80) ascii = false;
    }
    if (!ascii && !base::ValidUTF8(body)) return std::nullopt;
    return std::string(body);
  } else {
    return std::nullopt;
  }
}

// The message was checked for lone surrogates as a whole.
template <typename T>
base::Result<T> decodeArg(std::string_view raw, size_t index) {
  if (auto v = plainArg<T>(raw)) return std::move(*v);
  auto v = tsgen::detail::readText<T>(raw, {}, false);
  if (!v) return base::Fail(invalidArgument(index, v.error()));
  return std::move(*v);
}

template <typename T>
struct resultOf {
  using value = T;
  static constexpr int count = 1;
  static constexpr bool err = false;
};
template <>
struct resultOf<void> {
  using value = void;
  static constexpr int count = 0;
  static constexpr bool err = false;
};
template <>
struct resultOf<base::Result<void>> {
  using value = void;
  static constexpr int count = 1;
  static constexpr bool err = true;
};
template <typename T>
struct resultOf<base::Result<T>> {
  using value = T;
  static constexpr int count = 2;
  static constexpr bool err = true;
};
// A tuple stands for several results: a value and an error (std::optional<base::Error>), or a
// form the rules refuse.
template <typename V, typename E>
struct resultOf<std::tuple<V, E>> {
  using value = V;
  static constexpr int count = 2;
  static constexpr bool err = std::is_same_v<E, std::optional<base::Error>>;
};
template <typename... R>
  requires(sizeof...(R) > 2)
struct resultOf<std::tuple<R...>> {
  using value = void;
  static constexpr int count = static_cast<int>(sizeof...(R));
  static constexpr bool err = false;
};

template <typename R, typename... Args>
struct signature {
  using result = R;
  using args = std::tuple<Args...>;
};
template <typename F>
struct callableSignature : callableSignature<decltype(&F::operator())> {};
template <typename R, typename... A>
struct callableSignature<R (*)(A...)> : signature<R, A...> {};
template <typename C, typename R, typename... A>
struct callableSignature<R (C::*)(A...)> : signature<R, A...> {};
template <typename C, typename R, typename... A>
struct callableSignature<R (C::*)(A...) const> : signature<R, A...> {};

template <typename T>
using bare = std::remove_cvref_t<T>;

template <typename T>
struct dropFirst;
template <typename C, typename... R>
struct dropFirst<std::tuple<C, R...>> {
  using type = std::tuple<bare<R>...>;
};

// A callable over a member function of a shared value, with the member's own signature.
template <typename T, typename M>
struct memberFn;
template <typename T, typename R, typename... A>
struct memberFn<T, R(A...)> {
  static auto make(std::shared_ptr<T> v, R (T::*fn)(A...)) {
    return [v = std::move(v), fn](A... a) -> R { return ((*v).*fn)(std::forward<A>(a)...); };
  }
};
template <typename T, typename R, typename... A>
struct memberFn<T, R(A...) const> {
  static auto make(std::shared_ptr<T> v, R (T::*fn)(A...) const) {
    return [v = std::move(v), fn](A... a) -> R { return ((*v).*fn)(std::forward<A>(a)...); };
  }
};

template <typename T>
constexpr void checkWritable() {
  if constexpr (isChannel<T>::value) {
    static_assert(!tsgen::kNeverWritten<typename isChannel<T>::elem>,
                  "a channel's value type can never be written as JSON");
  } else if constexpr (isVariadic<T>::value) {
    static_assert(!tsgen::kNeverWritten<typename isVariadic<T>::elem>,
                  "a parameter type can never be written as JSON");
  } else {
    static_assert(!tsgen::kNeverWritten<T>, "a parameter type can never be written as JSON");
  }
}

template <typename T>
tsgen::DescFn descOf() {
  if constexpr (isVariadic<T>::value) {
    return [] () -> const tsgen::TypeDesc& { return tsgen::Describe<typename isVariadic<T>::elem>(); };
  } else {
    return [] () -> const tsgen::TypeDesc& { return tsgen::Describe<T>(); };
  }
}

// Reads parameter J (its position among the parameters after the context) from the arguments.
template <typename T, size_t J, bool Last>
base::Result<T> readParam(callEnv& env, std::span<const std::string_view> args) {
  if constexpr (isChannel<T>::value) {
    int64_t id = 0;
    if (J < args.size()) {
      if (auto v = tsgen::detail::readText<int64_t>(args[J], {}, false)) id = *v;
    }
    if (id < 1) return base::Fail(base::Errorf("invalid argument {}: not a Channel", J + 1));
    T ch;
    ch.init(TRY(env.makeChannel(id)));
    return ch;
  } else if constexpr (isVariadic<T>::value && Last) {
    T out;
    if (J < args.size()) out.Values.reserve(args.size() - J);
    for (size_t i = J; i < args.size(); ++i) {
      out.Values.push_back(TRY(decodeArg<typename isVariadic<T>::elem>(args[i], i)));
    }
    return out;
  } else {
    if (J >= args.size()) return T{};
    return decodeArg<T>(args[J], J);
  }
}

template <typename V>
base::Result<std::string> encodeValue(const V& v) {
  tsgen::Out out;
  tsgen::Write(out, v);
  if (out.err) return base::Fail(base::Wrap(*out.err, "cannot encode result"));
  return std::move(out.s);
}

template <typename F, typename R, typename... P, size_t... J>
base::Result<std::string> invokeWith(F& f, bool takesCtx, callEnv& env,
                                     std::span<const std::string_view> args, std::index_sequence<J...>) {
  // Every parameter is read in order; the first failure ends the call.
  std::optional<base::Error> failed;
  auto read = [&]<typename T, size_t I>() -> std::optional<T> {
    if (failed) return std::nullopt;
    auto v = readParam<T, I, I + 1 == sizeof...(P)>(env, args);
    if (!v) {
      failed = v.error();
      return std::nullopt;
    }
    return std::move(*v);
  };
  std::tuple<std::optional<P>...> values{read.template operator()<P, J>()...};
  (void)read;
  if (failed) return base::Fail(*failed);
  auto call = [&]() -> R {
    if constexpr (sizeof...(P) == 0) {
      if (takesCtx) {
        if constexpr (std::is_invocable_v<F&, const CallContext&>) return f(env.ctx);
      }
      if constexpr (std::is_invocable_v<F&>) return f();
    } else {
      if (takesCtx) {
        if constexpr (std::is_invocable_v<F&, const CallContext&, P...>) {
          return f(env.ctx, std::move(*std::get<J>(values))...);
        }
      }
      if constexpr (std::is_invocable_v<F&, P...>) return f(std::move(*std::get<J>(values))...);
    }
    std::terminate();  // unreachable: the signature decided takesCtx
  };
  using RO = resultOf<R>;
  if constexpr (std::is_void_v<R>) {
    call();
    return std::string("null");
  } else if constexpr (std::is_same_v<R, base::Result<void>>) {
    TRY(call());
    return std::string("null");
  } else if constexpr (RO::count == 2 && RO::err && !std::is_same_v<typename RO::value, void>) {
    auto r = call();
    if constexpr (requires { r.has_value(); r.error(); *r; }) {
      if (!r) return base::Fail(r.error());
      return encodeValue(*r);
    } else {
      if (std::get<1>(r)) return base::Fail(*std::get<1>(r));
      return encodeValue(std::get<0>(r));
    }
  } else if constexpr (RO::count == 1) {
    return encodeValue(call());
  } else {
    return base::Fail(base::NewError("vexo: unreachable result form"));
  }
}

// A method from a callable with the signature R(Args...), the context optional first.
template <typename F>
method makeMethod(std::string service, std::string name, F f) {
  using sig = callableSignature<F>;
  using R = typename sig::result;
  return [&]<typename... A>(std::tuple<A...>*) {
    method m;
    m.service = std::move(service);
    m.name = std::move(name);
    constexpr bool takesCtx = [] {
      if constexpr (sizeof...(A) == 0) {
        return false;
      } else {
        return std::is_same_v<bare<std::tuple_element_t<0, std::tuple<A...>>>, CallContext>;
      }
    }();
    m.ctx = takesCtx;
    auto build = [&]<typename... P>(std::tuple<P...>*) {
      (checkWritable<P>(), ...);
      (m.params.push_back(descOf<P>()), ...);
      (m.chans.push_back(isChannel<P>::value), ...);
      m.streams = (isChannel<P>::value || ...);
      if constexpr (sizeof...(P) > 0) {
        m.variadic = isVariadic<std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>>::value;
      }
      using RO = resultOf<bare<R>>;
      m.results = RO::count;
      m.hasErr = RO::err;
      m.secondNotError = RO::count == 2 && !RO::err;
      if constexpr (!std::is_void_v<typename RO::value>) {
        static_assert(!tsgen::kNeverWritten<typename RO::value>,
                      "a result type can never be written as JSON");
        static_assert(!isChannel<typename RO::value>::value,
                      "a Channel can only be a parameter");
        if constexpr (RO::count <= 2) {
          m.result = [] () -> const tsgen::TypeDesc& { return tsgen::Describe<typename RO::value>(); };
        }
      }
      if constexpr (RO::count <= 2 && (RO::count < 2 || RO::err)) {
        m.fn = [f = std::move(f)](callEnv& env, std::span<const std::string_view> args) mutable {
          return invokeWith<F, bare<R>, P...>(f, takesCtx, env, args,
                                              std::index_sequence_for<P...>{});
        };
      }
    };
    if constexpr (takesCtx) {
      build(static_cast<typename dropFirst<std::tuple<A...>>::type*>(nullptr));
    } else {
      build(static_cast<std::tuple<bare<A>...>*>(nullptr));
    }
    return m;
  }(static_cast<typename sig::args*>(nullptr));
}

// Binding and the registry (service.cpp).
struct serviceDef {
  std::string name;
  std::string typeName;  // the bound value's type, for messages
  bool hasValue = true;
  std::vector<method> methods;
};
base::Result<> bind(serviceDef def, bool internal);
// An internal service of plain functions ("vexo:window", plug-ins).
base::Result<> bindFuncs(std::string name, std::vector<method> methods);
const method* lookupMethod(std::string_view fullName);
base::Result<void> validateType(const tsgen::TypeDesc& t);
// The error of a method's signature, checked when it is bound.
base::Result<void> newMethod(const method& m);
// Forgets every service (tests).
void resetRegistry();

}  // namespace detail

// One method of a bound value: its name for pages and its member function.
template <typename T, typename M>
struct NamedMethod {
  std::string name;
  M T::*fn;
};
template <typename T, typename M>
NamedMethod<T, M> Method(std::string name, M T::*fn) {
  return {std::move(name), fn};
}

// A service described for binding later (a plug-in's Service holds one).
struct ServiceDef {
  detail::serviceDef def;
};

// Describes the methods of value as a service; nothing is bound yet.
template <typename T, typename... M>
ServiceDef Describe(std::string name, std::shared_ptr<T> value, NamedMethod<T, M>... methods) {
  ServiceDef out;
  out.def.name = std::move(name);
  if constexpr (tsgen::HasShape<T>) {
    out.def.typeName = tsgen::Describe<T>().name;
  } else {
    out.def.typeName = "service";
  }
  out.def.hasValue = value != nullptr;
  if (value) {
    (out.def.methods.push_back(detail::makeMethod(
         out.def.name, std::move(methods.name), detail::memberFn<T, M>::make(value, methods.fn))),
     ...);
  }
  return out;
}

// Binds the methods of value as the service name (an identifier); errors begin "vexo: ".
template <typename T, typename... M>
base::Result<> Bind(std::string name, std::shared_ptr<T> value, NamedMethod<T, M>... methods) {
  return detail::bind(Describe(std::move(name), std::move(value), std::move(methods)...).def, false);
}

}  // namespace vexo::window

template <typename T>
struct vexo::tsgen::JsonShape<vexo::window::Channel<T>> {
  using C = vexo::window::Channel<T>;
  static const TypeDesc& Describe() {
    return detail::make<C>({.kind = Kind::Channel,
                            .name = "Channel<" + detail::nameOf<T>() + ">",
                            .elem = []() -> const TypeDesc& { return tsgen::Describe<T>(); }});
  }
  static void Write(Out& o, const C&) { o.fail(base::NewError("json: a Channel is no value")); }
  static base::Result<void> Read(base::json::Pull& in, C&) {
    TRY(in.Skip());
    return base::Fail(base::NewError("json: a Channel is no value"));
  }
  static bool Zero(const C&) { return true; }
};
