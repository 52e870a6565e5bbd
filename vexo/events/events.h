// Listener lists: every event of the toolkit reaches its listeners through one generic list.
// Registration hands back a remover; a delivery works on a snapshot taken at its start, so
// listeners may add and remove listeners (their own list included) while they run.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::events {

// A list of listeners of one function type. Ready for use when default-constructed; any
// thread may add and remove.
template <typename Fn>
class Listeners {
 public:
  using Func = std::function<Fn>;

  Listeners() = default;
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  // Adds fn; a once listener leaves the list with the first delivery that sees it. The
  // remover may be called any number of times, from any thread; it must not outlive the list.
  std::function<void()> Add(Func fn, bool once = false) {
    uint64_t id;
    {
      std::lock_guard lock(mu_);
      id = ++next_;
      list_.push_back({id, std::move(fn), once});
    }
    return [this, id] { Remove(id); };
  }

  // Removes the entry with this number, if there is one.
  void Remove(uint64_t id) {
    std::lock_guard lock(mu_);
    for (auto it = list_.begin(); it != list_.end(); ++it) {
      if (it->id == id) {
        list_.erase(it);
        return;
      }
    }
  }

  size_t Len() const {
    std::lock_guard lock(mu_);
    return list_.size();
  }

  // The functions to call for one delivery, in registration order; drops once entries.
  std::vector<Func> Snapshot() {
    std::lock_guard lock(mu_);
    if (list_.empty()) return {};
    std::vector<Func> out;
    out.reserve(list_.size());
    bool anyOnce = false;
    for (const auto& e : list_) {
      out.push_back(e.fn);
      anyOnce = anyOnce || e.once;
    }
    if (anyOnce) std::erase_if(list_, [](const entry& e) { return e.once; });
    return out;
  }

 private:
  struct entry {
    uint64_t id;
    Func fn;
    bool once;
  };
  mutable std::mutex mu_;
  uint64_t next_ = 0;
  std::vector<entry> list_;
};

// Undoes registrations when it goes (calls their removers), so that a listener or a provider
// never outlives the object it points into. Declare it last, so it goes first.
class Registrations {
 public:
  Registrations() = default;
  Registrations(const Registrations&) = delete;
  Registrations& operator=(const Registrations&) = delete;
  ~Registrations() { Clear(); }
  void Add(std::function<void()> remover) { removers_.push_back(std::move(remover)); }
  // Undoes every registration, latest first.
  void Clear() {
    while (!removers_.empty()) {
      auto r = std::move(removers_.back());
      removers_.pop_back();
      if (r) r();
    }
  }

 private:
  std::vector<std::function<void()>> removers_;
};

// Calls every listener of the snapshot in order on the calling thread, with the list's lock
// released. Every listener runs, also after one prevented a cancellable event.
template <typename Fn, typename... Args>
void Fire(Listeners<Fn>& list, Args&&... args) {
  for (auto& fn : list.Snapshot()) fn(args...);
}

// Embedded first in every cancellable event; a new event is made for each delivery.
struct Preventable {
  void PreventDefault() { prevented = true; }
  bool DefaultPrevented() const { return prevented; }
  bool prevented = false;
};

struct QuitEvent : Preventable {};

struct TitleEvent : Preventable {
  std::string Title;
};

struct NavigateEvent : Preventable {
  std::string URL;
  bool UserInitiated = false;
};

struct DownloadEvent : Preventable {
  std::string URL;
  std::string SuggestedName;
  std::string Path;
};

struct FileDropEvent {
  std::vector<std::string> Paths;
  int64_t X = 0;
  int64_t Y = 0;
};

struct LoadError {
  std::string URL;
  int64_t Code = 0;
  std::string Description;
};

struct Download {
  std::string URL;
  std::string Path;
  std::optional<base::Error> Err;  // none on success
};

struct DocumentState {
  std::string Name;
  std::string Path;
  bool Edited = false;
  bool ReadOnly = false;
  bool Conflict = false;
  bool Deleted = false;
};

}  // namespace vexo::events
