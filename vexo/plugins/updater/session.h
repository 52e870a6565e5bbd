// One pass of the update dialog, from "checking" to its end. The flow runs on the task that
// started it and blocks in the check, the download and the waits for answers; front ends call
// the frontend::Session side from their own threads.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

#include "vexo/plugins/updater/updater.h"

namespace vexo::updater {

struct response {
  frontend::Action action;
  bool automaticDownloads = false;
};

class session final : public frontend::Session, public std::enable_shared_from_this<session> {
 public:
  session(Updater& u, std::shared_ptr<const text> t, bool user);

  std::pair<frontend::View, frontend::SignalRef> Current() override;
  frontend::SignalRef Done() override { return done_; }
  void Fit(int width, int height) override;
  std::optional<std::string> Icon() override { return u_.icon(); }
  std::shared_ptr<frontend::Window> NewWindow(std::optional<frontend::Content> content) override;
  void Respond(int prompt, const frontend::Action& action, bool automaticDownloads) override;
  frontend::Texts Texts() override { return text_->texts(); }
  bool User() override;

  void set(frontend::View v);
  void show();
  void promote();
  response wait();
  void close();
  bool isShown();
  // same(window) under the session's lock; false without a window.
  bool windowIs(const std::function<bool(const frontend::Window&)>& same);
  std::stop_token stop() const { return ctx_.get_token(); }
  const text& t() const { return *text_; }
  Updater& updater() { return u_; }

 private:
  void cancel();
  void resize(bool release);

  Updater& u_;
  std::shared_ptr<const text> text_;
  std::stop_source ctx_;
  frontend::SignalRef done_ = std::make_shared<frontend::Signal>();
  std::mutex respMu_;
  std::condition_variable respCV_;
  std::optional<response> resp_;
  bool cancelled_ = false;  // under respMu_
  std::mutex showMu_;
  std::mutex mu_;
  bool user_ = false, shown_ = false, ended_ = false;
  frontend::View view_;
  frontend::SignalRef changed_ = std::make_shared<frontend::Signal>();
  std::shared_ptr<frontend::Window> window_;
  bool release_ = false;
};

// The session flow; the updater's end runs after it in every case.
void run(const std::shared_ptr<session>& s);

// Window content sizes.
inline constexpr int kSmallWidth = 480, kSmallHeight = 148, kReleaseWidth = 620, kReleaseHeight = 440;

}  // namespace vexo::updater
