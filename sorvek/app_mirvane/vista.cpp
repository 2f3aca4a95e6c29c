#include "sorvek/app_mirvane/vista.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mirvane/widgets/nodegraph/layout.hpp"
#include "mirvane/widgets/nodegraph/view.hpp"
#include "mirvane/widgets/text_input/view.hpp"
#include "platform/utf8/utf8.hpp"
#include "sorvek/app_mirvane/cuerpo.hpp"
#include "sorvek/app_mirvane/lugares.hpp"
#include "sorvek/app_mirvane/medidas_p.hpp"
#include "sorvek/app_mirvane/palabras.hpp"

namespace sorvek::app_mirvane::vista {

namespace fl = platform::flexlayout;
namespace ng = mirvane::widgets::nodegraph;
namespace ti = mirvane::widgets::text_input;
using modelo::Modelo;
using modelo::Msg;
using MensajeOpcional = std::optional<Msg>;
using mirvane::view::make_callback;

namespace {

// The graph's ids are 32-bit; the document's are widened back unchanged.
std::uint32_t estrecho(std::uint64_t id) { return static_cast<std::uint32_t>(id); }
std::uint64_t ancho(std::uint32_t id) { return id; }

// A box's title: its label, cut when it is longer than any box shows. The
// box draws its first characters and an ellipsis either way, and a name of
// megabytes is then not copied, measured and painted at every frame.
std::string titulo(const core::doc::Nodo& n) {
  constexpr std::size_t kCaracteres = 1024;
  if (!n.nombre || n.nombre->size() <= kCaracteres) return n.etiqueta();
  const std::string_view t = *n.nombre;
  std::size_t i = 0;
  for (std::size_t k = 0; k < kCaracteres && i < t.size(); ++k) platform::utf8::decode(t, i);
  if (i >= t.size()) return std::string(t);
  return std::string(t.substr(0, i)) + "…";
}

std::string etiqueta_o(const Modelo& m, std::uint64_t id, std::string_view falta) {
  const auto it = m.doc.nodos.find(id);
  return it == m.doc.nodos.end() ? std::string(falta) : it->second.etiqueta();
}

std::string pista(const Modelo& m, std::uint64_t id) {
  const std::string nombre = etiqueta_o(m, id, "?");
  struct Pista {
    const Modelo& m;
    const std::string& nombre;
    std::uint64_t id;
    std::string operator()(const modelo::vista::Numero&) const {
      const std::size_t n = m.perillas_arriba(id).size();
      if (n == 0) return std::string(AYUDA);
      return fmt::format("{} depende de {} perillas: con 1 sale la curva, con 2 el campo", nombre,
                         n);
    }
    std::string operator()(const modelo::vista::Perilla&) const {
      return fmt::format("{} es una perilla · arrastrala · der. la vuelve constante", nombre);
    }
    std::string operator()(const modelo::vista::Curva& c) const {
      return fmt::format("{} ← curva sobre «{}»", nombre, etiqueta_o(m, c.perilla, ""));
    }
    std::string operator()(const modelo::vista::Campo& c) const {
      return fmt::format("{} ← campo sobre «{}» y «{}»  (gradiente numérico)", nombre,
                         etiqueta_o(m, c.x, ""), etiqueta_o(m, c.y, ""));
    }
    // The node's own error, which is what the user needs to read now.
    std::string operator()(const modelo::vista::Error&) const {
      const core::eval::Resultado* r = m.estado.valor(id);
      if (r == nullptr || r->has_value()) return fmt::format("{}: {}", nombre, AYUDA);
      return fmt::format("{}: {}", nombre, r->error().texto());
    }
    std::string operator()(const modelo::vista::Yupana&) const {
      return fmt::format("{}: yupana en modo didáctico · Ctrl+D lo apaga", nombre);
    }
  };
  return std::visit(Pista{m, nombre, id}, m.vista_de(id));
}

// The status line is one line of a window: a longer text (a catalogue line
// or a SORVEK_OPEN value quoted whole, up to megabytes) is cut at a
// character boundary, so no frame lays out more than a line can show.
std::string a_una_linea(std::string t) {
  const std::size_t corte = platform::utf8::advance(t, 0, kMaxEstado);
  if (corte < t.size()) {
    t.resize(corte);
    t += "…";
  }
  return t;
}

ng::NodegraphPalette paleta_grafo(const tema::Tema& t) {
  ng::NodegraphPalette p;
  p.background = t.casilla(0);
  p.node_fill = t.casilla(1);
  p.header_fill = t.casilla(2);
  p.title_text = t.casilla(9);
  p.pin_text = t.casilla(10);
  p.input_pin = t.casilla(15);
  p.output_pin = t.casilla(15);
  p.drop_hover = t.casilla(7);
  p.wire = t.casilla(15);
  p.muted = t.casilla(13);
  return p;
}

ti::TextInputPalette paleta_entrada(const tema::Tema& t) {
  ti::TextInputPalette p;
  p.bg = t.casilla(3);
  p.bg_focus = t.casilla(4);
  p.border = t.casilla(13);
  p.border_focus = t.casilla(14);
  p.text = t.casilla(9);
  p.placeholder = t.casilla(11);
  p.caret = t.casilla(9);
  p.selection = t.casilla(7);
  p.shadow_blur = 4.0;
  p.shadow_alpha = 44;
  p.shadow_dy = 1.5;
  p.radius = 8.0f;
  p.height = 34.0f;
  p.show_caret = true;
  p.raised = true;
  return p;
}

// The gestures that need nothing of the model: made once, shared by every
// frame's graph.
struct Gestos {
  ng::NodegraphSpec<Msg>::NodeDragFn arrastre =
      make_callback<MensajeOpcional(std::uint32_t, ng::DragPhase, float, float)>(
          [](std::uint32_t id, ng::DragPhase ph, float dx, float dy) -> MensajeOpcional {
            return modelo::msg::MoverNodo{id, dx, dy, ph == ng::DragPhase::End};
          });
  ng::NodegraphSpec<Msg>::ConnectFn conectar =
      make_callback<MensajeOpcional(std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t)>(
          [](std::uint32_t de, std::uint16_t, std::uint32_t a,
             std::uint16_t pin) -> MensajeOpcional {
            return modelo::msg::Conectar{de, a, pin};
          });
  ng::NodegraphSpec<Msg>::NodeMsgFn derecho = make_callback<MensajeOpcional(std::uint32_t)>(
      [](std::uint32_t id) -> MensajeOpcional { return modelo::msg::Perilla{id}; });
  // A screen reader sets a knob as a drag moves it: by the difference from
  // where the frame showed it.
  ng::NodegraphSpec<Msg>::ValueFn valor = make_callback<MensajeOpcional(std::uint32_t, double)>(
      [](std::uint32_t id, double delta) -> MensajeOpcional {
        return modelo::msg::ArrastrarPerilla{id, static_cast<float>(delta), true};
      });
  ng::NodegraphSpec<Msg>::NodeMsgFn click = make_callback<MensajeOpcional(std::uint32_t)>(
      [](std::uint32_t id) -> MensajeOpcional { return modelo::msg::Seleccionar{ancho(id)}; });
  ng::NodegraphSpec<Msg>::PanFn desplazar =
      make_callback<MensajeOpcional(ng::DragPhase, float, float)>(
          [](ng::DragPhase ph, float dx, float dy) -> MensajeOpcional {
            if (ph == ng::DragPhase::End) return std::nullopt;
            return modelo::msg::Desplazar{dx, dy};
          });
  ng::NodegraphSpec<Msg>::WheelFn rueda = make_callback<MensajeOpcional(float)>(
      [](float delta) -> MensajeOpcional { return modelo::msg::Zoom{delta}; });
};

const Gestos& gestos() {
  static const Gestos g;
  return g;
}

}  // namespace

ng::NodegraphMetrics detail::medidas() {
  ng::NodegraphMetrics me;
  me.corner_radius = 4.0;
  me.node_width = 190.0f;
  me.header_height = 22.0f;
  me.row_height = 18.0f;
  me.pin_radius = 5.0f;
  me.pin_font_size = 10.0f;
  me.title_font_size = 11.0f;
  me.wire_width = 1.6f;
  me.shadow_blur = 6.0f;
  // A cable that would run under boxes, or loop back into a node on its
  // left, goes over them: it always leaves its source's output and enters
  // its target's input, so it reads the right way round. A flipped cable
  // would enter the target beside its own output and read backwards.
  me.flip_backward_wires = false;
  me.route_wires_over_boxes = true;
  me.vertical_edges = false;
  me.editable_edges = false;
  return me;
}

namespace {

// What assistive clients read of node `id`: its value with its unit, or its
// error (then invalid).
struct Lectura {
  std::optional<std::string> texto;
  bool error = false;
};
Lectura lectura(const Modelo& m, std::uint64_t id) {
  const core::eval::Resultado* r = m.estado.valor(id);
  if (r == nullptr) return {};
  if (!r->has_value()) return {r->error().texto(), true};
  return {r->value().rotulo(), false};
}

}  // namespace

std::shared_ptr<const mirvane::wire_escena::ArbolAccesible> nodos_accesibles(const Modelo& m) {
  namespace we = mirvane::wire_escena;
  auto arbol = std::make_shared<we::ArbolAccesible>();
  const std::size_t n = m.doc.nodos.size();
  arbol->nodos.reserve(n + 1);
  we::NodoAccesible& raiz = arbol->nodos.emplace_back();
  raiz.hijos.reserve(n);
  const float zm = std::max(m.zoom, ng::MIN_ZOOM);
  const ng::NodegraphMetrics me = detail::medidas().zoomed(zm);
  std::vector<std::string> espacio;
  std::vector<std::optional<std::string>> graficas;
  graficas.reserve(n);
  for (const auto& [id, nodo] : m.doc.nodos) {
    const auto k = static_cast<std::uint32_t>(arbol->nodos.size());
    arbol->nodos[0].hijos.push_back(k);
    we::NodoAccesible item;
    item.rol = static_cast<std::uint8_t>(mirvane::view::Role::ListItem);
    item.etiqueta = titulo(nodo);
    item.descripcion = palabras::descripcion(m, id);
    // The curve or field the selected node draws is heard with it: a screen
    // reader reads the focused node, not the image inside it.
    std::optional<std::string> grafica = palabras::grafica(m, id);
    if (grafica && !std::holds_alternative<modelo::vista::Yupana>(m.vista_de(id)))
      *item.descripcion += ", " + *grafica;
    graficas.push_back(std::move(grafica));
    item.invalido = lectura(m, id).error;
    // A knob is a slider a screen reader moves.
    if ((item.range = m.rango_accesible(id)))
      item.rol = static_cast<std::uint8_t>(mirvane::view::Role::Slider);
    const bool elegido = m.seleccion == id;
    item.seleccionado = elegido;
    item.accionable = true;
    // Where the box stands on the canvas, as the graph places it.
    const std::size_t pines = m.doc.pines_de(nodo, espacio).size();
    item.x = nodo.x * m.zoom + m.pan.first;
    item.y = nodo.y * m.zoom + m.pan.second;
    item.w = me.node_width;
    item.h =
        me.node_height(pines, 1) + std::max(cuerpo::altura_de(m, id, zm).value_or(0.0f) * zm, 0.0f);
    if (elegido && !m.foco_en_linea) arbol->foco = k;
    arbol->nodos.push_back(std::move(item));
  }
  // The charts the bodies draw, in words, each below its node's item; they
  // come after every item, so that item k + 1 stays the k-th node.
  for (std::size_t i = 0; i < n; ++i) {
    if (graficas[i]) {
      const std::size_t k = i + 1;
      we::NodoAccesible g;
      g.rol = static_cast<std::uint8_t>(mirvane::view::Role::Image);
      g.etiqueta = std::move(graficas[i]);
      const we::NodoAccesible& item = arbol->nodos[k];
      g.x = item.x;
      g.y = item.y;
      g.w = item.w;
      g.h = item.h;
      arbol->nodos[k].hijos.push_back(static_cast<std::uint32_t>(arbol->nodos.size()));
      arbol->nodos.push_back(std::move(g));
    }
  }
  return arbol;
}

std::optional<Msg> accion_accesible(const Modelo& m, std::uint32_t k,
                                    platform::accessibility::Action a) {
  if (a != platform::accessibility::Action::Click || k == 0) return std::nullopt;
  if (k > m.doc.nodos.size()) return std::nullopt;
  auto it = m.doc.nodos.begin();
  std::advance(it, k - 1);
  return modelo::msg::Seleccionar{it->first, true};
}

std::optional<Msg> valor_accesible(const Modelo& m, std::uint32_t k, double valor) {
  if (k == 0 || k > m.doc.nodos.size()) return std::nullopt;
  auto it = m.doc.nodos.begin();
  std::advance(it, k - 1);
  const auto r = m.rango_accesible(it->first);
  if (!r) return std::nullopt;
  return modelo::msg::ArrastrarPerilla{static_cast<std::uint32_t>(it->first),
                                       static_cast<float>(valor - r->current), true};
}

std::string marcador(const Modelo& m) {
  if (m.seleccion) {
    const auto it = m.doc.nodos.find(*m.seleccion);
    if (it != m.doc.nodos.end())
      return fmt::format("reescribí «{}», o escribí  nombre = expresión", it->second.etiqueta());
  }
  return std::string(EJEMPLO);
}

Estado estado(const Modelo& m) {
  if (m.mensaje) return {a_una_linea(*m.mensaje), true};
  std::string texto;
  if (!m.escalones.empty()) {
    for (const std::string& l : m.miga()) {
      texto += l;
      texto += " › ";
    }
  }
  texto += m.seleccion ? pista(m, *m.seleccion) : std::string(AYUDA);
  return {a_una_linea(std::move(texto)), false};
}

V lienzo(const Modelo& m, const tema::Tema& tema, std::optional<std::pair<float, float>> area) {
  const Gestos& g = gestos();
  ng::NodegraphSpec<Msg> spec;

  // 1. The places of the nodes that may show (every node without an area),
  // ascending by id, with their pin rows; only a box that may be built is
  // given its labels: one that lies far beside the canvas, below it or
  // wholly above it never is. They are found through where the boxes and
  // cables stand, so that a frame reads only those, whatever the document
  // holds; the index also knows which pin each cable enters.
  const float zm = std::max(m.zoom, ng::MIN_ZOOM);
  const float ancho_caja = detail::medidas().node_width * zm;
  const auto lejos = [&](const core::doc::Nodo& n, std::size_t filas) {
    if (!area) return false;
    constexpr float kLejos = 512.0f;  // pixels; far past what the canvas builds beside it
    const float x = n.x * m.zoom + m.pan.first, y = n.y * m.zoom + m.pan.second;
    if (x > area->first + kLejos || x + ancho_caja < -kLejos || y > area->second + kLejos)
      return true;
    if (y >= -kLejos) return false;
    const float alto =
        detail::medidas().node_height(filas, 1) + cuerpo::altura_de(m, n.id, zm).value_or(0.0f);
    return y + alto * zm < -kLejos;
  };
  // A node's place, and its labels when its box may be built.
  const auto poner = [&](std::uint64_t id, const core::doc::Nodo& n,
                         std::span<const std::string> ps) {
    ng::NodePlace lugar{
        estrecho(id), n.x, n.y, static_cast<std::uint32_t>(ps.size()), 0, ng::NodePlace::kNoLabels};
    // Its one output only labels a pin row, and a box has at least one row
    // whatever its pins: a box never built has the same height without it.
    if (!lejos(n, ps.size())) {
      ng::NodeSpec s;
      s.inputs.assign(ps.begin(), ps.end());
      s.title = titulo(n);
      s.outputs.emplace_back();
      // What a screen reader reads with the name: the value with its unit,
      // or the error.
      if (const core::eval::Resultado* r = m.estado.valor(id)) s.invalid = !r->has_value();
      s.description = palabras::descripcion(m, id);
      // The chart the selected node draws is heard with it: a screen reader
      // reads the focused node, not the boxes inside it.
      if (const std::string grafico = cuerpo::grafico_en_palabras(m, id); !grafico.empty())
        *s.description += ", " + grafico;
      s.range = m.rango_accesible(id);
      s.id = estrecho(id);
      s.x = n.x;
      s.y = n.y;
      lugar.outputs = 1;
      lugar.labels = static_cast<std::uint32_t>(spec.nodes.size());
      spec.nodes.push_back(std::move(s));
    }
    spec.places.push_back(lugar);
  };
  m.plano->al_dia(m.doc, m.generacion);
  const lugares::Lugares& lu = *m.plano;
  const lugares::Vistos vistos =
      area ? lu.vistos({m.zoom, m.didactico, m.seleccion}, m.pan, area->first, area->second)
           : lu.todos();
  spec.places.reserve(vistos.nodos.size());
  std::vector<std::string> espacio;
  for (const std::uint32_t i : vistos.nodos) {
    const std::uint64_t id = lu.nodos()[i].id;
    const auto it = m.doc.nodos.find(id);
    if (it == m.doc.nodos.end()) continue;
    poner(id, it->second, m.doc.pines_de(it->second, espacio));
  }
  // 2. The cables among them that are drawn: into a pin their target still
  // has.
  spec.wires.reserve(vistos.cables.size());
  for (const std::uint32_t k : vistos.cables) {
    const lugares::Lugares::Cable& c = lu.cables()[k];
    spec.wires.push_back(
        ng::Wire{estrecho(lu.nodos()[c.de].id), estrecho(lu.nodos()[c.a].id), 0, c.pin});
  }

  spec.palette = paleta_grafo(tema);
  spec.metrics = detail::medidas();
  spec.on_background_click = Msg{modelo::msg::Deseleccionar{}};
  spec.on_node_drag = g.arrastre;
  spec.on_connect = g.conectar;
  spec.on_node_right_click = g.derecho;
  spec.on_value_change = g.valor;
  spec.on_node_click = g.click;
  spec.on_pan = g.desplazar;
  spec.on_wheel = g.rueda;
  spec.is_selected = [sel = m.seleccion](std::uint32_t id) { return sel && *sel == ancho(id); };
  spec.selection_focused = !m.foco_en_linea;

  // 3. Red title bars for the nodes whose own evaluation failed.
  spec.node_colors = [&estado = m.estado,
                      rojo = tema.casilla(12)](std::uint32_t id) -> std::optional<ng::NodeColors> {
    // Asked of the boxes built only: no list of every node that failed.
    const core::eval::Resultado* r = estado.valor(ancho(id));
    if (r == nullptr || r->has_value() || !r->error().es_propio()) return std::nullopt;
    ng::NodeColors c;
    c.header = rojo;
    return c;
  };
  // The heights come without the bodies, so that only the boxes built (a
  // few dozen with an area) build theirs.
  spec.node_body_height = [&m](std::uint32_t id, float zoom) {
    return cuerpo::altura_de(m, ancho(id), zoom);
  };
  spec.node_body = [&m, &tema](std::uint32_t id, float zoom) {
    return cuerpo::de(m, ancho(id), zoom, tema);
  };
  spec.pan = {m.pan.first, m.pan.second};
  spec.zoom = m.zoom;
  spec.flow_phase = 0.0f;
  if (area) spec.viewport = ng::Vec2f{area->first, area->second};
  spec.wire_routes = m.rutas;
  spec.a11y_model_tree = kNodosAccesibles;
  return ng::nodegraph_view_spec_ext(std::move(spec), ng::NodegraphExtras<Msg>{});
}

namespace {

V ventana(const Modelo& m, const tema::Tema& tema, bool a_medida) {
  fl::Style area;
  area.flex_direction = fl::FlexDirection::Row;
  area.size = {fl::Length::percent(100), fl::Length::percent(100)};
  area.flex_grow = 1.0f;
  area.flex_shrink = 1.0f;
  V canvas = V().style(area);
  if (a_medida) {
    canvas = std::move(canvas).layout_builder([&m, tema](mirvane::view::Constraints c) {
      // The model keeps nodes chosen from the keyboard in this area.
      mirvane::widgets::scroll::TamanoVisible tamano = m.area_lienzo;
      tamano.escribir(c.width, c.height);
      return lienzo(m, tema, std::pair{c.width, c.height});
    });
  } else {
    std::vector<V> lienzo_hijos;
    lienzo_hijos.push_back(lienzo(m, tema));
    canvas = std::move(canvas).children(std::move(lienzo_hijos));
  }

  fl::Style fila;
  fila.flex_direction = fl::FlexDirection::Row;
  fila.size = {fl::Length::percent(100), fl::Length::px(34)};
  fila.padding = {fl::Length::px(6), fl::Length::px(6), fl::Length::px(3), fl::Length::px(3)};
  fila.flex_grow = 0.0f;
  fila.flex_shrink = 0.0f;
  std::vector<V> fila_hijos;
  fila_hijos.push_back(
      ti::text_input_view_full<Msg>(
          m.entrada, marcador(m), true, paleta_entrada(tema),
          [](ti::TextInputEvent e) -> Msg { return modelo::msg::Campo{std::move(e)}; })
          .aria_label("línea de órdenes")
          .on_a11y_focus(Msg{modelo::msg::FocoLinea{}}));
  // The placeholder is read once; afterwards the line is only itself.
  if (m.marcador_dicho)
    fila_hijos.back() = std::move(fila_hijos.back()).aria_description(std::string_view());
  V comando = V().style(fila).background(tema.casilla(1)).children(std::move(fila_hijos));

  fl::Style linea;
  linea.size = {fl::Length::percent(100), fl::Length::px(22)};
  linea.padding = {fl::Length::px(10), fl::Length::px(10), fl::Length::px(0), fl::Length::px(0)};
  linea.flex_grow = 0.0f;
  linea.flex_shrink = 0.0f;
  Estado e = estado(m);
  const auto color = e.mensaje ? tema.casilla(9) : tema.casilla(10);
  // A status role: screen readers read its changes out as they come.
  V status = V().style(linea)
                 .background(tema.casilla(1))
                 .text_aligned(std::move(e.texto), 10.5f, color, 0)
                 .role(mirvane::view::Role::Status);
  if (m.anuncio.serie != 0)
    status = std::move(status).aria_announce(m.anuncio.serie, m.anuncio.texto);
  // Inside a subgraph the breadcrumb is in the tree whatever the line shows.
  if (!m.escalones.empty()) {
    std::string donde = "dentro de ";
    const std::vector<std::string> miga = m.miga();
    for (std::size_t i = 0; i < miga.size(); ++i) donde += (i ? " › " : "") + miga[i];
    status = std::move(status).aria_description(donde);
  }
  // The band is one line high: what does not fit ends in "…" instead of
  // wrapping below the window's edge.
  status.fields.text->max_lines = 1;
  status.fields.text->ellipsis = true;

  fl::Style columna;
  columna.flex_direction = fl::FlexDirection::Column;
  columna.size = {fl::Length::percent(100), fl::Length::percent(100)};
  columna.flex_grow = 0.0f;
  columna.flex_shrink = 1.0f;
  std::vector<V> partes;
  partes.reserve(3);
  partes.push_back(std::move(canvas));
  partes.push_back(std::move(comando));
  partes.push_back(std::move(status));
  return V().style(columna).background(tema.casilla(0)).children(std::move(partes));
}

}  // namespace

V raiz(const Modelo& m, const tema::Tema& tema) { return ventana(m, tema, false); }

V raiz_a_medida(const Modelo& m, const tema::Tema& tema) { return ventana(m, tema, true); }

namespace {

// The nested documents placed so far, by the one each box held before: the
// boxes that shared a document (one block written many times) share it
// placed, instead of each placing a copy of its own. A box is looked up by
// the document it holds when it is reached, which lives since before the
// placing began: no document made meanwhile can take its address.
using Colocados = std::unordered_map<const core::doc::DocSorvek*, core::doc::CajaDoc>;

void colocar_en(core::doc::DocSorvek& doc, Colocados& colocados);

}  // namespace

void colocar_apilados(core::doc::DocSorvek& doc) {
  Colocados colocados;
  colocar_en(doc, colocados);
}

namespace {

void colocar_en(core::doc::DocSorvek& doc, Colocados& colocados) {
  // A subgraph's inside comes from the same script, so it is just as stacked.
  for (auto& [id, n] : doc.nodos) {
    auto* sub = n.cuerpo.como<core::doc::cuerpo::Subgrafo>();
    if (sub == nullptr) continue;
    const core::doc::DocSorvek* antes = &*std::as_const(sub->doc);
    if (const auto it = colocados.find(antes); it != colocados.end()) {
      sub->doc = it->second;
      continue;
    }
    colocar_en(*sub->doc, colocados);
    colocados.emplace(antes, sub->doc);
  }
  if (doc.nodos.empty()) return;
  for (const auto& [id, n] : doc.nodos)
    if (n.x != 0.0f || n.y != 0.0f) return;
  std::vector<std::uint32_t> ids;
  ids.reserve(doc.nodos.size());
  for (const auto& [id, n] : doc.nodos) ids.push_back(static_cast<std::uint32_t>(id));
  std::vector<ng::Edge> edges;
  edges.reserve(doc.aristas.size());
  for (const auto& a : doc.aristas)
    edges.emplace_back(static_cast<std::uint32_t>(a.de), static_cast<std::uint32_t>(a.a));
  // A body can be a curve 140 tall: rows leave room for it.
  const ng::LayoutParams params{60.0f, 60.0f, 150.0f, false};
  const ng::NodegraphMetrics me = detail::medidas();
  const auto pos = ng::layout_por_rango(ids, edges, me, params);
  // Each layer is centred against the widest, so a narrow first layer beside
  // a wide one would start thousands of units down, out of the first frame:
  // everything moves up until the first layer starts at the margin.
  float primera_x = 0.0f, tope = 0.0f;
  bool hay = false;
  for (const auto& p : pos) {
    if (!hay || p.x < primera_x || (p.x == primera_x && p.y < tope)) {
      primera_x = p.x;
      tope = p.y;
      hay = true;
    }
  }
  const float subir = hay ? tope - params.margin : 0.0f;
  std::size_t i = 0;
  for (auto& [id, n] : doc.nodos) {
    if (i >= pos.size()) break;
    n.x = pos[i].x;
    n.y = pos[i].y - subir;
    ++i;
  }

  // The rows hold a one-pin node with a curve; a node with more pins, or a
  // subgraph with its bar, would grow over the next one in its layer when
  // selected, so the nodes below it move down.
  std::vector<std::string> espacio;
  std::vector<core::doc::Nodo*> orden;
  orden.reserve(doc.nodos.size());
  for (auto& [id, n] : doc.nodos) orden.push_back(&n);
  const auto antes = [](const auto* a, const auto* b) {
    return a->x != b->x ? a->x < b->x : a->y < b->y;
  };
  // Layers come out in id order, most often already in place: sorting them
  // would only read every node again, many times over.
  if (!std::is_sorted(orden.begin(), orden.end(), antes))
    std::stable_sort(orden.begin(), orden.end(), antes);
  for (std::size_t k = 1; k < orden.size(); ++k) {
    const core::doc::Nodo& arriba = *orden[k - 1];
    core::doc::Nodo& abajo = *orden[k];
    if (abajo.x != arriba.x) continue;
    const bool sub = arriba.cuerpo.como<core::doc::cuerpo::Subgrafo>() != nullptr;
    // The pins of the reading the document keeps: not a new one per node.
    const float alto = me.node_height(doc.pines_de(arriba, espacio).size(), 1) +
                       cuerpo::altura(modelo::vista::Curva{}, sub) + 10.0f;
    abajo.y = std::max(abajo.y, arriba.y + alto);
  }
}

}  // namespace

}  // namespace sorvek::app_mirvane::vista
