#include "vexo/base/string_type.h"

#include <map>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

struct Name : StringType<Name> {
  using StringType::StringType;
};

TEST(StringType, ComparesByBytes) {
  struct Case {
    Name a, b;
    std::strong_ordering want;
  };
  const std::vector<Case> cases = {
      {Name(""), Name(), std::strong_ordering::equal},
      {Name("a"), Name(std::string("a")), std::strong_ordering::equal},
      {Name(), Name("a"), std::strong_ordering::less},
      {Name("ab"), Name("a"), std::strong_ordering::greater},
      {Name("B"), Name("a"), std::strong_ordering::less},
      {Name(std::string_view("x\0y", 3)), Name("x"), std::strong_ordering::greater},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a <=> c.b, c.want) << c.a.str() << " " << c.b.str();
    EXPECT_EQ(c.a == c.b, c.want == std::strong_ordering::equal);
    if (c.a == c.b) {
      EXPECT_EQ(std::hash<Name>()(c.a), std::hash<Name>()(c.b));
    }
  }
  EXPECT_TRUE(Name("").empty());
  EXPECT_EQ(Name().str(), "");
  EXPECT_EQ(fmt::format("<{}>", Name("k")), "<k>");
}

// Copies share one text, which lives as long as any of them, on any thread.
TEST(StringType, CopiesShareTheText) {
  Name a("a rather long name, beyond any inline buffer");
  Name b = a;
  EXPECT_EQ(&a.str(), &b.str());
  Name c("other");
  c = b;
  a = Name("changed");
  EXPECT_EQ(c.str(), "a rather long name, beyond any inline buffer");
  Name moved = std::move(c);
  EXPECT_EQ(moved, b);

  std::vector<Name> copies(1000, b);
  b = Name();
  std::map<Name, int> counted;
  std::thread([&] {
    for (const Name& n : copies) ++counted[n];
    copies.clear();
  }).join();
  EXPECT_EQ(counted.at(moved), 1000);
  EXPECT_EQ(moved.str(), "a rather long name, beyond any inline buffer");
}

// A listed constant's text outlives the constant, as a task still running while the process
// exits reads it after the constants' destructors ran; the empty text too.
TEST(StringType, ListedConstantsOutliveTheirDestructors) {
  // In static storage, as the constants are, where their texts stay in reach.
  alignas(Name) static unsigned char storage[2][sizeof(Name)];
  const char* texts[] = {"listed", ""};
  for (size_t i = 0; i < 2; ++i) {
    const char* text = texts[i];
    auto* constant = new (storage[i]) Name(Listed, text);
    const std::string* seen = &constant->str();
    EXPECT_EQ(*constant, Name(text));
    constant->~Name();
    EXPECT_EQ(*seen, text);  // freed, the sanitizer build reports this read
  }
}

}  // namespace
}  // namespace vexo::base
