/*
 * Reduces a drag to one agreed operation by intersecting what the source permits with what the
 * target accepts, and leaves the format choice to PreferredFormat.
 */
#include "vexo/transfer/drag.h"

namespace vexo::transfer {

Operation Allowed(Operation op) {
  if (op == 0) return OperationCopy;
  // Other bits are dropped, so 4 yields 0, not the copy default.
  return op & (OperationCopy | OperationMove);
}

Operation Negotiate(const Offer& offer, Operation accepted) {
  Operation both = accepted & offer.Operations;
  if ((offer.Suggested == OperationCopy || offer.Suggested == OperationMove) &&
      (both & offer.Suggested) != 0) {
    return offer.Suggested;
  }
  if ((both & OperationCopy) != 0) return OperationCopy;
  if ((both & OperationMove) != 0) return OperationMove;
  return 0;
}

std::optional<Format> Offer::Preferred(std::span<const Format> formats) const {
  return PreferredFormat(Formats, formats);
}

}  // namespace vexo::transfer
