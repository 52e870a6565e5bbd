// The element tree of an SVG file and its style sheets: a small XML reader that keeps element
// names without namespace, attributes and the text of style elements, and the cascade that
// gives every element its ordered list of declarations.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::svg::detail {

struct decl {
  std::string name;
  std::string value;
};

struct elem {
  std::string name;
  std::map<std::string, std::string, std::less<>> attrs;
  std::vector<std::unique_ptr<elem>> kids;
  elem* parent = nullptr;
  std::string text;
  // The element's own declarations (attributes and style attribute) own their text; props
  // point into them and into the rules, in increasing precedence.
  std::vector<decl> own;
  std::vector<const decl*> props;
  // On the root: the rule declarations that props of the tree point into.
  std::vector<std::shared_ptr<const std::vector<decl>>> sheets;

  // The attribute's value, or empty.
  std::string_view attr(std::string_view key) const;
  bool has(std::string_view key) const { return attrs.find(key) != attrs.end(); }
};

struct selector {
  std::string tag;
  std::string id;
  std::vector<std::string> classes;
  int64_t spec = 0;
  bool match(const elem& e) const;
};

struct rule {
  selector sel;
  std::shared_ptr<const std::vector<decl>> decls;
};

// The tree's root, with every element's props set, or "svg: ..." errors.
base::Result<std::unique_ptr<elem>> parseXML(std::string_view data);

// The bounds that keep a hostile file small.
inline constexpr int64_t kMaxElements = 0x40000;
inline constexpr int64_t kMaxOpen = 256;
inline constexpr size_t kMaxRules = 4096;
// Rule checks and declarations applied over the whole cascade.
inline constexpr int64_t kCascadeWork = 1 << 23;
// Declarations kept per element: the ones of highest precedence.
inline constexpr size_t kMaxProps = 64;

void cascade(elem& root);
std::vector<rule> parseCSS(std::string_view text);
std::string stripComments(std::string_view text);
bool parseSelector(std::string_view text, selector& out);
std::vector<decl> parseDecls(std::string_view text);

// The XML tokenizer's events.
struct xmlAttr {
  std::string prefix, local, value;
};
struct xmlToken {
  enum Kind { Start, End, Text, Eof } kind = Eof;
  std::string prefix, local;
  std::vector<xmlAttr> attrs;
  bool selfClosing = false;
  std::string text;
};

// A small XML tokenizer: lenient where SVG files in the wild need it (unquoted attribute
// values, attributes without values, unknown entities kept as text, unmatched end tags),
// strict about everything else; documents declared as Latin-1 are converted to UTF-8.
class xmlReader {
 public:
  explicit xmlReader(std::string_view data);
  base::Result<xmlToken> next();

 private:
  base::Result<std::string> decode(std::string_view raw);
  std::string converted_;
  std::string_view s_;
  size_t pos_ = 0;
  bool started_ = false;
  std::vector<bool> selfClose_;
  bool pendingEnd_ = false;
  std::string pendingPrefix_, pendingLocal_;
};

}  // namespace vexo::svg::detail
