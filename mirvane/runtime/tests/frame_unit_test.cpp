/*
 * Pins the exact wording of two notices: a failed acquire, with its count out of 8, and the GPU
 * stack rebuild, which quotes the last error.
 */
#include <gtest/gtest.h>

#include "mirvane/runtime/frame.hpp"

namespace {

using mirvane::gpu::SurfaceError;
using mirvane::runtime::acquire_notice;
using mirvane::runtime::rebuild_notice;

TEST(Notices, AcquireTexts) {
  EXPECT_EQ(acquire_notice(SurfaceError::Kind::Timeout, 2),
            "mirvane-ui: acquire falló (Timeout), salteo el frame (2/8)");
  EXPECT_EQ(rebuild_notice(SurfaceError(SurfaceError::Kind::Other, "x")),
            "mirvane-ui: 8 acquire fallidos seguidos (último: Other(\"x\")) → rehago el stack GPU");
}

}  // namespace
