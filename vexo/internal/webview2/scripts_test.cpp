/*
 * Checks the generated script text and the reading of DevTools answers, including the parameters
 * for printing to PDF. Parameters are parsed back as JSON and compared by field, so their key
 * order and spacing are free to change. Wrapped scripts are compared as text, since the engine
 * runs exactly that text. Answers are fed in as literal JSON, with successes, page exceptions and
 * malformed input.
 */
#include "vexo/internal/webview2/scripts.h"

#include <gtest/gtest.h>

#include "vexo/base/json.h"
#include "vexo/internal/webview2/printing.h"

namespace vexo::webview2 {
namespace {

TEST(AsyncFunction, Answers) {
  // The body holds quotes and a backslash; getting it back intact after a parse shows that the
  // escaping is right.
  auto p = base::json::Parse(asyncFunctionParams("return \"a\\\"b\";"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Find("expression")->Text(), "(async () => {\nreturn \"a\\\"b\";\n})()");
  EXPECT_TRUE(*p->Find("awaitPromise")->Bool());
  EXPECT_TRUE(*p->Find("returnByValue")->Bool());

  struct Row {
    std::string json;
    std::optional<std::string> text;  // none: an error with err
    std::string err;
  } rows[] = {
      {R"({"result":{"type":"string","value":"hi"}})", "hi", ""},
      {R"({"result":{"type":"object","value":{"a":1}}})", "", ""},
      {R"({"result":{"type":"undefined"}})", "", ""},
      {R"({"result":{},"exceptionDetails":{"text":"Uncaught","exception":{"description":"Error: boom"}}})",
       std::nullopt, "Error: boom"},
      {R"({"result":{},"exceptionDetails":{"text":"Uncaught","exception":{"description":""}}})",
       std::nullopt, "Uncaught"},
      {"not json", std::nullopt, ""},
  };
  // Only a string value gives text: an object or an undefined result succeeds with the empty
  // string. A row without text expects an error.
  for (const auto& r : rows) {
    auto got = asyncFunctionResult(r.json);
    if (r.text) {
      ASSERT_TRUE(got) << r.json;
      EXPECT_EQ(*got, *r.text) << r.json;
    } else {
      ASSERT_FALSE(got) << r.json;
      // An empty err accepts any message, which leaves the parser free to word its own failures.
      if (!r.err.empty()) {
        EXPECT_EQ(got.error().Message(), r.err);
      }
    }
  }
}

TEST(UserScripts, Wrapping) {
  EXPECT_EQ(wrapUserScript({.Source = "x()", .AllFrames = true}), "x()");
  EXPECT_EQ(wrapUserScript({.Source = "x()"}), "if(window===window.top){\nx()\n}");
  std::string end = wrapUserScript({.Source = "x()", .AtDocumentEnd = true, .AllFrames = true});
  EXPECT_TRUE(end.starts_with("if(document.readyState===\"loading\")")) << end;
  EXPECT_EQ(end.find("x()") != end.rfind("x()"), true);  // once deferred, once at once

  // Without schemes, hiding or title-bar script, the list holds the user scripts alone.
  auto all = userScriptSources({{.Source = "a"}, {.Source = "b", .AllFrames = true}}, {});
  EXPECT_EQ(all.size(), 2u);
  auto withOpen = userScriptSources({{.Source = "a"}}, {"vexo", "docs"});
  ASSERT_EQ(withOpen.size(), 2u);
  EXPECT_NE(withOpen[1].find(R"(["vexo","docs"])"), std::string::npos);
  EXPECT_EQ(withOpen[1].find("window===window.top"), std::string::npos);  // all frames
  // The content-hiding script comes after the user scripts and before the rewrite, every frame.
  auto hiding = userScriptSources({{.Source = "a"}}, {"vexo"}, "hide()");
  ASSERT_EQ(hiding.size(), 3u);
  EXPECT_EQ(hiding[1], "hide()");
  EXPECT_NE(hiding[2].find(R"(["vexo"])"), std::string::npos);
  // The title-bar script comes right after the user scripts, in the top frame only.
  auto bar = userScriptSources({{.Source = "a"}}, {}, "hide()", "bar()");
  // No schemes were given, so no rewrite follows: the three are the user script, the title bar and
  // the hiding script.
  ASSERT_EQ(bar.size(), 3u);
  EXPECT_EQ(bar[1], "if(window===window.top){\nbar()\n}");
  // Bare text means no frame guard was put around it.
  EXPECT_EQ(bar[2], "hide()");
}

TEST(PrintToPDF, ParametersAndAnswer) {
  auto params = printToPDFParams(
      {.Landscape = true, .PageWidth = 8.5, .PageHeight = 11, .MarginTop = 0.4, .Background = true});
  ASSERT_TRUE(params);
  auto p = base::json::Parse(*params);
  ASSERT_TRUE(p);
  EXPECT_TRUE(*p->Find("landscape")->Bool());
  EXPECT_TRUE(*p->Find("printBackground")->Bool());
  EXPECT_EQ(*p->Find("paperWidth")->Float64(), 8.5);
  EXPECT_EQ(*p->Find("paperHeight")->Float64(), 11);
  EXPECT_EQ(*p->Find("marginTop")->Float64(), 0.4);
  // The margin was left unset, yet it must be present as 0 for this lookup to work.
  EXPECT_EQ(*p->Find("marginLeft")->Float64(), 0);
  EXPECT_FALSE(*p->Find("preferCSSPageSize")->Bool());

  // The Base64 text decodes to the eight characters "%PDF-1.4".
  auto pdf = pdfResult(R"({"data":"JVBERi0xLjQ="})");
  ASSERT_TRUE(pdf);
  EXPECT_EQ(*pdf, "%PDF-1.4");
  EXPECT_FALSE(pdfResult(R"({"data":"JVBE_i0x"})"));  // the URL-safe alphabet is refused
  // An object without data and a text that is no JSON both end in an error, not in an empty PDF.
  EXPECT_FALSE(pdfResult(R"({})"));
  EXPECT_FALSE(pdfResult("nope"));
}

}  // namespace
}  // namespace vexo::webview2
