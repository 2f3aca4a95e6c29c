// The reading kept with each expression node, and the wiring and order built
// on it, against the plain ways of getting the same answers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ayuda.hpp"
#include "sorvek/core/lectura_p.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"

using namespace prueba;

namespace {

// A copy whose expressions carry no kept reading, so every pass reads them.
doc::DocSorvek sin_lecturas(doc::DocSorvek d) {
  for (auto& [id, n] : d.nodos) {
    if (auto* e = n.cuerpo.como<doc::cuerpo::Expresion>()) e->olvidar_lectura();
  }
  return d;
}

// Wiring by name one cable at a time through `conectar`, the checked way.
std::vector<doc::FalloCable> cablear_uno_a_uno(doc::DocSorvek& d) {
  std::vector<doc::FalloCable> fallos;
  std::vector<std::uint64_t> ids;
  for (const auto& [id, n] : d.nodos) ids.push_back(id);
  for (std::uint64_t id : ids) {
    for (const std::string& p : d.pines_de(id)) {
      if (d.origen_de(id, p)) continue;
      std::optional<std::uint64_t> de;
      for (const auto& [otro, n] : d.nodos) {
        if (n.nombre == p) de = otro;
      }
      if (!de) continue;
      if (auto h = d.conectar(*de, id, p); !h) fallos.emplace_back(id, p, h.error());
    }
  }
  return fallos;
}

}  // namespace

TEST(Lectura, FollowsTheTextAndTheUnits) {
  doc::DocSorvek d;
  const auto m = d.agregar(constante(3));
  (void)d.nombrar(m, "m");
  const auto x = nombrado(d, "x", "m * 2");
  const auto s = nombrado(d, "s", "2 saco");
  (void)d.cablear_por_nombre();
  ev::Estado e;
  e.evaluar_todo(d);
  EXPECT_EQ(texto(e, x), "6");
  const std::string antes = texto(e, s);
  // A new text in place of the old one: the new text counts.
  *d.nodos.at(x).cuerpo.como<doc::cuerpo::Expresion>() = doc::cuerpo::Expresion("m * 5");
  // A unit now gives "saco" a meaning: the text reads differently.
  ASSERT_TRUE(d.definir_unidad("saco", "50 kg"));
  e.evaluar_todo(d);
  EXPECT_EQ(texto(e, x), "15");
  ev::Estado leido_de_nuevo;
  leido_de_nuevo.evaluar_todo(sin_lecturas(d));
  EXPECT_EQ(texto(e, s), texto(leido_de_nuevo, s));
  EXPECT_NE(texto(e, s), antes);
}

TEST(Lectura, IsNoPartOfTheValue) {
  doc::DocSorvek d;
  const auto a = d.expresion("a + 1");
  ASSERT_NE(d.nodos.at(a).cuerpo.como<doc::cuerpo::Expresion>()->lectura(), nullptr);
  EXPECT_EQ(d.nodos.at(a).cuerpo, doc::Cuerpo{doc::cuerpo::Expresion{"a + 1"}});
  const doc::DocSorvek copia = d;
  EXPECT_EQ(copia, sin_lecturas(d));
  EXPECT_EQ(copia.nodos.at(a).cuerpo.como<doc::cuerpo::Expresion>()->lectura(),
            d.nodos.at(a).cuerpo.como<doc::cuerpo::Expresion>()->lectura());
}

TEST(Lectura, RandomDocumentsWireOrderAndEvaluateAsWithoutIt) {
  std::mt19937 rng(17);
  const char* nombres[] = {"a", "b", "c", "d", "e", "f"};
  for (int ronda = 0; ronda < 60; ++ronda) {
    doc::DocSorvek d;
    doc::Formas formas;
    if (rng() % 3 == 0) {
      ASSERT_TRUE(d.definir_unidad("saco", "50 kg"));
    }
    const int n = static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i) {
      std::uint64_t id = 0;
      switch (rng() % 6) {
        case 0:
          id = d.agregar(constante(static_cast<std::int64_t>(rng() % 9)));
          break;
        case 1:
          id = d.agregar(retardo(1));
          break;
        default: {
          std::string t = std::to_string(rng() % 5);
          for (auto k = rng() % 3; k > 0; --k) t += std::string(" + ") + nombres[rng() % 6];
          if (rng() % 5 == 0) t += " + 1 saco";
          if (rng() % 9 == 0) t += " +";
          id = rng() % 2 == 0 ? d.expresion(t) : d.expresion(t, formas);
        }
      }
      if (rng() % 4 != 0) (void)d.nombrar(id, nombres[rng() % 6]);
    }
    // A few cables already there, some of them dangling.
    for (auto k = rng() % 4; k > 0 && n > 0; --k) {
      const auto a = static_cast<std::uint64_t>(rng() % static_cast<unsigned>(n));
      const auto de = static_cast<std::uint64_t>(rng() % static_cast<unsigned>(n + 2));
      d.aristas.push_back({de, a, nombres[rng() % 6]});
    }
    doc::DocSorvek ref = sin_lecturas(d);
    const auto fallos = d.cablear_por_nombre();
    EXPECT_EQ(fallos, cablear_uno_a_uno(ref)) << "ronda " << ronda;
    EXPECT_EQ(d.aristas, ref.aristas) << "ronda " << ronda;
    const auto g = ref.grafo();
    const auto o = g.topo_within(g.nodes());
    EXPECT_EQ(d.orden(), o.size() == ref.nodos.size() ? std::optional(o) : std::nullopt);
    ev::Estado con;
    ev::Estado sin;
    con.evaluar_todo(d);
    sin.evaluar_todo(sin_lecturas(d));
    EXPECT_EQ(con, sin) << "ronda " << ronda;
    d.podar_cables();
    ref.podar_cables();
    EXPECT_EQ(d.aristas, ref.aristas) << "ronda " << ronda;
  }
}

// Texts that read alike but for their free names share one kept tree, read
// by position, and a text read again is the same reading; texts that differ
// in anything else (an operator, a literal's digits, a unit, a name read
// twice) do not. Either way every node shows what its own reading gives.
TEST(Lectura, TextsOfOneFormShareATreeAndEvaluateAsTheirOwn) {
  struct Caso {
    const char* a;
    const char* b;
    bool comparten;
  };
  const std::vector<Caso> casos = {
      {"a + 1", "b + 1", true},
      {"a - b", "b - a", true},
      {"x * 2 + y", "y * 2 + x", true},
      {"sqrt(x)", "sqrt(y)", true},
      {"7", "7", true},
      {"x", "y", true},
      {"a + 1", "a - 1", false},
      {"x * 2", "x * 2.0", false},
      {"1 km + a", "1000 m + a", false},
      {"a + a", "a + b", false},
      {"sqrt(x)", "abs(x)", false},
      {"x * 2 + y", "x * 2 + y * 1", false},
      {"(", "(", false},
      {"a + 1 kg", "b + 1 g", false},
  };
  for (const Caso& c : casos) {
    const auto documento = [&](doc::Formas* formas) {
      doc::DocSorvek d;
      for (const char* n : {"a", "b", "x", "y"}) nombrado(d, n, n[0] == 'a' ? "3 kg" : "5 kg");
      for (const char* t : {c.a, c.b}) {
        const auto id = formas != nullptr ? d.expresion(t, *formas) : d.expresion(t);
        (void)d.nombrar(id, std::string("n") + std::to_string(id));
      }
      (void)d.cablear_por_nombre();
      return d;
    };
    doc::Formas formas;
    const doc::DocSorvek con = documento(&formas);
    const doc::DocSorvek sin = documento(nullptr);
    const auto lectura = [&](std::uint64_t id) {
      return con.nodos.at(id).cuerpo.como<doc::cuerpo::Expresion>()->lectura();
    };
    const auto* x = lectura(4)->arbol();
    const auto* y = lectura(5)->arbol();
    EXPECT_EQ(x != nullptr && x == y, c.comparten) << c.a << " | " << c.b;
    // A text read again is the same reading.
    EXPECT_EQ(lectura(4) == lectura(5), std::string_view(c.a) == c.b) << c.a << " | " << c.b;
    ev::Estado e_con, e_sin;
    e_con.evaluar_todo(con);
    e_sin.evaluar_todo(sin_lecturas(sin));
    EXPECT_EQ(e_con, e_sin) << c.a << " | " << c.b;
    EXPECT_EQ(texto(e_con, 5), texto(e_sin, 5)) << c.a << " | " << c.b;
  }
}

// Documents long enough for wiring to look names up well ahead, with texts of
// no pin, one, a few and more pins than it looks ahead for, names too long to
// sit inside their string, repeated names and missing ones, and readings
// that no longer match their texts.
TEST(Lectura, LongAndWideDocumentsWireAsOneByOne) {
  std::mt19937 rng(23);
  const auto nombre = [](std::size_t i) {
    return i % 3 == 0 ? "un_nombre_bastante_largo_" + std::to_string(i) : "v" + std::to_string(i);
  };
  for (int ronda = 0; ronda < 2; ++ronda) {
    doc::DocSorvek d;
    const std::size_t n = 70;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint64_t id = 0;
      const auto tipo = rng() % 10;
      if (tipo == 0) {
        id = d.agregar(constante(2));
      } else if (tipo == 1) {
        id = d.agregar(retardo(1));
      } else {
        const std::size_t pines[] = {0, 1, 1, 1, 1, 2, 2, 5, 5, 40};
        std::string t = "1";
        for (std::size_t k = pines[rng() % 10]; k > 0; --k) {
          t += " + " + (rng() % 15 == 0 ? std::string("nadie") : nombre(rng() % n));
        }
        id = d.expresion(t);
      }
      if (rng() % 8 != 0) (void)d.nombrar(id, nombre(rng() % 12 == 0 ? rng() % n : i));
    }
    // Some nodes were given new texts in place, with other pins than the
    // texts they replace.
    for (auto& [id, nodo] : d.nodos) {
      auto* e = nodo.cuerpo.como<doc::cuerpo::Expresion>();
      if (e != nullptr && rng() % 5 == 0) *e = doc::cuerpo::Expresion(nombre(rng() % n) + " * 3");
    }
    doc::DocSorvek ref = sin_lecturas(d);
    const auto fallos = d.cablear_por_nombre();
    EXPECT_EQ(fallos, cablear_uno_a_uno(ref)) << "ronda " << ronda;
    EXPECT_EQ(d.aristas, ref.aristas) << "ronda " << ronda;
    ev::Estado con;
    ev::Estado sin;
    con.evaluar_todo(d);
    sin.evaluar_todo(sin_lecturas(d));
    EXPECT_EQ(con, sin) << "ronda " << ronda;
  }
}

// Long sums and products, kept as chains (read straight from the text, or
// taken from the tree of a text the parser reads otherwise, or not kept past
// the numbers a chain holds), evaluate as their trees do over the values
// that reach their pins: the same value shown the same, or the same error.
TEST(Lectura, CadenasLargasComoSusArboles) {
  std::mt19937 rng(29);
  const std::vector<std::string> entradas{"a", "b", "c", "largo_nombre_de_entrada", "u"};
  for (int ronda = 0; ronda < 3; ++ronda) {
    doc::DocSorvek d;
    doc::Formas formas;
    for (std::size_t k = 0; k + 1 < entradas.size(); ++k) {
      const auto id = d.agregar(constante(static_cast<std::int64_t>(k) + 2));
      (void)d.nombrar(id, entradas[k]);
    }
    nombrado(d, "u", "2 m");
    const std::vector<std::vector<std::string>> niveles{
        {" + ", " - "}, {" * ", " / "}, {" < ", " = "}};
    std::vector<std::uint64_t> largos;
    for (int i = 0; i < 24; ++i) {
      const auto& ops = niveles[rng() % niveles.size()];
      std::vector<std::string> hojas{"1", "2", "0.5", "a", "b", "c", "largo_nombre_de_entrada"};
      if (i % 4 == 1) hojas.push_back("u");      // a dimension that may not add up
      if (i % 4 == 2) hojas.push_back("3 m");    // read through the tree
      if (i % 6 == 3) hojas.push_back("nadie");  // a pin with no cable
      if (i % 8 == 5) hojas.push_back("s" + std::to_string(i - 1));  // reads another
      std::string t = "1";
      for (int k = 0; k < 150; ++k) t += ops[rng() % ops.size()] + hojas[rng() % hojas.size()];
      // Past the numbers a chain keeps: read again when evaluated.
      if (i % 5 == 4)
        for (int k = 0; k < 20; ++k) t += ops[0] + std::to_string(k + 10);
      const auto id = i % 2 == 0 ? d.expresion(t, formas) : d.expresion(t);
      (void)d.nombrar(id, "s" + std::to_string(i));
      largos.push_back(id);
    }
    (void)d.cablear_por_nombre();
    ev::Estado e;
    e.evaluar_todo(d);
    std::size_t cadenas = 0;
    for (const std::uint64_t id : largos) {
      const auto& x = *d.nodos.at(id).cuerpo.como<doc::cuerpo::Expresion>();
      SCOPED_TRACE(x.texto().substr(0, 60));
      auto arbol = ex::parse::parsear_con(x.texto(), d.catalogo());
      ASSERT_TRUE(arbol);
      const std::vector<std::string> pines = arbol->variables_libres();
      EXPECT_EQ(d.pines_de(id), pines);
      cadenas += x.lectura() && x.lectura()->cadena() != nullptr;
      // What the node's inputs bring, as the evaluation finds them.
      ex::Mapa valores;
      std::optional<std::string> falta;
      for (const std::string& p : pines) {
        const auto de = d.origen_de(id, p);
        const ev::Resultado* r = de ? e.valor(*de) : nullptr;
        if (r == nullptr || !*r) {
          if (!falta) falta = p;
          continue;
        }
        valores = std::move(valores).con(p, r->value());
      }
      const ev::Resultado* r = e.valor(id);
      ASSERT_NE(r, nullptr);
      if (falta) {
        EXPECT_FALSE(*r);
        continue;
      }
      const ex::ResultadoValor esperado = ex::eval::evaluar(*arbol, valores);
      ASSERT_EQ(r->has_value(), esperado.has_value());
      if (esperado) {
        EXPECT_EQ(ex::a_texto(r->value()), ex::a_texto(*esperado));
        EXPECT_EQ(r->value(), *esperado);
      } else {
        EXPECT_EQ(r->error().texto(), esperado.error().texto());
      }
    }
    EXPECT_GE(cadenas, 12u);
  }
}

// Each kind of reading a text can have (a number, a number in a unit, a
// name, a small tree, a long chain, a long tree that is no chain, a text
// that does not read), read with and without the forms of a pass and next to
// texts of the same and of other numbers: what it keeps, its pins, and what
// it evaluates to against the same document read afresh.
TEST(Lectura, CadaClaseDeLecturaGuardaLoSuyo) {
  std::string cadena = "1";
  for (int k = 0; k < 40; ++k) cadena += " + a";
  std::string arbol = "sqrt(a)";
  for (int k = 0; k < 40; ++k) arbol = "sqrt(" + arbol + " + 1)";
  struct Caso {
    std::string texto;
    std::vector<std::string> pines;
    bool arbol, cadena, error;
  };
  const std::vector<Caso> casos = {
      {"7", {}, true, false, false},       {"7.50", {}, true, false, false},
      {"3 kg", {}, true, false, false},    {"-2", {}, true, false, false},
      {"a", {"a"}, true, false, false},    {"a * 2 + b", {"a", "b"}, true, false, false},
      {cadena, {"a"}, false, true, false}, {arbol, {"a"}, false, false, false},
      {"(", {}, false, false, true},
  };
  for (const Caso& c : casos) {
    for (const bool con_formas : {false, true}) {
      doc::DocSorvek d;
      doc::Formas formas;
      nombrado(d, "a", "4");
      nombrado(d, "b", "5 kg");
      const auto leer = [&](const std::string& t) {
        return con_formas ? d.expresion(t, formas) : d.expresion(t);
      };
      // Other numbers and the same text read before it, in the same pass.
      const auto antes = leer("8");
      const auto igual = leer(c.texto);
      const auto id = leer(c.texto);
      const auto despues = leer("7.5");
      for (const auto n : {antes, igual, id, despues})
        (void)d.nombrar(n, std::string("n") + std::to_string(n));
      (void)d.cablear_por_nombre();
      const auto& l = d.nodos.at(id).cuerpo.como<doc::cuerpo::Expresion>()->lectura();
      ASSERT_NE(l, nullptr) << c.texto;
      const std::string que = c.texto + (con_formas ? " con formas" : " sin formas");
      EXPECT_EQ(std::vector<std::string>(l->pines().begin(), l->pines().end()), c.pines) << que;
      EXPECT_EQ(l->arbol() != nullptr, c.arbol) << que;
      EXPECT_EQ(l->cadena() != nullptr, c.cadena) << que;
      EXPECT_EQ(l->error() != nullptr, c.error) << que;
      EXPECT_EQ(l->unidades()->size(), d.unidades.size()) << que;
      ev::Estado e_con, e_sin;
      e_con.evaluar_todo(d);
      e_sin.evaluar_todo(sin_lecturas(d));
      EXPECT_EQ(e_con, e_sin) << que;
      EXPECT_EQ(texto(e_con, id), texto(e_sin, id)) << que;
      EXPECT_EQ(texto(e_con, antes), "8") << que;
      EXPECT_EQ(texto(e_con, despues), "7.5") << que;
    }
  }
}
