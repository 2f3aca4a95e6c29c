// Inputs that mattered while fuzzing the decoder, each with the outcome it must
// keep giving. Every case also goes through the re-encoding check of the fuzz
// target.
#include <gtest/gtest.h>

#include <string_view>

#include "pulte/format/tests/muestra.hpp"

namespace {

using pulte::format::Bytes;
using pulte::format::ErrorDecodificacion;
namespace muestra = pulte::format::muestra;

Bytes unhex(std::string_view h) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// A complete record with every kind of field (offsets in the comments).
const Bytes kSeed = unhex(
    "07ff01"               // 0 version 7, s8 -1, flag true
    "ac02b4248001"         // 3 u16 300, u32 4660, u64 128
    "03d01f01"             // 9 i16 -2, i32 2024, i64 -1
    "0000c03f"             // 13 f32 1.5
    "00000000000000c0"     // 17 f64 -2
    "0361c3b1"             // 25 text "añ"
    "020102"               // 29 bytes {1, 2}
    "0001020304050607"     // 32 fixed 8 bytes
    "01026869"             // 40 optional text "hi"
    "030001020302017a"     // 44 list: Vacia, Punto{1, -2}, Texto "z"
    "0201610205800101620"  // 52 map: "a" -> {5, 128}, "b" -> {}
    "0"                    //
    "0103000101010"        // 62 optional list {none, true, false}
    "0");

constexpr std::size_t kBandera = 2, kU16 = 3, kTexto = 25, kApodo = 40, kFormas = 44,
                      kVariante = 49, kCuentaMapa = 52, kBanderas = 62, kMarcaInterna = 67;

Bytes con_cambio(std::size_t at, const Bytes& replacement, std::size_t erase = 1) {
  Bytes b = kSeed;
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
          b.begin() + static_cast<std::ptrdiff_t>(at + erase));
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), replacement.begin(), replacement.end());
  return b;
}

// The seed up to `at`, then a count of 2^64 - 1 and `tail`.
Bytes falsificado(std::size_t at, const Bytes& tail) {
  Bytes b(kSeed.begin(), kSeed.begin() + static_cast<std::ptrdiff_t>(at));
  for (int i = 0; i < 9; ++i) b.push_back(0xFF);
  b.push_back(0x01);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

TEST(DecoderCorpus, SeedDecodesToItsValues) {
  platform::Result<muestra::Muestra, ErrorDecodificacion> r = muestra::Muestra{};
  ASSERT_TRUE(muestra::estable(kSeed, &r));
  ASSERT_TRUE(r);
  const auto& m = *r;
  EXPECT_EQ(m.version, 7);
  EXPECT_EQ(m.s8, -1);
  EXPECT_EQ(m.a16, 300);
  EXPECT_EQ(m.a32, 4660u);
  EXPECT_EQ(m.b16, -2);
  EXPECT_EQ(m.b32, 2024);
  EXPECT_EQ(m.b64, -1);
  EXPECT_EQ(m.f, 1.5f);
  EXPECT_EQ(m.g, -2.0);
  EXPECT_EQ(m.nombre, "añ");
  EXPECT_EQ(m.apodo, "hi");
  ASSERT_EQ(m.formas.size(), 3u);
  EXPECT_EQ(std::get<muestra::Punto>(m.formas[1]).y, -2);
  EXPECT_EQ(m.indices.at("a"), (std::vector<std::uint64_t>{5, 128}));
  ASSERT_TRUE(m.banderas);
  EXPECT_EQ(*m.banderas, (std::vector<std::optional<bool>>{std::nullopt, true, false}));
  EXPECT_EQ(pulte::format::codificar(m, muestra::escribir), kSeed);
}

TEST(DecoderCorpus, MalformedInputsGiveTheirFailure) {
  const Bytes forged_count = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  const struct {
    const char* name;
    Bytes input;
    ErrorDecodificacion error;
  } cases[] = {
      {"empty", {}, ErrorDecodificacion::FinDeDatos},
      {"bool-two", con_cambio(kBandera, {2}), ErrorDecodificacion::BoolInvalido},
      {"u16-overlong", con_cambio(kU16, {0xFF, 0xFF, 0x07}, 2),
       ErrorDecodificacion::VarintInvalido},
      {"text-length-beyond-input", con_cambio(kTexto, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
       ErrorDecodificacion::FinDeDatos},
      {"text-invalid-utf8", con_cambio(kTexto + 1, {0xFF}), ErrorDecodificacion::Utf8Invalido},
      {"option-marker-two", con_cambio(kApodo, {2}), ErrorDecodificacion::OpcionInvalida},
      // A forged count reads on through whatever follows: here the elements run
      // out of input, above they run into bytes that are not UTF-8.
      {"list-count-forged-short", falsificado(kFormas, {0x00, 0x00}),
       ErrorDecodificacion::FinDeDatos},
      {"list-count-forged", con_cambio(kFormas, forged_count), ErrorDecodificacion::Utf8Invalido},
      {"variant-beyond", con_cambio(kVariante, {3}), ErrorDecodificacion::Invalido},
      {"variant-index-overlong", con_cambio(kVariante, {0x80, 0x80, 0x80, 0x80, 0x10}),
       ErrorDecodificacion::VarintInvalido},
      {"map-count-forged", falsificado(kCuentaMapa, {0x01, 'k', 0x00}),
       ErrorDecodificacion::FinDeDatos},
      {"outer-option-two", con_cambio(kBanderas, {7}), ErrorDecodificacion::OpcionInvalida},
      // A failure deep in nested readers keeps its own kind.
      {"inner-option-two", con_cambio(kMarcaInterna, {2}), ErrorDecodificacion::OpcionInvalida},
      {"cut-last-byte", Bytes(kSeed.begin(), kSeed.end() - 1), ErrorDecodificacion::FinDeDatos},
  };
  for (const auto& c : cases) {
    platform::Result<muestra::Muestra, ErrorDecodificacion> r = muestra::Muestra{};
    EXPECT_TRUE(muestra::estable(c.input, &r)) << c.name;
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name << ": " << r.error();
  }
}

TEST(DecoderCorpus, AcceptedOddities) {
  // Longer-than-needed varints and a repeated map key decode; the re-encoding
  // is the short form with the later entry kept.
  Bytes padded = con_cambio(kU16, {0xAC, 0x82, 0x00}, 2);
  platform::Result<muestra::Muestra, ErrorDecodificacion> r = muestra::Muestra{};
  ASSERT_TRUE(muestra::estable(padded, &r));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->a16, 300);

  Bytes dup = con_cambio(kCuentaMapa + 7, {1, 'a'}, 2);  // second key "b" becomes "a"
  ASSERT_TRUE(muestra::estable(dup, &r));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->indices.size(), 1u);
  EXPECT_TRUE(r->indices.at("a").empty());

  Bytes trailing = kSeed;
  trailing.push_back(0xFF);
  ASSERT_TRUE(muestra::estable(trailing, &r));
  EXPECT_TRUE(r);
}

// Every prefix and every single-byte change of the seed: failures only, no
// crash, and whatever decodes re-encodes stably.
TEST(DecoderCorpus, EveryPrefixAndByteFlip) {
  for (std::size_t n = 0; n < kSeed.size(); ++n) {
    platform::Result<muestra::Muestra, ErrorDecodificacion> r = muestra::Muestra{};
    ASSERT_TRUE(muestra::estable(pulte::format::TramoBytes(kSeed).first(n), &r)) << n;
    EXPECT_FALSE(r) << n;
  }
  for (std::size_t at = 0; at < kSeed.size(); ++at) {
    for (std::uint8_t v : Bytes{0x00, 0x01, 0x02, 0x7F, 0x80, 0xFF}) {
      Bytes b = kSeed;
      b[at] = v;
      EXPECT_TRUE(muestra::estable(b)) << at << " = " << int{v};
    }
  }
}

}  // namespace
