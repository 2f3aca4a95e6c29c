/*
 * Tests the byte-range cut and the process-wide slot, including a read from a second thread.
 */
#include "mirvane/ui/seleccion/seleccion.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace mirvane::ui::seleccion;
using O = std::optional<std::string>;

TEST(Seleccion, TextOfARange) {
  // Offsets count UTF-8 bytes: ñ fills bytes 1 and 2 and ² bytes 12 and 13, so "año" ends at 4 and
  // the size is 14.
  const std::string t = "año 9.8 m/s²";
  EXPECT_EQ(texto_de_rango(t, 0, 4), O("año"));
  EXPECT_EQ(texto_de_rango(t, 4, 0), O("año"));  // focus before the anchor
  EXPECT_EQ(texto_de_rango(t, 3, 3), O(""));
  EXPECT_EQ(texto_de_rango(t, 0, t.size()), O(t));
  EXPECT_EQ(texto_de_rango(t, 0, 2), std::nullopt);                    // inside "ñ"
  EXPECT_EQ(texto_de_rango(t, t.size() - 1, t.size()), std::nullopt);  // inside "²"
  EXPECT_EQ(texto_de_rango(t, 0, t.size() + 1), std::nullopt);
  EXPECT_FALSE(se_copia(O("")));
  EXPECT_FALSE(se_copia(std::nullopt));
  EXPECT_TRUE(se_copia(O("a")));
}

TEST(Seleccion, PublishedSlot) {
  publicar_seleccion(std::nullopt);
  EXPECT_EQ(texto_seleccionado(), std::nullopt);
  publicar_seleccion("peso");
  std::optional<std::string> leido;
  // join returns before leido is compared, so the thread's write cannot race with that read.
  std::thread([&] { leido = texto_seleccionado(); }).join();
  EXPECT_EQ(leido, O("peso"));
  // The slot outlives the test, so it is emptied again.
  publicar_seleccion(std::nullopt);
  EXPECT_EQ(texto_seleccionado(), std::nullopt);
}

}  // namespace
