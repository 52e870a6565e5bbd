/*
 * Implements the canvas model: editing its records in place, copying it for snapshots, comparing
 * two canvases and looking for numbers that JSON cannot hold. Snapshots copy node and connection
 * records and share the const parts, and both the comparison and the finite check lean on this: a
 * shared pointer or list storage ends the work early. Adding a node fixes its height, ink box or
 * sheet style before it enters the list, where frames stay ahead of other nodes. Connections are
 * tidied in a separate pass that first collects the IDs of the nodes they may attach to.
 */
#include "internal/doc/canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "internal/doc/internal.h"

namespace plenith::doc {

const std::array<std::string_view, 5> NoteColors = {"yellow", "blue", "green", "pink", "grey"};

namespace {

// A sticky without positive height gets 200, a Markdown or code card 240.
void ensureCardHeight(Node& n) {
  // A height that is not a number fails this test too, so it is replaced for the three kinds
  // below. Other kinds keep whatever height they came with.
  if (n.H > 0) return;
  if (n.Kind == Kind::Sticky) {
    n.H = 200;
  } else if (n.Kind == Kind::Markdown || n.Kind == Kind::Code) {
    n.H = 240;
  }
}

// The whitespace that ends a link target. A fixed set, so the result does not depend on the
// locale; a vertical tab is not in it.
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Appends the targets of the image links "![caption](asset:ID)" in text order. Written by hand
// rather than with a regular expression so that a long text costs linear time and no recursion.
void appendImageAssets(std::string_view text, std::vector<ID>& out) {
  // Begins with the caption's closing bracket, so one comparison at that bracket checks both the
  // end of the caption and the start of the target.
  static constexpr std::string_view kTarget = "](asset:";
  size_t from = 0;
  while (true) {
    size_t bang = text.find("![", from);
    if (bang == std::string_view::npos) return;
    // The search starts right after "![", so an empty caption is accepted.
    size_t close = text.find(']', bang + 2);
    if (close == std::string_view::npos) return;  // no later start can match either
    // Every start before close meets the same "]", so a failure skips past it.
    from = close + 1;
    if (text.substr(close, kTarget.size()) != kTarget) continue;
    size_t begin = close + kTarget.size();
    size_t end = begin;
    while (end < text.size() && text[end] != ')' && !isWhite(text[end])) ++end;
    // A target must have at least one character and reach ")" before any whitespace or the end of
    // the text. On failure the scan goes on just after the caption's bracket, so a link that
    // begins inside the rejected target is still found.
    if (end == begin || end >= text.size() || text[end] != ')') continue;
    // For "![a](asset:x1)" the bracket is at 3, the target text runs from 11 to 13, "x1" is
    // appended and the scan resumes at 14. An ID linked twice is appended twice.
    out.emplace_back(text.substr(begin, end - begin));
    from = end + 1;
  }
}

// Exact comparison without a tolerance: the smallest camera move counts as a change, and a
// coordinate that is not a number differs even from its own copy.
bool sameCamera(const Camera& a, const Camera& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

// Lists compare element by element; shared storage is equal without looking.
template <typename T, typename Eq>
bool sameList(const List<T>& a, const List<T>& b, Eq eq) {
  if (a.SameStorage(b)) return true;
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!eq(a[i], b[i])) return false;
  }
  return true;
}

// Lists of the same length are cut at the same places: chunks shared by both are equal.
template <typename T, typename Eq>
bool sameList(const ChunkedList<T>& a, const ChunkedList<T>& b, Eq eq) {
  // The outer call compares the lists of chunks and the inner one the elements of a chunk, so
  // after one sheet is replaced only chunks with storage of their own are walked.
  return sameList(a.Chunks(), b.Chunks(),
                  [&](const List<T>& x, const List<T>& y) { return sameList(x, y, eq); });
}

template <typename T>
bool sameList(const List<T>& a, const List<T>& b) {
  return sameList(a, b, [](const T& x, const T& y) { return x == y; });
}

bool samePair(const std::array<float, 2>& a, const std::array<float, 2>& b) {
  return a[0] == b[0] && a[1] == b[1];
}

bool sameCut(const InkCut& a, const InkCut& b) {
  return samePair(a.From, b.From) && samePair(a.To, b.To) && samePair(a.Radius, b.Radius);
}

bool sameRect(const PageRect& a, const PageRect& b) {
  return a.X == b.X && a.Y == b.Y && a.W == b.W && a.H == b.H;
}

bool sameSize(const PageSize& a, const PageSize& b) { return a.W == b.W && a.H == b.H; }

// Both absent, or both present and equal by same().
template <typename T, typename Eq>
bool samePtr(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b, Eq same) {
  // Also covers two null pointers, so past the next line both can be dereferenced.
  if (a == b) return true;
  if (!a || !b) return false;
  return same(*a, *b);
}

bool sameStroke(const Stroke& a, const Stroke& b) {
  return a.ID == b.ID && a.Color == b.Color && a.Highlight == b.Highlight && a.Width == b.Width &&
         sameList(a.Points, b.Points) && a.Pen == b.Pen && sameList(a.Pressure, b.Pressure) &&
         sameList(a.InkCuts, b.InkCuts, sameCut);
}

bool sameSheet(const Sheet& a, const Sheet& b) {
  return a.Ruling == b.Ruling && a.Spacing == b.Spacing &&
         sameList(a.Ink, b.Ink, [](const auto& x, const auto& y) {
           return samePtr(x, y, sameStroke);
         });
}

bool sameSource(const PDFSource& a, const PDFSource& b) {
  return a.Asset == b.Asset && a.Page == b.Page && a.Text == b.Text &&
         sameList(a.Rects, b.Rects, sameRect) && a.Image == b.Image && a.Color == b.Color &&
         sameList(a.Tags, b.Tags);
}

// Leaves out the measured height and the laid-out box, so a layout pass alone does not make a
// document differ. A new persistent field of a node or its extras has to be added here, or changes
// to it go unnoticed by Equal.
bool sameNode(const Node& a, const Node& b) {
  return a.ID == b.ID && a.Space() == b.Space() && a.Kind == b.Kind && a.X == b.X && a.Y == b.Y &&
         a.W == b.W && a.H == b.H && a.Text == b.Text && a.Color() == b.Color() &&
         a.Lang() == b.Lang() && a.AssetID() == b.AssetID() && a.Page() == b.Page() &&
         samePtr(a.Source(), b.Source(), sameSource) &&
         sameList(a.Points(), b.Points()) && a.Width() == b.Width() && a.Pen() == b.Pen() &&
         sameList(a.Pressure(), b.Pressure()) && sameList(a.InkCuts(), b.InkCuts(), sameCut) &&
         a.Size() == b.Size() && a.Paper() == b.Paper() &&
         sameList(a.Sheets(), b.Sheets(),
                  [](const auto& x, const auto& y) { return samePtr(x, y, sameSheet); });
}

bool sameAsset(const Asset& a, const Asset& b) {
  return a.ID == b.ID && a.Mime == b.Mime && a.Name == b.Name && a.W == b.W && a.H == b.H &&
         sameList(a.Pages, b.Pages, sameSize) && a.Src == b.Src;
}

bool sameMark(const Mark& a, const Mark& b) {
  return a.ID == b.ID && a.Asset == b.Asset && a.Page == b.Page && a.Kind == b.Kind &&
         a.Color == b.Color && sameList(a.Rects, b.Rects, sameRect) && a.Text() == b.Text() &&
         sameList(a.Points(), b.Points()) && a.Width() == b.Width() && a.Pen() == b.Pen() &&
         sameList(a.Pressure(), b.Pressure()) && sameList(a.InkCuts(), b.InkCuts(), sameCut);
}

bool sameConnection(const Connection& a, const Connection& b) {
  return a.ID == b.ID && a.From.Node == b.From.Node && a.From.Side == b.From.Side &&
         a.To.Node == b.To.Node && a.To.Side == b.To.Side && a.Arrows == b.Arrows &&
         a.Color == b.Color && a.Dashed == b.Dashed && a.Label == b.Label &&
         a.LabelPosition == b.LabelPosition;
}

// Order matters: the same records in another order are different. T may be const, as for marks, or
// not, as for nodes; stripping const in the last parameter lets one signature take the comparison
// functions of both.
template <typename T>
bool sameRecords(const std::vector<std::shared_ptr<T>>& a, const std::vector<std::shared_ptr<T>>& b,
                 bool (*same)(const std::remove_const_t<T>&, const std::remove_const_t<T>&)) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // One shared record, or null on both sides, is equal without a look inside. Null on one side
    // only is a difference.
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !same(*a[i], *b[i])) return false;
  }
  return true;
}

// Finds numbers that JSON cannot hold. Each function returns empty when all is finite, else the
// path of the first bad number below what it looks at; paths are built only on failure.
std::string badFloats(const List<float>& l) {
  for (size_t i = 0; i < l.size(); ++i) {
    if (!std::isfinite(l[i])) return fmt::format("[{}]", i);
  }
  return {};
}

std::string badCuts(const List<InkCut>& l) {
  for (size_t i = 0; i < l.size(); ++i) {
    const InkCut& k = l[i];
    for (float v : {k.From[0], k.From[1], k.To[0], k.To[1], k.Radius[0], k.Radius[1]}) {
      if (!std::isfinite(v)) return fmt::format("[{}]", i);
    }
  }
  return {};
}

std::string badRects(const List<PageRect>& l) {
  for (size_t i = 0; i < l.size(); ++i) {
    const PageRect& r = l[i];
    if (!std::isfinite(r.X) || !std::isfinite(r.Y) || !std::isfinite(r.W) || !std::isfinite(r.H)) {
      return fmt::format("[{}]", i);
    }
  }
  return {};
}

std::string badCamera(const Camera& c) {
  if (!std::isfinite(c.X)) return ".X";
  if (!std::isfinite(c.Y)) return ".Y";
  if (!std::isfinite(c.Z)) return ".Z";
  return {};
}

// The first non-empty result, prefixed.
std::string under(std::string_view prefix, const std::string& bad) {
  // An empty result must stay empty and not become the bare prefix, because callers take any
  // non-empty string as a failure. With prefix ".points", "[7]" becomes ".points[7]".
  return bad.empty() ? std::string() : std::string(prefix) + bad;
}

std::string badStroke(const Stroke& s) {
  if (!std::isfinite(s.Width)) return ".width";
  if (auto b = under(".points", badFloats(s.Points)); !b.empty()) return b;
  if (auto b = under(".pressure", badFloats(s.Pressure)); !b.empty()) return b;
  return under(".inkCuts", badCuts(s.InkCuts));
}

// Lists shared with the node before (the same storage) were checked when they came in.
std::string badNode(const Node& n, const Node* before) {
  // Scalars are tested on every call, even when before is given: they lie in the node's own
  // record, which can change in place, so no shared pointer can vouch for them.
  const std::pair<const char*, double> scalars[] = {{".x", n.X}, {".y", n.Y}, {".w", n.W},
                                                    {".h", n.H}, {".width", n.Width()},
                                                    {".size", n.Size()}};
  for (const auto& [name, v] : scalars) {
    if (!std::isfinite(v)) return name;
  }
  // True when there is something to look at and it is not the very object the earlier node held.
  // If another node now stands at this index the pointers differ and its lists are searched in
  // full, so a reordering costs time but hides nothing.
  auto fresh = [before](const void* now, const void* then) {
    return now != nullptr && (before == nullptr || now != then);
  };
  if (fresh(n.Source().get(), before ? before->Source().get() : nullptr)) {
    if (auto b = under(".source.rects", badRects(n.Source()->Rects)); !b.empty()) return b;
  }
  if (fresh(n.Points().Storage(), before ? before->Points().Storage() : nullptr)) {
    if (auto b = under(".points", badFloats(n.Points())); !b.empty()) return b;
  }
  if (fresh(n.Pressure().Storage(), before ? before->Pressure().Storage() : nullptr)) {
    if (auto b = under(".pressure", badFloats(n.Pressure())); !b.empty()) return b;
  }
  if (fresh(n.InkCuts().Storage(), before ? before->InkCuts().Storage() : nullptr)) {
    if (auto b = under(".inkCuts", badCuts(n.InkCuts())); !b.empty()) return b;
  }
  if (fresh(n.Sheets().Storage(), before ? before->Sheets().Storage() : nullptr)) {
    // Sheets are shared and never changed in place: one still at its index was checked, and
    // so was every sheet of a chunk still at its place.
    const ChunkedList<std::shared_ptr<const Sheet>>* was = before ? &before->Sheets() : nullptr;
    const auto& chunks = n.Sheets().Chunks();
    // Chunk c is taken to begin at index c * k, which holds as long as every chunk before the last
    // is full. With k sheets to a chunk, sheet 3 of chunk 2 is reported as 2k + 3.
    constexpr size_t k = ChunkedList<std::shared_ptr<const Sheet>>::kChunk;
    for (size_t c = 0; c < chunks.size(); ++c) {
      if (was != nullptr && c < was->Chunks().size() && chunks[c].SameStorage(was->Chunks()[c])) {
        continue;
      }
      for (size_t i = c * k; i < c * k + chunks[c].size(); ++i) {
        const auto& sh = n.Sheets()[i];
        // Inside a chunk with new storage, single sheets that kept their place are still skipped.
        // Inserting a sheet at the front shifts the others, so they are searched again unless the
        // same sheet happens to stand at the index.
        if (!sh || (was != nullptr && i < was->size() && (*was)[i] == sh)) continue;
        if (!std::isfinite(sh->Spacing)) return fmt::format(".sheets[{}].spacing", i);
        for (size_t j = 0; j < sh->Ink.size(); ++j) {
          if (!sh->Ink[j]) continue;
          if (auto b = badStroke(*sh->Ink[j]); !b.empty()) {
            return fmt::format(".sheets[{}].ink[{}]{}", i, j, b);
          }
        }
      }
    }
  }
  return {};
}

std::string badMark(const Mark& m) {
  if (!std::isfinite(m.Width())) return ".width";
  if (auto b = under(".rects", badRects(m.Rects)); !b.empty()) return b;
  if (auto b = under(".points", badFloats(m.Points())); !b.empty()) return b;
  if (auto b = under(".pressure", badFloats(m.Pressure())); !b.empty()) return b;
  return under(".inkCuts", badCuts(m.InkCuts()));
}

// Builds the full path by putting the record's position before what the helpers return, for
// example "nodes[2].sheets[0].ink[4].points[7]". The search stops at the first bad number, so a
// canvas with several reports one at a time.
std::string badCanvas(const Canvas& c, const Canvas* checked) {
  if (auto b = under("camera", badCamera(c.Camera)); !b.empty()) return b;
  if (!std::isfinite(c.Primary.FirstPage.W)) return "primary.firstPage.w";
  if (!std::isfinite(c.Primary.FirstPage.H)) return "primary.firstPage.h";
  for (size_t i = 0; i < c.Nodes.size(); ++i) {
    if (!c.Nodes[i]) continue;
    // Transactions rarely reorder, so the node at the same index is the one to compare with.
    const Node* before = nullptr;
    // Null entries keep their index in a snapshot, which is what lets the two lists be matched by
    // position. Without a partner the node is searched in full.
    if (checked != nullptr && i < checked->Nodes.size() && checked->Nodes[i]) {
      before = checked->Nodes[i].get();
    }
    if (auto b = badNode(*c.Nodes[i], before); !b.empty()) return fmt::format("nodes[{}]{}", i, b);
  }
  for (const auto& [id, a] : c.Assets) {
    if (!a) continue;
    if (checked != nullptr) {
      auto it = checked->Assets.find(id);
      // Asset records are const, so the same pointer means the same page sizes. The marks below
      // are skipped for the same reason, while a node is looked at even if its pointer is
      // unchanged.
      if (it != checked->Assets.end() && it->second == a) continue;
    }
    for (size_t i = 0; i < a->Pages.size(); ++i) {
      if (!std::isfinite(a->Pages[i].W) || !std::isfinite(a->Pages[i].H)) {
        return fmt::format("assets[{}].pages[{}]", id, i);
      }
    }
  }
  for (size_t i = 0; i < c.Marks.size(); ++i) {
    const auto& m = c.Marks[i];
    if (!m) continue;
    if (checked != nullptr && i < checked->Marks.size() && checked->Marks[i] == m) continue;
    if (auto b = badMark(*m); !b.empty()) return fmt::format("marks[{}]{}", i, b);
  }
  for (size_t i = 0; i < c.Connections.size(); ++i) {
    const auto& e = c.Connections[i];
    // Connections can be changed in place, so there is no shortcut through checked; one number for
    // each is cheap to test.
    if (e && !std::isfinite(e->LabelPosition)) {
      return fmt::format("connections[{}].labelPosition", i);
    }
  }
  for (const auto& [id, p] : c.PDFCanvases) {
    for (const auto& [name, cam] : {std::pair<const char*, const Camera*>{".camera", &p.Camera},
                                    {".reading", &p.Reading},
                                    {".organizing", &p.Organizing}}) {
      if (auto b = badCamera(*cam); !b.empty()) return fmt::format("pdfCanvases[{}]{}{}", id, name, b);
    }
  }
  return {};
}

}  // namespace

bool Presentation::IsZero() const {
  return Node.empty() && Kind.empty() && Pages == 0 && FirstPage.W == 0 && FirstPage.H == 0;
}

List<InkCut> TransformInkCuts(const List<InkCut>& cuts, float sx, float sy, float dx, float dy) {
  // Returning the argument keeps its storage shared, so later comparisons can still stop at the
  // storage test. Building an equal new list would lose that.
  if (sx == 1 && sy == 1 && dx == 0 && dy == 0) return cuts;
  std::vector<InkCut> out;
  out.reserve(cuts.size());
  for (const InkCut& c : cuts) {
    InkCut t;
    t.From = {c.From[0] * sx + dx, c.From[1] * sy + dy};
    t.To = {c.To[0] * sx + dx, c.To[1] * sy + dy};
    // Radii are lengths: they scale but do not shift. With scale (2, 3) and offset (1, -1), a
    // point (10, 20) goes to (21, 59) and a radius (4, 4) to (8, 12).
    t.Radius = {c.Radius[0] * sx, c.Radius[1] * sy};
    out.push_back(t);
  }
  return List<InkCut>(std::move(out));
}

double PaperStyle::RuleSpacing() const {
  if (Spacing > 0) return Spacing;
  return Ruling == "lined" ? 32 : 24;
}

bool Node::IsTextCard() const { return Kind == Kind::Markdown || Kind == Kind::Sticky; }

bool Node::IsFixedCard() const {
  return Kind == Kind::Markdown || Kind == Kind::Sticky || Kind == Kind::Code;
}

PaperStyle Node::NotebookStyle() const {
  const auto& sheets = Sheets();
  // Only the first entry counts: when it is null the default is returned even if later sheets have
  // a style.
  if (sheets.empty() || !sheets[0]) return PaperStyle{"lined", 0};
  return PaperStyle{sheets[0]->Ruling, sheets[0]->Spacing};
}

void Node::SetNotebookStyle(const PaperStyle& style) {
  std::vector<std::shared_ptr<const Sheet>> sheets;
  bool copied = false;
  const auto& current = Sheets();
  for (size_t i = 0; i < current.size(); ++i) {
    const auto& sh = current[i];
    // Sheets that already match are left shared. If all match, Set() is never called, so a node
    // without extras does not get any.
    if (!sh || (sh->Ruling == style.Ruling && sh->Spacing == style.Spacing)) continue;
    if (!copied) {
      sheets = current.Copy();
      copied = true;
    }
    // The old sheet is const and may belong to a snapshot as well, so the change goes into a new
    // one. Its ink list is carried over with the copy.
    auto restyled = std::make_shared<Sheet>(*sh);
    restyled->Ruling = style.Ruling;
    restyled->Spacing = style.Spacing;
    sheets[i] = std::move(restyled);
  }
  // Stored only after the loop, because current refers to the list that this assignment replaces.
  if (copied) Set().Sheets = ChunkedList<std::shared_ptr<const Sheet>>(sheets);
}

std::pair<PageSize, bool> Asset::PageSize(int64_t page) const {
  if (Pages.empty()) return {{}, false};
  // An index below zero or past the end falls back to the first page; the list is known not to be
  // empty here.
  if (page < 0 || page >= static_cast<int64_t>(Pages.size())) page = 0;
  doc::PageSize s = Pages[static_cast<size_t>(page)];
  return {s, s.W > 0 && s.H > 0};
}

// A linear search that skips null entries. It hands out a changeable node even from a const
// canvas, and the pointer is good only while something still owns the record.
Node* Canvas::Node(const ID& id) const {
  for (const auto& n : Nodes) {
    if (n && n->ID == id) return n.get();
  }
  return nullptr;
}

const Asset* Canvas::Asset(const ID& id) const {
  auto it = Assets.find(id);
  return it == Assets.end() ? nullptr : it->second.get();
}

Connection* Canvas::Connection(const ID& id) const {
  for (const auto& e : Connections) {
    if (e && e->ID == id) return e.get();
  }
  return nullptr;
}

std::vector<std::shared_ptr<const Mark>> Canvas::MarksOn(const ID& asset, int64_t page) const {
  std::vector<std::shared_ptr<const Mark>> out;
  for (const auto& m : Marks) {
    if (m && m->Asset == asset && m->Page == page) out.push_back(m);
  }
  return out;
}

std::vector<std::shared_ptr<Node>> Canvas::Frames() const {
  // Within Canvas the plain name Node means the member function, so the type has to be written
  // with its namespace.
  std::vector<std::shared_ptr<doc::Node>> out;
  for (const auto& n : Nodes) {
    if (n && n->Kind == Kind::Frame) out.push_back(n);
  }
  return out;
}

void Canvas::FramesFirst() {
  // Most documents are in order already: those are not copied, as a large one read is not.
  auto frame = [](const std::shared_ptr<doc::Node>& n) { return n && n->Kind == Kind::Frame; };
  if (std::is_partitioned(Nodes.begin(), Nodes.end(), frame)) return;
  std::stable_partition(Nodes.begin(), Nodes.end(), frame);
}

void Canvas::Add(std::shared_ptr<doc::Node> node) {
  if (!node) return;
  ensureCardHeight(*node);
  // Moves and resizes the node from its points, so an ink node's own W and H are replaced unless
  // it has fewer than two points or an odd count of coordinates.
  if (node->Kind == Kind::Ink) FitInk(*node);
  // Spreads the first sheet's style over the whole notebook: sheets of "grid" 20 and "lined" 0
  // both end as "grid" 20.
  if (node->Kind == Kind::Notebook) node->SetNotebookStyle(node->NotebookStyle());
  if (node->Kind == Kind::Frame) {
    // The first entry that is null or not a frame, or the end if there is none. The new frame thus
    // lands above older frames and below the other nodes, keeping the order that FramesFirst sets
    // up.
    auto at = std::find_if(Nodes.begin(), Nodes.end(),
                           [](const auto& n) { return !n || n->Kind != Kind::Frame; });
    Nodes.insert(at, std::move(node));
    return;
  }
  Nodes.push_back(std::move(node));
}

// Connections go together with the node so that none is left pointing at it. Assets, marks and PDF
// view states stay in the canvas.
void Canvas::Remove(const ID& id) {
  if (Primary.Node == id) Primary = {};
  std::erase_if(Nodes, [&](const auto& n) { return n && n->ID == id; });
  std::erase_if(Connections,
                [&](const auto& e) { return e && (e->From.Node == id || e->To.Node == id); });
}

std::vector<std::shared_ptr<Connection>> Canvas::ConnectionsWithin(
    const std::map<ID, ID>& newIDs) const {
  std::vector<std::shared_ptr<doc::Connection>> out;
  auto mapped = [&](const ID& id) -> const ID* {
    auto it = newIDs.find(id);
    // An ID mapped to an empty one counts as not mapped. The pointer refers into newIDs, which
    // stays unchanged during the loop.
    return it == newIDs.end() || it->second.empty() ? nullptr : &it->second;
  };
  for (const auto& e : Connections) {
    if (!e) continue;
    const ID* from = mapped(e->From.Node);
    const ID* to = mapped(e->To.Node);
    // Both ends must be mapped, and to different nodes. With a to a2 and b to b2, a connection
    // from a to b is copied as a2 to b2, while one from a to c is left out.
    if (from == nullptr || to == nullptr || *from == *to) continue;
    auto copy = std::make_shared<doc::Connection>(*e);
    copy->ID = NewConnectionID();
    copy->From.Node = *from;
    copy->To.Node = *to;
    out.push_back(std::move(copy));
  }
  return out;
}

// Nodes and connections are changed in place through their pointers, so each gets a record of its
// own here; sharing them would let later edits reach into the snapshot.
Canvas Canvas::Snapshot() const {
  Canvas s;
  s.Version = Version;
  s.Primary = Primary;
  s.Name = Name;
  s.Camera = Camera;
  s.Nodes.reserve(Nodes.size());
  for (const auto& n : Nodes) {
    s.Nodes.push_back(n ? std::make_shared<doc::Node>(*n) : nullptr);
  }
  s.Assets = Assets;
  s.Marks = Marks;
  s.Connections.reserve(Connections.size());
  for (const auto& e : Connections) {
    s.Connections.push_back(e ? std::make_shared<doc::Connection>(*e) : nullptr);
  }
  s.PDFCanvases = PDFCanvases;
  return s;
}

Presentation Canvas::Presentation() const {
  if (Primary.Node.empty()) return {};
  const doc::Node* n = Node(Primary.Node);
  // The named node must lie on the main canvas, in no space, and still have the recorded kind.
  // Otherwise the document has no primary form.
  if (n == nullptr || !n->Space().empty() || n->Kind != Primary.Kind) return {};
  if (n->Kind == Kind::PDF) {
    const doc::Asset* a = Asset(n->AssetID());
    // A PDF counts only while its asset exists, has exactly the PDF type and lists at least one
    // page, since the first page's size is read next.
    if (a == nullptr || a->Mime != PDFMime || a->Pages.empty()) return {};
    return {n->ID, Kind::PDF, static_cast<int64_t>(a->Pages.size()), a->Pages[0]};
  }
  if (n->Kind == Kind::Markdown) return {n->ID, Kind::Markdown, 0, {}};
  if (n->Kind == Kind::Notebook) {
    return {n->ID, Kind::Notebook, static_cast<int64_t>(n->Sheets().size()), {}};
  }
  return {};
}

void Canvas::NormalizeConnections() {
  if (Connections.empty()) return;
  // True also lets in nodes whose ID is empty, so a connection end with an empty ID passes if such
  // a node exists.
  detail::NormalizeConnections(Connections, detail::AttachableIDs(Nodes, true));
}

namespace detail {

// Ink nodes are left out, so connections to them are dropped. The nodes must outlive the set and
// keep their IDs unchanged while it is in use.
IDSet AttachableIDs(const std::vector<std::shared_ptr<Node>>& nodes, bool withEmpty) {
  // Views of the node IDs: for a document of many cards, far less than copies of them.
  IDSet out(nodes.size());
  for (const auto& n : nodes) {
    if (n && n->Kind != Kind::Ink && (withEmpty || !n->ID.empty())) out.Add(n->ID.str());
  }
  return out;
}

void NormalizeConnections(std::vector<std::shared_ptr<Connection>>& list, const IDSet& attachable) {
  auto isAttachable = [&](const ID& id) { return attachable.Contains(id.str()); };
  // The IDs of kept records, which stay where they are while the list is compacted in place.
  IDSet ids(list.size());
  size_t kept = 0;
  for (auto& e : list) {
    // This test comes before the ID is recorded, so a dropped connection cannot claim an ID and
    // push out a valid one later in the list.
    if (!e || e->From.Node == e->To.Node || !isAttachable(e->From.Node) ||
        !isAttachable(e->To.Node)) {
      continue;
    }
    // Has to precede the duplicate test: two connections without an ID would otherwise count as
    // duplicates and the second would be lost.
    if (e->ID.empty()) e->ID = NewConnectionID();
    // Of several connections with one ID the first in the list is kept.
    if (!ids.Insert(e->ID.str())) continue;
    if (!ValidSide(e->From.Side)) e->From.Side = Side::Auto;
    if (!ValidSide(e->To.Side)) e->To.Side = Side::Auto;
    if (e->Arrows != ArrowsNone && e->Arrows != ArrowsBoth) e->Arrows = ArrowsEnd;
    // Written so that a position that is not a number is left alone.
    if (e->LabelPosition <= 0 || e->LabelPosition >= 1) e->LabelPosition = 0.5;
    // Closes the gaps left by dropped records. For a, bad, c the count is 1 when c is reached, so
    // c moves to slot 1 and the resize cuts off slot 2. Until something is dropped, each record is
    // already in its slot.
    if (&list[kept] != &e) list[kept] = std::move(e);
    ++kept;
  }
  list.resize(kept);
  // Gives memory back only when the spare room exceeds an eighth of what is kept: with 80 records,
  // 10 spare slots stay and 11 lead to a shrink.
  if (list.capacity() - kept > kept / 8) list.shrink_to_fit();
}

}  // namespace detail

Canvas New() {
  Canvas c;
  c.Version = 8;
  c.Camera = {0, 0, 1};
  return c;
}

bool Equal(const Canvas* a, const Canvas* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  // Of Primary only the node and kind are compared; its page count and first page size are derived
  // and may differ.
  if (a->Version != b->Version || a->Name != b->Name || !sameCamera(a->Camera, b->Camera) ||
      a->Primary.Node != b->Primary.Node || a->Primary.Kind != b->Primary.Kind) {
    return false;
  }
  if (!sameRecords(a->Nodes, b->Nodes, sameNode)) return false;
  // With equal sizes, finding each key of a in b is enough to show that both maps have the same
  // keys.
  if (a->PDFCanvases.size() != b->PDFCanvases.size()) return false;
  for (const auto& [id, p] : a->PDFCanvases) {
    auto it = b->PDFCanvases.find(id);
    if (it == b->PDFCanvases.end()) return false;
    const PDFCanvas& q = it->second;
    if (!sameCamera(p.Camera, q.Camera) || !sameCamera(p.Reading, q.Reading) ||
        !sameCamera(p.Organizing, q.Organizing) || p.View != q.View) {
      return false;
    }
  }
  if (a->Assets.size() != b->Assets.size()) return false;
  for (const auto& [id, asset] : a->Assets) {
    auto it = b->Assets.find(id);
    if (it == b->Assets.end() || !samePtr(asset, it->second, sameAsset)) return false;
  }
  if (!sameRecords(a->Connections, b->Connections, sameConnection)) return false;
  return sameRecords(a->Marks, b->Marks, sameMark);
}

// Kinds missing from the table, such as ink, get the 360 at the end.
double DefaultWidth(const Kind& kind) {
  static const std::pair<const Kind*, double> widths[] = {
      {&Kind::Text, 240},    {&Kind::Sticky, 200},  {&Kind::Markdown, 360},
      {&Kind::Code, 520},    {&Kind::Diagram, 480}, {&Kind::Formula, 320},
      {&Kind::MindMap, 160}, {&Kind::Picture, 360}, {&Kind::PDF, 420},
      {&Kind::Notebook, 300}, {&Kind::Frame, 800},
  };
  for (const auto& [k, w] : widths) {
    if (*k == kind) return w;
  }
  return 360;
}

std::pair<double, double> PaperSize(std::string_view paper) {
  // The match is exact and case-sensitive, so "Letter" gives the other size.
  if (paper == "letter") return {816, 1056};
  return {794, 1123};
}

// For a width of 2 this gives 8 for a marker, 4 for a pencil, 3 for a fountain pen and 2 for any
// other pen.
double InkExtent(const PenKind& pen, double width) {
  if (pen == PenKind::Marker) return width * 4;
  if (pen == PenKind::Pencil) return width * 2;
  if (pen == PenKind::Fountain) return width * 1.5;
  return width;
}

void FitInk(Node& n) {
  size_t count = n.Points().size();
  // Points are x, y pairs in one flat list. With fewer than two points or a coordinate without its
  // partner, the node is left exactly as it was.
  if (count < 4 || count % 2 != 0) return;
  NodeExtras& x = n.Set();
  // Zero, negative and not-a-number widths all become 2. This comes before the margin is computed
  // from the width.
  if (!(x.Width > 0)) x.Width = 2;
  std::vector<float> pts = x.Points.Copy();
  float pad = static_cast<float>(InkExtent(x.Pen, x.Width) * 0.5);
  float minX = pts[0], maxX = pts[0], minY = pts[1], maxY = pts[1];
  for (size_t i = 0; i + 1 < count; i += 2) {
    minX = std::min(minX, pts[i]);
    maxX = std::max(maxX, pts[i]);
    minY = std::min(minY, pts[i + 1]);
    maxY = std::max(maxY, pts[i + 1]);
  }
  // The box moves by as much as the points move back, so the ink stays put on the canvas. With
  // points (10, 20) and (30, 50) and a margin of 1, X grows by 9, Y by 19, the points become (1,
  // 1) and (21, 31) and the box is 22 by 32. A second call then finds nothing to shift.
  n.X += static_cast<double>(minX - pad);
  n.Y += static_cast<double>(minY - pad);
  float dx = pad - minX;
  float dy = pad - minY;
  // The cuts share the coordinates of the points and must shift by the same amount, or the erased
  // places would slide along the stroke.
  x.InkCuts = TransformInkCuts(x.InkCuts, 1, 1, dx, dy);
  n.W = static_cast<double>((maxX - minX) + 2 * pad);
  n.H = static_cast<double>((maxY - minY) + 2 * pad);
  for (size_t i = 0; i + 1 < count; i += 2) {
    pts[i] += dx;
    pts[i + 1] += dy;
  }
  x.Points = List<float>(std::move(pts));
}

std::vector<ID> AssetsIn(const Node& n) {
  std::vector<ID> out;
  // A space is named by the ID of its asset, so a node inside one depends on that asset. The
  // result can name an asset more than once.
  if (!n.Space().empty()) out.push_back(n.Space());
  if (n.Source()) out.push_back(n.Source()->Asset);
  if (n.Kind == Kind::MindMap || n.Kind == Kind::Markdown || n.Kind == Kind::Sticky ||
      n.Kind == Kind::Text) {
    appendImageAssets(n.Text, out);
  }
  return out;
}

// Sound only if checked passed this test itself, since parts shared with it are skipped.
std::string NonFinite(const Canvas& c, const Canvas* checked) { return badCanvas(c, checked); }

namespace detail {
// With no earlier node to compare with, every list of the node is searched.
std::string NonFiniteIn(const Node& n) { return badNode(n, nullptr); }
}  // namespace detail

}  // namespace plenith::doc
