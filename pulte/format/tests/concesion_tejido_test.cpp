/*
 * Checks weave grants from pattern matching up to the serialized form. Pattern form and pattern
 * coverage are tested apart because they are separate questions: coverage gives an answer for
 * malformed patterns too. The remaining tests start from the valid body made by cuerpo and change
 * single fields to reach the time window, the order of validation errors, the exact bytes and the
 * id. Decoding runs the same validation after the bytes have been read.
 */
#include "pulte/format/concesion_tejido.hpp"

#include <gtest/gtest.h>

#include "pulte/format/hash.hpp"

namespace {

using namespace pulte::format;
using namespace pulte::format::concesion_tejido;
using Bytes = std::vector<std::uint8_t>;

// The cases fit a split at the first dot with both sides non-empty. "a..b" passes because ".b"
// follows that dot, while "ab." has nothing after it. A star may stand alone or be the entire
// right side, so "a.b.*" fails.
TEST(Patron, BienFormado) {
  for (std::string_view p : {"*", "red.*", "red.x", "a.b.c", "a..b", "a.b."}) {
    EXPECT_TRUE(patron_bien_formado(p)) << p;
  }
  for (std::string_view p : {"", ".*", "a.b.*", "*.*", "a*.b", "ab", ".ab", "ab.", "a.*b", "**"}) {
    EXPECT_FALSE(patron_bien_formado(p)) << p;
  }
}

// "*" covers even the empty name. A pattern ending in ".*" needs its prefix, the dot and at least
// one more character, so "red.*" covers "red.x.y" but not "red.". Other patterns, "a*" included,
// are compared literally.
TEST(Patron, Cubre) {
  struct Caso {
    std::string_view patron, nombre;
    bool cubre;
  };
  for (const Caso& c :
       {Caso{"*", "", true}, Caso{"*", "x", true}, Caso{".*", ".x", true}, Caso{".*", ".", false},
        Caso{".*", "x", false}, Caso{"a*", "a*", true}, Caso{"a*", "ab", false},
        Caso{"red.*", "red.x", true}, Caso{"red.*", "red.x.y", true}, Caso{"red.*", "red", false},
        Caso{"red.*", "red.", false}, Caso{"red.*", "redx.y", false}, Caso{"red.x", "red.x", true},
        Caso{"red.x", "red.xy", false}, Caso{"", "", true}, Caso{"x", "x", true},
        Caso{"a.b.*", "a.b.c", true}}) {
    EXPECT_EQ(patron_cubre(c.patron, c.nombre), c.cubre) << c.patron << " / " << c.nombre;
  }
}

CuerpoConcesion cuerpo() {
  CuerpoConcesion c;
  c.sujeto.fill(0x11);
  c.patron = "red.*";
  c.desde = 10;
  c.hasta = 20;
  c.clave.fill(0x22);
  return c;
}

TEST(Concesion, Permite) {
  CuerpoConcesion c = cuerpo();
  EXPECT_TRUE(c.permite(c.sujeto, "red.x", 10));
  EXPECT_TRUE(c.permite(c.sujeto, "red.x", 19));
  EXPECT_FALSE(c.permite(c.sujeto, "red.x", 9));
  EXPECT_FALSE(c.permite(c.sujeto, "red.x", 20));
  EXPECT_FALSE(c.permite(c.sujeto, "otra.x", 15));
  Bytes32 otro = c.sujeto;
  // One flipped bit in the last byte is enough to make the subject differ.
  otro[31] ^= 1;
  EXPECT_FALSE(c.permite(otro, "red.x", 15));
  // permite does not run validar, so a malformed pattern still covers names here; validity is a
  // separate call.
  c.patron = "a.b.*";
  EXPECT_EQ(c.validar().error(), ErrorConcesion{PatronMalFormado{}});
  EXPECT_TRUE(c.permite(c.sujeto, "a.b.c", 15));
}

// Faults are piled up without repairing the earlier ones, which reveals the order: version first,
// then the window, then the pattern. A window with hasta equal to desde counts as empty.
TEST(Concesion, ValidarEnOrden) {
  CuerpoConcesion c = cuerpo();
  EXPECT_TRUE(c.validar());
  c.hasta = c.desde;
  EXPECT_EQ(c.validar().error(), ErrorConcesion{VigenciaVacia{}});
  EXPECT_FALSE(c.permite(c.sujeto, "red.x", c.desde));
  c.patron = "";
  EXPECT_EQ(c.validar().error(), ErrorConcesion{VigenciaVacia{}});
  c.version = 2;
  EXPECT_EQ(c.validar().error(), ErrorConcesion{VersionDesconocida{2}});
}

TEST(Concesion, BytesExactosEIda) {
  ConcesionTejido g{cuerpo(), {}};
  g.firma.fill(0x33);
  Bytes b = *g.serializar();
  Bytes esperado{0x01};
  esperado.insert(esperado.end(), 32, 0x11);
  esperado.insert(esperado.end(), {5, 'r', 'e', 'd', '.', '*', 10, 20});
  esperado.insert(esperado.end(), 32, 0x22);
  esperado.insert(esperado.end(), 64, 0x33);
  EXPECT_EQ(b, esperado);
  EXPECT_EQ(ConcesionTejido::deserializar(b), g);
  // The id hashes the record without its trailing 64-byte signature, 73 of 137 bytes here, so
  // signing or re-signing leaves it unchanged.
  EXPECT_EQ(*g.id(), hash(std::span<const std::uint8_t>(b).first(b.size() - 64)));
  EXPECT_EQ(*g.id(), *g.cuerpo.id());
  ConcesionTejido h = g;
  h.firma.fill(0);
  EXPECT_EQ(*h.id(), *g.id());
}

TEST(Concesion, DeserializarValida) {
  ConcesionTejido g{cuerpo(), {}};
  // serializar writes invalid bodies without complaint, which lets these cases reach the checks in
  // deserializar.
  g.cuerpo.version = 2;
  g.cuerpo.hasta = g.cuerpo.desde;
  EXPECT_EQ(ConcesionTejido::deserializar(*g.serializar()).error(),
            ErrorConcesion{VersionDesconocida{2}});
  g.cuerpo.version = 1;
  EXPECT_EQ(ConcesionTejido::deserializar(*g.serializar()).error(),
            ErrorConcesion{VigenciaVacia{}});
  g.cuerpo.hasta = 99;
  g.cuerpo.patron = "ab";
  EXPECT_EQ(ConcesionTejido::deserializar(*g.serializar()).error(),
            ErrorConcesion{PatronMalFormado{}});
  // The body is valid, so the missing last byte of the signature is the sole cause of the failure.
  Bytes corto = *ConcesionTejido{cuerpo(), {}}.serializar();
  corto.pop_back();
  EXPECT_EQ(ConcesionTejido::deserializar(corto).error(), ErrorConcesion{Codificacion{}});
}

}  // namespace
