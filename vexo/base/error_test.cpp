/*
 * Checks that wrapped errors keep their cause and detail reachable, that TRY hands a failure up or
 * yields the value, that errors format as their message, and that fatal() can be intercepted,
 * using small integer helpers that fail on odd input.
 */
#include "vexo/base/error.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

const Error ErrSentinel = NewError("test: sentinel");

Result<int> half(int v) {
  if (v % 2 != 0) return Fail(Errorf("test: {} is odd", v));
  return v / 2;
}

Result<int> quarter(int v) {
  int h = TRY(half(v));
  // quarter(12) goes from 12 to 6 to 3; quarter(6) gets 3 from the first call and fails in the
  // second, so its error names 3, not 6.
  return TRY(half(h));
}

Result<> checkEven(int v) {
  TRY(half(v));
  return {};
}

struct EvalDetail : ErrorDetail {
  std::string exception;
};

TEST(Error, WrapKeepsCauseForIs) {
  Error wrapped = Wrap(ErrSentinel, "reading {}", "a.txt");
  EXPECT_EQ(wrapped.Message(), "reading a.txt: test: sentinel");
  EXPECT_TRUE(Is(wrapped, ErrSentinel));
  Error twice = Wrap(wrapped, "plenith");
  EXPECT_EQ(twice.Message(), "plenith: reading a.txt: test: sentinel");
  EXPECT_TRUE(Is(twice, ErrSentinel));
  // The same text is not the same error.
  EXPECT_FALSE(Is(NewError("test: sentinel"), ErrSentinel));
  // The order of arguments matters: the wrapper's chain leads to the sentinel, the sentinel's does
  // not lead to the wrapper.
  EXPECT_FALSE(Is(ErrSentinel, wrapped));
}

TEST(Error, TryPropagatesAndYields) {
  EXPECT_EQ(quarter(12).value(), 3);
  auto odd = quarter(6);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().Message(), "test: 3 is odd");
  EXPECT_TRUE(checkEven(4).has_value());
  EXPECT_FALSE(checkEven(5).has_value());
}

TEST(Error, DetailFoundThroughChain) {
  auto detail = std::make_shared<EvalDetail>();
  detail->exception = "boom";
  Error base = WithDetail("vexo: eval failed", detail);
  Error outer = Wrap(base, "running script");
  const EvalDetail* d = As<EvalDetail>(outer);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->exception, "boom");
  EXPECT_EQ(As<EvalDetail>(ErrSentinel), nullptr);
}

TEST(Error, FormatsAsMessage) {
  EXPECT_EQ(fmt::format("[{}]", Wrap(ErrSentinel, "x")), "[x: test: sentinel]");
}

TEST(Fatal, InterceptedInTests) {
  auto msg = CatchFatal([] { fatal("ui: element created outside of a view function"); });
  ASSERT_TRUE(msg);
  EXPECT_EQ(*msg, "ui: element created outside of a view function");
  // A callback that returns normally yields no message.
  EXPECT_FALSE(CatchFatal([] {}));
}

}  // namespace
}  // namespace vexo::base
