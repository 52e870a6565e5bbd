// The flowchart reader: a hand-written scanner over statements (lines or ';'-separated), one
// pass, no backtracking beyond a few bytes, so time is linear in the source.
#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "vexo/base/utf8.h"
#include "vexo/internal/mermaid/flowchart.h"
#include "vexo/internal/mermaid/internal.h"

namespace vexo::mermaid {

namespace detail {

// The length of "<br>", "<br/>" or "<br />" (any case) at the start of v, or 0.
size_t lineBreakAt(std::string_view v) {
  // The first byte is not tested, since the caller has already seen its '<'. Four bytes is the
  // shortest form, which also makes the two fixed reads valid.
  if (v.size() < 4 || (v[1] != 'b' && v[1] != 'B') || (v[2] != 'r' && v[2] != 'R')) return 0;
  size_t i = 3;
  while (i < v.size() && v[i] == ' ') i++;
  // Blanks may come before the slash but not after it: "<br />" gives 6 and "<br/ >" gives 0.
  if (i < v.size() && v[i] == '/') i++;
  return i < v.size() && v[i] == '>' ? i + 1 : 0;
}

// "#quot;", "#35;" and "<br>" in label text.
std::string decodeEntities(std::string_view v) {
  static constexpr std::pair<std::string_view, std::string_view> named[] = {
      {"quot", "\""}, {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"apos", "'"}, {"nbsp", "\u00a0"}, {"num", "#"},
  };
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size();) {
    if (v[i] == '#') {
      size_t semi = v.find(';', i + 1);
      // The ';' must come at most 10 bytes after the '#', so an ordinary '#' in a text is not tied
      // to some distant semicolon.
      if (semi != std::string_view::npos && semi - i <= 10) {
        std::string_view name = v.substr(i + 1, semi - i - 1);
        bool done = false;
        for (auto [n, text] : named) {
          if (name == n) {
            out += text, done = true;
            break;
          }
        }
        // Seven digits keep the value under 10,000,000, so it cannot overflow. Numbers that are no
        // valid character, and zero, are left in the text as written.
        if (!done && !name.empty() && name.size() <= 7 &&
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          char32_t r = 0;
          for (char c : name) r = r * 10 + char32_t(c - '0');
          if (base::ValidRune(r) && r != 0) base::AppendRune(out, r), done = true;
        }
        if (done) {
          i = semi + 1;
          continue;
        }
      }
    } else if (v[i] == '<') {
      size_t br = lineBreakAt(v.substr(i));
      if (br > 0) {
        out += '\n';
        i += br;
        continue;
      }
    }
    // Whatever was not recognised is copied byte by byte, which leaves multi-byte characters
    // intact and guarantees that the loop moves on.
    out += v[i++];
  }
  return out;
}


}  // namespace detail

namespace {

using detail::decodeEntities;
using detail::lineBreakAt;

using base::Error;
using base::Fail;
using base::Result;

// Bytes from 0x80 up count as part of a name, so letters outside ASCII work in IDs without being
// decoded. The parameter is unsigned because isalnum is undefined for negative values.
bool isIDByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }
// A carriage return counts as a blank, so sources with CRLF line ends read like those with plain
// line feeds.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One edge as read from the text, before it is known which nodes it joins; chain() copies it into
// an edge for each pair of nodes.
struct edgeToken {
  LineKind Line = LineKind::Solid;
  EdgeEnd Start = EdgeEnd::None, End = EdgeEnd::None;
  int32_t Length = 1;
  Label Text;
};

constexpr int32_t kMaxEdgeLength = 10;

// A recursive-descent reader over one cursor, p_. Methods that read something leave the cursor
// just after it, and errors pass up through TRY and end the parse. Open subgraphs are kept on
// stack_, and names that stand for subgraphs are settled once, after the last statement, because a
// subgraph may be declared after an edge names it.
class flowParser {
 public:
  flowParser(std::string_view src, const ParseLimits& limits) : s_(src), limits_(limits) {}

  Result<Flowchart> Run() {
    // Tested before any reading, so an oversized source costs nothing. The limit is in bytes, not
    // characters.
    if (int64_t(s_.size()) > limits_.MaxSource) {
      return Fail(base::Errorf("diagram too large: {} bytes, at most {}", s_.size(), limits_.MaxSource));
    }
    TRY(frontMatter());
    TRY(header());
    while (true) {
      skipSeparators();
      if (p_ >= s_.size()) break;
      TRY(statement());
    }
    // The innermost open subgraph is the one named, since its "end" is the next one due.
    if (!stack_.empty()) {
      return Fail(errorAt(p_, fmt::format("\"end\" of subgraph {}", out_.Subgraphs[stack_.back()].ID)));
    }
    joinClusters();
    return std::move(out_);
  }

 private:
  // ---- errors and positions
  Error errorAt(size_t pos, std::string_view expected) const {
    auto d = std::make_shared<ParseErrorDetail>();
    d->Line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < pos && i < s_.size(); i++) {
      if (s_[i] == '\n') d->Line++, lineStart = i + 1;
    }
    d->Column = 1 + base::RuneCount(s_.substr(lineStart, pos - lineStart));
    std::string found = pos >= s_.size() ? "the end" : s_[pos] == '\n' ? "a line end" : "";
    if (found.empty()) {
      // A whole character is quoted, so the message never holds half of a multi-byte one.
      auto r = base::DecodeRune(s_.substr(pos));
      found = fmt::format("'{}'", s_.substr(pos, r.size));
    }
    return base::WithDetail(
        fmt::format("line {}, column {}: expected {}, found {}", d->Line, d->Column, expected, found), d);
  }

  // Reads a zero byte past the end, so looking one or two bytes ahead needs no bounds test of its
  // own.
  char at(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  bool startsWith(std::string_view w) const { return s_.substr(p_, w.size()) == w; }
  void skipBlanks() {
    while (p_ < s_.size() && isBlank(s_[p_])) p_++;
  }
  void skipLine() {
    while (p_ < s_.size() && s_[p_] != '\n') p_++;
  }
  bool atStatementEnd() const { return p_ >= s_.size() || s_[p_] == '\n' || s_[p_] == ';'; }
  // Blank lines, ';' and comment lines ("%%", including "%%{…}%%" directives).
  void skipSeparators() {
    while (p_ < s_.size()) {
      skipBlanks();
      if (startsWith("%%")) {
        skipLine();
      } else if (p_ < s_.size() && (s_[p_] == '\n' || s_[p_] == ';')) {
        p_++;
      } else {
        return;
      }
    }
  }
  std::string_view word() {
    // A '-' belongs to a name if it is not the first byte and a name byte follows. So "my-node" is
    // one word, while "A-->B" stops after A, because its first '-' is followed by another '-'. An
    // empty result means that no name starts here.
    size_t b = p_;
    while (p_ < s_.size() && (isIDByte(s_[p_]) || (s_[p_] == '-' && isIDByte(at(p_ + 1)) && p_ > b))) p_++;
    return s_.substr(b, p_ - b);
  }

  // ---- front matter and header
  Result<void> frontMatter() {
    if (!startsWith("---")) return {};
    // Kept for the error: an unclosed block is reported where it opens, not at the end of the
    // source.
    size_t at0 = p_;
    skipLine();
    while (p_ < s_.size()) {
      // The cursor is on a line feed at this point, and this steps over it to the next line.
      p_++;
      size_t b = p_;
      skipLine();
      std::string_view line = s_.substr(b, p_ - b);
      while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
      if (line == "---") {
        if (p_ < s_.size()) p_++;
        return {};
      }
      if (line.starts_with("title:")) {
        std::string_view t = line.substr(6);
        while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
        // Quotes are removed only as a matching pair; the size test stops a lone quote from
        // counting as both ends.
        if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front()) {
          t = t.substr(1, t.size() - 2);
        }
        out_.Title = decodeEntities(t);
      }
    }
    return Fail(errorAt(at0, "\"---\" closing the front matter"));
  }

  Result<void> header() {
    skipSeparators();
    size_t b = p_;
    while (p_ < s_.size() && (isIDByte(s_[p_]) || s_[p_] == '-')) p_++;
    // '-' is accepted anywhere in this name, so a type such as "flowchart-v2" is reported whole as
    // unsupported and not cut at the dash.
    std::string_view name = s_.substr(b, p_ - b);
    if (name.empty()) return Fail(errorAt(b, "a diagram type"));
    if (name != "flowchart" && name != "graph") {
      return Fail(base::Errorf("unsupported diagram type: {}", name));
    }
    skipBlanks();
    // The direction is optional; without one the chart keeps its default.
    if (atStatementEnd() || startsWith("%%")) return {};
    size_t d = p_;
    auto dir = direction(word());
    if (!dir) return Fail(errorAt(d, "a direction (TB, TD, BT, LR or RL)"));
    out_.Dir = *dir;
    return statementEnd("a line end");
  }

  static std::optional<Direction> direction(std::string_view w) {
    if (w == "TB" || w == "TD") return Direction::TB;
    if (w == "BT") return Direction::BT;
    if (w == "LR") return Direction::LR;
    if (w == "RL") return Direction::RL;
    return std::nullopt;
  }

  // ---- statements
  Result<void> statement() {
    // The first word decides the kind of statement. b is kept so that a line which turns out to
    // start with a node can be read again from its beginning.
    size_t b = p_;
    std::string_view w = word();
    size_t after = p_;
    skipBlanks();
    // "end" closes a subgraph only when nothing else stands in its statement. "end --> A" goes on
    // to chain(), which rejects the keyword as a node.
    bool alone = atStatementEnd() || startsWith("%%");
    if (w == "end" && alone) {
      if (stack_.empty()) return Fail(errorAt(b, "a node; \"end\" closes no subgraph"));
      stack_.pop_back();
      return {};
    }
    // The blank is required right after the keyword, so a node whose ID merely begins with it,
    // such as "subgraph1", is still read as a node.
    if (w == "subgraph" && after < s_.size() && isBlank(s_[after])) return subgraph();
    if (w == "direction" && after < s_.size() && isBlank(s_[after])) {
      size_t d = p_;
      auto dir = direction(word());
      if (!dir) return Fail(errorAt(d, "a direction (TB, TD, BT, LR or RL)"));
      // Inside a subgraph the direction applies to the innermost open one and leaves the chart's
      // own unchanged.
      if (stack_.empty()) {
        out_.Dir = *dir;
      } else {
        out_.Subgraphs[stack_.back()].Dir = *dir;
      }
      return statementEnd("a line end");
    }
    // Looks and links are read and dropped, once they name what they apply to.
    if (w == "classDef" || w == "class" || w == "style" || w == "click") {
      if (alone) return Fail(errorAt(p_, w == "classDef" ? "a class name" : "a node"));
      // Without a blank after it the word is an ordinary node ID, as in "style-->B", and falls
      // through to chain().
      if (after < s_.size() && isBlank(s_[after])) {
        while (!atStatementEnd()) p_++;
        return {};
      }
    }
    if (w == "linkStyle") {
      if (alone) return Fail(errorAt(p_, "an edge's number or \"default\""));
      if (after < s_.size() && isBlank(s_[after])) return linkStyle();
    }
    p_ = b;
    return chain();
  }

  // "linkStyle default …" or "linkStyle 0,2 …": each number names an edge drawn so far.
  Result<void> linkStyle() {
    size_t first = p_;
    if (word() == "default") {
      while (!atStatementEnd()) p_++;
      return {};
    }
    p_ = first;
    while (true) {
      size_t b = p_;
      int64_t n = 0;
      while (std::isdigit(static_cast<unsigned char>(at(p_)))) {
        // The cap stops long digit strings from overflowing: INT64_MAX / 20 times ten, plus a
        // digit, still fits. A capped number remains far above any count of edges, so it is
        // refused below.
        n = std::min<int64_t>(n * 10 + (s_[p_] - '0'), INT64_MAX / 20);
        p_++;
      }
      if (p_ == b) return Fail(errorAt(b, "an edge's number or \"default\""));
      // Only edges already read count, so with two edges drawn the valid numbers are 0 and 1, and
      // a later edge cannot be named in advance.
      if (n >= int64_t(out_.Edges.size())) {
        std::string want = out_.Edges.empty()
                               ? std::string("an edge's number, and no edge is drawn yet")
                               : fmt::format("an edge's number from 0 to {}", out_.Edges.size() - 1);
        return Fail(errorAt(b, want));
      }
      if (at(p_) != ',') break;
      p_++;
    }
    while (!atStatementEnd()) p_++;
    return {};
  }

  Result<void> statementEnd(std::string_view expected) {
    skipBlanks();
    if (atStatementEnd() || startsWith("%%")) return {};
    return Fail(errorAt(p_, expected));
  }

  Result<void> subgraph() {
    size_t b = p_;
    // The depth is the number of subgraphs open now, while the next limit counts those declared in
    // the whole chart.
    if (int64_t(stack_.size()) >= limits_.MaxDepth) {
      return Fail(base::Errorf("line {}: subgraphs nested deeper than {}", lineOf(b), limits_.MaxDepth));
    }
    if (int64_t(out_.Subgraphs.size()) >= limits_.MaxSubgraphs) {
      return Fail(base::Errorf("too many subgraphs: at most {}", limits_.MaxSubgraphs));
    }
    Subgraph g;
    // The parent is an index into the list of subgraphs, with -1 for the top level. Parents are
    // added before their children, so following them always ends.
    g.Parent = stack_.empty() ? -1 : stack_.back();
    if (at(p_) == '"') {
      g.Title = TRY(quoted());
      // A quoted title gives no name to refer to, so an ID is made from the subgraph's position,
      // "subGraph0" for the first.
      g.ID = fmt::format("subGraph{}", out_.Subgraphs.size());
    } else {
      std::string_view id = word();
      if (id.empty()) return Fail(errorAt(p_, "a subgraph name"));
      g.ID = std::string(id);
      size_t afterID = p_;
      skipBlanks();
      if (at(p_) != '[') p_ = afterID;
      if (at(p_) == '[') {
        p_++;
        // The label stops in front of its closing bracket, which the next line steps over.
        g.Title = TRY(labelText("]"));
        p_ += 1;
      } else {
        // The rest of the line is the title: "subgraph Two words".
        size_t e = p_;
        while (e < s_.size() && s_[e] != '\n' && s_[e] != ';') e++;
        // Taken from before the first word, so "subgraph Two words" gets "Two words" as both its
        // ID and its title.
        std::string_view rest = s_.substr(b, e - b);
        while (!rest.empty() && isBlank(rest.back())) rest.remove_suffix(1);
        g.ID = std::string(rest);
        g.Title.Text = decodeEntities(rest);
        p_ = e;
      }
    }
    // A subgraph with empty brackets, as in "subgraph a[]", shows its ID.
    if (g.Title.Text.empty() && !g.Title.Markdown) g.Title.Text = g.ID;
    TRY(statementEnd("a line end after the subgraph's title"));
    // The index is taken before the subgraph is added, which makes it the new one's position.
    stack_.push_back(int32_t(out_.Subgraphs.size()));
    out_.Subgraphs.push_back(std::move(g));
    return {};
  }

  // A name that a subgraph has and no shape was given to stands for the subgraph, not for a
  // node of its own: its edges join the subgraph's border, ranked by a node inside it. A
  // subgraph without nodes keeps the name as a node inside it, so the edge still reaches it.
  void joinClusters() {
    std::unordered_map<std::string_view, int32_t> subgraphOf;
    // When two subgraphs share an ID the first one keeps it. The keys are views into the stored
    // IDs, so the list must not change while the map is in use.
    for (size_t k = 0; k < out_.Subgraphs.size(); k++) subgraphOf.try_emplace(out_.Subgraphs[k].ID, int32_t(k));
    const size_t n = out_.Nodes.size();
    std::vector<int32_t> cluster(n, -1);
    bool any = false;
    for (size_t i = 0; i < n; i++) {
      // A node that was given a shape somewhere is a node of its own even if a subgraph has the
      // same name.
      auto it = subgraphOf.find(out_.Nodes[i].ID);
      if (it != subgraphOf.end() && !shaped_[i]) cluster[i] = it->second, any = true;
    }
    if (!any) return;
    auto inside = [&](int32_t s, int32_t k) {
      // Walks up the parents, so a node in a nested subgraph also counts as inside the outer ones.
      for (; s >= 0; s = out_.Subgraphs[s].Parent) {
        if (s == k) return true;
      }
      return false;
    };
    // The nodes inside each subgraph, in order of first mention.
    auto members = [&](int32_t k) {
      std::vector<int32_t> m;
      for (size_t i = 0; i < n; i++) {
        // Names that stand for subgraphs are left out, because they are about to be dropped and no
        // edge may end on them.
        if (cluster[i] < 0 && inside(out_.Nodes[i].Subgraph, k)) m.push_back(int32_t(i));
      }
      return m;
    };
    std::vector<std::vector<int32_t>> memberOf(out_.Subgraphs.size());
    std::vector<bool> fetched(out_.Subgraphs.size(), false);
    for (size_t i = 0; i < n; i++) {
      int32_t k = cluster[i];
      if (k < 0) continue;
      // Collected once per subgraph and kept for the edges below, since each collection goes
      // through all the nodes.
      if (!fetched[k]) memberOf[k] = members(k), fetched[k] = true;
      if (memberOf[k].empty()) {
        cluster[i] = -1;  // an empty subgraph: the name is a node inside it
        out_.Nodes[i].Subgraph = k;
      }
    }
    // Each end at a subgraph moves to a node inside it: an edge leaves from the last node
    // named in it and arrives at the first, so the subgraph it leads to is ranked after the
    // whole of the one it leaves; never the edge's other end when another node will do.
    for (FlowEdge& e : out_.Edges) {
      int32_t from = e.From, to = e.To;
      // Takes the first or last member that is not the one to avoid. When the only member is that
      // one, it is used all the same. The list is never empty here, because names of empty
      // subgraphs became ordinary nodes above.
      auto pick = [&](int32_t k, int32_t avoid, bool last) {
        const std::vector<int32_t>& m = memberOf[k];
        for (size_t j = 0; j < m.size(); j++) {
          int32_t c = last ? m[m.size() - 1 - j] : m[j];
          if (c != avoid) return c;
        }
        return m.front();
      };
      // If the other end is a subgraph too, its node is not chosen yet and there is nothing to
      // avoid; the next line then avoids the node picked here. With a, b in S and c, d in T, "S
      // --> T" becomes an edge from b to c.
      if (cluster[from] >= 0) e.FromCluster = cluster[from], e.From = pick(cluster[from], cluster[to] >= 0 ? -1 : to, true);
      if (cluster[to] >= 0) e.ToCluster = cluster[to], e.To = pick(cluster[to], e.From, false);
    }
    // Drop the stand-in nodes and renumber.
    std::vector<int32_t> renumber(n, -1);
    std::vector<FlowNode> kept;
    for (size_t i = 0; i < n; i++) {
      if (cluster[i] >= 0) continue;
      // With the nodes a, S and b, where S stands for a subgraph, the new numbers are 0, -1 and 1.
      renumber[i] = int32_t(kept.size());
      kept.push_back(std::move(out_.Nodes[i]));
    }
    out_.Nodes = std::move(kept);
    // No edge can pick up a -1, since ends at dropped nodes were moved to real ones above.
    for (FlowEdge& e : out_.Edges) e.From = renumber[e.From], e.To = renumber[e.To];
  }

  int64_t lineOf(size_t pos) const {
    int64_t n = 1;
    for (size_t i = 0; i < pos && i < s_.size(); i++) n += s_[i] == '\n';
    return n;
  }

  // A chain: groups of nodes joined by '&', linked by edges.
  Result<void> chain() {
    // Holds the nodes on the left of the next edge; after each link the right-hand group takes
    // their place, so "A --> B --> C" gives A to B and B to C.
    std::vector<int32_t> from = TRY(group());
    while (true) {
      skipBlanks();
      if (atStatementEnd() || startsWith("%%")) return {};
      size_t e = p_;
      auto edge = TRY(edgeTok());
      if (!edge) return Fail(errorAt(e, "an edge, '&', ';' or a line end"));
      skipBlanks();
      std::vector<int32_t> to = TRY(group());
      // Tested before any edge is added, because groups multiply: "A & B --> C & D" makes 2 x 2 =
      // 4 edges. The product is taken in 64 bits so that large groups cannot wrap it.
      if (int64_t(out_.Edges.size()) + int64_t(from.size()) * int64_t(to.size()) > limits_.MaxEdges) {
        return Fail(base::Errorf("line {}: too many edges: at most {}", lineOf(e), limits_.MaxEdges));
      }
      for (int32_t a : from) {
        for (int32_t b : to) {
          out_.Edges.push_back(FlowEdge{a, b, edge->Text, edge->Line, edge->Start, edge->End, edge->Length});
        }
      }
      from = std::move(to);
    }
  }

  Result<std::vector<int32_t>> group() {
    std::vector<int32_t> nodes;
    while (true) {
      skipBlanks();
      nodes.push_back(TRY(node()));
      skipBlanks();
      if (at(p_) != '&') return nodes;
      p_++;
    }
  }

  Result<int32_t> node() {
    size_t b = p_;
    std::string_view id = word();
    if (id.empty()) return Fail(errorAt(b, "a node"));
    // Keywords are refused as IDs here, so a misplaced "end" is reported as such and does not
    // silently become a node.
    if (id == "end" || id == "subgraph") return Fail(errorAt(b, "a node, not the keyword"));
    int32_t n = TRY(touch(id, b));
    // A node may be named many times, and a later shape and label replace earlier ones. A mention
    // without a shape changes neither.
    if (auto shape = TRY(shapeText())) {
      out_.Nodes[n].Kind = shape->first;
      out_.Nodes[n].Text = std::move(shape->second);
      shaped_[size_t(n)] = true;
    }
    // The class name is required but not stored, like the other statements about looks.
    if (startsWith(":::")) {
      p_ += 3;
      if (word().empty()) return Fail(errorAt(p_, "a class name"));
    }
    return n;
  }

  Result<int32_t> touch(std::string_view id, size_t pos) {
    // Looks up and registers in one step: a new ID gets the next index, an existing one keeps its
    // own. Nodes and shaped_ must grow together, since both are read by that index.
    auto [it, fresh] = index_.try_emplace(std::string(id), int32_t(out_.Nodes.size()));
    if (fresh) {
      if (int64_t(out_.Nodes.size()) >= limits_.MaxNodes) {
        return Fail(base::Errorf("line {}: too many nodes: at most {}", lineOf(pos), limits_.MaxNodes));
      }
      FlowNode n;
      n.ID = std::string(id);
      // Until a shape brings a label, a node shows its ID.
      n.Text.Text = n.ID;
      out_.Nodes.push_back(std::move(n));
      shaped_.push_back(false);
    }
    FlowNode& n = out_.Nodes[it->second];
    // The first subgraph that names a node holds it.
    if (n.Subgraph < 0 && !stack_.empty()) n.Subgraph = stack_.back();
    return it->second;
  }

  // The shape's delimiters and label right after a node's ID, if any.
  Result<std::optional<std::pair<Shape, Label>>> shapeText() {
    struct form {
      std::string_view Open, Close;
      Shape Kind;
    };
    // The first match wins, so longer openings must come before their prefixes: "(((" before "(("
    // before "(", and the two-byte forms before "[". Otherwise "A((x))" would be read as a rounded
    // box holding a bracket.
    static constexpr form forms[] = {
        {"(((", ")))", Shape::DoubleCircle}, {"((", "))", Shape::Circle},     {"([", "])", Shape::Stadium},
        {"(", ")", Shape::Rounded},          {"[[", "]]", Shape::Subroutine}, {"[(", ")]", Shape::Cylinder},
        {"[/", "", Shape::Parallelogram},    {"[\\", "", Shape::ParallelogramAlt},
        {"[", "]", Shape::Rect},             {"{{", "}}", Shape::Hexagon},    {"{", "}", Shape::Rhombus},
        {">", "]", Shape::Asymmetric},
    };
    for (const form& f : forms) {
      if (!startsWith(f.Open)) continue;
      p_ += f.Open.size();
      if (!f.Close.empty()) {
        Label l = TRY(labelText(f.Close, {}, true));
        p_ += f.Close.size();
        return std::pair{f.Kind, std::move(l)};
      }
      // Slanted sides: the closing side decides between parallelogram and trapezoid.
      bool forward = f.Kind == Shape::Parallelogram;
      // Either closing side is accepted: "[/a/]" is a parallelogram and "[/a\]" a trapezoid.
      Label l = TRY(labelText(forward ? "/]" : "\\]", forward ? "\\]" : "/]", true));
      bool same = startsWith(forward ? "/]" : "\\]");
      // Both closing forms are two bytes long, so the step is the same whichever one was found.
      p_ += 2;
      Shape k = forward ? (same ? Shape::Parallelogram : Shape::Trapezoid)
                        : (same ? Shape::ParallelogramAlt : Shape::TrapezoidAlt);
      return std::pair{k, std::move(l)};
    }
    return std::optional<std::pair<Shape, Label>>{};
  }

  // A label up to its closing delimiter (left unread): a quoted or Markdown string, or raw
  // text on one line.
  // In a shape (shape true) raw text may not hold the brackets that open or close shapes:
  // a label that needs them is quoted.
  Result<Label> labelText(std::string_view close, std::string_view close2 = {}, bool shape = false) {
    skipBlanks();
    auto closes = [&] { return startsWith(close) || (!close2.empty() && startsWith(close2)); };
    Label l;
    if (at(p_) == '"') {
      l = TRY(quoted());
      skipBlanks();
    } else {
      size_t b = p_;
      while (p_ < s_.size() && s_[p_] != '\n' && !closes()) {
        // The closing delimiter is tested first by the loop, so its own bracket does not trip
        // this. Stopping at a stray bracket puts the error exactly there.
        if (shape && std::string_view("[](){}").find(s_[p_]) != std::string_view::npos) break;
        p_++;
      }
      std::string_view raw = s_.substr(b, p_ - b);
      while (!raw.empty() && isBlank(raw.back())) raw.remove_suffix(1);
      l.Text = decodeEntities(raw);
    }
    // Reached after quoted text as well, so anything between the closing quote and the delimiter
    // is an error.
    if (!closes()) {
      std::string want = close2.empty() ? fmt::format("'{}'", close) : fmt::format("'{}' or '{}'", close, close2);
      return Fail(errorAt(p_, want));
    }
    return l;
  }

  // "text" or "`markdown`"; may span lines.
  Result<Label> quoted() {
    size_t b = p_;
    p_++;
    Label l;
    std::string_view end = "\"";
    if (at(p_) == '`') {
      l.Markdown = true;
      // A Markdown string ends at the backtick and quote together, so a quote alone may appear in
      // it.
      end = "`\"";
      p_++;
    }
    size_t e = s_.find(end, p_);
    // Reported at the opening quote, which is more use than the end of the source.
    if (e == std::string_view::npos) return Fail(errorAt(b, fmt::format("a closing '{}' for this string", end)));
    std::string_view body = s_.substr(p_, e - p_);
    p_ = e + end.size();
    if (!l.Markdown) {
      l.Text = decodeEntities(body);
      return l;
    }
    // Markdown strings: each line trimmed; line feeds break lines.
    std::string text;
    size_t i = 0;
    // The bound is inclusive so that an empty last line is visited too; i then passes the size and
    // the loop ends.
    while (i <= body.size()) {
      size_t j = body.find('\n', i);
      if (j == std::string_view::npos) j = body.size();
      std::string_view line = body.substr(i, j - i);
      while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
      while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
      // No line feed is added while the text is empty, which drops blank lines at the start. Blank
      // lines further on are kept.
      if (!text.empty()) text += '\n';
      text += line;
      i = j + 1;
    }
    l.Text = decodeEntities(text);
    return l;
  }

  // ---- edges
  // An edge at the cursor, or nothing when none starts here.
  Result<std::optional<edgeToken>> edgeTok() {
    size_t b = p_;
    edgeToken t;
    char c = at(p_);
    // A start marker counts only with a stroke right behind it, so "o--o" opens with a circle.
    if (c == '<' && (at(p_ + 1) == '-' || at(p_ + 1) == '=')) {
      t.Start = EdgeEnd::Arrow;
      p_++;
    } else if ((c == 'o' || c == 'x') && (at(p_ + 1) == '-' || at(p_ + 1) == '=')) {
      t.Start = c == 'o' ? EdgeEnd::Circle : EdgeEnd::Cross;
      p_++;
    }
    c = at(p_);
    if (c != '-' && c != '=') {
      // The cursor goes back to where it was, so the caller can report the byte that starts no
      // edge.
      p_ = b;
      return std::optional<edgeToken>{};
    }
    t.Line = c == '=' ? LineKind::Thick : LineKind::Solid;
    if (c == '-' && at(p_ + 1) == '.') {
      t.Line = LineKind::Dotted;
      p_++;
      // The number of dots is the length: "-.->" is 1 and "-..->" is 2.
      int32_t dots = run('.');
      if (at(p_) == '-') {
        p_++;
        TRY(edgeEnd(t, dots, dots, b));
      } else if (dots == 1 && isBlank(at(p_))) {
        TRY(textForm(t, b));
      } else {
        return Fail(errorAt(p_, "'-' closing a dotted edge"));
      }
    } else {
      int32_t n = run(c);
      if (n < 2) return Fail(errorAt(b, "an edge such as \"-->\""));
      bool ends = at(p_) == '>' || endMarker();
      // Three or more dashes can stand without an end marker, but two cannot, since "-- " opens an
      // edge with text. The dash next to the marker is not counted, so "-->" has length 1, "--->"
      // 2 and "---" 1.
      if (ends || n >= 3) {
        TRY(edgeEnd(t, n - 1, n - 2, b));
      } else if (isBlank(at(p_))) {
        TRY(textForm(t, b));
      } else {
        return Fail(errorAt(p_, "an edge such as \"-->\""));
      }
    }
    skipBlanks();
    if (at(p_) == '|') {
      p_++;
      // A label between bars replaces any text written inside the stroke.
      t.Text = TRY(labelText("|"));
      p_++;
    }
    return t;
  }

  int32_t run(char c) {
    int32_t n = 0;
    while (at(p_) == c) p_++, n++;
    return n;
  }

  // 'o' or 'x' ending an edge: not the start of a node's ID.
  bool endMarker() const {
    char c = at(p_);
    // In "---xyz" the x belongs to the node, because a name byte follows it; in "--x D" it is a
    // cross.
    return (c == 'o' || c == 'x') && !isIDByte(at(p_ + 1));
  }

  // The end of an edge's stroke: '>', 'o', 'x' or none; the length counts the extra dashes.
  Result<void> edgeEnd(edgeToken& t, int32_t arrowLength, int32_t openLength, size_t b) {
    char c = at(p_);
    if (c == '>') {
      t.End = EdgeEnd::Arrow;
    } else if (endMarker()) {
      t.End = c == 'o' ? EdgeEnd::Circle : EdgeEnd::Cross;
    }
    if (t.End != EdgeEnd::None) {
      p_++;
      t.Length = arrowLength;
    } else {
      if (t.Line != LineKind::Dotted && openLength < 1) return Fail(errorAt(b, "an edge such as \"---\""));
      t.Length = t.Line == LineKind::Dotted ? arrowLength : openLength;
    }
    // Very long strokes count as 10, and the length never falls below 1.
    t.Length = std::clamp(t.Length, 1, kMaxEdgeLength);
    return {};
  }

  // "-- text -->", "== text ==>", "-. text .->": the text runs to the closing stroke.
  Result<void> textForm(edgeToken& t, size_t b) {
    skipBlanks();
    size_t tb = p_;
    char c = t.Line == LineKind::Thick ? '=' : t.Line == LineKind::Dotted ? '.' : '-';
    while (p_ < s_.size() && s_[p_] != '\n') {
      if (s_[p_] == c) {
        // Where the possible closing stroke begins; the text ends here if the stroke proves to be
        // one.
        size_t mark = p_;
        if (t.Line == LineKind::Dotted) {
          int32_t dots = run('.');
          if (at(p_) == '-') {
            p_++;
            t.Text.Text = decodeEntities(trimmed(s_.substr(tb, mark - tb)));
            return edgeEnd(t, dots, dots, b);
          }
        } else {
          int32_t n = run(c);
          // Runs that do not close are part of the text: in "-- a-b -->" the single dash is passed
          // over and the last two, followed by '>', end the edge.
          if (n >= 2 && (at(p_) == '>' || endMarker() || n >= 3)) {
            t.Text = textLabel(s_.substr(tb, mark - tb));
            return edgeEnd(t, n - 1, n - 2, b);
          }
        }
        // The run already moved the cursor past at least one byte, so going round again without
        // another step cannot loop forever.
        continue;
      }
      p_++;
    }
    std::string_view closing = c == '=' ? "==>" : c == '.' ? ".->" : "-->";
    return Fail(errorAt(p_, fmt::format("the edge's closing \"{}\" after its text", closing)));
  }

  static std::string_view trimmed(std::string_view v) {
    while (!v.empty() && isBlank(v.front())) v.remove_prefix(1);
    while (!v.empty() && isBlank(v.back())) v.remove_suffix(1);
    return v;
  }

  Label textLabel(std::string_view raw) {
    raw = trimmed(raw);
    Label l;
    // The quotes come off first and then the backticks inside them, so backticks without quotes
    // stay plain text. The size tests keep a single character from being taken for a pair.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
      raw = raw.substr(1, raw.size() - 2);
      if (raw.size() >= 2 && raw.front() == '`' && raw.back() == '`') {
        l.Markdown = true;
        raw = raw.substr(1, raw.size() - 2);
      }
    }
    l.Text = decodeEntities(raw);
    return l;
  }

  // A view of the caller's text, which has to stay alive while the parser runs; results hold their
  // own copies.
  std::string_view s_;
  size_t p_ = 0;
  ParseLimits limits_;
  Flowchart out_;
  // Node index by ID, filled in order of first mention. The indexes hold until joinClusters()
  // renumbers the nodes.
  std::unordered_map<std::string, int32_t> index_;
  // Indexes of the open subgraphs, innermost last; nodes, directions and nested subgraphs attach
  // to the last one.
  std::vector<int32_t> stack_;
  std::vector<bool> shaped_;  // per node: given a shape and label, so never a subgraph's name
};

}  // namespace

Result<Flowchart> ParseFlowchart(std::string_view source, const ParseLimits& limits) {
  // The parser is used for a single run, since Run() moves the finished chart out of it.
  return flowParser(source, limits).Run();
}

}  // namespace vexo::mermaid
