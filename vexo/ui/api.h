// Element constructors: the free functions through which a view builds its elements, and the
// adapters that turn a view function into window content, an offscreen image or a tester.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vexo/content/content.h"
#include "vexo/ui/element.h"
#include "vexo/ui/headless.h"

namespace vexo::ui {

Element Box(Context& c);
Element Column(Context& c);
Element Row(Context& c);
Element Spacer(Context& c);
Element Divider(Context& c);
Element Scroll(Context& c);
Element ScrollHorizontal(Context& c);
Element ScrollBoth(Context& c);
Element Text(Context& c, std::string_view text);
// A text element of a compile-time format: outside or translated text goes in as an argument,
// never as the format.
template <typename... Args>
Element Textf(Context& c, fmt::format_string<Args...> format, Args&&... args) {
  return Text(c, fmt::format(format, std::forward<Args>(args)...));
}
// Styled buttons (widgets_controls.cpp): the theme's surface, or its accent for the primary
// one, with hover and press looks.
Element Button(Context& c, std::string_view label);
Element PrimaryButton(Context& c, std::string_view label);
Element ButtonBase(Context& c);
// Runs fn with the overlay layer as the parent.
void Overlay(Context& c, FuncRef fn);

// What a window attaches: the view that every build pass calls with the engine's Context.
struct Content final : content::Content {
  ViewFunc view;
  explicit Content(ViewFunc v) : view(std::move(v)) {}
  // Makes an engine and its window host for the window's surface.
  void AttachContent(std::shared_ptr<surface::Conn> conn) override;
};
std::shared_ptr<Content> View(ViewFunc view);
// One settled frame of the view offscreen.
RGBAImage Render(ViewFunc view, int64_t width, int64_t height, float scale = 1,
                 TesterOptions options = {});
// A tester over the view: duplicate keys and stale handles stop the program.
std::unique_ptr<Tester> NewTester(ViewFunc view, int64_t width, int64_t height,
                                  TesterOptions options = {});

}  // namespace vexo::ui
