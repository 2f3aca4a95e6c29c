// The desktop bridge that a drag leaving the main window hands its files to,
// so that another program receives them. This platform's desktop takes no
// files from a window: `arrastrar` releases the list and does nothing else,
// and the runtime's state never holds a bridge, so a drag that leaves the
// window says there is none and its files stay where they were
// (mirvane/runtime/input/pointer.hpp).
#pragma once

#include <filesystem>
#include <vector>

namespace mirvane::runtime::file_drop {

class Puente {
 public:
  // Drags `paths` out of the window to whatever program the pointer is over.
  void arrastrar(std::vector<std::filesystem::path> paths);
};

}  // namespace mirvane::runtime::file_drop
