#include <gtest/gtest.h>

#include <random>

#include "vexo/internal/regex/oracle_test.h"

namespace vexo::regex {
namespace {

// Random patterns of the supported grammar on random texts give RE2's verdicts, matches and
// group spans.
TEST(RegexDifferential, AgreesWithRE2) {
  std::mt19937 rng(1);
  oracle::Draw d = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  int failures = 0;
  for (int i = 0; i < 1500 && failures < 20; ++i) {
    std::string pattern = oracle::RandomPattern(d);
    for (int k = 0; k < 5; ++k) {
      std::string diff = oracle::CompareWithRE2(pattern, oracle::RandomText(d));
      if (!diff.empty()) {
        ADD_FAILURE() << diff;
        ++failures;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace vexo::regex
