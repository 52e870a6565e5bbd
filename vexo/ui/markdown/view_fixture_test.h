// The Markdown view in a tester on the scripted fake text engine, with assistive technology
// connected so that the accessibility tree is kept.
#pragma once

#include <memory>
#include <string>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/markdown/internal.h"

namespace vexo::ui::markdown::testing {

// Streamed text shown as it arrives, for tests of what the view makes of a growing source.
inline const Reveal revealAll{.Unit = RevealAll};

// A view over a source the test changes between frames.
struct viewFixture {
  std::string source;
  Options opts;
  bool streaming = false;
  detail::viewState* st = nullptr;
  std::unique_ptr<Tester> t;

  // access false: no accessibility tree (large documents).
  explicit viewFixture(std::string src, int64_t w = 600, int64_t h = 800, bool access = true)
      : source(std::move(src)) {
    t = NewTester(
        [this](Context& c) {
          Element root = streaming ? ViewStreaming(c, source, &opts) : View(c, source, &opts);
          st = detail::stateOf(root);
        },
        w, h, TesterOptions{.Text = &text::fakeText()});
    t->Frame();
    if (!access) return;
    platform::SurfaceEvent on;
    on.Kind = platform::SurfaceEventKind::AccessConnected;
    t->Send(on);
    t->Frame();
  }
  void frame() {
    t->Host().requested = true;
    t->Frame();
  }
};

// The name of an exposed role: the platform's codes are the element roles less two.
inline std::string roleName(uint8_t platformRole) {
  const uint8_t r = uint8_t(platformRole + 2);
  switch (r) {
    case RoleText: return "text";
    case RoleLink: return "link";
    case RoleCheckbox: return "checkbox";
    case RoleList: return "list";
    case RoleListItem: return "item";
    case RoleHeading: return "heading";
    case RoleTable: return "table";
    case RoleRow: return "row";
    case RoleColumnHeader: return "header";
    case RoleGroup: return "group";
    case RoleButton: return "button";
    case RoleScrollArea: return "scroll";
    case RoleImage: return "image";
    case RoleSeparator: return "separator";
    default: return "role" + std::to_string(r);
  }
}

// The accessibility tree as indented lines: role, level or checked state, and name.
inline std::string dumpAccess(const platform::AccessTree& tree) {
  std::string out;
  std::vector<int> depth(tree.Nodes.size(), 0);
  for (size_t i = 0; i < tree.Nodes.size(); ++i) {
    const platform::AccessNode& n = tree.Nodes[i];
    if (n.Parent >= 0) depth[i] = depth[size_t(n.Parent)] + 1;
    out += std::string(size_t(depth[i]) * 2, ' ') + roleName(n.Role);
    if (n.Level > 0) out += " " + std::to_string(n.Level);
    if (n.Role + 2 == RoleCheckbox) out += (n.States & platform::AccessChecked) ? " [x]" : " [ ]";
    if (!n.Label.empty()) out += " \"" + n.Label + "\"";
    out += "\n";
  }
  return out;
}

// The first node of the role whose name is label; none when there is none.
inline const platform::AccessNode* findNode(const platform::AccessTree& tree, uint8_t role,
                                            std::string_view label) {
  for (const platform::AccessNode& n : tree.Nodes) {
    if (n.Role + 2 == role && n.Label == label) return &n;
  }
  return nullptr;
}

}  // namespace vexo::ui::markdown::testing
