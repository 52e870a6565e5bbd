// The built-in catalogs against the code that uses them: every text the code asks for is in
// every file, translations take the same values as their source, and the replacements of
// toolkit texts are messages the toolkit can format, as an independent parser reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "internal/locale/internal.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"
#include "vexo/base/utf8.h"
#include "vexo/i18n/message.h"
#include "vexo/internal/l10n/catalog.h"

namespace plenith::locale {
namespace {

namespace fs = std::filesystem;
using catalog = std::map<std::string, std::string>;  // key to text, "@@locale" included

// Problems are recorded without stopping the test: bytes that are not a JSON object give an empty
// catalog, and a member that is not a string is left out. If a key comes twice, emplace keeps the
// first text.
catalog parseFile(std::string_view bytes) {
  auto doc = vexo::base::json::Parse(bytes);
  EXPECT_TRUE(doc && doc->IsObject());
  catalog out;
  if (!doc || !doc->IsObject()) return out;
  for (const auto& m : doc->Members()) {
    EXPECT_TRUE(m.value.IsString()) << m.key;
    if (m.value.IsString()) out.emplace(m.key, m.value.Text());
  }
  return out;
}

// The embedded files by tag.
std::map<std::string, catalog> catalogs() {
  std::map<std::string, catalog> out;
  for (size_t i = 0; i < detail::kCatalogFilesCount; ++i) {
    auto [name, bytes] = detail::kCatalogFiles[i];
    // Dropping the last five characters, ".json", makes "en.json" the tag "en", which a test below
    // compares with the file's own "@@locale" text.
    out.emplace(name.substr(0, name.size() - 5), parseFile(bytes));
  }
  return out;
}

// The literal texts that the code hands to tr, trf and Text as their text argument, or marks
// with trNoop to be translated later.
std::set<std::string> usedTexts(const std::string& source) {
  // The character before the name must not be part of a word, a dot or the end of an arrow, so
  // other.tr( and attr( are passed over while locale::trNoop( is found. tr, trf and trNoop may
  // take one plain argument before the literal, such as c; one with parentheses, as in tr(f(),
  // "x"), does not match. Text needs the literal first.
  static const std::regex call(
      R"re((?:^|[^\w.>])(?:(?:tr|trf|trNoop)\s*\(\s*(?:[\w.:>*&-]+\s*,\s*)?|Text\s*\(\s*)"((?:[^"\\\n]|\\.)*)")re");
  // Literals written one after another are one text.
  static const std::regex more(R"re(^\s*"((?:[^"\\\n]|\\.)*)")re");
  std::set<std::string> out;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), call);
       it != std::sregex_iterator(); ++it) {
    std::string literal = (*it)[1], text;
    std::smatch next;
    // Each search starts where the last literal ended, and match_continuous ties it to that spot:
    // "a " "b" joins to "a b", but a literal after a comma is left alone.
    for (auto from = (*it)[0].second;
         std::regex_search(from, source.end(), next, more, std::regex_constants::match_continuous);
         from = next[0].second) {
      literal += next[1];
    }
    for (size_t i = 0; i < literal.size(); ++i) {
      if (literal[i] != '\\') {
        text += literal[i];
        continue;
      }
      // The pattern lets a backslash through only with a character after it, so ++i stays inside
      // the literal.
      char e = literal[++i];
      if (e == 'n') text += '\n';
      else if (e == 't') text += '\t';
      else if (e == '"' || e == '\\' || e == '\'') text += e;
      else ADD_FAILURE() << "write the text without the escape \\" << e << ": " << literal;
    }
    out.insert(text);
  }
  return out;
}

TEST(Catalogs, UsedTextsAreFoundInTheSourceOfACall) {
  std::string fixture = R"(
    ui::Text(c, "not a key");
    row.Label(tr(c, "Settings")).Tooltip(trf(ctx, "%[1]s · %[2]d files", name, n));
    log(trf("Pen \"%s\"\n", pen)); auto t = locale::Text("Vellumor");
    Text(c, tr(c, "Two literals "
                  "are one text."));
    other.tr("member"); Textf(c, "no"); attr("not either");
    settingsRow(c, locale::trNoop("Colour"), [&] { menu(c, {{"a4", trNoop("Letter")}}); });
  )";
  EXPECT_EQ(usedTexts(fixture),
            (std::set<std::string>{"Settings", "%[1]s · %[2]d files", "Pen \"%s\"\n", "Vellumor",
                                   "Two literals are one text.", "Colour", "Letter"}));
}

TEST(Catalogs, EveryTextTheCodeUsesIsInEveryFile) {
  fs::path root = vexo::base::SourcePath("");
  ASSERT_TRUE(fs::exists(root / "internal")) << "run from the source tree or set VEXO_SOURCE_DIR";
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root / "internal")) files.push_back(e.path());
  for (const auto& e : fs::directory_iterator(root)) files.push_back(e.path());
  std::map<std::string, std::string> used;  // text to the first file that uses it
  for (const fs::path& p : files) {
    std::string name = p.filename().string();
    // Headers directly in the root do not count, though .cpp files there do.
    bool code = p.extension() == ".cpp" || (p.extension() == ".h" && p.parent_path() != root);
    // Tests are skipped because their fixtures would demand entries for texts such as "Two
    // literals are one text."
    if (!fs::is_regular_file(p) || !code || name.ends_with("_test.cpp")) continue;
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    for (const std::string& t : usedTexts(ss.str())) used.emplace(t, p.string());
  }
  auto all = catalogs();
  for (const auto& [tag, texts] : all) {
    for (const auto& [text, where] : used) {
      EXPECT_TRUE(texts.contains(text)) << tag << ".json lacks \"" << text << "\" used in " << where;
    }
  }
}

TEST(Catalogs, FilesAgreeOnTheirKeysAndHoldReadableTexts) {
  auto all = catalogs();
  // Adding or removing a catalog means changing this count.
  ASSERT_EQ(all.size(), 9u);
  const catalog& en = all.at("en");
  for (const auto& [tag, texts] : all) {
    EXPECT_EQ(texts.at("@@locale"), tag);
    // Together with the reverse check in the next loop, this makes the key set of each file equal
    // to that of en, metadata keys included.
    for (const auto& [key, text] : en) EXPECT_TRUE(texts.contains(key)) << tag << " lacks " << key;
    for (const auto& [key, text] : texts) {
      EXPECT_TRUE(en.contains(key)) << tag << " has " << key << ", which en lacks";
      EXPECT_FALSE(text.empty()) << tag << " " << key;
      EXPECT_TRUE(vexo::base::ValidUTF8(text)) << tag << " " << key;
      // The catalog keeps only what reads as a message: any other text would be dropped and
      // shown untranslated.
      auto m = vexo::i18n::parseMessage(text);
      EXPECT_TRUE(m.has_value()) << tag << " " << key << ": " << (m ? "" : m.error().Message());
    }
  }
}

// The values a format takes: the verbs used on each position, and the other pieces ("%%",
// malformed verbs) in a bag of their own.
struct verbs {
  // Keyed by zero-based value index, so the order within the text does not matter. The multiset
  // counts repeats: "%[1]s %[1]s" puts two verbs on value 0, "%s %s" one each on values 0 and 1.
  std::map<int64_t, std::multiset<std::string>> byValue;
  std::multiset<std::string> other;
  bool operator==(const verbs&) const = default;
};

// Uses the same scanner as Fill, so positions and malformed verbs are read by the same rules.
// "%[2]d files in %[1]s" gives s on value 0 and d on value 1, just like "%s · %d files".
verbs verbsOf(std::string_view format) {
  verbs out;
  detail::scanner s(format);
  detail::piece p;
  while (s.next(p)) {
    using K = detail::piece::Kind;
    if (p.kind == K::Percent) out.other.insert("%%");
    if (p.kind == K::NoVerb) out.other.insert("%!(NOVERB)");
    if (p.kind != K::Verb) continue;
    std::string verb(p.text);
    // The precision becomes part of the verb, "%.1f" being stored as ".1f", so a translation that
    // rounds differently from its source is caught.
    if (p.precision >= 0) verb = "." + std::to_string(p.precision) + verb;
    if (p.arg < 0 || p.badPrecision) out.other.insert("bad %" + verb);
    else out.byValue[p.arg].insert(verb);
  }
  return out;
}

// Positions are printed one-based, as formats write them: "%s · %d files" shows as " [1]s [2]d".
std::string show(const verbs& v) {
  std::string out;
  for (const auto& [arg, set] : v.byValue) {
    for (const std::string& s : set) out += " [" + std::to_string(arg + 1) + "]" + s;
  }
  for (const std::string& s : v.other) out += " " + s;
  return out;
}

TEST(Catalogs, TranslationsTakeTheValuesOfTheirSource) {
  EXPECT_EQ(verbsOf("%[2]d files in %[1]s"), verbsOf("%s · %d files"));
  EXPECT_NE(verbsOf("%[1]d files in %[2]s"), verbsOf("%s · %d files"));
  EXPECT_NE(verbsOf("%.0f%%"), verbsOf("%.1f%%"));
  EXPECT_NE(verbsOf("%d%%"), verbsOf("%d"));
  EXPECT_NE(verbsOf("%s"), verbsOf("%s %s"));
  for (const auto& [tag, texts] : catalogs()) {
    for (const auto& [key, text] : texts) {
      // Metadata keys have no source text, and the "vexo." ones hold toolkit messages with named
      // arguments instead of verbs. For the rest, the key is itself the source text.
      if (key.starts_with("@") || key.starts_with("vexo.")) continue;
      verbs want = verbsOf(key), got = verbsOf(text);
      EXPECT_EQ(got, want) << tag << " \"" << key << "\": source" << show(want) << ", translation"
                           << show(got);
    }
  }
}

// What the independent parser made of one text: whether it accepted it, and the argument names in
// the form joined() gives.
struct OracleCase {
  std::string_view text;
  bool accepted;
  std::string_view args;
};

const OracleCase kOracle[] = {
#include "internal/locale/messageformat_oracle.inc"
};

// Sorting makes the lists comparable whatever order the arguments come in: {"n", "a"} gives "a,n",
// and no names give an empty string.
std::string joined(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

TEST(Catalogs, ToolkitReplacementsAreMessagesOfTheToolkitsKeys) {
  std::map<std::string, std::string> toolkit;  // key to argument names
  for (size_t i = 0; i < vexo::l10n::kEmbeddedFileCount; ++i) {
    if (vexo::l10n::kEmbeddedFiles[i].name != "messages/en.json") continue;
    for (const auto& [key, text] : parseFile(vexo::l10n::kEmbeddedFiles[i].data)) {
      std::vector<std::string> names;
      // A text that does not parse is stored with no arguments, so a replacement that takes one
      // fails below.
      if (auto m = vexo::i18n::parseMessage(text)) {
        for (const auto& a : m->Args()) names.push_back(a.Name);
      }
      toolkit.emplace(key, joined(names));
    }
  }
  // Without this check, a missing messages/en.json could go unnoticed if no catalog had a "vexo."
  // key.
  ASSERT_FALSE(toolkit.empty());
  std::map<std::string_view, const OracleCase*> oracle;
  for (const OracleCase& c : kOracle) oracle.emplace(c.text, &c);
  for (const auto& [tag, texts] : catalogs()) {
    for (const auto& [key, text] : texts) {
      if (!key.starts_with("vexo.")) continue;
      auto source = toolkit.find(key.substr(5));
      ASSERT_NE(source, toolkit.end()) << tag << ": the toolkit has no text " << key.substr(5);
      auto m = vexo::i18n::parseMessage(text);
      // ASSERT rather than EXPECT, as m is dereferenced next. A failure ends the whole test, not
      // just this key.
      ASSERT_TRUE(m.has_value()) << tag << " " << key;
      std::vector<std::string> names;
      for (const auto& a : m->Args()) names.push_back(a.Name);
      // The toolkit passes its source's arguments: any other would show as missing.
      for (const std::string& n : names) {
        // The commas around both sides make whole names match: "n" is not found in ",count," but
        // is in ",count,n,". A replacement may leave arguments out, since nothing checks the other
        // direction.
        EXPECT_NE(("," + source->second + ",").find("," + n + ","), std::string::npos)
            << tag << " " << key << " takes {" << n << "}, which the toolkit never passes";
      }
      auto o = oracle.find(text);
      ASSERT_NE(o, oracle.end())
          << tag << " " << key << ": run tools/messageformat-oracle (npm ci && npm run generate)";
      EXPECT_TRUE(o->second->accepted) << tag << " " << key;
      // The toolkit's parser and the oracle must agree on the argument names too, not just on
      // whether the text is valid.
      EXPECT_EQ(joined(names), o->second->args) << tag << " " << key;
    }
  }
}

}  // namespace
}  // namespace plenith::locale
