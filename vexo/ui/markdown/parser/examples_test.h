// The CommonMark and GFM examples (testdata/commonmark.json, testdata/gfm.json, committed by
// tools/commonmark-examples), for the tests that run every example.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"

namespace vexo::ui::markdown::parser::testing {

// Each example owns its strings, so it outlives the JSON text it was read from. The number and
// section serve to name it in a failure message.
struct Example {
  int64_t number = 0;
  std::string section, markdown, html;
};

// A file that cannot be read records a test failure and gives an empty list, so a caller should
// check the size before it trusts a loop over the examples.
inline std::vector<Example> loadExamples(const std::string& name) {
  auto text = base::ReadFile(base::SourcePath("vexo/ui/markdown/parser/testdata/" + name));
  EXPECT_TRUE(text.has_value()) << name;
  if (!text) return {};
  auto doc = base::json::Parse(*text);
  EXPECT_TRUE(doc.has_value());
  std::vector<Example> out;
  for (const auto& v : doc->Find("examples")->Elements()) {
    Example e;
    e.number = *v.Find("number")->Int64();
    e.section = std::string(*v.Find("section")->String());
    e.markdown = std::string(*v.Find("markdown")->String());
    e.html = std::string(*v.Find("html")->String());
    out.push_back(std::move(e));
  }
  return out;
}

// Every example of both files, loaded once.
inline const std::vector<Example>& allExamples() {
  // Built on first use and shared by later callers, hence the const reference. The CommonMark
  // examples come first, and numbers are kept as each file gives them.
  static const std::vector<Example> all = [] {
    std::vector<Example> out = loadExamples("commonmark.json");
    for (Example& e : loadExamples("gfm.json")) out.push_back(std::move(e));
    return out;
  }();
  return all;
}

}  // namespace vexo::ui::markdown::parser::testing
