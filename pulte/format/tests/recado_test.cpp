/*
 * Checks the encoding, validation and id of Recado on one sample body from cuerpo(), which the
 * cases alter as needed. Writing accepts a body that breaks the rules, so the tests can encode bad
 * records and see deserializar refuse them with the errors validar gives. Round trips compare
 * whole records.
 */
#include "pulte/format/recado.hpp"

#include <gtest/gtest.h>

#include "pulte/format/hash.hpp"

namespace {

using namespace pulte::format;
using namespace pulte::format::recado;
using Bytes = std::vector<std::uint8_t>;

CuerpoRecado cuerpo() {
  CuerpoRecado c;
  c.resumen_a.fill(0x44);
  c.destino = Ninguno{};
  c.nombre = "svc.accion";
  c.numero = 3;
  return c;
}

TEST(Recado, NombreConPunto) {
  // The cases fit a split at the first dot with something on both sides: a.b. passes because b.
  // follows its first dot, while svc. has nothing after it.
  for (std::string_view n : {"svc.accion", "a.b.c", "a..b", "a.b.", "a.*"}) {
    EXPECT_TRUE(nombre_con_punto(n)) << n;
  }
  for (std::string_view n : {"svc", ".svc", "svc.", ""}) {
    EXPECT_FALSE(nombre_con_punto(n)) << n;
  }
}

TEST(Recado, ValidarEnOrden) {
  CuerpoRecado c = cuerpo();
  EXPECT_TRUE(c.validar());
  c.nombre = "svc";
  EXPECT_EQ(c.validar().error(), ErrorRecado{NombreMalFormado{}});
  // The bad name stays in place, so this also shows that numero is checked before nombre; the next
  // step does the same for version.
  c.numero = 0;
  EXPECT_EQ(c.validar().error(), ErrorRecado{NumeroNulo{}});
  c.version = 2;
  EXPECT_EQ(c.validar().error(), ErrorRecado{VersionDesconocida{2}});
}

TEST(Recado, BytesExactos) {
  Recado r{cuerpo(), {}};
  Bytes b = *r.serializar();
  Bytes esperado{0x01};
  esperado.insert(esperado.end(), 32, 0x44);
  esperado.push_back(0x02);  // Ninguno
  esperado.push_back(10);
  esperado.insert(esperado.end(), {'s', 'v', 'c', '.', 'a', 'c', 'c', 'i', 'o', 'n'});
  esperado.insert(esperado.end(), {0x00, 0x03, 0x00, 0x00});  // empty payload, numero, two absents
  esperado.insert(esperado.end(), 64, 0x00);
  EXPECT_EQ(b, esperado);
  EXPECT_EQ(Recado::deserializar(b), r);

  Bytes malo = esperado;
  // Index 33 follows the version byte and 32 digest bytes, so it holds the destination tag; 0x03
  // matches no destination and is refused.
  malo[33] = 0x03;
  EXPECT_EQ(Recado::deserializar(malo).error(), ErrorRecado{Codificacion{}});
}

TEST(Recado, DestinosIdaYVuelta) {
  for (Destino d :
       {Destino{Bytes32{1, 2, 3}}, Destino{std::string("cola.x")}, Destino{Ninguno{}}}) {
    Recado r{cuerpo(), {}};
    r.cuerpo.destino = d;
    r.cuerpo.datos = {9, 9};
    r.cuerpo.resumen_c = Bytes32{7};
    r.firma.fill(0xab);
    EXPECT_EQ(Recado::deserializar(*r.serializar()), r);
  }
  Recado r{cuerpo(), {}};
  r.cuerpo.destino = Bytes32{};
  EXPECT_EQ((*r.serializar())[33], 0x00);
}

TEST(Recado, DeserializarValidaEIdSinFirma) {
  Recado r{cuerpo(), {}};
  r.cuerpo.version = 2;
  r.cuerpo.numero = 0;
  EXPECT_EQ(Recado::deserializar(*r.serializar()).error(), ErrorRecado{VersionDesconocida{2}});
  r.cuerpo.version = 1;
  EXPECT_EQ(Recado::deserializar(*r.serializar()).error(), ErrorRecado{NumeroNulo{}});
  r.cuerpo.numero = 1;
  r.cuerpo.nombre = ".x";
  EXPECT_EQ(Recado::deserializar(*r.serializar()).error(), ErrorRecado{NombreMalFormado{}});

  Recado a{cuerpo(), {}}, b{cuerpo(), {}};
  b.firma.fill(1);
  EXPECT_EQ(*a.id(), *b.id());
  Bytes bytes = *a.serializar();
  // The id covers the encoding up to the 64-byte signature at its end, so signing a record leaves
  // its id unchanged.
  EXPECT_EQ(*a.id(), hash(std::span<const std::uint8_t>(bytes).first(bytes.size() - 64)));
}

}  // namespace
