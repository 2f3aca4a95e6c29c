#include "sorvek/store/guion.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sorvek/core/eval.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/expr.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/render.hpp"
#include "sorvek/store/registro.hpp"

namespace sorvek::store::guion {
namespace {

using core::doc::DocSorvek;
namespace cuerpo = core::doc::cuerpo;

std::string error_de(std::string_view texto) {
  auto r = parsear(texto);
  return r ? "ok" : r.error().texto();
}

TEST(Guion, EmptyAndBlank) {
  for (const char* t : {"", "\n\n", "   # sólo comentario\r\n\t\n"}) {
    auto r = parsear(t);
    ASSERT_TRUE(r) << t;
    EXPECT_EQ(*r, DocSorvek{}) << t;
  }
  EXPECT_EQ(escribir(DocSorvek{}), "");
  DocSorvek u;
  ASSERT_TRUE(u.definir_unidad("saco", "50 kg"));
  EXPECT_EQ(escribir(u), "unidad saco = 50 kg\n\n");
}

// A script read after a document's definitions reads as the script with the
// definitions written as lines before it, without reading them again.
TEST(Guion, ReadingAfterTheDefinitionsOfADocument) {
  struct Caso {
    std::vector<core::doc::DefUnidad> unidades;
    std::string guion;
  };
  const std::vector<Caso> casos = {
      {{}, "x = 2 kg\n"},
      {{{"saco", "50 kg"}, {"bolsa", "2 saco"}}, "x = 3 bolsa\ny = x + 1 saco\n"},
      {{{"saco", "50 kg"}}, "x = deslizador 1..=\n"},
      {{{"saco", "50 kg"}}, "x = 1 saco\ny\n"},
      {{{"saco", "50 kg"}}, "x = retardo(0) <- nadie\n"},
      {{{"saco", "50 kg"}}, "unidad caja = 2 saco\nx = 1 caja\n"},
      {{{"saco", "50 kg"}}, "x = 1\nx = 2\n"},
      // A definition that no longer builds stops the reading at its line.
      {{{"saco", "50 kg"}, {"bolsa", "2 saco + 1 m"}}, "x = 1\n"},
      {{{"saco", "50 kg"}}, "x = \xff\n"},
  };
  for (const auto& c : casos) {
    DocSorvek previas;
    previas.unidades = c.unidades;
    std::string entero;
    for (const auto& u : c.unidades) entero += "unidad " + u.simbolo + " = " + u.expresion + "\n";
    const auto esperado = parsear(entero + c.guion);
    const auto leido = parsear_tras(c.guion, previas);
    ASSERT_EQ(leido.has_value(), esperado.has_value()) << c.guion;
    if (esperado) {
      EXPECT_EQ(*leido, *esperado) << c.guion;
    } else {
      EXPECT_EQ(leido.error(), esperado.error()) << c.guion;
    }
  }
}

TEST(Guion, ReadsTheLineForms) {
  auto r = parsear(
      "masa = deslizador 0 kg..10 kg paso 1 kg = 2 kg\r\n"
      "peso = masa * 9.8 m/s^2   # la fuerza\n"
      "acum = retardo(0) <- suma\n"
      "suma = acum + 1\n"
      "doble = subgrafo\n"
      "  y = x * 2\n"
      "fin\n"
      "sacos = 3 saco de mano\n"
      "unidad saco = 50 kg\n");
  ASSERT_TRUE(r) << r.error().texto();
  const DocSorvek& d = *r;
  ASSERT_EQ(d.nodos.size(), 6u);
  EXPECT_EQ(d.siguiente, 6u);
  EXPECT_TRUE(d.nodos.at(0).cuerpo.es<cuerpo::Deslizador>());
  EXPECT_EQ(d.nodos.at(1).cuerpo.como<cuerpo::Expresion>()->texto(), "masa * 9.8 m/s^2");
  EXPECT_TRUE(d.nodos.at(2).cuerpo.es<cuerpo::Retardo>());
  EXPECT_TRUE(d.nodos.at(4).cuerpo.es<cuerpo::Subgrafo>());
  EXPECT_EQ(d.nodos.at(4).nombre, "doble");
  EXPECT_EQ(d.origen_de(2, "entrada"), 3u);
  EXPECT_EQ(d.origen_de(1, "masa"), 0u);
  EXPECT_EQ(d.unidades.size(), 1u);
  const auto* s = d.nodos.at(0).cuerpo.como<cuerpo::Deslizador>();
  EXPECT_EQ(expr::a_texto(s->valor), "2 kg");
}

TEST(Guion, SliderDefaults) {
  auto r = parsear("k = slider 0..50");
  ASSERT_TRUE(r);
  const auto* s = r->nodos.at(0).cuerpo.como<cuerpo::Deslizador>();
  ASSERT_TRUE(s);
  EXPECT_EQ(expr::a_texto(s->paso), "0.5");
  EXPECT_EQ(expr::a_texto(s->valor), "0");
}

TEST(Guion, Errors) {
  struct Caso {
    const char* texto;
    const char* error;
  };
  const std::vector<Caso> casos = {
      {"a = 1\nfin", "línea 2: falta el `=` (la forma es `nombre = expresión`)"},
      {" = 3", "línea 1: falta el nombre antes del `=`"},
      {"a = 1\na = 2", "línea 2: \"a\" ya estaba declarado"},
      {"a\"b = 1\na\"b = 2", "línea 2: \"a\\\"b\" ya estaba declarado"},
      {"r = retardo(0) <- nadie", "línea 1: el retardo apunta a \"nadie\", que no existe"},
      {"r = retardo(1 xyzzy) <- r", "línea 1: \"1 xyzzy\" no es un valor inicial de retardo"},
      {"k = deslizador 0 a 10",
       "línea 1: \"0 a 10\" no es un deslizador (la forma es `deslizador 0..100 paso 5 = 42`)"},
      {"s = subgrafo\n  y = 1\n", "línea 1: el subgrafo no tiene `fin`"},
      {"a = 1\nb = 2\nc = 3\nd = 4\ne = 5\nf = 6\ns = subgrafo\n  y = 1\n  = 2\nfin",
       "línea 7: adentro del subgrafo: línea 2: falta el nombre antes del `=`"},
      {"a = b de nadie",
       "línea 1: \"nadie\" no es una procedencia (la forma es `de documento <hash> <ruta>`, "
       "`de atestado <hash> <clave> <firma>` o `de fechado <fuente> <AAAA-MM-DD>`)"},
      {"a = 1 de fechado \"BCV\" 2024-13-01",
       "línea 1: \"fechado \\\"BCV\\\" 2024-13-01\" no es una procedencia (la forma es `de "
       "documento <hash> <ruta>`, `de atestado <hash> <clave> <firma>` o `de fechado <fuente> "
       "<AAAA-MM-DD>`)"},
  };
  for (const auto& c : casos) EXPECT_EQ(error_de(c.texto), c.error) << c.texto;
}

// The unit lines of a script, trimmed, in line order.
std::string lineas_de_unidad(const std::string& texto) {
  std::string out;
  std::istringstream ls(texto);
  for (std::string l; std::getline(ls, l);) {
    const std::size_t i = l.find_first_not_of(' ');
    if (i != std::string::npos && l.compare(i, 7, "unidad ") == 0) out += l.substr(i) + "\n";
  }
  return out;
}

// Unit lines are read in the order of what they use, wherever they stand, and
// written in that order; only units that define one another are refused.
TEST(Guion, UnitLinesInAnyOrder) {
  struct Caso {
    std::string texto;
    std::string error;     // "ok" when it reads
    std::string unidades;  // the unit lines as written back
    std::string valor;     // of the node x
  };
  const std::vector<Caso> casos = {
      {"unidad zorp = 2 florb\nunidad florb = 3 kg\nx = 1 zorp -> kg\n", "ok",
       "unidad florb = 3 kg\nunidad zorp = 2 florb\n", "6 kg"},
      {"x = 2 alfo -> kg\nunidad alfo = 2 betu\nunidad betu = 2 gamu\nunidad gamu = 2 kg\n", "ok",
       "unidad gamu = 2 kg\nunidad betu = 2 gamu\nunidad alfo = 2 betu\n", "16 kg"},
      // A unit of a block is defined around it too, in the same order.
      {"unidad fardo = 2 bulto\ns = subgrafo\n  unidad bulto = 3 kg\n  y = 1 bulto\nfin\n"
       "x = 1 fardo -> kg\n",
       "ok", "unidad bulto = 3 kg\nunidad fardo = 2 bulto\n", "6 kg"},
      {"unidad zorp = 2 florb\nunidad florb = 3 zorp\nx = 1\n",
       "línea 1: las unidades zorp y florb se definen una a la otra", "", ""},
      {"x = 1\nunidad zorp = 2 zorp\n", "línea 2: la unidad zorp se define a sí misma", "", ""},
      {"unidad alfo = 2 betu\nunidad betu = 2 gamu\nunidad gamu = 2 alfo\n",
       "línea 1: las unidades alfo, betu y gamu se definen unas a otras", "", ""},
      // A line that waits for one that fails is not what went wrong.
      {"unidad alfo = 2 betu\nunidad betu = 3 +\n",
       "línea 2: " + DocSorvek().definir_unidad("betu", "3 +").error().texto(), "", ""},
      {"unidad equis = 2 betu\nunidad gamu = 1 +\nunidad alfo = 2 betu\nunidad betu = 2 alfo\n",
       "línea 2: " + DocSorvek().definir_unidad("gamu", "1 +").error().texto(), "", ""},
  };
  for (const auto& c : casos) {
    auto r = parsear(c.texto);
    EXPECT_EQ(r ? "ok" : r.error().texto(), c.error) << c.texto;
    if (!r) continue;
    const std::string escrito = escribir(*r);
    EXPECT_EQ(lineas_de_unidad(escrito), c.unidades) << escrito;
    core::eval::Estado e;
    e.evaluar_todo(*r);
    std::uint64_t x = 0;
    for (const auto& [id, n] : r->nodos) {
      if (n.nombre == "x") x = id;
    }
    const auto* v = e.valor(x);
    ASSERT_TRUE(v != nullptr && *v) << c.texto;
    EXPECT_EQ(expr::a_texto(**v), c.valor) << c.texto;
    // What was written reads back as the same document.
    auto otra = parsear(escrito);
    ASSERT_TRUE(otra) << escrito;
    EXPECT_EQ(escribir(*otra), escrito);
  }
}

// Unit lines deep in blocks define their units at every level around them:
// a level whose lines are all inside its block shares that block's
// definitions and catalogue, which are those it reads on its own.
TEST(Guion, UnitsDeepInBlocksAreReadOnceForTheLevelsThatHoldThemAll) {
  const std::string texto =
      "a = subgrafo\n"
      "  b = subgrafo\n"
      "    unidad bulto = 3 kg\n"
      "    unidad fardo = 2 bulto\n"
      "    y = 1 fardo -> kg\n"
      "  fin\n"
      "  z = b\n"
      "fin\n"
      "x = a\n";
  auto r = parsear(texto);
  ASSERT_TRUE(r) << r.error().texto();
  const DocSorvek& a = *r->nodos.at(0).cuerpo.como<cuerpo::Subgrafo>()->doc;
  const DocSorvek& b = *a.nodos.at(0).cuerpo.como<cuerpo::Subgrafo>()->doc;
  const auto solo = parsear("unidad bulto = 3 kg\nunidad fardo = 2 bulto\n");
  ASSERT_TRUE(solo);
  for (const DocSorvek* d : {static_cast<const DocSorvek*>(&*r), &a, &b})
    EXPECT_EQ(d->unidades, solo->unidades);
  EXPECT_EQ(&a.catalogo(), &r->catalogo());
  EXPECT_EQ(&b.catalogo(), &r->catalogo());
  core::eval::Estado e;
  e.evaluar_todo(*r);
  EXPECT_EQ(expr::a_texto(**e.valor(1)), "6 kg");
  EXPECT_EQ(escribir(*parsear(escribir(*r))), escribir(*r));
}

// Reading defines a block's unit lines in every level around it, so each is
// written once, in the block that holds it: saved, the document reads back
// the same and counts what it counted, and saving that gives the same text.
// A unit that may use one a block defines stands after the level's nodes.
void unidades_una_vez(const std::string& texto, std::size_t lineas, const std::string& que) {
  auto d = parsear(texto);
  ASSERT_TRUE(d) << que << ": " << d.error().texto();
  const std::string escrito = escribir(*d);
  EXPECT_EQ(resumir(escrito).unidades.size(), lineas) << que << "\n" << escrito;
  EXPECT_EQ(contar(escrito), contar(*d)) << que;
  auto otra = parsear(escrito);
  ASSERT_TRUE(otra) << que << ": " << otra.error().texto() << "\n" << escrito;
  EXPECT_EQ(*otra, *d) << que << "\n" << escrito;
  EXPECT_EQ(escribir(*otra), escrito) << que;
}

TEST(Guion, UnitsInNestedBlocksAreWrittenOnce) {
  for (const std::size_t hondura : {std::size_t{3}, kProfundidadMaxima}) {
    // Units at the top, in the innermost block, and halfway down after the
    // block they use.
    std::string t = "unidad arriba = 3 kg\n";
    for (std::size_t i = 0; i < hondura; ++i) t += "s = subgrafo\n";
    for (int i = 0; i < 5; ++i)
      t += "unidad u" + std::to_string(i) + " = " + std::to_string(i + 1) + " kg\n";
    t += "y = 1 u0\n";
    for (std::size_t i = 0; i < hondura; ++i)
      t += i == hondura / 2 ? "fin\nunidad medio = 5 u2\n" : "fin\n";
    t += "unidad fardo = 2 u1\n";
    const std::string que = "hondura " + std::to_string(hondura);
    unidades_una_vez(t, 8, que);
    // The count is the one of the text read: each line once, in its place.
    EXPECT_EQ(contar(escribir(*parsear(t))), contar(t)) << que;
  }
  // As the writer used to save them: a block's units again at every level
  // around it. Saved, each line stands once, in the block.
  std::string viejo;
  for (int i = 0; i < 3; ++i) viejo += "unidad saco = 50 kg\ns = subgrafo\n";
  viejo += "unidad saco = 50 kg\ny = 2 saco\nfin\nfin\nfin\n";
  unidades_una_vez(viejo, 1, "viejo");
  EXPECT_EQ(lineas_de_unidad(escribir(*parsear(viejo))), "unidad saco = 50 kg\n");
  // Four nodes; the unit read at each of four levels, as often as its lines.
  EXPECT_EQ(contar(viejo).definiciones, 4u + (1u + 2u + 3u + 4u));
  EXPECT_EQ(contar(escribir(*parsear(viejo))).definiciones, 4u + 4u);
  // Two blocks holding the same unit: each its own line.
  unidades_una_vez(
      "a = subgrafo\n  unidad bulto = 3 kg\n  y = 1 bulto\nfin\nb = subgrafo\n  unidad bulto = 3 "
      "kg\n  y = 1 bulto\nfin\nc = subgrafo\n  unidad fardo = 2 kg\n  y = 1 fardo\nfin\n",
      3, "hermanos");
}

// A level may define a unit of the symbol a block below defines otherwise
// (typed at the top after the block was written): its line stands after the
// block, so that the level reads back its own.
TEST(Guion, AUnitOtherThanItsBlocksIsWrittenAfterThem) {
  auto bloque = parsear("unidad saco = 3 kg\ny = 1 saco\n");
  ASSERT_TRUE(bloque);
  DocSorvek d;
  ASSERT_TRUE(d.definir_unidad("saco", "2 kg"));
  ASSERT_TRUE(d.definir_unidad("fardo", "2 saco"));
  ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Subgrafo{core::doc::CajaDoc(std::move(*bloque))}), "s"));
  const std::string escrito = escribir(d);
  EXPECT_EQ(escrito,
            "s = subgrafo\n  unidad saco = 3 kg\n  \n  y = 1 saco\nfin\n\n"
            "unidad saco = 2 kg\nunidad fardo = 2 saco\n");
  auto otra = parsear(escrito);
  ASSERT_TRUE(otra) << otra.error().texto();
  EXPECT_EQ(*otra, d);
  EXPECT_EQ(escribir(*otra), escrito);
  EXPECT_EQ(contar(escrito), contar(d));
}

TEST(Guion, ProvenanceForms) {
  const std::string h(64, 'A');
  auto r = parsear("a = 1 de documento " + h + "\nb = 2 de fechado \"BCV\" 2024-03-05 sobra\n" +
                   "c = 3 de documento " + h + " \"mi ruta\"");
  ASSERT_TRUE(r) << r.error().texto();
  const std::string escrito = escribir(*r);
  EXPECT_EQ(escrito, "a = 1 de documento " + std::string(64, 'a') +
                         " \"\"\nb = 2 de fechado \"BCV\" 2024-03-05\nc = 3 de documento " +
                         std::string(64, 'a') + " \"mi ruta\"\n");
  EXPECT_EQ(error_de("a = 1 de documento " + std::string(63, 'a')).substr(0, 10), "línea 1: ");
}

TEST(Guion, DeepBlocksAreBounded) {
  std::string t;
  for (int i = 0; i < 1000; ++i) t += "s = subgrafo\n";
  t += "y = 1\n";
  for (int i = 0; i < 1000; ++i) t += "fin\n";
  // The limit is named once, at the line of the block that passes it.
  EXPECT_EQ(error_de(t), "línea 65: más de 64 subgrafos anidados");
  // Counted in the whole text, past lines before and inside the blocks.
  const auto anidado = [](int n) {
    std::string s = "a = 1\n\n";
    for (int i = 0; i < n; ++i) s += "s = subgrafo\n  # nivel\n";
    s += "y = 1\n";
    for (int i = 0; i < n; ++i) s += "fin\n";
    return s;
  };
  EXPECT_EQ(error_de(anidado(64)), "ok");
  EXPECT_EQ(error_de(anidado(65)), "línea 131: más de 64 subgrafos anidados");
  EXPECT_EQ(parsear(anidado(65)).error(), (ErrorGuion{131, falla::DemasiadoAnidado{}}));
  // A block that really has no "fin" still says so.
  EXPECT_EQ(error_de("a = 1\ns = subgrafo\n  y = 1\n"), "línea 2: el subgrafo no tiene `fin`");
}

// Nesting as the writer indents it: 5,000 blocks deep, 25 MB of blanks. The
// limit is known from the text's shape alone, so the text is refused before
// any of it is read: ahead of a unit line that fails (units are otherwise
// read first), and without reading the levels above the limit.
TEST(Guion, NestingPastTheLimitIsRefusedBeforeAnythingIsRead) {
  std::string t = "unidad u = 1 noexiste\n";
  for (int i = 0; i < 5000; ++i)
    t += std::string(static_cast<std::size_t>(2 * i), ' ') + "s = subgrafo\n";
  t += "y = 1\n";
  for (int i = 0; i < 5000; ++i) t += "fin\n";
  ASSERT_GT(t.size(), 25'000'000u);
  EXPECT_EQ(parsear(t).error(), (ErrorGuion{66, falla::DemasiadoAnidado{}}));
  // Typed after the document's units, it counts their lines.
  auto previas = parsear("unidad saco = 50 kg\n");
  ASSERT_TRUE(previas);
  EXPECT_EQ(parsear_tras(t.substr(t.find('\n') + 1), *previas).error(),
            (ErrorGuion{66, falla::DemasiadoAnidado{}}));
  // A unit line that ends like a block opener nests for the search of the
  // end but is no block the reading enters: it does not count.
  std::string u = "unidad subgrafo = 1 kg\n";
  for (int i = 0; i < 63; ++i) u += "s = subgrafo\n";
  u += "unidad v = subgrafo\nunidad w = subgrafo\nfin\nfin\n";
  for (int i = 0; i < 63; ++i) u += "fin\n";
  EXPECT_FALSE(std::holds_alternative<falla::DemasiadoAnidado>(parsear(u).error().falla));
}

// What a script defines and the bytes of its expressions are bounded, and
// known from its lines alone: the limit refuses the text at the line that
// passes it, before any line is read (ahead of a line that would fail), and
// blank lines, comments and the "fin" of a block count for nothing.
TEST(Guion, DefinitionsAndExpressionsPastTheLimitAreRefusedBeforeAnythingIsRead) {
  // A line that fails ("= 1"), then nodes with a blank line and a comment
  // now and then: the line of the definition past the limit is named.
  const std::size_t kMax = kDefinicionesMaximas;
  const auto texto_de = [](std::size_t definiciones, std::uint64_t* pasa) {
    std::string t = "= 1\n";
    std::uint64_t lineas = 1;
    for (std::size_t i = 1; i < definiciones; ++i) {
      t += "n" + std::to_string(i) + " = 1\n";
      if (++lineas, i == kDefinicionesMaximas) *pasa = lineas;
      if (i % 1000 == 0) t += "\n  # un comentario\n", lineas += 2;
    }
    return t;
  };
  std::uint64_t linea = 0;
  EXPECT_EQ(parsear(texto_de(kMax, &linea)).error(), (ErrorGuion{1, falla::FaltaNombre{}}));
  const auto demas = parsear(texto_de(kMax + 1, &linea));
  ASSERT_FALSE(demas);
  EXPECT_EQ(demas.error(), (ErrorGuion{linea, falla::DemasiadasDefiniciones{}}));
  EXPECT_EQ(demas.error().texto(), "línea " + std::to_string(linea) + ": más de " +
                                       std::to_string(kMax) +
                                       " definiciones (nodos y unidades), el máximo que se abre");
  // A unit line counts once for each level that holds it: the script's and
  // the two blocks' around it. The four nodes count once.
  const auto en_bloques = [](std::size_t unidades) {
    std::string t = "s = subgrafo\n  t = subgrafo\n";
    for (std::size_t i = 0; i < unidades; ++i)
      t += "    unidad u_" + std::to_string(i) + " = 2 kg\n";
    return t + "    y = 1\n  fin\n  z = t\nfin\n";
  };
  const auto cabe = parsear(en_bloques((kMax - 4) / 3));
  EXPECT_TRUE(cabe) << cabe.error().texto();
  EXPECT_EQ(parsear(en_bloques((kMax - 4) / 3 + 1)).error(),
            (ErrorGuion{(kMax - 4) / 3 + 3, falla::DemasiadasDefiniciones{}}));

  // Expressions: the bytes right of each "=" (a knob's or a delay's body
  // included), up to the limit.
  const std::string cuerpo(1000, '1');
  std::string t;
  std::size_t bytes = 0;
  std::uint64_t n = 0;
  while (bytes + cuerpo.size() <= kBytesDeExpresiones) {
    t += "n" + std::to_string(n++) + " =  " + cuerpo + "  # sin contar\n";
    bytes += cuerpo.size();
  }
  t += "k = deslizador 0..1\n";
  bytes += std::string_view("deslizador 0..1").size();
  ASSERT_LE(bytes, kBytesDeExpresiones);
  const auto todas = parsear(t);
  EXPECT_TRUE(todas) << todas.error().texto();
  t += "u = " + std::string(kBytesDeExpresiones - bytes + 1, '2') + "\n";
  const auto pasa = parsear(t);
  EXPECT_EQ(pasa.error(), (ErrorGuion{n + 2, falla::DemasiadasExpresiones{}}));
  EXPECT_EQ(pasa.error().texto(), "línea " + std::to_string(n + 2) + ": más de " +
                                      std::to_string(kBytesDeExpresiones >> 20) +
                                      " MiB de expresiones, el máximo que se abre");
  // A unit's expression counts once for each level that holds it: nine of
  // 60,000 bytes pass the limit in blocks deep enough, not outside them.
  const std::size_t kHondura = kBytesDeExpresiones / (9 * 60'000);
  std::string unidades;
  for (int i = 0; i < 9; ++i)
    unidades += "unidad u" + std::to_string(i) + " = " + std::string(60'000, '3') + "\n";
  EXPECT_FALSE(
      std::holds_alternative<falla::DemasiadasExpresiones>(parsear(unidades).error().falla));
  std::string bloques;
  for (std::size_t i = 0; i < kHondura; ++i) bloques += "s = subgrafo\n";
  bloques += unidades + "  y = 1\n";
  for (std::size_t i = 0; i < kHondura; ++i) bloques += "fin\n";
  EXPECT_EQ(parsear(bloques).error(), (ErrorGuion{kHondura + 9, falla::DemasiadasExpresiones{}}));
}

// Names and bodies are trimmed of every White_Space character at both
// ends, ASCII or not, and of nothing else: a letter outside ASCII stays.
TEST(Guion, NamesAndBodiesAreTrimmedOfEveryBlank) {
  struct Caso {
    const char* linea;
    const char* nombre;
    const char* cuerpo;
  };
  const Caso casos[] = {
      {" \t x \v= 1 kg \f\r\n", "x", "1 kg"},
      {"\u00A0x\u2003= \u30001 kg\u00A0", "x", "1 kg"},
      {"\u2028caf\u00E9 = \u00E9 + 1\u0085", "caf\u00E9", "\u00E9 + 1"},
      {"\u00E9\u00A0\u00E9 = 2 \u00B7 3", "\u00E9\u00A0\u00E9", "2 \u00B7 3"},
  };
  for (const Caso& c : casos) {
    const auto d = parsear(c.linea);
    ASSERT_TRUE(d) << c.linea << ": " << d.error().texto();
    ASSERT_EQ(d->nodos.size(), 1u) << c.linea;
    const auto& n = d->nodos.begin()->second;
    EXPECT_EQ(n.nombre, std::optional<std::string>(c.nombre)) << c.linea;
    EXPECT_EQ(n.cuerpo.como<core::doc::cuerpo::Expresion>()->texto(), c.cuerpo) << c.linea;
  }
}

// An expression is read only when the document is evaluated, but one longer
// than the expression language reads is refused with the script, at its
// line: a 50 MB line is not kept, copied and shown only to fail.
TEST(Guion, AnOverlongExpressionIsRefusedAtItsLine) {
  const auto largo = expr::ErrorSorvek(
      expr::error::SintaxisInesperada{expr::parse::kLongitudMaxima, expr::parse::kMasCorta});
  std::string suma = "1";
  while (suma.size() + 2 <= expr::parse::kLongitudMaxima) suma += "+1";
  auto cabe = parsear("x = " + suma + "\n");
  ASSERT_TRUE(cabe) << cabe.error().texto();
  EXPECT_EQ(cabe->nodos.at(0).cuerpo.como<core::doc::cuerpo::Expresion>()->texto(), suma);

  std::string linea(50'000'001, '+');
  for (std::size_t i = 0; i < linea.size(); i += 2) linea[i] = '1';
  linea = "y = " + linea;
  EXPECT_EQ(parsear("a = 1\n" + linea + "\n").error(), (ErrorGuion{2, falla::Expresion{largo}}));
  // One byte past the bound, whatever follows the body.
  linea = "y = " + suma + "+1";
  EXPECT_EQ(parsear("a = 1\n" + linea + " de mano\n").error(),
            (ErrorGuion{2, falla::Expresion{largo}}));
  // In a block, the block's error names it.
  const auto en = parsear("s = subgrafo\n  b = 2\n  " + linea + "\nfin\n");
  ASSERT_FALSE(en);
  EXPECT_EQ(en.error(), (ErrorGuion{1, falla::EnSubgrafo{std::make_shared<const ErrorGuion>(
                                           ErrorGuion{2, falla::Expresion{largo}})}}));
  // A typed line is read the same way.
  auto previas = parsear("unidad saco = 50 kg\n");
  ASSERT_TRUE(previas);
  EXPECT_EQ(parsear_tras(linea, *previas).error(), (ErrorGuion{2, falla::Expresion{largo}}));
}

// A block written again, to the last byte, is the same document: shared by
// its boxes as the copies of one box share theirs, and as read on its own.
// A block that differs in anything is a document of its own.
TEST(Guion, ABlockWrittenAgainIsTheSameDocument) {
  const std::string bloque =
      "  unidad saco = 2 kg\n  y = x * 1 saco\n  t = subgrafo\n    c = y\n  fin\n";
  auto r = parsear("x = 3\na = subgrafo\n" + bloque + "fin\nb = subgrafo\n" + bloque +
                   "fin\nc = subgrafo\n" + bloque + "  z = t + 1\nfin\n");
  ASSERT_TRUE(r) << r.error().texto();
  const auto caja = [&](std::uint64_t id) -> const core::doc::CajaDoc& {
    return r->nodos.at(id).cuerpo.como<cuerpo::Subgrafo>()->doc;
  };
  EXPECT_TRUE(caja(1).comparte(caja(2)));
  EXPECT_FALSE(caja(1).comparte(caja(3)));
  auto solo = parsear(bloque);
  ASSERT_TRUE(solo) << solo.error().texto();
  EXPECT_EQ(*caja(2), *solo);
  EXPECT_EQ(*caja(1), *caja(2));
  // Written, each box writes its block.
  auto vuelta = parsear(escribir(*r));
  ASSERT_TRUE(vuelta);
  EXPECT_EQ(*vuelta, *r);
}

// Blocks are read in place, as ranges of the whole text: their lines, line
// numbers and line ends are those of a block read on its own.
TEST(Guion, BlocksReadInPlaceAsOnTheirOwn) {
  const std::string bloque =
      "  unidad saco = 2 kg  # dentro\r\n\r\n  b = 1 saco\r\n  t = subgrafo\n    c = 3\n  fin\n"
      "  d = b + t\r";
  auto solo = parsear(bloque);
  ASSERT_TRUE(solo) << solo.error().texto();
  auto todo = parsear("a = 1\ns = subgrafo de mano\n" + bloque + "\nfin\ne = s * 2\n");
  ASSERT_TRUE(todo) << todo.error().texto();
  const auto* g = todo->nodos.at(1).cuerpo.como<core::doc::cuerpo::Subgrafo>();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(*g->doc, *solo);
  EXPECT_EQ(todo->unidades.size(), 1u);
  struct Caso {
    std::string texto, error;
  };
  const Caso casos[] = {
      {"a = 1\r\ns = subgrafo\r\n  b = 1\r\n  = 2\r\nfin\r\n",
       "línea 2: adentro del subgrafo: línea 2: falta el nombre antes del `=`"},
      {"s = subgrafo\n  t = subgrafo\n    x = 1\n  fin\n  t = 2\nfin\n",
       "línea 1: adentro del subgrafo: línea 4: \"t\" ya estaba declarado"},
      {"s = subgrafo\n  t = subgrafo\n    x = 1\nfin\n", "línea 1: el subgrafo no tiene `fin`"},
      {"s = subgrafo\n  t = subgrafo\n    = 1\n  fin\n  y = t\nfin\n",
       "línea 1: adentro del subgrafo: línea 1: adentro del subgrafo: línea 1: falta el nombre "
       "antes del `=`"},
      {"s = subgrafo\nfin\n", "línea 1: el subgrafo no tiene una salida (falta una cabeza)"},
  };
  for (const auto& c : casos) EXPECT_EQ(error_de(c.texto), c.error) << c.texto;
}

// A block is written as its document would be on its own, each of its lines
// then indented by two blanks as the lines of a text are read (a carriage
// return before a line feed goes): at every depth, whatever its texts hold.
TEST(Guion, ABlockIsWrittenAsItsDocumentIndented) {
  const auto sangrado = [](const std::string& t) {
    std::string out;
    std::size_t i = 0;
    while (i < t.size()) {
      const std::size_t fin = t.find('\n', i);
      std::string l = t.substr(i, fin == std::string::npos ? std::string::npos : fin - i);
      if (fin != std::string::npos && !l.empty() && l.back() == '\r') l.pop_back();
      out += "  " + l + "\n";
      i = fin == std::string::npos ? t.size() : fin + 1;
    }
    return out;
  };
  DocSorvek d;
  const auto nodo = [](DocSorvek& x, const char* nombre, const char* texto) {
    (void)x.nombrar(x.expresion(texto), nombre);
  };
  // From the inside out: texts that end in carriage returns or hold a line
  // feed, a unit and a delay on every level.
  for (int nivel = 0; nivel < 4; ++nivel) {
    DocSorvek fuera;
    ASSERT_TRUE(fuera.definir_unidad("u" + std::to_string(nivel), "2 kg"));
    nodo(fuera, "a", "1\r\r\r");
    nodo(fuera, "b", "a\nc = 2\r\r");
    const auto r = fuera.agregar(
        cuerpo::Retardo{*expr::eval::calcular_con("1", expr::SinVariables{}, fuera.catalogo())});
    (void)fuera.nombrar(r, "r");
    ASSERT_TRUE(fuera.conectar(0, r, "entrada"));
    if (nivel > 0) (void)fuera.nombrar(fuera.agregar(cuerpo::Subgrafo{core::doc::CajaDoc(d)}), "s");
    nodo(fuera, "\r", "\r");
    const std::string propio = escribir(fuera);
    if (nivel > 0) {
      const std::string anidado = escribir(d);
      const std::size_t linea = propio.find("s = subgrafo\n");
      ASSERT_NE(linea, std::string::npos) << propio;
      const std::size_t dentro = linea + std::string("s = subgrafo\n").size();
      EXPECT_EQ(propio.substr(dentro, sangrado(anidado).size() + 4), sangrado(anidado) + "fin\n")
          << nivel << "\n"
          << propio;
    }
    d = std::move(fuera);
  }
}

// Written a piece at a time, a document gives the same text: pieces of
// whole lines, each near the piece size, for a document nested, with units
// and with lines longer than a piece.
TEST(Guion, WrittenInPiecesAsWhole) {
  DocSorvek d;
  for (int nivel = 0; nivel < 3; ++nivel) {
    DocSorvek fuera;
    ASSERT_TRUE(fuera.definir_unidad("u" + std::to_string(nivel), "2 kg"));
    for (int i = 0; i < 4000; ++i)
      (void)fuera.nombrar(fuera.expresion("n" + std::to_string(i) + " + 1"),
                          "n" + std::to_string(i + 1));
    (void)fuera.nombrar(fuera.expresion(std::string(100'000, '1')), "larga");
    if (nivel > 0) (void)fuera.nombrar(fuera.agregar(cuerpo::Subgrafo{core::doc::CajaDoc(d)}), "s");
    d = std::move(fuera);
  }
  const std::string entero = escribir(d);
  ASSERT_GT(entero.size(), 300'000u);
  std::vector<std::string> trozos;
  escribir_por_trozos(d, [&](std::string_view t) { trozos.emplace_back(t); });
  std::string junto;
  for (const std::string& t : trozos) {
    EXPECT_FALSE(t.empty());
    EXPECT_EQ(t.back(), '\n');
    junto += t;
  }
  EXPECT_EQ(junto, entero);
  EXPECT_GT(trozos.size(), 4u);
  escribir_por_trozos(DocSorvek{},
                      [&](std::string_view) { ADD_FAILURE() << "a piece of nothing"; });
}

TEST(Guion, SummaryOfWhatTheDocumentDoesNotKeep) {
  struct Caso {
    const char* texto;
    Resumen resumen;
  };
  const Caso casos[] = {
      {"", {}},
      {"# sólo\n\n  # otra\n", {2, {}}},
      {"unidad saco = 50 kg  # de papas\nunit legua = 5 km\nunidadx = 1\n", {1, {"saco", "legua"}}},
      {"s = subgrafo\n  unidad saco = 2 kg\nfin\nunidad saco = 3 kg\n", {0, {"saco", "saco"}}},
      {"\xEF\xBB\xBFunidad a = 1 m\r\n#\r\n", {1, {"a"}}},
  };
  for (const auto& c : casos) EXPECT_EQ(resumir(c.texto), c.resumen) << c.texto;
}

TEST(Guion, SkipsAByteOrderMarkAtTheStart) {
  const std::string marca = "\xEF\xBB\xBF";
  auto con = parsear(marca + "masa = 70 kg\npeso = masa * 2\n");
  ASSERT_TRUE(con) << con.error().texto();
  EXPECT_EQ(*con, *parsear("masa = 70 kg\npeso = masa * 2\n"));
  ASSERT_TRUE(con->nodos.at(0).nombre);
  EXPECT_EQ(*con->nodos.at(0).nombre, "masa");
  EXPECT_EQ(con->aristas.size(), 1u);
  // Also before a unit line; only at the very start.
  auto unidad = parsear(marca + "unidad saco = 50 kg\nx = 2 saco\n");
  ASSERT_TRUE(unidad);
  EXPECT_EQ(unidad->unidades.at(0).simbolo, "saco");
  // Anywhere else the mark would begin a name, one that written first in a
  // file would reopen without it: refused where it stands.
  EXPECT_EQ(error_de("a = 1\n" + marca + "b = 2\n"),
            "línea 2: el nombre \"\\u{feff}b\" empieza con U+FEFF, que al abrir un archivo se "
            "toma por una marca de orden de bytes");
}

// Every script the writer writes reads back as the document it was written
// from: a name the reader would change or refuse at the start of a file
// (a byte-order mark) is refused wherever it is read, and by the document.
TEST(Guion, ANameThatBeginsWithAByteOrderMarkIsRefusedSoEveryScriptReopens) {
  const std::string marca = "\xEF\xBB\xBF";
  const std::string motivo =
      " empieza con U+FEFF, que al abrir un archivo se toma por una marca de orden de bytes";
  struct Caso {
    std::string texto;
    std::string error;  // empty: read, and read back the same once written
  };
  const std::vector<Caso> casos = {
      {" " + marca + "= 1\n", "línea 1: el nombre \"\\u{feff}\"" + motivo},
      {" " + marca + "x = 1\n", "línea 1: el nombre \"\\u{feff}x\"" + motivo},
      {marca + marca + "x = 1\n", "línea 1: el nombre \"\\u{feff}x\"" + motivo},
      {"s = subgrafo\n  " + marca + "y = x * 2\nfin\n",
       "línea 1: adentro del subgrafo: línea 1: el nombre \"\\u{feff}y\"" + motivo},
      {marca + "x = 1\n", ""},
      {"x" + marca + " = 1\n", ""},
      {"\u200Bx = 1\n", ""},
  };
  for (const auto& c : casos) {
    auto uno = parsear(c.texto);
    if (!c.error.empty()) {
      EXPECT_EQ(uno ? "ok" : uno.error().texto(), c.error) << c.texto;
      continue;
    }
    ASSERT_TRUE(uno) << c.texto << uno.error().texto();
    const std::string escrito = escribir(*uno);
    auto dos = parsear(escrito);
    ASSERT_TRUE(dos) << escrito << dos.error().texto();
    EXPECT_EQ(*dos, *uno) << escrito;
  }
  DocSorvek d;
  const auto id = d.expresion("1");
  const auto h = d.nombrar(id, marca + "x");
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error(), core::doc::ErrorDoc{core::doc::error_doc::NombreConMarca{marca + "x"}});
  EXPECT_FALSE(d.nodos.at(id).nombre);
}

TEST(Guion, RoundTrips) {
  const std::vector<std::string> fixtures = {
      "unidad saco = 50 kg\n\nk = deslizador 0 kg..10 saco paso 1 kg = 2 kg\np = k * 2\n",
      "a = 1 de mano\nacum = retardo(0 m) <- b\nb = acum + 2 m\n",
      "x = deslizador 0..1 paso 0.1 = 0.5\nsub = subgrafo de mano\n  unidad legua = 5 km\n\n"
      "  y = x * 2 legua\nfin\nz = sub + 1 km\n",
  };
  for (const auto& f : fixtures) {
    auto uno = parsear(f);
    ASSERT_TRUE(uno) << f << uno.error().texto();
    const std::string escrito = escribir(*uno);
    auto dos = parsear(escrito);
    ASSERT_TRUE(dos) << escrito << dos.error().texto();
    EXPECT_EQ(*dos, *uno) << escrito;
    EXPECT_EQ(escribir(*dos), escrito);
  }
}

// Write, read and write again: the same text twice and the same document.
void escrito_y_leido(const DocSorvek& d, const std::string& esperado) {
  const std::string escrito = escribir(d);
  EXPECT_EQ(escrito, esperado);
  auto uno = parsear(escrito);
  ASSERT_TRUE(uno) << escrito << uno.error().texto();
  EXPECT_EQ(escribir(*uno), escrito);
  auto dos = parsear(escribir(*uno));
  ASSERT_TRUE(dos);
  EXPECT_EQ(*dos, *uno);
}

TEST(Guion, NodesNamedLikeUnitKeywords) {
  // Read as nodes, since no blank follows the keyword; written so they stay nodes.
  auto r = parsear("unidad=2\nunit=x\nx = 1\n");
  ASSERT_TRUE(r) << r.error().texto();
  ASSERT_EQ(r->nodos.size(), 3u);
  EXPECT_EQ(r->nodos.at(0).nombre, "unidad");
  EXPECT_EQ(r->nodos.at(1).nombre, "unit");
  EXPECT_TRUE(r->unidades.empty());
  escrito_y_leido(*r, "unidad= 2\nunit= x\nx = 1\n");

  // What was written before reads as a unit line without a symbol, refused as ever.
  auto viejo = parsear("unidad saco = 50 kg\nunit = deslizador 0..10 = 3\n");
  ASSERT_FALSE(viejo);
  EXPECT_EQ(viejo.error().linea, 2u);

  // Every body form, beside a real unit line, and inside a block.
  const auto valor = [](const char* t) {
    return *expr::eval::calcular_con(t, expr::SinVariables{}, {});
  };
  DocSorvek d;
  ASSERT_TRUE(d.definir_unidad("saco", "50 kg"));
  auto k = d.agregar(cuerpo::Deslizador{valor("0"), valor("10"), valor("1"), valor("3")});
  ASSERT_TRUE(d.nombrar(k, "unit"));
  auto r2 = d.agregar(cuerpo::Retardo{valor("0")});
  ASSERT_TRUE(d.nombrar(r2, "unidad"));
  ASSERT_TRUE(d.conectar(k, r2, "entrada"));
  auto interno = parsear("unidad= 2 saco");
  ASSERT_TRUE(interno) << interno.error().texto();
  auto g = d.agregar(cuerpo::Subgrafo{core::doc::CajaDoc(std::move(*interno))});
  ASSERT_TRUE(d.nombrar(g, "sub"));
  escrito_y_leido(d,
                  "unidad saco = 50 kg\n\n"
                  "unit= deslizador 0..10 paso 1 = 3\n"
                  "unidad= retardo(0) <- unit\n"
                  "sub = subgrafo\n"
                  "  unidad= 2 saco\n"
                  "fin\n");
}

TEST(Guion, RefusesTextThatIsNotUtf8) {
  struct Caso {
    std::string texto;
    std::uint64_t linea;
    std::size_t byte;
  };
  const std::vector<Caso> casos = {
      {"r\xa4 = r", 1, 1},                               // a lone continuation byte
      {"a = 1\n# \xff\n", 2, 2},                         // also in a comment
      {"a = \xc0\x80", 1, 4},                            // an overlong NUL
      {"a = \xed\xa0\x80", 1, 4},                        // a surrogate
      {"a = 1\nb = \xe2\x82", 2, 4},                     // cut short at the end
      {"unidad s\xf5 = 2 kg", 1, 8},                     // past U+10FFFF, on a unit line
      {"s = subgrafo\n  y = 1\n  \xfe = 2\nfin", 3, 2},  // counted in the whole text
  };
  for (const auto& c : casos) {
    auto r = parsear(c.texto);
    ASSERT_FALSE(r) << c.texto;
    EXPECT_EQ(r.error(), (ErrorGuion{c.linea, falla::NoUtf8{c.byte}})) << c.texto;
  }
  EXPECT_EQ(error_de("a = 1\nr\xa4 = r"),
            "línea 2: el texto no es UTF-8 desde el byte 1 de la línea");
}

TEST(Guion, UnicodeTextSurvivesTheRecord) {
  // Script, binary record and script again: what the reader takes, the record keeps.
  const std::string texto =
      "unidad ñandú = 3 kg  # comentario: café\n\n"
      "Δt = 2 s\nµ_total = Δt * 3 ñandú de fechado \"Año\" 2024-03-05\n"
      "名前 = 𝜋 + 1\n";
  auto uno = parsear(texto);
  ASSERT_TRUE(uno) << uno.error().texto();
  auto vuelta = registro::decodificar(registro::codificar(*uno));
  ASSERT_TRUE(vuelta) << pulte::format::texto(vuelta.error());
  EXPECT_EQ(*vuelta, *uno);
  EXPECT_EQ(escribir(*vuelta), escribir(*uno));
  auto dos = parsear(escribir(*vuelta));
  ASSERT_TRUE(dos);
  EXPECT_EQ(*dos, *uno);
}
}  // namespace
}  // namespace sorvek::store::guion

namespace sorvek::store::guion {
namespace {

expr::Valor base(const char* numero, expr::Ejes ejes) {
  return expr::Valor{expr::Magnitud::exacto(*platform::Decimal::parse(numero)),
                     expr::Dimension{ejes, std::nullopt}, std::nullopt};
}

// Values too small for the text form's ten decimals are labelled with ten
// significant digits, but a save writes the same bytes as before that:
// the expected script was written by the program before the change.
TEST(Guion, SavedBytesDoNotFollowTheLabels) {
  auto fl = [](double x) { return expr::Valor::numero(expr::Magnitud::flotante(x)); };
  DocSorvek d;
  const double chico = 0.000000392 / 99.72;
  ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Constante{fl(chico)}), "c"));
  ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Constante{fl(1.0 / 3 * 1e-12)}), "t"));
  ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Constante{fl(-1.0 / 30000000)}), "n"));
  ASSERT_TRUE(d.nombrar(
      d.agregar(cuerpo::Deslizador{fl(0), fl(2 * chico), fl(2 * chico / 100), fl(chico)}), "k"));
  ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Retardo{fl(1.0 / 3000)}), "r"));
  ASSERT_TRUE(d.nombrar(d.expresion("0.000000392 / 99.72"), "e"));
  ASSERT_TRUE(d.nombrar(d.expresion("1/3*0.000000000001 + k"), "f"));
  ASSERT_TRUE(d.nombrar(d.expresion("c * 1 km"), "g"));
  (void)d.cablear_por_nombre();
  const std::string antes =
      "c = 0.000000003931006819093462 * pi^0\n"
      "t = 0.0000000000003333333333333333 * pi^0\n"
      "n = -0.000000033333333333333334 * pi^0\n"
      "k = deslizador 0 * pi^0..0.000000007862013638186924 * pi^0 paso "
      "0.00000000007862013638186924 * pi^0 = 0.000000003931006819093462 * pi^0\n"
      "r = retardo(0.0003333333333333333 * pi^0) <- r\n"
      "e = 0.000000392 / 99.72\n"
      "f = 1/3*0.000000000001 + k\n"
      "g = c * 1 km\n";
  EXPECT_EQ(escribir(d), antes);
  core::eval::Estado e;
  e.evaluar_todo(d);
  const std::pair<const char*, const char*> rotulos[] = {
      {"c", "≈3.931006819e-9"},    {"t", "≈3.333333333e-13"}, {"n", "≈-3.333333333e-8"},
      {"k", "≈3.931006819e-9"},    {"e", "≈3.931006819e-9"},  {"f", "≈3.931340152e-9"},
      {"g", "≈3.931006819e-9 km"},
  };
  for (const auto& [nombre, rotulo] : rotulos) {
    std::uint64_t id = 0;
    for (const auto& [i, n] : d.nodos) {
      if (n.nombre == nombre) id = i;
    }
    const auto* v = e.valor(id);
    ASSERT_TRUE(v && v->has_value()) << nombre;
    EXPECT_EQ(v->value().rotulo(), rotulo) << nombre;
  }
  // Read back and written again: the same bytes.
  auto vuelta = parsear(antes);
  ASSERT_TRUE(vuelta) << vuelta.error().texto();
  EXPECT_EQ(escribir(*vuelta), antes);
}

TEST(Guion, WritesWhatReadsBack) {
  const expr::Valor frecuencia = base("0.5", {0, 0, -1, 0, 0, 0, 0, 0});
  const expr::Valor viscosidad = base("3", {-1, 1, -2, 0, 0, 0, 0, 0});
  DocSorvek d;
  const auto k = d.agregar(cuerpo::Deslizador{frecuencia, frecuencia, frecuencia, frecuencia});
  ASSERT_TRUE(d.nombrar(k, "k"));
  const auto r = d.agregar(cuerpo::Retardo{viscosidad});
  ASSERT_TRUE(d.nombrar(r, "r"));
  const auto e = d.expresion("20% de r");
  ASSERT_TRUE(d.nombrar(e, "e"));
  ASSERT_TRUE(d.conectar(e, r, "entrada"));
  const std::string escrito = escribir(d);
  auto vuelta = parsear(escrito);
  ASSERT_TRUE(vuelta) << escrito << vuelta.error().texto();
  const auto* s = vuelta->nodos.at(0).cuerpo.como<cuerpo::Deslizador>();
  ASSERT_TRUE(s) << escrito;
  EXPECT_EQ(s->min.magnitud, frecuencia.magnitud) << escrito;
  EXPECT_EQ(s->valor.dimension, frecuencia.dimension) << escrito;
  const auto* ret = vuelta->nodos.at(1).cuerpo.como<cuerpo::Retardo>();
  ASSERT_TRUE(ret) << escrito << vuelta->nodos.at(1).etiqueta();
  EXPECT_EQ(ret->inicial.magnitud, viscosidad.magnitud) << escrito;
  EXPECT_EQ(ret->inicial.dimension, viscosidad.dimension) << escrito;
  EXPECT_EQ(escrito,
            "k = deslizador 0.5 / (1 s)..0.5 / (1 s) paso 0.5 / (1 s) = 0.5 / (1 s)\n"
            "r = retardo(3 m^-1\u00B7kg\u00B7s^-2) <- e\ne = 20% of r\n");
  EXPECT_EQ(vuelta->nodos.at(2).cuerpo.como<cuerpo::Expresion>()->texto(), "20% of r");
  EXPECT_EQ(vuelta->origen_de(1, "entrada"), 2u);
  // Read back, the knob's values show as they did, in base symbols; the
  // delay's, which cannot hold ")", in a unit of its own text.
  auto tercera = parsear(escribir(*vuelta));
  ASSERT_TRUE(tercera);
  EXPECT_EQ(escribir(*tercera), escribir(*vuelta));

  // Values that already read back are written as they always were.
  auto plano = parsear("k = deslizador 0 m..2 km paso 1 m = 5 m\nr = retardo(2 kg) <- r\n");
  ASSERT_TRUE(plano) << plano.error().texto();
  EXPECT_EQ(escribir(*plano), "k = deslizador 0 m..2 km paso 1 m = 5 m\nr = retardo(2 kg) <- r\n");
}

// Long scripts, whose reading looks names up several lines ahead: blank and
// comment lines, units, blocks whose own names may repeat outer ones, names
// too long to sit inside their string, and now and then a name declared
// twice. The first repeated name is the error; without one, every name is
// its node's and every cable comes from the node the text names.
TEST(Guion, LongScriptsFindTheirNamesAndRepeats) {
  std::mt19937 rng(29);
  for (int ronda = 0; ronda < 40; ++ronda) {
    std::string t;
    std::vector<std::string> nombres;  // outer names, in node order
    std::set<std::string> vistos;
    std::map<std::string, std::string> lee;  // name -> the name its text reads
    std::size_t linea = 0;
    std::size_t repetida = 0;
    std::string repetido;
    const auto poner = [&](const std::string& l) {
      t += l + "\n";
      ++linea;
    };
    for (int i = 0; i < 150; ++i) {
      const auto tipo = rng() % 12;
      if (tipo == 0) {
        poner(rng() % 2 ? "" : "# una nota = con igual");
        continue;
      }
      if (tipo == 1) {
        poner("unidad u" + std::to_string(i) + " = 2 m");
        continue;
      }
      std::string nombre = rng() % 4 == 0 ? "nombre_mas_largo_que_quince_" + std::to_string(i)
                                          : "n" + std::to_string(i);
      // Every other script repeats a name now and then.
      if (ronda % 2 == 1 && rng() % 80 == 0 && !nombres.empty()) {
        nombre = nombres[rng() % nombres.size()];
      }
      if (vistos.count(nombre) && repetida == 0) {
        repetida = linea + 1;
        repetido = nombre;
      }
      vistos.insert(nombre);
      if (tipo == 2) {
        poner(nombre + " = subgrafo");
        const std::string dentro = nombres.empty() ? "a" : nombres[rng() % nombres.size()];
        poner("  " + dentro + " = 1");
        poner("  b = " + dentro + " + 1  # la salida");
        poner("fin");
      } else if (nombres.empty() || rng() % 5 == 0) {
        poner("  " + nombre + "=3   # sin entradas");
      } else {
        const std::string fuente = nombres[rng() % nombres.size()];
        lee[nombre] = fuente;
        poner(nombre + " = " + fuente + " * 2");
      }
      nombres.push_back(nombre);
    }
    auto r = parsear(t);
    if (repetida != 0) {
      ASSERT_FALSE(r) << "ronda " << ronda;
      EXPECT_EQ(r.error().texto(),
                "línea " + std::to_string(repetida) + ": \"" + repetido + "\" ya estaba declarado")
          << "ronda " << ronda;
      continue;
    }
    ASSERT_TRUE(r) << "ronda " << ronda << ": " << r.error().texto();
    std::map<std::string, std::uint64_t> id_de;
    std::vector<std::string> leidos;
    for (const auto& [id, n] : r->nodos) {
      ASSERT_TRUE(n.nombre);
      leidos.push_back(*n.nombre);
      id_de[*n.nombre] = id;
    }
    EXPECT_EQ(leidos, nombres) << "ronda " << ronda;
    for (const auto& [nombre, fuente] : lee) {
      EXPECT_EQ(r->origen_de(id_de.at(nombre), fuente), id_de.at(fuente)) << nombre;
    }
    EXPECT_EQ(r->aristas.size(), lee.size()) << "ronda " << ronda;
  }
}

}  // namespace
}  // namespace sorvek::store::guion

namespace sorvek::store::guion {
namespace {

expr::Valor calculado(const char* t) {
  return *expr::eval::calcular_con(t, expr::SinVariables{}, {});
}

// What the written text gives back, node by node in order: the name, and
// every value the body holds (a constant comes back as an expression of its
// text, evaluated here), or the provenance.
std::vector<std::string> como_se_lee(const DocSorvek& d) {
  std::vector<std::string> out;
  const auto texto = [](const expr::Valor& v) {
    return expr::a_texto(v) + (v.magnitud.es_exacto() ? "" : " binario") + " [" +
           expr::render::render(expr::Expr::literal(v)) + "]";
  };
  for (const auto& [id, n] : d.nodos) {
    std::string s = n.nombre.value_or("?") + ":";
    if (const auto* x = n.cuerpo.como<cuerpo::Expresion>()) {
      auto v = expr::eval::calcular_con(x->texto(), expr::SinVariables{}, d.catalogo());
      s += v ? texto(*v) : "expresión " + x->texto();
    } else if (const auto* c = n.cuerpo.como<cuerpo::Constante>()) {
      s += texto(c->valor);
    } else if (const auto* k = n.cuerpo.como<cuerpo::Deslizador>()) {
      s += texto(k->min) + " " + texto(k->max) + " " + texto(k->paso) + " " + texto(k->valor);
    } else if (const auto* r = n.cuerpo.como<cuerpo::Retardo>()) {
      s += "retardo " + texto(r->inicial);
    }
    if (n.origen) s += " de " + core::origen::a_texto(*n.origen);
    out.push_back(std::move(s));
  }
  return out;
}

// The forms the README gives a user for a delay, a knob with its range and a
// subgraph read as it says.
TEST(Guion, TheFormsAUserIsToldOf) {
  struct Caso {
    std::string texto;
    std::vector<std::pair<std::string, std::string>> valores;  // node, value
    std::vector<std::pair<std::string, std::string>> tras_un_paso;
  };
  const std::vector<Caso> casos = {
      {"masa = 70 kg                          # a number with its unit\n"
       "peso = masa * 9.8 m/s^2               # computed from other nodes, by their names\n"
       "unidad saco = 50 kg                   # a unit of your own\n"
       "v = deslizador 80 km/h..130 km/h paso 1 km/h = 100 km/h   # a knob: range, step, value\n"
       "nuevo = saldo * 1.05\n"
       "saldo = retardo(1000 EUR) <- nuevo    # a delay: 1000 EUR, then nuevo's value of the "
       "step before\n",
       {{"saldo", "1000 EUR"}, {"nuevo", "1050 EUR"}, {"peso", "686 m·kg/s^2"}, {"v", "100 km/h"}},
       {{"saldo", "1050 EUR"}, {"nuevo", "1102.5 EUR"}}},
      {"v = deslizador 80 km/h..130 km/h paso 1 km/h = 100 km/h\nt = 50 km / v -> min\n",
       {{"v", "100 km/h"}, {"t", "30 min"}},
       {}},
      {"x = 3\ndoble = subgrafo\n  y = x * 2\nfin\n", {{"doble", "6"}}, {}},
  };
  for (const auto& c : casos) {
    auto d = parsear(c.texto);
    ASSERT_TRUE(d) << c.texto << d.error().texto();
    core::eval::Estado e;
    e.evaluar_todo(*d);
    const auto valor_de = [&](const std::string& nombre) {
      for (const auto& [id, n] : d->nodos) {
        if (n.nombre != nombre) continue;
        const auto* v = e.valor(id);
        if (v == nullptr) return std::string("nada");
        return *v ? expr::a_texto(**v) : v->error().texto();
      }
      return std::string("sin nodo");
    };
    for (const auto& [n, v] : c.valores) EXPECT_EQ(valor_de(n), v) << c.texto;
    if (c.tras_un_paso.empty()) continue;
    e.avanzar(*d);
    for (const auto& [n, v] : c.tras_un_paso) EXPECT_EQ(valor_de(n), v) << c.texto;
  }
}

// A knob's bounds and step come back as they were, a binary64 as the same
// binary64 and an exact decimal as the same decimal.
TEST(Guion, SliderBoundsReadBackAsTheyWere) {
  const char* casos[] = {
      "k = deslizador 0..1/3",
      "k = deslizador 0..2/3 paso 1/300 = 1/3",
      "k = deslizador 1 km / 3..1 km",
      "k = deslizador -1/7..1/7 paso 1/70 = 0",
      "k = deslizador 0..pi paso pi/8 = pi/4",
      "k = deslizador 80 km/h..130 km/h paso 1 km/h = 100 km/h",
      "k = deslizador 0.1..0.3 paso 0.05",
  };
  for (const char* t : casos) {
    auto uno = parsear(t);
    ASSERT_TRUE(uno) << t;
    const std::string escrito = escribir(*uno);
    auto dos = parsear(escrito);
    ASSERT_TRUE(dos) << escrito;
    const auto* a = uno->nodos.at(0).cuerpo.como<cuerpo::Deslizador>();
    const auto* b = dos->nodos.at(0).cuerpo.como<cuerpo::Deslizador>();
    ASSERT_TRUE(a && b) << escrito;
    EXPECT_EQ(b->min, a->min) << t << " -> " << escrito;
    EXPECT_EQ(b->max, a->max) << t << " -> " << escrito;
    EXPECT_EQ(b->paso, a->paso) << t << " -> " << escrito;
    EXPECT_EQ(b->valor, a->valor) << t << " -> " << escrito;
    EXPECT_EQ(escribir(*dos), escrito);
  }
}

// Writing never throws, whatever document it is given: a node without a name
// filed under another key than its id included.
TEST(Guion, WritingADocumentWhoseIdsAreNotItsKeys) {
  DocSorvek d;
  d.nodos.emplace(0, core::doc::Nodo{1, std::nullopt, cuerpo::Expresion{"1"}, std::nullopt, 0, 0});
  d.nodos.emplace(
      5, core::doc::Nodo{0, std::nullopt, cuerpo::Retardo{calculado("2")}, std::nullopt, 0, 0});
  d.aristas = {core::doc::Arista{0, 5, "entrada"}};
  d.siguiente = 6;
  std::string escrito;
  EXPECT_NO_THROW(escrito = escribir(d));
  EXPECT_EQ(escrito, "n0 = 1\nn5 = retardo(2) <- n0\n");
}

// Documents the canvas can make that the writer used to write in a form the
// reader refuses or reads as other values.
TEST(Guion, WrittenDocumentsReadBackTheSame) {
  struct Caso {
    const char* que;
    DocSorvek doc;
  };
  std::vector<Caso> casos;
  {
    // The source of a delay was cut.
    DocSorvek d;
    ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Retardo{calculado("0")}), "cuenta"));
    casos.push_back({"retardo sin fuente", std::move(d)});
  }
  {
    // An unnamed node whose "n<id>" another node bears, or a free pin uses.
    DocSorvek d;
    ASSERT_TRUE(d.nombrar(d.expresion("5"), "n1"));
    d.expresion("7");
    d.agregar(cuerpo::Constante{calculado("3")});
    ASSERT_TRUE(d.nombrar(d.expresion("n2 * 2"), "y"));
    casos.push_back({"nombres n<id> ocupados", std::move(d)});
  }
  {
    // A knob made of 1/3, a binary64: its range, step and value.
    const expr::Valor tercio = calculado("1/3");
    const expr::Valor doble = calculado("2/3");
    DocSorvek d;
    ASSERT_TRUE(
        d.nombrar(d.agregar(cuerpo::Deslizador{calculado("0"), doble,
                                               *expr::Valor::div(doble, calculado("100")), tercio}),
                  "k"));
    ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Constante{tercio}), "c"));
    ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Retardo{tercio}), "r"));
    casos.push_back({"perilla de 1/3", std::move(d)});
  }
  {
    // Past the decimal type's range, and a knob around it.
    const expr::Valor grande =
        expr::Valor::numero(expr::Magnitud::flotante(79228162514264337593543950336.0));
    const expr::Valor doble =
        expr::Valor::numero(expr::Magnitud::flotante(2 * 79228162514264337593543950336.0));
    DocSorvek d;
    ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Constante{grande}), "g"));
    ASSERT_TRUE(
        d.nombrar(d.agregar(cuerpo::Deslizador{calculado("0"), doble,
                                               *expr::Valor::div(doble, calculado("100")), grande}),
                  "k"));
    casos.push_back({"fuera del rango decimal", std::move(d)});
  }
  {
    // A binary64 whose shortest digits run past the decimal type's last place.
    const expr::Valor chico = calculado("sin(pi)");
    DocSorvek d;
    ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Constante{chico}), "c"));
    ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Constante{calculado("-1e-300 * pi")}), "d"));
    ASSERT_TRUE(
        d.nombrar(d.agregar(cuerpo::Deslizador{calculado("0"), chico,
                                               *expr::Valor::div(chico, calculado("100")), chico}),
                  "k"));
    casos.push_back({"binario diminuto", std::move(d)});
  }
  {
    // A range that runs downwards, with a binary64 bound.
    const expr::Valor alto = calculado("1/11");
    const expr::Valor bajo = calculado("2");
    DocSorvek d;
    ASSERT_TRUE(
        d.nombrar(d.agregar(cuerpo::Deslizador{
                      bajo, alto,
                      *expr::Valor::div(*expr::Valor::resta(alto, bajo), calculado("100")), bajo}),
                  "s"));
    casos.push_back({"deslizador hacia abajo", std::move(d)});
  }
  {
    // Units shown in their own text, after a knob's drag.
    auto kg = expr::Valor::con_unidad(expr::Magnitud::flotante(2.8), *expr::unidad::parsear("kg"));
    auto mm = expr::Valor::div(calculado("1"), calculado("2 mm"));
    DocSorvek d;
    ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Constante{*kg}), "masa"));
    ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Constante{*mm}), "inverso"));
    casos.push_back({"unidades", std::move(d)});
  }
  {
    // A provenance source holding a quote, as the reader takes it bare.
    auto leido = parsear("a = =@ de fechado bro\" 2024-11-30\nb = 1 de documento " +
                         std::string(64, 'a') + " ru\"ta");
    ASSERT_TRUE(leido) << leido.error().texto();
    casos.push_back({"comillas en la procedencia", std::move(*leido)});
  }
  for (const auto& c : casos) {
    const std::string escrito = escribir(c.doc);
    auto leido = parsear(escrito);
    ASSERT_TRUE(leido) << c.que << ":\n" << escrito << leido.error().texto();
    std::vector<std::string> antes = como_se_lee(c.doc);
    std::vector<std::string> despues = como_se_lee(*leido);
    // Unnamed nodes come back named; their values must still match.
    for (std::size_t i = 0; i < antes.size() && i < despues.size(); ++i) {
      if (antes[i].starts_with("?:"))
        despues[i] = "?:" + despues[i].substr(despues[i].find(':') + 1);
    }
    EXPECT_EQ(despues, antes) << c.que << ":\n" << escrito;
    // A delay without an input comes back fed by itself, which keeps its value.
    std::size_t sin_entrada = 0;
    for (const std::uint64_t r : c.doc.retardos()) sin_entrada += !c.doc.origen_de(r, "entrada");
    EXPECT_EQ(leido->aristas.size(), c.doc.aristas.size() + sin_entrada) << c.que << ":\n"
                                                                         << escrito;
    for (const std::uint64_t r : leido->retardos()) EXPECT_TRUE(leido->origen_de(r, "entrada"));
    EXPECT_EQ(escribir(*leido), escrito) << c.que;
  }
}

}  // namespace
}  // namespace sorvek::store::guion

namespace sorvek::store::guion {
namespace {

// The values a node holds, as shown: a knob's four, a constant's, a delay's.
std::vector<std::string> mostrados(const DocSorvek& d) {
  std::vector<std::string> out;
  for (const auto& [id, n] : d.nodos) {
    if (const auto* s = n.cuerpo.como<cuerpo::Deslizador>()) {
      for (const auto* v : {&s->min, &s->max, &s->paso, &s->valor}) out.push_back(v->rotulo());
    } else if (const auto* c = n.cuerpo.como<cuerpo::Constante>()) {
      out.push_back(c->valor.rotulo());
    } else if (const auto* r = n.cuerpo.como<cuerpo::Retardo>()) {
      out.push_back(r->inicial.rotulo());
    }
  }
  return out;
}

// Temperatures below zero and exact numbers in units with exact fractions
// stay put at every save and reopening: the file is written as it was read,
// and every value shows, and is, what it was.
TEST(Guion, TemperaturesAndExactUnitsStayPutAtEverySave) {
  struct Caso {
    const char* guion;
    std::vector<std::string> vistos;
  };
  const std::vector<Caso> casos = {
      {"t = deslizador -600 °C..40 °C paso 1 °C = -5 °C\n", {"-600 °C", "40 °C", "1 °C", "-5 °C"}},
      {"f = deslizador -40 °F..100 °F paso 0.5 °F = 2 °F\n",
       {"-40 °F", "100 °F", "0.5 °F", "2 °F"}},
      {"r = retardo(-10 °C) <- r\n", {"-10 °C"}},
      {"r = retardo(-459.67 °F) <- r\n", {"-459.67 °F"}},
      {"v = deslizador 0 km/h..130 km/h paso 1 km/h = 100 km/h\n",
       {"0 km/h", "130 km/h", "1 km/h", "100 km/h"}},
      {"k = deslizador 0 kd/h*h..20 kd/h*h paso 1 kd/h*h = 10 kd/h*h\n",
       {"0 kd/h*h", "20 kd/h*h", "1 kd/h*h", "10 kd/h*h"}},
  };
  for (const auto& c : casos) {
    auto uno = parsear(c.guion);
    ASSERT_TRUE(uno) << c.guion << uno.error().texto();
    EXPECT_EQ(mostrados(*uno), c.vistos) << c.guion;
    std::string texto = c.guion;
    DocSorvek anterior = *uno;
    for (int vez = 0; vez < 3; ++vez) {
      const std::string escrito = escribir(anterior);
      EXPECT_EQ(escrito, texto) << c.guion << " written " << vez + 1 << " times";
      auto otra = parsear(escrito);
      ASSERT_TRUE(otra) << escrito << otra.error().texto();
      EXPECT_EQ(*otra, anterior) << escrito;
      EXPECT_EQ(mostrados(*otra), c.vistos) << escrito;
      anterior = std::move(*otra);
      texto = escrito;
    }
  }
  // Constants made from such values (a knob turned back into one) write
  // what reads back as the same value.
  for (const char* t : {"-10 °C", "2 °F", "-40 °F", "10 kd/h*h", "10 km/h", "-600 °C", "pi h",
                        "(2+3) °C", "100 °C - 18 °C", "1h/18", "1 h / 3", "10 km/h * 2 h", "1/3",
                        "(2 °F) -> °C", "2 °F + 1 K", "sqrt(2) km/h"}) {
    DocSorvek d;
    ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Constante{calculado(t)}), "c"));
    const std::string escrito = escribir(d);
    auto vuelta = parsear(escrito);
    ASSERT_TRUE(vuelta) << t << ": " << escrito << vuelta.error().texto();
    const auto* c = vuelta->nodos.begin()->second.cuerpo.como<cuerpo::Expresion>();
    ASSERT_TRUE(c) << escrito;
    auto v = expr::eval::calcular(c->texto(), expr::SinVariables{});
    ASSERT_TRUE(v) << escrito;
    EXPECT_EQ(*v, calculado(t)) << t << " written as " << escrito;
    EXPECT_EQ(v->rotulo(), calculado(t).rotulo()) << t << " written as " << escrito;
  }
  // A knob and a delay on 1 h / 18, exactly 200 s shown in hours: written
  // once, the text stays and the values come back the same.
  DocSorvek d;
  const expr::Valor hora = calculado("1 h");
  const expr::Valor parte = calculado("1h/18");
  ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Deslizador{calculado("0 h"), hora, parte, parte}), "k"));
  ASSERT_TRUE(d.nombrar(d.agregar(cuerpo::Retardo{parte}), "r"));
  const std::string escrito = escribir(d);
  auto uno = parsear(escrito);
  ASSERT_TRUE(uno) << escrito << uno.error().texto();
  EXPECT_EQ(uno->nodos.at(0).cuerpo.como<cuerpo::Deslizador>()->valor, parte) << escrito;
  EXPECT_EQ(uno->nodos.at(1).cuerpo.como<cuerpo::Retardo>()->inicial, parte) << escrito;
  EXPECT_EQ(escribir(*uno), escrito);
}

}  // namespace
}  // namespace sorvek::store::guion

namespace sorvek::store::guion {
namespace {

// A document of sums as long as an expression may be, each line another
// text, read and evaluated: every sum has the value it counts, whether it
// adds numbers, the names of other lines or both, and the wiring is that of
// every name it uses.
TEST(Guion, SumasLargasAbrenConSusValores) {
  constexpr std::size_t kUnos = 30'000;  // near the longest expression
  std::string t;
  for (int i = 0; i < 300; ++i) t += "c" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  std::string nombres;
  for (int i = 0; i < 300; ++i) nombres += (i > 0 ? "+c" : "c") + std::to_string(i);
  std::vector<std::string> esperados;
  for (int i = 0; i < 12; ++i) {
    std::string unos(2 * kUnos - 1, '+');
    for (std::size_t k = 0; k < unos.size(); k += 2) unos[k] = '1';
    switch (i % 3) {
      case 0:  // ones and the line's own number
        t += "s" + std::to_string(i) + " = " + unos + "+" + std::to_string(i) + "\n";
        esperados.push_back(std::to_string(kUnos + static_cast<std::size_t>(i)));
        break;
      case 1:  // every name, and the line's number taken away
        t += "s" + std::to_string(i) + " = " + nombres + "-" + std::to_string(i) + "\n";
        esperados.push_back(std::to_string(299 * 300 / 2 - i));
        break;
      default:  // both, and a sum of the line before
        t += "s" + std::to_string(i) + " = " + nombres + "+" + unos.substr(0, 2001) + "+s" +
             std::to_string(i - 1) + "\n";
        esperados.push_back(std::to_string(299 * 300 / 2 + 1001 + 299 * 300 / 2 - (i - 1)));
        break;
    }
  }
  auto d = parsear(t);
  ASSERT_TRUE(d) << d.error().texto();
  core::eval::Estado e;
  e.evaluar_todo(*d);
  for (int i = 0; i < 12; ++i) {
    const std::uint64_t id = 300 + static_cast<std::uint64_t>(i);
    SCOPED_TRACE(i);
    const core::eval::Resultado* r = e.valor(id);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(*r) << r->error().texto();
    EXPECT_EQ(expr::a_texto(r->value()), esperados[static_cast<std::size_t>(i)]);
    EXPECT_EQ(d->pines_de(id).size(), i % 3 == 0 ? 0u : i % 3 == 1 ? 300u : 301u);
  }
  EXPECT_EQ(d->aristas.size(), 8u * 300u + 4u);
}

}  // namespace
}  // namespace sorvek::store::guion
