// Laying out a flowchart: layered (ranks by network simplex, crossings reduced by median
// sweeps with transposition, coordinates after Brandes and Köpf), with edge labels placed as
// nodes of their own, subgraphs as clusters, and edge routes that cross rank rows only
// vertically, so they keep off other nodes' boxes. Text is measured by an injected measurer,
// so nothing here depends on the UI; every phase is bounded, so hostile input ends in an error
// or a plainer layout, never in a long stall.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/geometry.h"
#include "vexo/internal/mermaid/flowchart.h"

namespace vexo::mermaid {

// The size of one line of text at a font size, in diagram units.
using Measurer = std::function<base::SizeD(std::string_view text, double fontSize)>;

struct LayoutOptions {
  Measurer Measure;       // null: 0.6 em per rune, lines 1.2 em high
  double MaxWidth = 0;    // the width the caller shows the diagram in; it scales, we do not
  bool Links = false;     // the dialect reads no links (click is ignored)
  bool Images = false;    // nor images
  std::optional<double> Padding;  // around the whole diagram; 8 when unset
  double FontSize = 16;
  double LabelWidth = 200;  // labels wrap at this width
  double NodeSpacing = 50;  // between neighbours in a rank
  double RankSpacing = 50;  // between ranks
  ParseLimits Limits;
  int32_t MaxSweeps = 48;            // crossing-reduction sweeps
  int64_t MaxWork = 60'000'000;      // steps of the layout's phases; past it they stop early
};

enum class ItemKind : uint8_t {
  Title,        // the diagram's title: free text
  Cluster,      // a subgraph's box and title
  Node,
  Edge,         // a route with its ends and label
  Participant,  // a sequence diagram's participant or actor, at the top or the bottom
  Lifeline,     // a participant's dashed line down the diagram
  Activation,   // a participant's activation bar
  Note,
  Message,      // a route (two points, or four for a message to itself) with its ends and label
  Block,        // loop, alt, opt or par: a frame with its keyword, label and sections
  Slice,        // a pie slice
  Legend,       // a pie legend entry: a swatch in Box, its text in LabelBox
};

// A section of a Block after its first: the line between sections and the section's label.
struct Divider {
  double Y = 0;
  std::vector<std::string> Lines;
  base::RectD LabelBox;
};

struct Item {
  ItemKind Kind = ItemKind::Node;
  int32_t Source = -1;             // index of the node, edge or subgraph in the flowchart
  base::RectD Box;                 // Title, Cluster, Node: the whole box; Edge: the label's box
  Shape NodeShape = Shape::Rect;   // Node
  std::vector<std::string> Lines;  // the label wrapped into lines
  base::RectD LabelBox;            // where the lines go (Edge: equal to Box)
  std::vector<base::PointD> Route; // Edge: a polyline from its start to its end
  LineKind Line = LineKind::Solid;
  EdgeEnd Start = EdgeEnd::None, End = EdgeEnd::None;
  bool Actor = false;               // Participant: drawn as a figure above its label
  int32_t Number = 0;               // Message: its number when autonumbered, else 0
  std::string Keyword;              // Block: "loop", "alt", "opt" or "par"
  std::vector<Divider> Dividers;    // Block
  int32_t Series = -1;              // Slice, Legend: index of the series colour
  base::PointD Centre;              // Slice
  double Radius = 0;                // Slice
  double StartAngle = 0, Sweep = 0; // Slice: degrees clockwise from twelve o'clock
};

struct Diagram {
  double Width = 0, Height = 0;
  double FontSize = 16, LineHeight = 0;
  std::vector<Item> Items;  // titles, clusters (outer first), edges, then nodes
};

// A label's text broken into lines no wider than width (a word wider than it is broken
// between runes).
std::vector<std::string> WrapLabel(std::string_view text, double width, double fontSize, const Measurer& measure);

// The box a shape needs around a label of this size.
base::SizeD ShapeSize(Shape shape, base::SizeD label, double fontSize);

base::Result<Diagram> LayoutFlowchart(const Flowchart& chart, const LayoutOptions& options = {});

// Reads and lays out a sequence diagram or a pie chart (sequence.cpp, pie.cpp).
base::Result<Diagram> LayoutSequence(std::string_view source, const LayoutOptions& options = {});
base::Result<Diagram> LayoutPie(std::string_view source, const LayoutOptions& options = {});

// Parses and lays out a diagram's source: a flowchart, a sequence diagram or a pie chart.
base::Result<Diagram> Layout(std::string_view source, const LayoutOptions& options = {});

}  // namespace vexo::mermaid
