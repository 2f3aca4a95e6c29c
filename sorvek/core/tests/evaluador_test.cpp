#include "sorvek/core/evaluador.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ayuda.hpp"
#include "sorvek/core/recablear.hpp"

using namespace prueba;
namespace og = sorvek::core::origen;

namespace {

// The oracle: the same edits followed by whole evaluations and whole steps.
struct Par {
  doc::DocSorvek d;
  ev::Estado e;        // kept by the evaluator
  ev::Estado oraculo;  // kept by whole passes
  ev::Evaluador evaluador;

  void empezar() {
    evaluador.evaluar_todo(e, d);
    oraculo.evaluar_todo(d);
  }
  std::size_t cambio(std::vector<std::uint64_t> nodos = {}) {
    oraculo.evaluar_todo(d);
    return evaluador.evaluar(e, d, ev::Cambios{std::move(nodos)});
  }
  // The same with every cable the edit moved named.
  std::size_t cambio_con(std::vector<std::uint64_t> nodos,
                         std::pair<std::vector<doc::Arista>, std::vector<doc::Arista>> cables) {
    oraculo.evaluar_todo(d);
    return evaluador.evaluar(e, d,
                             ev::Cambios{.nodos = std::move(nodos),
                                         .cables = ev::Cambios::Cables{std::move(cables.first),
                                                                       std::move(cables.second)}});
  }
  void paso() {
    oraculo.avanzar(d);
    evaluador.avanzar(e, d);
  }
};

// Node by node, so that a failure names the node; then the whole state
// (held delay values and the step count included).
void iguales(const Par& p, const std::string& donde) {
  for (const auto& [id, r] : p.oraculo.resultados) {
    const ev::Resultado* mio = p.e.valor(id);
    ASSERT_NE(mio, nullptr) << donde << " nodo " << id;
    EXPECT_EQ(texto(p.e, id), texto(p.oraculo, id)) << donde << " nodo " << id;
    EXPECT_TRUE(*mio == r) << donde << " nodo " << id;
    ASSERT_NE(p.e.origen(id), nullptr) << donde << " nodo " << id;
    EXPECT_TRUE(*p.e.origen(id) == *p.oraculo.origen(id)) << donde << " origen " << id;
  }
  EXPECT_TRUE(p.e == p.oraculo) << donde;
}

TEST(Evaluador, ReescribirUnaConstanteQueNadieLeeEvaluaSoloEsa) {
  Par p;
  for (int i = 0; i < 50; ++i) p.d.agregar(constante(i));
  const auto a = nombrado(p.d, "a", "1");
  const auto b = nombrado(p.d, "b", "a + 1");
  const auto c = nombrado(p.d, "c", "b * 2");
  (void)p.d.cablear_por_nombre();
  p.empezar();

  p.d.nodos.at(5).cuerpo = constante(8);
  EXPECT_EQ(p.cambio({5}), 1u);
  EXPECT_EQ(p.evaluador.evaluados(), 1u);
  iguales(p, "constante");

  // A rewrite that leaves the value as it was stops there.
  p.d.nodos.at(a).cuerpo = doc::Cuerpo{doc::cuerpo::Expresion{"2 - 1"}};
  EXPECT_EQ(p.cambio({a}), 3u);
  EXPECT_EQ(p.evaluador.evaluados(), 1u);
  iguales(p, "igual");

  p.d.nodos.at(a).cuerpo = constante(4);
  EXPECT_EQ(p.cambio({a}), 3u);
  EXPECT_EQ(p.evaluador.evaluados(), 3u);
  EXPECT_EQ(texto(p.e, c), "10");
  EXPECT_EQ(texto(p.e, b), "5");
  iguales(p, "cono");
}

// Provenances derived from no input are held by no entry: a node that
// comes to read nothing or stops doing so, by an edit followed or by a whole
// pass over a state left by either, gives the provenance a whole evaluation
// gives, and the state keeps an entry for exactly its other nodes.
TEST(Evaluador, UnOrigenSinEntradasNoOcupaEntrada) {
  const og::Origen fechado = og::variante::Fechado{"INDEC", *og::Fecha::nueva(2024, 1, 2)};
  struct Paso {
    const char* nombre;
    std::function<void(doc::DocSorvek&, std::uint64_t a, std::uint64_t b)> editar;
  };
  const std::vector<Paso> pasos = {
      {"constante a expresión",
       [](auto& d, auto a, auto) {
         d.nodos.at(a).cuerpo = doc::Cuerpo{doc::cuerpo::Expresion{"2 + 1"}};
       }},
      {"expresión a constante", [](auto& d, auto a, auto) { d.nodos.at(a).cuerpo = constante(3); }},
      {"declarado", [&](auto& d, auto, auto b) { d.nodos.at(b).origen = fechado; }},
      {"declarado tecleado",
       [](auto& d, auto, auto b) { d.nodos.at(b).origen = og::Origen{og::variante::Tecleado{}}; }},
      {"sin declarar", [](auto& d, auto, auto b) { d.nodos.at(b).origen = std::nullopt; }},
      {"perilla", [](auto& d, auto a, auto) { d.nodos.at(a).cuerpo = perilla(2); }},
      {"retardo", [](auto& d, auto a, auto) { d.nodos.at(a).cuerpo = retardo(1); }},
      {"constante otra vez", [](auto& d, auto a, auto) { d.nodos.at(a).cuerpo = constante(5); }},
      {"deja de leer",
       [](auto& d, auto, auto b) {
         d.nodos.at(b).cuerpo = doc::Cuerpo{doc::cuerpo::Expresion{"4"}};
         d.podar_cables();
       }},
      {"lee otra vez",
       [](auto& d, auto, auto b) {
         d.nodos.at(b).cuerpo = doc::Cuerpo{doc::cuerpo::Expresion{"a + 1"}};
         (void)d.cablear_por_nombre();
       }},
  };
  for (bool por_recalcular : {false, true}) {
    Par p;
    for (int i = 0; i < 20; ++i) {
      if (i % 3 == 2) {
        (void)p.d.expresion(std::to_string(i));
      } else {
        p.d.agregar(i % 3 == 0 ? constante(i) : perilla(i));
      }
    }
    const auto a = p.d.agregar(constante(1));
    const auto b = nombrado(p.d, "b", "a + 1");
    (void)p.d.nombrar(a, "a");
    const auto c = nombrado(p.d, "c", "b * 2");
    (void)p.d.cablear_por_nombre();
    p.empezar();
    for (const Paso& paso : pasos) {
      const std::string donde = std::string(paso.nombre) + (por_recalcular ? " (recalcular)" : "");
      paso.editar(p.d, a, b);
      if (por_recalcular) {
        p.oraculo.evaluar_todo(p.d);
        (void)p.e.recalcular(p.d, {a, b});
      } else {
        (void)p.cambio({a, b});
      }
      iguales(p, donde);
      std::size_t otros = 0;
      for (const auto& [id, nodo] : p.d.nodos) {
        ASSERT_NE(p.e.origen(id), nullptr) << donde << " nodo " << id;
        if (!(*p.e.origen(id) == og::Origen{og::variante::Derivado{}})) ++otros;
      }
      EXPECT_EQ(p.e.origenes.size(), otros) << donde;
      for (const auto& [id, o] : p.e.origenes)
        EXPECT_FALSE(o == og::Origen{og::variante::Derivado{}}) << donde << " " << id;
      // A whole pass over the state left by the edit keeps it.
      ev::Estado otra = p.e;
      otra.evaluar_todo(p.d);
      EXPECT_TRUE(otra == p.oraculo) << donde;
      EXPECT_EQ(p.e.origen(c)->v.index(), p.oraculo.origen(c)->v.index()) << donde;
    }
    EXPECT_EQ(p.e.origen(999), nullptr);
    EXPECT_EQ(p.e.origen_efectivo(999), std::nullopt);
  }
}

// A node whose name others were reading and failing on: wiring cables them
// to it, and they are evaluated again without being named.
TEST(Evaluador, UnNombreNuevoAlcanzaALosQueLoEsperaban) {
  Par p;
  const auto u = nombrado(p.d, "u", "falta + 1");
  const auto v = nombrado(p.d, "v", "u * falta");
  (void)p.d.cablear_por_nombre();
  p.empezar();
  EXPECT_EQ(texto(p.e, u), "falta conectar \"falta\"");
  nombrado(p.d, "falta", "3");
  (void)p.d.cablear_por_nombre();
  p.cambio();
  EXPECT_EQ(texto(p.e, u), "4");
  EXPECT_EQ(texto(p.e, v), "12");
  iguales(p, "nombre nuevo");
}

// A subgraph node is evaluated again when a node feeding one of its pins
// comes out otherwise, or when its inside is written; not otherwise.
TEST(Evaluador, UnSubgrafoSigueASusEntradasYASuInterior) {
  Par p;
  const auto x = nombrado(p.d, "x", "2");
  doc::DocSorvek dentro;
  nombrado(dentro, "y", "x * 10");
  const auto sub = p.d.agregar(subgrafo(dentro));
  const auto lee = nombrado(p.d, "lee", "doble + 1");
  (void)p.d.nombrar(sub, "doble");
  const auto aparte = nombrado(p.d, "aparte", "7");
  (void)p.d.cablear_por_nombre();
  p.empezar();
  EXPECT_EQ(texto(p.e, lee), "21");

  p.d.nodos.at(x).cuerpo = constante(3);
  EXPECT_EQ(p.cambio({x}), 3u);
  EXPECT_EQ(texto(p.e, lee), "31");
  iguales(p, "entrada");

  doc::DocSorvek otro;
  nombrado(otro, "y", "x * 100");
  p.d.nodos.at(sub).cuerpo = subgrafo(otro);
  p.d.podar_cables();
  (void)p.d.cablear_por_nombre();
  EXPECT_EQ(p.cambio({sub}), 2u);
  EXPECT_EQ(texto(p.e, lee), "301");
  iguales(p, "interior");

  p.d.nodos.at(aparte).cuerpo = constante(8);
  p.cambio({aparte});
  EXPECT_EQ(p.evaluador.evaluados(), 1u);
  iguales(p, "aparte");
}

// A document put back in place of another, as an undo puts it back: what
// differs between the two is evaluated again, down to a value that reads
// the same but is held otherwise (1.50 for 1.5).
TEST(Evaluador, UnDocumentoPuestoEnLugarDeOtro) {
  Par p;
  const auto k = p.d.agregar(perilla(5));
  (void)p.d.nombrar(k, "k");
  const auto c = p.d.agregar(constante(2));
  (void)p.d.nombrar(c, "c");
  const auto r = p.d.agregar(retardo(1));
  (void)p.d.nombrar(r, "r");
  const auto s = nombrado(p.d, "s", "k + c + r");
  const auto t = nombrado(p.d, "t", "s * 2");
  for (int i = 0; i < 20; ++i) p.d.agregar(constante(i));
  (void)p.d.cablear_por_nombre();
  p.empezar();
  const auto decimal = [](const char* texto) {
    return doc::Cuerpo{doc::cuerpo::Constante{
        ex::Valor::numero(ex::Magnitud::exacto(platform::Decimal::parse(texto).value()))}};
  };
  const std::vector<std::pair<std::string, std::function<void(doc::DocSorvek&)>>> ediciones = {
      {"perilla", [&](doc::DocSorvek& d) { d.nodos.at(k).cuerpo = perilla(7); }},
      {"constante", [&](doc::DocSorvek& d) { d.nodos.at(c).cuerpo = constante(3); }},
      {"mismo numero", [&](doc::DocSorvek& d) { d.nodos.at(c).cuerpo = decimal("2.00"); }},
      {"retardo", [&](doc::DocSorvek& d) { d.nodos.at(r).cuerpo = retardo(4); }},
      {"texto",
       [&](doc::DocSorvek& d) {
         d.nodos.at(t).cuerpo = doc::Cuerpo{doc::cuerpo::Expresion{"s * 3"}};
       }},
      {"corte", [&](doc::DocSorvek& d) { (void)d.cercenar(s); }},
  };
  for (const auto& [que, editar] : ediciones) {
    const doc::DocSorvek antes = p.d;
    editar(p.d);
    p.cambio(ev::cambios_entre(antes, p.d).nodos);
    iguales(p, que);
    const doc::DocSorvek despues = p.d;
    p.d = antes;
    p.cambio(ev::cambios_entre(despues, p.d).nodos);
    iguales(p, que + " deshecho");
    EXPECT_LT(p.evaluador.evaluados(), 6u) << que;
  }
}

// A node added and taken back in place hands its id out again: named as a
// new node, it is followed without a whole pass, the same id added again
// too; unnamed, ids that went back take the whole pass.
TEST(Evaluador, UnNodoNuevoDeshechoDevuelveSuId) {
  Par p;
  for (int i = 0; i < 30; ++i) p.d.agregar(constante(i));
  const auto a = nombrado(p.d, "a", "1");
  (void)nombrado(p.d, "b", "a + 1");
  (void)p.d.cablear_por_nombre();
  p.empezar();
  const auto poner_z = [&] {
    const auto z = nombrado(p.d, "z", "a * 3");
    (void)p.d.cablear_por_nombre();
    return z;
  };
  const auto quitar = [&](std::uint64_t z) {
    p.d.nodos.erase(z);
    (void)p.d.aristas.quitar_si([&](const doc::Arista& x) { return x.a == z || x.de == z; });
    p.d.siguiente = z;
  };
  const auto seguido = [&](std::vector<std::uint64_t> nodos) {
    p.oraculo.evaluar_todo(p.d);
    return p.evaluador.evaluar(p.e, p.d,
                               ev::Cambios{.nodos = std::move(nodos), .nuevos_nombrados = true});
  };
  for (int vez = 0; vez < 2; ++vez) {
    const auto z = poner_z();
    seguido({z});
    iguales(p, "puesto");
    EXPECT_EQ(texto(p.e, z), "3");
    quitar(z);
    seguido({z});
    iguales(p, "quitado");
    EXPECT_LT(p.evaluador.evaluados(), 3u);
  }
  const auto z = poner_z();
  p.cambio({z});
  quitar(z);
  p.cambio({z});
  iguales(p, "sin nombrar");
  EXPECT_EQ(p.evaluador.evaluados(), p.d.nodos.size());
  p.d.nodos.at(a).cuerpo = constante(5);
  seguido({a});
  iguales(p, "despues");
}

// A step changes what every delay shows: its cone is evaluated, and a delay
// whose held value stays as it was stops there.
TEST(Evaluador, UnPasoEvaluaLoQueLeeALosRetardos) {
  Par p;
  const auto suma = nombrado(p.d, "suma", "acum + 1");
  const auto acum = p.d.agregar(retardo(0));
  (void)p.d.nombrar(acum, "acum");
  const auto quieto = p.d.agregar(retardo(7));
  const auto lee = nombrado(p.d, "lee", "quieto * 2");
  (void)p.d.nombrar(quieto, "quieto");
  for (int i = 0; i < 20; ++i) p.d.agregar(constante(i));
  (void)p.d.cablear_por_nombre();
  ASSERT_TRUE(p.d.conectar(suma, acum, "entrada"));
  p.empezar();
  for (int i = 0; i < 3; ++i) {
    p.paso();
    iguales(p, "paso " + std::to_string(i));
  }
  EXPECT_EQ(texto(p.e, suma), "4");
  EXPECT_EQ(texto(p.e, lee), "14");
  EXPECT_EQ(p.evaluador.evaluados(), 2u);  // acum and suma

  // A delay added and cabled since the last evaluation steps with the rest.
  const auto otro = p.d.agregar(retardo(0));
  ASSERT_TRUE(p.d.conectar(suma, otro, "entrada"));
  p.paso();
  EXPECT_EQ(texto(p.e, otro), "4");
  iguales(p, "retardo nuevo");
}

// A loop that no delay breaks, made by hand: then the whole document is
// evaluated, in ascending ids as a whole pass does, until it is gone.
TEST(Evaluador, UnBucleSinRetardoEvaluaTodo) {
  Par p;
  const auto x = nombrado(p.d, "x", "y + 1");
  const auto y = nombrado(p.d, "y", "2");
  (void)p.d.cablear_por_nombre();
  p.empezar();
  p.d.nodos.at(y).cuerpo = doc::Cuerpo{doc::cuerpo::Expresion{"x * 2"}};
  p.d.aristas.push_back({x, y, "x"});
  EXPECT_EQ(p.cambio({y}), p.d.nodos.size());
  iguales(p, "bucle");
  p.d.nodos.at(y).cuerpo = constante(5);
  p.d.podar_cables();
  p.cambio({y});
  EXPECT_EQ(texto(p.e, x), "6");
  iguales(p, "sin bucle");
}

// Random documents and random edits, each followed by the evaluator and
// compared with whole passes node by node: expressions over names,
// constants, knobs, delays, subgraphs, errors (division by zero, a wrong
// dimension, text that does not read, a missing input), unit definitions,
// cuts, hand-made cables and steps.
class Azar {
 public:
  explicit Azar(std::uint32_t semilla) : g_(semilla) {}
  // Names `nombres` in place of the short ones; with `listas`, edits that
  // also put back an equal list of cables that is not the one seen, and
  // change a copy's cables while the evaluator's document shares them.
  Azar(std::uint32_t semilla, std::vector<const char*> nombres, bool listas)
      : g_(semilla), nombres_(std::move(nombres)), listas_(listas) {}

  std::size_t hasta(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(g_);
  }
  const char* nombre() { return nombres_[hasta(nombres_.size())]; }

  std::string expresion() {
    switch (hasta(9)) {
      case 0:
        return std::to_string(hasta(5));
      case 1:
        return std::string(nombre()) + " + " + nombre();
      case 2:
        return std::string(nombre()) + " * 2";
      case 3:
        return "1 / (" + std::string(nombre()) + " - " + std::to_string(hasta(3)) + ")";
      case 4:
        return std::string(nombre()) + " + 1 m";
      case 5:
        return std::to_string(hasta(4)) + " saco + " + nombre();
      case 6:
        return "(";
      case 7:
        return "bolsa * " + std::to_string(hasta(3));
      default:
        return std::string(nombre()) + " - " + nombre() + " * " + nombre();
    }
  }

  doc::Cuerpo cuerpo(bool con_retardo) {
    switch (hasta(con_retardo ? 7 : 6)) {
      case 0:
        return constante(static_cast<std::int64_t>(hasta(4)));
      case 1:
        return perilla(static_cast<std::int64_t>(hasta(50)));
      case 2: {
        // A subgraph reading the outside through its pins.
        doc::DocSorvek dentro;
        nombrado(dentro, "t", (std::string(nombre()) + " * 3").c_str());
        nombrado(dentro, "salida", (std::string("t + ") + nombre()).c_str());
        (void)dentro.cablear_por_nombre();
        return subgrafo(std::move(dentro));
      }
      case 6:
        return retardo(static_cast<std::int64_t>(hasta(3)));
      default:
        return doc::Cuerpo{doc::cuerpo::Expresion{expresion()}};
    }
  }

  // One random edit of `p`, followed by the evaluator; what it did.
  std::string editar(Par& p) {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, n] : p.d.nodos) ids.push_back(id);
    const auto alguno = [&] { return ids[hasta(ids.size())]; };
    const std::size_t que = ids.empty() ? 0 : hasta(listas_ ? 13 : 11);
    // Now and then the document as it stands is kept, to be put back later
    // as an undo puts it back.
    if (hasta(4) == 0) viejo_ = p.d;
    switch (que) {
      case 10: {
        const ev::Cambios c = ev::cambios_entre(p.d, viejo_);
        p.d = viejo_;
        p.cambio(c.nodos);
        return "deshacer";
      }
      case 11: {
        // The same cables in a list of their own: compared, not taken as
        // the list seen.
        p.d.aristas = doc::ListaAristas(std::vector<doc::Arista>(p.d.aristas.vec()));
        p.cambio();
        return "otra lista";
      }
      case 12: {
        // A copy's cables changed while both share them: the document
        // followed keeps its own.
        doc::DocSorvek copia = p.d;
        const auto a = alguno();
        const auto pines = copia.pines_de(a);
        if (!pines.empty()) (void)copia.conectar(alguno(), a, pines.front());
        copia.desconectar(alguno(), nombre());
        p.cambio();
        return "copia cambiada";
      }
      case 0: {
        const auto id = p.d.agregar(cuerpo(true));
        (void)p.d.nombrar(id, nombre());
        (void)p.d.cablear_por_nombre();
        p.cambio();
        return "nuevo " + std::to_string(id);
      }
      case 1:
      case 2: {
        const auto id = alguno();
        p.d.nodos.at(id).cuerpo = cuerpo(true);
        p.d.podar_cables();
        (void)p.d.cablear_por_nombre();
        p.cambio({id});
        return "reescribir " + std::to_string(id);
      }
      case 3: {
        // A knob moved, or a constant's value changed in place.
        const auto id = alguno();
        auto& c = p.d.nodos.at(id).cuerpo;
        if (auto* k = c.como<doc::cuerpo::Deslizador>()) {
          k->valor = num(static_cast<std::int64_t>(hasta(100)));
        } else if (auto* k2 = c.como<doc::cuerpo::Constante>()) {
          k2->valor = num(static_cast<std::int64_t>(hasta(3)));
        }
        // Named as moving no cable, or not.
        if (hasta(2) == 0) {
          p.cambio_con({id}, {});
        } else {
          p.cambio({id});
        }
        return "perilla " + std::to_string(id);
      }
      case 4: {
        p.paso();
        return "paso";
      }
      case 5: {
        const auto id = alguno();
        if (hasta(2) == 0) {
          // Cut along the cables, its cables named.
          std::vector<doc::Nodo> fuera;
          doc::CablesCambiados hecho;
          auto cortados = doc::cercenar(p.d, id, fuera, hecho);
          p.cambio_con(cortados ? *cortados : std::vector<std::uint64_t>{},
                       hecho.movidos(p.d.aristas, true));
          return "cortar nombrando " + std::to_string(id);
        }
        auto cortados = p.d.cercenar(id);
        p.cambio(cortados ? *cortados : std::vector<std::uint64_t>{});
        return "cortar " + std::to_string(id);
      }
      case 6: {
        // A unit (re)defined: what reads it, and what it makes read
        // otherwise, is the evaluator's to find.
        const char* defs[][2] = {{"saco", "50 kg"}, {"saco", "2 m"},  {"bolsa", "2 saco"},
                                 {"alfa", "3 s"},   {"saco", "7 kg"}, {"bolsa", "3 m"}};
        const auto& def = defs[hasta(std::size(defs))];
        (void)p.d.definir_unidad(def[0], def[1]);
        p.cambio();
        return std::string("unidad ") + def[0] + " = " + def[1];
      }
      case 7: {
        // A cable made by the user, into a pin of any node (a delay's
        // included), or one taken away.
        const auto a = alguno();
        const auto pines = p.d.pines_de(a);
        if (!pines.empty()) {
          const auto& pin = pines[hasta(pines.size())];
          if (hasta(3) == 0) {
            p.d.desconectar(a, pin);
          } else if (hasta(2) == 0) {
            // Made with its record, its cables named, and now and then
            // taken back so.
            doc::CablesCambiados hecho;
            if (doc::conectar(p.d, alguno(), a, pin, hecho)) {
              p.cambio_con({}, hecho.movidos(p.d.aristas, true));
              if (hasta(2) == 0) {
                iguales(p, "cable nombrado");
                hecho.deshacer(p.d.aristas);
                p.cambio_con({}, hecho.movidos(p.d.aristas, false));
              }
              return "cable nombrado a " + std::to_string(a);
            }
          } else {
            (void)p.d.conectar(alguno(), a, pin);
          }
        }
        p.cambio();
        return "cable a " + std::to_string(a);
      }
      case 8: {
        // A declared provenance, which only the node itself shows.
        const auto id = alguno();
        p.d.nodos.at(id).origen =
            sorvek::core::origen::Origen{sorvek::core::origen::variante::Tecleado{}};
        p.cambio({id});
        return "origen " + std::to_string(id);
      }
      default: {
        // A loop no delay breaks, put in by hand now and then.
        const auto a = alguno();
        const auto de = alguno();
        const auto pines = p.d.pines_de(a);
        if (!pines.empty()) p.d.aristas.push_back({de, a, pines.front()});
        p.cambio();
        return "a mano " + std::to_string(de) + " -> " + std::to_string(a);
      }
    }
  }

 private:
  std::mt19937 g_;
  std::vector<const char*> nombres_{"alfa", "beta", "gama", "delta", "eps"};
  bool listas_ = false;
  doc::DocSorvek viejo_;
};

void al_azar(const std::function<Azar(std::uint32_t)>& hacer) {
  for (std::uint32_t semilla = 1; semilla <= 25; ++semilla) {
    Azar azar = hacer(semilla);
    Par p;
    for (std::size_t i = 0, n = 3 + azar.hasta(10); i < n; ++i) {
      const auto id = p.d.agregar(azar.cuerpo(false));
      (void)p.d.nombrar(id, azar.nombre());
    }
    // Nodes nothing reads, so that most cones stay a small part of the
    // document and are evaluated as cones, not as whole passes.
    for (int i = 0; i < 16; ++i) p.d.agregar(constante(i));
    (void)p.d.cablear_por_nombre();
    p.empezar();
    iguales(p, "inicio");
    std::string hecho;
    for (int k = 0; k < 40; ++k) {
      hecho += " · " + azar.editar(p);
      iguales(p, "semilla " + std::to_string(semilla) + ":" + hecho);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST(Evaluador, DaLoQueDaUnaPasadaEnteraTrasEdicionesAlAzar) {
  al_azar([](std::uint32_t semilla) { return Azar(semilla); });
}

// Pin names held inside a cable and apart from it (more than seven bytes),
// and lists of cables shared, put back and copied.
TEST(Evaluador, DaLoQueDaUnaPasadaEnteraConPinesLargosYListasCompartidas) {
  al_azar([](std::uint32_t semilla) {
    return Azar(semilla, {"alfa", "presion", "caudales", "temperatura_media_del_dia"}, true);
  });
}

}  // namespace
