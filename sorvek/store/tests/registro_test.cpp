/*
 * Pins the byte layout of document records and the rules for reading them back. Small documents
 * are built in memory through `nodo` and `muestra`, passed to `codificar`, and compared with
 * handwritten bytes or fed to `decodificar`. Other cases start from bytes built or altered by
 * hand, since some inputs, such as an unknown variant, cannot be produced by encoding a document.
 * The expected arrays fix the field order, so a layout change breaks them even when encoder and
 * decoder still agree with each other.
 */
#include "sorvek/store/registro.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sorvek::store::registro {
namespace {

using core::doc::Arista;
using core::doc::CajaDoc;
using core::doc::Cuerpo;
using core::doc::DefUnidad;
using core::doc::DocSorvek;
using core::doc::Nodo;
using core::origen::Fecha;
using core::origen::Origen;
namespace cuerpo = core::doc::cuerpo;
namespace variante = core::origen::variante;

// Leaves the name and provenance absent and the position at 0, 0. The id is not tied to the map
// key: callers pass the key separately to `emplace`, which lets the mismatch test file a node
// under the wrong one.
Nodo nodo(std::uint64_t id, Cuerpo c) {
  return Nodo{id, std::nullopt, std::move(c), std::nullopt, 0, 0};
}

expr::Valor cinco() { return expr::Valor::numero(expr::Magnitud::entero(5)); }

TEST(RegistroDoc, EmptyDocumentIsFourZeros) {
  EXPECT_EQ(codificar(DocSorvek{}), (Bytes{0, 0, 0, 0}));
}

TEST(RegistroDoc, OneExpressionNodeIsNineteenBytes) {
  DocSorvek d;
  d.nodos.emplace(0, nodo(0, cuerpo::Expresion{"1"}));
  d.siguiente = 1;
  // In order: one node, key 0, id 0, no name, body variant 0, text length 1, "1" (0x31), no
  // provenance, eight bytes of position, no cables, no units, counter 1.
  const Bytes esperado = {0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x31, 0x00, 0,   0,
                          0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x01};
  EXPECT_EQ(codificar(d), esperado);
}

TEST(RegistroDoc, FieldLayouts) {
  struct Caso {
    const char* nombre;
    Origen origen;
    Bytes cola;  // the provenance bytes after the optional marker
  };
  variante::Atestado at;
  at.hash.fill(0x11);
  at.clave.fill(0x22);
  at.firma.fill(0x33);
  // The two 32-byte fields carry no length prefix, while the signature does: 0x40 is 64.
  Bytes atestado = {0x03};
  atestado.insert(atestado.end(), 32, 0x11);
  atestado.insert(atestado.end(), 32, 0x22);
  atestado.push_back(0x40);
  atestado.insert(atestado.end(), 64, 0x33);
  // The year is a zigzag varint: 2024 doubles to 4048, written 0xD0 0x1F. Month and day are plain
  // values, 3 and 5.
  const std::vector<Caso> casos = {
      {"Tecleado", Origen(variante::Tecleado{}), {0x00}},
      {"Derivado", Origen(variante::Derivado{{2, 7}}), {0x01, 0x02, 0x02, 0x07}},
      {"Fechado",
       Origen(variante::Fechado{"BCV", *Fecha::nueva(2024, 3, 5)}),
       {0x04, 0x03, 'B', 'C', 'V', 0xD0, 0x1F, 0x03, 0x05}},
      {"Atestado", Origen(at), atestado},
  };
  for (const auto& c : casos) {
    DocSorvek d;
    Nodo n = nodo(300, cuerpo::Expresion{""});
    n.origen = c.origen;
    d.nodos.emplace(300, n);
    d.siguiente = 301;
    // Id 300 needs two varint bytes: 300 = 2 * 128 + 44, giving 0xAC 0x02. It appears twice, as
    // key and as id, and the final 0x01 marks provenance as present.
    Bytes esperado = {0x01, 0xAC, 0x02, 0xAC, 0x02, 0x00, 0x00, 0x00, 0x01};
    esperado.insert(esperado.end(), c.cola.begin(), c.cola.end());
    esperado.insert(esperado.end(), 8, 0x00);
    esperado.insert(esperado.end(), {0x00, 0x00, 0xAD, 0x02});
    EXPECT_EQ(codificar(d), esperado) << c.nombre;
    auto vuelta = decodificar(esperado);
    ASSERT_TRUE(vuelta) << c.nombre;
    EXPECT_EQ(*vuelta, d) << c.nombre;
  }
}

// Covers five body kinds, one of them holding a nested document, plus a name, a nonzero position,
// two cables and a unit, so the round trip and the truncations pass through all of these.
DocSorvek muestra() {
  DocSorvek interior;
  interior.nodos.emplace(0, nodo(0, cuerpo::Expresion{"a * 2"}));
  interior.siguiente = 1;
  DocSorvek d;
  Nodo k = nodo(1, cuerpo::Deslizador{cinco(), cinco(), cinco(), cinco()});
  k.nombre = "k";
  k.x = 1.5f;
  k.y = -2;
  d.nodos.emplace(1, k);
  d.nodos.emplace(2, nodo(2, cuerpo::Constante{cinco()}));
  d.nodos.emplace(3, nodo(3, cuerpo::Retardo{cinco()}));
  d.nodos.emplace(4, nodo(4, cuerpo::Subgrafo{CajaDoc(interior)}));
  d.nodos.emplace(5, nodo(5, cuerpo::Expresion{"k + 1"}));
  d.aristas = {Arista{1, 5, "k"}, Arista{2, 3, "entrada"}};
  d.unidades = {DefUnidad{"saco", "50 kg"}};
  d.siguiente = 6;
  return d;
}

TEST(RegistroDoc, RoundTripAndPositionsCount) {
  const DocSorvek d = muestra();
  const Bytes b = codificar(d);
  auto vuelta = decodificar(b);
  ASSERT_TRUE(vuelta);
  EXPECT_EQ(*vuelta, d);
  EXPECT_EQ(codificar(*vuelta), b);

  DocSorvek movido = d;
  movido.nodos.at(5).x = 10;
  EXPECT_NE(codificar(movido), b);
  // Cable order is part of the record: the same two cables swapped must give different bytes.
  DocSorvek reordenado = d;
  std::swap(reordenado.aristas.propia()[0], reordenado.aristas.propia()[1]);
  EXPECT_NE(codificar(reordenado), b);
}

// The counter comes last and is always read, so no proper prefix is a complete record. Each cut
// must report the end of data, not an invalid value.
TEST(RegistroDoc, EveryTruncationFailsAtTheEnd) {
  const Bytes b = codificar(muestra());
  for (std::size_t n = 0; n < b.size(); ++n) {
    auto r = decodificar(pulte::format::TramoBytes(b.data(), n));
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error(), ErrorDecodificacion::FinDeDatos) << n;
  }
}

TEST(RegistroDoc, TypeChecksAndRepeatedKeys) {
  // Body variant 5, provenance variant 5, a 63-byte signature.
  const Bytes cuerpo_malo = {0x01, 0x00, 0x00, 0x00, 0x05};
  const Bytes origen_malo = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05};
  Bytes firma_corta = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03};
  firma_corta.insert(firma_corta.end(), 64, 0);
  firma_corta.push_back(63);
  // The 63 signature bytes, the position and the tail are all supplied, so the wrong length is the
  // only fault and the error cannot be the end of data.
  firma_corta.insert(firma_corta.end(), 63 + 8 + 3, 0);
  for (const Bytes& b : {cuerpo_malo, origen_malo, firma_corta}) {
    auto r = decodificar(b);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ErrorDecodificacion::Invalido);
  }
  // Two entries under key 0: the later wins. Trailing bytes are ignored.
  const Bytes dos = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 'a',  0x00, 0,    0,    0,    0,
                     0,    0,    0,    0,    0x00, 0x00, 0x00, 0x00, 0x01, 'b',  0x00, 0,
                     0,    0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x01, 0xEE, 0xEE};
  auto r = decodificar(dos);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->nodos.size(), 1u);
  EXPECT_EQ(r->nodos.at(0).cuerpo.como<cuerpo::Expresion>()->texto(), "b");
}

// A node filed under another key than its own id is no document the canvas
// makes, and the rest of the system finds nodes by either.
TEST(RegistroDoc, ANodeWhoseIdIsNotItsKeyIsRefused) {
  const Bytes bueno = codificar([] {
    DocSorvek d;
    d.nodos.emplace(0, nodo(0, cuerpo::Expresion{"1"}));
    d.siguiente = 1;
    return d;
  }());
  // Offset 0 is the node count, 1 the key and 2 the id, each a single byte here. The record is
  // taken by value, so `bueno` stays intact for the final check.
  auto con_id = [](Bytes b, std::size_t donde, std::uint8_t id) {
    b[donde] = id;
    return b;
  };
  DocSorvek con_nombre;
  Nodo n = nodo(3, cuerpo::Expresion{"1"});
  n.nombre = "x";
  con_nombre.nodos.emplace(2, n);
  // The outer node matches its key; only the inner one, id 0 under key 1, does not. The check must
  // therefore reach nested documents too.
  DocSorvek interior;
  interior.nodos.emplace(1, nodo(0, cuerpo::Expresion{"1"}));
  DocSorvek anidado;
  anidado.nodos.emplace(0, nodo(0, cuerpo::Subgrafo{CajaDoc(interior)}));
  struct Caso {
    const char* que;
    Bytes bytes;
  };
  const std::vector<Caso> casos = {
      {"the 19 bytes with id 1 under key 0", con_id(bueno, 2, 0x01)},
      {"the 19 bytes with id 0 under key 1", con_id(bueno, 1, 0x01)},
      {"a named node", codificar(con_nombre)},
      {"a node of a nested document", codificar(anidado)},
  };
  for (const auto& c : casos) {
    auto r = decodificar(c.bytes);
    ASSERT_FALSE(r) << c.que;
    EXPECT_EQ(r.error(), ErrorDecodificacion::Invalido) << c.que;
  }
  EXPECT_TRUE(decodificar(bueno));
}

TEST(RegistroDoc, NodesOutOfKeyOrderReadAsInOrder) {
  // Each node's bytes cut from a one-node record: count, node, then the
  // empty cable and unit lists and the counter.
  auto bytes_de = [](std::uint64_t clave, const char* texto) {
    DocSorvek d;
    d.nodos.emplace(clave, nodo(clave, cuerpo::Expresion{texto}));
    const Bytes b = codificar(d);
    // Drops the leading count and the three single-byte tail fields; the counter fits one byte
    // because it stays at 0.
    return Bytes(b.begin() + 1, b.end() - 3);
  };
  Bytes b = {0x04};
  for (const Bytes& n :
       {bytes_de(5, "cinco"), bytes_de(2, "dos"), bytes_de(9, "nueve"), bytes_de(2, "otro dos")}) {
    b.insert(b.end(), n.begin(), n.end());
  }
  // No cables, no units, and counter 10, already above the highest id, 9.
  b.insert(b.end(), {0x00, 0x00, 0x0A});
  auto r = decodificar(b);
  ASSERT_TRUE(r);
  std::vector<std::pair<std::uint64_t, std::string>> vistos;
  for (const auto& [clave, n] : r->nodos) {
    vistos.emplace_back(clave, n.cuerpo.como<cuerpo::Expresion>()->texto());
  }
  const std::vector<std::pair<std::uint64_t, std::string>> esperado = {
      {2, "otro dos"}, {5, "cinco"}, {9, "nueve"}};
  EXPECT_EQ(vistos, esperado);
}

TEST(RegistroDoc, CounterBelowTheIdsIsRaised) {
  DocSorvek d;
  d.nodos.emplace(7, nodo(7, cuerpo::Expresion{"1"}));
  d.siguiente = 3;  // forged
  auto r = decodificar(codificar(d));
  ASSERT_TRUE(r);
  // One past the highest id: 7 + 1. Left at 3, the counter would reach 7 on the fifth added node,
  // an id already in use.
  EXPECT_EQ(r->siguiente, 8u);
  const std::uint64_t nuevo = r->agregar(cuerpo::Expresion{"2"});
  EXPECT_EQ(nuevo, 8u);
  EXPECT_EQ(r->nodos.at(7).cuerpo.como<cuerpo::Expresion>()->texto(), "1");
}

TEST(RegistroDoc, DeepNestingIsWrittenAndRefusedOnReading) {
  // Far deeper than any stack would allow by recursion while writing.
  DocSorvek d;
  for (int i = 0; i < 20000; ++i) {
    DocSorvek padre;
    padre.nodos.emplace(0, nodo(0, cuerpo::Subgrafo{CajaDoc(std::move(d))}));
    d = std::move(padre);
  }
  // Encoding succeeds at this depth, so a document can be written that the reader refuses.
  const Bytes b = codificar(d);
  auto r = decodificar(b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErrorDecodificacion::Invalido);

  // A forged record nesting without end fails the same way, without a crash.
  Bytes forjado;
  // Five bytes open a level: one node, key 0, id 0, no name, body variant 4, a nested document
  // whose own count follows directly. The data stops without closing any level, so `Invalido`
  // shows the depth is refused before the end is reached.
  for (int i = 0; i < 100000; ++i) forjado.insert(forjado.end(), {0x01, 0x00, 0x00, 0x00, 0x04});
  auto f = decodificar(forjado);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), ErrorDecodificacion::Invalido);
}

}  // namespace
}  // namespace sorvek::store::registro
