// The layered layout's working graph and its phases, private to the package. Coordinates are
// those of a top-to-bottom layout: X along a rank, Y across ranks; other directions are mapped
// at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/mermaid/layout.h"

namespace vexo::mermaid::detail {

enum class VertexKind : uint8_t { Real, Dummy, Label, LeftBorder, RightBorder };

struct Vertex {
  VertexKind Kind = VertexKind::Real;
  double W = 0, H = 0;
  int32_t Cluster = -1;  // innermost cluster holding it, or -1
  int32_t Rank = 0, Order = 0;
  double X = 0, Y = 0;
};

struct Arc {
  int32_t From = 0, To = 0;
  int32_t MinLen = 1;
  double Weight = 1;
};

// A budget of steps shared by the phases; each stops early (with a sound result) when spent.
struct Work {
  int64_t Left = 0;
  bool Spend(int64_t n) {
    Left -= n;
    return Left >= 0;
  }
};

struct LayerGraph {
  std::vector<Vertex> V;
  std::vector<Arc> A;
  std::vector<int32_t> ClusterParent;  // per cluster
  std::vector<std::vector<int32_t>> Layers;  // vertices per rank, in order

  // Each vertex's predecessors and successors along the arcs.
  void Neighbours(std::vector<std::vector<int32_t>>& preds, std::vector<std::vector<int32_t>>& succs) const {
    preds.assign(V.size(), {});
    succs.assign(V.size(), {});
    for (const Arc& a : A) {
      succs[a.From].push_back(a.To);
      preds[a.To].push_back(a.From);
    }
  }

  bool IsDummy(int32_t v) const { return V[v].Kind != VertexKind::Real; }
  bool IsBorder(int32_t v) const {
    return V[v].Kind == VertexKind::LeftBorder || V[v].Kind == VertexKind::RightBorder;
  }
};

// Reverses arcs so the graph has no cycle (self arcs must be gone); returns which arcs were
// reversed.
std::vector<bool> BreakCycles(LayerGraph& g);

// Ranks of an acyclic graph minimising the weighted length of arcs, by network simplex.
void RankBySimplex(LayerGraph& g, Work& work);

// Orders each layer (g.Layers filled, a vertex's Order its index) to reduce crossings while
// every cluster stays contiguous in each layer, its borders at its ends.
void OrderLayers(LayerGraph& g, int32_t maxSweeps, Work& work);

// Counts crossings of the arcs between consecutive layers (arcs span one rank).
int64_t CountCrossings(const LayerGraph& g);

// Gap between two vertices neighbouring in a layer, left before right, beyond their half widths.
struct Gaps {
  double Node = 50;
  double Pad = 8;                     // inside a cluster's sides
  std::vector<double> PadLeft;        // per cluster: inside its left side (room for a title)
  std::vector<double> MinWidth;       // per cluster: from its left side to its right (its title's)
};

// X coordinates after Brandes and Köpf, then widened so clusters' sides line up across ranks.
void PlaceX(LayerGraph& g, const Gaps& gaps, Work& work);

// ---- what the readers of every diagram type share (parse.cpp, lines.cpp)

// The length of "<br>", "<br/>" or "<br />" (any case) at the start of v, or 0.
size_t lineBreakAt(std::string_view v);
// "#quot;", "#35;" and "<br>" (a line feed) in label text.
std::string decodeEntities(std::string_view v);

// The size of a line of text when no measurer is given: 0.6 em per rune, 1.2 em high.
base::SizeD estimateText(std::string_view s, double fontSize);

// The first word of a diagram's source after its front matter, blank and comment lines.
std::string_view diagramType(std::string_view source);

// A statement of a line-based diagram: its 1-based line number, its text without surrounding
// blanks, and the column (1-based, in runes) where that text starts.
struct sourceLine {
  int64_t No = 0;
  std::string_view Text;
  int64_t Column = 1;
};

// A line-based diagram's source: the front matter's title, the rest of the header line after
// the type's name, and the statements after it (blank and "%%" lines left out).
struct lineSource {
  std::string Title;
  sourceLine Header;
  std::vector<sourceLine> Lines;
};
base::Result<lineSource> readLines(std::string_view source, std::string_view type, const ParseLimits& limits);

// "line L, column C: expected …, found …", at byte at of the statement's text.
base::Error lineError(const sourceLine& l, size_t at, std::string_view expected);

// Text wrapped at the label width and measured.
struct textBlock {
  std::vector<std::string> Lines;
  base::SizeD Size;
};
textBlock measureText(std::string_view text, double width, double fontSize, double lineH, const Measurer& measure);

// Puts the title first, centred over a diagram of that width inside the padding; nothing for an
// empty title.
void addTitle(std::vector<Item>& items, const textBlock& title, double pad, double width);

// Moves every item by (dx, dy).
void shiftItems(std::vector<Item>& items, double dx, double dy);

}  // namespace vexo::mermaid::detail
