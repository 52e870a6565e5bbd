// The flowchart model: what a Mermaid flowchart says, read by ParseFlowchart and laid out by
// Layout. The dialect is the list in testdata/dialect.md and nothing else; looks (classDef,
// class, style, linkStyle) and links (click) are read and dropped. Source size, node and edge
// counts and subgraph nesting are bounded, so hostile input costs little; an error's first
// line gives the line, the column and what was expected there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::mermaid {

enum class Direction : uint8_t { TB, BT, LR, RL };

enum class Shape : uint8_t {
  Rect,              // [a]
  Rounded,           // (a)
  Stadium,           // ([a])
  Subroutine,        // [[a]]
  Cylinder,          // [(a)]
  Circle,            // ((a))
  DoubleCircle,      // (((a)))
  Asymmetric,        // >a]
  Rhombus,           // {a}
  Hexagon,           // {{a}}
  Parallelogram,     // [/a/]
  ParallelogramAlt,  // [\a\]
  Trapezoid,         // [/a\]
  TrapezoidAlt,      // [\a/]
};

enum class LineKind : uint8_t { Solid, Dotted, Thick };

// Open: the open arrowhead of a sequence diagram's asynchronous message.
enum class EdgeEnd : uint8_t { None, Arrow, Circle, Cross, Open };

// A label: lines split at <br> (and at line feeds of a Markdown string), entities decoded.
// Markdown strings keep their emphasis markers in Text.
struct Label {
  std::string Text;
  bool Markdown = false;
  bool operator==(const Label&) const = default;
};

struct FlowNode {
  std::string ID;
  Label Text;  // the ID when no label was given
  Shape Kind = Shape::Rect;
  int32_t Subgraph = -1;  // innermost subgraph holding it, or -1
};

struct FlowEdge {
  int32_t From = 0, To = 0;  // node indices
  Label Text;                // empty: no label
  LineKind Line = LineKind::Solid;
  EdgeEnd Start = EdgeEnd::None, End = EdgeEnd::None;
  int32_t Length = 1;  // ranks the edge spans at least: 1 plus its extra dashes, dots or '='
  // An end that names a subgraph joins it at its border: the subgraph's index, and From or To
  // is a node inside it that the end is ranked by; -1 for an end at a node.
  int32_t FromCluster = -1, ToCluster = -1;
};

struct Subgraph {
  std::string ID;
  Label Title;
  std::optional<Direction> Dir;  // "direction" inside it
  int32_t Parent = -1;           // enclosing subgraph, or -1
};

struct Flowchart {
  Direction Dir = Direction::TB;
  std::string Title;  // front matter's "title", or empty
  std::vector<FlowNode> Nodes;
  std::vector<FlowEdge> Edges;
  std::vector<Subgraph> Subgraphs;  // parents before their children
};

struct ParseLimits {
  int64_t MaxSource = 256 * 1024;  // bytes
  int64_t MaxNodes = 4000;
  int64_t MaxEdges = 8000;
  int64_t MaxSubgraphs = 500;
  int64_t MaxDepth = 16;  // nesting of subgraphs
};

// Where a parse failed: 1-based line and column (in runes).
struct ParseErrorDetail : base::ErrorDetail {
  int64_t Line = 0, Column = 0;
};

// What a new diagram card holds.
inline constexpr std::string_view kNewDiagramSource = "flowchart LR\n";

// Reads a flowchart. Other diagram types fail with "unsupported diagram type: <name>".
base::Result<Flowchart> ParseFlowchart(std::string_view source, const ParseLimits& limits = {});

}  // namespace vexo::mermaid
