#include "sorvek/core/eval.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include "ayuda.hpp"

using namespace prueba;
using Ids = std::vector<std::uint64_t>;
namespace en_ = ev::error_nodo;

TEST(Estado, NewStateAndErrorTexts) {
  ev::Estado e;
  EXPECT_EQ(e.pasos, 0u);
  EXPECT_EQ(e.valor(0), nullptr);
  EXPECT_EQ(e.origen(0), nullptr);
  EXPECT_TRUE(e.culpables().empty());
  struct Caso {
    ev::ErrorNodo error;
    std::string texto;
  };
  const std::vector<Caso> casos = {
      {en_::PinSinCable{"b"}, "falta conectar \"b\""},
      {en_::PinSinCable{"a\tb"}, "falta conectar \"a\\tb\""},
      {en_::AguasArriba{7}, "espera al nodo 7"},
      {en_::Subgrafo{"m"}, "subgrafo: m"},
      {en_::Expresion{ex::ErrorSorvek{ex::error::DivisionPorCero{}}},
       ex::ErrorSorvek{ex::error::DivisionPorCero{}}.texto()},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(c.error.texto(), c.texto);
    ev::ErrorNodo copia = c.error;
    EXPECT_EQ(copia, c.error);
  }
}

TEST(Evaluar, WholeDocumentInDependencyOrder) {
  doc::DocSorvek d;
  auto n = d.expresion("masa * 2");  // id 0 reads a later node
  auto m = nombrado(d, "masa", "3 kg");
  EXPECT_TRUE(d.cablear_por_nombre().empty());
  auto falta = d.expresion("a + b");
  ASSERT_TRUE(d.conectar(m, falta, "a"));
  auto roto = nombrado(d, "roto", "1 / 0");
  auto espera = d.expresion("roto + 1");
  (void)d.cablear_por_nombre();
  auto sin_texto = d.expresion("(");
  ev::Estado e;
  e.evaluar_todo(d);
  EXPECT_EQ(texto(e, n), "6 kg");
  EXPECT_EQ(texto(e, m), "3 kg");
  EXPECT_EQ(texto(e, falta), "falta conectar \"b\"");
  EXPECT_EQ(texto(e, espera), "espera al nodo " + std::to_string(roto));
  EXPECT_EQ(e.culpables(), (Ids{roto, sin_texto}));
  EXPECT_EQ(e.resultados.size(), d.nodos.size());
  for (const auto& [id, nodo] : d.nodos) EXPECT_NE(e.origen(id), nullptr) << id;

  ev::Estado vacio;
  vacio.evaluar_todo(doc::DocSorvek{});
  EXPECT_TRUE(vacio.resultados.empty() && vacio.origenes.empty());
  auto [r, o] = e.evaluar_nodo(d, 99);
  EXPECT_EQ(r.error(), ev::ErrorNodo{en_::AguasArriba{99}});
  EXPECT_EQ(o, sorvek::core::origen::Origen{sorvek::core::origen::variante::Tecleado{}});
}

TEST(Evaluar, LoopWithoutDelayEvaluatesEachNodeOnce) {
  doc::DocSorvek d;
  auto a = d.expresion("x + 1");
  auto b = d.expresion("x + 1");
  d.aristas.push_back({b, a, "x"});
  d.aristas.push_back({a, b, "x"});
  ev::Estado e;
  e.evaluar_todo(d);
  EXPECT_EQ(texto(e, a), "espera al nodo 1");
  EXPECT_EQ(texto(e, b), "espera al nodo 0");
}

TEST(Evaluar, DelaysAndTimeSteps) {
  doc::DocSorvek d;
  auto r = d.agregar(retardo(0));
  auto n = d.expresion("d + 1");
  ASSERT_TRUE(d.conectar(r, n, "d"));
  ASSERT_TRUE(d.conectar(n, r, "entrada"));
  // A chain of two delays fed by a knob, and a delay with no input.
  auto k = d.agregar(perilla(5));
  auto r1 = d.agregar(retardo(-1));
  auto r2 = d.agregar(retardo(-2));
  ASSERT_TRUE(d.conectar(k, r1, "entrada"));
  ASSERT_TRUE(d.conectar(r1, r2, "entrada"));
  auto solo = d.agregar(retardo(9));
  ev::Estado e;
  e.evaluar_todo(d);
  struct Paso {
    const char* r;
    const char* n;
    const char* r1;
    const char* r2;
  };
  const std::vector<Paso> pasos = {
      {"0", "1", "-1", "-2"}, {"1", "2", "5", "-1"}, {"2", "3", "5", "5"}, {"3", "4", "5", "5"}};
  for (std::size_t i = 0; i < pasos.size(); ++i) {
    if (i > 0) e.avanzar(d);
    EXPECT_EQ(e.pasos, i);
    EXPECT_EQ(texto(e, r), pasos[i].r) << i;
    EXPECT_EQ(texto(e, n), pasos[i].n) << i;
    EXPECT_EQ(texto(e, r1), pasos[i].r1) << i;
    EXPECT_EQ(texto(e, r2), pasos[i].r2) << i;
    EXPECT_EQ(texto(e, solo), "9") << i;
  }
  // The memory of a deleted delay stays.
  ASSERT_TRUE(d.cercenar(r1));
  e.avanzar(d);
  EXPECT_TRUE(e.retenidos.count(r1));
}

TEST(Evaluar, KnobRecomputesOnlyItsSchedule) {
  doc::DocSorvek d;
  auto k = d.agregar(perilla(2));
  (void)d.nombrar(k, "k");
  auto doble = nombrado(d, "doble", "k * 2");
  auto r = d.agregar(retardo(0));
  auto tras = d.expresion("entrada + 100");
  auto aparte = d.expresion("1 + 1");
  (void)d.cablear_por_nombre();
  ASSERT_TRUE(d.conectar(doble, r, "entrada"));
  ASSERT_TRUE(d.conectar(r, tras, "entrada"));
  ev::Estado e;
  e.evaluar_todo(d);
  e.resultados.insert_or_assign(aparte, num(-7));  // marks what must stay
  e.resultados.insert_or_assign(tras, num(-8));
  d.nodos.at(k).cuerpo.como<doc::cuerpo::Deslizador>()->valor = num(10);
  e.recalcular(d, {k});
  EXPECT_EQ(texto(e, doble), "20");
  EXPECT_EQ(texto(e, aparte), "-7");
  EXPECT_EQ(texto(e, tras), "-8");
  EXPECT_EQ(texto(e, r), "0");
}

// No node shows an infinity or a NaN: a result too large fails with the
// overflow error, and what is computed from it waits on that node; a value
// held by the document that is no finite number (only a record made
// elsewhere holds one) shows as that error too.
TEST(Evaluar, NoNodeShowsAnInfinityOrANaN) {
  doc::DocSorvek d;
  const auto grande = nombrado(d, "grande", "10^10^10");
  const auto resta = nombrado(d, "resta", "grande - grande");
  const auto cero = nombrado(d, "cero", "grande * 0");
  const auto e1 = nombrado(d, "e1", "exp(1000)");
  const auto suma = nombrado(d, "suma", "1e308 + 1e308");
  const auto prod = nombrado(d, "prod", "1e300 * 1e300 m");
  const auto inf = d.agregar(
      doc::Cuerpo{doc::cuerpo::Constante{ex::Valor::numero(ex::Magnitud::flotante(HUGE_VAL))}});
  const auto nan = d.agregar(doc::Cuerpo{doc::cuerpo::Constante{
      ex::Valor::numero(ex::Magnitud::flotante(std::numeric_limits<double>::quiet_NaN()))}});
  (void)d.cablear_por_nombre();
  ev::Estado e;
  e.evaluar_todo(d);
  const std::string no_cabe = "el resultado no cabe en la representación";
  for (auto id : {grande, e1, suma, prod, inf, nan}) EXPECT_EQ(texto(e, id), no_cabe) << id;
  for (auto id : {resta, cero})
    EXPECT_EQ(texto(e, id), "espera al nodo " + std::to_string(grande)) << id;
}

// A knob's schedule gives the state that evaluating the same schedule node by
// node, entries looked up and written by id, gives: on random documents with
// errors, delays, loops, cables from ids that are no node, declared
// provenance, a state that lacks entries or holds others, and changed ids
// that are no node.
TEST(Evaluar, ScheduleMatchesNodeByNodeOnRandomDocuments) {
  const char* textos[] = {"a + 1", "a * b", "a / b", "a - b + c", "1 / (a - a)", "a + a", "7"};
  std::mt19937 rng(11);
  for (int ronda = 0; ronda < 200; ++ronda) {
    doc::DocSorvek d;
    const std::size_t n = 1 + rng() % 30;
    for (std::size_t i = 0; i < n; ++i) {
      const auto que = rng() % 10;
      if (que == 0) {
        d.agregar(perilla(static_cast<std::int64_t>(rng() % 50)));
      } else if (que == 1) {
        d.agregar(retardo(3));
      } else if (que == 2) {
        d.agregar(constante(static_cast<std::int64_t>(rng() % 9)));
      } else {
        d.expresion(textos[rng() % std::size(textos)]);
      }
      if (rng() % 8 == 0)
        d.nodos.at(i).origen =
            sorvek::core::origen::Origen{sorvek::core::origen::variante::Documento{{}, "r"}};
    }
    const auto al_azar = [&] { return static_cast<std::uint64_t>(rng() % n); };
    const char* pines[] = {"a", "b", "c", "entrada"};
    for (std::size_t c = 0, m = rng() % (2 * n + 1); c < m; ++c) {
      std::uint64_t de = al_azar(), a = al_azar();
      if (de > a && rng() % 6 != 0) std::swap(de, a);
      if (rng() % 20 == 0) de = 500 + rng() % 3;  // no node
      d.aristas.push_back({de, a, pines[rng() % std::size(pines)]});
    }
    ev::Estado e;
    e.evaluar_todo(d);
    if (rng() % 5 == 0) e.avanzar(d);
    if (rng() % 6 == 0) e.resultados.erase(al_azar());
    if (rng() % 6 == 0) e.resultados.insert_or_assign(900, num(1));
    for (auto& [id, nodo] : d.nodos) {
      if (auto* k = nodo.cuerpo.como<doc::cuerpo::Deslizador>())
        k->valor = num(static_cast<std::int64_t>(rng() % 50));
    }
    Ids cambiados{al_azar()};
    if (rng() % 3 == 0) cambiados.push_back(al_azar());
    if (rng() % 10 == 0) cambiados.push_back(501);
    ev::Estado esperado = e;
    const Ids agenda = d.grafo().schedule_including(cambiados);
    for (std::uint64_t id : agenda) {
      auto [r, o] = esperado.evaluar_nodo(d, id);
      esperado.resultados.insert_or_assign(id, std::move(r));
      esperado.poner_origen(id, std::move(o));
    }
    EXPECT_EQ(d.agenda_desde(cambiados), agenda) << "ronda " << ronda;
    EXPECT_EQ(e.recalcular(d, cambiados), agenda.size()) << "ronda " << ronda;
    EXPECT_TRUE(e == esperado) << "ronda " << ronda;
  }
}

TEST(Evaluar, SubgraphsWithBoundPins) {
  doc::DocSorvek in;
  nombrado(in, "area", "ancho * alto");
  doc::DocSorvek d;
  auto w = nombrado(d, "ancho", "3 m");
  auto s = d.agregar(subgrafo(in));
  ev::Estado e;
  (void)d.conectar(w, s, "ancho");
  e.evaluar_todo(d);
  EXPECT_EQ(texto(e, s), "falta conectar \"alto\"");
  auto h = nombrado(d, "alto", "2 m");
  ASSERT_TRUE(d.conectar(h, s, "alto"));
  e.evaluar_todo(d);
  EXPECT_EQ(texto(e, s), "6 m^2");
  EXPECT_EQ(e.origenes.at(s),
            (sorvek::core::origen::Origen{sorvek::core::origen::variante::Derivado{{h, w}}}));

  // The bindings become named constants after the document's own nodes.
  auto estado = ev::evaluar_subgrafo_con(in, {{"alto", num(4)}, {"ancho", num(5)}});
  EXPECT_EQ(texto(estado, 0), "20");
  EXPECT_EQ(texto(estado, 1), "4");
  EXPECT_EQ(texto(estado, 2), "5");
  EXPECT_EQ(estado.pasos, 0u);
}

// A subgraph node shows the value its head has in a copy of its document
// with the pins' values added as named constants and wired by name (what
// `evaluar_subgrafo_con` evaluates), including where that wiring cables
// more than the bound pins and where a loop blocks the order.
TEST(Evaluar, SubgraphNodeAsItsBoundCopy) {
  struct Caso {
    const char* nombre;
    std::function<doc::DocSorvek()> interior;
    std::uint64_t cabeza;
  };
  const std::vector<Caso> casos = {
      {"pines atados",
       [] {
         doc::DocSorvek in;
         nombrado(in, "area", "k * j");
         return in;
       },
       0},
      {"un pin libre con el nombre de un nodo",
       [] {
         doc::DocSorvek in;
         auto a = nombrado(in, "a", "2");
         auto b = nombrado(in, "b", "a + k");
         auto c = in.expresion("b + a");
         in.aristas.push_back({a, c, "a"});
         in.aristas.push_back({b, c, "b"});
         return in;  // b's "a" is free: the copy cables it
       },
       2},
      {"un lazo sin retardo",
       [] {
         doc::DocSorvek in;
         auto x = nombrado(in, "x", "y");
         auto y = nombrado(in, "y", "x");
         auto h = in.expresion("k + x");
         in.aristas.push_back({y, x, "y"});
         in.aristas.push_back({x, y, "x"});
         in.aristas.push_back({x, h, "x"});
         return in;
       },
       2},
      {"un subgrafo adentro",
       [] {
         doc::DocSorvek hondo;
         nombrado(hondo, "z", "k * 10 + j");
         doc::DocSorvek in;
         in.agregar(subgrafo(std::move(hondo)));
         return in;
       },
       0},
  };
  for (const auto& c : casos) {
    const doc::DocSorvek in = c.interior();
    ev::Ligaduras ligaduras;
    for (const std::string& p : in.pines_subgrafo())
      ligaduras.emplace_back(p, num(p == "j" ? 3 : 4));
    const ev::Estado copia = ev::evaluar_subgrafo_con(in, ligaduras);
    const ev::Resultado* r = copia.valor(c.cabeza);
    ASSERT_NE(r, nullptr) << c.nombre;
    const std::string esperado = *r ? ex::a_texto(r->value()) : "subgrafo: " + r->error().texto();
    doc::DocSorvek d;
    auto s = d.agregar(subgrafo(in));
    nombrado(d, "k", "4");
    nombrado(d, "j", "3");
    EXPECT_TRUE(d.cablear_por_nombre().empty()) << c.nombre;
    ev::Estado e;
    e.evaluar_todo(d);
    EXPECT_EQ(texto(e, s), esperado) << c.nombre;
    EXPECT_EQ(e.valor(s)->has_value(), r->has_value()) << c.nombre;
  }
  // The constants of the loop's copy are evaluated last, after the nodes
  // that read them.
  EXPECT_EQ(texto(ev::evaluar_subgrafo_con(casos[2].interior(), {{"k", num(4)}}), 2),
            "espera al nodo 3");
}

TEST(Evaluar, SubgraphErrors) {
  struct Caso {
    const char* nombre;
    std::function<doc::DocSorvek()> interior;
    const char* texto;
  };
  const std::vector<Caso> casos = {
      {"vacío", [] { return doc::DocSorvek{}; },
       "subgrafo: el subgrafo no tiene una salida (falta una cabeza)"},
      {"dos cabezas",
       [] {
         doc::DocSorvek in;
         in.expresion("1");
         in.expresion("2");
         return in;
       },
       "subgrafo: el subgrafo tiene varias salidas: 0, 1 — dejá una sola cabeza"},
      {"sin cabeza con pin libre",
       [] {
         doc::DocSorvek in;
         auto a = in.expresion("q + 1");
         in.aristas.push_back({a, a, "q"});
         return in;
       },
       "falta conectar \"q\""},
      {"cabeza rota",
       [] {
         doc::DocSorvek in;
         in.expresion("1 / 0");
         return in;
       },
       nullptr},
  };
  for (const auto& c : casos) {
    doc::DocSorvek d;
    auto s = d.agregar(subgrafo(c.interior()));
    ev::Estado e;
    e.evaluar_todo(d);
    if (c.texto != nullptr) {
      EXPECT_EQ(texto(e, s), c.texto) << c.nombre;
    } else {
      EXPECT_EQ(texto(e, s), "subgrafo: " + ex::ErrorSorvek{ex::error::DivisionPorCero{}}.texto());
      EXPECT_EQ(e.culpables(), (Ids{s}));
    }
  }
}

TEST(Evaluar, DeepNestingEndsWithAnError) {
  doc::DocSorvek hondo;
  hondo.expresion("1");
  for (std::size_t i = 0; i < ev::kSubgrafosAnidados + 5; ++i) {
    doc::DocSorvek fuera;
    fuera.agregar(subgrafo(std::move(hondo)));
    hondo = std::move(fuera);
  }
  ev::Estado e;
  e.evaluar_todo(hondo);
  const std::string t = texto(e, 0);
  EXPECT_NE(t.find("subgrafos anidados"), std::string::npos);
  EXPECT_EQ(t.rfind("subgrafo: ", 0), 0u);

  doc::DocSorvek bien;
  bien.expresion("1");
  for (int i = 0; i < 10; ++i) {
    doc::DocSorvek fuera;
    fuera.agregar(subgrafo(std::move(bien)));
    bien = std::move(fuera);
  }
  e.evaluar_todo(bien);
  EXPECT_EQ(texto(e, 0), "1");
}

TEST(Evaluar, LongChainEvaluates) {
  doc::DocSorvek d;
  auto prev = d.agregar(constante(0));
  for (int i = 0; i < 3000; ++i) {
    auto n = d.expresion("x + 1");
    d.aristas.push_back({prev, n, "x"});
    prev = n;
  }
  ev::Estado e;
  e.evaluar_todo(d);
  EXPECT_EQ(texto(e, prev), "3000");
  EXPECT_EQ(e.origen_efectivo(prev), (sorvek::core::origen::Origen{}));
}

// The canvas keeps one state and evaluates the whole document again after
// every edit: whatever the state held before, it ends as a new state would.
TEST(Evaluar, AReusedStateEndsAsANewOne) {
  doc::DocSorvek d;
  auto k = d.agregar(perilla(3));
  (void)d.nombrar(k, "k");
  auto a = nombrado(d, "a", "k * 2");
  auto b = nombrado(d, "b", "a + k");
  auto c = nombrado(d, "c", "b / 0");
  auto r = d.agregar(retardo(5));
  (void)d.nombrar(r, "r");
  nombrado(d, "s", "r + b");
  ASSERT_TRUE(d.conectar(b, r, "entrada"));
  ASSERT_TRUE(d.cablear_por_nombre().empty());

  ev::Estado e;
  const auto como_nuevo = [&](const char* paso) {
    e.evaluar_todo(d);
    ev::Estado nuevo;
    nuevo.pasos = e.pasos;
    nuevo.retenidos = e.retenidos;
    nuevo.evaluar_todo(d);
    EXPECT_EQ(e, nuevo) << paso;
  };
  como_nuevo("first pass");
  como_nuevo("same document again");
  e.avanzar(d);
  como_nuevo("after a step");
  ASSERT_TRUE(d.reescribir(a, "k + 10"));
  (void)d.cablear_por_nombre();
  como_nuevo("a text rewritten");
  ASSERT_TRUE(d.reescribir(b, "7"));
  como_nuevo("an input cut");
  ASSERT_TRUE(d.reescribir(c, "zz"));
  como_nuevo("a pin without a cable");
  ASSERT_TRUE(d.cercenar(a));
  como_nuevo("a node deleted");
  nombrado(d, "t", "s * 2");
  (void)d.cablear_por_nombre();
  como_nuevo("a node added");
  EXPECT_EQ(texto(e, d.nodos.rbegin()->first), "32");
}

// A node fed by many cables finds its pins by halving: the same sources as
// with a few, the first cable into a pin deciding when two feed it, in any
// order of the cables and of the pins' names.
TEST(Evaluar, ManyInputsFindTheirCables) {
  for (const int n : {3, 8, 9, 40, 600}) {
    doc::DocSorvek d;
    std::string texto_suma;
    std::vector<std::uint64_t> fuentes;
    for (int i = 0; i < n; ++i) {
      fuentes.push_back(d.agregar(constante(i)));
      // Names whose order as text is not their order in the expression.
      texto_suma += (i == 0 ? "" : " + ") + std::string(1, static_cast<char>('z' - i % 26)) +
                    std::to_string(n - i);
    }
    const auto suma = d.expresion(texto_suma);
    // Cables into every pin, the last pin's twice (the first one counts), in
    // an order of their own.
    const std::vector<std::string> pines = d.pines_de(suma);
    ASSERT_EQ(pines.size(), static_cast<std::size_t>(n));
    for (int i = n; i-- > 0;) {
      d.aristas.push_back(
          {fuentes[static_cast<std::size_t>(i)], suma, pines[static_cast<std::size_t>(i)]});
      if (i == n - 1) d.aristas.push_back({fuentes[0], suma, pines.back()});
    }
    ev::Estado e;
    e.evaluar_todo(d);
    EXPECT_EQ(texto(e, suma), std::to_string(n * (n - 1) / 2)) << n;
    // The same through a pass that looks the cables up node by node.
    EXPECT_EQ(e.evaluar_nodo(d, suma).first, *e.valor(suma)) << n;
    d.aristas.pop_back();
    d.aristas.pop_back();
    e.evaluar_todo(d);
    EXPECT_EQ(texto(e, suma), "falta conectar \"" + pines[0] + "\"") << n;
    // In pin order, as the pins are asked, with a second pin fed twice: the
    // first of its cables counts, however the lookups run.
    d.aristas.clear();
    for (std::size_t i = 0; i < pines.size(); ++i) {
      if (i == 1) d.aristas.push_back({fuentes[0], suma, pines[1]});
      d.aristas.push_back({fuentes[i], suma, pines[i]});
    }
    e.evaluar_todo(d);
    EXPECT_EQ(texto(e, suma), std::to_string(n * (n - 1) / 2 - 1)) << n;
    EXPECT_EQ(e.evaluar_nodo(d, suma).first, *e.valor(suma)) << n;
  }
}
