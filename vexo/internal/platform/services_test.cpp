/*
 * Pins down flyout placement, the choice of work area, centring, the parsing of authentication
 * challenges and PEM decoding by comparing each result with values worked out by hand or read from
 * test data. The tests share no state and can run in any order. The larger ones loop over a table
 * and stream the case's name or input into the failure message, so a failing row can be told from
 * its neighbours.
 */
#include "vexo/internal/platform/services.h"

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"

namespace vexo::platform {
namespace {

// Side picks the axis along which the two rectangles touch: the anchor's left edge (-1) meets the
// flyout's right edge (1). Align::End gives both 1 on the other axis. The gap pushes away from the
// anchor, hence -6 rather than 6.
TEST(FlyoutTest, Gravities) {
  Flyout f{.Side = Side::Left, .Align = Align::End, .Gap = 6};
  auto g = f.Gravities();
  EXPECT_EQ(g.Anchor, (Gravity{-1, 1}));
  EXPECT_EQ(g.Flyout, (Gravity{1, 1}));
  EXPECT_EQ(g.DX, -6);
  EXPECT_EQ(g.DY, 0);
}

TEST(FlyoutTest, Place) {
  struct Case {
    const char* name;
    Flyout flyout;
    Rect anchor;
    Size size;
    Rect work;
    // The two flags report a flip, horizontal first, then vertical.
    FlyoutPlacement want;
  };
  const Rect work{0, 0, 1000, 1000};
  // Expected positions follow from side, gap and size. Centred: 100 + 40/2 - 300/2 = -30, which
  // slides to 0. Flipping up: 900 + 60 + 4 + 200 passes 1000, so the top becomes 900 - 4 - 200 =
  // 696. Flipping left: 900 - 2 - 200 = 698. With room on neither side the flyout keeps its side,
  // slides into the area and reports no flip.
  const Case cases[] = {
      {"centred below, slides to the area's start",
       {.Side = Side::Below, .Align = Align::Center},
       {100, 10, 40, 20},
       {300, 100},
       work,
       {{0, 30, 300, 100}, false, false}},
      {"below without room flips above",
       {.Side = Side::Below, .Align = Align::Start, .Gap = 4},
       {500, 900, 60, 60},
       {100, 200},
       work,
       {{500, 696, 100, 200}, false, true}},
      {"wider than the area shrinks to it",
       {.Side = Side::Below},
       {10, 10, 10, 10},
       {1500, 50},
       work,
       {{0, 20, 1000, 50}, false, false}},
      {"right without room flips left",
       {.Side = Side::Right, .Align = Align::Start, .Gap = 2},
       {900, 100, 50, 20},
       {200, 80},
       work,
       {{698, 100, 200, 80}, true, false}},
      {"above at the top without room either way slides down",
       {.Side = Side::Above},
       {0, 20, 10, 990},
       {100, 100},
       work,
       {{0, 0, 100, 100}, false, false}},
      {"an empty size becomes one unit",
       {.Side = Side::Below},
       {10, 10, 10, 10},
       {0, -5},
       work,
       {{10, 20, 1, 1}, false, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.flyout.Place(c.anchor, c.size, c.work), c.want) << c.name;
  }
}

TEST(WorkAreaTest, WorkAreaFor) {
  std::vector<Display> displays = {
      {.ID = 1, .Bounds = {0, 0, 1920, 1080}, .WorkArea = {0, 0, 1920, 1040}},
      {.ID = 2, .Bounds = {1920, 0, 1280, 1024}, .WorkArea = {1920, 0, 1280, 984}},
  };
  // The rectangle is matched against the displays, but the answer is the work area, here 40 units
  // shorter than the bounds.
  EXPECT_EQ(WorkAreaFor({100, 100, 200, 200}, displays), displays[0].WorkArea);
  // Mostly on the second screen.
  EXPECT_EQ(WorkAreaFor({1800, 100, 400, 200}, displays), displays[1].WorkArea);
  // On no screen: the nearest one.
  EXPECT_EQ(WorkAreaFor({5000, 200, 100, 100}, displays), displays[1].WorkArea);
  EXPECT_EQ(WorkAreaFor({-900, -900, 100, 100}, displays), displays[0].WorkArea);
  // A tie of overlaps goes to the first.
  EXPECT_EQ(WorkAreaFor({1820, 0, 200, 100}, displays), displays[0].WorkArea);
  // Without displays the result is an empty rectangle, which callers must expect.
  EXPECT_EQ(WorkAreaFor({0, 0, 10, 10}, {}), Rect{});
}

TEST(WorkAreaTest, Centered) {
  // Odd remainders round down: (101 - 50) / 2 gives 25 and (51 - 20) / 2 gives 15.
  EXPECT_EQ(Centered({0, 0, 101, 51}, {50, 20}), (Rect{25, 15, 50, 20}));
  // A size wider than the area is cut to it, 300 to 100, while the height still centres: 10 + (100
  // - 40) / 2 = 40.
  EXPECT_EQ(Centered({10, 10, 100, 100}, {300, 40}), (Rect{10, 40, 100, 40}));
}

TEST(AuthChallengeTest, Parse) {
  struct Case {
    const char* value;
    AuthChallenge want;
  };
  // The scheme comes back in lower case and the parameter name matches in any case. An unquoted
  // value ends at a space, a quoted one drops its backslashes, and the first realm wins.
  const Case cases[] = {
      {"Basic realm=\"Intranet\", charset=\"UTF-8\"", {"basic", "Intranet"}},
      {"Digest nonce=abc, Realm=x y", {"digest", "x"}},
      {"Negotiate", {"negotiate", ""}},
      {"  NTLM  ", {"ntlm", ""}},
      {"Basic realm=\"say \\\"hi\\\"\"", {"basic", "say \"hi\""}},
      {"Bearer error=\"invalid\", realm=\"api\", realm=\"second\"", {"bearer", "api"}},
      {"Basic realm=\"unterminated", {"basic", "unterminated"}},
      {"Basic,realm=a", {"basic", "a"}},
      {"Basic token", {"basic", ""}},
      {"", {"", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseAuthChallenge(c.value), c.want) << c.value;
  }
}

// PEM certificates as the engine reports them, against openssl's DER output
// (tools/gen-pem-testdata.sh).
TEST(PEMTest, CertificatesDecodeAsOpenSSLWritesThem) {
  for (std::string key : {"rsa", "ec"}) {
    SCOPED_TRACE(key);
    auto pem = base::ReadFile(base::SourcePath("vexo/internal/platform/testdata/pem/" + key + ".pem"));
    auto der = base::ReadFile(base::SourcePath("vexo/internal/platform/testdata/pem/" + key + ".der"));
    // Stops the test here, as the lines below dereference both results.
    ASSERT_TRUE(pem && der);
    EXPECT_EQ(pemCertificate(*pem), *der);
    // Windows line ends, tabs and a preamble change nothing.
    std::string crlf = "subject=CN\r\n";
    // Puts a tab and a carriage return before each newline, so every line of the file gains
    // trailing white space.
    for (char c : *pem) {
      if (c == '\n') crlf += "\t\r";
      crlf += c;
    }
    EXPECT_EQ(pemCertificate(crlf), *der);
  }
  // Each input breaks one thing: no text, no end marker, characters outside base64, another label,
  // and a body whose length is not a multiple of four.
  for (std::string bad : {"", "-----BEGIN CERTIFICATE-----\nAAAA",
                          "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----",
                          "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----",
                          "-----BEGIN CERTIFICATE-----\nAAA\n-----END CERTIFICATE-----"}) {
    EXPECT_EQ(pemCertificate(bad), "") << bad;
  }
}

}  // namespace
}  // namespace vexo::platform
