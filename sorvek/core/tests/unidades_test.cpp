/*
 * Tests user-defined units from definition to pruning, along with walks over nested documents.
 * Definitions form an ordered list from which a catalogue is built, and a definition may use only
 * what comes before its place. Several tests compare the library with slow, plain models written
 * here: one rebuilds the catalogue from the whole list, the other prunes by repeating passes until
 * nothing changes. Random runs come from fixed seeds, so a failure can be repeated from the seed
 * it prints.
 */
#include <gtest/gtest.h>

#include <set>

#include "ayuda.hpp"
#include "sorvek/expr/lex.hpp"

using namespace prueba;
using Defs = std::vector<doc::DefUnidad>;
using Ids = std::vector<std::uint64_t>;

TEST(Unidades, DefineReplaceAndRefuse) {
  doc::DocSorvek d;
  ASSERT_TRUE(d.definir_unidad("saco", "50 kg"));
  ASSERT_TRUE(d.definir_unidad(" bolsa ", " 2 saco "));
  // Redefining keeps the symbol's place in the list, so saco stays ahead of bolsa, which depends
  // on it.
  ASSERT_TRUE(d.definir_unidad("saco", "40 kg"));
  EXPECT_EQ(d.unidades, (Defs{{"saco", "40 kg"}, {"bolsa", "2 saco"}}));
  const Defs antes = d.unidades;
  // Known units cannot be redefined, and a definition that does not parse is refused; neither
  // touches the list.
  EXPECT_FALSE(d.definir_unidad("kg", "2 g"));
  EXPECT_FALSE(d.definir_unidad("caja", "1 +"));
  EXPECT_EQ(d.unidades, antes);
}

TEST(Unidades, RedefinitionSeesOnlyEarlierDefinitions) {
  // Redefining saco in terms of bolsa, which comes after it, would pass a
  // check against every other definition and then vanish from the
  // catalogue, which adds definitions in list order.
  doc::DocSorvek d;
  ASSERT_TRUE(d.definir_unidad("saco", "50 kg"));
  ASSERT_TRUE(d.definir_unidad("bolsa", "2 kg"));
  EXPECT_FALSE(d.definir_unidad("saco", "3 bolsa"));
  EXPECT_EQ(d.unidades.front(), (doc::DefUnidad{"saco", "50 kg"}));
  auto n = d.expresion("1 saco");
  ev::Estado e;
  e.evaluar_todo(d);
  EXPECT_EQ(texto(e, n), "1 saco");
  // No pins means that saco was read as a unit; a name the catalogue lacks would become an input
  // of the expression.
  EXPECT_TRUE(d.pines_de(n).empty());
}

TEST(Unidades, WholeWordMention) {
  struct Caso {
    const char* texto;
    bool si;
  };
  // Letters, digits, the underscore, "²" and "ñ" all continue a word, while "^", "/" and
  // parentheses end it. The last two signs take several bytes in UTF-8, so looking at one
  // neighbouring ASCII byte is not enough. In "sacosaco saco" the search must go on past the
  // failed matches to the free-standing one.
  const std::vector<Caso> casos = {
      {"2 saco + 1", true},    {"saco", true},   {"(saco)", true}, {"saco^2", true},
      {"saco/m", true},        {"sacos", false}, {"saco2", false}, {"saco_x", false},
      {"xsaco", false},        {"_saco", false}, {"saco²", false}, {"ñsaco", false},
      {"sacosaco saco", true}, {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(doc::menciona(c.texto, "saco"), c.si) << c.texto;
  // An empty symbol would match at any position, so it has to count as not mentioned.
  EXPECT_FALSE(doc::menciona("a b", ""));
}

TEST(Unidades, PruningKeepsWhatIsUsed) {
  struct Caso {
    const char* nombre;
    std::function<void(doc::DocSorvek&)> armar;
    std::vector<std::string> quedan;
  };
  // A failed assertion in this lambda leaves only the lambda, not the test, so the case would go
  // on with fewer definitions.
  auto defs = [](doc::DocSorvek& d) {
    ASSERT_TRUE(d.definir_unidad("saco", "50 kg"));
    ASSERT_TRUE(d.definir_unidad("bolsa", "2 saco"));
    ASSERT_TRUE(d.definir_unidad("caja", "3 kg"));
  };
  const std::vector<Caso> casos = {
      {"nada", [&](doc::DocSorvek& d) { defs(d); }, {}},
      {"cadena",
       [&](doc::DocSorvek& d) {
         defs(d);
         // The text names only bolsa; saco stays because bolsa is defined by it, and caja goes.
         d.expresion("4 bolsa");
       },
       {"saco", "bolsa"}},
      {"pegado a un número",
       [&](doc::DocSorvek& d) {
         defs(d);
         // The digit touching the symbol must not hide the use: this is the number 3 followed by
         // the unit.
         d.expresion("3saco");
       },
       {"saco"}},
      {"unidad de un valor",
       [&](doc::DocSorvek& d) {
         defs(d);
         doc::DocSorvek in;
         // Here the unit appears in no expression text, only in a constant's value one document
         // down, so pruning has to look at nested values too.
         in.agregar(doc::Cuerpo{doc::cuerpo::Constante{
             ex::Valor::con_unidad(ex::Magnitud::entero(1),
                                   *ex::unidad::parsear_con("caja", d.catalogo()))
                 .value()}});
         d.agregar(subgrafo(in));
       },
       {"caja"}},
      {"pieza de una unidad compuesta",
       [&](doc::DocSorvek& d) {
         defs(d);
         // The unit's text is "caja/m^2", which equals no symbol, so it must be split into names
         // before caja is found.
         d.agregar(doc::Cuerpo{doc::cuerpo::Retardo{
             ex::Valor::con_unidad(ex::Magnitud::entero(2),
                                   *ex::unidad::parsear_con("caja/m^2", d.catalogo()))
                 .value()}});
       },
       {"caja"}},
      {"en un subgrafo",
       [&](doc::DocSorvek& d) {
         defs(d);
         doc::DocSorvek in;
         in.expresion("x * caja");
         d.agregar(subgrafo(in));
       },
       {"caja"}},
  };
  for (const auto& c : casos) {
    doc::DocSorvek d;
    c.armar(d);
    d.podar_unidades();
    std::vector<std::string> quedan;
    for (const auto& u : d.unidades) quedan.push_back(u.simbolo);
    // The comparison includes order, since the surviving definitions must keep theirs for the
    // catalogue to be rebuilt.
    EXPECT_EQ(quedan, c.quedan) << c.nombre;
  }
  doc::DocSorvek vacio;
  vacio.podar_unidades();
  EXPECT_EQ(vacio, doc::DocSorvek{});
}

TEST(Unidades, NestedDocuments) {
  doc::DocSorvek abajo;
  abajo.agregar(retardo(1));
  doc::DocSorvek medio;
  medio.agregar(subgrafo(abajo));
  doc::DocSorvek d;
  d.expresion("1");
  d.agregar(subgrafo(medio));
  // The delay lies two documents down, and neither the outer document nor the middle one holds a
  // delay of its own.
  EXPECT_TRUE(d.tiene_retardos());
  EXPECT_FALSE(doc::DocSorvek{}.tiene_retardos());

  doc::DocSorvek s;
  s.expresion("1");
  s.expresion("x");
  s.expresion("2");
  // Ids start at 0 in order of insertion. This cable makes node 0 feed node 1, so nodes 1 and 2
  // are the ones nobody reads, and two outputs are an error. Erasing node 2 leaves 1 as the single
  // output.
  s.aristas.push_back({0, 1, "x"});
  const doc::ErrorDoc dos = doc::error_doc::SubgrafoMultiplesSalidas{{1, 2}};
  EXPECT_EQ(s.salida_de().error(), dos);
  s.nodos.erase(2);
  EXPECT_EQ(s.salida_de().value(), 1u);
  EXPECT_EQ(doc::DocSorvek{}.salida_de().error(),
            doc::ErrorDoc{doc::error_doc::SubgrafoSinSalida{}});

  doc::DocSorvek e;
  nombrado(e, "r", "1");
  auto sub = e.agregar(subgrafo(s));
  (void)e.nombrar(sub, "r");
  auto q = e.agregar(subgrafo(s));
  (void)e.nombrar(q, "q");
  // The name "r" was first given to a plain expression and then to a subgraph; the lookup answers
  // for the expression.
  EXPECT_EQ(e.extraer_subgrafo("r").error(), doc::ErrorDoc{doc::error_doc::NoEsSubgrafo{"r"}});
  EXPECT_EQ(e.extraer_subgrafo("z").error(), doc::ErrorDoc{doc::error_doc::SinNodo{"z"}});
  EXPECT_EQ(e.extraer_subgrafo("q").value(), s);
}

TEST(Unidades, RecursiveWalksAreDepthFirst) {
  doc::DocSorvek in;
  in.expresion("b");
  in.agregar(constante(2));
  doc::DocSorvek d;
  d.expresion("a");
  d.agregar(subgrafo(in));
  d.expresion("c");
  d.agregar(doc::Cuerpo{doc::cuerpo::Deslizador{num(0), num(9), num(1), num(4)}});
  // The nested "b" comes between "a" and "c", at the place of the subgraph node, not after the
  // outer texts.
  EXPECT_EQ(doc::fuentes_recursivas(d), (std::vector<std::string_view>{"a", "b", "c"}));
  std::vector<std::string> vals;
  for (const ex::Valor& v : doc::valores_recursivos(d)) vals.push_back(ex::a_texto(v));
  // The nested constant comes first, then the slider's four values in the order they were given to
  // it.
  EXPECT_EQ(vals, (std::vector<std::string>{"2", "0", "9", "1", "4"}));
}

namespace {

// The definitions as they were taken before the document kept its catalogue:
// each one checked against a catalogue built afresh from the definitions
// before its place, and the catalogue read from the whole list every time.
ex::Catalogo catalogo_leido(const Defs& defs) {
  ex::Catalogo cat;
  // A failed definition is skipped, so later ones that use its symbol fail as well and are left
  // out of the catalogue.
  for (const auto& u : defs) (void)cat.definir_texto(u.simbolo, u.expresion);
  return cat;
}

std::string recortado(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // Only spaces are removed; tabs and line ends stay.
  return std::string(t);
}

ex::Hecho definir_como_antes(Defs& defs, const std::string& simbolo, const std::string& expresion) {
  const std::string sim = recortado(simbolo);
  // The list's size stands for "not found": a new symbol is then checked against all definitions
  // and appended.
  std::size_t lugar = defs.size();
  for (std::size_t i = 0; i < defs.size(); ++i) {
    if (defs[i].simbolo == sim) {
      lugar = i;
      break;
    }
  }
  // Only the definitions ahead of the symbol's place are visible. Redefining the first entry
  // therefore sees none of the others, even those that would make the expression valid.
  ex::Catalogo prueba = catalogo_leido(Defs(defs.begin(), defs.begin() + static_cast<long>(lugar)));
  auto r = prueba.definir_texto(simbolo, expresion);
  // Returning here leaves the list as it was, so a refused redefinition keeps the old one.
  if (!r) return r;
  doc::DefUnidad nueva{sim, recortado(expresion)};
  if (lugar < defs.size()) {
    defs[lugar] = std::move(nueva);
  } else {
    defs.push_back(std::move(nueva));
  }
  return r;
}

// A run of definitions over a few symbols, so that many replace an earlier
// one; some refer to later ones, some fail, some carry blanks.
std::vector<std::pair<std::string, std::string>> definiciones_al_azar(unsigned semilla,
                                                                      std::size_t n) {
  std::uint64_t x = semilla * 2654435761u + 1;
  const auto azar = [&x](std::size_t k) {
    // The arithmetic wraps at 64 bits by design. The result is taken from the high bits because
    // the low bits of such a generator repeat after short periods.
    x = x * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>((x >> 33) % k);
  };
  const std::vector<std::string> simbolos = {"sa", "sb", "sc", "sd", " se ", "km", "s2"};
  const std::vector<std::string> cuerpos = {"2 kg",    " 3 m ",       "0 kg",   "1 +",
                                            "2 sa",    "3 sb + 1 kg", "sc / 2", "4 sd",
                                            "se * se", "1 s2",        "x"};
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.emplace_back(simbolos[azar(simbolos.size())], cuerpos[azar(cuerpos.size())]);
  }
  return out;
}

}  // namespace

TEST(Unidades, DefinitionsGiveWhatTheyGaveBefore) {
  for (unsigned semilla = 0; semilla < 40; ++semilla) {
    Defs antes;
    doc::DocSorvek d;
    doc::DocSorvek en_lote;
    // One definer lives through the whole run, so whatever it keeps between calls is compared with
    // defining one at a time.
    doc::DefinidorUnidades lote(en_lote);
    for (const auto& [s, e] : definiciones_al_azar(semilla, 30)) {
      // A copy made before the step keeps its own definitions and catalogue.
      const doc::DocSorvek copia = d;
      const ex::Catalogo catalogo_copia = copia.catalogo();
      const ex::Hecho esperado = definir_como_antes(antes, s, e);
      // The whole result is compared, so a refusal must carry the same error as the model and not
      // merely fail.
      EXPECT_EQ(d.definir_unidad(s, e), esperado) << semilla << " " << s << " = " << e;
      EXPECT_EQ(lote.definir(s, e), esperado) << semilla << " " << s << " = " << e;
      // This one stops the test, because once the lists differ the later steps would all start
      // from different states.
      ASSERT_EQ(d.unidades, antes) << semilla;
      EXPECT_EQ(d.catalogo(), catalogo_leido(antes)) << semilla;
      // The step has already changed the source document; its earlier copy must not see that
      // through shared storage.
      EXPECT_EQ(copia.catalogo(), catalogo_copia) << semilla;
    }
    EXPECT_EQ(en_lote.unidades, antes) << semilla;
    EXPECT_EQ(en_lote.catalogo(), catalogo_leido(antes)) << semilla;
  }
}

TEST(Unidades, TheCatalogueFollowsDefinitionsChangedInPlace) {
  doc::DocSorvek d;
  ASSERT_TRUE(d.definir_unidad("saco", "50 kg"));
  ASSERT_TRUE(d.definir_unidad("bolsa", "2 saco"));
  ASSERT_NE(d.catalogo().propia("bolsa"), nullptr);
  // This edits the list directly, without going through a definition call, so the catalogue has to
  // notice the change on its own. With saco broken, bolsa can no longer be defined either.
  d.unidades.propia()[0].expresion = "1 +";
  EXPECT_EQ(d.catalogo(), catalogo_leido(d.unidades));
  EXPECT_EQ(d.catalogo().propia("bolsa"), nullptr);
  ASSERT_TRUE(d.unidad_fallida());
  // Both entries now fail, but the one reported is the first in the list, at index 0.
  EXPECT_EQ(d.unidad_fallida()->first, 0u);
  d.unidades.clear();
  EXPECT_TRUE(d.catalogo().unidades.empty());
  EXPECT_FALSE(d.unidad_fallida());
}

namespace {

// The pruning as a fixed point over the whole list, as it was first written.
std::vector<std::string> podadas_como_antes(const doc::DocSorvek& d) {
  const auto textos = doc::fuentes_recursivas(d);
  const auto lexar = [](std::string_view t, std::set<std::string, std::less<>>& out) {
    auto tokens = ex::lex::lexear(t);
    // A text that cannot be split into tokens gives no names; the plain mention test further down
    // can still find a symbol in it.
    if (!tokens) return;
    for (const auto& k : *tokens) {
      if (const auto* n = std::get_if<ex::lex::token::Nombre>(&k.token)) out.insert(n->texto);
    }
  };
  std::set<std::string, std::less<>> lexados;
  for (auto t : textos) lexar(t, lexados);
  std::set<std::string, std::less<>> usados;
  for (const ex::Valor& v : doc::valores_recursivos(d)) {
    if (!v.presentacion) continue;
    // The whole text goes in beside its separate names, so a unit whose symbol the lexer would not
    // read as one name still matches.
    usados.insert(v.presentacion->texto);
    lexar(v.presentacion->texto, usados);
  }
  bool cambio = true;
  // A used unit may stand after the ones it needs. With saco, bolsa = "2 saco" and the text "4
  // bolsa", the first pass marks bolsa, the second marks saco through it, and the third changes
  // nothing. The set only grows, so the loop ends.
  while (cambio) {
    cambio = false;
    for (const auto& u : d.unidades) {
      if (usados.count(u.simbolo)) continue;
      bool usado = lexados.count(u.simbolo) > 0;
      for (std::size_t t = 0; !usado && t < textos.size(); ++t)
        usado = doc::menciona(textos[t], u.simbolo);
      for (const auto& w : d.unidades) {
        if (usado) break;
        // A unit not known to be used lends no support. Units that mention only themselves or one
        // another are therefore not kept on that account.
        if (!usados.count(w.simbolo)) continue;
        std::set<std::string, std::less<>> suyos;
        lexar(w.expresion, suyos);
        usado = suyos.count(u.simbolo) > 0 || doc::menciona(w.expresion, u.simbolo);
      }
      if (usado) {
        usados.insert(u.simbolo);
        cambio = true;
      }
    }
  }
  std::vector<std::string> quedan;
  for (const auto& u : d.unidades) {
    if (usados.count(u.simbolo)) quedan.push_back(u.simbolo);
  }
  return quedan;
}

}  // namespace

TEST(Unidades, PruningKeepsWhatTheFixedPointKept) {
  // Symbols that are not all word ("s.b", "€c") are found by their mention
  // only; definitions lie in any order, and some read later ones.
  const std::vector<std::string> simbolos = {"sa", "s.b", "€c", "sd", "se", "sf"};
  // "sd2" and "1 sdx" are near misses: they contain the letters of sd inside a longer word and
  // must not keep it.
  const std::vector<std::string> textos = {"2 sa", "3s.b",  "x €c", "sd2",  "sa + se",
                                           "sf^2", "(s.b)", "q",    "1 sdx"};
  for (unsigned semilla = 0; semilla < 60; ++semilla) {
    std::uint64_t x = semilla + 7;
    const auto azar = [&x](std::size_t k) {
      x = x * 6364136223846793005u + 1442695040888963407u;
      return static_cast<std::size_t>((x >> 33) % k);
    };
    doc::DocSorvek d;
    for (const auto& s : simbolos) {
      const std::string& otro = simbolos[azar(simbolos.size())];
      const std::string formas[] = {"2 kg", "2 " + otro, "3" + otro, "(" + otro + ") / 2"};
      const std::string def = formas[azar(4)];
      // Pushing straight into the list skips the checks of a definition call, so units may refer
      // to themselves, to later ones or in rings, and pruning must still finish.
      d.unidades.push_back({s, def});
    }
    for (std::size_t i = azar(3); i > 0; --i) d.expresion(textos[azar(textos.size())]);
    // This has to be computed before pruning, which shortens the very list the model reads.
    const std::vector<std::string> esperado = podadas_como_antes(d);
    d.podar_unidades();
    std::vector<std::string> quedan;
    for (const auto& u : d.unidades) quedan.push_back(u.simbolo);
    EXPECT_EQ(quedan, esperado) << semilla;
  }
}

// The unit lines of a text are defined in the order of what they use: a line
// that uses a unit of a later line waits for it, and only units that define
// one another are refused, by name.
TEST(Unidades, LinesAreDefinedInTheOrderOfWhatTheyUse) {
  using L = doc::LineaUnidad;
  struct Caso {
    const char* que;
    std::vector<L> lineas;
    Defs quedan;
    // Per line: "" when defined, else the failure's text ("<" before it when
    // the line only waited for one that failed).
    std::vector<std::string> fallas;
  };
  // These messages come from the library, defining against an empty document, so the table follows
  // their wording. The ring messages, in contrast, are spelled out.
  const std::string sin_b = doc::DocSorvek().definir_unidad("alfo", "2 betu").error().texto();
  const std::string sin_x = doc::DocSorvek().definir_unidad("betu", "3 +").error().texto();
  // In the backwards chain alfo waits for betu and betu for gamu, so the list ends up as gamu,
  // betu, alfo, delto. A line that uses a ring without being part of it, like equis, gets the
  // unknown-unit text marked as waiting, while the members are named together. A symbol defined
  // twice is not reordered: its second line fails by itself and the first stays.
  const std::vector<Caso> casos = {
      {"in order",
       {{"saco", "50 kg"}, {"bolsa", "2 saco"}},
       {{"saco", "50 kg"}, {"bolsa", "2 saco"}},
       {"", ""}},
      {"a later unit",
       {{"zorp", "2 florb"}, {"florb", "3 kg"}},
       {{"florb", "3 kg"}, {"zorp", "2 florb"}},
       {"", ""}},
      {"a chain backwards",
       {{"alfo", "2 betu"}, {"betu", "2 gamu"}, {"gamu", "2 kg"}, {"delto", "1 alfo + 1 kg"}},
       {{"gamu", "2 kg"}, {"betu", "2 gamu"}, {"alfo", "2 betu"}, {"delto", "1 alfo + 1 kg"}},
       {"", "", "", ""}},
      {"a compound unit",
       {{"tasa", "3 fardo/s"}, {"fardo", "2 kg"}},
       {{"fardo", "2 kg"}, {"tasa", "3 fardo/s"}},
       {"", ""}},
      {"two define each other",
       {{"zorp", "2 florb"}, {"florb", "3 zorp"}, {"saco", "50 kg"}},
       {{"saco", "50 kg"}},
       {"las unidades zorp y florb se definen una a la otra",
        "las unidades zorp y florb se definen una a la otra", ""}},
      {"one defines itself", {{"zorp", "2 zorp"}}, {}, {"la unidad zorp se define a sí misma"}},
      {"three in a ring",
       {{"alfo", "2 betu"}, {"betu", "2 gamu"}, {"gamu", "2 alfo"}},
       {},
       {"las unidades alfo, betu y gamu se definen unas a otras",
        "las unidades alfo, betu y gamu se definen unas a otras",
        "las unidades alfo, betu y gamu se definen unas a otras"}},
      {"waits for a line that fails",
       {{"alfo", "2 betu"}, {"betu", "3 +"}},
       {},
       {"<" + sin_b, sin_x}},
      {"waits for a ring",
       {{"equis", "2 betu"}, {"alfo", "2 betu"}, {"betu", "2 alfo"}},
       {},
       {"<" + doc::DocSorvek().definir_unidad("equis", "2 betu").error().texto(),
        "las unidades alfo y betu se definen una a la otra",
        "las unidades alfo y betu se definen una a la otra"}},
      {"a redefinition sees only what came before",
       {{"saco", "50 kg"}, {"bolsa", "2 kg"}, {"saco", "3 bolsa"}},
       {{"saco", "50 kg"}, {"bolsa", "2 kg"}},
       {"", "", doc::DocSorvek().definir_unidad("saco", "3 bolsa").error().texto()}},
  };
  for (const auto& c : casos) {
    doc::DocSorvek d;
    std::vector<std::optional<doc::FallaUnidad>> fallas;
    {
      doc::DefinidorUnidades definidor(d);
      fallas = definidor.definir_todas(c.lineas);
    }
    EXPECT_EQ(d.unidades, c.quedan) << c.que;
    // Failures are matched to lines by position, so the sizes must agree before indexing.
    ASSERT_EQ(fallas.size(), c.lineas.size()) << c.que;
    for (std::size_t i = 0; i < fallas.size(); ++i) {
      // A line that was defined has no failure and reads as the empty string.
      const std::string t =
          fallas[i] ? (fallas[i]->por_otra ? "<" : "") + fallas[i]->texto() : std::string();
      EXPECT_EQ(t, c.fallas[i]) << c.que << ", line " << i;
    }
  }
}
