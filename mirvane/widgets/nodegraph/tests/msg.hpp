// The test message: what a callback reported, with its numbers.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace mirvane::widgets::nodegraph::testing {

struct Msg {
  std::string kind;
  std::vector<double> args;
  friend bool operator==(const Msg&, const Msg&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Msg& m) {
    o << m.kind << "(";
    for (double a : m.args) o << a << " ";
    return o << ")";
  }
};

}  // namespace mirvane::widgets::nodegraph::testing
