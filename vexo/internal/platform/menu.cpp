/*
 * Edits and copies menu trees held by shared pointers. Apply and TidySeparators change a tree in
 * place and recurse into submenus, while Applied clones first so that a snapshot already handed
 * out keeps its contents.
 */
#include "vexo/internal/platform/menu.h"

namespace vexo::platform {

std::any MenuIcon::Native(const std::function<std::any()>& make) const {
  // The lock is held while make runs, so a second thread waits for the result. For the same reason
  // make must not call Native on this icon or a copy of it.
  std::lock_guard lock(cache_->mu);
  if (!cache_->made) {
    cache_->native = make();
    cache_->made = true;
  }
  return cache_->native;
}

void Menu::Apply(const MenuItem& item) {
  for (auto& it : Items) {
    if (!it) continue;
    if (it->ID == item.ID) {
      // The replacement's own submenu is not searched, and it stays shared with item.
      it = std::make_shared<MenuItem>(item);
    } else if (it->Submenu) {
      it->Submenu->Apply(item);
    }
  }
}

void Menu::TidySeparators() {
  for (auto& it : Items) {
    if (it && it->Submenu) it->Submenu->TidySeparators();
  }
  std::vector<std::shared_ptr<MenuItem>> kept;
  kept.reserve(Items.size());
  bool lastVisibleIsSeparator = true;  // a leading separator counts as doubled
  for (auto& it : Items) {
    if (!it) continue;
    if (!it->Visible) {
      // Hidden items leave the flag alone, so separators on both sides of one still count as
      // doubled.
      kept.push_back(it);
      continue;
    }
    bool sep = it->Type == MenuItemType::Separator;
    if (sep && lastVisibleIsSeparator) continue;
    lastVisibleIsSeparator = sep;
    kept.push_back(it);
  }
  // Looks back past hidden items to the last visible one. One removal is enough because the loop
  // above left no two visible separators in a row.
  for (size_t i = kept.size(); i-- > 0;) {
    if (!kept[i]->Visible) continue;
    if (kept[i]->Type == MenuItemType::Separator) kept.erase(kept.begin() + static_cast<ptrdiff_t>(i));
    break;
  }
  Items = std::move(kept);
}

std::shared_ptr<Menu> CloneMenu(const Menu& menu) {
  auto out = std::make_shared<Menu>();
  out->RightToLeft = menu.RightToLeft;
  for (const auto& it : menu.Items) {
    if (!it) continue;
    auto copy = std::make_shared<MenuItem>(*it);
    // Copying the item copies only the pointer, so the submenu needs its own clone.
    if (it->Submenu) copy->Submenu = CloneMenu(*it->Submenu);
    out->Items.push_back(std::move(copy));
  }
  return out;
}

std::shared_ptr<const Menu> Applied(const std::shared_ptr<const Menu>& menu, const MenuItem& item) {
  if (!menu) return nullptr;
  auto copy = CloneMenu(*menu);
  copy->Apply(item);
  return copy;
}

}  // namespace vexo::platform
