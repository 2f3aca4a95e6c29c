/*
 * Checks how conflicts, trees and cell lists are encoded, and how the first two become objects
 * that pair their bytes with the hashes they refer to. Conflicts and trees start with a version
 * byte, while a cell list starts straight with its count. Several cases patch one byte of a good
 * encoding, so they depend on the exact layout spelled out in the byte tests.
 */
#include "pulte/format/grafo.hpp"

#include <gtest/gtest.h>

namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace casos_grafo {

using namespace pulte::format;
using namespace pulte::format::grafo;
using Bytes = std::vector<std::uint8_t>;

Bytes32 lleno(std::uint8_t b) {
  Bytes32 a;
  a.fill(b);
  return a;
}

TerminoConflicto termino(ModoEntrada m, std::uint8_t b) { return {m, lleno(b)}; }

// The base is the first argument but is written last. The bytes are version 1, two sides, each
// with marker, mode and hash, then one base whose marker 0 says it is absent.
TEST(Conflicto, DeTresBytesExactos) {
  ValorConflictuado v = ValorConflictuado::de_tres(
      std::nullopt, termino(ModoEntrada::Ejecutable, 0xaa), termino(ModoEntrada::Conflicto, 0xbb));
  Bytes esperado{0x01, 0x02, 0x01, 0x01};
  esperado.insert(esperado.end(), 32, 0xaa);
  esperado.insert(esperado.end(), {0x01, 0x04});
  esperado.insert(esperado.end(), 32, 0xbb);
  esperado.insert(esperado.end(), {0x01, 0x00});
  EXPECT_EQ(*v.serializar(), esperado);
  EXPECT_EQ(ValorConflictuado::deserializar(esperado), v);
}

TEST(Conflicto, InvarianteYVersion) {
  ValorConflictuado v;
  // Two sides and two bases make four terms, an even total, which the decoder refuses. Absent
  // terms count too.
  v.lados = {std::nullopt, std::nullopt};
  v.bases = {std::nullopt, std::nullopt};
  Bytes b = *v.serializar();  // written without checking
  EXPECT_EQ(ValorConflictuado::deserializar(b).error().texto,
            "conflicto :: invariante impar violado");
  // The invariant is still broken here, yet the version error is the one reported, so the decoder
  // looks at the version first.
  v.version = 2;
  EXPECT_EQ(ValorConflictuado::deserializar(*v.serializar()).error().texto,
            "conflicto :: version de format desconocida");
  // The same value fails on the invariant here: building an object checks what serializar lets
  // through.
  EXPECT_EQ(objeto_conflicto(v).error().texto, "conflicto :: invariante impar violado");

  ValorConflictuado resuelto;
  // One side and no base is an odd total, so a conflict with a single term is valid.
  resuelto.lados = {termino(ModoEntrada::Archivo, 1)};
  auto r = ValorConflictuado::deserializar(*resuelto.serializar());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, resuelto);
}

TEST(Conflicto, ModoFueraDeRango) {
  ValorConflictuado v;
  v.lados = {termino(ModoEntrada::Archivo, 1)};
  Bytes b = *v.serializar();
  // Byte 3 is the mode, after version, count and presence marker. Conflicto, written as 4 above,
  // is in range; 5 is not.
  b[3] = 5;
  EXPECT_EQ(ValorConflictuado::deserializar(b).error().texto,
            "conflicto :: deserializacion fallida");
}

TEST(Conflicto, ObjetoSinBaseAusente) {
  ValorConflictuado v = ValorConflictuado::de_tres(std::nullopt, termino(ModoEntrada::Archivo, 1),
                                                   termino(ModoEntrada::Archivo, 2));
  auto o = objeto_conflicto(v);
  ASSERT_TRUE(o);
  // The absent base adds no reference.
  EXPECT_EQ(o->referencias, (std::vector<Bytes32>{lleno(1), lleno(2)}));
  EXPECT_EQ(o->bytes, *v.serializar());
  ValorConflictuado w = ValorConflictuado::de_tres(termino(ModoEntrada::Archivo, 3), std::nullopt,
                                                   termino(ModoEntrada::Archivo, 2));
  // The side's hash comes ahead of the base's although de_tres takes the base first.
  EXPECT_EQ(objeto_conflicto(w)->referencias, (std::vector<Bytes32>{lleno(2), lleno(3)}));
}

TEST(Arbol, ObjetoOrdenado) {
  // Names sort as unsigned bytes: 0xc3 lands after 'b', where a signed char comparison would put
  // it first. The two entries named "a" are both kept, in the order they were given, and the
  // references follow the sorted entries.
  std::vector<EntradaArbol> es{{"b", ModoEntrada::Archivo, lleno(1)},
                               {"a", ModoEntrada::Archivo, lleno(2)},
                               {"ab", ModoEntrada::Arbol, lleno(3)},
                               {"\xc3\xa9", ModoEntrada::Archivo, lleno(4)},
                               {"a", ModoEntrada::Enlace, lleno(5)}};
  auto o = objeto_arbol(es);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->referencias,
            (std::vector<Bytes32>{lleno(2), lleno(5), lleno(3), lleno(1), lleno(4)}));
  auto a = Arbol::deserializar(o->bytes);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->entradas.size(), 5u);
  EXPECT_EQ(a->entradas[0].nombre, "a");
  EXPECT_EQ(a->entradas[0].modo, ModoEntrada::Archivo);
  EXPECT_EQ(a->entradas[1].modo, ModoEntrada::Enlace);
  EXPECT_EQ(a->entradas[2].nombre, "ab");
  EXPECT_EQ(a->entradas[4].nombre, "\xc3\xa9");
}

TEST(Arbol, BytesYVersion) {
  Arbol a{1, {{"x", ModoEntrada::Arbol, lleno(7)}}};
  Bytes b = *a.serializar();
  Bytes esperado{0x01, 0x01, 0x01, 'x', 0x03};
  esperado.insert(esperado.end(), 32, 7);
  EXPECT_EQ(b, esperado);
  b[0] = 2;
  EXPECT_EQ(Arbol::deserializar(b).error().texto, "arbol :: version de format desconocida");
  Bytes malo = esperado;
  // Replaces the 'x' of the name with a byte that cannot occur in UTF-8.
  malo[3] = 0xff;
  EXPECT_EQ(Arbol::deserializar(malo).error().texto, "arbol :: deserializacion fallida");
}

TEST(Celdas, Bytes) {
  CeldaVimo c{1, lleno(2), std::nullopt, -1, true};
  Bytes b = *serializar_celdas({c});
  Bytes esperado{0x01, 0x01};
  esperado.insert(esperado.end(), 32, 2);
  // The absent optional, then the marker and value of entero, then the boolean. Signed numbers are
  // zigzag coded, so -1 is written as 1 and, further down, 1 as 2.
  esperado.insert(esperado.end(), {0x00, 0x01, 0x01, 0x01});
  EXPECT_EQ(b, esperado);
  EXPECT_EQ(deserializar_celdas(b), (std::vector<CeldaVimo>{c}));
  c.entero = 1;
  Bytes uno = *serializar_celdas({c});
  EXPECT_EQ(uno[uno.size() - 2], 0x02);
  // A lone zero count is a whole, empty list.
  EXPECT_EQ(deserializar_celdas(Bytes{0x00}), std::vector<CeldaVimo>{});
  Bytes mala = esperado;
  mala.back() = 2;  // a boolean byte other than 0 or 1
  EXPECT_EQ(deserializar_celdas(mala).error().texto, "celdas :: deserializacion fallida");
}

}  // namespace casos_grafo
}  // namespace
