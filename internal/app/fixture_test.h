// Helpers of the canvas view's tests, also used by the shell's: a card of a kind at a box.
#pragma once

#include <memory>
#include <string>

#include "internal/doc/canvas.h"

namespace plenith::app::testing {

inline std::shared_ptr<doc::Node> card(doc::Kind kind, double x, double y, double w, double h,
                                       std::string text = {}, std::string color = {}) {
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = std::move(kind);
  n->X = x;
  n->Y = y;
  n->W = w;
  n->H = h;
  n->Text = std::move(text);
  n->Set().Color = std::move(color);
  return n;
}

}  // namespace plenith::app::testing
