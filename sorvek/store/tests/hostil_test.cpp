// Hostile input: random bytes, mutated records and scripts must give an
// error or a document, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "sorvek/store/guion.hpp"
#include "sorvek/store/registro.hpp"

namespace sorvek::store {
namespace {

TEST(Hostil, RandomAndMutatedRecords) {
  std::mt19937 azar(7);
  auto base = guion::parsear(
      "unidad saco = 50 kg\nk = deslizador 0..10 = 3\np = k * 2 saco de mano\n"
      "s = subgrafo\n  y = a + 1\nfin\nr = retardo(1) <- p\n");
  ASSERT_TRUE(base);
  const auto bytes = registro::codificar(*base);
  for (int i = 0; i < 2000; ++i) {
    auto b = bytes;
    const int cambios = 1 + static_cast<int>(azar() % 4);
    for (int c = 0; c < cambios; ++c) {
      b[azar() % b.size()] = static_cast<std::uint8_t>(azar());
    }
    // Whatever opens can be saved.
    if (auto d = registro::decodificar(b)) (void)guion::escribir(*d);
    pulte::format::Bytes basura(azar() % 64);
    for (auto& x : basura) x = static_cast<std::uint8_t>(azar());
    (void)registro::decodificar(basura);
  }
  // A count far beyond the data fails without reserving for it.
  auto r = registro::decodificar(
      pulte::format::Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), pulte::format::ErrorDecodificacion::FinDeDatos);
}

TEST(Hostil, GarbageScripts) {
  std::mt19937 azar(11);
  const std::string piezas[] = {"=",    " de ",        "subgrafo", "fin",  "\n", "retardo(", ")",
                                "<-",   "deslizador ", "..",       "paso", "#",  "\"",       "\xff",
                                "\r\n", "unidad ",     "x",        "1",    " ",  "\xc3"};
  for (int i = 0; i < 1500; ++i) {
    std::string t;
    const int n = static_cast<int>(azar() % 30);
    for (int k = 0; k < n; ++k) t += piezas[azar() % std::size(piezas)];
    auto d = guion::parsear(t);
    if (d) (void)guion::parsear(guion::escribir(*d));
  }
  // A long line and unbalanced blocks.
  EXPECT_FALSE(guion::parsear(std::string(1 << 20, 'a')));
  EXPECT_EQ(guion::parsear("s = subgrafo\ns = subgrafo\nfin\n").error().texto(),
            "línea 1: el subgrafo no tiene `fin`");
}

}  // namespace
}  // namespace sorvek::store
