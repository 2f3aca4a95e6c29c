#include <gtest/gtest.h>

#include "ayuda.hpp"

using namespace prueba;
using Defs = std::vector<doc::DefUnidad>;
using Ids = std::vector<std::uint64_t>;

TEST(Unidades, DefineReplaceAndRefuse) {
  doc::DocSorvek d;
  ASSERT_TRUE(d.definir_unidad("saco", "50 kg"));
  ASSERT_TRUE(d.definir_unidad(" bolsa ", " 2 saco "));
  ASSERT_TRUE(d.definir_unidad("saco", "40 kg"));
  EXPECT_EQ(d.unidades, (Defs{{"saco", "40 kg"}, {"bolsa", "2 saco"}}));
  const Defs antes = d.unidades;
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
  EXPECT_TRUE(d.pines_de(n).empty());
}

TEST(Unidades, WholeWordMention) {
  struct Caso {
    const char* texto;
    bool si;
  };
  const std::vector<Caso> casos = {
      {"2 saco + 1", true},    {"saco", true},   {"(saco)", true}, {"saco^2", true},
      {"saco/m", true},        {"sacos", false}, {"saco2", false}, {"saco_x", false},
      {"xsaco", false},        {"_saco", false}, {"saco²", false}, {"ñsaco", false},
      {"sacosaco saco", true}, {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(doc::menciona(c.texto, "saco"), c.si) << c.texto;
  EXPECT_FALSE(doc::menciona("a b", ""));
}

TEST(Unidades, PruningKeepsWhatIsUsed) {
  struct Caso {
    const char* nombre;
    std::function<void(doc::DocSorvek&)> armar;
    std::vector<std::string> quedan;
  };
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
         d.expresion("4 bolsa");
       },
       {"saco", "bolsa"}},
      {"pegado a un número",
       [&](doc::DocSorvek& d) {
         defs(d);
         d.expresion("3saco");
       },
       {"saco"}},
      {"unidad de un valor",
       [&](doc::DocSorvek& d) {
         defs(d);
         doc::DocSorvek in;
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
  EXPECT_TRUE(d.tiene_retardos());
  EXPECT_FALSE(doc::DocSorvek{}.tiene_retardos());

  doc::DocSorvek s;
  s.expresion("1");
  s.expresion("x");
  s.expresion("2");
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
  EXPECT_EQ(doc::fuentes_recursivas(d), (std::vector<std::string_view>{"a", "b", "c"}));
  std::vector<std::string> vals;
  for (const ex::Valor& v : doc::valores_recursivos(d)) vals.push_back(ex::a_texto(v));
  EXPECT_EQ(vals, (std::vector<std::string>{"2", "0", "9", "1", "4"}));
}
