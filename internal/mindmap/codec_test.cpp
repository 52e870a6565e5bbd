// The encodings inside the outline's annotations: URL-safe Base64 without padding against
// coreutils' answers (testdata/base64url.tsv, written by tools/mindmap-base64url.sh), and the
// numbers of the handwriting JSON against std::to_chars at their widths.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "internal/mindmap/internal.h"
#include "internal/mindmap/topic.h"
#include "vexo/base/base64.h"
#include "vexo/base/source_path.h"

namespace plenith::mindmap {
namespace {

std::string fromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

TEST(Codecs, Base64URLAgreesWithCoreutils) {
  std::ifstream in(vexo::base::SourcePath("internal/mindmap/testdata/base64url.tsv"));
  ASSERT_TRUE(in) << "run from the source tree or set VEXO_SOURCE_DIR";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.starts_with('#')) continue;
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string bytes = fromHex(line.substr(0, tab)), enc = line.substr(tab + 1);
    EXPECT_EQ(vexo::base::Base64RawURLEncode(bytes), enc);
    auto back = vexo::base::Base64RawURLDecode(enc);
    ASSERT_TRUE(back) << enc;
    EXPECT_EQ(*back, bytes);
    // The outline reader takes the same text from a text64 annotation.
    if (!enc.empty()) {
      EXPECT_EQ(Parse("- x <!-- text64:" + enc + " -->")->Text, bytes) << enc;
    }
    ++rows;
  }
  EXPECT_GE(rows, 10);
}

// The JSON form: shortest at the width, exponent only below 1e-6 and from 1e21 on.
template <typename F>
std::string expected(F v) {
  char buf[64];
  F a = std::abs(v);
  bool exp = a != 0 && (a < F(1e-6) || a >= F(1e21));
  auto r = std::to_chars(buf, buf + sizeof buf, v, exp ? std::chars_format::scientific
                                                       : std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (size_t e = s.find("e-0"); e != std::string::npos) s.erase(e + 2, 1);
  return s;
}

TEST(Codecs, HandwritingNumbersAreShortestAtTheirWidth) {
  const float floats[] = {0.1f, 1e-7f, 1e-6f, 123456.79f, 3.4028235e38f, 1.1754944e-38f,
                          16777216.f, -2.5f, 1e21f, 0.3f};
  const double doubles[] = {0.1, 1e-7, 1e21, 1e20, 123456789.123, 5e-324, 1.7976931348623157e308,
                            -0.000001, 2.5, 1.0 / 3};
  for (size_t i = 0; i < std::size(floats); ++i) {
    Topic t;
    t.Type = "handwriting";
    t.Strokes.push_back({{floats[i]}, doubles[i], "", {}, {}});
    std::string json = *detail::inkJSON(t);
    std::string want = R"("points":[)" + expected(floats[i]) + R"(],"width":)" +
                       expected(doubles[i]) + "}";
    EXPECT_NE(json.find(want), std::string::npos) << json << " lacks " << want;
    // And the reader takes the same values back.
    auto back = Parse(Parse("- r")->Markdown() + "\n  - <!-- ink64:" +
                      vexo::base::Base64RawURLEncode(json) + " -->");
    ASSERT_EQ(back->Children.size(), 1u);
    EXPECT_EQ(back->Children[0]->Strokes, t.Strokes);
  }
}

}  // namespace
}  // namespace plenith::mindmap
