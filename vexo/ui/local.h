// Typed local values that view code and widgets keep in an element's state across frames.
#pragma once

#include <memory>
#include <string>
#include <typeindex>
#include <utility>

#include "vexo/ui/element.h"

namespace vexo::ui {

namespace detail {
struct localSlot {
  std::type_index* type;
  std::shared_ptr<void>* value;
};
// The slot of key in the element's locals (made on first use); none when the handle does
// not resolve to a node of the engine's current arena.
bool localSlotOf(const Element& e, const std::string& key, localSlot& out);
}  // namespace detail

// The element's local value of type T under key, made with make when missing or of another
// type. Lives as long as the element's state.
template <typename T, typename Make>
T* Local(const Element& e, const std::string& key, Make&& make) {
  detail::localSlot s;
  if (!detail::localSlotOf(e, key, s)) return nullptr;
  if (*s.type == std::type_index(typeid(T)) && *s.value) return static_cast<T*>(s.value->get());
  auto v = std::make_shared<T>(std::forward<Make>(make)());
  T* p = v.get();
  *s.type = typeid(T);
  *s.value = std::move(v);
  return p;
}

}  // namespace vexo::ui
