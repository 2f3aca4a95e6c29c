/*
 * Checks the step from a node tree to what is served over the protocol: cleaned text, role
 * numbers, state bits, action names, object paths, and a snapshot with parents and rectangles. The
 * tree tests build nodes with nodo, wrap them with arbol and pass them to preparar; buscar,
 * nodo_en_punto and extension then read the resulting snapshot. Many cases feed malformed input,
 * such as cycles, dangling ids, broken UTF-8 or NaN bounds, and pin down the bounded result
 * expected from it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/accesibilidad/atspi/modelo_p.hpp"

namespace {

namespace pa = platform::accesibilidad;
using namespace platform::accesibilidad::atspi::detail;

// The bounds are edges (left, top, right, bottom), not a size: {15, 30, 35, 40} is served as a
// Rect 20 wide and 10 high. Without l the node has no bounds of its own.
pa::Nodo nodo(pa::Rol r, std::vector<std::uint64_t> hijos = {},
              std::optional<pa::Limites> l = std::nullopt) {
  pa::Nodo n;
  n.rol = r;
  n.hijos = std::move(hijos);
  n.limites = l;
  return n;
}

TEST(Utf8Seguro, ReplacesWhatLibdbusWouldRefuse) {
  struct Caso {
    std::string entrada, salida;
  };
  const std::string r = "\xEF\xBF\xBD";
  // The number of replacements matters too. Bytes that can never start a valid character are
  // replaced one by one, so the surrogate gives three, while a sequence merely cut short (E2 82)
  // gives one for both bytes, and a well-formed noncharacter gives one for the whole. The NUL case
  // passes its length because a plain literal would end at the NUL.
  const Caso casos[] = {
      {"hola", "hola"},
      {"ñandú €", "ñandú €"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // outside the BMP
      {std::string("a\0b", 3), "a" + r + "b"},   // NUL
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3", r},                          // truncated
      {"\xC0\xAF", r + r},                  // overlong
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xEF\xBF\xBE", r},                  // noncharacter U+FFFE
      {"\xEF\xB7\x90", r},                  // noncharacter U+FDD0
      {"\xE2\x82", r},                      // cut sequence at the end
  };
  for (const auto& c : casos) EXPECT_EQ(utf8_seguro(c.entrada), c.salida) << c.entrada;
}

TEST(Utf8Seguro, CutsAtACharacterBoundary) {
  // The limit is in bytes: two ñ take 4, and a third would end at 6, past 5, so it is left out
  // whole.
  EXPECT_EQ(utf8_seguro("ñññ", 5), "ññ");
  EXPECT_EQ(utf8_seguro("ab\xFF", 4), "ab");  // the replacement does not fit
  // With no limit given, kMaxTexto applies, and one-byte characters let the cut land exactly on
  // it.
  const std::string mega(1 << 20, 'x');
  EXPECT_EQ(utf8_seguro(mega).size(), kMaxTexto);
}

TEST(Roles, MapOntoTheProtocolsNumbers) {
  // Numbers of the protocol's role enumeration (as pyatspi has them).
  const std::pair<pa::Rol, std::uint32_t> tabla[] = {
      {pa::Rol::Window, 23},       {pa::Rol::Button, 43},
      {pa::Rol::TextInput, 79},    {pa::Rol::MultilineTextInput, 61},
      {pa::Rol::Heading, 83},      {pa::Rol::CheckBox, 7},
      {pa::Rol::Label, 29},        {pa::Rol::Link, 88},
      {pa::Rol::MenuItem, 35},     {pa::Rol::Tab, 37},
      {pa::Rol::Image, 27},        {pa::Rol::Slider, 51},
      {pa::Rol::Group, 99},        {pa::Rol::TabList, 38},
      {pa::Rol::Toolbar, 63},      {pa::Rol::MenuBar, 34},
      {pa::Rol::Menu, 33},         {pa::Rol::List, 31},
      {pa::Rol::ListItem, 32},     {pa::Rol::Tree, 65},
      {pa::Rol::TreeItem, 91},     {pa::Rol::Table, 55},
      {pa::Rol::Row, 90},          {pa::Rol::Cell, 56},
      {pa::Rol::ColumnHeader, 57}, {pa::Rol::ProgressIndicator, 42},
      {pa::Rol::Alert, 2},         {pa::Rol::Status, 54},
      {pa::Rol::Tooltip, 64},      {pa::Rol::Switch, 62},
      {pa::Rol::Dialog, 16},       {pa::Rol::Terminal, 60},
      {pa::Rol::Splitter, 50},     {pa::Rol::GenericContainer, 39},
  };
  for (const auto& [rol, num] : tabla) {
    EXPECT_EQ(rol_atspi(rol), num) << static_cast<int>(rol);
    // A role mapped to a number that nombre_rol does not know fails here, so the two functions
    // have to be extended together.
    EXPECT_NE(nombre_rol(num), "unknown") << num;
  }
  EXPECT_EQ(nombre_rol(43), "push button");
  EXPECT_EQ(nombre_rol(kRolAplicacion), "application");
  EXPECT_EQ(nombre_rol(1000), "unknown");
}

// The set is two 32-bit words, low word first: bit 33 is bit 1 of w[1]. bit must stay below 64 or
// the index leaves the array.
bool tiene(const std::array<std::uint32_t, 2>& w, unsigned bit) {
  return (w[bit / 32] >> (bit % 32)) & 1u;
}

TEST(Estados, FollowTheNodesFlags) {
  constexpr unsigned checked = 4, collapsed = 5, editable = 7, enabled = 8, expandable = 9,
                     expanded = 10, focusable = 11, focused = 12, sensitive = 24, showing = 25,
                     single_line = 26, visible = 30, required = 33, checkable = 41, read_only = 43;
  NodoServido boton;
  boton.rol = pa::Rol::Button;
  // The second argument says whether the node holds the focus.
  auto w = estados(boton, false);
  for (unsigned b : {enabled, sensitive, visible, showing}) EXPECT_TRUE(tiene(w, b)) << b;
  for (unsigned b : {focusable, focused, checkable, expandable, editable, read_only})
    EXPECT_FALSE(tiene(w, b)) << b;

  // Disabling clears both enabled and sensitive, yet the node can still be focusable and focused.
  boton.deshabilitado = true;
  boton.acciones = pa::Nodo::bit(pa::Accion::Focus);
  w = estados(boton, true);
  EXPECT_FALSE(tiene(w, enabled));
  EXPECT_FALSE(tiene(w, sensitive));
  EXPECT_TRUE(tiene(w, focusable));
  EXPECT_TRUE(tiene(w, focused));

  // A false value still means the state exists: marcado = false gives checkable without checked,
  // and expandido = false gives expandable plus collapsed. The button above, with both left unset,
  // has neither checkable nor expandable.
  NodoServido caja;
  caja.marcado = false;
  caja.expandido = false;
  w = estados(caja, false);
  EXPECT_TRUE(tiene(w, checkable));
  EXPECT_FALSE(tiene(w, checked));
  EXPECT_TRUE(tiene(w, expandable));
  EXPECT_TRUE(tiene(w, collapsed));
  caja.marcado = true;
  caja.expandido = true;
  w = estados(caja, false);
  EXPECT_TRUE(tiene(w, checked));
  EXPECT_TRUE(tiene(w, expanded));
  EXPECT_FALSE(tiene(w, collapsed));

  NodoServido campo;
  campo.rol = pa::Rol::TextInput;
  campo.requerido = true;
  w = estados(campo, false);
  EXPECT_TRUE(tiene(w, focusable));  // a field takes the focus without a focus action
  EXPECT_TRUE(tiene(w, editable));
  EXPECT_TRUE(tiene(w, single_line));
  EXPECT_TRUE(tiene(w, required));
  campo.solo_lectura = true;
  w = estados(campo, false);
  EXPECT_FALSE(tiene(w, editable));
  EXPECT_TRUE(tiene(w, read_only));
}

TEST(Acciones, InBitOrderWithTheirNames) {
  pa::Nodo n;
  n.agregar(pa::Accion::Expand);
  n.agregar(pa::Accion::Click);
  // Expand was added first but click is listed first: acciones is a bit mask, so the order of
  // adding is lost.
  const auto v = acciones_de(n.acciones);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(nombre_accion(v[0]), "click");
  EXPECT_EQ(nombre_accion(v[1]), "expand");
  EXPECT_TRUE(acciones_de(0).empty());
}

TEST(Rutas, RoundTripAndRefuseOthers) {
  EXPECT_EQ(ruta_de(1000), "/org/a11y/atspi/accessible/1000");
  EXPECT_EQ(id_de_ruta("/org/a11y/atspi/accessible/1000"), 1000u);
  EXPECT_EQ(id_de_ruta(ruta_de(std::numeric_limits<std::uint64_t>::max())),
            std::numeric_limits<std::uint64_t>::max());
  // Each id has one accepted spelling, so "01" is refused and not read as 1. The long number is
  // one past the largest 64-bit value and must be refused, not wrapped to 0.
  for (const char* mala :
       {"/org/a11y/atspi/accessible/", "/org/a11y/atspi/accessible/01",
        "/org/a11y/atspi/accessible/root", "/org/a11y/atspi/accessible/-1",
        "/org/a11y/atspi/accessible/+1", "/org/a11y/atspi/accessible/1/2",
        "/org/a11y/atspi/accessible/18446744073709551616", "/org/a11y/atspi/null", "/"})
    EXPECT_FALSE(id_de_ruta(mala)) << mala;
}

TEST(Rutas, SecondaryWindowsHaveTheirOwnPaths) {
  // Window 0 uses the short form without a prefix. That is why w0_1 is among the refused paths
  // below: it would be a second path for the same node.
  EXPECT_EQ(ruta_de(RutaNodo{0, 1000}), "/org/a11y/atspi/accessible/1000");
  EXPECT_EQ(ruta_de(RutaNodo{7, 1}), "/org/a11y/atspi/accessible/w7_1");
  for (const RutaNodo r : {RutaNodo{0, 1}, RutaNodo{7, 1}, RutaNodo{UINT64_MAX, UINT64_MAX}})
    EXPECT_EQ(nodo_de_ruta(ruta_de(r)), r);
  for (const char* mala : {"/org/a11y/atspi/accessible/w", "/org/a11y/atspi/accessible/w7",
                           "/org/a11y/atspi/accessible/w7_", "/org/a11y/atspi/accessible/w_1",
                           "/org/a11y/atspi/accessible/w0_1", "/org/a11y/atspi/accessible/w07_1",
                           "/org/a11y/atspi/accessible/w7_01", "/org/a11y/atspi/accessible/w7_1_2",
                           "/org/a11y/atspi/accessible/root"})
    EXPECT_FALSE(nodo_de_ruta(mala)) << mala;
}

// Keeps the pairs in the given order, duplicated ids included, and leaves the focus at its
// default.
pa::Actualizacion arbol(std::vector<std::pair<std::uint64_t, pa::Nodo>> nodos) {
  pa::Actualizacion a;
  a.nodos = std::move(nodos);
  return a;
}

TEST(Preparar, IndexesNodesAndFindsParentsFromTheRoot) {
  const auto s = preparar(arbol({
      {1000, nodo(pa::Rol::GenericContainer, {1001, 1002}, pa::Limites{0, 0, 320, 240})},
      {1, nodo(pa::Rol::Window, {1000})},
      {1001, nodo(pa::Rol::Button, {}, pa::Limites{0, 0, 120, 40})},
      {1002, nodo(pa::Rol::Label, {}, pa::Limites{0.4, 40.6, 120.4, 80.5})},
  }));
  ASSERT_TRUE(s.raiz);
  // raiz and padre are positions in nodos, not ids, so they have to go through nodos to reach an
  // id. The root is found here although it is listed second.
  EXPECT_EQ(s.nodos[*s.raiz].id, 1u);
  const auto* b = s.buscar(1002);
  ASSERT_NE(b, nullptr);
  // 0.4 becomes 0 and 40.6 becomes 41; the vertical edges are 39.9 apart and give a height of 40.
  EXPECT_EQ(b->rect, (Rect{0, 41, 120, 40}));
  ASSERT_TRUE(b->padre);
  EXPECT_EQ(s.nodos[*b->padre].id, 1000u);
  EXPECT_EQ(b->indice_en_padre, 1u);
  // The window root has no bounds of its own: it covers its child.
  EXPECT_EQ(s.buscar(1)->rect, (Rect{0, 0, 320, 240}));
  EXPECT_FALSE(s.buscar(1)->padre);
  EXPECT_EQ(s.buscar(7), nullptr);
}

TEST(Preparar, SurvivesCyclesDanglingIdsAndDuplicates) {
  const auto s = preparar(arbol({
      {1, nodo(pa::Rol::Window, {2, 99, 3, 2})},
      {2, nodo(pa::Rol::Group, {3, 1})},  // back to the root
      {3, nodo(pa::Rol::Group, {2, 3})},  // a cycle and itself
      {2, nodo(pa::Rol::Button)},         // a duplicated id: the first stays
  }));
  ASSERT_EQ(s.nodos.size(), 3u);
  EXPECT_EQ(s.buscar(2)->rol, pa::Rol::Group);
  // The dangling 99 is gone; what remains is served as listed.
  EXPECT_EQ(s.buscar(1)->hijos.size(), 3u);
  EXPECT_EQ(s.nodos[*s.buscar(2)->padre].id, 1u);
  // Node 2 lists 3 as well, but the parent is the window, which is nearer the root.
  EXPECT_EQ(s.nodos[*s.buscar(3)->padre].id, 1u);
  // The index counts in the served list {2, 3, 2}; in the list as given, with 99 still in it, node
  // 3 stood at 2.
  EXPECT_EQ(s.buscar(3)->indice_en_padre, 1u);
  EXPECT_FALSE(s.buscar(1)->padre);
}

TEST(Preparar, BoundsListsTextsAndRects) {
  pa::Nodo grande = nodo(pa::Rol::List);
  // Repeated children are kept, so one small node is enough to pass the limit.
  for (std::uint64_t k = 0; k < kMaxHijos + 10; ++k) grande.hijos.push_back(2);
  grande.etiqueta = std::string(1 << 20, 'x') + "\xFF";
  grande.limites = pa::Limites{std::numeric_limits<double>::quiet_NaN(), 0, 1, 1};
  pa::Nodo lejos = nodo(pa::Rol::Button, {}, pa::Limites{1e300, -1e300, 1e301, 5});
  lejos.valor = "v\xC3";
  const auto s = preparar(arbol({{1, grande}, {2, lejos}}));
  EXPECT_EQ(s.buscar(1)->hijos.size(), kMaxHijos);
  EXPECT_EQ(s.buscar(1)->nombre.size(), kMaxTexto);
  EXPECT_EQ(s.buscar(2)->valor, std::optional<std::string>("v\xEF\xBF\xBD"));
  const Rect r = s.buscar(2)->rect;
  // Coordinates are clamped to 2^30 on either side; converting a double as large as 1e300 straight
  // to an integer would be undefined behaviour.
  EXPECT_EQ(r.x, 1 << 30);
  EXPECT_EQ(r.y, -(1 << 30));
  EXPECT_GE(r.w, 0);
  // With a NaN bound the list covers its (only) child.
  EXPECT_EQ(s.buscar(1)->rect, r);
}

TEST(NodoEnPunto, WalksDownToTheTopMostChildAndStopsOnCycles) {
  const auto s = preparar(arbol({
      {1, nodo(pa::Rol::Window, {10, 11}, pa::Limites{0, 0, 100, 100})},
      {10, nodo(pa::Rol::Group, {12}, pa::Limites{0, 0, 100, 50})},
      {11, nodo(pa::Rol::Group, {1}, pa::Limites{0, 0, 100, 50})},  // on top, back to the root
      {12, nodo(pa::Rol::Button, {}, pa::Limites{0, 0, 10, 10})},
  }));
  const std::uint32_t raiz = *s.raiz;
  const auto en = [&](int x, int y) -> std::uint64_t {
    // 0 stands for no node found, which works because no node in this tree has id 0.
    const auto k = nodo_en_punto(s, raiz, x, y);
    return k ? s.nodos[*k].id : 0;
  };
  EXPECT_EQ(en(5, 5), 11u);  // the later sibling is drawn on top; its cycle ends the walk
  // The point lies inside the root but below both children, which end at 50; the result is no
  // node, not the root itself.
  EXPECT_EQ(en(50, 80), 0u);
  EXPECT_EQ(en(-1, 5), 0u);
  // The start is a position in nodos, and 99 is past the four there are.
  EXPECT_EQ(nodo_en_punto(s, 99, 0, 0), std::nullopt);
}

TEST(Extension, ScreenWindowAndParentCoordinates) {
  const auto s = preparar(arbol({
      {1, nodo(pa::Rol::Window, {10})},
      {10, nodo(pa::Rol::Group, {11}, pa::Limites{10, 20, 110, 220})},
      {11, nodo(pa::Rol::Button, {}, pa::Limites{15, 30, 35, 40})},
  }));
  const auto& b = *s.buscar(11);
  EXPECT_EQ(extension(s, b, Coordenadas::Ventana, 400, 300), (Rect{15, 30, 20, 10}));
  // 400 and 300 are the window's origin on the screen, added only for screen coordinates: 15 + 400
  // = 415 and 30 + 300 = 330.
  EXPECT_EQ(extension(s, b, Coordenadas::Pantalla, 400, 300), (Rect{415, 330, 20, 10}));
  // The parent's own origin is subtracted, 15 - 10 = 5 and 30 - 20 = 10, and the window's origin
  // plays no part. The size is the same in all three systems.
  EXPECT_EQ(extension(s, b, Coordenadas::Padre, 400, 300), (Rect{5, 10, 20, 10}));
}

}  // namespace
