// Write access to a scene's encoding, for this component's own tests: they
// corrupt or truncate streams to check that every reader refuses them.
#pragma once

#include "mirvane/scene/scene.hpp"

namespace mirvane::scene::detail {

struct EncodingAccess {
  static Encoding& of(Scene& s) {
    s.written_outside_ = true;
    s.read_whole_ = false;
    return s.enc_;
  }
};

inline Encoding& encoding_mut(Scene& s) { return EncodingAccess::of(s); }

}  // namespace mirvane::scene::detail
