/*
 * Checks how C++ types are described as JSON shapes, and how values of those types are written and
 * read as text. Small records list their fields through JsonFields overloads, and Describe turns
 * each listing into a descriptor that Validate, special and the member checks inspect. WriteText
 * and ReadText are then run on the same records, mostly in pairs, so that names, tags and omitted
 * fields must agree in both directions. The last tests cover input that must be refused and the
 * rule for identifiers.
 */
#include "vexo/internal/tsgen/shape.h"

#include <gtest/gtest.h>

namespace vexo::tsgen {

// Records of the tests, each listing its fields once.
struct Node {
  std::string Name;
  std::vector<Node> Children;
};
// The Tag argument carries no data and only selects the overload for a type. Node contains a list
// of itself, so describing it must end although the type refers back to itself.
inline auto JsonFields(Tag<Node>) {
  return Fields<Node>("Node", Field<&Node::Name>("Name", "name"),
                      Field<&Node::Children>("Children", "children,omitempty"));
}

struct WithFunc {
  int64_t N = 0;
  std::function<void()> Callback;  // unlisted: private, dropped
};
inline auto JsonFields(Tag<WithFunc>) { return Fields<WithFunc>("WithFunc", Field<&WithFunc::N>("N", "n")); }

struct PublicFunc {
  std::function<void()> Callback;
};
// Listing the callback, unlike in WithFunc, makes it part of the JSON shape, so Validate has to
// reject this record.
inline auto JsonFields(Tag<PublicFunc>) {
  return Fields<PublicFunc>("PublicFunc", Field<&PublicFunc::Callback>("Callback"));
}

struct A {
  std::string ID;
};
inline auto JsonFields(Tag<A>) { return Fields<A>("A", Field<&A::ID>("ID", "id")); }
struct B {
  std::string ID;
};
inline auto JsonFields(Tag<B>) { return Fields<B>("B", Field<&B::ID>("ID")); }
struct BTagged {
  std::string ID;
};
// The tag repeats the field's own name, yet it still counts as tagged, which decides the conflict
// in OneTagged.
inline auto JsonFields(Tag<BTagged>) { return Fields<BTagged>("BTagged", Field<&BTagged::ID>("ID", "ID")); }
struct Untagged {
  std::string ID;
};
// An empty tag leaves the field name ID as the JSON name and does not count as tagged.
inline auto JsonFields(Tag<Untagged>) { return Fields<Untagged>("Untagged", Field<&Untagged::ID>("ID", "")); }

// Two embedded records that both give "id" at depth 1, neither tagged: "id" disappears.
struct Both {
  Untagged a;
  struct U2 {
    std::string ID;
  } b;
  std::string Title;
};
inline auto JsonFields(Tag<Both::U2>) { return Fields<Both::U2>("U2", Field<&Both::U2::ID>("ID", "")); }
inline auto JsonFields(Tag<Both>) {
  return Fields<Both>("Both", Embed<&Both::a>("a"), Embed<&Both::b>("b"),
                      Field<&Both::Title>("Title", "title"));
}
// The same with one of them tagged: that one stays.
struct OneTagged {
  Untagged a;
  BTagged b;
};
inline auto JsonFields(Tag<OneTagged>) {
  return Fields<OneTagged>("OneTagged", Embed<&OneTagged::a>("a"), Embed<&OneTagged::b>("b"));
}

// The text methods make Key a JSON string and allow it as a map key. The ordering is there because
// std::map needs it.
struct Key {
  std::string v;
  std::string MarshalText() const { return v; }
  static base::Result<Key> UnmarshalText(std::string_view s) { return Key{std::string(s)}; }
  friend bool operator<(const Key& a, const Key& b) { return a.v < b.v; }
};

struct Options {
  int64_t Count = 0;
  double Scale = 0;
  bool On = false;
  std::string Skip;
  std::optional<std::string> Maybe;
  std::chrono::nanoseconds Wait{};
  std::vector<uint8_t> Bytes;
  std::map<int64_t, std::string> Names;
};
// The tags cover the variants: "string" puts the number in quotes, "omitempty" drops a false bool,
// and "-" keeps the field out of the JSON altogether.
inline auto JsonFields(Tag<Options>) {
  return Fields<Options>("Options", Field<&Options::Count>("Count", "count,string"),
                         Field<&Options::Scale>("Scale", "scale"), Field<&Options::On>("On", "on,omitempty"),
                         Field<&Options::Skip>("Skip", "-"), Field<&Options::Maybe>("Maybe", "maybe"),
                         Field<&Options::Wait>("Wait", "wait"), Field<&Options::Bytes>("Bytes", "bytes"),
                         Field<&Options::Names>("Names", "names"));
}

// Gives an empty string when validation succeeds, so accepted and rejected types can be compared
// in the same way.
std::string fail(const TypeDesc& t) {
  auto r = Validate(t);
  return r ? "" : r.error().Message();
}

TEST(ShapeTest, ValidateRules) {
  EXPECT_EQ(fail(Describe<std::map<bool, int64_t>>()),
            "map key type bool cannot be encoded as JSON");
  EXPECT_EQ(fail(Describe<std::map<Key, int64_t>>()), "");
  // Floating-point keys are accepted, while the bool key above is not.
  EXPECT_EQ(fail(Describe<std::unordered_map<double, std::string>>()), "");
  EXPECT_EQ(fail(Describe<WithFunc>()), "");
  // The message names the field that leads to the bad type; for list elements and optionals, as
  // below, only the type itself is named.
  EXPECT_EQ(fail(Describe<PublicFunc>()),
            "field Callback: type std::function cannot be encoded as JSON");
  EXPECT_EQ(fail(Describe<std::vector<std::complex<double>>>()),
            "type std::complex cannot be encoded as JSON");
  EXPECT_EQ(fail(Describe<std::optional<void*>>()), "type raw pointer cannot be encoded as JSON");
  EXPECT_EQ(fail(Describe<Node>()), "");  // recursive
  // Byte lists and byte arrays are strings because they travel as base64. A list of wider integers
  // has no special form and stays an ordinary list, hence nullopt.
  EXPECT_EQ(special(Describe<std::vector<uint8_t>>()), "string");
  EXPECT_EQ(special(Describe<std::array<std::byte, 4>>()), "string");
  EXPECT_EQ(special(Describe<std::vector<int16_t>>()), std::nullopt);
  EXPECT_EQ(special(Describe<std::chrono::system_clock::time_point>()), "string");
  EXPECT_EQ(special(Describe<std::chrono::milliseconds>()), "number");
  EXPECT_EQ(special(Describe<RawJSON>()), "unknown");
  EXPECT_EQ(special(Describe<Key>()), "string");
  // Checked at compile time: a bare function or pointer is never written, but a list of functions
  // is not in that group.
  static_assert(kNeverWritten<std::function<void()>> && kNeverWritten<int*> &&
                !kNeverWritten<std::vector<std::function<void()>>>);
}

TEST(ShapeTest, StructFieldsFlattenAndDropAmbiguousNames) {
  auto names = [](const TypeDesc& t) {
    std::vector<std::string> out;
    for (const auto& f : t.members) out.push_back(f.name);
    return out;
  };
  EXPECT_EQ(names(Describe<Both>()), std::vector<std::string>{"title"});
  auto kept = Describe<OneTagged>().members;
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "ID");
  EXPECT_TRUE(kept[0].tagged);
  EXPECT_EQ(kept[0].depth, 1);
  // Compares addresses, so Describe has to return the same object each time it is called for a
  // type.
  EXPECT_EQ(kept[0].owner, &Describe<BTagged>());
  OneTagged v;
  v.a.ID = "hidden";
  v.b.ID = "x";
  EXPECT_EQ(*WriteText(v), R"({"ID":"x"})");
  // The "id" member must not reach a.ID: that field lost the name to the tagged one, so it stays
  // empty.
  auto back = *ReadText<OneTagged>(R"({"id":"z","ID":"y"})");
  EXPECT_EQ(back.b.ID, "y");
  EXPECT_EQ(back.a.ID, "");

  // Single quotes let a name contain a space. A lone quote, checked below, has no partner and is
  // kept as the name itself.
  auto tag = parseTag("'my name',omitempty,string");
  EXPECT_EQ(tag.name, "my name");
  EXPECT_TRUE(tag.has("omitempty") && tag.has("string") && !tag.has("embed"));
  EXPECT_EQ(parseTag("'").name, "'");
}

TEST(ShapeTest, WritesAndReadsEveryShape) {
  Options o;
  o.Count = 42;
  o.Scale = 0.5;
  o.Skip = "never";
  o.Wait = std::chrono::milliseconds(3);
  o.Bytes = {0, 1, 2, 255};
  o.Names = {{10, "ten"}, {2, "two"}};
  std::string text = *WriteText(o);
  // Wait is counted in nanoseconds, so 3 ms becomes 3000000. The bytes 0, 1, 2 give AAEC and 255
  // gives /w==. Map keys are ordered as text, which puts "10" before "2" although the std::map
  // holds 2 first. On is false and is omitted, while the empty Maybe has no omitempty and becomes
  // null.
  EXPECT_EQ(text,
            R"({"count":"42","scale":0.5,"maybe":null,"wait":3000000,"bytes":"AAEC/w==",)"
            R"("names":{"10":"ten","2":"two"}})");
  auto back = *ReadText<Options>(text);
  EXPECT_EQ(back.Count, 42);
  EXPECT_EQ(back.Wait, o.Wait);
  EXPECT_EQ(back.Bytes, o.Bytes);
  EXPECT_EQ(back.Names, o.Names);
  EXPECT_EQ(back.Skip, "");

  Node tree{"root", {{"a", {}}, {"b", {{"c", {}}}}}};
  EXPECT_EQ(*WriteText(tree),
            R"({"name":"root","children":[{"name":"a"},{"name":"b","children":[{"name":"c"}]}]})");
  EXPECT_EQ(ReadText<Node>(*WriteText(tree))->Children[1].Children[0].Name, "c");

  // Lists and maps without elements are [] and {}, never null; U+2028 stays escaped.
  EXPECT_EQ(*WriteText(std::vector<int64_t>{}), "[]");
  EXPECT_EQ(*WriteText(std::map<std::string, int64_t>{}), "{}");
  EXPECT_EQ(*WriteText(std::string("a\u2028b<")), R"("a\u2028b<")");
  // JSON has no NaN, so the whole write fails even though the first element is fine.
  EXPECT_FALSE(WriteText(std::vector<double>{1, std::numeric_limits<double>::quiet_NaN()}));

  auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1767058787)) +
           std::chrono::milliseconds(120);
  // The 120 ms appear as .12, without the trailing zero. The next check reads the same instant
  // from an offset of +01:00, where the hour is 02.
  EXPECT_EQ(*WriteText(t), R"("2025-12-30T01:39:47.12Z")");
  EXPECT_EQ(*ReadText<std::chrono::system_clock::time_point>(R"("2025-12-30T02:39:47.12+01:00")"), t);
  // February 30 does not exist. The two dates after it are real but lie outside the range accepted
  // for a time point.
  EXPECT_FALSE(ReadText<std::chrono::system_clock::time_point>(R"("2025-02-30T00:00:00Z")"));
  EXPECT_FALSE(ReadText<std::chrono::system_clock::time_point>(R"("6355-12-30T01:39:47.12Z")"));
  EXPECT_FALSE(ReadText<std::chrono::system_clock::time_point>(R"("0001-01-01T00:00:00Z")"));

  auto raw = *ReadText<RawJSON>(R"( {"a": [1, 2.50, "\u2029"]} )");
  // Whitespace between tokens is removed, but 2.50 keeps its digits and the escape keeps its
  // spelling.
  EXPECT_EQ(raw.Text, R"({"a":[1,2.50,"\u2029"]})");
}

TEST(ShapeTest, StrictReading) {
  struct Case {
    std::string text;
    std::string err;  // empty: reads
  };
  // Repeated names are refused among record members and map keys, but not inside the value of an
  // unknown member, which is skipped. Because count is tagged "string", a bare 1 is refused. A
  // null is accepted even for the plain number scale.
  std::vector<Case> cases = {
      {R"({"count":"1","count":"2"})", R"(json: repeated member "count")"},
      {R"({"names":{"1":"a","1":"b"}})", R"(json: repeated member "1")"},
      {R"({"scale":"x"})", "json: cannot read a string into a number field \"scale\""},
      {R"({"count":1})", "json: cannot read a number into a string field \"count\""},
      {R"({"names":{"x":"a"}})", "names: json: invalid map key \"x\""},
      {R"({"unknown":[1,{"a":1,"a":2}],"scale":1})", ""},
      {R"({"Scale":1})", ""},
      {R"({"scale":null,"maybe":"m"})", ""},
      {R"({"bytes":"!!"})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = ReadText<Options>(c.text);
    if (c.err.empty()) {
      // The bytes case has an empty err but must fail, since "!!" is not base64; it is picked out
      // by its text and its message is not checked.
      if (c.text.find("bytes") != std::string::npos) {
        EXPECT_FALSE(r);
      } else {
        EXPECT_TRUE(r) << r.error().Message();
      }
    } else {
      ASSERT_FALSE(r);
      // Only the part from "json:" on is compared, so a path such as "names: " in front is not
      // checked. Each non-empty err must contain "json:", otherwise substr throws.
      EXPECT_NE(r.error().Message().find(c.err.substr(c.err.find("json:"))), std::string::npos)
          << r.error().Message();
    }
  }
  // An int8_t ends at 127, so 128 is refused rather than wrapped. An integer also refuses 1.0,
  // although its value is whole.
  EXPECT_FALSE(ReadText<int8_t>("128"));
  EXPECT_EQ(*ReadText<int8_t>("-128"), -128);
  EXPECT_FALSE(ReadText<int64_t>("1.0"));
  EXPECT_FALSE(ReadText<uint32_t>("-1"));
  EXPECT_FALSE(ReadText<std::string>("\"a\" x"));
  // The byte 0xff can never occur in UTF-8, so the string is refused.
  EXPECT_FALSE(ReadText<std::string>("\"\xff\""));
}

TEST(ShapeTest, Identifiers) {
  for (std::string_view ok : {"notes", "_x", "$y", "a1"}) EXPECT_TRUE(IsIdentifier(ok)) << ok;
  // The last entry ends in a UTF-8 é, which JavaScript would allow in a name but this check
  // refuses.
  for (std::string_view bad : {"", "1a", "a-b", "a.b", "n\xc3\xa9"}) EXPECT_FALSE(IsIdentifier(bad)) << bad;
}

}  // namespace vexo::tsgen
