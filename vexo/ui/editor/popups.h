// The handles through which the content of the completion menu and the hover card reads the
// popup's data and acts. A handle is made for one build of its popup and is valid only during
// that build.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/diagnostic.h"
#include "vexo/ui/editor/hooks.h"
#include "vexo/ui/editor/theme.h"
#include "vexo/ui/element.h"
#include "vexo/ui/painter.h"

namespace vexo::editor {

struct editor;

struct CompletionMenu {
  ui::Context& c;
  ::vexo::editor::editor& ed;
  int64_t chosen = -1;   // accepted after the content returns
  bool closing = false;  // closed after the content returns

  // The filtered items, best first: a new list at every call.
  std::vector<Completion> Items() const;
  // The number of filtered items, and one of them, without copying the others.
  int64_t Count() const;
  const Completion& At(int64_t i) const;
  int64_t Selected() const;
  std::string Prefix() const;
  // The standard clickable row of item i (0 … Count() − 1); an index outside gives an empty
  // row that does nothing.
  ui::Element Item(int64_t i);
  void Choose(int64_t i);
  void Close();
  ui::Font Font() const;
  float LineHeight() const;
  const ::vexo::editor::Theme& Theme() const;
};

struct HoverCard {
  ui::Context& c;
  ::vexo::editor::editor& ed;

  std::vector<Diagnostic> Diagnostics() const;
  std::string Text() const;
  // Builds the host's own content, when it gave one.
  void Content();
  std::pair<int64_t, int64_t> Range() const;
  ui::Font Font() const;
  const ::vexo::editor::Theme& Theme() const;
};

using CompletionsFunc = std::function<void(ui::Context&, ui::Element, CompletionMenu&)>;
using HoverFunc = std::function<void(ui::Context&, ui::Element, HoverCard&)>;
void DefaultCompletions(ui::Context& c, ui::Element frame, CompletionMenu& menu);
void DefaultHover(ui::Context& c, ui::Element frame, HoverCard& card);

}  // namespace vexo::editor
