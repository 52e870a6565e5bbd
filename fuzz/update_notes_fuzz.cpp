// Parses arbitrary bytes as release notes: the tree must stay within the nesting limit, no link
// may carry a scheme other than http, https or mailto, no two text inlines may stand side by
// side, and the HTML written from it must hold no tag the writer does not make.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vexo/plugins/updater/markdown/markdown.h"

namespace md = vexo::updater::markdown;

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "update_notes_fuzz: %s\n", what);
    std::abort();
  }
}

void checkInlines(const std::vector<md::Inline>& inlines, int depth) {
  check(depth <= 2 * md::kMaxDepth + 2, "inline depth");
  for (size_t i = 0; i < inlines.size(); ++i) {
    const md::Inline& in = inlines[i];
    if (i > 0) check(!(in.Kind == md::InlineKind::Text && inlines[i - 1].Kind == md::InlineKind::Text), "adjacent texts");
    if (in.Kind == md::InlineKind::Link) check(md::SafeURL(in.URL), "unsafe link");
    checkInlines(in.Children, depth + 1);
  }
}

void checkBlocks(const std::vector<md::Block>& blocks, int depth) {
  check(depth <= md::kMaxDepth + 1, "block depth");
  for (const md::Block& b : blocks) {
    checkInlines(b.Inlines, 0);
    for (const auto& item : b.Items) checkBlocks(item, depth + 1);
    checkBlocks(b.Blocks, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto blocks = md::Parse(text);
  checkBlocks(blocks, 0);
  std::string html;
  md::writeBlocks(html, blocks, false);
  // Every "<" the writer emits opens or closes one of its own elements.
  static constexpr std::string_view kTags[] = {"p>", "/p>", "h1>", "/h1>", "h2>", "/h2>", "h3>", "/h3>", "h4>", "/h4>",
                                               "h5>", "/h5>", "h6>", "/h6>", "ul>", "/ul>", "ol>", "/ol>", "li>", "/li>",
                                               "blockquote>", "/blockquote>", "pre>", "/pre>", "code>", "/code>", "em>",
                                               "/em>", "strong>", "/strong>", "a href=\"", "/a>", "br>", "hr>"};
  for (size_t i = html.find('<'); i != std::string::npos; i = html.find('<', i + 1)) {
    std::string_view rest = std::string_view(html).substr(i + 1);
    bool known = false;
    for (auto t : kTags) known = known || rest.starts_with(t);
    check(known, "foreign tag");
  }
  return 0;
}
