#include "sorvek/app_mirvane/cuerpo.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "ostrev/cartesian/chart.hpp"
#include "ostrev/core/data.hpp"
#include "ostrev/render/mirvane_backend.hpp"
#include "sorvek/app_mirvane/palabras.hpp"

namespace sorvek::app_mirvane::cuerpo {

namespace fl = platform::flexlayout;
using core::doc::cuerpo::Subgrafo;
using modelo::Modelo;
using modelo::Msg;

namespace {

// Spans below this are no span at all: the chart pads them.
constexpr double kEpsilon = 2.220446049250313e-16;

fl::Length pct(float p) { return fl::Length::percent(p); }
fl::Length px(float p) { return fl::Length::px(p); }

Arbol lleno() {
  Arbol v;
  v.fields.style.size = {pct(100), pct(100)};
  return v;
}

// The parent's size, with padding `x` left and right and `y` top and bottom.
Arbol caja(float x, float y) {
  Arbol v = lleno();
  v.fields.style.padding = {px(x), px(x), px(y), px(y)};
  return v;
}

// A centred text filling the parent.
Arbol texto(std::string s, float size, const tema::Color& c, float pad_x, float pad_y) {
  return caja(pad_x, pad_y).text_aligned(std::move(s), size, c, 1);
}

// A study that could not be made: the same small text at every zoom.
Arbol sin_datos(const char* s, const tema::Tema& t) { return texto(s, 10.0f, t.casilla(10), 6, 2); }

// A double as a float pixel or data coordinate: out of range saturates to
// an infinity (which the charts leave out) instead of being undefined.
float a_f32(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (x > kMax) return std::numeric_limits<float>::infinity();
  if (x < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

// The same for a factor that must stay usable: clamped to the largest float.
float a_f32_finito(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(x, -kMax, kMax));
}

// The value text of a node: its label, "—" without a result, the error's
// text for an error, with the colour each one takes.
std::pair<std::string, tema::Color> texto_valor(const Modelo& m, std::uint64_t id,
                                                const tema::Tema& t) {
  const core::eval::Resultado* r = m.estado.valor(id);
  if (r == nullptr) return {"—", t.casilla(9)};
  if (!r->has_value()) return {r->error().texto(), t.casilla(9)};
  const expr::Valor& v = r->value();
  return {v.rotulo(), v.se_muestra_exacto() ? t.casilla(9) : t.casilla(10)};
}

// A subgraph node below the compact zoom: its value in one line, and
// the number of its pins when it has any.
Arbol compacto(const Modelo& m, std::uint64_t id, const Subgrafo& sub, float z,
               const tema::Tema& t) {
  const core::eval::Resultado* r = m.estado.valor(id);
  std::string valor = r == nullptr      ? std::string("· · ·")
                      : !r->has_value() ? std::string("✗")
                                        : r->value().rotulo();
  const std::size_t n = sub.doc->pines_subgrafo().size();
  std::string s =
      n > 0 ? fmt::format("{}  ·  {} {}", valor, n, n == 1 ? "pin" : "pines") : std::move(valor);
  return texto(std::move(s), 12.0f * z, t.casilla(9), 6, 2);
}

// A subgraph node shown whole: its own body at its plain height, and
// the button that opens it.
Arbol entero(const Modelo& m, std::uint64_t id, const Vista& v, float z, const tema::Tema& t) {
  Arbol fila;
  fila.fields.style.size = {pct(100), px(altura(v, false) * z)};
  fila.fields.style.flex_shrink = 0.0f;
  std::vector<Arbol> dentro;
  dentro.push_back(cuerpo_de_vista(m, id, v, z, t));
  fila = std::move(fila).children(std::move(dentro));

  tema::Color fondo = t.casilla(15);
  fondo.a = 0.16f;
  Arbol boton;
  boton.fields.style.size = {pct(100), px(20.0f * z)};
  boton.fields.style.flex_shrink = 0.0f;
  boton = std::move(boton)
              .background(fondo)
              .text_aligned("entrar ↵", 11.0f * z, t.casilla(15), 1)
              .on_click(modelo::msg::Entrar{id});

  Arbol col = lleno();
  col.fields.style.flex_direction = fl::FlexDirection::Column;
  std::vector<Arbol> hijos;
  hijos.reserve(2);
  hijos.push_back(std::move(fila));
  hijos.push_back(std::move(boton));
  return std::move(col).children(std::move(hijos));
}

// The value as text.
Arbol numero(const Modelo& m, std::uint64_t id, float z, const tema::Tema& t) {
  auto [s, c] = texto_valor(m, id, t);
  return texto(std::move(s), 15.0f * z, c, 8, 2);
}

// The node's own error.
Arbol error(const Modelo& m, std::uint64_t id, float z, const tema::Tema& t) {
  const core::eval::Resultado* r = m.estado.valor(id);
  std::string s = r != nullptr && !r->has_value() ? r->error().texto() : std::string();
  return texto(std::move(s), 10.0f * z, t.casilla(12), 6, 2);
}

// A knob: its label over its track.
Arbol una_perilla(const Modelo& m, std::uint64_t id, float z, const tema::Tema& t) {
  // The knob's value and range; a knob that cannot be read shows an empty box.
  const auto pv = m.valor_perilla(id);
  if (!pv) return caja(8, 2);
  const auto [valor, lo, hi] = *pv;

  // The label: the evaluated value when there is one.
  const core::eval::Resultado* r = m.estado.valor(id);
  std::string rotulo = r != nullptr && r->has_value() ? r->value().rotulo() : numero_corto(valor);
  Arbol etiqueta;
  etiqueta.fields.style.size = {pct(100), px(18.0f * z)};
  etiqueta = std::move(etiqueta).text_aligned(std::move(rotulo), 13.0f * z, t.casilla(9), 1);

  // The filled share, never quite empty; NaN (no span) is the minimum.
  float fraccion = static_cast<float>(std::clamp((valor - lo) / (hi - lo), 0.0, 1.0));
  if (!(fraccion >= 0.02f)) fraccion = 0.02f;

  // The track, dragged over the knob's span (never zero).
  const double span = std::max(std::fabs(hi - lo), kEpsilon);
  Arbol pista = perilla(ArrastrePerilla{static_cast<std::uint32_t>(id), span}, fraccion, z, t);

  // The label over the track.
  Arbol col = caja(8, 2);
  col.fields.style.flex_direction = fl::FlexDirection::Column;
  std::vector<Arbol> hijos;
  hijos.reserve(2);
  hijos.push_back(std::move(etiqueta));
  hijos.push_back(std::move(pista));
  return std::move(col).children(std::move(hijos));
}

// A zero span widened by a tenth of its size (at least 0.1) on each side.
void acolchar(double& lo, double& hi) {
  if (std::fabs(hi - lo) >= kEpsilon) return;
  const double pad = std::max(std::fabs(lo), 1.0) * 0.1;
  lo -= pad;
  hi += pad;
}

// The node's value over the range of knob `k`.
Arbol curva(const Modelo& m, std::uint64_t id, std::uint64_t k, const tema::Tema& t) {
  // The node's value at 64 points across the knob's range.
  const auto puntos = m.barrido(k, id, kPuntosCurva);
  if (!puntos) return sin_datos("sin curva", t);

  // The chart, with a line at the knob's value.
  std::optional<double> marca;
  if (const auto pv = m.valor_perilla(k)) marca = std::get<0>(*pv);
  auto chart = grafico_curva(*puntos, marca, t);
  if (!chart) return sin_datos("sin curva", t);
  // A screen reader reads the chart as the numbers it is drawn from.
  return std::move(*chart)
      .view<Msg>()
      .role(mirvane::view::Role::Image)
      .aria_label(palabras::curva(m, id, k, *puntos));
}

// The gradient over the ranges of knobs `kx` and `ky`.
Arbol un_campo(const Modelo& m, std::uint64_t id, std::uint64_t kx, std::uint64_t ky,
               const tema::Tema& t) {
  // The field at 9 by 9 points across the two knobs' ranges.
  auto uv = m.campo(kx, ky, id, kLadoCampo, kLadoCampo);
  if (!uv) return sin_datos("sin campo", t);
  std::string en_palabras =
      palabras::campo(m, id, kx, ky, uv->first, uv->second, kLadoCampo, kLadoCampo);
  // The vector field of those values; one that cannot be made shows an empty box.
  auto c = ostrev::quiver::CampoVectorial::desde_datos(std::move(uv->first), std::move(uv->second),
                                                       kLadoCampo, kLadoCampo);
  if (!c) return caja(6, 2);
  // Arrows in one colour, the theme's accent, their lengths following the field.
  ostrev::quiver::QuiverStyle estilo;
  estilo.color = color_grafico(t.casilla(15));
  estilo.width = 1.2f;
  estilo.head = 0.3f;
  estilo.length = 0.85f;
  estilo.ramp.reset();
  estilo.uniform = false;
  return campo(PintorCampo{std::move(*c), estilo, color_grafico(t.casilla(10))})
      .role(mirvane::view::Role::Image)
      .aria_label(en_palabras);
}

// A non-negative exact whole number as a counting board.
Arbol una_yupana(const Modelo& m, std::uint64_t id, const tema::Tema& t) {
  const auto n = m.entero_yupana(id);
  if (!n) return caja(6, 2);
  const ostrev::yupana::EstiloYupana estilo{color_grafico(t.casilla(15)),
                                            color_grafico(t.casilla(10), 0.28f),
                                            color_grafico(t.casilla(10), 0.16f)};
  return yupana(PintorYupana{estilo, *n})
      .role(mirvane::view::Role::Image)
      .aria_label(palabras::yupana(m, id, *n));
}

// A channel through its nearest 8-bit value; NaN reads as 0.
float canal_8(float x) {
  const float k = std::floor(x * 255.0f + 0.5f);
  if (std::isnan(k)) return 0.0f;
  return std::clamp(k, 0.0f, 255.0f) / 255.0f;
}

// The frame's inside, where fields and yupanas are drawn.
ostrev::render::ChartRect interior(const ostrev::render::ChartRect& r) {
  return {r.x + 4.0f, r.y + 4.0f, std::max(r.width - 8.0f, 1.0f), std::max(r.height - 8.0f, 1.0f)};
}

}  // namespace

float altura(const Vista& v, bool subgrafo_entero) {
  struct Alto {
    float operator()(const modelo::vista::Numero&) const { return 30.0f; }
    float operator()(const modelo::vista::Perilla&) const { return 44.0f; }
    float operator()(const modelo::vista::Curva&) const { return 140.0f; }
    float operator()(const modelo::vista::Campo&) const { return 140.0f; }
    float operator()(const modelo::vista::Error&) const { return 30.0f; }
    float operator()(const modelo::vista::Yupana&) const { return 80.0f; }
  };
  return std::visit(Alto{}, v) + (subgrafo_entero ? 20.0f : 0.0f);
}

ostrev::render::Color color_grafico(const tema::Color& c) {
  return {canal_8(c.r), canal_8(c.g), canal_8(c.b), canal_8(c.a)};
}

ostrev::render::Color color_grafico(const tema::Color& c, float alfa) {
  return {canal_8(c.r), canal_8(c.g), canal_8(c.b), alfa};
}

std::optional<ostrev::cartesian::ChartView> grafico_curva(
    const std::vector<std::pair<double, double>>& puntos, std::optional<double> marca,
    const tema::Tema& t) {
  // Only finite values measure the y range; with none left, or an end
  // of the knob's range that is no number, there is nothing to frame.
  if (puntos.empty()) return std::nullopt;
  double x0 = puntos.front().first;
  double x1 = puntos.back().first;
  ostrev::core::DataBuffer serie = ostrev::core::DataBuffer::with_capacity(puntos.size());
  double ymin = std::numeric_limits<double>::infinity();
  double ymax = -std::numeric_limits<double>::infinity();
  for (const auto& [x, y] : puntos) {
    serie.push(a_f32(x), a_f32(y));
    if (!std::isfinite(y)) continue;
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
  }
  if (!(ymin <= ymax) || !std::isfinite(x0) || !std::isfinite(x1)) return std::nullopt;

  // A flat curve, or a knob whose minimum is its maximum, gets a span.
  acolchar(ymin, ymax);
  acolchar(x0, x1);
  // A margin of 8 % above and below.
  const double margen = (ymax - ymin) * 0.08;
  const double abajo = ymin - margen;
  const double arriba = ymax + margen;

  // The knob's place, when it can be read.
  ostrev::core::DataBuffer linea = ostrev::core::DataBuffer::with_capacity(2);
  if (marca) {
    const float w = a_f32(*marca);
    linea.push(w, a_f32(abajo));
    linea.push(w, a_f32(arriba));
  }

  // The chart: its viewport, axes and margins, the knob's line under the curve.
  ostrev::cartesian::ChartView chart;
  chart.viewport = {x0, x1, abajo, arriba};
  chart.axis_color = color_grafico(t.casilla(10));
  chart.axis_style = {4.0f, 1.0f, 1.0f, 10.0f, 4.0f, 8.0f};
  chart.margin_top = 6.0f;
  chart.margin_right = 6.0f;
  chart.margin_bottom = 16.0f;
  chart.margin_left = 26.0f;
  return std::move(chart)
      .add_series(std::move(linea), {color_grafico(t.casilla(10)), 1.0f})
      .add_series(std::move(serie), {color_grafico(t.casilla(15)), 1.6f});
}

std::string numero_corto(double x) {
  // The longest fixed form of a double (DBL_MAX) has 309 digits before the
  // point; the shortest round trip adds at most 17 after it.
  std::array<char, 400> buf{};
  const auto [fin, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed);
  if (ec != std::errc{}) return {};
  return std::string(buf.data(), fin);
}

ostrev::quiver::CampoVectorial espejar_y(const ostrev::quiver::CampoVectorial& c) {
  const std::size_t cols = c.cols;
  const std::size_t rows = c.rows;
  // Only a whole grid can be turned row for row; the sizes are checked
  // before anything of that size is made.
  const bool entero =
      cols == 0 || rows == 0
          ? c.u.empty() && c.v.empty()
          : c.u.size() / cols == rows && c.u.size() % cols == 0 && c.v.size() == c.u.size();
  auto hecho = entero ? ostrev::quiver::CampoVectorial::nuevo(cols, rows) : std::nullopt;
  if (!hecho) return ostrev::quiver::CampoVectorial{{}, {}, cols, rows};
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t fuente = (rows - 1 - i) * cols;
    for (std::size_t k = 0; k < cols; ++k) {
      hecho->u[i * cols + k] = c.u[fuente + k];
      hecho->v[i * cols + k] = -c.v[fuente + k];
    }
  }
  return std::move(*hecho);
}

void PintorCampo::pintar(ostrev::render::Canvas& lienzo, const ostrev::render::ChartRect& r) const {
  const ostrev::render::ChartRect dentro = interior(r);
  lienzo.stroke_rect(dentro, {marco, 1.0f});
  ostrev::quiver::paint(espejar_y(campo), estilo, dentro, lienzo);
}

void PintorCampo::operator()(mirvane::scene::Scene& scene, mirvane::text::TypesetterParley& ts,
                             mirvane::view::PaintRect r) const {
  ostrev::render::mirvane_backend::TypesetterText letras(ts);
  ostrev::render::mirvane_backend::SceneCanvas lienzo(scene, &letras);
  pintar(lienzo, {r.x, r.y, r.w, r.h});
}

void PintorYupana::pintar(ostrev::render::Canvas& lienzo,
                          const ostrev::render::ChartRect& r) const {
  ostrev::yupana::pintar_yupana(lienzo, interior(r), valor, estilo);
}

void PintorYupana::operator()(mirvane::scene::Scene& scene, mirvane::text::TypesetterParley& ts,
                              mirvane::view::PaintRect r) const {
  ostrev::render::mirvane_backend::TypesetterText letras(ts);
  ostrev::render::mirvane_backend::SceneCanvas lienzo(scene, &letras);
  pintar(lienzo, {r.x, r.y, r.w, r.h});
}

std::optional<Msg> ArrastrePerilla::operator()(mirvane::view::DragPhase fase, float dx,
                                               float) const {
  return modelo::msg::ArrastrarPerilla{id, a_f32_finito(span) * (dx / kAnchoNodo),
                                       fase == mirvane::view::DragPhase::End};
}

Arbol campo(PintorCampo pintor) { return lleno().paint_with(std::move(pintor)); }

Arbol yupana(PintorYupana pintor) { return lleno().paint_with(std::move(pintor)); }

Arbol perilla(ArrastrePerilla arrastre, float fraccion, float z, const tema::Tema& t) {
  Arbol relleno;
  relleno.fields.style.size = {pct(fraccion * 100.0f), pct(100)};
  relleno = std::move(relleno).radius(5.0 * z).background(t.casilla(15));

  Arbol pista;
  pista.fields.style.size = {pct(100), px(10.0f * z)};
  std::vector<Arbol> hijos;
  hijos.push_back(std::move(relleno));
  return std::move(pista)
      .radius(5.0 * z)
      .background(t.pista_perilla())
      .children(std::move(hijos))
      .draggable(arrastre);
}

std::string grafico_en_palabras(const Modelo& m, std::uint64_t id) {
  const Vista v = m.vista_de(id);
  if (!std::holds_alternative<modelo::vista::Curva>(v) &&
      !std::holds_alternative<modelo::vista::Campo>(v))
    return {};
  return palabras::grafica(m, id).value_or(std::string{});
}

Arbol cuerpo_de_vista(const Modelo& m, std::uint64_t id, const Vista& v, float z,
                      const tema::Tema& t) {
  struct Cuerpo {
    const Modelo& m;
    std::uint64_t id;
    float z;
    const tema::Tema& t;
    Arbol operator()(const modelo::vista::Numero&) const { return numero(m, id, z, t); }
    Arbol operator()(const modelo::vista::Perilla&) const { return una_perilla(m, id, z, t); }
    Arbol operator()(const modelo::vista::Curva& c) const { return curva(m, id, c.perilla, t); }
    Arbol operator()(const modelo::vista::Campo& c) const { return un_campo(m, id, c.x, c.y, t); }
    Arbol operator()(const modelo::vista::Error&) const { return error(m, id, z, t); }
    Arbol operator()(const modelo::vista::Yupana&) const { return una_yupana(m, id, t); }
  };
  return std::visit(Cuerpo{m, id, z, t}, v);
}

std::optional<float> altura_de(const Modelo& m, std::uint64_t id, float z) {
  const auto it = m.doc.nodos.find(id);
  if (it == m.doc.nodos.end()) return std::nullopt;
  if (it->second.cuerpo.como<Subgrafo>() != nullptr) {
    if (z < kZoomCompacto) return kAlturaCompacta;
    return altura(m.vista_de(id), true);
  }
  return altura(m.vista_de(id), false);
}

std::optional<std::pair<mirvane::view::View<modelo::Msg>, float>> de(const modelo::Modelo& m,
                                                                     std::uint64_t id, float z,
                                                                     const tema::Tema& tema) {
  // The node; an unknown id has no body.
  const auto it = m.doc.nodos.find(id);
  if (it == m.doc.nodos.end()) return std::nullopt;
  if (const auto* sub = it->second.cuerpo.como<Subgrafo>()) {
    // Compact below the compact zoom; a zoom that is no number shows it whole.
    if (z < kZoomCompacto) return std::pair{compacto(m, id, *sub, z, tema), kAlturaCompacta};
    // A subgraph node shown whole.
    const Vista v = m.vista_de(id);
    return std::pair{entero(m, id, v, z, tema), altura(v, true)};
  }
  // Any other node: the body of its view.
  const Vista v = m.vista_de(id);
  return std::pair{cuerpo_de_vista(m, id, v, z, tema), altura(v, false)};
}

}  // namespace sorvek::app_mirvane::cuerpo
