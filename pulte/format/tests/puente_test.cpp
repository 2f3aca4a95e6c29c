/*
 * Tests the bridge framing from both ends. trocear_puente cuts a message into numbered fragments
 * and ArmadorPuente puts them back together in a caller's buffer, taking them strictly in order
 * and dropping the message when the sequence breaks. The rest covers the headers, the request and
 * response bodies and the padded record. Unlike the varint records, headers and bodies use fixed
 * big-endian numbers, while the padded record's length is little-endian.
 */
#include "pulte/format/puente.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using namespace pulte::format::cable;
using Bytes = std::vector<std::uint8_t>;

// Neighbouring bytes differ and the pattern repeats only every 256, so a fragment copied to the
// wrong place shows: byte 0 is 3, while byte 1400, the first of the second fragment, is 75.
Bytes patron(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

TEST(CabeceraCable, BytesExactos) {
  Bytes out(12, 0xee);
  ASSERT_EQ(escribir_cabecera_cable(out, 0x7f, 0x0102030405060708ULL), 12u);
  EXPECT_EQ(out, (Bytes{'A', 'S', 0x00, 0x7f, 1, 2, 3, 4, 5, 6, 7, 8}));
  Bytes corto(11, 0xee);
  // One byte short of the 12 needed. The 0xee fill proves that a refused write leaves the buffer
  // untouched.
  EXPECT_EQ(escribir_cabecera_cable(corto, 1, 1), std::nullopt);
  EXPECT_EQ(corto, Bytes(11, 0xee));
}

TEST(CabeceraPuente, BytesExactos) {
  Bytes out(16);
  ASSERT_EQ(escribir_cabecera_puente(out, 2, 0xA1B2ULL, 0x0102, 0x0040), 16u);
  // Magic, a zero, the type, a 64-bit id, then index and count in 16 bits each. Index 258 lies
  // beyond count 64 and is still written: this function lays out what it is given.
  EXPECT_EQ(out, (Bytes{'P', 'R', 0, 2, 0, 0, 0, 0, 0, 0, 0xA1, 0xB2, 0x01, 0x02, 0x00, 0x40}));
  Bytes corto(15);
  EXPECT_EQ(escribir_cabecera_puente(corto, 1, 1, 0, 1), std::nullopt);
}

TEST(Trocear, Tamanos) {
  struct Caso {
    std::size_t largo;
    // nullopt means that the message must be refused as too long.
    std::optional<std::size_t> fragmentos;
    std::size_t ultima_carga;
  };
  // A fragment carries up to 1400 bytes and a message has at most 64 of them, so 64 * 1400 = 89600
  // is the limit. An empty message still takes one fragment, so that the receiver gets something
  // to complete.
  for (const Caso& c : {Caso{0, 1, 0}, Caso{1400, 1, 1400}, Caso{1401, 2, 1}, Caso{89600, 64, 1400},
                        Caso{89601, std::nullopt, 0}}) {
    auto fs = trocear_puente(1, 9, patron(c.largo));
    if (!c.fragmentos) {
      EXPECT_FALSE(fs) << c.largo;
      continue;
    }
    ASSERT_TRUE(fs) << c.largo;
    ASSERT_EQ(fs->size(), *c.fragmentos);
    EXPECT_EQ(fs->back().size(), 16 + c.ultima_carga);
    for (std::size_t i = 0; i < fs->size(); ++i) {
      const Bytes& f = (*fs)[i];
      EXPECT_EQ(f[12] * 256 + f[13], static_cast<int>(i));
      EXPECT_EQ(f[14] * 256 + f[15], static_cast<int>(fs->size()));
    }
  }
}

TEST(Armador, VacioCompletaEnseguida) {
  auto fs = trocear_puente(3, 77, {});
  ASSERT_TRUE(fs);
  ArmadorPuente a;
  Bytes out;
  // A sole fragment completes at once, and with no payload an empty buffer is enough.
  EXPECT_EQ(a.absorber((*fs)[0], out), Absorcion(Completo{3, 77, 0}));
  EXPECT_FALSE(a.activo());
}

TEST(Armador, IdaYVuelta) {
  Bytes m = patron(5000);
  auto fs = trocear_puente(2, 0xdeadbeefcafeULL, m);
  ASSERT_TRUE(fs);
  ArmadorPuente a;
  Bytes out(m.size());
  // 5000 bytes are three fragments of 1400 and one of 800, so three calls stay pending and the
  // last one completes.
  for (std::size_t i = 0; i + 1 < fs->size(); ++i) {
    EXPECT_EQ(a.absorber((*fs)[i], out), Absorcion(Pendiente{}));
  }
  EXPECT_EQ(a.absorber(fs->back(), out), Absorcion(Completo{2, 0xdeadbeefcafeULL, 5000}));
  EXPECT_EQ(out, m);
}

TEST(Armador, DuplicadoAbandona) {
  auto fs = *trocear_puente(1, 5, patron(4000));
  ArmadorPuente a;
  Bytes out(4000);
  EXPECT_EQ(a.absorber(fs[0], out), Absorcion(Pendiente{}));
  EXPECT_EQ(a.absorber(fs[1], out), Absorcion(Pendiente{}));
  EXPECT_EQ(a.absorber(fs[1], out), Absorcion(Rechazado{}));
  // fs[2] would have been next, but the duplicate already dropped the message, so it is refused as
  // well.
  EXPECT_EQ(a.absorber(fs[2], out), Absorcion(Rechazado{}));
}

TEST(Armador, AjenosNoPerturbanSalvoCuentaMala) {
  auto fs = *trocear_puente(1, 5, patron(3000));
  ArmadorPuente a;
  Bytes out(3000);
  ASSERT_EQ(a.absorber(fs[0], out), Absorcion(Pendiente{}));
  // Types just outside the range 1 to 3 are refused without touching the message in progress, as
  // are a wrong magic and a fragment shorter than its header.
  for (std::uint8_t tipo : {std::uint8_t{0}, std::uint8_t{4}}) {
    Bytes f = fs[1];
    f[3] = tipo;
    EXPECT_EQ(a.absorber(f, out), Absorcion(Rechazado{}));
  }
  Bytes mal = fs[1];
  mal[1] = 'r';
  EXPECT_EQ(a.absorber(mal, out), Absorcion(Rechazado{}));
  EXPECT_EQ(a.absorber(Bytes(15, 0), out), Absorcion(Rechazado{}));
  EXPECT_TRUE(a.activo());
  // The proper next fragment is still accepted, which shows that the strays changed nothing.
  EXPECT_EQ(a.absorber(fs[1], out), Absorcion(Pendiente{}));

  Bytes cuenta = fs[2];
  // Byte 15 is the low half of the count. 65 is over the limit of 64, and this refusal, unlike the
  // earlier ones, also ends the message.
  cuenta[15] = 65;
  EXPECT_EQ(a.absorber(cuenta, out), Absorcion(Rechazado{}));
  EXPECT_FALSE(a.activo());
  EXPECT_EQ(a.absorber(fs[2], out), Absorcion(Rechazado{}));
}

TEST(Armador, IndiceCeroReinicia) {
  auto viejo = *trocear_puente(1, 5, patron(3000));
  Bytes m = patron(1500);
  auto nuevo = *trocear_puente(2, 6, m);
  ArmadorPuente a;
  Bytes out(3000);
  ASSERT_EQ(a.absorber(viejo[0], out), Absorcion(Pendiente{}));
  // Index 0 opens a new message even while another is pending, so what had arrived of viejo is
  // given up.
  ASSERT_EQ(a.absorber(nuevo[0], out), Absorcion(Pendiente{}));
  EXPECT_EQ(a.absorber(viejo[1], out), Absorcion(Rechazado{}));
  // Sending index 0 again starts nuevo from the beginning, whatever the stray fragment did to the
  // state.
  ASSERT_EQ(a.absorber(nuevo[0], out), Absorcion(Pendiente{}));
  EXPECT_EQ(a.absorber(nuevo[1], out), Absorcion(Completo{2, 6, 1500}));
  EXPECT_TRUE(std::equal(m.begin(), m.end(), out.begin()));
}

TEST(Armador, SinEspacio) {
  auto fs = *trocear_puente(1, 5, patron(2000));
  ArmadorPuente a;
  // One byte too small: the first 1400 fit, the remaining 600 would end at 2000. Lack of room is
  // noticed only at the fragment that crosses the end, and it drops the message.
  Bytes out(1999);
  ASSERT_EQ(a.absorber(fs[0], out), Absorcion(Pendiente{}));
  EXPECT_EQ(a.absorber(fs[1], out), Absorcion(SinEspacio{}));
  EXPECT_FALSE(a.activo());
}

TEST(Armador, IndiceSaltadoYOciosoRechazan) {
  auto fs = *trocear_puente(1, 5, patron(5000));
  ArmadorPuente a;
  Bytes out(5000);
  // An idle assembler takes nothing but index 0.
  EXPECT_EQ(a.absorber(fs[1], out), Absorcion(Rechazado{}));
  ASSERT_EQ(a.absorber(fs[0], out), Absorcion(Pendiente{}));
  // Index 2 arrives where 1 is due, so the gap ends the message rather than leaving a hole in the
  // buffer.
  EXPECT_EQ(a.absorber(fs[2], out), Absorcion(Rechazado{}));
  EXPECT_FALSE(a.activo());
}

TEST(Solicitud, IdaYVueltaYBytes) {
  Bytes cuerpo{9, 8, 7};
  SolicitudPuente s{3, "/a", "hé", cuerpo};
  Bytes out(20, 0xee);
  auto n = escribir_solicitud_puente(out, s);
  // Method, then two texts with 16-bit lengths, then the body. Lengths count bytes, so "hé" is 3.
  ASSERT_EQ(n, 5u + 2 + 3 + 3);
  // The body has no length and runs to the end of the input, so the unused tail must be cut off or
  // it would be read as body.
  out.resize(*n);
  EXPECT_EQ(out, (Bytes{3, 0, 2, '/', 'a', 0, 3, 'h', 0xc3, 0xa9, 9, 8, 7}));
  auto l = leer_solicitud_puente(out);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->metodo, 3);
  EXPECT_EQ(l->ruta, "/a");
  EXPECT_EQ(l->texto, "hé");
  EXPECT_EQ(Bytes(l->cuerpo.begin(), l->cuerpo.end()), cuerpo);
  Bytes chico(12);
  EXPECT_EQ(escribir_solicitud_puente(chico, s), std::nullopt);
}

TEST(Solicitud, Rechazos) {
  // Five bytes, the method and two zero lengths, are the least a request can have.
  EXPECT_FALSE(leer_solicitud_puente(Bytes{1, 0, 0, 0}));
  EXPECT_TRUE(leer_solicitud_puente(Bytes{1, 0, 0, 0, 0}));
  EXPECT_FALSE(leer_solicitud_puente(Bytes{0, 0, 0, 0, 0}));
  EXPECT_FALSE(leer_solicitud_puente(Bytes{6, 0, 0, 0, 0}));
  // The path takes 'a', 'b' and a zero, leaving one byte where the next length needs two.
  EXPECT_FALSE(leer_solicitud_puente(Bytes{1, 0, 3, 'a', 'b', 0, 0}));
  EXPECT_FALSE(leer_solicitud_puente(Bytes{1, 0, 1, 0xff, 0, 0}));
  // 0xc3 opens a two-byte UTF-8 sequence that never ends.
  EXPECT_FALSE(leer_solicitud_puente(Bytes{1, 0, 0, 0, 1, 0xc3}));
  // One more than a 16-bit length can hold. The buffer has room, so the length alone is the reason
  // for refusal.
  std::string largo(65536, 'x');
  Bytes out(70000);
  EXPECT_EQ(escribir_solicitud_puente(out, SolicitudPuente{1, largo, "", {}}), std::nullopt);
}

TEST(Respuesta, IdaYVueltaYRechazos) {
  Bytes out(10);
  auto n = escribir_respuesta_puente(out, RespuestaPuente{0x01F4, "ok", {}});
  ASSERT_EQ(n, 6u);
  out.resize(6);
  EXPECT_EQ(out, (Bytes{0x01, 0xF4, 0, 2, 'o', 'k'}));
  auto r = leer_respuesta_puente(out);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 500);
  EXPECT_EQ(r->texto, "ok");
  EXPECT_TRUE(r->cuerpo.empty());
  // Announces three bytes of text but holds two; the next input ends inside the length itself.
  EXPECT_FALSE(leer_respuesta_puente(Bytes{0, 200, 0, 3, 'o', 'k'}));
  EXPECT_FALSE(leer_respuesta_puente(Bytes{0, 200, 0}));
  Bytes chico(5);
  EXPECT_EQ(escribir_respuesta_puente(chico, RespuestaPuente{1, "ok", {}}), std::nullopt);
}

TEST(Registro, Relleno) {
  // Four bytes of length come first and zeros fill up to a multiple of 512: 508 + 4 fits exactly,
  // 509 + 4 spills into a second block.
  EXPECT_EQ(componer_registro(patron(508)).size(), 512u);
  EXPECT_EQ(componer_registro(patron(509)).size(), 1024u);
  // Even an empty payload fills a block; its length is zero too, so every byte is 0.
  Bytes vacio = componer_registro({});
  EXPECT_EQ(vacio, Bytes(512, 0));
  Bytes r = componer_registro(Bytes{0xaa, 0xbb});
  EXPECT_EQ((Bytes(r.begin(), r.begin() + 7)), (Bytes{2, 0, 0, 0, 0xaa, 0xbb, 0}));
  Bytes r2 = componer_registro(patron(300));
  // 300 is 0x012C, low byte first.
  EXPECT_EQ(r2[0], 0x2c);
  EXPECT_EQ(r2[1], 0x01);
}

// Hostile fragments: any bytes must yield an answer, never a fault or an
// out-of-bounds write.
TEST(Armador, FragmentosAlAzar) {
  std::uint64_t x = 0x9e3779b97f4a7c15ULL;
  auto siguiente = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  // One assembler serves all rounds, so fragments also arrive while earlier ones have left a
  // message pending.
  ArmadorPuente a;
  Bytes out(3000);
  for (int i = 0; i < 20000; ++i) {
    Bytes f(siguiente() % 64);
    for (auto& b : f) b = static_cast<std::uint8_t>(siguiente());
    // Purely random bytes would hardly ever carry the magic, so about half of the long enough
    // fragments get a plausible header, with small indices and counts that include a zero count
    // and indices beyond the count.
    if (f.size() >= 16 && siguiente() % 2) {
      f[0] = 'P';
      f[1] = 'R';
      f[2] = 0;
      f[3] = static_cast<std::uint8_t>(1 + siguiente() % 3);
      f[12] = 0;
      f[13] = static_cast<std::uint8_t>(siguiente() % 4);
      f[14] = 0;
      f[15] = static_cast<std::uint8_t>(siguiente() % 5);
    }
    Absorcion r = a.absorber(f, out);
    if (auto* c = std::get_if<Completo>(&r)) {
      // The reported length must lie within the buffer, since a caller will read that many bytes
      // from it.
      EXPECT_LE(c->largo, out.size());
    }
    (void)leer_solicitud_puente(f);
    (void)leer_respuesta_puente(f);
  }
}

}  // namespace
