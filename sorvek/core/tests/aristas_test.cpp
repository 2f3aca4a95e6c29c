/*
 * Checks the two value types cables are stored in: a pin name held in a single 8-byte object, and
 * a cable list whose copies share one storage until one of them changes. The name tests compare
 * each name with the string it was built from, through copies, moves and ordering. The list test
 * follows copies through appends and removals, where misma tells shared storage from merely equal
 * contents.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sorvek/core/lista_aristas.hpp"

namespace {

using sorvek::core::doc::Arista;
using sorvek::core::doc::ListaAristas;
using sorvek::core::doc::NombreEntrada;

TEST(NombreEntrada, GuardaCualquierTextoYSeLeeComoEl) {
  // The explicit length keeps the embedded NUL; the literal alone would give just "a".
  const std::string kNulo("a\0b", 3);
  // The lengths straddle the object's own 8 bytes: "entrada" has 7, "caudales" fills all 8 and
  // leaves no room for a length, and the longest cannot fit at all.
  for (const std::string& t : {std::string(), std::string("x"), std::string("entrada"),
                               std::string("caudales"), std::string("temperatura_media_del_dia"),
                               kNulo, std::string(100'000, 'n'), std::string("\xc3\xb1u")}) {
    const NombreEntrada p(t);
    EXPECT_EQ(p.vista(), t);
    EXPECT_EQ(p.size(), t.size());
    EXPECT_EQ(p.empty(), t.empty());
    EXPECT_EQ(std::string(p), t);
    EXPECT_TRUE(p == t);
    EXPECT_TRUE(p == std::string_view(t));
    NombreEntrada copia = p;
    EXPECT_EQ(copia, p);
    NombreEntrada movido = std::move(copia);
    EXPECT_EQ(movido, p);
    EXPECT_TRUE(copia.empty());  // NOLINT: a moved-from pin is empty
    copia = movido;
    EXPECT_EQ(copia.vista(), t);
    copia = copia;  // NOLINT: assigned to itself, it stays
    EXPECT_EQ(copia.vista(), t);
  }
  // A cable is its two 8-byte ids plus the name, so growing the name type breaks both checks.
  EXPECT_EQ(sizeof(NombreEntrada), 8u);
  EXPECT_EQ(sizeof(Arista), 24u);
}

TEST(NombreEntrada, OrdenaYComparaComoSuTexto) {
  // Includes pairs where one text is a prefix of the other, and "b", which is shorter than "ab"
  // yet sorts after it, so ordering by length would fail.
  const std::vector<std::string> textos{"",        "a",       "ab",       "entrada", "entradas",
                                        "entrado", "zzzzzzz", "zzzzzzzz", "b"};
  for (const std::string& x : textos) {
    for (const std::string& y : textos) {
      const NombreEntrada a(x), b(y);
      EXPECT_EQ(a == b, x == y) << x << " " << y;
      EXPECT_EQ(a < b, x < y) << x << " " << y;
      EXPECT_EQ(a == y.c_str(), x == y) << x << " " << y;
    }
  }
}

TEST(ListaAristas, UnaCopiaCompartidaNoVeLosCambiosDeLaOtra) {
  ListaAristas a{{1, 2, "x"}, {3, 2, "y_largo_de_pin"}};
  const ListaAristas visto = a;
  EXPECT_TRUE(visto.misma(a));
  // The append gives a its own storage, because visto still refers to the old one and must keep
  // its 2 cables.
  a.push_back({4, 2, "z"});
  EXPECT_FALSE(visto.misma(a));
  EXPECT_EQ(visto.size(), 2u);
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(a[2].pin, "z");

  // Nothing to drop: still shared.
  ListaAristas b = a;
  EXPECT_EQ(b.quitar_si([](const Arista& c) { return c.de == 99; }), 0u);
  EXPECT_TRUE(b.misma(a));
  EXPECT_EQ(b.quitar_si([](const Arista& c) { return c.pin == "y_largo_de_pin"; }), 1u);
  EXPECT_FALSE(b.misma(a));
  EXPECT_EQ(b, (ListaAristas{{1, 2, "x"}, {4, 2, "z"}}));
  EXPECT_EQ(a.size(), 3u);

  // Equal cables in other lists are equal, and not the same list.
  const ListaAristas c(std::vector<Arista>(a.vec()));
  EXPECT_EQ(c, a);
  EXPECT_FALSE(c.misma(a));
  EXPECT_TRUE(ListaAristas().misma(ListaAristas()));
  EXPECT_EQ(ListaAristas(), ListaAristas());
}

}  // namespace
