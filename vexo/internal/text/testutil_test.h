// A system over a scripted fake engine, for exact tests.
#pragma once

#include <memory>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/internal/text/system.h"

namespace vexo::text {

struct fakeSystem {
  fakeEngine* fake = nullptr;
  std::unique_ptr<System> sys;
};

inline fakeSystem newFakeSystem(fakeScript script = {}) {
  fakeSystem f;
  auto* e = new fakeEngine(std::move(script));
  f.fake = e;
  f.sys = std::make_unique<System>([e] { return std::unique_ptr<engine>(e); });
  f.sys->engineForTest();  // hands the engine over now
  return f;
}

inline std::unique_ptr<System> newStubSystem() {
  return std::make_unique<System>([] { return newStubEngine(); });
}

// A request in a 20-unit font: the fake engine's runes are 10 units wide, its lines 20 high
// (ascent 16, descent 4).
inline Params params(std::string text, float width = 0) {
  Params p;
  p.Text = std::move(text);
  p.Style.Size = 20;
  p.Width = width;
  return p;
}

}  // namespace vexo::text
