/*
 * Pins the byte layouts, limits and error texts of the storage records. Records are written,
 * compared with hand-worked bytes or sizes where the layout matters, then read back and compared
 * whole. Bad input is made by cutting good bytes short, or by hand where serializar would refuse
 * to write it.
 */
#include "pulte/format/tipos.hpp"

#include <gtest/gtest.h>

#include "pulte/format/hash.hpp"

namespace {

using namespace pulte::format;
using namespace pulte::format::tipos;
using Bytes = std::vector<std::uint8_t>;

Bytes32 lleno(std::uint8_t b) {
  Bytes32 a;
  a.fill(b);
  return a;
}

TEST(Canal, LimiteDelNombre) {
  Canal c;
  c.nombre = std::string(64, 'a');
  c.resumen = lleno(3);
  c.raices.push_back({5, lleno(1), {}});
  auto b = c.serializar();
  ASSERT_TRUE(b);
  EXPECT_EQ(Canal::deserializar(*b), c);

  c.nombre.push_back('a');
  auto largo = c.serializar();
  ASSERT_FALSE(largo);
  EXPECT_EQ(largo.error().texto, "canal :: nombre demasiado largo");

  // The same channel built by hand: version, 65-byte name, digest, no roots.
  Bytes hecho{0x01, 65};
  hecho.insert(hecho.end(), 65, 'a');
  hecho.insert(hecho.end(), 32, 3);
  hecho.push_back(0);
  auto r = Canal::deserializar(hecho);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texto, "canal :: nombre excede el techo");
  // The name is still 65 bytes long, so this error shows that version is checked before the
  // length.
  hecho[0] = 2;
  EXPECT_EQ(Canal::deserializar(hecho).error().texto, "canal :: version de format desconocida");
}

TEST(Canal, LimiteEnBytesNoCaracteres) {
  Canal c;
  // In UTF-8 é takes two bytes, so 64 of them make 128 bytes; below, 62 letters and one é come to
  // exactly 64.
  for (int i = 0; i < 64; ++i) c.nombre += "é";
  EXPECT_EQ(c.serializar().error().texto, "canal :: nombre demasiado largo");
  c.nombre = std::string(62, 'a') + "é";
  EXPECT_TRUE(c.serializar());
}

TEST(SuperBloque, SinYConSello) {
  SuperBloque s;
  s.marca = {'S', 'U', 'P', 'E', 'R', 0, 0, 1};
  s.numero_a = 300;
  s.resumen_b = lleno(9);
  Bytes b = *s.serializar();
  EXPECT_EQ(b.back(), 0x00);
  // 300 is written as a varint: its low seven bits, 0x2C, with the continuation bit give 0xAC, and
  // 300 >> 7 = 2 gives 0x02.
  EXPECT_EQ((Bytes(b.begin(), b.begin() + 10)),
            (Bytes{'S', 'U', 'P', 'E', 'R', 0, 0, 1, 0xAC, 0x02}));
  EXPECT_EQ(SuperBloque::deserializar(b), s);

  SelloEpoca sello;
  sello.firma = Bytes64{};
  sello.firma.fill(0x5f);
  s.sello = sello;
  Bytes c = *s.serializar();
  EXPECT_EQ((Bytes(c.end() - 64, c.end())), Bytes(64, 0x5f));
  // The last byte of b was the tag of the absent seal; at the same index the tag now reads 0x01
  // and the seal follows it.
  EXPECT_EQ(c[b.size() - 1], 0x01);
  EXPECT_EQ(SuperBloque::deserializar(c), s);
}

TEST(Objeto, VacioYConEnlaces) {
  EXPECT_EQ(*Objeto{}.serializar(), (Bytes{0x00, 0x00}));
  Objeto o{{1, 2, 3}, {lleno(4)}};
  Bytes b = *o.serializar();
  ASSERT_EQ(b.size(), 1u + 3 + 1 + 32);
  EXPECT_EQ((Bytes(b.begin(), b.begin() + 5)), (Bytes{3, 1, 2, 3, 1}));
  EXPECT_EQ(Objeto::deserializar(b), o);
}

TEST(ManifiestoFirmado, CientoVeintiochoBytes) {
  ManifiestoFirmado m{lleno(1), lleno(2), {}};
  Bytes b = *m.serializar();
  ASSERT_EQ(b.size(), 128u);
  EXPECT_EQ(ManifiestoFirmado::deserializar(b), m);
  b.pop_back();
  EXPECT_EQ(ManifiestoFirmado::deserializar(b).error().texto,
            "manifiesto_firmado :: deserializacion fallida");
}

TEST(SelloEpoca, Mensaje) {
  SelloEpoca s{0x0102, 2, lleno(0xa), 3, lleno(0xb), lleno(0xc), {}};
  Bytes m = s.mensaje();
  ASSERT_EQ(m.size(), 139u);
  EXPECT_EQ(std::string(m.begin(), m.begin() + 17), "vimo::sello-epoca");
  EXPECT_EQ((Bytes(m.begin() + 17, m.begin() + 29)), (Bytes{1, 0, 2, 1, 0, 0, 0, 0, 0, 0, 2, 0}));
  // 17 + 2 + 8 + 8 = 35, so resumen_a starts here; the next offsets add 32, 8 and 32, and 138 is
  // the last byte.
  EXPECT_EQ(m[35], 0xa);
  EXPECT_EQ(m[67], 3);
  EXPECT_EQ(m[75], 0xb);
  EXPECT_EQ(m[107], 0xc);
  EXPECT_EQ(m[138], 0xc);
  EXPECT_EQ(s.hash(), hash(m));
  SelloEpoca t = s;
  t.firma.fill(0xee);
  EXPECT_EQ(t.mensaje(), m);
  EXPECT_EQ(t.hash(), s.hash());
}

TEST(ClasesServicio, Nombres) {
  EXPECT_EQ(nombre_de_clase_servicio(0x200), "tls-certs");
  EXPECT_EQ(nombre_de_clase_servicio(0x100), "dns");
  EXPECT_EQ(nombre_de_clase_servicio(0x1000), "syslog");
  // 0x300 joins two known bits, and 0x80 and 0x2000 lie just outside the range.
  for (std::uint32_t v : {0x300u, 0x80u, 0x2000u, 0u, 0xffffffffu}) {
    EXPECT_EQ(nombre_de_clase_servicio(v), std::nullopt) << v;
  }
  EXPECT_EQ(clase_servicio_desde_nombre("syslog"), 0x1000u);
  EXPECT_EQ(clase_servicio_desde_nombre("tz"), 0x800u);
  EXPECT_EQ(clase_servicio_desde_nombre("DNS"), std::nullopt);
  EXPECT_EQ(clase_servicio_desde_nombre(" dns"), std::nullopt);
}

}  // namespace
