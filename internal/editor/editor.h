// The editing model over one canvas: every change of the document passes through a transaction
// of the Editor, which records whole-document undo steps and reports the changed content to the
// host. It has no user interface and belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/editor/geometry.h"
#include "internal/editor/index.h"
#include "vexo/base/error.h"

namespace plenith::editor {

using vexo::base::Result;

class Editor {
 public:
  // The live document; undo and redo change it in place, so holders see the restored content.
  std::shared_ptr<doc::Canvas> Doc;
  // The current space: empty for the main canvas, else the asset ID of the PDF whose canvas is
  // shown.
  doc::ID Space;
  // View size in pixels.
  double VW = 1000;
  double VH = 700;
  Insets FitInsets;
  // Selected nodes, in selection order.
  std::vector<doc::ID> Sel;
  // The card whose text is being edited, or empty.
  doc::ID Editing;
  // Receives a snapshot of the document after every change; the host owns it.
  std::function<void(std::shared_ptr<const doc::Canvas>)> OnChange;
  // Colour of new sticky notes; empty means the first note colour.
  std::string DefaultNoteColor;

  explicit Editor(std::shared_ptr<doc::Canvas> canvas);
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Makes another document current and forgets everything about the old one. No change is
  // reported.
  void Replace(std::shared_ptr<doc::Canvas> canvas);

  // The node with that ID when it lies in the current space, else null.
  doc::Node* Node(const doc::ID& id);
  // The nodes of the current space in stacking order.
  const std::vector<std::shared_ptr<doc::Node>>& Nodes();

  // Opens a transaction; does nothing when one is open.
  void Begin();
  // Closes the open transaction and records it as one undo step when the document changed. A
  // transaction that leaves a number that is not finite in the document is refused: the
  // document returns to its state at Begin, nothing is recorded and the error says which
  // number it was.
  [[nodiscard]] Result<> Commit();
  // Runs change as one undo step; inside an open transaction it only runs it.
  [[nodiscard]] Result<> Do(const std::function<void()>& change);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void Undo();
  void Redo();

  // Starts a text edit of a card of the current space, selecting it alone.
  void StartEditing(const doc::ID& id);
  // Ends the text edit, recording one undo step when the text changed.
  void StopEditing();
  // Sets a card's text; reports it while the card is edited outside a transaction.
  void SetText(const doc::ID& id, const std::string& text);

  // Empties the node cache; operations that add, remove or reorder nodes call it.
  void ClearScope();

  // Counts the changes that pass through the editor (transactions, undo, moves, edits, a new
  // node list); Touch counts one made to a node's box behind its back.
  uint64_t Revision() const { return revision_; }
  void Touch();
  // A grid over the boxes of the current space's nodes in stacking order, rebuilt when the
  // revision moved; null while a transaction is open, since a gesture writes boxes directly.
  const BoxIndex* Index();

  // Camera and zoom (camera.cpp). Camera changes bypass transactions: no undo step, no report.
  // Cameras that are not finite are never stored.

  // The camera of the current space; a PDF space without an entry reads as zoom 1.
  doc::Camera Cam() const;
  void SetCam(const doc::Camera& cam);
  Vec ToScreen(Vec canvas) const;
  Vec ToPage(Vec screen) const;
  // The visible canvas area.
  editor::Box ViewBox() const;
  void Pan(double dx, double dy);
  void ZoomAt(Vec screen, double factor);
  void ZoomIn();
  void ZoomOut();
  void ResetZoom();
  void ZoomToFit();

  // Boxes, moving and resizing (box.cpp).

  // The box the view draws for a node; the zero box for none.
  editor::Box BoxForNode(const doc::Node* node) const;
  // The box of a node of the current space, else the zero box.
  editor::Box Box(const doc::ID& id);
  // The union of the boxes of the current space; the zero box when it is empty.
  editor::Box Bounds();
  // Moves the named nodes of the current space; opens no transaction.
  void Move(const std::vector<doc::ID>& ids, Vec by);
  // Drags a handle of a node to the pointer, from its current box; opens no transaction.
  void ResizeTo(const doc::ID& id, Handle handle, Vec pointer);
  // The same relative to the box the node had when the drag began.
  void ResizeFrom(const doc::ID& id, Handle handle, const editor::Box& start, Vec pointer);

  // Selection (selection.cpp): view state, never part of a snapshot.

  void Select(const std::vector<doc::ID>& ids);
  void SelectNone();
  void SelectAll();
  // Marquee selection: frames wholly inside, other nodes overlapping.
  void SelectIn(const editor::Box& marquee);
  void Toggle(const doc::ID& id);
  bool IsSelected(const doc::ID& id) const;
  // The union of the selected nodes' boxes; false when none of them is in the current space.
  std::pair<editor::Box, bool> SelectionBox();

  // Cards (cards.cpp).

  // A new card of the kind with its starting content, selected alone.
  doc::ID Add(const doc::Kind& kind, Vec at);
  doc::ID AddPicture(const std::shared_ptr<const doc::Asset>& asset, Vec at);
  doc::ID AddPDF(const std::shared_ptr<const doc::Asset>& asset, Vec at);
  // Changes the shown page in one step; false when nothing changed.
  bool SetPage(const doc::ID& id, int64_t page);
  // Changes the shown page without an undo step or a report.
  void ShowPage(const doc::ID& id, int64_t page);
  // Lays the pages of a PDF card out as separate cards; the card's ID and the new ones.
  std::vector<doc::ID> ExpandPages(const doc::ID& id);
  // Removes nodes, their connections and the assets and marks only they used.
  void Remove(const std::vector<doc::ID>& ids);
  // Drops unreferenced assets and the marks on them, inside the caller's transaction.
  void PruneAssets();
  void AddMark(doc::Mark mark);
  void RemoveMarks(const std::vector<doc::ID>& ids);
  // Replaces the marks named by the keys; a null value removes the mark.
  void ReplaceMarks(const std::map<doc::ID, std::shared_ptr<const doc::Mark>>& marks);
  // Copies cards with their frame members and the connections among them; the new IDs.
  std::vector<doc::ID> Duplicate(const std::vector<doc::ID>& ids);

  // Frames (frame.cpp): membership is geometric and never stored.

  std::vector<std::shared_ptr<doc::Node>> Frames();
  doc::ID AddFrame(editor::Box box, std::string title);
  doc::ID FrameAround(const std::vector<doc::ID>& ids);
  std::string NextFrameTitle();
  doc::ID FrameOf(const doc::ID& id);
  // The smallest frame containing the point; skip returns true for frames to ignore.
  doc::ID FrameAt(Vec p, const std::function<bool(const doc::ID&)>& skip = nullptr);
  // The members of a frame in stacking order; none when the ID is not a frame here.
  std::optional<std::vector<doc::ID>> Members(const doc::ID& frame);
  std::vector<doc::ID> WithMembers(const std::vector<doc::ID>& ids);
  // Makes the box fill the view, keeping at least minTop pixels clear at the top.
  void FitBox(const editor::Box& box, double minTop);

  // Stacking order (order.cpp). Frames stay behind every other node.

  void BringToFront(const std::vector<doc::ID>& ids);
  void SendToBack(const std::vector<doc::ID>& ids);
  void BringForward(const std::vector<doc::ID>& ids);
  void SendBackward(const std::vector<doc::ID>& ids);

  // Notebooks (notebook.cpp).

  // Page count: page sizes of a PDF card's asset, sheets of a notebook, else 0.
  int64_t Pages(const doc::ID& id);
  doc::ID AddNotebook(Vec center, const std::string& title);
  doc::ID AddNotebookOf(Vec center, const std::string& title, const std::string& paper,
                        const doc::PaperStyle& style);
  // Adds a stroke on top of a sheet; a stroke without ID gets one first.
  void AddStroke(const doc::ID& id, int64_t sheet, doc::Stroke& stroke);
  void RemoveStrokes(const doc::ID& id, int64_t sheet, const std::vector<doc::ID>& strokes);
  // Replaces the strokes named by the keys; a null value removes the stroke.
  void ReplaceStrokes(const doc::ID& id, int64_t sheet,
                      const std::map<doc::ID, std::shared_ptr<const doc::Stroke>>& strokes);
  // Inserts a blank sheet after the index; its index, or -1 for no notebook.
  int64_t InsertSheet(const doc::ID& id, int64_t after);
  int64_t DuplicateSheet(const doc::ID& id, int64_t index);
  // Deletes a sheet unless it is the last one.
  bool DeleteSheet(const doc::ID& id, int64_t index);
  void SetNotebookStyle(const doc::ID& id, const doc::PaperStyle& style);

  // Ink nodes and spaces (ink.cpp).

  // Replaces nodes in place in one step; a null value deletes the node and its connections.
  void ReplaceInkNodes(const std::map<doc::ID, std::shared_ptr<doc::Node>>& nodes);
  // Makes another space current, ending the text edit and the selection.
  void EnterSpace(const doc::ID& space);
  // Puts a node into the current space; callers run it inside a transaction.
  void AddNode(std::shared_ptr<doc::Node> node);

  // Connections (connection.cpp).

  // The connection joining the two cards, made when there is none; empty for invalid ends.
  doc::ID Connect(const doc::Endpoint& from, const doc::Endpoint& to);
  void SetConnection(const doc::Connection& c);
  void RemoveConnection(const doc::ID& id);

 private:
  // Runs a change as one step; false when the commit refused it.
  bool step(const std::function<void()>& change);
  void setCamera(const doc::Camera& cam);
  void zoomStep(int direction);
  void fitBox(const editor::Box& b, const editor::Box& viewport, double margin);
  double aspect(const doc::Node& n) const;
  double pictureFooter(const doc::Node& n) const;
  void resizePicture(doc::Node& n, Handle handle, const editor::Box& box, double ratio,
                     Vec pointer);
  void resizeInk(doc::Node& n, Handle handle, const editor::Box& box, Vec pointer);
  doc::ID addAsset(const std::shared_ptr<const doc::Asset>& asset, const doc::Kind& kind,
                   double width, Vec at);
  void dropAssets();
  void restack(const std::vector<doc::ID>& ids, bool front, bool allTheWay);
  doc::Node* notebook(const doc::ID& id);
  void editSheets(const doc::ID& id,
                  const std::function<std::vector<std::shared_ptr<const doc::Sheet>>(
                      std::vector<std::shared_ptr<const doc::Sheet>>)>& edit);
  // Changes one sheet in place of the old one; edit returns false when it changed nothing.
  void editSheet(const doc::ID& id, int64_t sheet, const std::function<bool(doc::Sheet&)>& edit);
  bool validEnds(const doc::Endpoint& from, const doc::Endpoint& to);

  void push(doc::Canvas snapshot);
  void restore(doc::Canvas snapshot);
  void changed();
  void dropMissing();
  doc::Canvas withText(const doc::ID& id, const std::string& text) const;

  std::vector<std::shared_ptr<doc::Node>> scopeNodes_;
  // Held, not just compared, so that a freed and reused address cannot match the key.
  std::shared_ptr<const doc::Canvas> scopeDocument_;
  doc::ID scopeSpace_;
  size_t scopeLength_ = 0;
  std::shared_ptr<const doc::Node> scopeFirst_;

  uint64_t revision_ = 0;
  BoxIndex index_;
  // By a node's place in the space: its stroke's samples and their box.
  std::vector<std::pair<doc::List<float>, editor::Box>> sampleBoxes_;
  uint64_t indexRevision_ = 0;
  bool indexed_ = false;

  std::vector<doc::Canvas> undo_;
  std::vector<doc::Canvas> redo_;
  std::optional<doc::Canvas> pre_;
  std::string started_;
};

// An editor over the canvas, or over a new canvas when none is given.
std::unique_ptr<Editor> New(std::shared_ptr<doc::Canvas> canvas = nullptr);

}  // namespace plenith::editor
