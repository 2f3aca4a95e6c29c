/*
 * Checks where a node's value is said to come from: declaring an origin on a document, the origins
 * that evaluation assigns by default, and the collapse of a derived origin to its weakest source.
 * Declared origins live in the document, while evaluation fills a separate state that the collapse
 * then walks by node id. Some cases feed that state by hand, to reach loops and missing entries
 * without wiring a document. A real Ed25519 signature is made here because declaring an
 * attestation verifies it.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "ayuda.hpp"

using namespace prueba;
namespace og = sorvek::core::origen;
namespace v = og::variante;

namespace {

// A valid attestation of `hash` from a fixed seed.
og::variante::Atestado firmar(const og::Bytes32& hash) {
  // Only the first byte is 7 and the rest are zero. Ed25519 signatures are deterministic, so the
  // same hash gives the same attestation on each run.
  std::uint8_t semilla[32] = {7};
  EVP_PKEY* k = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, semilla, 32);
  og::variante::Atestado a;
  a.hash = hash;
  // The length goes in as the room available and comes back as the bytes written; the signature
  // length below works the same way.
  std::size_t n = 32;
  EVP_PKEY_get_raw_public_key(k, a.clave.data(), &n);
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  // Ed25519 takes no separate digest, so the digest argument must stay null and the message is
  // signed in one call.
  EVP_DigestSignInit(c, nullptr, nullptr, nullptr, k);
  std::size_t m = 64;
  EVP_DigestSign(c, a.firma.data(), &m, hash.data(), hash.size());
  EVP_MD_CTX_free(c);
  EVP_PKEY_free(k);
  return a;
}

}  // namespace

TEST(Procedencia, Declaring) {
  doc::DocSorvek d;
  auto n = d.agregar(constante(1));
  og::Bytes32 hash{};
  hash[0] = 1;
  auto a = firmar(hash);
  ASSERT_TRUE(d.declarar_origen(n, a));
  EXPECT_EQ(d.origen_declarado(n), (og::Origen{a}));
  EXPECT_EQ(d.origen_declarado(99), std::nullopt);

  // Kept to show at the end that none of the refused declarations changed the document.
  const doc::DocSorvek antes = d;
  auto malo = a;
  // One flipped bit leaves the signature belonging to the old hash. Node 99 does not exist either,
  // so getting the attestation error shows that the signature is checked before the node.
  malo.hash[1] ^= 1;
  auto r = d.declarar_origen(99, malo);
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::holds_alternative<doc::error_doc::AtestadoInvalido>(r.error().v));
  // A search that may only match at position 0 is a prefix test; the reason inside the parenthesis
  // is left open.
  EXPECT_EQ(r.error().texto().rfind("el atestado de " + doc::hex(a.clave) + " para el documento " +
                                        doc::hex(malo.hash) + " no verifica (",
                                    0),
            0u);
  EXPECT_EQ(d.declarar_origen(n, v::Derivado{{1}}).error().texto(),
            "la procedencia derivada se calcula al evaluar, no se declara");
  EXPECT_EQ(d.declarar_origen(99, v::Tecleado{}).error(),
            doc::ErrorDoc{doc::error_doc::NodoInexistente{99}});
  EXPECT_EQ(d, antes);
}

TEST(Procedencia, DefaultsOfEvaluation) {
  doc::DocSorvek d;
  auto c = d.agregar(constante(1));
  auto k = d.agregar(perilla(1));
  auto n = d.expresion("a + b");
  ASSERT_TRUE(d.conectar(c, n, "a"));
  // The same constant feeds both pins, and the derived origin below lists it twice, once per pin,
  // without merging.
  ASSERT_TRUE(d.conectar(c, n, "b"));
  auto r = d.agregar(retardo(0));
  auto roto = d.expresion("(");
  auto fechada = d.agregar(constante(3));
  const og::Origen f = v::Fechado{"INDEC", *og::Fecha::nueva(2024, 1, 2)};
  ASSERT_TRUE(d.declarar_origen(fechada, f));
  ev::Estado e;
  e.evaluar_todo(d);
  EXPECT_EQ(*e.origen(c), og::Origen{v::Tecleado{}});
  EXPECT_EQ(*e.origen(k), og::Origen{v::Tecleado{}});
  EXPECT_EQ(*e.origen(n), (og::Origen{v::Derivado{{c, c}}}));
  // An unwired delay and an expression that does not parse both get a derived origin with no
  // sources, which the effective origin then collapses to typed.
  EXPECT_EQ(*e.origen(r), (og::Origen{v::Derivado{}}));
  EXPECT_EQ(*e.origen(roto), (og::Origen{v::Derivado{}}));
  EXPECT_EQ(*e.origen(fechada), f);
  EXPECT_EQ(e.origen_efectivo(r), og::Origen{v::Tecleado{}});
  EXPECT_EQ(e.origen_efectivo(99), std::nullopt);
  EXPECT_TRUE(e.subarbol_tiene_origen_declarado(fechada));
  EXPECT_FALSE(e.subarbol_tiene_origen_declarado(n));
}

TEST(Procedencia, CollapseToTheWeakestSource) {
  og::Bytes32 h1{};
  h1[0] = 1;
  og::Bytes32 h2{};
  h2[0] = 2;
  const og::Origen atestado = v::Atestado{h1, h1, {}};
  const og::Origen fechado = v::Fechado{"f", *og::Fecha::nueva(2024, 1, 1)};
  const og::Origen doc1 = v::Documento{h1, "uno"};
  const og::Origen doc2 = v::Documento{h2, "dos"};
  struct Caso {
    const char* nombre;
    decltype(ev::Estado::origenes) origenes;
    std::vector<std::uint64_t> ids;
    og::Origen esperado;
  };
  // Strengths run typed 0, dated 1, document 2, attested 3, and the lowest wins. In "anidado", 3
  // is attested and 1 leads to doc2, so doc2 wins. In "lazo", 1 leads to 2, which leads back to 1
  // and on to 3, so only doc1 counts. With no source reached, the answer is typed.
  const std::vector<Caso> casos = {
      {"atestado y fechado", {{1, atestado}, {2, fechado}}, {1, 2}, fechado},
      {"empate: el primero", {{1, doc1}, {2, doc2}}, {1, 2}, doc1},
      {"vacío", {}, {}, v::Tecleado{}},
      {"sin entradas", {}, {5, 6}, v::Tecleado{}},
      {"anidado", {{1, v::Derivado{{2}}}, {2, doc2}, {3, atestado}}, {3, 1}, doc2},
      {"lazo", {{1, v::Derivado{{2}}}, {2, v::Derivado{{1, 3}}}, {3, doc1}}, {1}, doc1},
      {"autolazo", {{1, v::Derivado{{1}}}}, {1}, v::Tecleado{}},
      {"rombo", {{1, v::Derivado{{3}}}, {2, v::Derivado{{3}}}, {3, atestado}}, {1, 2}, atestado},
  };
  for (const auto& c : casos) {
    ev::Estado e;
    e.origenes = c.origenes;
    EXPECT_EQ(e.colapsar(v::Derivado{c.ids}), c.esperado) << c.nombre;
  }
  ev::Estado e;
  e.origenes = {{1, v::Derivado{{2}}}, {2, v::Derivado{{1}}}};
  EXPECT_FALSE(e.subarbol_tiene_origen_declarado(1));
  e.origenes.insert_or_assign(3, doc1);
  // Node 2 is replaced so that the loop gains a way out to the declared source in node 3.
  e.origenes.insert_or_assign(2, v::Derivado{{1, 3}});
  EXPECT_TRUE(e.subarbol_tiene_origen_declarado(1));
  EXPECT_EQ(e.colapsar(doc2), doc2);
}

TEST(Procedencia, LoopThroughADelayCollapsesAndEnds) {
  doc::DocSorvek d;
  auto r = d.agregar(retardo(0));
  auto n = d.expresion("d + 1");
  ASSERT_TRUE(d.conectar(r, n, "d"));
  // The delay lets this cable close a loop that would otherwise be refused as a cycle, so the walk
  // over origins has to stop by itself.
  ASSERT_TRUE(d.conectar(n, r, "entrada"));
  ev::Estado e;
  e.evaluar_todo(d);
  EXPECT_EQ(e.origen_efectivo(n), og::Origen{v::Tecleado{}});
  EXPECT_FALSE(e.subarbol_tiene_origen_declarado(n));
}
