// Publishing items to the desktop takes them and changes nothing: nothing is
// written, and the caller's own items are untouched.
#include "mirvane/runtime/desktop/plaza.hpp"

#include <gtest/gtest.h>

namespace {

using mirvane::plaza::Artefacto;
using mirvane::plaza::Verb;

TEST(Plaza, PublishingTakesTheItemsAndDoesNothingElse) {
  const std::vector<Artefacto> items{
      {"doc-1", "Presupuesto", "3 hojas", {{"abrir", "Abrir"}, {"cerrar", "Cerrar"}}, "sorvek"},
      {"doc-2", "", "", {}, std::nullopt},
  };
  const std::vector<Artefacto> kept = items;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  mirvane::runtime::plaza::publicar_presencia(items);
  mirvane::runtime::plaza::publicar_presencia({});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(items, kept);
}

}  // namespace
