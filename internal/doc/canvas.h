// The persistent model of one canvas: a plain tree of records that is read from and written to
// one file, copied whole for undo and for the document service, and compared to decide whether
// anything changed.
//
// Ownership: a Canvas holds its nodes and connections as records that a snapshot copies, and
// shares everything else with its snapshots (asset and mark records, and the lists, sheets,
// strokes and excerpt source of a node). Shared parts are const: to change one, build a new
// record or list and store it in the owner.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/doc/list.h"
#include "vexo/base/geometry.h"
#include "internal/doc/types.h"

namespace plenith::doc {

using PageSize = vexo::base::SizeD;

// A rectangle in page units, origin at the page's top-left corner.
using PageRect = vexo::base::RectD;

// A view: a canvas point p shows on the screen at (p + (X, Y)) × Z.
struct Camera {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

// The form a document opens into when it is really one PDF, one Markdown text or one notebook.
struct Presentation {
  doc::ID Node;
  doc::Kind Kind;
  int64_t Pages = 0;
  doc::PageSize FirstPage;

  bool IsZero() const;
};

// One partial erasure: the eraser swept from From to To with the radii Radius, in the
// coordinates of the stroke's points.
struct InkCut {
  std::array<float, 2> From{};
  std::array<float, 2> To{};
  std::array<float, 2> Radius{};
};

// TransformInkCuts maps every cut by (x × sx + dx, y × sy + dy); the identity returns cuts itself.
List<InkCut> TransformInkCuts(const List<InkCut>& cuts, float sx, float sy, float dx, float dy);

// The ruling of notebook paper: "lined", "grid", "dots" or empty (blank).
struct PaperStyle {
  std::string Ruling;
  double Spacing = 0;

  // The distance between rules: Spacing when positive, else 32 for lined and 24 otherwise.
  double RuleSpacing() const;
};

// One ink stroke on a sheet, in sheet coordinates.
struct Stroke {
  doc::ID ID;
  std::string Color;
  bool Highlight = false;
  double Width = 0;
  List<float> Points;
  PenKind Pen;
  List<float> Pressure;
  List<InkCut> InkCuts;
};

// One notebook page: its paper style and its ink. Absent strokes are null entries.
struct Sheet : PaperStyle {
  List<std::shared_ptr<const Stroke>> Ink;
};

// The link of an excerpt card back to its PDF page.
struct PDFSource {
  ID Asset;
  int64_t Page = 0;
  std::string Text;
  List<PageRect> Rects;
  bool Image = false;
  std::string Color;
  List<std::string> Tags;
};

// A value kept behind one pointer, made when it is first set, so that a record which seldom
// has it holds only the pointer. Copying the box copies the value.
template <class T>
class Rare {
 public:
  Rare() = default;
  Rare(const Rare& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Rare(Rare&&) noexcept = default;
  Rare& operator=(const Rare& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Rare& operator=(Rare&&) noexcept = default;
  ~Rare() = default;

  // The value, or a default one when none was ever set.
  const T& Get() const {
    static const T none;
    return p_ ? *p_ : none;
  }
  // The value to change, made on first use.
  T& Set() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  bool Has() const { return p_ != nullptr; }

 private:
  std::unique_ptr<T> p_;
};

// What few cards have besides their common fields: ink, pictures, PDFs, excerpts, notebooks,
// code and coloured cards. A node keeps these behind one pointer, made when one is first set,
// so that a plain card holds no room for them.
struct NodeExtras {
  doc::ID Space;
  std::string Color;
  std::string Lang;
  doc::ID AssetID;
  int64_t Page = 0;
  std::shared_ptr<const PDFSource> Source;
  List<float> Points;
  double Width = 0;
  PenKind Pen;
  List<float> Pressure;
  List<InkCut> InkCuts;
  double Size = 0;
  std::string Paper;
  ChunkedList<std::shared_ptr<const Sheet>> Sheets;
};

// The box a mind map's layout gives it, relative to the node's (X, Y): (X − LaidX, Y − LaidY,
// LaidW, LaidH). A node keeps it behind one pointer, made when it is first set.
struct LaidBox {
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;
};

// One card or free ink stroke.
//
// The common fields are members; the others are read by the functions of their names and
// changed through Set(). Copying a node copies its extras.
struct Node {
  doc::ID ID;
  doc::Kind Kind;
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;
  std::string Text;

  // Layout results, never written or compared: the measured height, and the box that only
  // mind maps are laid out into (zero until set).
  double Height = 0;
  double LaidX() const { return laid_.Get().X; }
  double LaidY() const { return laid_.Get().Y; }
  double LaidW() const { return laid_.Get().W; }
  double LaidH() const { return laid_.Get().H; }
  void SetLaid(const LaidBox& box) { laid_.Set() = box; }

  const doc::ID& Space() const { return extras().Space; }
  const std::string& Color() const { return extras().Color; }
  const std::string& Lang() const { return extras().Lang; }
  const doc::ID& AssetID() const { return extras().AssetID; }
  int64_t Page() const { return extras().Page; }
  const std::shared_ptr<const PDFSource>& Source() const { return extras().Source; }
  const List<float>& Points() const { return extras().Points; }
  double Width() const { return extras().Width; }
  const PenKind& Pen() const { return extras().Pen; }
  const List<float>& Pressure() const { return extras().Pressure; }
  const List<InkCut>& InkCuts() const { return extras().InkCuts; }
  double Size() const { return extras().Size; }
  const std::string& Paper() const { return extras().Paper; }
  const ChunkedList<std::shared_ptr<const Sheet>>& Sheets() const { return extras().Sheets; }

  // The extras to change, made on first use.
  NodeExtras& Set() { return x_.Set(); }
  // Whether any extra was ever set; a node without holds only its common fields.
  bool HasExtras() const { return x_.Has(); }

  // Markdown and sticky cards.
  bool IsTextCard() const;
  // Content cards with a height of their own: Markdown, sticky and code.
  bool IsFixedCard() const;
  // The paper style of the first sheet; ("lined", 0) without one.
  PaperStyle NotebookStyle() const;
  // Gives every present sheet the style; copies the sheet list once, only when one differs.
  void SetNotebookStyle(const PaperStyle& style);

 private:
  const NodeExtras& extras() const { return x_.Get(); }

  Rare<NodeExtras> x_;
  Rare<LaidBox> laid_;
};

// The MIME type of PDF assets; spaces and excerpts need exactly this one.
inline const std::string PDFMime = "application/pdf";

// An embedded file; Src holds its bytes as a base64 data URL.
struct Asset {
  doc::ID ID;
  std::string Mime;
  std::string Name;
  int64_t W = 0;
  int64_t H = 0;
  std::string Src;
  List<doc::PageSize> Pages;

  // The size of a page (an index out of range means page 0); ok when both sides are positive.
  std::pair<doc::PageSize, bool> PageSize(int64_t page) const;
};

// What only some marks have: the words of a highlight and the stroke of an ink mark. A mark
// keeps these behind one pointer, made when one is first set, as a node keeps its extras.
struct MarkExtras {
  std::string Text;
  List<float> Points;
  double Width = 0;
  PenKind Pen;
  List<float> Pressure;
  List<InkCut> InkCuts;
};

// A highlight or ink mark on one PDF page, in page units.
//
// The fields that every mark has are members; the others are read by the functions of their
// names and changed through Set(). Copying a mark copies its extras.
struct Mark {
  doc::ID ID;
  doc::ID Asset;
  int64_t Page = 0;
  MarkKind Kind;
  std::string Color;
  List<PageRect> Rects;

  const std::string& Text() const { return extras().Text; }
  const List<float>& Points() const { return extras().Points; }
  double Width() const { return extras().Width; }
  const PenKind& Pen() const { return extras().Pen; }
  const List<float>& Pressure() const { return extras().Pressure; }
  const List<InkCut>& InkCuts() const { return extras().InkCuts; }

  // The extras to change, made on first use.
  MarkExtras& Set() { return x_.Set(); }
  // Whether any extra was ever set.
  bool HasExtras() const { return x_.Has(); }

 private:
  const MarkExtras& extras() const { return x_.Get(); }

  Rare<MarkExtras> x_;
};

struct Endpoint {
  ID Node;
  doc::Side Side;
};

// Arrowheads of a connection.
inline const std::string ArrowsNone = "none";
inline const std::string ArrowsEnd = "end";
inline const std::string ArrowsBoth = "both";

struct Connection {
  doc::ID ID;
  Endpoint From;
  Endpoint To;
  std::string Arrows;
  std::string Color;
  bool Dashed = false;
  std::string Label;
  double LabelPosition = 0;
};

// The view state of one PDF.
struct PDFCanvas {
  doc::Camera Camera;
  doc::Camera Reading;
  doc::Camera Organizing;
  std::string View;
};

// One canvas document. Null entries in the lists and maps are absent records, which reading
// repairs or refuses.
struct Canvas {
  int64_t Version = 0;
  doc::Presentation Primary;
  std::string Name;
  doc::Camera Camera;
  std::vector<std::shared_ptr<doc::Node>> Nodes;
  std::map<doc::ID, std::shared_ptr<const doc::Asset>> Assets;
  std::vector<std::shared_ptr<const Mark>> Marks;
  std::vector<std::shared_ptr<doc::Connection>> Connections;
  std::map<doc::ID, PDFCanvas> PDFCanvases;

  // The first node with that ID in any space, or null.
  doc::Node* Node(const doc::ID& id) const;
  // The asset with that key, or null.
  const doc::Asset* Asset(const doc::ID& id) const;
  // The first present connection with that ID, or null.
  doc::Connection* Connection(const doc::ID& id) const;
  // The marks on one page of a PDF asset, in list order.
  std::vector<std::shared_ptr<const Mark>> MarksOn(const doc::ID& asset, int64_t page) const;
  // The frame nodes in list order.
  std::vector<std::shared_ptr<doc::Node>> Frames() const;

  // Puts every frame before every other node, keeping the order within both groups.
  void FramesFirst();
  // Inserts a node: a frame after the leading run of frames, anything else on top.
  void Add(std::shared_ptr<doc::Node> node);
  // Removes every node with that ID and every connection to it; clears Primary when it names it.
  void Remove(const doc::ID& id);
  // Copies of the connections among remapped nodes, with fresh IDs; the canvas is not changed.
  std::vector<std::shared_ptr<doc::Connection>> ConnectionsWithin(
      const std::map<doc::ID, doc::ID>& newIDs) const;

  // A copy of the document that copies node and connection records and shares the rest.
  Canvas Snapshot() const;

  // The primary form that Primary names, or the zero value.
  doc::Presentation Presentation() const;
  // Drops invalid connections and repairs their sides, arrows and label positions.
  void NormalizeConnections();
};

// A canvas with version 8, camera (0, 0, 1) and nothing else.
Canvas New();

// Whether two documents differ in anything but layout results and derived values. Absent
// canvases are null.
bool Equal(const Canvas* a, const Canvas* b);
inline bool Equal(const Canvas& a, const Canvas& b) { return Equal(&a, &b); }

// The width a card of that kind gets when none is set.
double DefaultWidth(const Kind& kind);
// The paper size in canvas units: letter for exactly "letter", else A4.
std::pair<double, double> PaperSize(std::string_view paper);
// The drawn thickness of a stroke.
double InkExtent(const PenKind& pen, double width);
// Moves an ink node's box around its points, with a margin for the pen.
void FitInk(Node& node);
// The assets a card depends on besides its own AssetID.
std::vector<ID> AssetsIn(const Node& node);

// The colours of sticky notes; the first is the default.
extern const std::array<std::string_view, 5> NoteColors;

// The first number of the canvas that is not finite, as a path ("nodes[2].x"), or empty.
// Such a number cannot be written, so the editor refuses changes that bring one in. Lists and
// records still shared with checked (the node at the same index, the asset of the same key, the
// mark at the same index) are taken as finite and not looked at.
std::string NonFinite(const Canvas& c, const Canvas* checked = nullptr);

}  // namespace plenith::doc
