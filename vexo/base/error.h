// Errors as values: Error carries a message and an optional wrapped cause; Result<T> is
// std::expected<T, Error>. Misuse of an API stops the program through fatal().
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace vexo::base {

// Optional typed payload of an error (for example the exception text of an evaluation
// error); found in a chain with As<T>().
class ErrorDetail {
 public:
  virtual ~ErrorDetail() = default;
};

class Error {
 public:
  // An error with no message; prefer NewError. Exists so that Error is regular.
  Error() = default;

  const std::string& Message() const;
  // The wrapped error, or null.
  const Error* Cause() const;
  const ErrorDetail* Detail() const;

  // The same error instance (not merely the same text): how sentinels are compared.
  bool SameAs(const Error& other) const { return node_ == other.node_; }

  friend Error NewError(std::string message);
  friend Error WrapWhole(const Error& cause, std::string message);
  friend Error WithDetail(std::string message, std::shared_ptr<const ErrorDetail> detail,
                          const Error* cause);

 private:
  struct Node;
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

template <typename T = void>
using Result = std::expected<T, Error>;

// A new error with exactly this message.
Error NewError(std::string message);

// A named constant error (a sentinel) with exactly this message, never destroyed: tasks that
// still run while the process exits may return, wrap or test against it.
const Error& NewSentinel(std::string message);

// An error whose whole message is given and whose cause is kept for Is and As; for
// templates where the cause's text is not at the end.
Error WrapWhole(const Error& cause, std::string message);

// An error with a typed payload.
Error WithDetail(std::string message, std::shared_ptr<const ErrorDetail> detail,
                 const Error* cause = nullptr);

// A new error from a compile-time format string.
template <typename... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return NewError(fmt::format(format, std::forward<Args>(args)...));
}

// "context: cause", keeping the cause for Is.
template <typename... Args>
Error Wrap(const Error& cause, fmt::format_string<Args...> context, Args&&... args) {
  std::string text = fmt::format(context, std::forward<Args>(args)...);
  text += ": ";
  text += cause.Message();
  return WrapWhole(cause, std::move(text));
}

// Whether target is err or one of the errors it wraps.
bool Is(const Error& err, const Error& target);

// The first payload of type T in the chain, or null.
template <typename T>
const T* As(const Error& err) {
  for (const Error* e = &err; e != nullptr; e = e->Cause()) {
    if (auto* d = dynamic_cast<const T*>(e->Detail())) return d;
  }
  return nullptr;
}

// The error of a failed Result, for functions that return Result<T>.
inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }

// Stops the program with an explanatory message: for misuse of an API, never for bad input.
[[noreturn]] void fatal(std::string_view message);

// Runs fn with fatal() intercepted on this thread; returns the fatal message, or nothing when
// fn returned normally. For tests.
std::optional<std::string> CatchFatal(const std::function<void()>& fn);

}  // namespace vexo::base

// Propagates the error of a Result, or yields its value, so the happy path reads straight down.
#define TRY(...)                                                                  \
  ({                                                                              \
    auto&& vexo_try_result_ = (__VA_ARGS__);                                      \
    if (!vexo_try_result_) return ::std::unexpected(std::move(vexo_try_result_).error()); \
    std::move(vexo_try_result_).value();                                          \
  })

template <>
struct fmt::formatter<vexo::base::Error> : fmt::formatter<std::string_view> {
  auto format(const vexo::base::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.Message(), ctx);
  }
};
