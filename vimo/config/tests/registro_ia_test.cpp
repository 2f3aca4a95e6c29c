/*
 * Checks the registry of AI settings: one principal plus a list of named entries, and two maps
 * that send roles and applications to entries by name. Names tie these together, so adding,
 * duplicating, renaming, promoting and removing must keep them findable and keep the maps in step.
 * Lookup compares names exactly, while names given to an entry are trimmed first. Resolving asks
 * the application map, then the role map, and ends at the principal, so it yields settings even
 * when a mapping leads nowhere.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vimo/config/ai.hpp"

namespace vimo::config {
namespace {

using Nombres = std::vector<std::string>;

// Only the backend is filled in, with a different text in each, so a check on it tells which
// settings were returned. The principal is left unnamed and answers to the label "principal".
AiConfig tres() {
  AiConfig ai;
  ai.llm.backend = "principal-b";
  ai.ias = {NamedLlm{"a", {"ba", "", "", "", ""}}, NamedLlm{"b", {"bb", "", "", "", ""}},
            NamedLlm{"c", {"bc", "", "", "", ""}}};
  return ai;
}

TEST(VimoRegistroIa, NamesAndUniqueNames) {
  AiConfig ai;
  EXPECT_EQ(ai.nombres(), Nombres{"principal"});
  // The first free name is the bare base; numbering then starts at 2, not at 1.
  EXPECT_EQ(ai.agregar_ia(), "IA");
  EXPECT_EQ(ai.agregar_ia(), "IA 2");
  EXPECT_EQ(ai.agregar_ia(), "IA 3");
  EXPECT_EQ(ai.nombres(), (Nombres{"principal", "IA", "IA 2", "IA 3"}));
  EXPECT_EQ(ai.ias[0].llm, LlmSettings{});

  AiConfig otra;
  otra.ias = {NamedLlm{"IA", {}}};
  otra.principal_nombre = "IA 2";
  // A blank wish falls back to "IA". That name is taken in the list and "IA 2" by the principal,
  // so the answer is "IA 3": the principal's name counts as used too.
  EXPECT_EQ(otra.nombre_ia_unico(" \t"), "IA 3");
  EXPECT_EQ(otra.agregar_ia(), "IA 3");
  EXPECT_EQ(otra.nombre_ia_unico("  nuevo "), "nuevo");

  AiConfig vacia;
  EXPECT_EQ(vacia.nombre_ia_unico(""), "IA");
  // The label of an unnamed principal is reserved although no name is stored.
  EXPECT_EQ(vacia.nombre_ia_unico("principal"), "principal 2");
  // Trimming also covers Unicode spaces such as U+3000, not just the ASCII ones.
  vacia.principal_nombre = "  Jefe\u3000";
  EXPECT_EQ(vacia.principal_label(), "Jefe");
}

TEST(VimoRegistroIa, LookupPrefersThePrincipalThenTheFirst) {
  AiConfig ai = tres();
  ai.ias.push_back(NamedLlm{"principal", {"sombra", "", "", "", ""}});
  ai.ias.push_back(NamedLlm{"a", {"segunda-a", "", "", "", ""}});
  EXPECT_EQ(ai.por_nombre("principal")->backend, "principal-b");
  EXPECT_EQ(ai.por_nombre("a")->backend, "ba");
  // Lookup neither folds case nor trims, so the caller must pass the name as it is stored.
  EXPECT_EQ(ai.por_nombre("A"), nullptr);
  EXPECT_EQ(ai.por_nombre(" a"), nullptr);
  EXPECT_EQ(ai.nombres(), (Nombres{"principal", "a", "b", "c", "principal", "a"}));
  // The entry bearing the label can be neither removed nor promoted by name.
  EXPECT_FALSE(ai.eliminar_ia("principal"));
  EXPECT_FALSE(ai.hacer_principal("principal"));
}

TEST(VimoRegistroIa, Duplicate) {
  AiConfig ai;
  ai.llm = {"b", "m", "k", "e", "al"};
  // An unknown name yields no value and adds nothing to the list.
  EXPECT_EQ(ai.duplicar_ia("nadie"), std::nullopt);
  EXPECT_TRUE(ai.ias.empty());
  EXPECT_EQ(ai.duplicar_ia("principal"), "principal copia");
  EXPECT_EQ(ai.ias.back().llm, ai.llm);
  ai.agregar_ia();
  // Copies get unique names by the same counting: "IA copia", then "IA copia 2".
  EXPECT_EQ(ai.duplicar_ia("IA"), "IA copia");
  EXPECT_EQ(ai.duplicar_ia("IA"), "IA copia 2");
  // A name that points into the list itself survives the list growing.
  const std::string& propio = ai.ias[1].nombre;
  EXPECT_EQ(ai.duplicar_ia(propio), "IA copia 3");
}

TEST(VimoRegistroIa, RemoveDropsMappingsAndResolveFallsThrough) {
  AiConfig ai = tres();
  ai.por_rol = {{"r1", "b"}, {"r2", "c"}, {"b", "a"}};
  ai.por_app = {{"app", "b"}};
  // Both the role and the application lead to "b" at this point, so removing "b" cuts both routes
  // at once.
  EXPECT_EQ(ai.resolve("r1", "app").backend, "bb");
  EXPECT_FALSE(ai.eliminar_ia("principal"));
  EXPECT_FALSE(ai.eliminar_ia("zz"));
  EXPECT_TRUE(ai.eliminar_ia("b"));
  EXPECT_EQ(ai.nombres(), (Nombres{"principal", "a", "c"}));
  EXPECT_EQ(ai.por_rol, (MapaTextos{{"r2", "c"}, {"b", "a"}}));  // keys are not looked at
  EXPECT_TRUE(ai.por_app.empty());
  EXPECT_EQ(ai.resolve("r2", "app").backend, "bc");  // application gone: the role decides
  // The mapping of "r1" went away together with its entry, so the principal answers.
  EXPECT_EQ(ai.resolve("r1", std::nullopt).backend, "principal-b");
}

TEST(VimoRegistroIa, Rename) {
  AiConfig ai = tres();
  ai.por_rol = {{"r", "a"}, {"p", "principal"}};
  ai.por_app = {{"x", "a"}};
  EXPECT_TRUE(ai.renombrar_ia("a", "  nuevo  "));
  EXPECT_EQ(ai.ias[0].nombre, "nuevo");
  EXPECT_EQ(ai.por_rol.at("r"), "nuevo");
  EXPECT_EQ(ai.por_app.at("x"), "nuevo");
  // A name that is blank after trimming is refused, and so is one already in use, including the
  // label of the unnamed principal.
  EXPECT_FALSE(ai.renombrar_ia("nuevo", " \n "));
  EXPECT_FALSE(ai.renombrar_ia("nuevo", "b"));
  EXPECT_FALSE(ai.renombrar_ia("nuevo", "principal"));
  const AiConfig antes = ai;
  EXPECT_FALSE(ai.renombrar_ia("nadie", "libre"));
  // A refused rename leaves the entries and both maps exactly as they were.
  EXPECT_EQ(ai, antes);
  EXPECT_TRUE(ai.renombrar_ia("b", " b "));  // the same name after trimming passes
  // The unnamed principal is renamed through its label, and its mappings follow.
  EXPECT_TRUE(ai.renombrar_ia("principal", "Jefe"));
  EXPECT_EQ(ai.principal_nombre, "Jefe");
  EXPECT_EQ(ai.por_rol.at("p"), "Jefe");
}

TEST(VimoRegistroIa, SetField) {
  AiConfig ai = tres();
  EXPECT_TRUE(ai.set_ia_campo("principal", "model", "  m  "));
  // Unlike names, field values are stored as given, spaces included.
  EXPECT_EQ(ai.llm.model, "  m  ");
  EXPECT_TRUE(ai.set_ia_campo("c", "api_key", "k"));
  EXPECT_EQ(ai.ias[2].llm.api_key, "k");
  EXPECT_TRUE(ai.set_ia_campo("c", "endpoint", "e"));
  EXPECT_TRUE(ai.set_ia_campo("c", "backend", "x"));
  EXPECT_EQ(ai.ias[2].llm.backend, "x");
  const AiConfig antes = ai;
  // A field outside the settable ones, a name in the wrong case and an unknown entry are each
  // refused, and the record stays unchanged.
  EXPECT_FALSE(ai.set_ia_campo("c", "alcance", "z"));
  EXPECT_FALSE(ai.set_ia_campo("c", "Model", "z"));
  EXPECT_FALSE(ai.set_ia_campo("nadie", "model", "z"));
  EXPECT_EQ(ai, antes);
}

TEST(VimoRegistroIa, PromoteSwapsAndSwapsBack) {
  AiConfig ai = tres();
  ai.por_rol = {{"r", "b"}};
  EXPECT_FALSE(ai.hacer_principal("principal"));
  EXPECT_FALSE(ai.hacer_principal("zz"));
  EXPECT_TRUE(ai.hacer_principal("b"));
  EXPECT_EQ(ai.principal_nombre, "b");
  EXPECT_EQ(ai.llm.backend, "bb");
  // The old principal takes the list position of the promoted entry, under its label, so "a" and
  // "c" do not move.
  EXPECT_EQ(ai.nombres(), (Nombres{"b", "a", "principal", "c"}));
  EXPECT_EQ(ai.ias[1].llm.backend, "principal-b");
  EXPECT_EQ(ai.resolve("r", std::nullopt).backend, "bb");  // mappings keep their model
  EXPECT_TRUE(ai.hacer_principal("principal"));
  // After the swap back the label is stored as an explicit name.
  EXPECT_EQ(ai.principal_nombre, "principal");
  EXPECT_EQ(ai.llm.backend, "principal-b");
  EXPECT_EQ(ai.nombres(), (Nombres{"principal", "a", "b", "c"}));
}

TEST(VimoRegistroIa, Resolve) {
  AiConfig ai = tres();
  ai.principal_nombre = "Jefe";
  ai.por_app = {{"fantasma", "no-existe"}, {"app", "c"}, {"blanco", "  "}};
  ai.por_rol = {{"rol", "a"}, {"jefe", "Jefe"}};
  // The addresses are compared: the result refers to the record's own settings, not to a copy, so
  // it is valid only while the record lives.
  EXPECT_EQ(&ai.resolve(std::nullopt, std::nullopt), &ai.llm);
  // An application that is mapped has the last word. When its target is missing or blank the
  // principal answers, and the role, which would have given "ba", is not consulted.
  EXPECT_EQ(ai.resolve("rol", "fantasma").backend, "principal-b");
  EXPECT_EQ(ai.resolve("rol", "blanco").backend, "principal-b");
  EXPECT_EQ(ai.resolve("rol", "app").backend, "bc");
  // An application with no mapping at all does let the role decide.
  EXPECT_EQ(ai.resolve("rol", "otra").backend, "ba");
  EXPECT_EQ(ai.resolve("jefe", std::nullopt).backend, "principal-b");
  EXPECT_EQ(ai.resolve("ROL", std::nullopt).backend, "principal-b");
}

TEST(VimoLeafSettings, IsSetAndWakeWord) {
  // Only the backend counts, after trimming: the other fields being filled does not make the
  // settings usable.
  EXPECT_FALSE((LlmSettings{" \t ", "m", "k", "e", ""}.is_set()));
  EXPECT_TRUE((LlmSettings{"x", "", "", "", ""}.is_set()));
  VozSettings v;
  EXPECT_EQ(v.effective_llamado(), "kelpra");
  v.llamado = " \t\r\n ";
  EXPECT_EQ(v.effective_llamado(), "kelpra");
  v.llamado = "\u00A0 hola \u3000";
  EXPECT_EQ(v.effective_llamado(), "hola");
  // The trimming happens on reading; the stored text keeps its spaces.
  EXPECT_EQ(v.llamado, "\u00A0 hola \u3000");
}

}  // namespace
}  // namespace vimo::config
