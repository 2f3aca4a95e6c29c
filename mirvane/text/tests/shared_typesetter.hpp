#pragma once

#include "mirvane/text/typesetter.hpp"

namespace mirvane::text::test_support {

// One typesetter for the whole test program: creating one reads the font
// configuration.
inline TypesetterParley& ts() {
  static TypesetterParley t;
  return t;
}

}  // namespace mirvane::text::test_support
