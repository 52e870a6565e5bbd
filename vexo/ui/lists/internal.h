// Private to the package: a list's bookkeeping between passes (listCore), the record of one
// pass (listFrame), and the steps that layout, input and the builders share.
#pragma once

#include <algorithm>
#include <optional>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexo/ui/engine/input_core.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/scroll_core.h"
#include "vexo/ui/list.h"
#include "vexo/ui/row_heights.h"

namespace vexo::ui::detail {

struct rowShape;

struct layouter;

// A pending scroll request: scroll to a row (align), reveal one (near), the end, or an offset
// (with hint naming the row that holds it).
struct listRequest {
  bool set = false, end = false, near = false, offset = false, hint = false;
  int row = 0;
  Align align = AlignStart;
  double y = 0;
};

// The end of the list at one layout, for the follow glide.
struct followMark {
  bool seen = false;
  int row = 0;
  std::optional<ElementKey> key;
  double below = 0, content = 0, height = 0;
  float width = 0;
  bool hugs = false;
};

// Rows (stop, from] hold no header; row is the header at stop (or -1).
struct listHeader {
  int row = -1, from = 0, stop = 0;
  bool ok = false;
};

// A small map rebuilt whole every layout, without an allocation per entry once its storage
// has grown. Entries are put in any order; sealed, it is sorted once for many look-ups, and
// unsealed a look-up searches back from the last entry put. Either way the last put of a key
// wins, as a map's assignment would.
template <typename K, typename V>
class rowIndex {
 public:
  using value_type = std::pair<K, V>;
  void clear() {
    v_.clear();
    sealed_ = run_ = false;
  }
  void put(K k, V v) {
    v_.emplace_back(std::move(k), std::move(v));
    sealed_ = run_ = false;
  }
  // put, the value made in place from its fields.
  template <typename... A>
  void emplace(K k, A&&... a) {
    v_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(k)),
                    std::forward_as_tuple(std::forward<A>(a)...));
    sealed_ = run_ = false;
  }
  void seal() {
    sealed_ = true;
    run_ = rising_ = false;
    // Put in rising order already, as a list's rows mostly are: nothing to sort, and keys
    // that follow one another are found by their distance from the first.
    bool rising = true;
    for (size_t i = 1; i < v_.size() && rising; ++i) rising = v_[i - 1].first < v_[i].first;
    if (rising) {
      rising_ = true;
      if constexpr (std::is_integral_v<K>) {
        using U = std::make_unsigned_t<K>;
        run_ = !v_.empty() && U(v_.back().first) - U(v_.front().first) == U(v_.size() - 1);
      }
      return;
    }
    // By key, and by the order put among equal keys, through indices: no temporary storage.
    order_.resize(v_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = uint32_t(i);
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
      return v_[a].first < v_[b].first || (v_[a].first == v_[b].first && a < b);
    });
    sorted_.clear();
    for (size_t i = 0; i < order_.size(); ++i) {
      if (i + 1 < order_.size() && v_[order_[i + 1]].first == v_[order_[i]].first) continue;
      sorted_.push_back(std::move(v_[order_[i]]));
    }
    std::swap(v_, sorted_);
  }
  // Sealed, and the keys were put in rising order.
  bool rising() const { return sealed_ && rising_; }
  const value_type* find(const K& k) const {
    if constexpr (std::is_integral_v<K>) {
      if (run_) {
        // Unsigned, so that a key below the first is out of range too.
        using U = std::make_unsigned_t<K>;
        U d = U(k) - U(v_.front().first);
        return d < v_.size() ? &v_[d] : end();
      }
    }
    if (!sealed_) {
      for (size_t i = v_.size(); i-- > 0;) {
        if (v_[i].first == k) return &v_[i];
      }
      return end();
    }
    auto it = std::lower_bound(v_.begin(), v_.end(), k,
                               [](const value_type& a, const K& b) { return a.first < b; });
    return it != v_.end() && it->first == k ? &*it : end();
  }
  bool contains(const K& k) const { return find(k) != end(); }
  const value_type* begin() const { return v_.data(); }
  const value_type* end() const { return v_.data() + v_.size(); }
  bool empty() const { return v_.empty(); }
  size_t size() const { return v_.size(); }

 private:
  std::vector<value_type> v_, sorted_;
  std::vector<uint32_t> order_;
  bool sealed_ = false;
  bool rising_ = false;  // sealed as put
  bool run_ = false;     // sealed, and the keys are first, first + 1, ... in order
};

// A set of element ids, emptied without giving back its storage.
class idSet {
 public:
  void clear() {
    if (size_ == 0 && !zero_) return;
    std::fill(slots_.begin(), slots_.end(), 0);
    size_ = 0;
    zero_ = false;
  }
  // Adds id; false when it was there.
  bool insert(uint64_t id) {
    if (id == 0) return !std::exchange(zero_, true);
    if (2 * (size_ + 1) > slots_.size()) grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = size_t(id * 0x9E3779B97F4A7C15ull) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == id) return false;
      if (slots_[i] == 0) {
        slots_[i] = id;
        ++size_;
        return true;
      }
    }
  }

 private:
  void grow() {
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, 2 * old.size()), 0);
    size_ = 0;
    for (uint64_t id : old) {
      if (id != 0) insert(id);
    }
  }
  std::vector<uint64_t> slots_;
  size_t size_ = 0;
  bool zero_ = false;
};

struct listRowID {
  int row = 0;
  ElementKey key;
};

struct listRow {
  int i = 0;
  ElementKey key;
  node* e = nullptr;
  double y = 0;
  // Where a row of the same content laid out before is kept, and the key (layout_reuse.cpp).
  rowShape* shape = nullptr;
  uint64_t shapeKey = 0;
  // Its height as the layout stored it in the height table, read there once a layout;
  // negative when the table does not hold it (list_layout.cpp).
  double h = -1;

  listRow() = default;
  // As the build records a row: member by member, not a cleared block first.
  listRow(int row, const ElementKey& k, node* el) : i(row), key(k), e(el) {}
};

struct rowBuild {
  listFrame* f = nullptr;
  int i = 0;
  bool clicked = false, chosen = false, dbl = false;
};

// The payload of a row drag: the list it comes from and the row pressed; the rows it carries
// are taken at the drop.
struct rowDrag {
  ListState* s = nullptr;
  int row = 0;
  // The rows the drag carries: the chosen rows when it began on one of them.
  int64_t dragCount() const;
};

// List kinds.
inline constexpr uint8_t listPlain = 0, listTable = 1, listTree = 2, listTableTree = 3,
                         listGrid = 4;

struct listFrame final : listChooser {
  engine* rt = nullptr;
  uint64_t ownerID = 0;  // the owner's id, for notices outside the pass
  Context* c = nullptr;
  node* e = nullptr;      // holds the rows
  node* owner = nullptr;  // takes focus, keys and the notices
  ListState* s = nullptr;
  int n = 0;
  std::function<void(int)> row;
  uint64_t frame = 0;
  int pass = 0;
  bool flat = false, tree = false, grid = false;
  Theme* theme = nullptr;
  std::vector<listRow> rows;
  rowIndex<int, size_t> at;  // a row's place in rows
  std::vector<size_t> order;  // the layout's order of rows, kept for its storage
  // The ids of this pass's rows in a list with keys: two rows given one key share an
  // identity, which a state's look-up tells only of rows with states.
  idSet ids;
  rowBuild rb;
  // A grid's columns, least cell width and gap at build.
  int gridCols = 0;
  float gridMinW = 0, gridGap = 0;
  std::source_location site;  // the List call, for the duplicate-key message

  // Builds row i as a child of e. Rows are built only inside the view function: a row builder
  // may hold references to the view's locals, which are gone by the time layout runs.
  node* build(int i);

  // Selection (list_select.cpp).
  ElementKey keyOf(int i) const;
  bool isHeader(int i) const;
  int cursor() const;
  void setCursor(int i);
  void changed();
  void lead(int i, bool setPivot);
  void choose(int i);
  void toggle(int i);
  void extendBy(int i, bool add, bool shrink);
  void click(int i, platform::Modifiers mods);
  bool chosen(int i) const;
  void chooseAll();
  int step(int from, int d) const;
  int page(int d);
  void navigate();
  int typed(const std::string& text) const;
  void pickForMenu();
  // The row whose committed box holds the window point, or -1.
  int rowAtPoint(Point p) const;
  // click, then a table's cell click at the point.
  void clickAtRow(int i, platform::Modifiers mods, Point p);
  // Whether row i (and in a cell-selecting table the cell at the point) is chosen.
  bool chosenAtRow(int i, Point p) const;
  std::vector<int> dragged(int i) const;
  int dropAt(double y) const;
  void reorder();

  // Cell and drag selection (list_cells.cpp).
  bool cellSelecting() const;
  bool dragSelecting() const;
  int rowAtPointer() const;
  void dragSelect();
  int columnAt(Point window) const;
  void startDragCells(bool keepAnchor, Point window);
  void dragCells();
  void chooseAllColumns();
  void cellKeys(bool collapse, bool all);
  void revealColumn(int pos);

  // What the input core asks of the list (listChooser).
  bool choosesOnPress() override;
  bool chosenAt(Point p) override;
  void clickAt(Point p, platform::Modifiers mods) override;
  void click(int64_t row, platform::Modifiers mods) override;
  void input() override;
};

// A table's column drag: the column waiting to be fitted is cleared by the fit.
struct tableDrag {
  std::string id;
  float dx = 0;
  bool moving = false;
  std::string fit;
};

// A pending fit of one table column, attached to an element: every cell takes the widest
// preferred width of the column's cells, which the table's layout records.
struct tableFit {
  std::string id;
  std::vector<node*> cells;
  TableLayout* layout = nullptr;
  tableDrag* drag = nullptr;
  bool done = false;  // ran in this layout

  void apply(layouter& l);
};

// A visible column of a table list, in visual order.
struct tableCol {
  std::string id;
  int col = 0;
  bool rowHeader = false;
  uint64_t head = 0;  // the element id of the column's header cell
};

// What the scroll machinery asks of a list element's state.
struct listScroll final : scrollList {
  ListState* s = nullptr;
  bool scrolled() const override;
  void clearScrolled() override;
  float relayout(engine& e, uint64_t keep) override;
};

struct listCore {
  int anchor = 0;
  double inset = 0;
  std::optional<ElementKey> anchorKey;
  bool following = false, started = false;
  channel followLag;
  followMark follow, followWas;
  channel followBase;
  uint64_t followFrame = 0;
  bool laidOut = false;
  // The content offset last written to (or read from) the view, and the view's offset then:
  // far down a long list they differ, and only a move of the view is the user's scroll.
  double wroteY = 0;
  double wroteView = 0;
  listRequest req;
  listHeights heights;
  bool scrolled = false;
  float width = 0;
  double gap = 0, padTop = 0, border = 0;
  int first = 0, last = -1;
  bool atEnd = false, read = false;
  int selRow = -1;
  std::optional<ElementKey> selKey;
  int lead = -1, pivot = -1, span = 0;
  std::optional<ElementKey> pivotKey;
  int pivotRow = -1;
  listHeader header;
  // The rows of the last layout by element id, looked up only on focus, menu and drag events:
  // left unsealed.
  rowIndex<uint64_t, listRowID> rows;
  listFrame frame;
  struct {
    bool set = false;
    uint64_t id = 0;
    float x = 0, y = 0;
    uint64_t frame = 0;
  } menuPick;
  struct {
    bool on = false, add = false;
    int from = 0;
    uint64_t id = 0;
    std::string fromCol;
  } dragSel;
  int lastN = 0;  // the row count of the last build
  std::vector<tableCol> tableCols;
  std::shared_ptr<listScroll> scroller;

  // The content offset that the view's offset y stands for.
  double offsetOf(double y) const { return wroteY + (y - wroteView); }
};

// Asks for another frame, from inside a frame or outside.
void askFrame(engine& e);
// Whether the list's state was shown in this pass of this engine.
bool listCurrent(const ListState& s, const engine& e);

// Builds the rows of a list element that is its own owner (list.cpp).
void buildListOf(Context& c, node* e, ListState& s, int n, std::function<void(int)> row,
                 uint8_t kind);

// Steps of one pass (list.cpp).
void syncList(listFrame& f);
// (anchor, first, end) of the rows to build.
std::tuple<int, int, int> planList(listFrame& f);
int findKey(const ListState& s, const ElementKey& key, int near, int n);
std::pair<int, double> anchorAt(listCore& k, double y);
int headerAbove(listFrame& f, int a);
// The engine's context-menu hook: a right press on an unchosen row of a list picks it.
void chooseRowAt(engine& e, const std::vector<uint64_t>& chain, float x, float y);
// The engine's frame-start hook: a drag selection near a list's edge scrolls it.
void scrollDragSelect(engine& e);

}  // namespace vexo::ui::detail
