/*
 * Checks how the skip setting is read from a raw value, and the exact text of the two GPU acquire
 * notices.
 */
#include <gtest/gtest.h>

#include "mirvane/ui/redraw.hpp"

namespace {

using mirvane::hal::SurfaceError;
using mirvane::ui::aviso_acquire;
using mirvane::ui::aviso_rehago;
using mirvane::ui::skip_de;

TEST(Skip, OnForAnyUtf8ValueOffWhenUnsetOrNotUtf8) {
  EXPECT_FALSE(skip_de(nullptr));
  EXPECT_TRUE(skip_de(""));
  // Presence counts, not meaning: even "0" turns it on.
  EXPECT_TRUE(skip_de("0"));
  EXPECT_TRUE(skip_de("sí ✓"));
  EXPECT_FALSE(skip_de("\xff"));
  EXPECT_FALSE(skip_de("a\xc3"));         // cut short
  EXPECT_FALSE(skip_de("\xc0\xaf"));      // overlong
  EXPECT_FALSE(skip_de("\xed\xa0\x80"));  // surrogate
}

TEST(Avisos, AcquireTexts) {
  // The count is this failure out of the 8 that lead to a rebuild.
  EXPECT_EQ(aviso_acquire(SurfaceError::Tipo::Timeout, 2),
            "mirvane-ui: acquire falló (Timeout), salteo el frame (2/8)");
  EXPECT_EQ(aviso_rehago(SurfaceError(SurfaceError::Tipo::Other, "x")),
            "mirvane-ui: 8 acquire fallidos seguidos (último: Other(\"x\")) → rehago el stack GPU");
}

}  // namespace
