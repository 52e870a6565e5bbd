// Sequence diagrams: participants and actors in a row, their lifelines, messages top to
// bottom, activations, notes, and loop, alt/else, opt and par blocks, optionally numbered.
// Reading is one pass over statements; layout fixes the columns first (wide enough for the
// labels between them) and then walks the statements down the page.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "vexo/internal/mermaid/internal.h"
#include "vexo/internal/mermaid/layout.h"

namespace vexo::mermaid {

namespace {

using base::Fail;
using base::Result;
using detail::lineError;
using detail::sourceLine;
using detail::textBlock;

// ID is the name as written in the source, by which statements refer to the participant. Label is
// what gets drawn, and it equals the decoded name unless "as" gives another.
struct seqParticipant {
  std::string ID;
  std::string Label;
  bool Actor = false;
};

enum class seqKind : uint8_t { Message, Note, Activate, Deactivate, Open, Section, End };
enum class notePlace : uint8_t { Left, Right, Over };

// One struct serves every kind of statement, and Kind decides which fields mean something. A and B
// index seqChart::P.
struct seqEvent {
  seqKind Kind = seqKind::Message;
  int32_t A = -1, B = -1;  // Message: from, to; Note: the one or two it is by; (De)activate: A
  std::string Text;
  LineKind Line = LineKind::Solid;
  EdgeEnd End = EdgeEnd::Arrow;
  bool ActivateTo = false, DeactivateFrom = false;  // "+" and "-" after the arrow
  notePlace Place = notePlace::Over;
  std::string Keyword;  // Open: loop, alt, opt, par
  // 0 means no number is shown; numbering starts at 1.
  int32_t Number = 0;
};

struct seqChart {
  std::string Title;
  std::vector<seqParticipant> P;
  std::vector<seqEvent> E;
};

// The result is a view into the same text, even when empty. The reader relies on that when it
// works out error columns by subtracting pointers.
std::string_view seqTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The arrows, longest first where one begins another.
struct arrowForm {
  std::string_view Text;
  LineKind Line;
  EdgeEnd End;
};
// Were "->" tried before "->>", "A->>B" would leave ">B" as the receiver's name.
constexpr arrowForm kArrows[] = {
    {"-->>", LineKind::Dotted, EdgeEnd::Arrow}, {"--x", LineKind::Dotted, EdgeEnd::Cross},
    {"--)", LineKind::Dotted, EdgeEnd::Open},   {"-->", LineKind::Dotted, EdgeEnd::None},
    {"->>", LineKind::Solid, EdgeEnd::Arrow},   {"-x", LineKind::Solid, EdgeEnd::Cross},
    {"-)", LineKind::Solid, EdgeEnd::Open},     {"->", LineKind::Solid, EdgeEnd::None},
};

// Good for one Run: the chart is moved out at the end, and the name table and open blocks carry
// over from line to line.
class seqReader {
 public:
  explicit seqReader(const ParseLimits& limits) : limits_(limits) {}

  Result<seqChart> Run(std::string_view source) {
    detail::lineSource ls = TRY(detail::readLines(source, "sequenceDiagram", limits_));
    out_.Title = ls.Title;
    if (!ls.Header.Text.empty()) return Fail(lineError(ls.Header, 0, "a line end after \"sequenceDiagram\""));
    for (const sourceLine& l : ls.Lines) TRY(statement(l));
    if (!open_.empty()) {
      // An open block means at least one line was read, so back() is valid. The message names the
      // innermost open block.
      sourceLine last = ls.Lines.back();
      return Fail(lineError(last, last.Text.size(), fmt::format("\"end\" of {}", open_.back())));
    }
    return std::move(out_);
  }

 private:
  // Finds a participant or creates it on first mention, so the order of first mention sets the
  // order of the columns.
  Result<int32_t> participant(const sourceLine& l, std::string_view name, size_t at) {
    name = seqTrim(name);
    if (name.empty()) return Fail(lineError(l, at, "a participant's name"));
    // Angle brackets belong to arrows: "A<<->>B" is no message from "A<<".
    if (size_t bad = name.find_first_of("<>"); bad != std::string_view::npos) {
      // name is still a view into the line, so the pointer difference gives its column even after
      // trimming.
      return Fail(lineError(l, size_t(name.data() - l.Text.data()) + bad, "a participant's name or an arrow such as \"->>\""));
    }
    auto it = index_.find(std::string(name));
    if (it != index_.end()) return it->second;
    // Tested after the lookup: at the limit, known participants can still be used and only a new
    // one fails.
    if (int64_t(out_.P.size()) >= limits_.MaxNodes) {
      return Fail(base::Errorf("too many participants: more than {}", limits_.MaxNodes));
    }
    out_.P.push_back({std::string(name), detail::decodeEntities(name), false});
    index_.emplace(std::string(name), int32_t(out_.P.size() - 1));
    return int32_t(out_.P.size() - 1);
  }

  // All events pass through here, so the limit also counts block ends and the activations that a
  // message adds: "A->>+B" uses two entries.
  Result<void> push(seqEvent e) {
    if (int64_t(out_.E.size()) >= limits_.MaxEdges) {
      return Fail(base::Errorf("too many statements: more than {}", limits_.MaxEdges));
    }
    out_.E.push_back(std::move(e));
    return {};
  }

  Result<void> statement(const sourceLine& l) {
    std::string_view t = l.Text;
    // Stopping at a colon too lets "title: X" be recognised. For "A->>B: hi" the word is "A->>B",
    // which matches no keyword and so reaches message().
    size_t we = 0;
    while (we < t.size() && t[we] != ' ' && t[we] != '\t' && t[we] != ':') we++;
    std::string_view kw = t.substr(0, we), rest = seqTrim(t.substr(we));
    size_t restAt = size_t(rest.data() - t.data());
    if (kw == "participant" || kw == "actor") {
      std::string_view name = rest, label;
      // "participant A as Alice" gives the ID A and the label Alice; without " as " the label is
      // left empty and the name is shown.
      if (size_t as = rest.find(" as "); as != std::string_view::npos) {
        name = rest.substr(0, as);
        label = seqTrim(rest.substr(as + 4));
      }
      int32_t p = TRY(participant(l, name, restAt));
      // A participant already mentioned keeps its column and just has its look and label changed
      // by a later declaration.
      out_.P[size_t(p)].Actor = kw == "actor";
      if (!label.empty()) out_.P[size_t(p)].Label = detail::decodeEntities(label);
      return {};
    }
    if (kw == "autonumber") {
      // Repeating autonumber neither restarts nor stops the count.
      if (number_ == 0) number_ = 1;
      return {};
    }
    if (kw == "title") {
      if (rest.starts_with(':')) rest = seqTrim(rest.substr(1));
      out_.Title = detail::decodeEntities(rest);
      return {};
    }
    if (kw == "activate" || kw == "deactivate") {
      seqEvent e{kw == "activate" ? seqKind::Activate : seqKind::Deactivate};
      e.A = TRY(participant(l, rest, restAt));
      return activation(l, std::move(e));
    }
    if (kw == "Note" || kw == "note") return note(l, rest, restAt);
    if (kw == "loop" || kw == "alt" || kw == "opt" || kw == "par") {
      if (int64_t(open_.size()) >= limits_.MaxDepth) {
        return Fail(base::Errorf("blocks nested too deep: more than {}", limits_.MaxDepth));
      }
      open_.emplace_back(kw);
      seqEvent e{seqKind::Open};
      e.Keyword = std::string(kw);
      e.Text = detail::decodeEntities(rest);
      return push(std::move(e));
    }
    if (kw == "else" || kw == "and") {
      std::string_view owner = kw == "else" ? "alt" : "par";
      // Only the innermost block is looked at, so an "else" inside a loop inside an alt is refused
      // until the loop has ended.
      if (open_.empty() || open_.back() != owner) return Fail(lineError(l, 0, fmt::format("a statement inside {}", owner)));
      seqEvent e{seqKind::Section};
      e.Text = detail::decodeEntities(rest);
      return push(std::move(e));
    }
    if (kw == "end") {
      if (open_.empty()) return Fail(lineError(l, 0, "a statement (no block is open)"));
      if (!rest.empty()) return Fail(lineError(l, restAt, "a line end after \"end\""));
      open_.pop_back();
      return push(seqEvent{seqKind::End});
    }
    return message(l);
  }

  Result<void> activation(const sourceLine& l, seqEvent e) {
    // operator[] starts a participant at 0 on first use, so the map needs no setting up.
    int32_t& depth = active_[e.A];
    if (e.Kind == seqKind::Deactivate) {
      // Refusing this here means the layout's depth never falls below 0 and each deactivation
      // finds a bar to close.
      if (depth == 0) return Fail(lineError(l, 0, fmt::format("an active participant to deactivate ({} is not)", out_.P[size_t(e.A)].ID)));
      depth--;
    } else {
      depth++;
    }
    return push(std::move(e));
  }

  Result<void> note(const sourceLine& l, std::string_view rest, size_t at) {
    seqEvent e{seqKind::Note};
    size_t skip = 0;
    if (rest.starts_with("left of ")) {
      // skip is the length of the prefix just matched, including its trailing space; it also moves
      // the error column along.
      e.Place = notePlace::Left, skip = 8;
    } else if (rest.starts_with("right of ")) {
      e.Place = notePlace::Right, skip = 9;
    } else if (rest.starts_with("over ")) {
      e.Place = notePlace::Over, skip = 5;
    } else {
      return Fail(lineError(l, at, "\"left of\", \"right of\" or \"over\""));
    }
    std::string_view who = rest.substr(skip);
    // The first colon ends the names, so the note's text may contain more of them.
    size_t colon = who.find(':');
    if (colon == std::string_view::npos) return Fail(lineError(l, l.Text.size(), "':' and the note's text"));
    std::string_view names = who.substr(0, colon);
    size_t whoAt = at + skip;
    size_t comma = names.find(',');
    if (comma != std::string_view::npos && e.Place != notePlace::Over) {
      return Fail(lineError(l, whoAt + comma, "':' (only a note over may span two participants)"));
    }
    e.A = TRY(participant(l, names.substr(0, comma), whoAt));
    // For a single participant B equals A, so the layout can use both ends without a special case.
    e.B = comma == std::string_view::npos ? e.A : TRY(participant(l, names.substr(comma + 1), whoAt + comma + 1));
    e.Text = detail::decodeEntities(seqTrim(who.substr(colon + 1)));
    return push(std::move(e));
  }

  Result<void> message(const sourceLine& l) {
    std::string_view t = l.Text;
    // Starts at 1 because an arrow needs a sender before it. A hyphen that begins none of the
    // arrows is passed over, so "web-app->>B" splits at the arrow and not inside the name.
    for (size_t i = 1; i < t.size(); i++) {
      if (t[i] != '-') continue;
      for (const arrowForm& a : kArrows) {
        if (t.substr(i, a.Text.size()) != a.Text) continue;
        seqEvent e{seqKind::Message};
        e.Line = a.Line;
        e.End = a.End;
        // The sender is resolved before the receiver, so it gets the earlier column when both are
        // new.
        e.A = TRY(participant(l, t.substr(0, i), 0));
        size_t p = i + a.Text.size();
        if (p < t.size() && (t[p] == '+' || t[p] == '-')) {
          (t[p] == '+' ? e.ActivateTo : e.DeactivateFrom) = true;
          p++;
        }
        size_t colon = t.find(':', p);
        std::string_view to = t.substr(p, colon == std::string_view::npos ? std::string_view::npos : colon - p);
        e.B = TRY(participant(l, to, p));
        if (colon != std::string_view::npos) e.Text = detail::decodeEntities(seqTrim(t.substr(colon + 1)));
        if (number_ > 0) e.Number = number_++;
        // Copied out first because e is moved into the chart on the next step.
        bool activate = e.ActivateTo, deactivate = e.DeactivateFrom;
        int32_t from = e.A, target = e.B;
        TRY(push(std::move(e)));
        // "+" activates the receiver and "-" deactivates the sender. These events go in after the
        // message so that the layout starts or ends the bar at the message's own line.
        if (activate) TRY(activation(l, seqEvent{seqKind::Activate, target}));
        if (deactivate) TRY(activation(l, seqEvent{seqKind::Deactivate, from}));
        return {};
      }
    }
    return Fail(lineError(l, 0, "a message (such as A->>B: text), a note or a statement"));
  }

  ParseLimits limits_;
  seqChart out_;
  std::unordered_map<std::string, int32_t> index_;
  std::unordered_map<int32_t, int32_t> active_;
  // Keywords of the open blocks, innermost last.
  std::vector<std::string> open_;
  // The next message's number, or 0 while numbering is off.
  int32_t number_ = 0;
};

// An open block while the statements are walked.
struct openBlock {
  // An index and not a pointer, because the item list keeps growing while the block is open and
  // may move its contents.
  size_t Item = 0;
  // MinX starts above MaxX, which marks a block that nothing has touched yet; the End case tests
  // for it.
  double MinX = std::numeric_limits<double>::infinity(), MaxX = -std::numeric_limits<double>::infinity();
  int32_t Inner = 0;  // depth of the blocks nested inside
  textBlock Label, Keyword;
};

}  // namespace

// Works from X and Y of 0 and moves everything into place at the end. Lifelines, bars and
// participants carry the participant's index as Source, while messages, notes and blocks carry the
// event's index.
base::Result<Diagram> LayoutSequence(std::string_view source, const LayoutOptions& opt) {
  seqChart chart = TRY(seqReader(opt.Limits).Run(source));
  Measurer measure = opt.Measure ? opt.Measure : Measurer(detail::estimateText);
  const double fs = opt.FontSize, lineH = measure("Mg", fs).H;
  const double pad = opt.Padding.value_or(8);
  // Message and block labels get no practical width limit; the columns and frames widen to suit
  // them instead.
  constexpr double kUnwrapped = 1e9;
  auto text = [&](std::string_view s, double width) { return detail::measureText(s, width, fs, lineH, measure); };
  Diagram out;
  out.FontSize = fs;
  out.LineHeight = lineH;

  // Columns: boxes side by side, then pushed apart until the labels between them fit.
  const size_t n = chart.P.size();
  std::vector<textBlock> names(n);
  std::vector<double> boxW(n), centre(n);
  double rowH = 0;
  const double figureH = 2.4 * fs;
  for (size_t i = 0; i < n; i++) {
    names[i] = text(chart.P[i].Label, opt.LabelWidth);
    boxW[i] = std::max(names[i].Size.W + 2 * fs, 6 * fs);
    // All participants share the tallest box's height. An actor needs 2.8 font sizes beyond its
    // label for the figure, the others 1.6.
    rowH = std::max(rowH, names[i].Size.H + (chart.P[i].Actor ? figureH + 0.4 * fs : 1.6 * fs));
  }
  // Edges start 2.5 font sizes apart: at size 16, two boxes 96 wide have centres at 48 and 48 + 48
  // + 40 + 48 = 184.
  for (size_t i = 0; i < n; i++) centre[i] = i == 0 ? boxW[0] / 2 : centre[i - 1] + boxW[i - 1] / 2 + 2.5 * fs + boxW[i] / 2;
  // Indexed like chart.E, so the walk down the page reuses these sizes instead of measuring again.
  std::vector<textBlock> labels(chart.E.size());
  // A smallest distance between the centres of columns A and B, with A to the left of B.
  struct need {
    int32_t A, B;
    double Gap;
  };
  std::vector<need> needs;
  for (size_t k = 0; k < chart.E.size(); k++) {
    const seqEvent& e = chart.E[k];
    if (e.Kind == seqKind::Message) {
      labels[k] = text(e.Text, kUnwrapped);
      double w = labels[k].Size.W + 1.5 * fs;
      if (e.A == e.B) {
        // A message to oneself sticks out to the right, so it needs room before the next column.
        // The last column has none after it, and the frame at the end makes the room.
        if (size_t(e.A) + 1 < n) needs.push_back({e.A, e.A + 1, w + 2 * fs});
      } else {
        needs.push_back({std::min(e.A, e.B), std::max(e.A, e.B), w});
      }
    } else if (e.Kind == seqKind::Note) {
      labels[k] = text(e.Text, opt.LabelWidth);
      double w = labels[k].Size.W + 2 * fs;
      // Half the neighbour's box is added because the distance is measured to its centre, while
      // the note has to stop short of its edge.
      if (e.Place == notePlace::Right && size_t(e.A) + 1 < n) needs.push_back({e.A, e.A + 1, w + boxW[size_t(e.A) + 1] / 2});
      if (e.Place == notePlace::Left && e.A > 0) needs.push_back({e.A - 1, e.A, w + boxW[size_t(e.A) - 1] / 2});
    } else if (e.Kind == seqKind::Open || e.Kind == seqKind::Section) {
      labels[k] = text(e.Text, kUnwrapped);
    }
  }
  // Narrow spans go first so that wide ones benefit from the room already made. With columns 100
  // apart, A to B needing 200 and A to C needing 300, this order ends with C at 300 from A; the
  // other order would give 400.
  std::stable_sort(needs.begin(), needs.end(), [](const need& a, const need& b) { return a.B - a.A < b.B - b.A; });
  for (const need& nd : needs) {
    double short_ = nd.Gap - (centre[size_t(nd.B)] - centre[size_t(nd.A)]);
    if (short_ > 0) {
      // Moving B together with everything to its right never shrinks a distance settled earlier.
      for (size_t i = size_t(nd.B); i < n; i++) centre[i] += short_;
    }
  }

  // Lifelines first, so everything else lies over them; their ends are set at the bottom.
  for (size_t i = 0; i < n; i++) {
    Item it{ItemKind::Lifeline};
    it.Source = int32_t(i);
    it.Line = LineKind::Dotted;
    out.Items.push_back(std::move(it));
  }
  const double barW = 0.625 * fs, barStep = 0.3125 * fs;
  struct bar {
    int32_t P;
    double Y;
    int32_t Depth;
  };
  std::vector<bar> bars;
  std::vector<Item> activations;  // drawn under messages and notes, after the lifelines
  std::vector<int32_t> depth(n, 0);
  std::vector<openBlock> blocks;
  // Widens every open block, not just the innermost, so outer frames also cover what inner ones
  // hold.
  auto touch = [&](double lo, double hi) {
    for (openBlock& b : blocks) b.MinX = std::min(b.MinX, lo), b.MaxX = std::max(b.MaxX, hi);
  };
  // Where a message meets a participant: the edge of its innermost bar facing the other end.
  auto attach = [&](int32_t p, bool towardsRight) {
    double x = centre[size_t(p)];
    int32_t d = depth[size_t(p)];
    if (d == 0) return x;
    // At size 16 bars are 10 wide and step 5 to the right, so with two open the inner one runs
    // from the lifeline to 10 right of it.
    x += (d - 1) * barStep;
    return towardsRight ? x + barW / 2 : x - barW / 2;
  };
  // y is where the next thing goes. lastY is the line of the latest message, or the point just
  // after a closed block, and bars start and end there; notes move y alone.
  double y = rowH + fs, lastY = y;
  auto closeBar = [&](int32_t p, double at) {
    // Searching from the back finds the participant's innermost bar, the one opened last.
    for (size_t i = bars.size(); i-- > 0;) {
      if (bars[i].P != p) continue;
      Item it{ItemKind::Activation};
      it.Source = p;
      double x = centre[size_t(p)] + bars[i].Depth * barStep;
      // A bar opened and closed at the same height would vanish, so it gets at least half a font
      // size.
      it.Box = {x - barW / 2, bars[i].Y, barW, std::max(at - bars[i].Y, fs / 2)};
      activations.push_back(std::move(it));
      bars.erase(bars.begin() + ptrdiff_t(i));
      return;
    }
  };
  for (size_t k = 0; k < chart.E.size(); k++) {
    const seqEvent& e = chart.E[k];
    const textBlock& lb = labels[k];
    switch (e.Kind) {
      case seqKind::Message: {
        Item it{ItemKind::Message};
        it.Source = int32_t(k);
        it.Line = e.Line;
        it.End = e.End;
        it.Number = e.Number;
        it.Lines = lb.Lines;
        if (e.A == e.B) {
          double x = attach(e.A, true), loop = 2 * fs;
          it.LabelBox = {x + loop + fs / 4, y, lb.Size.W, lb.Size.H};
          // The loop is set beside its label: with size 16 and a label 20 high, it leaves at y + 6
          // and returns at y + 25.2.
          double y1 = y + std::max(lb.Size.H / 2, fs / 2) - fs / 4, y2 = y1 + 1.2 * fs;
          it.Route = {{x, y1}, {x + loop, y1}, {x + loop, y2}, {x, y2}};
          touch(centre[size_t(e.A)] - fs, it.LabelBox.Right());
          lastY = y2;
          y = y2 + fs;
        } else {
          bool right = centre[size_t(e.B)] > centre[size_t(e.A)];
          // Depths are those before this message's own activation, so an arrow with "+" stops at
          // the lifeline or at the bar already open.
          double x0 = attach(e.A, right), x1 = attach(e.B, !right);
          double lineY = y + lb.Size.H + 0.3 * fs;
          it.LabelBox = {(x0 + x1) / 2 - lb.Size.W / 2, y, lb.Size.W, lb.Size.H};
          it.Route = {{x0, lineY}, {x1, lineY}};
          touch(std::min(x0, x1), std::max(x0, x1));
          lastY = lineY;
          y = lineY + fs;
        }
        it.Box = it.LabelBox;
        out.Items.push_back(std::move(it));
        break;
      }
      case seqKind::Activate:
        // Depth is stored before the increase, so an outermost bar has 0 and sits centred on the
        // lifeline.
        bars.push_back({e.A, lastY, depth[size_t(e.A)]});
        depth[size_t(e.A)]++;
        break;
      case seqKind::Deactivate:
        closeBar(e.A, lastY);
        depth[size_t(e.A)]--;
        break;
      case seqKind::Note: {
        Item it{ItemKind::Note};
        it.Source = int32_t(k);
        it.Lines = lb.Lines;
        double w = lb.Size.W + fs, h = lb.Size.H + 0.8 * fs;
        double a = centre[size_t(e.A)], b = centre[size_t(e.B)];
        double x = 0;
        switch (e.Place) {
          case notePlace::Left: x = a - 0.5 * fs - w; break;
          case notePlace::Right: x = a + 0.5 * fs; break;
          case notePlace::Over:
            // A note over two participants reaches at least one font size past both centres; over
            // one, b - a is 0 and the text usually decides.
            w = std::max(w, std::abs(b - a) + 2 * fs);
            x = (a + b) / 2 - w / 2;
            break;
        }
        it.Box = {x, y, w, h};
        it.LabelBox = {x + (w - lb.Size.W) / 2, y + 0.4 * fs, lb.Size.W, lb.Size.H};
        touch(x, x + w);
        out.Items.push_back(std::move(it));
        y += h + 0.6 * fs;
        break;
      }
      case seqKind::Open: {
        openBlock b;
        b.Item = out.Items.size();
        b.Label = lb;
        b.Keyword = text(e.Keyword, kUnwrapped);
        Item it{ItemKind::Block};
        it.Source = int32_t(k);
        it.Keyword = e.Keyword;
        it.Lines = lb.Lines;
        // Only the top edge is known yet. The sides, the height and the label's X are filled in at
        // the matching End.
        it.Box.Y = y;
        it.LabelBox = {0, y + 0.2 * fs, lb.Size.W, lb.Size.H};
        out.Items.push_back(std::move(it));
        blocks.push_back(std::move(b));
        y += std::max(lb.Size.H, lineH) + 0.8 * fs;
        break;
      }
      case seqKind::Section: {
        Divider d;
        d.Y = y;
        d.Lines = lb.Lines;
        d.LabelBox = {0, y + 0.2 * fs, lb.Size.W, lb.Size.H};
        // The reader accepts a section only inside an open block, so back() is there.
        out.Items[blocks.back().Item].Dividers.push_back(std::move(d));
        y += std::max(lb.Size.H, lineH) + 0.6 * fs;
        break;
      }
      case seqKind::End: {
        openBlock b = std::move(blocks.back());
        blocks.pop_back();
        // A block that held nothing with a width spans all the columns, from the first centre to
        // the last.
        if (!(b.MinX <= b.MaxX)) b.MinX = centre.empty() ? 0 : centre.front(), b.MaxX = centre.empty() ? 0 : centre.back();
        // The margin grows with the nesting inside: 0.9 font sizes for an innermost block, 1.5
        // with one level within it, on top of the inner frame's own extent.
        double m = 0.9 * fs + 0.6 * fs * b.Inner;
        double tabW = b.Keyword.Size.W + fs;
        // The right side moves out if the keyword's tab and the label need more room than the
        // contents do; section labels can push it further.
        double left = b.MinX - m, right = std::max(b.MaxX + m, left + tabW + b.Label.Size.W + 1.5 * fs);
        Item& it = out.Items[b.Item];
        for (const Divider& d : it.Dividers) right = std::max(right, left + d.LabelBox.W + 2 * fs);
        it.Box = {left, it.Box.Y, right - left, y - it.Box.Y};
        it.LabelBox.X = left + tabW + 0.5 * fs;
        for (Divider& d : it.Dividers) d.LabelBox.X = left + (right - left - d.LabelBox.W) / 2;
        if (!blocks.empty()) {
          openBlock& p = blocks.back();
          // The block is already off the stack, so its finished frame is passed to its parent by
          // hand; this is how the outer frame comes to enclose it.
          p.Inner = std::max(p.Inner, b.Inner + 1);
          p.MinX = std::min(p.MinX, left), p.MaxX = std::max(p.MaxX, right);
        }
        y += 0.6 * fs;
        lastY = y;
        break;
      }
    }
  }
  // Bars still open when the statements run out are closed at this height.
  double bottom = y + 0.4 * fs;
  while (!bars.empty()) closeBar(bars.back().P, bottom);
  // Inserting here shifts every later index, which is fine only because all blocks are closed and
  // no openBlock::Item is used again. The lifelines keep indices 0 to n - 1, which the next loop
  // relies on.
  out.Items.insert(out.Items.begin() + ptrdiff_t(n), activations.begin(), activations.end());
  for (size_t i = 0; i < n; i++) {
    out.Items[i].Route = {{centre[i], rowH}, {centre[i], bottom}};
    // Each participant is drawn twice, above its lifeline and below it.
    for (double top : {0.0, bottom}) {
      Item it{ItemKind::Participant};
      it.Source = int32_t(i);
      it.Actor = chart.P[i].Actor;
      it.Box = {centre[i] - boxW[i] / 2, top, boxW[i], rowH};
      it.Lines = names[i].Lines;
      // An actor's label goes at the foot of the box to leave room for the figure; other labels
      // are centred in theirs.
      double ly = it.Actor ? top + rowH - names[i].Size.H - 0.2 * fs : top + (rowH - names[i].Size.H) / 2;
      it.LabelBox = {centre[i] - names[i].Size.W / 2, ly, names[i].Size.W, names[i].Size.H};
      out.Items.push_back(std::move(it));
    }
  }

  // The frame: everything moved inside the padding, the title above.
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX, maxY = n > 0 ? bottom + rowH : 0;
  for (const Item& it : out.Items) {
    // The left edge has to be measured, since a note left of the first participant or a block's
    // margin can reach below 0.
    minX = std::min({minX, it.Box.X, it.LabelBox.X});
    maxX = std::max({maxX, it.Box.Right(), it.LabelBox.Right()});
    for (const base::PointD& p : it.Route) minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
    maxY = std::max(maxY, it.Box.Bottom());
  }
  // With no items both bounds would still be infinite and would spoil the width.
  if (out.Items.empty()) minX = maxX = 0;
  textBlock title = text(chart.Title, opt.LabelWidth * 4);
  double titleRoom = title.Lines.empty() ? 0 : title.Size.H + fs / 2;
  double contentW = maxX - minX, width = std::max(contentW, title.Size.W);
  // Brings the leftmost edge to the padding, centres the drawing if the title is wider, and leaves
  // room above for the title, which is added after the shift.
  detail::shiftItems(out.Items, pad - minX + (width - contentW) / 2, pad + titleRoom);
  detail::addTitle(out.Items, title, pad, width);
  out.Width = width + 2 * pad;
  out.Height = maxY + titleRoom + 2 * pad;
  return out;
}

}  // namespace vexo::mermaid
