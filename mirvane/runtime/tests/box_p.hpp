// A fixed-size box that does not shrink, for the input tests' and benches' views.
#pragma once

#include "platform/flexlayout/style.hpp"

namespace runtime_test {

inline platform::flexlayout::Style caja(float w, float h) {
  using platform::flexlayout::Length;
  platform::flexlayout::Style s;
  s.size = {Length::px(w), Length::px(h)};
  s.flex_shrink = 0.0f;
  return s;
}

}  // namespace runtime_test
