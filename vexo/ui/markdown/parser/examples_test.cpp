// The CommonMark examples and the GFM extension examples, committed as JSON by
// tools/commonmark-examples. Every CommonMark example must pass with no extension bits.
#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"
#include "vexo/ui/markdown/parser/document.h"

namespace vexo::ui::markdown::parser {
namespace {

struct Example {
  int64_t number = 0;
  std::string section, markdown, html;
};

std::vector<Example> loadExamples(const std::string& name) {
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

std::string render(std::string_view markdown, Extensions ext) {
  auto d = Document::New(ext);
  d->Set(markdown);
  return d->HTML();
}

TEST(CommonMarkTest, EveryExamplePasses) {
  const auto examples = loadExamples("commonmark.json");
  ASSERT_EQ(examples.size(), 652u);
  int passed = 0;
  for (const Example& e : examples) {
    const std::string got = render(e.markdown, 0);
    if (got == e.html) passed++;
    else ADD_FAILURE() << "example " << e.number << " (" << e.section << ")\n--- markdown\n" << e.markdown
                       << "--- want\n" << e.html << "--- got\n" << got;
  }
  std::printf("commonmark: %d of %zu examples pass\n", passed, examples.size());
}

}  // namespace
}  // namespace vexo::ui::markdown::parser
