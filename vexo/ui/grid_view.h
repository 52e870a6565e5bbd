// The grid view: n items as equally sized cells in rows that wrap to the available width,
// virtualised as a list whose rows are rows of cells. Single selection through a bound index,
// optional multiple selection through a Selector, two-dimensional keys, type-ahead on labels,
// and submission by Enter or a double click.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexo/ui/list.h"

namespace vexo::ui {

struct GridState : Handle {
  // Item i's identity: its cell's element key and its key in Selection; none: the index.
  std::function<ElementKey(int)> Key;
  // The current item; none: no selection, no keys and no submission.
  int* Selected = nullptr;
  Selector* Selection = nullptr;
  // Accessible name of a cell and the text type-ahead matches.
  std::function<std::string(int)> Label;
  // Enables moving items by dragging them inside the grid: the dragged items (ascending) and
  // the insertion index counted before the move.
  std::function<void(const std::vector<int>&, int)> Reorder;

  // Scrolls the row holding the item to the start (0), centre (1) or end (2).
  void ScrollTo(int index, Align align);
  void ScrollIntoView(int index);

  ListState rows;
  std::unordered_map<uint64_t, int> cells, built;
  int cols = 0;
  int pivot = -1;
  bool started = false;
};

// Builds the grid; without a state it keeps one in the element. minWidth is the least cell
// width, height every cell's height.
Element GridView(Context& c, GridState* state, int n, const std::function<void(int)>& item,
                 float minWidth, float height);

}  // namespace vexo::ui
