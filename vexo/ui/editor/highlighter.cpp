#include "vexo/ui/editor/highlighter.h"

#include <algorithm>
#include <mutex>

#include "vexo/ui/editor/languages.h"

// Sections: the token highlighter; making highlighters; the Buffer's highlighter.

namespace vexo::editor {

// --- The token highlighter ----------------------------------------------------------------

void tokenHighlighter::Edit(const Snapshot& old, const Snapshot& now,
                            const std::vector<Change>& changes) {
  // Thousands of carets make thousands of changes: their lines come from one walk of each
  // text when the offsets are in order, as they are for an edit's changes.
  std::vector<int64_t> oldAt, newAt, oldLines, newLines;
  oldAt.reserve(changes.size() * 2);
  newAt.reserve(changes.size() * 2);
  for (const Change& ch : changes) {
    oldAt.insert(oldAt.end(), {ch.OldStart, ch.OldEnd});
    newAt.insert(newAt.end(), {ch.NewStart, ch.NewEnd});
  }
  bool batch = changes.size() > 1 && std::is_sorted(oldAt.begin(), oldAt.end()) &&
               std::is_sorted(newAt.begin(), newAt.end());
  if (batch) {
    oldLines.resize(oldAt.size());
    newLines.resize(newAt.size());
    old.Text().LinesOf(oldAt, oldLines);
    now.Text().LinesOf(newAt, newLines);
  }
  changeList list;
  list.reserve(changes.size());
  for (size_t i = 0; i < changes.size(); i++) {
    const Change& ch = changes[i];
    list.push_back({ch.OldStart, ch.OldEnd, ch.NewStart, ch.NewEnd,
                    batch ? oldLines[2 * i] : old.LineOf(ch.OldStart),
                    batch ? oldLines[2 * i + 1] : old.LineOf(ch.OldEnd),
                    batch ? newLines[2 * i] : now.LineOf(ch.NewStart),
                    batch ? newLines[2 * i + 1] : now.LineOf(ch.NewEnd)});
  }
  editLines(now, list);
}

void tokenHighlighter::editLines(const Snapshot& now, const changeList& list) {
  text_ = now;
  for (const change& ch : list) {
    int64_t a = ch.oldLine, b = ch.oldEndLine, c = ch.newLine, d = ch.newEndLine;
    int64_t removed = b - a, added = d - c, e = c + 1;
    auto len = static_cast<int64_t>(states_.size());
    if (e < len) {
      int64_t to = std::min(c + removed + 1, len);
      states_.erase(states_.begin() + e, states_.begin() + to);
      states_.insert(states_.begin() + e, static_cast<size_t>(added), 0);
    }
    frontier_ = std::min(frontier_, e);
    confirmed_ = b < confirmed_ ? confirmed_ + added - removed : std::min(confirmed_, e);
    if (b < dirty_) dirty_ += added - removed;
    dirty_ = std::max(dirty_, d);
  }
}

bool tokenHighlighter::Highlight(int64_t toLine, std::chrono::nanoseconds budget) {
  int64_t last = text_.LineCount() - 1;
  if (static_cast<int64_t>(states_.size()) > last + 1) states_.resize(static_cast<size_t>(last + 1));
  if (states_.empty()) states_.push_back(0);
  // Room for every line at once: growing by doubling copied megabytes of states, and touched
  // as many new pages, inside one frame's budget (130 ms on 2 million lines).
  if (states_.capacity() < static_cast<size_t>(last + 1)) {
    states_.reserve(std::max(static_cast<size_t>(last + 1), states_.capacity() * 3 / 2));
  }
  auto len = [&] { return static_cast<int64_t>(states_.size()); };
  frontier_ = std::max<int64_t>(1, std::min(frontier_, len()));
  confirmed_ = std::min(confirmed_, len());
  base::Clock::Time start = clock_.Now();
  int64_t counter = 0;
  toLine = std::min(toLine, last);
  bool out = true;
  while (toLine >= frontier_ && out) {
    text_.Text().EachLine(frontier_ - 1, toLine, [&](int64_t i, int64_t, std::string_view line) {
      counter++;
      if (counter % kClockEvery == 0 && clock_.Now() - start > budget) {
        out = false;
        return false;
      }
      scratch_.clear();
      uint64_t s = t_->Tokenize(line, states_[static_cast<size_t>(i)], scratch_);
      lexed++;
      if (i + 1 < len()) {
        uint64_t& next = states_[static_cast<size_t>(i + 1)];
        if (s == next && dirty_ < i + 1 && i + 2 < confirmed_) {
          // Every stored state up to confirmed still holds: jump there.
          frontier_ = confirmed_;
          return false;
        }
        next = s;
      } else {
        states_.push_back(s);
      }
      frontier_ = i + 2;
      return true;
    });
  }
  confirmed_ = frontier_;
  if (dirty_ < frontier_) dirty_ = -1;
  return out;
}

std::pair<uint64_t, bool> tokenHighlighter::stateOf(int64_t line) const {
  if (line >= 0 && line < static_cast<int64_t>(states_.size())) {
    return {states_[static_cast<size_t>(line)], line < frontier_};
  }
  return {0, false};
}

bool tokenHighlighter::Tokens(int64_t line, std::string_view text, std::vector<Token>& toks) {
  auto [state, exact] = stateOf(line);
  toks.clear();
  if (text.size() > kPlainAbove) return exact;
  t_->Tokenize(text, state, toks);
  return exact;
}

// --- Making highlighters ------------------------------------------------------------------

std::shared_ptr<tokenHighlighter> NewTokenHighlighter(std::shared_ptr<const Tokenizer> t,
                                                      Snapshot text, base::Clock& clock) {
  return std::make_shared<tokenHighlighter>(std::move(t), std::move(text), clock);
}

std::shared_ptr<Highlighter> newHighlighter(const Language& l, const Snapshot& text,
                                            std::function<void()> wake, base::Clock& clock) {
  if (l.Highlighter) return l.Highlighter(text, std::move(wake));
  if (l.Tokenizer) return NewTokenHighlighter(l.Tokenizer, text, clock);
  return nullptr;
}

std::vector<Change> publicChanges(const changeList& list) {
  std::vector<Change> out;
  out.reserve(list.size());
  for (const change& c : list) out.push_back(c.Public());
  return out;
}

// --- The Buffer's highlighter -------------------------------------------------------------

namespace {

struct syntaxState {
  std::shared_ptr<const Language> lang;
  std::shared_ptr<Highlighter> h;
  Snapshot text;
};

}  // namespace

std::shared_ptr<Highlighter> Buffer::highlighter() {
  std::shared_ptr<syntaxState> st;
  bool crlf = false;
  {
    std::lock_guard lock(mu_);
    const auto& l = language_;
    if (!l || (!l->Tokenizer && !l->Highlighter)) return nullptr;
    auto cur = std::static_pointer_cast<syntaxState>(syntax_);
    if (!cur || cur->lang != l) {
      cur = std::make_shared<syntaxState>();
      cur->lang = l;
      cur->text = ::vexo::editor::Snapshot(text_, version_, crlf_);
      syntax_ = cur;
    }
    st = cur;
    crlf = crlf_;
  }
  auto wake = [this] { invalidate(); };
  if (!st->h) st->h = newHighlighter(*st->lang, st->text, wake, clock_);
  entries e = entriesSince(st->text.Version());
  if (!e.ok) {
    st->text = this->Snapshot();
    st->h = newHighlighter(*st->lang, st->text, wake, clock_);
    return st->h;
  }
  for (const logEntry& entry : e.list) {
    if (!entry.hasText) {
      // The log let this text go to stay within its bound: start again on the text as it is.
      st->text = this->Snapshot();
      st->h = newHighlighter(*st->lang, st->text, wake, clock_);
      return st->h;
    }
    ::vexo::editor::Snapshot next(entry.text, entry.version, crlf);
    // The log's changes carry their lines: the built-in highlighter takes them as they are
    // rather than looking each up again in both texts.
    if (auto* t = dynamic_cast<tokenHighlighter*>(st->h.get())) {
      t->editLines(next, *entry.list);
    } else {
      st->h->Edit(st->text, next, publicChanges(*entry.list));
    }
    st->text = std::move(next);
  }
  if (!e.list.empty()) {
    // The texts it has passed are read by no one again.
    std::lock_guard lock(mu_);
    for (logEntry& entry : log_) {
      if (entry.version > st->text.Version()) break;
      dropText(entry);
    }
  }
  return st->h;
}

}  // namespace vexo::editor
