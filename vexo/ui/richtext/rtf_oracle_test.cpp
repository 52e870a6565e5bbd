// The RTF reader against unrtf's text over RTF that pandoc writes (fixtures made by
// tools/rtf-oracle/make_fixtures.sh). unrtf prints a field's target where the reader keeps its
// result, "?" for \u escapes and list numbers as text, so the words are compared: every word of
// unrtf's that is no link target, list number or "?" stand-in is read, in order, and every word
// read outside links (a word, not punctuation alone) is one of unrtf's, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/ui/richtext/rtf.h"

namespace vexo::ui::richtext {
namespace {

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool ascii(const std::string& w) {
  for (char c : w) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '?') return false;
  }
  return true;
}

// Whether `part` occurs in `whole` in order.
bool subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t i = 0;
  for (const std::string& w : whole) {
    if (i < part.size() && w == part[i]) i++;
  }
  return i == part.size();
}

TEST(RTFOracle, WordsMatchUnrtf) {
  for (std::string name : {"sample", "lists"}) {
    auto rtf = base::ReadFile(base::SourcePath("vexo/ui/richtext/testdata/" + name + ".rtf"));
    auto txt = base::ReadFile(base::SourcePath("vexo/ui/richtext/testdata/" + name + ".unrtf.txt"));
    ASSERT_TRUE(rtf && txt) << name;
    Text t = ParseRTF(*rtf);
    std::vector<std::string> theirs, ours, oursPlain;
    static const std::regex number("^[0-9]+\\.$");
    for (const std::string& w : split(*txt)) {
      if (w.front() == '"' || std::regex_match(w, number) || !ascii(w)) continue;
      theirs.push_back(w);
    }
    ours = split(t.String());
    std::string plain;
    t.Paragraphs([&](int64_t, const Paragraph& p) {
      for (const auto& r : p.Runs) plain += r.Attributes.Link.empty() ? r.Text : " ";
      plain += "\n";
      return true;
    });
    for (const std::string& w : split(plain)) {
      bool word = std::any_of(w.begin(), w.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
      if (ascii(w) && word) oursPlain.push_back(w);
    }
    std::vector<std::string> theirsAll = split(*txt);
    EXPECT_TRUE(subsequence(theirs, ours)) << name << ":\n" << t.String();
    EXPECT_TRUE(subsequence(oursPlain, theirsAll)) << name << ":\n" << t.String();
  }
}

TEST(RTFOracle, PandocStructure) {
  auto rtf = base::ReadFile(base::SourcePath("vexo/ui/richtext/testdata/sample.rtf"));
  ASSERT_TRUE(rtf);
  Text t = ParseRTF(*rtf);
  EXPECT_EQ(t.String(),
            "Title\nSome emph and strong text with a link and caf\xC3\xA9 \xE2\x82\xAC.\n\xE2\x80\xA2\tone\n"
            "\xE2\x80\xA2\ttwo\n1.\tfirst\n2.\tsecond\nquoted\ncode line");
  EXPECT_EQ(t.AttributesAt(0).Weight, 700);
  int64_t link = static_cast<int64_t>(std::string("Title\nSome emph and strong text with a ").size());
  EXPECT_EQ(t.AttributesAt(link).Link, "http://e.com/");
  EXPECT_TRUE(t.AttributesAt(link).Underline);
}

}  // namespace
}  // namespace vexo::ui::richtext
