// The message type the view-tree tests instantiate everything with: it holds
// a string, so copies must be deep and moves must leave a valid state.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "mirvane/view/view.hpp"

namespace mirvane::view::testing {

struct TestMsg {
  std::string name;
  friend bool operator==(const TestMsg&, const TestMsg&) = default;
};

using V = View<TestMsg>;

// Counts how often captured state is destroyed.
struct Tally {
  int* destroyed;
  explicit Tally(int* d) : destroyed(d) {}
  Tally(const Tally&) = delete;
  Tally(Tally&& o) noexcept : destroyed(std::exchange(o.destroyed, nullptr)) {}
  ~Tally() {
    if (destroyed) ++*destroyed;
  }
};

inline std::vector<V> list(V a) {
  std::vector<V> out;
  out.push_back(std::move(a));
  return out;
}
template <class... R>
std::vector<V> list(V a, R... rest) {
  std::vector<V> out = list(std::move(rest)...);
  out.insert(out.begin(), std::move(a));
  return out;
}

// A chain `depth` views deep, built without recursion.
inline V chain(int depth) {
  V v;
  for (int i = 1; i < depth; ++i) v = V().children(list(std::move(v)));
  return v;
}

}  // namespace mirvane::view::testing
