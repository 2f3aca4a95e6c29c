/*
 * Exercises the operations that change a document: adding, naming, rewriting, connecting, cutting
 * and wiring by name. An edit that fails returns an error and leaves the document as it was, which
 * several tests check against a copy taken before. New cables go to the end of the list, so
 * expectations compare the whole list with its order. The last test mixes the edits at random and
 * checks that together they keep one cable per pin, no dangling ends and no loop without a delay.
 */
#include <gtest/gtest.h>

#include <set>

#include "ayuda.hpp"

using namespace prueba;
using Ids = std::vector<std::uint64_t>;
namespace e = doc::error_doc;

namespace {

// Keeps the order of the list, so an expectation on the result also fixes where each cable stands.
std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> cables(const doc::DocSorvek& d) {
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> r;
  for (const auto& c : d.aristas) r.emplace_back(c.de, c.a, c.pin);
  return r;
}

}  // namespace

TEST(Editar, IdsOnlyGrowAndPositionsAreKept) {
  doc::DocSorvek d;
  EXPECT_EQ(d.agregar(constante(1)), 0u);
  EXPECT_EQ(d.agregar(constante(1)), 1u);
  EXPECT_EQ(d.agregar(constante(1)), 2u);
  ASSERT_TRUE(d.cercenar(2));
  // Node 2 had the highest id and is gone, yet its id is not handed out again: an old id kept
  // elsewhere cannot come to mean a new node.
  EXPECT_EQ(d.agregar(constante(1)), 3u);
  auto p = d.agregar_en(constante(1), 10.5f, -3);
  EXPECT_EQ(d.nodos.at(p).x, 10.5f);
  EXPECT_EQ(d.nodos.at(p).y, -3.0f);
  // The text is stored with its spaces; trimming is done only for the label.
  EXPECT_EQ(d.nodos.at(d.expresion(" a ")).cuerpo, doc::Cuerpo{doc::cuerpo::Expresion{" a "}});
}

TEST(Editar, NamingAndRewriting) {
  doc::DocSorvek d;
  auto a = d.expresion("1");
  auto b = d.expresion("2");
  EXPECT_EQ(d.nombrar(9, "x").error(), doc::ErrorDoc{e::NodoInexistente{9}});
  ASSERT_TRUE(d.nombrar(a, "v"));
  ASSERT_TRUE(d.nombrar(b, "v"));  // namesakes are allowed
  EXPECT_EQ(d.reescribir(9, "1").error(), doc::ErrorDoc{e::NodoInexistente{9}});
}

TEST(Editar, ConnectChecksInOrder) {
  // Nodes: 0 → 1 → 2 chain through pins x, 3 a delay, 4 a bad text.
  struct Caso {
    const char* nombre;
    std::uint64_t de, a;
    const char* pin;
    std::optional<doc::ErrorDoc> error;
  };
  // Every row is one call on a fresh document that already has cables 0 → 1 and 1 → 2. Node 4
  // fails on its pin because text that does not parse has none. The cable 2 → 1 would close 1 → 2
  // → 1, even though pin y is free. Cables into the delay pass, also from itself, because its
  // input counts for the next step only.
  const std::vector<Caso> casos = {
      {"fuente ausente", 9, 1, "x", doc::ErrorDoc{e::NodoInexistente{9}}},
      {"destino ausente", 0, 9, "x", doc::ErrorDoc{e::NodoInexistente{9}}},
      {"pin ausente", 0, 1, "q", doc::ErrorDoc{e::PinInexistente{1, "q"}}},
      {"texto roto", 0, 4, "x", doc::ErrorDoc{e::PinInexistente{4, "x"}}},
      {"a sí mismo", 1, 1, "x", doc::ErrorDoc{e::Ciclo{1, 1}}},
      {"cierra lazo", 2, 1, "y", doc::ErrorDoc{e::Ciclo{2, 1}}},
      {"retardo propio", 3, 3, "entrada", std::nullopt},
      {"hacia retardo", 2, 3, "entrada", std::nullopt},
      {"nuevo", 0, 2, "y", std::nullopt},
  };
  for (const auto& c : casos) {
    doc::DocSorvek d;
    d.expresion("1");
    d.expresion("x + y");
    d.expresion("x + y");
    d.agregar(retardo(0));
    d.expresion("x + (");
    ASSERT_TRUE(d.conectar(0, 1, "x"));
    ASSERT_TRUE(d.conectar(1, 2, "x"));
    const doc::DocSorvek antes = d;
    auto r = d.conectar(c.de, c.a, c.pin);
    if (c.error) {
      ASSERT_FALSE(r) << c.nombre;
      EXPECT_EQ(r.error(), *c.error) << c.nombre;
      EXPECT_EQ(d, antes) << c.nombre;
    } else {
      EXPECT_TRUE(r) << c.nombre;
      EXPECT_EQ(d.aristas.back(), (doc::Arista{c.de, c.a, c.pin})) << c.nombre;
    }
  }
}

TEST(Editar, LoopThroughADelayIsAccepted) {
  doc::DocSorvek d;
  auto n1 = d.expresion("x");
  auto n2 = d.agregar(retardo(0));
  auto n3 = d.expresion("x");
  ASSERT_TRUE(d.conectar(n1, n2, "entrada"));
  ASSERT_TRUE(d.conectar(n2, n3, "x"));
  // Closes n1 → n2 → n3 → n1, which is allowed because n2 is a delay: its output in a step does
  // not depend on its input in that same step.
  EXPECT_TRUE(d.conectar(n3, n1, "x"));
}

TEST(Editar, ANewCableReplacesTheOldOneAtTheEnd) {
  doc::DocSorvek d;
  d.expresion("1");
  d.expresion("1");
  d.expresion("p + q");
  d.expresion("1");
  d.expresion("1");
  d.expresion("1");
  d.expresion("1");
  ASSERT_TRUE(d.conectar(4, 2, "p"));
  ASSERT_TRUE(d.conectar(5, 2, "q"));
  // Pin p is already fed by node 4. That cable is removed and the new one appended, so p moves
  // behind q instead of keeping its old place.
  ASSERT_TRUE(d.conectar(7 - 1, 2, "p"));
  EXPECT_EQ(cables(d), (decltype(cables(d)){{5, 2, "q"}, {6, 2, "p"}}));
  d.desconectar(2, "q");
  // A pin that does not exist is no error here; the list stays as it is.
  d.desconectar(2, "nada");
  EXPECT_EQ(cables(d), (decltype(cables(d)){{6, 2, "p"}}));
}

TEST(Editar, CutTakesEverythingDownstreamButStopsAtDelays) {
  doc::DocSorvek d;
  auto a = nombrado(d, "a", "1");
  auto b = nombrado(d, "b", "a");
  auto c = nombrado(d, "c", "b");
  auto r = d.agregar(retardo(0));
  auto tras = nombrado(d, "t", "r");
  (void)d.nombrar(r, "r");
  auto otro = d.expresion("5");
  EXPECT_TRUE(d.cablear_por_nombre().empty());
  // Connected by hand, since no node is named "entrada" and wiring by name makes only a → b, b → c
  // and r → t.
  ASSERT_TRUE(d.conectar(a, r, "entrada"));
  // The cut follows the cables from a to b and c and stops at r. The delay loses its input cable
  // but keeps its place, so t, which reads it, survives with its own cable.
  auto borrados = d.cercenar(a);
  ASSERT_TRUE(borrados);
  EXPECT_EQ(*borrados, (Ids{a, b, c}));
  EXPECT_EQ(d.nodos.size(), 3u);
  EXPECT_TRUE(d.nodos.count(r) && d.nodos.count(tras) && d.nodos.count(otro));
  EXPECT_EQ(cables(d), (decltype(cables(d)){{r, tras, "r"}}));
  const doc::DocSorvek antes = d;
  EXPECT_EQ(d.cercenar(99).error(), doc::ErrorDoc{e::NodoInexistente{99}});
  EXPECT_EQ(d, antes);
}

TEST(Editar, WiringByName) {
  {
    // The highest id among namesakes feeds the pin.
    doc::DocSorvek d;
    d.expresion("0");
    nombrado(d, "v", "1");
    d.expresion("0");
    d.expresion("0");
    nombrado(d, "v", "2");
    d.expresion("0");
    auto n = d.expresion("v + w");
    // No node is called w, so that pin stays free, and this is not reported as a failure.
    EXPECT_TRUE(d.cablear_por_nombre().empty());
    EXPECT_EQ(cables(d), (decltype(cables(d)){{4, n, "v"}}));
  }
  {
    // A node that names itself gets a loop failure, a delay does not.
    doc::DocSorvek d;
    auto x = nombrado(d, "x", "x + 1");
    auto r = d.agregar(retardo(0));
    (void)d.nombrar(r, "entrada");
    auto fallos = d.cablear_por_nombre();
    ASSERT_EQ(fallos.size(), 1u);
    EXPECT_EQ(fallos[0], (doc::FalloCable{x, "x", doc::ErrorDoc{e::Ciclo{x, x}}}));
    // The delay bears the name of its own pin and so feeds itself; the refused cable of x left
    // nothing in the list.
    EXPECT_EQ(cables(d), (decltype(cables(d)){{r, r, "entrada"}}));
  }
  {
    // A cabled pin is left alone; loops formed by earlier wiring count.
    doc::DocSorvek d;
    auto a = nombrado(d, "a", "b");
    auto b = nombrado(d, "b", "a");
    auto otro = nombrado(d, "a", "7");
    auto fallos = d.cablear_por_nombre();
    // Pin b of node a is wired from b first; then b's pin a maps to node 2.
    EXPECT_TRUE(fallos.empty());
    // Two nodes are named "a", and the later one, otro, feeds b. The chain is otro → b → a, with
    // no loop.
    EXPECT_EQ(cables(d), (decltype(cables(d)){{b, a, "b"}, {otro, b, "a"}}));
    (void)d.nombrar(otro, "zzz");
    (void)d.nombrar(a, "a");
    d.desconectar(b, "a");
    // With otro renamed, "a" means only the first node. Its pin b is still cabled from the first
    // pass, so a → b would now close a loop and is refused.
    fallos = d.cablear_por_nombre();
    ASSERT_EQ(fallos.size(), 1u);
    EXPECT_EQ(std::get<2>(fallos[0]), (doc::ErrorDoc{e::Ciclo{a, b}}));
  }
}

TEST(Editar, PruningCables) {
  doc::DocSorvek d;
  auto k = d.expresion("1");
  auto n = d.expresion("a + b");
  ASSERT_TRUE(d.conectar(k, n, "a"));
  ASSERT_TRUE(d.conectar(k, n, "b"));
  auto m = d.expresion("c");
  ASSERT_TRUE(d.conectar(k, m, "c"));
  ASSERT_TRUE(d.reescribir(n, "b * 2"));
  // Rewriting n drops the cable into a, which the new text no longer reads, and keeps the one into
  // b without any need to connect it again.
  EXPECT_EQ(cables(d), (decltype(cables(d)){{k, n, "b"}, {k, m, "c"}}));
  // Erasing from the map directly skips the cleanup that cercenar does and leaves cables whose
  // source is gone; podar_cables has to find them.
  d.nodos.erase(k);
  d.podar_cables();
  EXPECT_TRUE(d.aristas.empty());
}

TEST(Editar, RandomEditsKeepTheDocumentWhole) {
  // Any sequence of edits: a failed one changes nothing, and afterwards ids
  // match keys, the counter is past every id, each pin has at most one cable,
  // both ends of every cable exist, and an evaluation order exists.
  const char* textos[] = {"a + b", "a * 2", "b", "c + a", "1", "(", "x + y + z"};
  const char* nombres[] = {"a", "b", "c", "x"};
  const char* pines[] = {"a", "b", "c", "x", "y", "entrada", "q"};
  // A fixed seed, so a failing step number can be reached again by running the same build.
  std::uint64_t semilla = 12345;
  // A linear congruential generator modulo 2^64. The shift drops the low bits, which repeat with
  // short periods in such generators and would make small remainders predictable.
  auto azar = [&](std::uint64_t n) {
    semilla = semilla * 6364136223846793005ULL + 1442695040888963407ULL;
    return (semilla >> 33) % n;
  };
  doc::DocSorvek d;
  for (int paso = 0; paso < 500; ++paso) {
    const doc::DocSorvek antes = d;
    // Ids are drawn from 0 to siguiente + 1, so at least two of them name no node. Ids of deleted
    // nodes can come up as well.
    const std::uint64_t tope = d.siguiente + 2;
    bool fallo = false;
    switch (azar(7)) {
      case 0:
        d.expresion(textos[azar(7)]);
        break;
      case 1:
        d.agregar(azar(2) ? retardo(0) : perilla(1));
        break;
      case 2:
        fallo = !d.nombrar(azar(tope), nombres[azar(4)]);
        break;
      case 3:
        fallo = !d.conectar(azar(tope), azar(tope), pines[azar(7)]);
        break;
      case 4:
        // One cut can remove a long chain, so only about one in four of these draws makes one;
        // otherwise the document would stay small.
        if (azar(4) == 0) fallo = !d.cercenar(azar(tope));
        break;
      // Not counted as a failed edit: wiring may add some cables and refuse others, so the
      // document can change even when failures are returned.
      case 5:
        (void)d.cablear_por_nombre();
        break;
      default:
        fallo = !d.reescribir(azar(tope), textos[azar(7)]);
        break;
    }
    if (fallo) {
      ASSERT_EQ(d, antes) << paso;
    }
    std::set<std::pair<std::uint64_t, std::string>> vistos;
    for (const auto& [id, n] : d.nodos) {
      ASSERT_EQ(id, n.id);
      ASSERT_LT(id, d.siguiente);
    }
    for (const auto& c : d.aristas) {
      // The key is target and pin, without the source: a second cable into the same pin makes
      // emplace return false.
      ASSERT_TRUE(vistos.emplace(c.a, c.pin).second) << paso;
      ASSERT_TRUE(d.nodos.count(c.de) && d.nodos.count(c.a)) << paso;
    }
    // An order can exist only while every loop passes through a delay, so this catches any edit
    // that lets a plain loop in.
    ASSERT_TRUE(d.orden().has_value()) << paso;
  }
}
