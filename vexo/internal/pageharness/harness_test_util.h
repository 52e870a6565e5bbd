// Small helpers of the browser tests.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"

namespace vexo::pageharness::testing {

inline std::string json(const base::json::Value& v) { return base::json::Marshal(v).value_or("?"); }
inline base::json::Value obj(std::vector<base::json::Member> m) { return base::json::Value(std::move(m)); }
// The string member key of v, or "".
inline std::string text(const base::json::Value& v, std::string_view key) {
  auto* m = v.Find(key);
  return m && m->IsString() ? std::string(m->Text()) : std::string();
}
// A header map as name and value pairs, a pair per value, as the harness answers requests.
template <typename Header>
std::vector<std::pair<std::string, std::string>> headerPairs(const Header& h) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [k, vs] : h) {
    for (const auto& v : vs) out.push_back({k, v});
  }
  return out;
}
inline base::json::Value num(double v) { return base::json::Value::Number(fmt::format("{}", v)); }
// One step of PageHost::Input.
inline base::json::Value step(std::string path, std::vector<base::json::Value> args = {}) {
  args.insert(args.begin(), base::json::Value(std::move(path)));
  return base::json::Value(std::move(args));
}

}  // namespace vexo::pageharness::testing
