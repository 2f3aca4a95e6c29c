/*
 * Fixes the wire format by comparing exact bytes, then reads the bytes back. Most writing tests
 * pass a lambda to escrito and feed its output to a Decodificador, whose readers return bool and
 * can be chained with &&. The decoder remembers its first failure, so tests inspect error() and
 * posicion() after a false result. Later tests go through codificar and decodificar with whole
 * records, including a recursive one, and check the limits on forged counts and nesting.
 */
#include "pulte/format/codificacion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using pulte::format::Bytes;
using pulte::format::Codificador;
using pulte::format::Decodificador;
using pulte::format::ErrorDecodificacion;

// Runs f on a fresh encoder and moves its buffer out; tomar is called on an rvalue, so the encoder
// must not be used afterwards.
template <class F>
Bytes escrito(F&& f) {
  Codificador e;
  f(e);
  return std::move(e).tomar();
}

// Seven bits go in each byte, lowest group first, with the high bit set while more follow. 300 is
// 2 * 128 + 44, so it becomes 44 | 0x80 = 0xAC and then 0x02. The pairs 127/128 and 16383/16384
// sit on either side of a length change.
TEST(Encoding, VarintBytes) {
  const struct {
    std::uint64_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {7, {0x07}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},
      {4660, {0xB4, 0x24}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}},
      {std::uint64_t{1} << 63, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
      {~std::uint64_t{0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escrito([&](Codificador& e) { e.u64(c.value); }), c.bytes) << c.value;
    Decodificador d(c.bytes);
    std::uint64_t back = 0;
    ASSERT_TRUE(d.u64(back)) << c.value;
    EXPECT_EQ(back, c.value);
    // Nothing may be left over, which shows that the reader consumed the whole varint.
    EXPECT_EQ(d.restante(), 0u);
  }
}

// Signed values are mapped to unsigned before the varint: n >= 0 becomes 2n and n < 0 becomes -2n
// - 1, which keeps small negatives short. 2024 becomes 4048 = 31 * 128 + 80, hence 0xD0 0x1F. The
// smallest i64 maps to 2^64 - 1 and needs the full ten bytes.
TEST(Encoding, ZigzagBytes) {
  EXPECT_EQ(escrito([](Codificador& e) {
              e.i32(0);
              e.i32(-1);
              e.i32(1);
              e.i32(-2);
              e.i32(2);
            }),
            (Bytes{0, 1, 2, 3, 4}));
  EXPECT_EQ(escrito([](Codificador& e) { e.i32(2024); }), (Bytes{0xD0, 0x1F}));
  EXPECT_EQ(escrito([](Codificador& e) { e.i16(-1); }), (Bytes{0x01}));
  EXPECT_EQ(escrito([](Codificador& e) { e.i64(std::numeric_limits<std::int64_t>::min()); }),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
}

TEST(Encoding, SignedRoundTripAtTheLimits) {
  const Bytes b = escrito([](Codificador& e) {
    e.i16(std::numeric_limits<std::int16_t>::min());
    e.i16(std::numeric_limits<std::int16_t>::max());
    e.i32(std::numeric_limits<std::int32_t>::min());
    e.i32(std::numeric_limits<std::int32_t>::max());
    e.i64(std::numeric_limits<std::int64_t>::min());
    e.i64(std::numeric_limits<std::int64_t>::max());
    e.i8(-1);
  });
  Decodificador d(b);
  std::int16_t a = 0, bb = 0;
  std::int32_t c = 0, dd = 0;
  std::int64_t ee = 0, f = 0;
  std::int8_t g = 0;
  ASSERT_TRUE(d.i16(a) && d.i16(bb) && d.i32(c) && d.i32(dd) && d.i64(ee) && d.i64(f) && d.i8(g));
  EXPECT_EQ(a, std::numeric_limits<std::int16_t>::min());
  EXPECT_EQ(bb, std::numeric_limits<std::int16_t>::max());
  EXPECT_EQ(c, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(dd, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(ee, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(f, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(g, -1);
  // Zigzag would have ended the buffer with 0x01 instead.
  EXPECT_EQ(b.back(), 0xFF);  // the i8 -1 is one raw byte
}

// Decoding a varint per width: the last permitted byte ends the value and holds
// only the bits that fit; longer-than-needed forms within the limit are accepted.
TEST(Encoding, VarintWidthLimits) {
  // A u16 fits in 7 + 7 + 2 bits, so its third byte may be at most 0x03; a u32 has 4 bits left for
  // its fifth byte, at most 0x0F; a u64 has 1 bit left for its tenth. A continuation bit on that
  // last byte is VarintInvalido even where the input also ends there, while input ending earlier
  // is FinDeDatos.
  const struct {
    int width;
    Bytes bytes;
    std::optional<std::uint64_t> value;  // nullopt: the error
    // Unused in the rows that carry a value, where it is left as {}.
    ErrorDecodificacion error;
  } cases[] = {
      {16, {0xFF, 0xFF, 0x03}, 65535, {}},
      {16, {0xFF, 0xFF, 0x04}, std::nullopt, ErrorDecodificacion::VarintInvalido},
      {16, {0x80, 0x80, 0x80}, std::nullopt, ErrorDecodificacion::VarintInvalido},
      {32, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 4294967295u, {}},
      {32, {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, std::nullopt, ErrorDecodificacion::VarintInvalido},
      {32, {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, std::nullopt, ErrorDecodificacion::VarintInvalido},
      {32, {0x80, 0x00}, 0, {}},
      {32, {0x80, 0x80, 0x80, 0x80, 0x00}, 0, {}},
      {64,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
       std::nullopt,
       ErrorDecodificacion::VarintInvalido},
      {64,
       {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81},
       std::nullopt,
       ErrorDecodificacion::VarintInvalido},
      {64, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 0, {}},
      {64, {0x80}, std::nullopt, ErrorDecodificacion::FinDeDatos},
      {64, {}, std::nullopt, ErrorDecodificacion::FinDeDatos},
      {16, {0xFF, 0xFF}, std::nullopt, ErrorDecodificacion::FinDeDatos},
  };
  // The width picks the reader under test, and the result is widened to 64 bits so that one
  // comparison serves the three.
  for (const auto& c : cases) {
    Decodificador d(c.bytes);
    std::uint64_t v = 0;
    bool ok = false;
    if (c.width == 16) {
      std::uint16_t x = 0;
      ok = d.u16(x);
      v = x;
    } else if (c.width == 32) {
      std::uint32_t x = 0;
      ok = d.u32(x);
      v = x;
    } else {
      ok = d.u64(v);
    }
    SCOPED_TRACE(testing::PrintToString(c.bytes) + " width " + std::to_string(c.width));
    // This must be an ASSERT: if ok were true for a row without a value, *c.value below would
    // dereference an empty optional.
    ASSERT_EQ(ok, c.value.has_value());
    if (ok) {
      EXPECT_EQ(v, *c.value);
    } else {
      EXPECT_EQ(d.error(), c.error);
      // A failed varint consumes nothing, even when several of its bytes were already examined.
      EXPECT_EQ(d.posicion(), 0u);
    }
  }
}

// 1.0 has the bit pattern 0x3FF0000000000000 and -2.5f has 0xC0200000; both appear lowest byte
// first.
TEST(Encoding, FloatsAreLittleEndianIeee) {
  EXPECT_EQ(escrito([](Codificador& e) { e.f64(1.0); }),
            (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}));
  EXPECT_EQ(escrito([](Codificador& e) { e.f32(-2.5f); }), (Bytes{0x00, 0x00, 0x20, 0xC0}));
  const Bytes b = escrito([](Codificador& e) {
    e.f64(-0.0);
    e.f64(std::numeric_limits<double>::quiet_NaN());
    e.f32(std::numeric_limits<float>::infinity());
  });
  Decodificador d(b);
  // The starting values differ from the expected ones, so a reader that returned true without
  // storing anything would be caught.
  double z = 1, nan = 0;
  float inf = 0;
  ASSERT_TRUE(d.f64(z) && d.f64(nan) && d.f32(inf));
  // -0.0 == 0.0 holds, so an equality check could not see a lost sign; likewise NaN is unequal to
  // itself and needs isnan.
  EXPECT_TRUE(std::signbit(z));
  EXPECT_TRUE(std::isnan(nan));
  EXPECT_EQ(inf, std::numeric_limits<float>::infinity());
}

// The text length counts bytes, not characters: "año" is 4 because ñ takes two in UTF-8. Byte
// strings carry a length as well, but fijo writes the array bare, so the reader must know its size
// from the type.
TEST(Encoding, TextsBytesAndFixedArrays) {
  const std::array<std::uint8_t, 4> fixed = {9, 8, 7, 6};
  const Bytes b = escrito([&](Codificador& e) {
    e.text("año");
    e.bytes(Bytes{1, 2});
    e.fijo(fixed);
    e.text("");
  });
  EXPECT_EQ(b, (Bytes{4, 'a', 0xC3, 0xB1, 'o', 2, 1, 2, 9, 8, 7, 6, 0}));
  Decodificador d(b);
  // Starts non-empty to show that decoding a zero-length text replaces the old content.
  std::string t, empty = "x";
  Bytes bs;
  std::array<std::uint8_t, 4> f{};
  ASSERT_TRUE(d.text(t) && d.bytes(bs) && d.fijo(f) && d.text(empty));
  EXPECT_EQ(t, "año");
  EXPECT_EQ(bs, (Bytes{1, 2}));
  EXPECT_EQ(f, fixed);
  EXPECT_EQ(empty, "");
}

TEST(Encoding, BooleansAndOptionalMarkers) {
  EXPECT_EQ(escrito([](Codificador& e) {
              e.booleano(true);
              e.booleano(false);
              e.opcional(std::optional<std::uint32_t>{},
                         [](Codificador& w, std::uint32_t v) { w.u32(v); });
              e.opcional(std::optional<std::uint32_t>{300},
                         [](Codificador& w, std::uint32_t v) { w.u32(v); });
            }),
            (Bytes{1, 0, 0, 1, 0xAC, 0x02}));
  const Bytes b = {1, 0, 0, 1, 0xAC, 0x02};
  Decodificador d(b);
  bool t = false, f = true;
  // none begins with a value because a 0 marker has to clear the target, not leave it as it was.
  std::optional<std::uint32_t> none = 5, some;
  const auto read = [](Decodificador& r, std::uint32_t& v) { return r.u32(v); };
  ASSERT_TRUE(d.booleano(t) && d.booleano(f) && d.opcional(none, read) && d.opcional(some, read));
  EXPECT_TRUE(t);
  EXPECT_FALSE(f);
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(some, 300u);
}

TEST(Encoding, ListsAndMaps) {
  const std::vector<std::string> names = {"uno", "dos"};
  // The map is listed with "b" first but written in std::map's key order, so equal maps give equal
  // bytes whatever the insertion order.
  const std::map<std::string, std::int32_t> m = {{"b", -1}, {"a", 2024}};
  const Bytes b = escrito([&](Codificador& e) {
    e.list(names, [](Codificador& w, const std::string& s) { w.text(s); });
    e.mapa(
        m, [](Codificador& w, const std::string& k) { w.text(k); },
        [](Codificador& w, std::int32_t v) { w.i32(v); });
  });
  // The list is its count 2 and two length-prefixed texts. The map is its count 2 and then key and
  // value in turn: "a" with 2024 as 0xD0 0x1F, "b" with -1 as 1.
  EXPECT_EQ(b, (Bytes{2, 3, 'u', 'n', 'o', 3, 'd', 'o', 's', 2, 1, 'a', 0xD0, 0x1F, 1, 'b', 1}));
  Decodificador d(b);
  std::vector<std::string> names_back;
  std::map<std::string, std::int32_t> m_back;
  ASSERT_TRUE(d.list(names_back, [](Decodificador& r, std::string& s) { return r.text(s); }) &&
              d.mapa(
                  m_back, [](Decodificador& r, std::string& k) { return r.text(k); },
                  [](Decodificador& r, std::int32_t& v) { return r.i32(v); }));
  EXPECT_EQ(names_back, names);
  EXPECT_EQ(m_back, m);

  // Other ranges give the same bytes as a vector.
  std::array<std::string, 2> arr = {"uno", "dos"};
  const auto as_text = [](Codificador& w, const std::string& s) { w.text(s); };
  EXPECT_EQ(escrito([&](Codificador& e) { e.list(std::span(arr), as_text); }),
            escrito([&](Codificador& e) { e.list(names, as_text); }));
}

// The second argument is the number of variants, so valid indices run from 0 to 1 here; the byte 2
// is a well-formed varint but is refused as Invalido.
TEST(Encoding, VariantIndexIsCheckedAgainstTheVariants) {
  const Bytes b = {1, 2};
  Decodificador d(b);
  std::uint32_t i = 9;
  ASSERT_TRUE(d.variante(i, 2));
  EXPECT_EQ(i, 1u);
  EXPECT_FALSE(d.variante(i, 2));
  EXPECT_EQ(d.error(), ErrorDecodificacion::Invalido);
}

// Each malformed input fails with its kind and the kind's exact display text.
TEST(Encoding, FailuresAndTheirTexts) {
  // These readers throw away what they read, since the table below looks just at the failure.
  const auto text = [](Decodificador& d) {
    std::string s;
    return d.text(s);
  };
  const auto boolean = [](Decodificador& d) {
    bool b;
    return d.booleano(b);
  };
  const auto option = [](Decodificador& d) {
    std::optional<std::uint8_t> o;
    return d.opcional(o, [](Decodificador& r, std::uint8_t& v) { return r.u8(v); });
  };
  const auto u32 = [](Decodificador& d) {
    std::uint32_t v;
    return d.u32(v);
  };
  const auto bytes = [](Decodificador& d) {
    Bytes v;
    return d.bytes(v);
  };
  const auto f64 = [](Decodificador& d) {
    double v;
    return d.f64(v);
  };
  const struct {
    Bytes input;
    // The lambdas capture nothing and so convert to plain function pointers, which lets readers of
    // different types share one table. Adding a capture to one would break this.
    bool (*leer)(Decodificador&);
    const char* text;
  } cases[] = {
      {{0x02}, option, "Found an Option discriminant that wasn't 0 or 1"},
      {{0x02}, boolean, "Found a bool that wasn't 0 or 1"},
      {{0x03, 0xFF, 'a', 'b'}, text, "Tried to parse invalid utf-8"},
      {{0x02, 0xC0, 0x80}, text, "Tried to parse invalid utf-8"},              // overlong
      {{0x03, 0xED, 0xA0, 0x80}, text, "Tried to parse invalid utf-8"},        // surrogate
      {{0x04, 0xF4, 0x90, 0x80, 0x80}, text, "Tried to parse invalid utf-8"},  // above U+10FFFF
      {{0x02, 0xE2, 0x82}, text, "Tried to parse invalid utf-8"},              // cut sequence
      {{0x03, 'a', 'b'}, text, "Hit the end of buffer, expected more data"},
      {{0x05, 1, 2}, bytes, "Hit the end of buffer, expected more data"},
      {{1, 2, 3, 4, 5, 6, 7}, f64, "Hit the end of buffer, expected more data"},
      {{}, boolean, "Hit the end of buffer, expected more data"},
      {{}, option, "Hit the end of buffer, expected more data"},
      {{0x01}, option, "Hit the end of buffer, expected more data"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F},
       u32,
       "Found a varint that didn't terminate. Is the usize too big for this platform?"},
  };
  // A fresh decoder per case matters, since an earlier failure would stick to a shared one.
  for (const auto& c : cases) {
    Decodificador d(c.input);
    ASSERT_FALSE(c.leer(d)) << testing::PrintToString(c.input);
    EXPECT_EQ(pulte::format::texto(d.error()), c.text) << testing::PrintToString(c.input);
  }
  std::ostringstream os;
  os << ErrorDecodificacion::BoolInvalido;
  EXPECT_EQ(os.str(), "Found a bool that wasn't 0 or 1");
  EXPECT_FALSE(pulte::format::texto(ErrorDecodificacion::Invalido).empty());
}

TEST(Encoding, ValidUtf8IsAccepted) {
  // The escapes are the edges of the valid ranges: U+0080 and U+07FF for two bytes, U+0800 for
  // three, U+D7FF and U+E000 around the surrogates, U+10000 and U+10FFFF for four.
  for (std::string s : {"", "ascii", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF",
                        "\xEE\x80\x80", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "peso·m/s²"}) {
    const Bytes b = escrito([&](Codificador& e) { e.text(s); });
    Decodificador d(b);
    std::string back;
    ASSERT_TRUE(d.text(back)) << s;
    EXPECT_EQ(back, s);
  }
}

// The first failure is kept; later reads consume nothing and keep it.
TEST(Encoding, FirstFailureIsSticky) {
  // The first byte is no valid bool, while the zeros after it would be fine for u8; that read
  // fails purely because the decoder has already failed.
  const Bytes b = {0x02, 0x00, 0x00};
  Decodificador d(b);
  bool x = false;
  std::uint8_t y = 0;
  EXPECT_FALSE(d.booleano(x));
  EXPECT_FALSE(d.u8(y));
  // fallar returns false, so a reader can return its result directly, and it does not replace an
  // error already held.
  EXPECT_FALSE(d.fallar(ErrorDecodificacion::Invalido));
  EXPECT_EQ(d.error(), ErrorDecodificacion::BoolInvalido);
  EXPECT_EQ(d.posicion(), 0u);
  EXPECT_FALSE(d.ok());
}

TEST(Encoding, ForgedCountsReserveLittleAndFailAtTheEnd) {
  // A count of 2^64 - 1 with three bytes behind it.
  const Bytes b = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 1, 2, 3};
  // The three bytes behind the count decode as elements 1, 2 and 3 before the input runs out at
  // the fourth.
  Decodificador d(b);
  std::vector<std::uint64_t> v;
  EXPECT_FALSE(d.list(v, [](Decodificador& r, std::uint64_t& x) { return r.u64(x); }));
  EXPECT_EQ(d.error(), ErrorDecodificacion::FinDeDatos);
  // The elements read before the failure do not reach the caller's vector.
  EXPECT_TRUE(v.empty());

  Decodificador hint(b);
  EXPECT_EQ(hint.reserva_sugerida(1000, 8), 0u);  // more elements than bytes left
  // The count is compared with the 13 bytes left, not with 10 * 8, because an element's size in
  // memory says nothing about its encoded size.
  EXPECT_EQ(hint.reserva_sugerida(10, 8), 10u);
  // Four MiB of input make the count itself plausible, so a second limit shows: the suggestion
  // stops at 1 MiB of memory, which is 2^20 elements of one byte or 16384 of 64.
  const Bytes big(4 << 20, 0);
  Decodificador cap(big);
  EXPECT_EQ(cap.reserva_sugerida(4 << 20, 1), std::size_t{1} << 20);
  EXPECT_EQ(cap.reserva_sugerida(4 << 20, 64), (std::size_t{1} << 20) / 64);

  // Texts and byte strings longer than the input fail before allocating.
  const Bytes t = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
  Decodificador dt(t);
  std::string s;
  EXPECT_FALSE(dt.text(s));
  EXPECT_EQ(dt.error(), ErrorDecodificacion::FinDeDatos);
}

// Elements that take no bytes cannot make a forged count spin for ever.
TEST(Encoding, ZeroWidthElementsWithAForgedCount) {
  struct Nada {};
  // A count of 2^32 - 1 with nothing after it; the reader below succeeds without consuming input,
  // so its own result could not end the loop early.
  const Bytes b = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
  Decodificador d(b);
  std::vector<Nada> v;
  EXPECT_FALSE(d.list(v, [](Decodificador&, Nada&) { return true; }));
  EXPECT_EQ(d.error(), ErrorDecodificacion::FinDeDatos);

  // A count of 3 with three bytes behind it is accepted, though the elements read none of them.
  const Bytes small = {3, 0, 0, 0};
  Decodificador ok(small);
  EXPECT_TRUE(ok.list(v, [](Decodificador&, Nada&) { return true; }));
  EXPECT_EQ(v.size(), 3u);
}

// The shape a record uses: write and read field by field.
struct Canal {
  std::uint32_t version = 0;
  std::string nombre;
  std::optional<std::array<std::uint8_t, 4>> padre;
  std::vector<std::int64_t> numeros;
};

// Sets the layout that leer below must follow field by field; the lambdas choose the element
// encoding, here zigzag varints for numeros.
void escribir(Codificador& e, const Canal& c) {
  e.u32(c.version);
  e.text(c.nombre);
  e.opcional(c.padre, [](Codificador& w, const std::array<std::uint8_t, 4>& p) { w.fijo(p); });
  e.list(c.numeros, [](Codificador& w, std::int64_t n) { w.i64(n); });
}

// Fields are read left to right, and && stops at the first failure, whose kind the decoder keeps
// for decodificar to return.
bool leer(Decodificador& d, Canal& c) {
  return d.u32(c.version) && d.text(c.nombre) &&
         d.opcional(c.padre,
                    [](Decodificador& r, std::array<std::uint8_t, 4>& p) { return r.fijo(p); }) &&
         d.list(c.numeros, [](Decodificador& r, std::int64_t& n) { return r.i64(n); });
}

TEST(Encoding, RecordRoundTripAndTrailingBytes) {
  const Canal c{1, "general", std::array<std::uint8_t, 4>{1, 2, 3, 4}, {-1, 0, 2024}};
  Bytes b = pulte::format::codificar(c, escribir);
  EXPECT_EQ(b,
            (Bytes{1, 7, 'g', 'e', 'n', 'e', 'r', 'a', 'l', 1, 1, 2, 3, 4, 3, 1, 0, 0xD0, 0x1F}));
  auto back = pulte::format::decodificar<Canal>(b, leer);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->nombre, "general");
  EXPECT_EQ(back->padre, c.padre);
  EXPECT_EQ(back->numeros, c.numeros);
  // The extra byte also moves the bound of the loop below.
  b.push_back(0xEE);  // bytes after a complete value are not looked at
  EXPECT_TRUE(pulte::format::decodificar<Canal>(b, leer));

  // Every truncation fails with the end of the buffer.
  for (std::size_t n = 0; n + 1 < b.size(); ++n) {
    // b now holds 20 bytes, 19 of them the record, so n runs from 0 to 18. The last cut loses just
    // the final 0x1F; n = 19 would be a complete record and decode.
    auto cut = pulte::format::decodificar<Canal>(pulte::format::TramoBytes(b).first(n), leer);
    ASSERT_FALSE(cut) << n;
    EXPECT_EQ(cut.error(), ErrorDecodificacion::FinDeDatos) << n;
  }
}

// A recursive type: a tree whose nodes hold optional children.
struct Arbol {
  std::uint8_t etiqueta = 0;
  // A vector of the type still being defined is permitted since C++17, as long as its members are
  // used after the definition is complete.
  std::vector<Arbol> hijos;
};

bool leer_arbol(Decodificador& d, Arbol& a) {
  // The guard must be a named local: it holds one nesting level until this call returns, and so
  // covers the recursive reads of hijos. A temporary would give the level back before the children
  // were read. It tests false once the limit is passed.
  const auto nivel = d.anidar();
  return nivel && d.u8(a.etiqueta) && d.list(a.hijos, leer_arbol);
}

TEST(Encoding, NestingIsBounded) {
  // Depth n: n times (label, one child), then a leaf (label, no children).
  const auto chain = [](std::size_t n) {
    // {7, 1} is label 7 with one child and {7, 0} a leaf, so chain(n) is n + 1 levels deep.
    Bytes b;
    for (std::size_t i = 0; i < n; ++i) b.insert(b.end(), {7, 1});
    b.insert(b.end(), {7, 0});
    return b;
  };
  // kMaxAnidamiento - 1 links plus the leaf reach the limit exactly and pass; one more link fails
  // below.
  auto ok =
      pulte::format::decodificar<Arbol>(chain(Decodificador::kMaxAnidamiento - 1), leer_arbol);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->hijos.size(), 1u);
  auto deep = pulte::format::decodificar<Arbol>(chain(Decodificador::kMaxAnidamiento), leer_arbol);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), ErrorDecodificacion::Invalido);
  // A forged megabyte of nesting fails at the limit instead of overflowing the stack.
  auto falsificado = pulte::format::decodificar<Arbol>(chain(500000), leer_arbol);
  ASSERT_FALSE(falsificado);
  EXPECT_EQ(falsificado.error(), ErrorDecodificacion::Invalido);
  // Levels are released: many siblings at depth 2 are fine.
  Bytes wide = {7, 0xC8, 0x01};  // 200 children
  // Each child takes a level and returns it, so the depth stays at two however many siblings there
  // are.
  for (int i = 0; i < 200; ++i) wide.insert(wide.end(), {8, 0});
  auto w = pulte::format::decodificar<Arbol>(wide, leer_arbol);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->hijos.size(), 200u);
}

// u8 succeeds with 0 and v != 0 then makes the reader return false while the decoder holds no
// error; decodificar must still return a failure and uses Invalido.
TEST(Encoding, ReaderThatFailsWithoutSayingWhyIsInvalid) {
  const Bytes b = {0};
  auto r = pulte::format::decodificar<std::uint8_t>(
      b, [](Decodificador& d, std::uint8_t& v) { return d.u8(v) && v != 0; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErrorDecodificacion::Invalido);
}

}  // namespace
