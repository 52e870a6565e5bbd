// One answer to a page's application-scheme request, as the back end's logic without the
// engine's objects: the responder the scheme layer answers through, the download a document
// answer may turn into, the error page of a failure, and the request body read with a cap.
// The back end supplies the engine calls as hooks; everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/base/error.h"
#include "vexo/internal/platform/services.h"

namespace vexo::webview2 {

// The largest request body a handler is given, as the scheme layer's own limit; a longer one is
// answered with 413 and never reaches the handler.
inline constexpr int64_t kMaxRequestBody = int64_t{64} << 20;
inline constexpr size_t kBodyChunk = size_t{256} << 10;

// The name form of the request headers: each "-"-separated word capitalised, the rest lower case.
std::string canonicalHeaderName(std::string_view name);
// The engine's header text: "Name: value\r\n" for every value of every name, values in order.
std::string headerText(const platform::Header& h);
// The standard reason phrase; empty for a code without one.
std::string_view reasonPhrase(int64_t status);
// Whether an answer marks a download: the first Content-Disposition, trimmed and in lower case,
// begins with "attachment"; else the first Content-Type begins with "application/octet-stream".
bool isDownload(const platform::Header& h);

// The request body read in pieces of at most kBodyChunk bytes (read gives an empty piece at the
// end); none when it is longer than max, the read's error when it fails.
base::Result<std::optional<std::string>> readBody(
    const std::function<base::Result<std::string>(size_t max)>& read,
    int64_t max = kMaxRequestBody);

class SchemeResponse final : public platform::SchemeResponder {
 public:
  struct Hooks {
    std::function<bool()> WindowOpen;
    // Builds and sets the engine's response, then completes the deferral.
    std::function<void(int64_t status, const platform::Header& header, const std::string& body)>
        Respond;
    // Completes the deferral without a response (the window has closed).
    std::function<void()> CompleteDeferral;
    // Asks the window handler to download url itself.
    std::function<void(const std::string& url)> Download;
    // Ends the request's context and releases the event's objects; called once, last.
    std::function<void()> Release;
  };

  SchemeResponse(Hooks hooks, std::string url, bool document)
      : h_(std::move(hooks)), url_(std::move(url)), document_(document) {}

  void Respond(int64_t status, const platform::Header& header) override;
  void Write(const std::string& bytes) override;
  void Finish() override;
  void Fail(const base::Error& err) override;

 private:
  bool open() const { return !h_.WindowOpen || h_.WindowOpen(); }
  void release();

  Hooks h_;
  std::string url_;
  bool document_;
  int64_t status_ = 0;
  platform::Header header_;
  std::string body_;
  bool done_ = false;
};

}  // namespace vexo::webview2
