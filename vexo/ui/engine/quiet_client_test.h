// A text-input client that answers every question with nothing, for tests that need one in
// place; a test overrides what it looks at.
#pragma once

#include "vexo/internal/platform/textinput.h"

namespace vexo::ui {

struct quietClient : platform::TextInputClient {
  Bounds BoundsForRange(platform::TextRange) override { return {}; }
  std::optional<int64_t> IndexForPoint(double, double) override { return {}; }
  std::optional<platform::TextRange> MarkedRange() override { return {}; }
  void ReplaceText(const platform::TextRange*, std::string_view) override {}
  platform::TextSelection Selection() override { return {}; }
  void SetMarkedText(const platform::TextRange*, std::string_view, platform::TextRange) override {}
  TextResult TextForRange(platform::TextRange) override { return {}; }
  void UnmarkText() override {}
};

}  // namespace vexo::ui
