// The editing model over one canvas: every change of the document passes through a transaction
// of the Editor, which records whole-document undo steps and reports the changed content to the
// host. It has no user interface and belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/doc/canvas.h"
#include "vexo/base/error.h"

namespace plenith::editor {

using vexo::base::Result;

// Parts of the view covered by the host's bars, in screen pixels.
struct Insets {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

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

 private:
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

  std::vector<doc::Canvas> undo_;
  std::vector<doc::Canvas> redo_;
  std::optional<doc::Canvas> pre_;
  std::string started_;
};

// An editor over the canvas, or over a new canvas when none is given.
std::unique_ptr<Editor> New(std::shared_ptr<doc::Canvas> canvas = nullptr);

}  // namespace plenith::editor
