/*
 * Pins down how agent and unit grants are evaluated and turned into bytes. Two layouts are
 * compared byte by byte: the message, which starts with a text tag and uses fixed-width
 * little-endian integers and lengths, and the serialized record, which uses varints. The message
 * leaves out the key and signature, while the record carries them at its end. Failed decodes are
 * checked through their constant error text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "pulte/format/agente.hpp"
#include "pulte/format/unidad.hpp"

namespace {

using namespace pulte::format;
using Bytes = std::vector<std::uint8_t>;

// The result is permisos cut to the low nine bits, so 0xFFFF gives 0x1FF, or 0 when the name or
// time does not match. The window includes desde and excludes hasta: with 100 and 200, 199 matches
// and 200 does not. Without hasta there is no end. Names other than "*" must match exactly, case
// included.
TEST(ConcesionAgente, Concede) {
  agente::ConcesionAgente g;
  g.agente = "*";
  g.permisos = 0xFFFF;
  g.desde = 100;
  EXPECT_EQ(g.concede("", 100), 0x1FFu);
  EXPECT_EQ(g.concede("cualquiera", 100), 0x1FFu);
  EXPECT_EQ(g.concede("x", 99), 0u);
  EXPECT_EQ(g.concede("x", std::numeric_limits<std::uint64_t>::max()), 0x1FFu);
  g.hasta = 200;
  EXPECT_EQ(g.concede("x", 199), 0x1FFu);
  EXPECT_EQ(g.concede("x", 200), 0u);
  g.agente = "bot";
  g.permisos = 5;
  EXPECT_EQ(g.concede("bot", 150), 5u);
  EXPECT_EQ(g.concede("Bot", 150), 0u);
  EXPECT_EQ(g.concede("bot2", 150), 0u);
}

// Decoding accepts an end before the start. No time is both at least 50 and below 10, so such a
// grant yields 0 everywhere.
TEST(ConcesionAgente, FinAntesDelInicio) {
  agente::ConcesionAgente g{"*", 1, "", 50, 10, {}, {}};
  auto r = agente::ConcesionAgente::deserializar(*g.serializar());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, g);
  for (std::uint64_t t : {0u, 10u, 49u, 50u, 1000u}) EXPECT_EQ(r->concede("a", t), 0u);
}

TEST(ConcesionAgente, MensajeExacto) {
  Bytes m = agente::mensaje_concesion_agente("a", 5, "", 1, std::nullopt);
  Bytes esperado(std::string_view("lorendai-agent-grant").begin(),
                 std::string_view("lorendai-agent-grant").end());
  // After the 20-byte tag come 23 bytes: 1 fixed, 4 of length and 'a', 4 of permissions, 4 for the
  // zero length, 8 for the start and 1 absent marker.
  esperado.insert(esperado.end(), {0x01, 0x01, 0,    0, 0, 'a', 0x05, 0, 0, 0, 0,   0,
                                   0,    0,    0x01, 0, 0, 0,   0,    0, 0, 0, 0x00});
  EXPECT_EQ(m.size(), 43u);
  EXPECT_EQ(m, esperado);
  // The fixed part is 42 bytes, and a present end adds 8, giving 50 before the two texts.
  EXPECT_EQ(agente::mensaje_concesion_agente("ab", 5, "xyz", 1, 2).size(), 50u + 2 + 3);
}

TEST(ConcesionAgente, MensajeSinClaveNiFirmaYBytes) {
  agente::ConcesionAgente g{"a", 5, "t", 1, std::nullopt, {}, {}};
  Bytes m = g.mensaje();
  g.clave.fill(1);
  g.firma.fill(2);
  EXPECT_EQ(g.mensaje(), m);
  Bytes b = *g.serializar();
  Bytes esperado{1, 'a', 5, 1, 't', 1, 0};
  esperado.insert(esperado.end(), 32, 1);
  esperado.insert(esperado.end(), 64, 2);
  EXPECT_EQ(b, esperado);
  b.pop_back();
  EXPECT_EQ(agente::ConcesionAgente::deserializar(b).error().texto,
            "concesion_agente :: deserializacion fallida");
}

TEST(ConcesionUnidad, MensajeExacto) {
  Bytes m = unidad::mensaje_concesion_unidad("u", 1, 0, 10);
  ASSERT_EQ(m.size(), 46u);
  EXPECT_EQ(std::string(m.begin(), m.begin() + 19), "lorendai-unit-grant");
  EXPECT_EQ((Bytes(m.begin() + 19, m.begin() + 29)), (Bytes{0x01, 1, 0, 0, 0, 'u', 1, 0, 0, 0}));
  EXPECT_EQ((Bytes(m.end() - 9, m.end())), (Bytes{0x01, 0x0A, 0, 0, 0, 0, 0, 0, 0}));
  // An absent end keeps its marker byte and drops the 8-byte value, hence 46 - 8 = 38.
  EXPECT_EQ(unidad::mensaje_concesion_unidad("u", 1, 0, std::nullopt).size(), 38u);
}

TEST(ConcesionUnidad, IdaYVuelta) {
  unidad::ConcesionUnidad g{"motor", 0x3ff, 7, 9, {}, {}};
  g.firma.fill(0x10);
  Bytes b = *g.serializar();
  // 0x3ff is 1023: the low seven bits with the continuation bit give 0xff and the remaining three
  // bits give 0x07. The 1 before 9 marks the end as present.
  EXPECT_EQ((Bytes(b.begin(), b.begin() + 11)),
            (Bytes{5, 'm', 'o', 't', 'o', 'r', 0xff, 0x07, 7, 1, 9}));
  EXPECT_EQ(unidad::ConcesionUnidad::deserializar(b), g);
  Bytes m = g.mensaje();
  g.clave.fill(3);
  EXPECT_EQ(g.mensaje(), m);
  EXPECT_EQ(unidad::ConcesionUnidad::deserializar(Bytes{1, 'u'}).error().texto,
            "concesion_unidad :: deserializacion fallida");
}

}  // namespace
