// Drag operations and the records that describe a drag offer, a drop target, a drop and the
// end of a drag.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/geometry.h"
#include "vexo/transfer/data.h"

namespace vexo::transfer {

// A bit set; only the copy and move bits are operations.
using Operation = uint8_t;
inline constexpr Operation OperationNone = 0;
inline constexpr Operation OperationCopy = 1;
inline constexpr Operation OperationMove = 2;

// A target's declared operations as they take part in negotiation: none declared means copy.
Operation Allowed(Operation op);

struct Offer {
  std::vector<Format> Formats;
  Operation Operations = 0;  // what the source permits
  Operation Suggested = 0;   // what the modifier keys ask for; 0 for none

  std::optional<Format> Preferred(std::span<const Format> formats) const;
  std::optional<Format> Preferred(std::initializer_list<Format> formats) const {
    return Preferred(std::span<const Format>(formats.begin(), formats.size()));
  }
};

// The operation agreed between an offer and what a target accepts; 0 when none.
Operation Negotiate(const Offer& offer, Operation accepted);

struct DropOptions {
  std::vector<Format> Formats;
  Operation Operations = 0;
};

struct Drop {
  transfer::Data Data;
  transfer::Operation Operation = 0;
};

// Screen pixels.
using Point = base::IPoint;

// How a data drag ended.
struct Result {
  transfer::Operation Operation = 0;
  bool Canceled = false;
  bool Escaped = false;
  transfer::Point Point;  // screen point where the drag ended
  std::optional<base::Error> Err;
};

struct DragOptions {
  transfer::Operation Operations = 0;
  std::string Preview;      // image bytes; empty for none
  transfer::Point Hotspot;  // in preview pixels
  std::function<void(const Result&)> Done;
};

}  // namespace vexo::transfer
