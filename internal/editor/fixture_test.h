// Shared helpers of the editor's tests: nodes placed directly into a document.
#pragma once

#include <memory>
#include <string>

#include "internal/editor/editor.h"

namespace plenith::editor::testing {

inline std::shared_ptr<doc::Node> MakeNode(const std::string& id, const doc::Kind& kind,
                                           Box b, const std::string& space = "") {
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::ID(id);
  n->Kind = kind;
  n->X = b.X;
  n->Y = b.Y;
  n->W = b.W;
  n->H = b.H;
  n->Set().Space = doc::ID(space);
  return n;
}

// An editor whose change reports are counted.
struct Fixture {
  std::unique_ptr<Editor> ed = New();
  int reports = 0;

  Fixture() {
    ed->OnChange = [this](std::shared_ptr<const doc::Canvas>) { ++reports; };
  }
  // Puts a node straight into the document, bypassing the undo history.
  doc::Node* Put(const std::string& id, const doc::Kind& kind, Box b,
                 const std::string& space = "") {
    auto n = MakeNode(id, kind, b, space);
    ed->Doc->Add(n);
    ed->ClearScope();
    return n.get();
  }
  doc::Node* Get(std::string_view id) { return ed->Doc->Node(doc::ID(id)); }
  std::vector<std::string> Order() {
    std::vector<std::string> out;
    for (const auto& n : ed->Doc->Nodes) out.emplace_back(n->ID.str());
    return out;
  }
};

inline std::vector<doc::ID> IDs(std::initializer_list<const char*> ids) {
  std::vector<doc::ID> out;
  for (const char* s : ids) out.emplace_back(s);
  return out;
}

}  // namespace plenith::editor::testing
