// What a node shows under its title on the canvas: its value, a knob track, a
// curve or a field over the knobs upstream, an error, or a yupana.
//
// Bodies are laid out in screen pixels (sizes that scale are multiplied by
// the zoom z the node-graph view passes), while the heights handed back to
// that view are in canvas units, which it multiplies by the zoom itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mirvane/view/view.hpp"
#include "ostrev/cartesian/chart.hpp"
#include "ostrev/quiver/quiver.hpp"
#include "ostrev/render/canvas.hpp"
#include "ostrev/yupana/yupana.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/msg.hpp"
#include "sorvek/app_mirvane/tema.hpp"

namespace sorvek::app_mirvane::cuerpo {

using Vista = modelo::Vista;
using Arbol = mirvane::view::View<modelo::Msg>;

// The body of node `id` at zoom `z` and its height in canvas units; none when
// the document has no such node. A subgraph node is a one-line summary below
// zoom 0.55, otherwise its own body with an entry button under it.
std::optional<std::pair<mirvane::view::View<modelo::Msg>, float>> de(const modelo::Modelo& m,
                                                                     std::uint64_t id, float z,
                                                                     const tema::Tema& tema);

// The words of the chart node `id` draws now (its curve or its field), as
// its text alternative says them; empty when it draws none.
std::string grafico_en_palabras(const modelo::Modelo& m, std::uint64_t id);
// A curve's points across its knob's range; a field's points along each of
// its two knobs.
inline constexpr std::size_t kPuntosCurva = 64;
inline constexpr std::size_t kLadoCampo = 9;

// The height `de` gives, without the body.
std::optional<float> altura_de(const modelo::Modelo& m, std::uint64_t id, float z);

// The body of node `id` drawn as `v`, whatever the model would choose.
Arbol cuerpo_de_vista(const modelo::Modelo& m, std::uint64_t id, const Vista& v, float z,
                      const tema::Tema& tema);

// Body heights in canvas units: a plain node's, and a subgraph node's shown
// whole (the entry button adds 20). A compact subgraph is `kAlturaCompacta`.
float altura(const Vista& v, bool subgrafo_entero);
inline constexpr float kAlturaCompacta = 26.0f;
// Below this zoom a subgraph node shows the compact summary.
inline constexpr float kZoomCompacto = 0.55f;
// The canvas's node width: one node width of drag is a knob's whole range.
inline constexpr float kAnchoNodo = 190.0f;

// A theme colour as the chart family takes it: each channel through its
// nearest 8-bit value.
ostrev::render::Color color_grafico(const tema::Color& c);
// The same with its alpha replaced.
ostrev::render::Color color_grafico(const tema::Color& c, float alfa);

// A knob's value as its label writes it when there is no value to show: the
// shortest decimal that reads back to the same double, positional, with no
// fractional part for a whole number ("3", "0.1", "-2.5").
std::string numero_corto(double x);

// The field turned for drawing: the studies put the knobs' lowest values in
// row 0 and count v upwards, the painter draws row 0 at the top with y
// downwards. Row i takes row rows − 1 − i of `c` with v negated. A field
// whose lists do not hold its whole grid gives the same grid with no cells.
ostrev::quiver::CampoVectorial espejar_y(const ostrev::quiver::CampoVectorial& c);

// The chart of a curve over a knob's range: the sweep's (x, y) points,
// ascending in x, and the knob's value `marca` for its marker line when it
// can be read. Only finite values measure the y range, and a range of no
// span (a flat curve, a knob whose minimum is its maximum) is widened by a
// tenth of its size, at least 0.1, on each side. None when no finite y is
// left or an end of the x range is no number: there is nothing to frame.
std::optional<ostrev::cartesian::ChartView> grafico_curva(
    const std::vector<std::pair<double, double>>& puntos, std::optional<double> marca,
    const tema::Tema& tema);

// ---- the closures of the bodies ---------------------------------------------

// Paints a gradient field: a frame, and the flipped field's arrows inside.
struct PintorCampo {
  ostrev::quiver::CampoVectorial campo;
  ostrev::quiver::QuiverStyle estilo;
  ostrev::render::Color marco;
  // Into the inside of `r`, 4 pixels in from each side.
  void pintar(ostrev::render::Canvas& lienzo, const ostrev::render::ChartRect& r) const;
  void operator()(mirvane::scene::Scene& scene, mirvane::text::TypesetterParley& ts,
                  mirvane::view::PaintRect r) const;
};

// Paints a whole number as a yupana.
struct PintorYupana {
  ostrev::yupana::EstiloYupana estilo;
  std::int64_t valor = 0;
  void pintar(ostrev::render::Canvas& lienzo, const ostrev::render::ChartRect& r) const;
  void operator()(mirvane::scene::Scene& scene, mirvane::text::TypesetterParley& ts,
                  mirvane::view::PaintRect r) const;
};

// Turns a horizontal drag on a knob's track into a move of the knob: one
// node width stands for the whole span, in every phase.
struct ArrastrePerilla {
  std::uint32_t id = 0;
  double span = 0.0;
  std::optional<modelo::Msg> operator()(mirvane::view::DragPhase fase, float dx, float dy) const;
};

// ---- builders ------------------------------------------------------------------

// A row of the parent's size painted with the field.
Arbol campo(PintorCampo pintor);
// A row of the parent's size painted with the yupana.
Arbol yupana(PintorYupana pintor);
// A knob's track, `fraccion` (0..1) of it filled, dragged with `arrastre`.
Arbol perilla(ArrastrePerilla arrastre, float fraccion, float z, const tema::Tema& tema);

}  // namespace sorvek::app_mirvane::cuerpo
