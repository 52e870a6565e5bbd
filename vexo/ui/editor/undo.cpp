// The undo half of Buffer: grouping applied change lists into steps, Transact, undo and redo.
// Undo and redo replay stored lists through the change log, so every reader sees them as
// ordinary changes, and never recompute a diff.
#include <utility>

#include "vexo/base/scope.h"
#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/internal.h"

namespace vexo::editor {

void Buffer::recordUndo(const changes& list, const rope::Text& before, uint8_t kind,
                        const void* owner, std::shared_ptr<const void> sel) {
  redo_.clear();
  base::Clock::Time now = clock_.Now();
  int64_t bytes = detail::pinnedBytes(*list);
  auto extend = [&](transaction& t) {
    t.lists.push_back(list);
    t.texts.push_back(text_);
    t.after = text_;
    t.bytes += bytes;
    undoBytes_ += bytes;
  };
  if (openTx_) {
    extend(undo_.back());
  } else if (open_ == 0 && kind != editUngrouped && !undo_.empty() &&
             undo_.back().kind == kind && undo_.back().owner == owner && lastEditSet_ &&
             (now - lastEdit_ < kGroupGap || kind == editComposition)) {
    extend(undo_.back());
  } else {
    undo_.push_back({before, text_, {list}, {text_}, owner, std::move(sel), nullptr, kind, bytes});
    undoBytes_ += bytes;
    while (undo_.size() > kUndoMax) {
      undoBytes_ -= undo_.front().bytes;
      undo_.pop_front();
    }
    if (open_ > 0) openTx_ = true;
  }
  lastEdit_ = now;
  lastEditSet_ = true;
  trimHistory();
}

// Oldest steps first, the newest always kept: its undo is the one a user expects to work.
void Buffer::trimHistory() {
  while (undoBytes_ > historyLimit_ && undo_.size() > 1) {
    undoBytes_ -= undo_.front().bytes;
    undo_.pop_front();
  }
}

void Buffer::Transact(const std::function<void()>& fn) {
  {
    std::lock_guard lock(mu_);
    ++open_;
  }
  // The step closes however fn ends, an exception included.
  base::ScopeExit close([this] {
    std::lock_guard lock(mu_);
    if (--open_ == 0) openTx_ = false;
  });
  fn();
}

bool Buffer::CanUndo() const {
  std::lock_guard lock(mu_);
  return !undo_.empty();
}

bool Buffer::CanRedo() const {
  std::lock_guard lock(mu_);
  return !redo_.empty();
}

bool Buffer::Undo() {
  std::lock_guard lock(mu_);
  return undoStepLocked().second;
}

bool Buffer::Redo() {
  std::lock_guard lock(mu_);
  return redoStepLocked().second;
}

std::pair<transaction, bool> Buffer::undoStepLocked() {
  if (undo_.empty()) return {transaction{}, false};
  transaction x = std::move(undo_.back());
  undo_.pop_back();
  undoBytes_ -= x.bytes;
  openTx_ = false;
  lastEditSet_ = false;
  for (size_t i = x.lists.size(); i-- > 0;) {
    text_ = i > 0 ? x.texts[i - 1] : x.before;
    auto inverse = std::make_shared<changeList>();
    inverse->reserve(x.lists[i]->size());
    for (const change& c : *x.lists[i]) inverse->push_back(c.inverse());
    record(std::move(inverse));
  }
  redo_.push_back(x);
  return {std::move(x), true};
}

std::pair<transaction, bool> Buffer::redoStepLocked() {
  if (redo_.empty()) return {transaction{}, false};
  transaction x = std::move(redo_.back());
  redo_.pop_back();
  openTx_ = false;
  lastEditSet_ = false;
  for (size_t i = 0; i < x.lists.size(); ++i) {
    text_ = x.texts[i];
    record(x.lists[i]);
  }
  undo_.push_back(x);
  undoBytes_ += x.bytes;
  return {std::move(x), true};
}

void Buffer::endGroup() {
  std::lock_guard lock(mu_);
  lastEditSet_ = false;
}

void Buffer::setSelectionsAfter(const void* owner, std::shared_ptr<const void> sel) {
  std::lock_guard lock(mu_);
  if (!undo_.empty() && undo_.back().owner == owner) undo_.back().selAfter = std::move(sel);
}

void Buffer::setHistoryBytes(int64_t bytes) {
  std::lock_guard lock(mu_);
  historyLimit_ = bytes;
  trimHistory();
}

int64_t Buffer::historyBytes() const {
  std::lock_guard lock(mu_);
  return undoBytes_;
}

}  // namespace vexo::editor
