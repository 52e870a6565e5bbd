// Virtualised lists: n rows of which only those in or near the viewport exist as elements in a
// frame. The caller keeps a ListState per list (or lets the list keep one) and calls List with
// the row count and a row builder in every pass; the list keeps itself anchored to a row,
// follows its end on request, and offers single or multiple selection with the keyboard,
// type-ahead and context-menu picking.
#pragma once

#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vexo/ui/element.h"
#include "vexo/ui/focus.h"
#include "vexo/ui/motion.h"

namespace vexo::ui {

namespace detail {
struct listCore;
struct listFrame;
}  // namespace detail

// A set of row keys for multiple selection. Only the package's own sets implement it.
class Selector {
 public:
  virtual ~Selector() = default;
  // Empties the set; whether anything was removed.
  virtual bool clear() = 0;
  virtual bool has(const ElementKey& key) const = 0;
  // Adds or removes a key; whether membership changed.
  virtual bool set(const ElementKey& key, bool on) = 0;
  virtual int size() const = 0;
};

// The plain Selector: a hash set of keys.
class KeySet final : public Selector {
 public:
  bool clear() override;
  bool has(const ElementKey& key) const override;
  bool set(const ElementKey& key, bool on) override;
  int size() const override { return int(keys_.size()); }

 private:
  struct hash {
    size_t operator()(const ElementKey& k) const { return size_t(k.hash()); }
  };
  std::unordered_set<ElementKey, hash> keys_;
};

struct SortOrder {
  std::string Column;
  bool Descending = false;
};

// A block of adjacent columns of a table list: from Anchor to Cursor, or every column.
struct ColumnRange {
  std::string Cursor, Anchor;
  bool All = false;
};

// Column order and widths of a table list; Widths is replaced, never changed in place.
struct TableLayout {
  std::vector<std::string> Order;
  std::shared_ptr<const std::vector<std::pair<std::string, float>>> Widths;
};

// One list's state, owned by the caller. The zero value is ready to use.
struct ListState : Handle {
  // A row's key; none means the row index. Keys keep the scroll anchor, the cursor, the range
  // pivot and the row's element when rows are inserted or removed.
  std::function<ElementKey(int)> Key;
  // Rows inserted above the viewport move the content instead of keeping the first visible
  // row in place.
  bool KeepOffset = false;
  // While scrolled to its end the list stays there when rows are added or grow.
  bool FollowEnd = false;
  // When set, following the end glides instead of jumping.
  const Animation* FollowAnimation = nullptr;
  // Single selection: the chosen row (-1 none), which is also the keyboard cursor.
  int* Selected = nullptr;
  // Multiple selection by row key.
  Selector* Selection = nullptr;
  // A context-menu press on an unchosen row does not select it.
  bool MenuKeepsSelection = false;
  // Each row's accessible name and the text type-ahead matches.
  std::function<std::string(int)> Label;
  // Header rows: never chosen or reached by the cursor, pinned while their section scrolls.
  std::function<bool(int)> Header;
  // Enables reordering by dragging rows: the dragged rows and the insertion index.
  std::function<void(const std::vector<int>&, int)> Reorder;
  bool DragSelect = false;
  bool CellSelect = false;
  ColumnRange Cells;
  SortOrder* Sort = nullptr;
  std::vector<SortOrder>* SortBy = nullptr;
  TableLayout Columns;
  bool RoundRows = false;
  // Fill the context menus of a table's header (by column id) and of its cells.
  std::function<void(Menu&, const std::string&)> HeaderMenu;
  std::function<void(Menu&, int, const std::string&)> CellMenu;

  ListState();
  ~ListState();
  ListState(ListState&&) noexcept;
  ListState& operator=(ListState&&) noexcept;

  // Scrolls so that the row lies at the start (0), centre (1) or end (2) of the view.
  void ScrollTo(int row, Align align);
  // Scrolls just far enough to show the row.
  void ScrollIntoView(int row);
  void ScrollToEnd();
  // The first and last visible row of the last layout; (0, -1) before it.
  std::pair<int, int> Visible();
  // Whether the last layout ended at the end of the list.
  bool AtEnd();
  // Focus of the list element shown in this pass of the window; false when it was not shown.
  bool Focused(const Context& c) const;
  bool FocusWithin(const Context& c) const;
  bool Focus(const Context& c);
  // A shortcut scoped to the list element, after the pass's pending value inputs.
  bool Shortcut(const Context& c, platform::Modifiers mods, platform::Key key);
  // Extends the multiple selection from the pivot to the row, as Shift+click does.
  void ExtendTo(int row);

  // Cell selection in a table list (CellSelect with a Selection): whether the cell of a row
  // and the caller's column index is selected; a row's every cell when cells are not selected.
  bool CellSelected(int row, int column) const;
  // The ids of the selected columns in visual order, without row-header columns.
  std::vector<std::string> SelectedColumns() const;
  // Selects every row and the columns from anchor to cursor.
  void SelectColumns(const std::string& anchor, const std::string& cursor);
  // A drag selection runs and its row is still pressed.
  bool DragSelecting() const;

  // The list's own bookkeeping, made on first use.
  detail::listCore& core();
  std::unique_ptr<detail::listCore> core_;
};

// What a Rows builder receives for each row.
struct ListRow {
  Context* Ctx = nullptr;
  int Index = 0;
  Element owner;
  bool selected = false;

  // The row's chosen flag when it was built, while the list element is alive in this frame.
  bool Selected() const;
  // Keyboard focus is on the list element or inside it.
  bool ListFocused() const;
};

// The list element. Without a state the list keeps one in the element's local state. With a
// row builder the rows are built at once; without one, Rows builds them. Rows with one key are
// reported at the caller's line.
Element List(Context& c, ListState* state, int n,
             std::source_location site = std::source_location::current());
Element List(Context& c, ListState* state, int n, std::function<void(int)> row,
             std::source_location site = std::source_location::current());
// More than one row builder stops the program.
Element List(Context& c, ListState* state, int n, std::function<void(int)> row,
             std::function<void(int)> more);

}  // namespace vexo::ui
