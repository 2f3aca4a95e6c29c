/*
 * Checks both halves of a challenge and response exchange carried in header text: a Desafio offers
 * a realm and nonce, and a Respuesta returns a key with its signature over them. The parameter
 * splitter, the hex codec and the signed message are tested on their own as well. A closing fuzz
 * loop feeds broken headers to the same readers.
 */
#include "pulte/core/desafio.hpp"

#include <gtest/gtest.h>

#include "pulte/core/tests/prueba.hpp"

namespace {

using namespace pulte::core;
using Pares = std::vector<std::pair<std::string, std::string>>;

TEST(Desafio, Cabecera) {
  EXPECT_EQ((Desafio{"x", "n1"}.cabecera()), "Pulte realm=\"x\", nonce=\"n1\"");
  // Quotes inside a value are dropped rather than escaped, so a value cannot end its quoted string
  // early.
  EXPECT_EQ((Desafio{"a\"b", "\"n\"1"}.cabecera()), "Pulte realm=\"ab\", nonce=\"n1\"");
}

TEST(Desafio, IdaYVuelta) {
  Desafio d{"x", "abc"};
  EXPECT_EQ(Desafio::de_cabecera(d.cabecera()), d);
  // Scheme and parameter names ignore case; the next two lines add tabs, unquoted values, a
  // no-break space and swapped order.
  EXPECT_EQ(Desafio::de_cabecera("pulte REALM=\"x\", Nonce=\"abc\""), d);
  EXPECT_EQ(Desafio::de_cabecera("  PULTE\trealm=x,nonce=abc  "), d);
  EXPECT_EQ(Desafio::de_cabecera("pUlTe\u00a0nonce=abc, realm=x"), d);
}

TEST(Desafio, Rechazos) {
  // A missing realm reads as empty, but a missing or empty nonce rejects the header.
  EXPECT_EQ(Desafio::de_cabecera("Pulte nonce=\"n\""), (Desafio{"", "n"}));
  EXPECT_FALSE(Desafio::de_cabecera("Pulte realm=\"x\", nonce=\"\""));
  EXPECT_FALSE(Desafio::de_cabecera("Pulte realm=\"x\""));
  EXPECT_FALSE(Desafio::de_cabecera("Pulte"));
  EXPECT_FALSE(Desafio::de_cabecera("Pulte,nonce=a"));
  EXPECT_FALSE(Desafio::de_cabecera("Pultex nonce=a"));
  EXPECT_FALSE(Desafio::de_cabecera("Bearer nonce=a"));
  EXPECT_FALSE(Desafio::de_cabecera("Pulte nonce=a\"b"));
  EXPECT_FALSE(Desafio::de_cabecera(""));
}

TEST(Desafio, LaComaPartePorDentroDeComillas) {
  // Commas split before quotes are looked at: the pieces are realm="a, then b", then nonce="n".
  // The first loses its stray quote and the second, having no equals sign, is dropped.
  auto d = Desafio::de_cabecera("Pulte realm=\"a,b\", nonce=\"n\"");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->realm, "a");
  EXPECT_EQ(d->nonce, "n");
}

TEST(Parametros, Reglas) {
  // Names are trimmed and lowered, "sin" has no equals sign and vanishes, outer quotes go while an
  // inner one stays, and repeated or empty names are kept in order.
  EXPECT_EQ(parametros(" A = \"v\" ,sin,  k=\"x\"y\"\" , a=2, =z, q="),
            (Pares{{"a", "v"}, {"k", "x\"y"}, {"a", "2"}, {"", "z"}, {"q", ""}}));
  EXPECT_EQ(parametros(""), Pares{});
  EXPECT_EQ(parametros("k==v"), (Pares{{"k", "=v"}}));
}

TEST(Hex, Reglas) {
  std::vector<std::uint8_t> b{0x00, 0x0f, 0xab, 0xff};
  EXPECT_EQ(hex(b), "000fabff");
  EXPECT_EQ(de_hex("000FaBff"), b);
  EXPECT_EQ(de_hex(""), std::vector<std::uint8_t>{});
  // A plus sign is accepted as the first character of a pair, but not as the second.
  EXPECT_EQ(de_hex("+f"), (std::vector<std::uint8_t>{0x0f}));
  EXPECT_FALSE(de_hex("abc"));
  EXPECT_FALSE(de_hex("-f"));
  EXPECT_FALSE(de_hex("f+"));
  EXPECT_FALSE(de_hex("++"));
  EXPECT_FALSE(de_hex("0x"));
  EXPECT_FALSE(de_hex("\xc3\xb1"));
  // The literal is split because b is a hex digit and would otherwise extend the \xb1 escape. The
  // four bytes have even length, so they fail on content.
  EXPECT_FALSE(
      de_hex("a\xc3\xb1"
             "b"));
}

TEST(Mensaje, Bytes) {
  PublicKey cara{};
  cara.fill(0xcc);
  std::vector<std::uint8_t> m = mensaje("re", "n", cara);
  // 16 tag bytes, a zero, two 0x1e separators and the 32-byte key make 51; realm and nonce add 2
  // and 1.
  ASSERT_EQ(m.size(), 51u + 2 + 1);
  std::vector<std::uint8_t> esperado = prueba::bytes("pulte-desafio-v1");
  esperado.insert(esperado.end(), {0x00, 'r', 'e', 0x1e, 'n', 0x1e});
  esperado.insert(esperado.end(), 32, 0xcc);
  EXPECT_EQ(m, esperado);
}

TEST(Respuesta, FirmaCabeceraYVerificacion) {
  Keypair k = prueba::par(4);
  Respuesta r = Respuesta::firmar(k, "x", "n1");
  std::string h = r.cabecera();
  EXPECT_EQ(h, "Pulte cara=\"" + hex(k.public_key()) + "\", sig=\"" + hex(r.sig) + "\"");
  auto leida = Respuesta::de_cabecera(h);
  ASSERT_TRUE(leida);
  EXPECT_EQ(*leida, r);
  EXPECT_TRUE(leida->verificar("x", "n1"));
  // The nonce is part of the signed message, so an answer to n1 does not serve for n2.
  auto mal = leida->verificar("x", "n2");
  ASSERT_FALSE(mal);
  EXPECT_EQ(texto(mal.error()), "firma inválida: no corresponde al mensaje y la clave");

  auto mayusculas = [](std::string t) {
    for (char& c : t) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return t;
  };
  auto otra = Respuesta::de_cabecera("PULTE CARA=\"" + mayusculas(hex(r.cara)) + "\", SIG=\"" +
                                     mayusculas(hex(r.sig)) + "\"");
  ASSERT_TRUE(otra);
  EXPECT_EQ(*otra, r);
}

TEST(Respuesta, Rechazos) {
  Respuesta r = Respuesta::firmar(prueba::par(4), "x", "n1");
  std::string cara = hex(r.cara), sig = hex(r.sig);
  auto con = [](std::string c, std::string s) {
    return "Pulte cara=\"" + c + "\", sig=\"" + s + "\"";
  };
  EXPECT_FALSE(Respuesta::de_cabecera(con(cara.substr(0, 63), sig)));
  EXPECT_FALSE(Respuesta::de_cabecera(con(cara + "0", sig)));
  // 126 digits decode cleanly to 63 bytes, so the length must be checked as well as the hex.
  EXPECT_FALSE(Respuesta::de_cabecera(con(cara, sig.substr(0, 126))));
  EXPECT_FALSE(Respuesta::de_cabecera(con(cara + "00", sig)));
  EXPECT_FALSE(Respuesta::de_cabecera("Pulte sig=\"" + sig + "\""));
  EXPECT_FALSE(Respuesta::de_cabecera("Pulte cara=\"" + cara + "\""));
  EXPECT_FALSE(Respuesta::de_cabecera(con("zz" + cara.substr(2), sig)));
  // Unknown parameters are ignored and the first cara wins; were the last one used, its single
  // byte would be refused.
  EXPECT_TRUE(Respuesta::de_cabecera(con(cara, sig) + ", extra=1, cara=00"));
}

TEST(Respuesta, ClaveQueNoEsPunto) {
  Respuesta r = Respuesta::firmar(prueba::par(4), "x", "n1");
  // All 0xff gives y = 2^255 - 1 once the sign bit is masked, which is above p, so the key is
  // refused.
  r.cara.fill(0xff);
  auto v = r.verificar("x", "n1");
  ASSERT_FALSE(v);
  EXPECT_EQ(texto(v.error()), "clave pública ed25519 inválida");
}

}  // namespace

namespace {

// Header readers take any text: random bytes and mutations of valid headers
// answer with a value or nothing, never a fault.
TEST(Desafio, CabecerasHostiles) {
  // A fixed seed repeats the same inputs on each run; it must not be zero, since the shifts and
  // xors would then yield zero forever.
  std::uint64_t x = 0x9e3779b97f4a7c15ULL;
  auto azar = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  const std::string alfabeto =
      "Pulte pulte=,\" \t\xc2\xa0\xe2\x80\x83\xc3\xb1+0123456789abcdefABCDEFrealmnoncecarasig";
  Respuesta r = Respuesta::firmar(prueba::par(4), "x", "n1");
  std::vector<std::string> semillas{r.cabecera(), Desafio{"x", "n1"}.cabecera()};
  for (int i = 0; i < 4000; ++i) {
    std::string h;
    // Even rounds build up to 79 random bytes from the alphabet, often cutting multi-byte spaces
    // apart; odd rounds overwrite one to three bytes of a valid header.
    if (i % 2 == 0) {
      std::size_t n = azar() % 80;
      for (std::size_t k = 0; k < n; ++k) h.push_back(alfabeto[azar() % alfabeto.size()]);
    } else {
      h = semillas[azar() % semillas.size()];
      for (std::uint64_t k = azar() % 3 + 1; k > 0; --k) {
        h[azar() % h.size()] = static_cast<char>(azar());
      }
    }
    auto d = Desafio::de_cabecera(h);
    if (d) {
      EXPECT_FALSE(d->nonce.empty());
    }
    // The verdict is discarded because a mutated header may still be valid; what matters is that
    // the call returns.
    if (auto resp = Respuesta::de_cabecera(h)) {
      (void)resp->verificar("x", "n1");
    }
    (void)parametros(h);
    (void)de_hex(h);
  }
}

TEST(Desafio, EspaciosUnicode) {
  // U+2003 EM SPACE separates the scheme word; U+3000 trims around pieces.
  EXPECT_EQ(Desafio::de_cabecera("Pulte\xe2\x80\x83nonce=a"), (Desafio{"", "a"}));
  EXPECT_EQ(Desafio::de_cabecera("\xe3\x80\x80Pulte nonce=a\xe3\x80\x80"), (Desafio{"", "a"}));
  // The trailing space has to be trimmed before the quotes, or the closing quote would not be at
  // the end of the value.
  EXPECT_EQ(Desafio::de_cabecera("Pulte realm=\xe3\x80\x80x, nonce=\"a\"\xe3\x80\x80"),
            (Desafio{"x", "a"}));
}

}  // namespace
