// Write access to a scene's encoding, for this component's own tests: they
// corrupt or truncate streams to check that every reader refuses them.
#pragma once

#include "mirvane/raster/escena.hpp"

namespace mirvane::raster::detail {

struct AccesoEncoding {
  static Encoding& de(Scene& s) { return s.enc_; }
};

inline Encoding& encoding_mut(Scene& s) { return AccesoEncoding::de(s); }

}  // namespace mirvane::raster::detail
