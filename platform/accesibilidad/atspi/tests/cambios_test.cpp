/*
 * Checks that comparing two accessibility trees yields the expected change events. Arbol builds a
 * small tree with fixed ids that a test mutates, and por_posicion numbers nodes by position, so
 * one insertion renumbers the rest. Both go through preparar; continuar then compares the old and
 * new snapshots, writes object numbers into the new one and takes fresh ones from a counter the
 * caller keeps. The last tests cover the text helpers on their own, which count characters and not
 * bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/accesibilidad/atspi/cambios_p.hpp"

namespace {

namespace pa = platform::accesibilidad;
using namespace platform::accesibilidad::atspi::detail;

// A window (1) over a list (2) with the given items, an input (3) and a
// status line (4).
struct Arbol {
  // Item ids must stay clear of 1 to 4, which snap() gives to the fixed nodes: of two nodes with
  // the same id, preparar keeps the first.
  std::vector<std::pair<std::uint64_t, std::string>> items{{10, "a"}, {11, "b"}};
  std::string campo, estado = "listo";
  std::uint64_t foco = 3;
  // Reaches only the item with id 10. Left empty, that item has no checked state at all, which is
  // not the same as false.
  std::optional<bool> marcado_10;

  Instantanea snap() const {
    pa::Actualizacion a;
    pa::Nodo w;
    w.rol = pa::Rol::Window;
    w.etiqueta = "ventana";
    w.hijos = {2, 3, 4};
    a.nodos.emplace_back(1, w);
    pa::Nodo l;
    l.rol = pa::Rol::List;
    for (const auto& [id, nombre] : items) {
      l.hijos.push_back(id);
      pa::Nodo i;
      i.rol = pa::Rol::ListItem;
      i.etiqueta = nombre;
      if (id == 10) i.marcado = marcado_10;
      a.nodos.emplace_back(id, i);
    }
    // The list is copied into the update here, so this must come after the loop that fills its
    // hijos.
    a.nodos.emplace_back(2, l);
    pa::Nodo c;
    c.rol = pa::Rol::TextInput;
    c.valor = campo;
    a.nodos.emplace_back(3, c);
    pa::Nodo e;
    e.rol = pa::Rol::Status;
    e.etiqueta = estado;
    a.nodos.emplace_back(4, e);
    a.foco = foco;
    return preparar(a);
  }
};

// ahora cannot be const because continuar writes object numbers into it. A new item whose id no
// old node holds keeps that id, so the expected events can name 12 directly.
std::vector<Evento> entre(const Arbol& a, const Arbol& b, std::size_t max = kMaxEventos) {
  const Instantanea antes = a.snap();
  Instantanea ahora = b.snap();
  std::uint64_t siguiente = kPrimerObjetoNuevo;
  return continuar(antes, ahora, siguiente, max);
}

TEST(Cambios, TheSameTreeSaysNothing) { EXPECT_TRUE(entre(Arbol{}, Arbol{}).empty()); }

TEST(Cambios, EachKindOfChangeGivesItsEvents) {
  struct Caso {
    const char* que;
    void (*cambiar)(Arbol&);
    std::vector<Evento> esperado;
  };
  const Caso casos[] = {
      {"typed at the end", [](Arbol& a) { a.campo = "x"; }, {CambioTexto{3, true, 0, 1, "x"}}},
      {"name", [](Arbol& a) { a.items[1].second = "B"; }, {CambioNombre{11, "B"}}},
      {"focus moves", [](Arbol& a) { a.foco = 11; }, {CambioFoco{3, 11}}},
      {"item added",
       [](Arbol& a) {
         // The items become 10, 12, 11, so the event carries position 1; item 11 moving from 1 to
         // 2 gives no event.
         a.items.insert(a.items.begin() + 1, {12, "c"});
       },
       {CambioHijo{2, true, 1, 12}}},
      {"item cut", [](Arbol& a) { a.items.erase(a.items.begin()); }, {CambioHijo{2, false, 0, 10}}},
      {"cut while focused: no old focus to clear",
       [](Arbol& a) {
         a.items.erase(a.items.begin() + 1);
         a.foco = 3;
       },
       {CambioHijo{2, false, 1, 11}, CambioFoco{std::nullopt, 3}}},
      {"status line: a live region's text and name, whole",
       [](Arbol& a) { a.estado = "cortado"; },
       {CambioNombre{4, "cortado"}, CambioTexto{4, false, 0, 5, "listo"},
        CambioTexto{4, true, 0, 7, "cortado"}}},
      {"checked", [](Arbol& a) { a.marcado_10 = true; }, {CambioMarcado{10, true}}},
  };
  for (const Caso& c : casos) {
    Arbol antes;
    // The case is picked by its text, so this string and the label in the table must change
    // together. Otherwise the focus would be 3 on both sides and the expected focus event would
    // not come.
    if (std::string(c.que) == "cut while focused: no old focus to clear") antes.foco = 11;
    Arbol despues = antes;
    c.cambiar(despues);
    EXPECT_EQ(entre(antes, despues), c.esperado) << c.que;
  }
}

TEST(Cambios, RemovalsThenAdditionsThenNodesThenFocus) {
  Arbol a, b;
  b.items = {{11, "b"}, {12, "c"}};
  b.campo = "x";
  b.foco = 12;
  // The removal index counts in the old children {10, 11} and the insertion index in the new ones
  // {11, 12}.
  const std::vector<Evento> esperado{CambioHijo{2, false, 0, 10}, CambioHijo{2, true, 1, 12},
                                     CambioTexto{3, true, 0, 1, "x"}, CambioFoco{3, 12}};
  EXPECT_EQ(entre(a, b), esperado);
}

TEST(Cambios, AFloodIsCutButTheFocusStays) {
  Arbol a, b;
  for (std::uint64_t k = 0; k < 2000; ++k) b.items.emplace_back(100 + k, "n");
  b.foco = 100;
  // The new items alone would fill the 64 places, and the focus event comes last, so a plain cut
  // at the end would lose it.
  const auto v = entre(a, b, 64);
  ASSERT_EQ(v.size(), 64u);
  EXPECT_EQ(v.back(), Evento(CambioFoco{3, 100}));
}

// As the runtime numbers them: the window 1, then 1000 + position, so a
// node put before others renumbers them all.
Instantanea por_posicion(const std::vector<std::pair<pa::Rol, std::string>>& hijos,
                         std::size_t foco) {
  pa::Actualizacion a;
  pa::Nodo w;
  w.rol = pa::Rol::Window;
  for (std::size_t i = 0; i < hijos.size(); ++i) {
    w.hijos.push_back(1000 + i);
    pa::Nodo n;
    n.rol = hijos[i].first;
    if (n.rol == pa::Rol::TextInput)
      n.valor = hijos[i].second;
    else
      n.etiqueta = hijos[i].second;
    a.nodos.emplace_back(1000 + i, n);
  }
  a.nodos.emplace_back(1, w);
  a.foco = 1000 + foco;
  return preparar(a);
}

TEST(Continuar, NodesRenumberedByAnInsertionKeepTheirPathsAndSayNothing) {
  using R = pa::Rol;
  const Instantanea antes =
      por_posicion({{R::ListItem, "masa"}, {R::TextInput, "a = 2"}, {R::Status, "listo"}}, 1);
  Instantanea ahora = por_posicion(
      {{R::ListItem, "a"}, {R::ListItem, "masa"}, {R::TextInput, ""}, {R::Status, "listo"}}, 0);
  std::uint64_t siguiente = kPrimerObjetoNuevo;
  const auto v = continuar(antes, ahora, siguiente);
  // "masa", the field and the status keep 1000, 1001 and 1002; the new
  // node's own id is taken, so it gets a fresh number.
  EXPECT_EQ(ahora.nodos[ahora.indice.at(1001)].objeto, 1000u);
  // indice is keyed by the id in the new tree, while objeto is the number carried over: the field
  // is now at id 1002 but stays object 1001.
  EXPECT_EQ(ahora.nodos[ahora.indice.at(1002)].objeto, 1001u);
  EXPECT_EQ(ahora.nodos[ahora.indice.at(1003)].objeto, 1002u);
  const std::uint64_t nuevo = ahora.nodos[ahora.indice.at(1000)].objeto;
  EXPECT_EQ(nuevo, kPrimerObjetoNuevo);
  const std::vector<Evento> esperado{CambioHijo{1, true, 0, nuevo},
                                     CambioTexto{1001, false, 0, 5, "a = 2"},
                                     CambioFoco{1001, nuevo}};
  EXPECT_EQ(v, esperado);
  EXPECT_EQ(ahora.buscar_objeto(1000)->nombre, "masa");
  // Numbers of the old tree are not given to new nodes: 1000 was "masa".
  Instantanea otra = por_posicion({{R::Button, "x"}}, 0);
  (void)continuar(ahora, otra, siguiente);
  // The counter already stands one past kPrimerObjetoNuevo after the first call. Starting it again
  // could give this button the number held by the item inserted earlier.
  EXPECT_EQ(otra.nodos[otra.indice.at(1000)].objeto, kPrimerObjetoNuevo + 1);
}

TEST(Edicion, DeletesThenInsertsAroundWhatStays) {
  struct Caso {
    std::string antes, ahora;
    std::vector<CambioTexto> esperado;
  };
  // What stays is the common start and end: "abc" and "axc" share "a" and "c", leaving "b" to
  // delete and "x" to insert, both at 1. In UTF-8, ñ and é begin with the same byte, so comparing
  // bytes alone would cut inside them.
  const Caso casos[] = {
      {"", "", {}},
      {"peso", "peso ", {{1, true, 4, 1, " "}}},
      {"peso", "pes", {{1, false, 3, 1, "o"}}},
      {"abc", "axc", {{1, false, 1, 1, "b"}, {1, true, 1, 1, "x"}}},
      {"masa", "", {{1, false, 0, 4, "masa"}}},
      // Offsets and lengths count characters, and a cut never splits one.
      {"ñu", "ñau", {{1, true, 1, 1, "a"}}},
      {"añ", "aé", {{1, false, 1, 1, "ñ"}, {1, true, 1, 1, "é"}}},
      {"€x", "€€x", {{1, true, 1, 1, "€"}}},
      {"aa", "aaa", {{1, true, 2, 1, "a"}}},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(edicion(1, c.antes, c.ahora), c.esperado) << c.antes << " -> " << c.ahora;
}

TEST(Subtexto, CountsCharactersAndClamps) {
  EXPECT_EQ(caracteres("ñandú"), 5);
  EXPECT_EQ(subtexto("ñandú", 1, 3), "an");
  // An end of -1 means up to the end of the text, while a negative start, as in the -3 below,
  // counts as 0.
  EXPECT_EQ(subtexto("ñandú", 3, -1), "dú");
  EXPECT_EQ(subtexto("ñandú", 4, 99), "ú");
  EXPECT_EQ(subtexto("ñandú", 7, 9), "");
  EXPECT_EQ(subtexto("ñandú", -3, 1), "ñ");
  EXPECT_EQ(subtexto("ñandú", 3, 1), "");
}

}  // namespace
