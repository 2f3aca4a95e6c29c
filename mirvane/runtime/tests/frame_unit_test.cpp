#include <gtest/gtest.h>

#include "mirvane/runtime/frame.hpp"

namespace {

using mirvane::gpu::SurfaceError;
using mirvane::runtime::aviso_acquire;
using mirvane::runtime::aviso_rehago;

TEST(Avisos, AcquireTexts) {
  EXPECT_EQ(aviso_acquire(SurfaceError::Kind::Timeout, 2),
            "mirvane-ui: acquire falló (Timeout), salteo el frame (2/8)");
  EXPECT_EQ(aviso_rehago(SurfaceError(SurfaceError::Kind::Other, "x")),
            "mirvane-ui: 8 acquire fallidos seguidos (último: Other(\"x\")) → rehago el stack GPU");
}

}  // namespace
