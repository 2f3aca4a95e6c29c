// The window's tree for small models, walked as the runtime would mount it,
// and two frames drawn through the cairo rasteriser and read back.
#include "sorvek/app_mirvane/vista.hpp"

#include <cairo.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/paint/layers.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/scene/replay.hpp"
#include "mirvane/text/typesetter.hpp"
#include "mirvane/widgets/nodegraph/tipos.hpp"
#include "sorvek/app_mirvane/medidas_p.hpp"
#include "sorvek/app_mirvane/tests/ayuda.hpp"
#include "sorvek/app_mirvane/tests/lienzo_generado.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::vista {
namespace {

namespace fl = platform::flexlayout;
namespace msg = modelo::msg;
using mirvane::view::Color;
using mirvane::view::DragPhase;
using modelo::Modelo;
using modelo::Msg;

using ::sorvek::app_mirvane::prueba::leer;

Modelo modelo_de(const std::string& guion) { return Modelo::nuevo(leer(guion), std::nullopt); }

const tema::Tema kTema;

std::string texto(const V& v) { return v.fields.text ? v.fields.text->text : std::string(); }

bool tiene_rol(const V& v, mirvane::view::Role rol) {
  return v.fields.semantics && v.fields.semantics->role == rol;
}

// The first node, depth first, with that role.
const V* con_rol(const V& v, mirvane::view::Role rol) {
  if (tiene_rol(v, rol)) return &v;
  for (const V& c : v.fields.children)
    if (const V* h = con_rol(c, rol)) return h;
  return nullptr;
}

// Whether `v` or a view under it carries a drag payload.
bool arrastra_algo(const V& v) {
  if (v.fields.rare && v.fields.rare->drag_payload) return true;
  for (const V& c : v.fields.children)
    if (arrastra_algo(c)) return true;
  return false;
}

// The one child of `v` that `es` picks; a failure, and an empty view, when
// there is not exactly one.
template <class F>
const V& hijo(const V& v, F es, const std::string& que) {
  static const V kNinguno;
  const V* hallado = nullptr;
  int n = 0;
  for (const V& c : v.fields.children) {
    if (!es(c)) continue;
    hallado = &c;
    ++n;
  }
  if (n == 1) return *hallado;
  ADD_FAILURE() << n << " views are " << que;
  return kNinguno;
}

// The parts of the window, found by what they are: the status line by its
// role, the command row as the part around the text input, the canvas area
// as the one part left, and the graph as the area's content.
const V& linea(const V& r) {
  return hijo(
      r, [](const V& c) { return tiene_rol(c, mirvane::view::Role::Status); }, "the status line");
}
const V& fila(const V& r) {
  return hijo(
      r, [](const V& c) { return con_rol(c, mirvane::view::Role::TextInput) != nullptr; },
      "the command row");
}
const V& area(const V& r) {
  return hijo(
      r,
      [](const V& c) {
        return !tiene_rol(c, mirvane::view::Role::Status) &&
               con_rol(c, mirvane::view::Role::TextInput) == nullptr;
      },
      "the canvas area");
}
const V& grafo(const V& r) {
  return hijo(
      area(r), [](const V&) { return true; }, "the canvas");
}
// The graph holds the wire layer and one box per node, the box labelled
// with the node's name for assistive clients.
const V& capa(const V& r) {
  return hijo(
      grafo(r), [](const V& c) { return !tiene_rol(c, mirvane::view::Role::ListItem); },
      "the wire layer");
}
const V& caja(const V& r, std::string_view nombre) {
  return hijo(
      grafo(r),
      [&](const V& c) {
        return tiene_rol(c, mirvane::view::Role::ListItem) && c.fields.semantics->label &&
               c.fields.semantics->label->view() == nombre;
      },
      "the box of " + std::string(nombre));
}
std::vector<std::string> nombres_de_cajas(const V& r) {
  std::vector<std::string> out;
  for (const V& c : grafo(r).fields.children)
    if (tiene_rol(c, mirvane::view::Role::ListItem) && c.fields.semantics->label)
      out.emplace_back(c.fields.semantics->label->view());
  return out;
}
// A box's title bar shows the node's name; its pin rows hold the output pin,
// a drag source.
const V& titulo(const V& b) {
  const std::string nombre(b.fields.semantics ? b.fields.semantics->label->view() : "");
  return hijo(
      b, [&](const V& c) { return texto(c) == nombre; }, "the title bar of " + nombre);
}
const V& pines(const V& b) { return hijo(b, arrastra_algo, "the pin rows"); }
// The circle of the pin named `nombre`: the unlabelled part of its row.
const V& circulo(const V& b, const std::string& nombre) {
  const V& fila_pin = hijo(
      pines(b),
      [&](const V& c) {
        return std::any_of(c.fields.children.begin(), c.fields.children.end(),
                           [&](const V& h) { return texto(h) == nombre; });
      },
      "the row of pin " + nombre);
  return hijo(
      fila_pin, [](const V& c) { return !c.fields.text; }, "the circle of " + nombre);
}

// Every text under `v`, depth first.
void textos(const V& v, std::vector<std::string>& out) {
  if (v.fields.text) out.push_back(v.fields.text->text);
  for (const V& c : v.fields.children) textos(c, out);
}

const std::string kAyuda(AYUDA);

TEST(Raiz, ElDocumentoVacioDaElEjemploYLaAyuda) {
  const Modelo m;
  const V r = raiz(m, kTema);
  EXPECT_EQ(AYUDA.size(), 233u);
  // The column and its three parts.
  EXPECT_EQ(r.fields.style.flex_direction, fl::FlexDirection::Column);
  EXPECT_EQ(r.fields.style.size.width, fl::Length::percent(100));
  EXPECT_EQ(r.fields.style.size.height, fl::Length::percent(100));
  EXPECT_EQ(r.fields.style.flex_shrink, 1.0f);
  EXPECT_EQ(r.fields.background, kTema.casilla(0));
  ASSERT_EQ(r.fields.children.size(), 3u);
  // Top to bottom: the canvas, the command row, the status line.
  EXPECT_EQ(&r.fields.children[0], &area(r));
  EXPECT_EQ(&r.fields.children[1], &fila(r));
  EXPECT_EQ(&r.fields.children[2], &linea(r));
  EXPECT_EQ(area(r).fields.style.flex_grow, 1.0f);
  EXPECT_EQ(area(r).fields.style.size.height, fl::Length::percent(100));
  EXPECT_FALSE(area(r).fields.background);
  EXPECT_EQ(fila(r).fields.style.size.height, fl::Length::px(34));
  EXPECT_EQ(fila(r).fields.style.padding.left, fl::Length::px(6));
  EXPECT_EQ(fila(r).fields.style.padding.top, fl::Length::px(3));
  EXPECT_EQ(fila(r).fields.style.flex_shrink, 0.0f);
  EXPECT_EQ(fila(r).fields.background, kTema.casilla(1));
  EXPECT_EQ(linea(r).fields.style.size.height, fl::Length::px(22));
  EXPECT_EQ(linea(r).fields.style.padding.right, fl::Length::px(10));
  EXPECT_EQ(linea(r).fields.background, kTema.casilla(1));
  // An empty canvas: the wire layer alone, in the theme's background.
  EXPECT_EQ(grafo(r).fields.children.size(), 1u);
  EXPECT_EQ(grafo(r).fields.background, kTema.casilla(0));
  // The status line and the input.
  EXPECT_EQ(texto(linea(r)), kAyuda);
  EXPECT_EQ(linea(r).fields.text->size, 10.5f);
  EXPECT_EQ(linea(r).fields.text->color, kTema.casilla(10));
  EXPECT_EQ(linea(r).fields.text->align, 0);
  const V* entrada = con_rol(fila(r), mirvane::view::Role::TextInput);
  ASSERT_NE(entrada, nullptr);
  EXPECT_EQ(entrada->fields.semantics->description->view(), std::string(EJEMPLO));
  std::vector<std::string> t;
  textos(fila(r), t);
  EXPECT_EQ(t, std::vector<std::string>{std::string(EJEMPLO)});
}

TEST(Raiz, UnMensajeTapaMigaYPistaYVaEnOtroColor) {
  Modelo m = modelo_de("s = subgrafo\n  r = 1\nfin\n");
  m.entrar(0);
  m.seleccion = 0;
  ASSERT_TRUE(m.mensaje);
  m.mensaje = "guardado · 0123456789ab";
  const V r = raiz(m, kTema);
  EXPECT_EQ(texto(linea(r)), "guardado · 0123456789ab");
  EXPECT_EQ(linea(r).fields.text->color, kTema.casilla(9));
}

TEST(Raiz, UnMensajeLargoSeCortaAUnaLinea) {
  Modelo m;
  // A value from outside quoted whole: 100,000 two-byte characters.
  std::string largo;
  for (int i = 0; i < 100'000; ++i) largo += "ñ";
  m.mensaje = "SORVEK_OPEN=" + largo + ": no hay ningún nodo así";
  const std::string t = texto(linea(raiz(m, kTema)));
  EXPECT_EQ(t, "SORVEK_OPEN=" + largo.substr(0, 2 * (kMaxEstado - 12)) + "…");
  // A text that fits is left whole.
  m.mensaje = std::string(kMaxEstado, 'x');
  EXPECT_EQ(texto(linea(raiz(m, kTema))), *m.mensaje);
}

TEST(Raiz, LaMigaDeDosSubgrafosVaAntesDeLaAyuda) {
  Modelo m = modelo_de("A = subgrafo\n  B = subgrafo\n    r = 1\n  fin\nfin\n");
  m.entrar(0);
  m.entrar(0);
  ASSERT_EQ(m.escalones.size(), 2u);
  m.mensaje.reset();
  const V r = raiz(m, kTema);
  EXPECT_EQ(texto(linea(r)), "A › B › " + kAyuda);
  EXPECT_EQ(linea(r).fields.text->color, kTema.casilla(10));
}

// Knobs k, j, l; f over k; g over k and j; h over all three.
const char* kPerillas =
    "k = deslizador 0..10 paso 0.1 = 5\n"
    "j = deslizador 0..4 paso 0.1 = 2\n"
    "l = deslizador 0..1 paso 0.1 = 1\n"
    "f = k * 2\n"
    "g = k + j\n"
    "h = k + j + l\n"
    "c = 7\n"
    "e = 1 m + 1 s\n";

TEST(Raiz, LaPistaDelNodoElegido) {
  struct Caso {
    std::optional<std::uint64_t> sel;
    bool didactico;
    std::string pista;
  };
  Modelo m = modelo_de(kPerillas);
  const Caso casos[] = {
      {0, false, "k es una perilla · arrastrala · der. la vuelve constante"},
      {3, false, "f ← curva sobre «k»"},
      {4, false, "g ← campo sobre «k» y «j»  (gradiente numérico)"},
      {5, false, "h depende de 3 perillas: con 1 sale la curva, con 2 el campo"},
      {6, false, kAyuda},
      {7, false, "e: " + m.estado.valor(7)->error().texto()},
      {6, true, "c: yupana en modo didáctico · Ctrl+D lo apaga"},
      {99, false, kAyuda},
      {std::nullopt, false, kAyuda},
  };
  for (const Caso& c : casos) {
    m.seleccion = c.sel;
    m.didactico = c.didactico;
    EXPECT_EQ(estado(m).texto, c.pista) << (c.sel ? *c.sel : 0);
    EXPECT_FALSE(estado(m).mensaje);
  }
}

TEST(Raiz, ElMarcadorNombraAlNodoElegido) {
  Modelo m = modelo_de(kPerillas);
  m.seleccion = 6;
  EXPECT_EQ(marcador(m), "reescribí «c», o escribí  nombre = expresión");
  m.seleccion = 99;
  EXPECT_EQ(marcador(m), std::string(EJEMPLO));
  m.seleccion = 6;
  const V r = raiz(m, kTema);
  const V* entrada = con_rol(fila(r), mirvane::view::Role::TextInput);
  ASSERT_NE(entrada, nullptr);
  EXPECT_EQ(entrada->fields.semantics->description->view(),
            "reescribí «c», o escribí  nombre = expresión");
  // Read once: the keyboard was on the line and Tab took it to a node, so
  // the line no longer carries it (what it draws stays).
  Modelo n = modelo_de(kPerillas);
  n.aplicar(modelo::msg::Seleccionar{6});
  EXPECT_TRUE(n.marcador_dicho);
  const V s = raiz(n, kTema);
  const V* callada = con_rol(fila(s), mirvane::view::Role::TextInput);
  ASSERT_NE(callada, nullptr);
  EXPECT_EQ(callada->fields.semantics->description->view(), "");
  std::vector<std::string> t;
  textos(fila(s), t);
  EXPECT_EQ(t, std::vector<std::string>{"reescribí «c», o escribí  nombre = expresión"});
}

// The selected node's chart is read with the node: a screen reader reads the
// focused box, not the chart inside it.
TEST(Lienzo, LaGraficaDelNodoElegidoSeLeeConEl) {
  Modelo m = modelo_de(kPerillas);
  const auto descripcion = [&](const char* nombre) {
    const V r = raiz(m, kTema);
    return std::string(caja(r, nombre).fields.semantics->description->view());
  };
  EXPECT_EQ(descripcion("f"), "10, calculado: k * 2");
  m.seleccion = 3;
  EXPECT_EQ(descripcion("f"),
            "10, calculado: k * 2, curva de «f» sobre «k» de 0 a 10: mínimo 0 "
            "en k = 0; máximo 20 en k = 10");
  m.seleccion = 4;
  EXPECT_TRUE(descripcion("g").starts_with(
      "7, calculado: k + j, campo del gradiente de «g» sobre «k» de 0 a 10 y «j» de 0 a 4: "))
      << descripcion("g");
  // A yupana shows the value the description already says.
  m.seleccion = 6;
  m.didactico = true;
  EXPECT_EQ(descripcion("c"), "7, constante");
}

TEST(Lienzo, UnaCajaPorNodoConSusPinesYLaSeleccion) {
  Modelo m = modelo_de("unidad saco = 50 kg\na = 2 saco\nb = a * x + 1 saco\n");
  m.seleccion = 1;
  m.pan = {10, 20};
  m.zoom = 2;
  const V r = raiz(m, kTema);
  ASSERT_EQ(grafo(r).fields.children.size(), 3u);
  // The wire layer under the boxes, which follow the nodes' order.
  EXPECT_EQ(&grafo(r).fields.children.front(), &capa(r));
  EXPECT_EQ(nombres_de_cajas(r), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(texto(titulo(caja(r, "a"))), "a");
  EXPECT_EQ(texto(titulo(caja(r, "b"))), "b");
  // b's inputs (the unit symbol is no pin) and one unnamed output, each a row.
  std::vector<std::string> t;
  textos(pines(caja(r, "b")), t);
  EXPECT_EQ(t, (std::vector<std::string>{"a", "x", ""}));
  // Positions at the model's pan and zoom.
  const auto& n = m.doc.nodos.at(1);
  EXPECT_EQ(caja(r, "b").fields.style.inset.left, fl::Length::px(n.x * 2 + 10));
  EXPECT_EQ(caja(r, "b").fields.style.inset.top, fl::Length::px(n.y * 2 + 20));
  EXPECT_EQ(caja(r, "b").fields.semantics->selected, true);
  EXPECT_EQ(caja(r, "a").fields.semantics->selected, false);
  // What each one holds, read with its name, then what kind of node it is.
  EXPECT_EQ(caja(r, "a").fields.semantics->description->view(),
            m.estado.valor(0)->value().rotulo() + ", constante");
  EXPECT_FALSE(caja(r, "a").fields.semantics->invalid);
  // b needs an x there is none of: its error instead, and its formula.
  EXPECT_EQ(caja(r, "b").fields.semantics->invalid, true);
  EXPECT_EQ(caja(r, "b").fields.semantics->description->view(),
            m.estado.valor(1)->error().texto() + ", calculado: a * x + 1 saco");
}

// The stroked curves of the wire layer (one per wire drawn, each starting
// with its own move).
std::size_t cables_dibujados(const V& r) {
  const V& cables = capa(r);
  if (!cables.fields.paint_with) return 0;
  mirvane::scene::Scene s;
  mirvane::text::TypesetterParley ts;
  (*cables.fields.paint_with)(s, ts, {0, 0, 1200, 800});
  std::size_t n = 0;
  for (const auto t : s.encoding().path_tags) n += t == mirvane::scene::path_tag::MOVE_TO;
  return n;
}

// ---- cables clear of the boxes -------------------------------------------

struct Punto {
  float x, y;
};

// The wire layer's strokes as the canvas paints them, each sampled along its
// cubic pieces, in wire order.
std::vector<std::vector<Punto>> cables_muestreados(const V& r) {
  namespace etiqueta = mirvane::scene::path_tag;
  std::vector<std::vector<Punto>> cables;
  const V& layer = capa(r);
  if (!layer.fields.paint_with) return cables;
  mirvane::scene::Scene s;
  mirvane::text::TypesetterParley ts;
  (*layer.fields.paint_with)(s, ts, {0, 0, 1200, 800});
  const auto& e = s.encoding();
  std::size_t k = 0;
  const auto f = [&] { return std::bit_cast<float>(e.path_data.at(k++)); };
  Punto pen{0, 0};
  for (const auto t : e.path_tags) {
    if (t == etiqueta::MOVE_TO) {
      pen = {f(), f()};
      cables.push_back({pen});
    } else if (t == etiqueta::LINE_TO) {
      pen = {f(), f()};
      cables.back().push_back(pen);
    } else if (t == etiqueta::CUBIC_TO) {
      const Punto a{f(), f()}, b{f(), f()}, c{f(), f()};
      constexpr int kMuestras = 24;
      for (int i = 1; i <= kMuestras; ++i) {
        const float u = static_cast<float>(i) / kMuestras, v = 1 - u;
        const float k0 = v * v * v, k1 = 3 * v * v * u, k2 = 3 * v * u * u, k3 = u * u * u;
        cables.back().push_back({k0 * pen.x + k1 * a.x + k2 * b.x + k3 * c.x,
                                 k0 * pen.y + k1 * a.y + k2 * b.y + k3 * c.y});
      }
      pen = c;
    } else {
      EXPECT_TRUE(t == etiqueta::PATH || t == etiqueta::STYLE || t == etiqueta::TRANSFORM)
          << int{t};
    }
  }
  return cables;
}

// Every cable of `m` (all of them drawn) keeps clear of every box but its
// two ends: no sampled point lies inside another box, by more than half a
// pixel. Returns how many cables were checked.
std::size_t cables_libres(const Modelo& m, const char* que) {
  const V r = raiz(m, kTema);
  struct Caja {
    float x0, y0, x1, y1;
  };
  std::vector<Caja> cajas;
  std::vector<std::uint64_t> ids;
  for (const auto& [id, n] : m.doc.nodos) {
    const auto& st = caja(r, n.etiqueta()).fields.style;
    const float x = st.inset.left.value, y = st.inset.top.value;
    cajas.push_back({x, y, x + st.size.width.value, y + st.size.height.value});
    ids.push_back(id);
  }
  // The boxes by their left side, all one node wide, for the look-ups.
  std::vector<std::size_t> orden(cajas.size());
  for (std::size_t i = 0; i < orden.size(); ++i) orden[i] = i;
  std::sort(orden.begin(), orden.end(),
            [&](std::size_t a, std::size_t b) { return cajas[a].x0 < cajas[b].x0; });
  const float ancho = detail::medidas().node_width;
  const auto indice = [&](std::uint64_t id) {
    return static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
  };
  const auto cables = cables_muestreados(r);
  EXPECT_EQ(cables.size(), m.doc.aristas.size()) << que;
  for (std::size_t k = 0; k < cables.size() && k < m.doc.aristas.size(); ++k) {
    const auto& arista = m.doc.aristas[k];
    const std::size_t de = indice(arista.de), a = indice(arista.a);
    std::size_t malos = 0;
    for (const Punto& p : cables[k]) {
      auto it = std::partition_point(orden.begin(), orden.end(),
                                     [&](std::size_t i) { return cajas[i].x0 <= p.x - ancho; });
      for (; it != orden.end() && cajas[*it].x0 < p.x; ++it) {
        const Caja& c = cajas[*it];
        if (*it == de || *it == a) continue;
        malos += p.x > c.x0 + 0.5f && p.x < c.x1 - 0.5f && p.y > c.y0 + 0.5f && p.y < c.y1 - 0.5f;
      }
    }
    EXPECT_EQ(malos, 0u) << que << ": the cable " << m.doc.nodos.at(arista.de).etiqueta() << " → "
                         << m.doc.nodos.at(arista.a).etiqueta() << " runs under a box";
  }
  return cables.size();
}

void teclear(Modelo& m, const std::string& linea) {
  m.entrada.editor.set_text(linea);
  m.aplicar(msg::Enviar{});
}

// Typed lines stand in one row. A cable into a node on its left, and one
// past the boxes between its ends, go round those boxes: forward, backward,
// from a node to the next, and over several.
TEST(Cables, EnUnaFilaNoPasanBajoLasCajas) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  for (const char* l : {"peso = masa * g", "g = 9.8 m/s^2", "x = 3", "masa = 2 kg", "y = x + 1",
                        "xx = x * 2", "z = peso / masa + y"})
    teclear(m, l);
  ASSERT_EQ(m.doc.nodos.size(), 7u);
  for (const auto& [id, n] : m.doc.nodos) ASSERT_EQ(n.y, m.doc.nodos.begin()->second.y);
  EXPECT_EQ(cables_libres(m, "una fila"), 7u);
  // The box drawn taller for a selected node, and another zoom and pan.
  m.seleccion = 4;
  m.zoom = 0.6f;
  m.pan = {-40, 30};
  EXPECT_EQ(cables_libres(m, "una fila, y elegido, zoom 0.6"), 7u);
}

// Scripts open placed in layers: a cable that skips a layer goes over the
// boxes of the layers it passes.
TEST(Cables, EnCapasNoPasanBajoLasCajas) {
  std::string abanico = "c0 = 1\nc1 = c0 + 1\nc2 = c1 + c0\nc3 = c2 + c0\nc4 = c3 + c1\n";
  for (int i = 1; i <= 40; ++i)
    abanico += "f" + std::to_string(i) + " = c4 * " + std::to_string(i) + "\n";
  abanico += "s = f1 + f40 + c0\n";
  for (const std::string& guion :
       {std::string("masa = 70 kg\ng = 9.8 m/s^2\npeso = masa * g\nlibre = 3\n"
                    "e = peso * masa\nh = e / masa + g * 1 kg\n"),
        abanico}) {
    auto d = leer(guion);
    colocar_apilados(d);
    Modelo m = Modelo::nuevo(std::move(d), std::nullopt);
    EXPECT_GT(cables_libres(m, guion.c_str()), 5u);
  }
}

TEST(Lienzo, UnCableAUnPinQueYaNoEstaNoSeDibuja) {
  Modelo m = modelo_de("a = 1\nb = 2\nc = a + b\n");
  ASSERT_EQ(m.doc.aristas.size(), 2u);
  EXPECT_EQ(cables_dibujados(raiz(m, kTema)), 2u);
  // c no longer reads b; its cable stays in the document, undrawn.
  m.doc.nodos.at(2).cuerpo = leer("t = a * 3\n").nodos.at(0).cuerpo;
  ++m.generacion;
  ASSERT_EQ(m.doc.aristas.size(), 2u);
  EXPECT_EQ(cables_dibujados(raiz(m, kTema)), 1u);
  // A cable into a node that is gone is dropped too.
  m.doc.nodos.erase(2);
  ++m.generacion;
  EXPECT_EQ(cables_dibujados(raiz(m, kTema)), 0u);
}

// Built for its area, the canvas asks the body of a node above it for its
// height and builds no box for it: the boxes below still get their own
// bodies, as they do with every node built.
TEST(Lienzo, PorDebajoDeUnNodoSinCajaCadaCajaTieneSuCuerpo) {
  Modelo m = pruebas::lienzo_generado(1000);
  m.seleccion.reset();
  for (const auto& pan : {std::pair{0.0f, 0.0f}, std::pair{-1500.0f, -900.0f}}) {
    SCOPED_TRACE(pan.second);
    m.pan = pan;
    const V g = lienzo(m, kTema, std::pair{1200.0f, 744.0f});
    std::size_t cajas = 0;
    for (const V& c : g.fields.children) {
      if (!tiene_rol(c, mirvane::view::Role::ListItem)) continue;
      ++cajas;
      // Title bar, pin rows and the body's holder, which holds the number.
      ASSERT_GE(c.fields.children.size(), 3u) << c.fields.semantics->label->view();
      const V& cuerpo = c.fields.children[2].fields.children.at(0);
      EXPECT_TRUE(cuerpo.fields.text || !cuerpo.fields.children.empty())
          << c.fields.semantics->label->view();
    }
    EXPECT_GT(cajas, 20u);
  }
}

TEST(Lienzo, SoloLosErroresPropiosTienenTituloRojo) {
  // e fails on its own; d fails because e does; p lacks a cable for zz.
  Modelo m = modelo_de("e = 1 m + 1 s\nd = e * 2\np = zz + 1\nok = 3\n");
  ASSERT_EQ(m.estado.culpables(), std::vector<std::uint64_t>{0});
  const V r = raiz(m, kTema);
  EXPECT_EQ(titulo(caja(r, "e")).fields.background, kTema.casilla(12));
  for (const char* n : {"d", "p", "ok"})
    EXPECT_EQ(titulo(caja(r, n)).fields.background, kTema.casilla(2)) << n;
}

// Runs a stored message or handler result to the message it yields.
template <class T>
bool es(const std::optional<Msg>& m) {
  return m && std::holds_alternative<T>(*m);
}

// Whether any view under `v` holds text the runtime selects on its own.
bool hay_seleccionable(const V& v) {
  if (v.fields.rare && v.fields.rare->selectable_key) return true;
  for (const V& c : v.fields.children)
    if (hay_seleccionable(c)) return true;
  return false;
}

// The runtime copies its own text selection on Ctrl+C before the key map
// sees the key; with none in the window, Ctrl+C always reaches the command
// input and copies what is selected there.
TEST(Raiz, NingunTextoLoSeleccionaElRuntime) {
  Modelo m = modelo_de("k = 5\nw = k * 2 kg\nd = 3\n");
  m.perilla(0);
  m.didactico = true;
  m.seleccion = 1;
  m.mensaje = "cortado";
  m.entrada.editor.set_text("w = k * 3 kg");
  m.entrada.select_all();
  EXPECT_FALSE(hay_seleccionable(raiz(m, kTema)));
}

TEST(Lienzo, CadaGestoDaSuMensaje) {
  Modelo m = modelo_de("a = 1\nb = a + 1\n");
  const V r = raiz(m, kTema);
  const V& g = grafo(r);
  // Background click.
  EXPECT_TRUE(es<msg::Deseleccionar>(capa(r).fields.on_click));
  // Node click and right click.
  const auto& click = caja(r, "b").fields.on_click;
  ASSERT_TRUE(es<msg::Seleccionar>(click));
  EXPECT_EQ(std::get<msg::Seleccionar>(*click).id, 1u);
  // A click on the title bar selects too (a drag there moves the node).
  const auto& en_titulo = titulo(caja(r, "b")).fields.on_click;
  ASSERT_TRUE(es<msg::Seleccionar>(en_titulo));
  EXPECT_EQ(std::get<msg::Seleccionar>(*en_titulo).id, 1u);
  const auto& der = titulo(caja(r, "b")).fields.rare->on_right_click;
  ASSERT_TRUE(es<msg::Perilla>(der));
  EXPECT_EQ(std::get<msg::Perilla>(*der).id, 1u);
  // A node drag moves it in every phase, the release included.
  const auto& arrastre = titulo(caja(r, "a")).fields.rare->draggable;
  for (const DragPhase ph : {DragPhase::Move, DragPhase::End}) {
    const auto mv = (*arrastre)(ph, 3, 4);
    ASSERT_TRUE(es<msg::MoverNodo>(mv));
    EXPECT_EQ(std::get<msg::MoverNodo>(*mv).id, 0u);
    EXPECT_EQ(std::get<msg::MoverNodo>(*mv).dx, 3.0f);
    EXPECT_EQ(std::get<msg::MoverNodo>(*mv).dy, 4.0f);
    // The release ends the drag's one undo step.
    EXPECT_EQ(std::get<msg::MoverNodo>(*mv).fin, ph == DragPhase::End);
  }
  // Panning sends while the drag moves, nothing at its end.
  const auto& pan = g.fields.rare->draggable;
  const auto d = (*pan)(DragPhase::Move, 5, 6);
  ASSERT_TRUE(es<msg::Desplazar>(d));
  EXPECT_EQ(std::get<msg::Desplazar>(*d).dx, 5.0f);
  EXPECT_EQ(std::get<msg::Desplazar>(*d).dy, 6.0f);
  EXPECT_FALSE((*pan)(DragPhase::End, 0, 0));
  // The wheel zooms.
  const auto z = (*g.fields.rare->on_scroll)(0, -1.5f);
  ASSERT_TRUE(es<msg::Zoom>(z));
  EXPECT_EQ(std::get<msg::Zoom>(*z).delta, -1.5f);
  // Dropping a's output on b's input pin "a" connects them.
  const V& entrada_a = circulo(caja(r, "b"), "a");
  ASSERT_TRUE(entrada_a.fields.rare && entrada_a.fields.rare->on_drop);
  const auto c = (*entrada_a.fields.rare->on_drop)(mirvane::widgets::nodegraph::pin_payload(0, 0));
  ASSERT_TRUE(es<msg::Conectar>(c));
  EXPECT_EQ(std::get<msg::Conectar>(*c).de, 0u);
  EXPECT_EQ(std::get<msg::Conectar>(*c).a, 1u);
  EXPECT_EQ(std::get<msg::Conectar>(*c).pin, 0u);
  // A click in the command row is an event for the input.
  const V* entrada = con_rol(fila(r), mirvane::view::Role::TextInput);
  ASSERT_NE(entrada, nullptr);
  EXPECT_TRUE(es<msg::Campo>((*entrada->fields.rare->on_click_at)(4, 4, 100, 30)));
}

// ---- drawn frames --------------------------------------------------------

constexpr std::uint32_t W = 1200, H = 800;

// The frame as the runtime draws it, rasterised by cairo.
void dibujar(V v, mirvane::scene::Replayer& rep) {
  mirvane::text::TypesetterParley ts;
  mirvane::layout::LayoutTree arbol;
  auto montado = mirvane::mount::mount(arbol, std::move(v));
  auto medir = mirvane::mount::measure::leaf_measure(ts, montado, true);
  auto lay = arbol.compute_with_measure_reciclando(montado.root, W, H, medir);
  EXPECT_TRUE(lay.has_value());
  mirvane::scene::Scene escena;
  mirvane::paint::range::paint_range(escena, montado.nodes, *lay, ts, 0, montado.nodes.size());
  mirvane::paint::layers::paint_over_at(escena, montado.nodes, *lay, ts, 0, 0);
  EXPECT_TRUE(rep.render(escena, W, H, {0, 0, 0, 1}).has_value());
}

// With SORVEK_VISTA_PNG=dir, the frame is written there for a look.
void guardar_png(const mirvane::scene::Replayer& rep, const char* nombre) {
  const char* dir = std::getenv("SORVEK_VISTA_PNG");
  if (dir == nullptr) return;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(W) * H * 4);
  rep.copy_rgba(bgra, true);
  cairo_surface_t* s = cairo_image_surface_create_for_data(bgra.data(), CAIRO_FORMAT_ARGB32, W, H,
                                                           static_cast<int>(W * 4));
  cairo_surface_write_to_png(s, (std::string(dir) + "/" + nombre).c_str());
  cairo_surface_destroy(s);
}

bool cerca(std::array<std::uint8_t, 4> px, const Color& c, int tol = 2) {
  const auto b = [](float f) { return static_cast<int>(f * 255.0f + 0.5f); };
  return std::abs(px[0] - b(c.r)) <= tol && std::abs(px[1] - b(c.g)) <= tol &&
         std::abs(px[2] - b(c.b)) <= tol;
}

TEST(Dibujo, LasTresPartesEnSusColores) {
  Modelo m = modelo_de("e = 1 m + 1 s\nok = 3\n");
  m.doc.nodos.at(0).x = 40;
  m.doc.nodos.at(0).y = 100;
  m.doc.nodos.at(1).x = 400;
  m.doc.nodos.at(1).y = 100;
  mirvane::scene::Replayer rep;
  dibujar(raiz(m, kTema), rep);
  guardar_png(rep, "vista-partes.png");
  // Canvas background, the command row's band and the status line's band.
  EXPECT_TRUE(cerca(rep.rgba(600, 700), kTema.casilla(0)));
  EXPECT_TRUE(cerca(rep.rgba(2, H - 22 - 17), kTema.casilla(1)));
  EXPECT_TRUE(cerca(rep.rgba(W - 3, H - 3), kTema.casilla(1)));
  // Node e fails on its own: its title bar is red, ok's is not.
  const auto& e = m.doc.nodos.at(0);
  const auto& ok = m.doc.nodos.at(1);
  const auto px = [](float f) { return static_cast<std::uint32_t>(f); };
  EXPECT_TRUE(cerca(rep.rgba(px(e.x) + 180, px(e.y) + 3), kTema.casilla(12)))
      << int{rep.rgba(px(e.x) + 180, px(e.y) + 3)[0]};
  EXPECT_TRUE(cerca(rep.rgba(px(ok.x) + 180, px(ok.y) + 3), kTema.casilla(2)));
  // The status text is drawn: some light pixels on the left of its band.
  int claros = 0;
  for (std::uint32_t y = H - 20; y < H - 2; ++y)
    for (std::uint32_t x = 10; x < 200; ++x) claros += rep.rgba(x, y)[0] > 100;
  EXPECT_GT(claros, 20);
}

TEST(Dibujo, UnCableEntreDosNodos) {
  Modelo m = modelo_de("masa = 70 kg\npeso = masa * 9.8 m/s^2\n");
  auto& masa = m.doc.nodos.at(0);
  auto& peso = m.doc.nodos.at(1);
  masa.x = 40;
  masa.y = 100;
  peso.x = 400;
  peso.y = 100;
  m.seleccion = 1;
  mirvane::scene::Replayer rep;
  dibujar(raiz(m, kTema), rep);
  guardar_png(rep, "vista-cable.png");
  // Halfway between masa's output and peso's input, both in their first pin
  // band, the run of the curve is drawn in the accent colour.
  int azul = 0;
  for (std::uint32_t y = 126; y < 138; ++y) azul = std::max(azul, int{rep.rgba(315, y)[2]});
  EXPECT_GT(azul, 180);
  EXPECT_TRUE(cerca(rep.rgba(315, 160), kTema.casilla(0)));
}

// An opened script stands every node at (0, 0): they go in layers along the
// cables, each at a place of its own; positions of the document's own stay.
TEST(Colocar, UnGuionSinLugaresSeOrdenaEnCapas) {
  auto d = leer("masa = 70 kg\ng = 9.8 m/s^2\npeso = masa * g\nlibre = 3\n");
  ASSERT_EQ(d.nodos.size(), 4u);
  colocar_apilados(d);
  const auto lugar = [&](const char* nombre) {
    for (const auto& [id, n] : d.nodos)
      if (n.nombre == nombre) return std::pair{n.x, n.y};
    ADD_FAILURE() << nombre;
    return std::pair{0.0f, 0.0f};
  };
  const auto [mx, my] = lugar("masa");
  const auto [gx, gy] = lugar("g");
  const auto [px, py] = lugar("peso");
  const auto [lx, ly] = lugar("libre");
  EXPECT_EQ(mx, gx);  // one layer, one above the other
  EXPECT_NE(my, gy);
  EXPECT_GT(px, mx);  // downstream to the right
  EXPECT_EQ(lx, mx);
  std::vector<std::pair<float, float>> todos{{mx, my}, {gx, gy}, {px, py}, {lx, ly}};
  std::sort(todos.begin(), todos.end());
  EXPECT_EQ(std::adjacent_find(todos.begin(), todos.end()), todos.end());

  // A document placed by hand, or a single node, is left alone.
  auto propio = leer("a = 1\nb = a\n");
  propio.nodos.begin()->second.y = 5.0f;
  const auto antes = propio;
  colocar_apilados(propio);
  EXPECT_EQ(propio, antes);

  // A lone node leaves the window's corner for the margin a typed first node
  // gets.
  auto uno = leer("a = 1\n");
  colocar_apilados(uno);
  EXPECT_EQ(uno.nodos.begin()->second.x, 60.0f);
  EXPECT_EQ(uno.nodos.begin()->second.y, 60.0f);
}

// Boxes that share one nested document (one block written again) share it
// placed, placed as each would be on its own.
TEST(Colocar, LosSubgrafosQueCompartenSuDocumentoLoCompartenColocado) {
  const std::string bloque = "  a = x\n  b = a * 2\n  c = a + b\n";
  auto d = leer("x = 1\ns = subgrafo\n" + bloque + "fin\nt = subgrafo\n" + bloque + "fin\n");
  const auto caja = [&](std::uint64_t id) -> const core::doc::CajaDoc& {
    return d.nodos.at(id).cuerpo.como<core::doc::cuerpo::Subgrafo>()->doc;
  };
  ASSERT_TRUE(caja(1).comparte(caja(2)));
  colocar_apilados(d);
  EXPECT_TRUE(caja(1).comparte(caja(2)));
  auto solo = leer("x = 1\ns = subgrafo\n" + bloque + "fin\n");
  colocar_apilados(solo);
  EXPECT_EQ(*caja(1), *solo.nodos.at(1).cuerpo.como<core::doc::cuerpo::Subgrafo>()->doc);
  EXPECT_NE(caja(1)->nodos.at(1).x, 0.0f);
}

// A subgraph's inside, two levels deep, is placed like the root, and a level
// placed by hand keeps its places while the levels inside it are placed.
TEST(Colocar, ElInteriorDeUnSubgrafoTambien) {
  auto d = leer(
      "ancho = 4\n"
      "caja = subgrafo\n"
      "  area = ancho * ancho\n"
      "  vol = area * 2\n"
      "  hondo = subgrafo\n"
      "    p = vol + 1\n"
      "    q = p * 2\n"
      "  fin\n"
      "fin\n");
  const auto interior = [](core::doc::DocSorvek& doc, const char* nombre) -> core::doc::DocSorvek& {
    for (auto& [id, n] : doc.nodos)
      if (n.nombre == nombre) return *n.cuerpo.como<core::doc::cuerpo::Subgrafo>()->doc;
    ADD_FAILURE() << nombre;
    return doc;
  };
  const auto lugares = [](const core::doc::DocSorvek& doc) {
    std::vector<std::pair<float, float>> v;
    for (const auto& [id, n] : doc.nodos) v.emplace_back(n.x, n.y);
    return v;
  };
  auto propio = d;
  colocar_apilados(d);
  for (auto* doc : {&d, &interior(d, "caja"), &interior(interior(d, "caja"), "hondo")}) {
    auto v = lugares(*doc);
    for (const auto& [x, y] : v) EXPECT_TRUE(x >= 60.0f && y >= 60.0f) << x << ", " << y;
    std::sort(v.begin(), v.end());
    EXPECT_EQ(std::adjacent_find(v.begin(), v.end()), v.end());
  }

  propio.nodos.begin()->second.x = 7.0f;
  colocar_apilados(propio);
  EXPECT_EQ(propio.nodos.begin()->second.x, 7.0f);
  EXPECT_EQ(std::next(propio.nodos.begin())->second.x, 0.0f);
  EXPECT_EQ(lugares(interior(propio, "caja")), lugares(interior(d, "caja")));
}

// A short chain before a wide layer: centred against that layer, the chain
// would stand tens of thousands of units down, and the first frame would
// show no node. The first layer starts at the margin instead.
TEST(Colocar, ElPrimerCuadroMuestraNodos) {
  std::string guion;
  for (int i = 0; i < 10; ++i)
    guion += "c" + std::to_string(i) + " = " +
             (i == 0 ? std::string("1") : "c" + std::to_string(i - 1) + " + 1") + "\n";
  for (int i = 1; i <= 990; ++i)
    guion += "f" + std::to_string(i) + " = c9 * " + std::to_string(i) + "\n";
  auto d = leer(guion);
  ASSERT_EQ(d.nodos.size(), 1000u);
  colocar_apilados(d);
  EXPECT_EQ(d.nodos.begin()->second.x, 60.0f);
  EXPECT_EQ(d.nodos.begin()->second.y, 60.0f);
  // At the first frame's pan and zoom, in the canvas of a 1200 by 800 window.
  const float ancho = detail::medidas().node_width, alto = detail::medidas().node_height(1, 1);
  std::size_t vistos = 0;
  for (const auto& [id, n] : d.nodos)
    vistos += n.x < 1200.0f && n.x + ancho > 0.0f && n.y < 744.0f && n.y + alto > 0.0f;
  EXPECT_GE(vistos, 4u);
}

// A chain of 11 nodes in a row, 250 units apart: wider than the canvas.
Modelo ancho() {
  std::string guion = "n0 = 1\n";
  for (int i = 1; i <= 10; ++i) guion += fmt::format("n{} = n{} + 1\n", i, i - 1);
  Modelo m = modelo_de(guion);
  for (auto& [id, n] : m.doc.nodos) {
    n.x = 60.0f + 250.0f * static_cast<float>(id);
    n.y = 60.0f;
  }
  return m;
}

mirvane::input::KeyEvent tab(bool atras = false) {
  mirvane::input::KeyEvent k;
  k.key = mirvane::input::NamedKey::Tab;
  k.modifiers.shift = atras;
  return k;
}

// Where the box of node `id` stands in the canvas, in pixels.
float x_en_pantalla(const Modelo& m, std::uint64_t id) {
  return m.doc.nodos.at(id).x * m.zoom + m.pan.first;
}

// The window's canvas builds the boxes that show, whatever the document
// holds: five times the nodes on the same screen, the same boxes; and the
// list a screen reader gets has them all.
TEST(Lienzo, LasCajasConstruidasSonLasQueSeVen) {
  const auto cajas = [](const Modelo& m) {
    std::vector<std::string> out;
    const V g = lienzo(m, kTema, std::pair{1200.0f, 744.0f});
    for (const V& c : g.fields.children)
      if (tiene_rol(c, mirvane::view::Role::ListItem))
        out.emplace_back(c.fields.semantics->label->view());
    return out;
  };
  const Modelo chico = pruebas::lienzo_generado(1000);
  const Modelo grande = pruebas::lienzo_generado(5000);
  const std::vector<std::string> a = cajas(chico), b = cajas(grande);
  EXPECT_EQ(a, b);
  // 40 columns of boxes 230 apart, rows 110 apart: 6 columns by 7 rows show.
  EXPECT_GT(a.size(), 30u);
  EXPECT_LE(a.size(), 7u * 8u);
  // Every node an item of the list (a chart a body draws is its item's child).
  EXPECT_EQ(nodos_accesibles(grande)->nodos[0].hijos.size(), 5000u);
}

// A knob is a slider of the list, with its range and step, and a screen
// reader's number for it is the drag's message; the curve the selected
// node draws is read as its item's child.
TEST(Accesible, UnaPerillaEsUnDeslizadorYLaCurvaSeLee) {
  Modelo m = modelo_de("k = deslizador 0..10 paso 1 = 4\ny = k * 2\n");
  m.seleccion = 1;
  const auto arbol = nodos_accesibles(m);
  ASSERT_EQ(arbol->nodos[0].hijos.size(), 2u);
  const auto& k = arbol->nodos[1];
  EXPECT_EQ(k.rol, static_cast<std::uint8_t>(mirvane::view::Role::Slider));
  EXPECT_EQ(k.range, (mirvane::view::ValueRange{0, 10, 1, 4}));
  const auto& y = arbol->nodos[2];
  EXPECT_EQ(y.rol, static_cast<std::uint8_t>(mirvane::view::Role::ListItem));
  EXPECT_FALSE(y.range);
  ASSERT_EQ(y.hijos.size(), 1u);
  const auto& curva = arbol->nodos[y.hijos[0]];
  EXPECT_EQ(curva.rol, static_cast<std::uint8_t>(mirvane::view::Role::Image));
  EXPECT_EQ(curva.etiqueta,
            "curva de «y» sobre «k» de 0 a 10: mínimo 0 en k = 0; máximo 20 en k = 10");
  // 4 → 7 is a drag of 3, which the update snaps to the knob's step.
  const auto msg = valor_accesible(m, 1, 7.0);
  ASSERT_TRUE(msg);
  const auto* arrastre = std::get_if<modelo::msg::ArrastrarPerilla>(&*msg);
  ASSERT_NE(arrastre, nullptr);
  EXPECT_EQ(arrastre->desplazamiento, 3.0f);
  EXPECT_TRUE(arrastre->fin);
  m.aplicar(*msg);
  EXPECT_EQ(nodos_accesibles(m)->nodos[1].range->current, 7.0);
  EXPECT_FALSE(valor_accesible(m, 2, 1.0));  // y is no knob
  EXPECT_FALSE(valor_accesible(m, 3, 1.0));  // the curve is no node
}

TEST(Accesible, CadaNodoEnLaListaEnPantallaONo) {
  Modelo m = ancho();
  m.seleccion = 10;
  const auto arbol = nodos_accesibles(m);
  ASSERT_EQ(arbol->nodos.size(), 12u);
  ASSERT_EQ(arbol->nodos[0].hijos.size(), 11u);
  // The canvas builds only the boxes that show; the list has them all, in
  // id order, each where its box would stand.
  const V g = lienzo(m, kTema, std::pair{1200.0f, 744.0f});
  std::size_t cajas = 0;
  for (const V& c : g.fields.children) cajas += tiene_rol(c, mirvane::view::Role::ListItem);
  EXPECT_LT(cajas, 11u);
  for (std::uint32_t k = 1; k <= 11; ++k) {
    const auto& item = arbol->nodos[k];
    EXPECT_EQ(item.etiqueta, fmt::format("n{}", k - 1));
    EXPECT_EQ(item.descripcion, k == 1 ? std::string("1, constante")
                                       : fmt::format("{}, calculado: n{} + 1", k, k - 2));
    EXPECT_EQ(item.x, x_en_pantalla(m, k - 1));
    EXPECT_EQ(item.seleccionado, k == 11);
    EXPECT_TRUE(item.accionable);
  }
  EXPECT_EQ(arbol->foco, 11u);
  // The keyboard on the command line: no node has the focus.
  m.foco_en_linea = true;
  EXPECT_EQ(nodos_accesibles(m)->foco, std::nullopt);
  // A reader's click on item 11 chooses n10 and brings it into view.
  const auto elegir = accion_accesible(m, 11, platform::accessibility::Action::Click);
  ASSERT_TRUE(elegir && std::holds_alternative<msg::Seleccionar>(*elegir));
  EXPECT_EQ(std::get<msg::Seleccionar>(*elegir).id, 10u);
  EXPECT_TRUE(std::get<msg::Seleccionar>(*elegir).mostrar);
  EXPECT_EQ(accion_accesible(m, 11, platform::accessibility::Action::Focus), std::nullopt);
  EXPECT_EQ(accion_accesible(m, 12, platform::accessibility::Action::Click), std::nullopt);
  EXPECT_EQ(accion_accesible(m, 0, platform::accessibility::Action::Click), std::nullopt);
}

TEST(Accesible, TabLlevaElLienzoHastaElNodo) {
  Modelo m = ancho();
  m.area_lienzo.escribir(1200.0f, 744.0f);
  const float ancho_caja = detail::medidas().node_width;
  for (std::uint64_t id = 0; id <= 10; ++id) {
    const auto msg = m.on_key(tab());
    ASSERT_TRUE(msg);
    m.aplicar(*msg);
    ASSERT_EQ(m.seleccion, id);
    const float x = x_en_pantalla(m, id);
    EXPECT_GE(x, 0.0f) << id;
    EXPECT_LE(x + ancho_caja, 1200.0f) << id;
  }
  EXPECT_LT(m.pan.first, 0.0f);
  // Around to n0 again, and back on screen the least it takes.
  m.aplicar(*m.on_key(tab()));
  EXPECT_EQ(m.seleccion, 0u);
  EXPECT_EQ(x_en_pantalla(m, 0), 60.0f);
  // A click chooses a node that shows: the canvas stays.
  const auto pan = m.pan;
  m.aplicar(msg::Seleccionar{2});
  EXPECT_EQ(m.pan, pan);
  // A node already in sight does not move the canvas either.
  m.aplicar(*m.on_key(tab(true)));
  EXPECT_EQ(m.seleccion, 1u);
  EXPECT_EQ(m.pan, pan);
}

}  // namespace
}  // namespace sorvek::app_mirvane::vista
