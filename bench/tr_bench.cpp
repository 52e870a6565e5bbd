// tr on the drawing path: every label of every frame asks for its text. A catalog of 899 keys
// (the size of the application's) with the shapes of interface texts is looked up key after
// key in German, against the C library's dgettext over the same keys compiled by msgfmt in
// the same run. Before timing, the run checks once that both sides give the same text for
// every key.
#include <benchmark/benchmark.h>
#include <libintl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "internal/locale/internal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 899;

struct Corpus {
  std::vector<std::string> keys;
  std::map<std::string, std::string> german;
};

// Labels, commands, tooltips, messages and texts with values, from one to a dozen words.
const Corpus& corpus() {
  static const Corpus c = [] {
    const char* words[] = {
        "Open", "Close", "canvas", "card", "cards", "folder", "library", "Settings", "new",
        "Duplicate", "Rename", "Move", "to", "the", "a", "of", "in", "selected", "Show", "Hide",
        "grid", "pen", "eraser", "colour", "width", "Zoom", "fit", "page", "PDF", "Markdown",
        "frame", "connection", "Export", "Import", "picture", "text", "code", "table", "outline",
        "mind", "map", "topic", "Search", "results", "undo", "redo", "Copy", "Paste", "Delete",
        "could", "not", "be", "saved", "because", "file", "is", "read-only", "Trash", "Empty",
    };
    std::mt19937 rng(899);
    Corpus out;
    while (int(out.keys.size()) < kKeys) {
      int shape = int(rng() % 10);
      int n = shape < 5 ? 1 + int(rng() % 3) : shape < 8 ? 3 + int(rng() % 5) : 6 + int(rng() % 7);
      std::string key;
      for (int i = 0; i < n; ++i) {
        key += (i ? " " : "");
        key += words[rng() % std::size(words)];
      }
      if (shape == 8) key += ": %s";
      if (shape == 9) key = "%[1]s · %[2]d " + key;
      if (shape >= 5 && shape < 8) key += ".";
      if (out.german.contains(key)) continue;
      out.keys.push_back(key);
      out.german.emplace(key, "«" + key + "» auf Deutsch");
    }
    return out;
  }();
  return c;
}

std::string json(const std::map<std::string, std::string>& texts, const char* tag) {
  auto quote = [](const std::string& s) {
    std::string q = "\"";
    for (char ch : s) q += ch == '"' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
    return q + "\"";
  };
  std::string out = std::string("{\"@@locale\": \"") + tag + "\"";
  for (const auto& [k, v] : texts) out += ",\n" + quote(k) + ": " + quote(v);
  return out + "}\n";
}

plenith::locale::detail::translations& ours() {
  static plenith::locale::detail::translations t = [] {
    const Corpus& c = corpus();
    std::map<std::string, std::string> english;
    for (const std::string& k : c.keys) english.emplace(k, k);
    auto fsys = std::make_shared<vexo::i18n::MapFS>(std::map<std::string, std::string>{
        {"en.json", json(english, "en")}, {"de.json", json(c.german, "de")}});
    auto made = vexo::i18n::NewCatalog(fsys, "en");
    if (!made) std::abort();
    return plenith::locale::detail::translations(*made);
  }();
  return t;
}

// The folder of the compiled message file, removed once it is loaded.
const fs::path& gettextDir() {
  static const fs::path dir = fs::temp_directory_path() / ("tr_bench." + std::to_string(getpid()));
  return dir;
}

// The same catalog as a compiled message file, bound for dgettext; false without msgfmt.
bool gettextReady() {
  static const bool ready = [] {
    const fs::path& dir = gettextDir();
    fs::create_directories(dir / "de" / "LC_MESSAGES");
    {
      std::ofstream po(dir / "tr_bench.po");
      po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
      auto quote = [](const std::string& s) {
        std::string q;
        for (char ch : s) q += ch == '"' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
        return q;
      };
      for (const auto& [k, v] : corpus().german) {
        // Not a C format for msgfmt: the texts are only looked up.
        po << "#, no-c-format\nmsgid \"" << quote(k) << "\"\nmsgstr \"" << quote(v) << "\"\n\n";
      }
    }
    std::string out = (dir / "de" / "LC_MESSAGES" / "tr_bench.mo").string();
    std::string in = (dir / "tr_bench.po").string();
    const char* argv[] = {"msgfmt", "-o", out.c_str(), in.c_str(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "msgfmt", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
        waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "tr_bench: msgfmt failed or is missing (Debian package gettext)\n");
      return false;
    }
    // Translations are looked up for any locale but C and POSIX; LANGUAGE picks German.
    std::setlocale(LC_ALL, "C.UTF-8");
    setenv("LANGUAGE", "de", 1);
    bindtextdomain("tr_bench", dir.c_str());
    bind_textdomain_codeset("tr_bench", "UTF-8");
    return true;
  }();
  return ready;
}

// Both sides agree on every key before either is timed.
bool checked() {
  static const bool ok = [] {
    if (!gettextReady()) return false;
    for (const std::string& k : corpus().keys) {
      std::string want = corpus().german.at(k);
      if (ours().in("de", k) != want || dgettext("tr_bench", k.c_str()) != want) {
        std::fprintf(stderr, "tr_bench: the sides differ on \"%s\"\n", k.c_str());
        return false;
      }
    }
    // dgettext keeps the file mapped.
    fs::remove_all(gettextDir());
    return true;
  }();
  return ok;
}

void BM_Tr(benchmark::State& state) {
  if (!checked()) return state.SkipWithError("the peer is not ready");
  const std::vector<std::string>& keys = corpus().keys;
  auto& t = ours();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.in("de", keys[i]));
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_Tr);

void BM_Dgettext(benchmark::State& state) {
  if (!checked()) return state.SkipWithError("the peer is not ready");
  const std::vector<std::string>& keys = corpus().keys;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dgettext("tr_bench", keys[i].c_str()));
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_Dgettext);

}  // namespace

BENCHMARK_MAIN();
