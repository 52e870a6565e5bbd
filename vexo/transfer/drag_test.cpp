/*
 * Checks the bit arithmetic of Allowed and Negotiate and the format choice of Offer::Preferred on
 * literal values, with no drag running.
 */
#include "vexo/transfer/drag.h"

#include <gtest/gtest.h>

namespace vexo::transfer {
namespace {

TEST(DragTest, Allowed) {
  EXPECT_EQ(Allowed(0), OperationCopy);
  EXPECT_EQ(Allowed(3), 3);
  // Bit 4 is no operation: alone it leaves 0 instead of the copy default, and in 6 = 4 + 2 only
  // move survives.
  EXPECT_EQ(Allowed(4), 0);
  EXPECT_EQ(Allowed(6), OperationMove);
}

TEST(DragTest, Negotiate) {
  struct Case {
    Operation offered, suggested, accepted, want;
  };
  const Case cases[] = {
      {3, OperationMove, 3, OperationMove},
      {3, OperationMove, OperationCopy, OperationCopy},
      {OperationCopy, 0, OperationMove, 0},
      {3, 3, 3, OperationCopy},  // a suggestion of both is none
      {3, 0, OperationMove, OperationMove},
      {OperationMove, OperationCopy, 3, OperationMove},
  };
  for (const auto& c : cases) {
    Offer offer{.Formats = {}, .Operations = c.offered, .Suggested = c.suggested};
    EXPECT_EQ(Negotiate(offer, c.accepted), c.want)
        << int(c.offered) << " " << int(c.suggested) << " " << int(c.accepted);
  }
}

TEST(DragTest, OfferPreferred) {
  Offer offer{.Formats = {Format::URIList, Format::Text}};
  // The argument's order decides, not the offer's: FileList is not offered, and Text comes before
  // URIList here.
  EXPECT_EQ(offer.Preferred({Format::FileList, Format::Text, Format::URIList}), Format::Text);
  EXPECT_EQ(offer.Preferred({Format::FileList}), std::nullopt);
}

}  // namespace
}  // namespace vexo::transfer
