/*
 * An Error is a shared pointer to an immutable node, so copies keep their identity, and causes
 * link nodes into a chain that Is walks. fatal aborts the process, unless CatchFatal is running on
 * the same thread: then it throws, and CatchFatal returns the message.
 */
#include "vexo/base/error.h"

#include <cstdio>
#include <cstdlib>

namespace vexo::base {

// Nodes are const once built and a cause is given at construction, so a chain cannot loop.
struct Error::Node {
  std::string message;
  std::optional<Error> cause;
  std::shared_ptr<const ErrorDetail> detail;
};

const std::string& Error::Message() const {
  // Static, so the returned reference stays valid for an error without a node.
  static const std::string empty;
  return node_ ? node_->message : empty;
}

const Error* Error::Cause() const {
  return node_ && node_->cause ? &*node_->cause : nullptr;
}

const ErrorDetail* Error::Detail() const { return node_ ? node_->detail.get() : nullptr; }

Error NewError(std::string message) {
  return Error(std::make_shared<const Error::Node>(Error::Node{std::move(message), {}, {}}));
}

const Error& NewSentinel(std::string message) { return *new Error(NewError(std::move(message))); }

Error WrapWhole(const Error& cause, std::string message) {
  return Error(std::make_shared<const Error::Node>(Error::Node{std::move(message), cause, {}}));
}

Error WithDetail(std::string message, std::shared_ptr<const ErrorDetail> detail,
                 const Error* cause) {
  std::optional<Error> c;
  if (cause != nullptr) c = *cause;
  return Error(std::make_shared<const Error::Node>(
      Error::Node{std::move(message), std::move(c), std::move(detail)}));
}

bool Is(const Error& err, const Error& target) {
  for (const Error* e = &err; e != nullptr; e = e->Cause()) {
    // Compares nodes, not text: two NewError("x") differ, while a copy matches its source.
    if (e->SameAs(target)) return true;
  }
  return false;
}

namespace {

struct FatalIntercepted {
  std::string message;
};

// Per thread, so other threads still abort; a count, so CatchFatal calls may nest.
thread_local int interceptDepth = 0;

}  // namespace

void fatal(std::string_view message) {
  if (interceptDepth > 0) throw FatalIntercepted{std::string(message)};
  // The precision bounds the read, since a string_view need not end in a zero.
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

std::optional<std::string> CatchFatal(const std::function<void()>& fn) {
  ++interceptDepth;
  try {
    fn();
  } catch (FatalIntercepted& f) {
    --interceptDepth;
    return std::move(f.message);
  } catch (...) {
    // The depth must drop here too, or a later fatal on this thread would throw with no CatchFatal
    // to receive it.
    --interceptDepth;
    throw;
  }
  --interceptDepth;
  return std::nullopt;
}

}  // namespace vexo::base
