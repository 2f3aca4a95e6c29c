// An item an application shows, as the desktop would list it beside other
// programs' items: three texts to name and describe it, the actions the
// desktop may offer on it, and an icon if it has one. A plain value; what
// publishes it is mirvane/runtime/desktop/plaza.hpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mirvane::plaza {

// One action the desktop may offer on an item.
struct Verb {
  std::string id;     // what the application is told when it is taken
  std::string label;  // what a person reads
  friend bool operator==(const Verb&, const Verb&) = default;
};

struct Artefacto {
  std::string id;           // the same item keeps it from one publication to the next
  std::string title;        // what a person reads first
  std::string description;  // a line under the title
  std::vector<Verb> verbs;
  std::optional<std::string> icon;  // an icon's name; none: the application's own
  friend bool operator==(const Artefacto&, const Artefacto&) = default;
};

}  // namespace mirvane::plaza
