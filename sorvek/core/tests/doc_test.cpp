/*
 * Checks the document as a value: what it answers about its nodes, labels, pins and sources, how
 * its errors read, and how copies behave. Pins are not given by the caller but follow from a
 * node's body and from the units the document defines, so the tests vary both. A subgraph node
 * holds a whole document in a box, and the later tests follow those boxes through copies, writes
 * and very deep nesting.
 */
#include "sorvek/core/doc.hpp"

#include <gtest/gtest.h>

#include "ayuda.hpp"

using namespace prueba;
using S = std::vector<std::string>;

TEST(Doc, NewDocumentAndMissingNodes) {
  doc::DocSorvek d;
  EXPECT_TRUE(d.nodos.empty());
  EXPECT_EQ(d.siguiente, 0u);
  // The first id is the counter's starting value, so 0 is a valid id and cannot serve as a mark
  // for "no node".
  EXPECT_EQ(d.expresion("1"), 0u);
  auto r = d.nodo(7);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), doc::ErrorDoc{doc::error_doc::NodoInexistente{7}});
  EXPECT_EQ(r.error().texto(), "no existe el nodo 7");
  EXPECT_FALSE(d.nodo_mut(7));
  // Unlike nodo and nodo_mut, these queries report no error for a missing node: they answer as for
  // a node without pins or cables.
  EXPECT_EQ(d.pines_de(7), S{});
  EXPECT_EQ(d.pines_libres(7), S{});
  EXPECT_EQ(d.origen_de(7, "x"), std::nullopt);
}

TEST(Doc, ErrorTexts) {
  namespace e = doc::error_doc;
  sorvek::core::origen::Bytes32 cero{};
  struct Caso {
    doc::ErrorDoc error;
    std::string texto;
  };
  // Names are escaped inside the quotes of a message: a quote in a pin name appears as \" and a
  // line break as \n, so the message stays on one line.
  const std::vector<Caso> casos = {
      {e::NodoInexistente{3}, "no existe el nodo 3"},
      {e::PinInexistente{2, "a\"b"}, "el nodo 2 no tiene una entrada llamada \"a\\\"b\""},
      {e::Ciclo{3, 1},
       "conectar 3 a 1 cerraría un lazo; intercalá un retardo para que el valor viaje al paso "
       "siguiente"},
      {e::SubgrafoSinSalida{}, "el subgrafo no tiene una salida (falta una cabeza)"},
      {e::SubgrafoMultiplesSalidas{{3, 5}},
       "el subgrafo tiene varias salidas: 3, 5 — dejá una sola cabeza"},
      {e::SubgrafoConRetardo{}, "el subgrafo no puede contener un retardo en esta versión"},
      {e::OrigenDerivado{}, "la procedencia derivada se calcula al evaluar, no se declara"},
      {e::SinNodo{"x"}, "no hay ningún nodo llamado \"x\""},
      {e::NoEsSubgrafo{"x\n"}, "\"x\\n\" existe pero no es un subgrafo"},
      {e::AtestadoInvalido{cero, cero, "firma inválida"},
       "el atestado de " + std::string(64, '0') + " para el documento " + std::string(64, '0') +
           " no verifica (firma inválida)"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.error.texto(), c.texto);
  // Two hex digits per byte, so 32 bytes give 64 characters.
  EXPECT_EQ(doc::hex(cero), std::string(64, '0'));
  // The debug form shows the variant's name and fields, apart from the sentence that texto() gives
  // for the same error.
  EXPECT_EQ((doc::ErrorDoc{e::Ciclo{3, 1}}.depuracion()), "Ciclo { de: 3, a: 1 }");
}

TEST(Doc, Labels) {
  doc::DocSorvek d;
  struct Caso {
    doc::Cuerpo cuerpo;
    std::optional<std::string> nombre;
    std::string etiqueta;
  };
  // Expression labels are trimmed first. A text of 24 characters is kept whole, while one of 25
  // keeps its first 23 and gains an ellipsis. The count runs over characters, not bytes: 23 bytes
  // would end in the middle of a two-byte ñ. A name, when set, replaces all this, even when it is
  // empty.
  const std::vector<Caso> casos = {
      {doc::cuerpo::Expresion{"  a + b \n"}, std::nullopt, "a + b"},
      {doc::cuerpo::Expresion{"123456789012345678901234"}, std::nullopt,
       "123456789012345678901234"},
      {doc::cuerpo::Expresion{"1234567890123456789012345"}, std::nullopt,
       "12345678901234567890123…"},
      {doc::cuerpo::Expresion{"ñññññññññññññññññññññññññ"}, std::nullopt,
       "ñññññññññññññññññññññññ…"},
      {doc::cuerpo::Expresion{"a"}, std::string("peso"), "peso"},
      {retardo(0), std::string(""), ""},
      {retardo(0), std::nullopt, "retardo"},
      {subgrafo({}), std::nullopt, "subgrafo"},
      {constante(5), std::nullopt, "5"},
      {perilla(7), std::nullopt, "7"},
  };
  for (const auto& c : casos) {
    auto id = d.agregar(c.cuerpo);
    if (c.nombre) (void)d.nombrar(id, *c.nombre);
    EXPECT_EQ(d.nodo(id)->get().etiqueta(), c.etiqueta);
  }
}

TEST(Doc, Pins) {
  doc::DocSorvek d;
  struct Caso {
    doc::Cuerpo cuerpo;
    S pines;
  };
  // A symbol used twice gives one pin, and names the language knows, such as sin and pi, give
  // none. Text that does not parse has no pins at all, not even the a it begins with. A delay has
  // one fixed pin, "entrada".
  const std::vector<Caso> casos = {
      {doc::cuerpo::Expresion{"a + b * a"}, {"a", "b"}},
      {doc::cuerpo::Expresion{"sin(x) + pi"}, {"x"}},
      {doc::cuerpo::Expresion{"a + ("}, {}},
      {retardo(4), {"entrada"}},
      {constante(1), {}},
      {perilla(1), {}},
  };
  for (const auto& c : casos) {
    auto id = d.agregar(c.cuerpo);
    EXPECT_EQ(d.pines_de(id), c.pines) << id;
  }
}

TEST(Doc, UnitDefinitionsHideSymbolsFromPins) {
  doc::DocSorvek d;
  auto id = d.expresion("2 saco + x");
  auto suelto = d.expresion("saco + x");
  EXPECT_EQ(d.pines_de(suelto), (S{"saco", "x"}));
  // Node id was added before this unit existed, yet its pins follow the definition: saco stops
  // being an input and only x remains.
  ASSERT_TRUE(d.definir_unidad("saco", "50 kg"));
  EXPECT_EQ(d.pines_de(id), (S{"x"}));
}

TEST(Doc, FreePinsSubgraphPinsDelaysAndSources) {
  doc::DocSorvek d;
  auto k = d.agregar(constante(1));
  auto n = d.expresion("a + b");
  auto r = d.agregar(retardo(0));
  ASSERT_TRUE(d.conectar(k, n, "b"));
  EXPECT_EQ(d.pines_libres(n), (S{"a"}));
  // The source of a pin is the id of the node at the other end of its cable; the free pin a has
  // none.
  EXPECT_EQ(d.origen_de(n, "b"), k);
  EXPECT_EQ(d.origen_de(n, "a"), std::nullopt);
  EXPECT_EQ(d.retardos(), (std::vector<std::uint64_t>{r}));

  doc::DocSorvek in;
  nombrado(in, "r", "a + k + Z");
  nombrado(in, "k", "2");
  in.agregar(retardo(1));
  // k is missing because a node inside bears that name, and the inner delay's unconnected
  // "entrada" is not asked for either. The rest come in byte order, capital Z before a, not in the
  // order of the text.
  EXPECT_EQ(in.pines_subgrafo(), (S{"Z", "a"}));
  auto s = d.agregar(subgrafo(in));
  EXPECT_EQ(d.pines_de(s), (S{"Z", "a"}));
  // Delays inside a subgraph are not this document's.
  EXPECT_EQ(d.retardos(), (std::vector<std::uint64_t>{r}));
}

TEST(Doc, CopiesAreValuesAndDeepNestingIsSafe) {
  doc::DocSorvek hoja;
  hoja.expresion("1");
  doc::DocSorvek d;
  d.agregar(subgrafo(hoja));
  doc::DocSorvek copia = d;
  EXPECT_EQ(copia, d);
  // Writing through the non-const box first gives d an inner document of its own, so the copy
  // still has one node inside.
  d.nodos.at(0).cuerpo.como<doc::cuerpo::Subgrafo>()->doc->expresion("2");
  EXPECT_NE(copia, d);
  EXPECT_EQ(copia.nodos.at(0).cuerpo.como<doc::cuerpo::Subgrafo>()->doc->nodos.size(), 1u);

  // Far deeper than any call stack would allow: copy, compare and destroy.
  doc::DocSorvek hondo;
  // Each round wraps the document so far in a new one, which leaves a chain of 100,000 subgraph
  // nodes around an empty document. Copying, comparing or destroying it by recursion would exhaust
  // the stack.
  for (int i = 0; i < 100000; ++i) {
    doc::DocSorvek fuera;
    fuera.agregar(subgrafo(std::move(hondo)));
    hondo = std::move(fuera);
  }
  doc::DocSorvek otro = hondo;
  EXPECT_EQ(otro, hondo);
  EXPECT_FALSE(hondo.tiene_retardos());
  // Shared at every level by the copies, and dropped by each in turn.
  {
    doc::DocSorvek tercero = otro;
    // Drops one owner while two others still hold the chain. The block's end drops the second, and
    // otro, the last, has to take the whole chain apart when the test ends.
    hondo = doc::DocSorvek{};
    EXPECT_EQ(otro, tercero);
  }
  EXPECT_TRUE(hondo.nodos.empty());
}

// A copy shares the nested documents until one side writes to them: then
// only the level written to is copied, and the other side sees no change.
TEST(Doc, NestedDocumentsAreSharedUntilWritten) {
  // Takes the document by const reference, so that looking into a box cannot separate it from the
  // copies that share it.
  const auto caja = [](const doc::DocSorvek& d, std::uint64_t id) -> const doc::CajaDoc& {
    return d.nodos.at(id).cuerpo.como<doc::cuerpo::Subgrafo>()->doc;
  };
  doc::DocSorvek abajo;
  nombrado(abajo, "y", "2");
  doc::DocSorvek medio;
  medio.agregar(subgrafo(abajo));
  doc::DocSorvek d;
  d.agregar(subgrafo(medio));

  doc::DocSorvek copia = d;
  EXPECT_TRUE(caja(copia, 0).comparte(caja(d, 0)));
  // Writing to the middle level copies it alone: the level below stays shared.
  doc::DocSorvek& suyo = *d.nodos.at(0).cuerpo.como<doc::cuerpo::Subgrafo>()->doc;
  nombrado(suyo, "z", "3");
  EXPECT_FALSE(caja(copia, 0).comparte(caja(d, 0)));
  // The outer call reaches the bottom box inside each middle document: the two middles now differ,
  // but both still hold the same bottom.
  EXPECT_TRUE(caja(*caja(copia, 0), 0).comparte(caja(*caja(d, 0), 0)));
  EXPECT_EQ(caja(copia, 0)->nodos.size(), 1u);
  EXPECT_EQ(caja(d, 0)->nodos.size(), 2u);
  EXPECT_NE(copia, d);
  // Equal documents in boxes of their own compare equal too.
  doc::DocSorvek otra;
  otra.agregar(subgrafo(medio));
  // Each call to subgrafo makes a new box, so sharing comes from copying a node, not from equal
  // contents.
  EXPECT_FALSE(caja(otra, 0).comparte(caja(copia, 0)));
  EXPECT_EQ(otra, copia);
}
