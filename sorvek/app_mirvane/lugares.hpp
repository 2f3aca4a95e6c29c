// Where the canvas's boxes and cables stand, in graph units, kept from one
// frame to the next: a frame asks which of them meet the window, instead of
// looking at every node and cable of the document, so that what it costs
// follows what it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sorvek/core/doc.hpp"

namespace sorvek::app_mirvane::lugares {

// What may show, by position in `Lugares::nodos()` and `Lugares::cables()`,
// ascending: the order the canvas draws them in.
struct Vistos {
  std::vector<std::uint32_t> nodos;
  std::vector<std::uint32_t> cables;
};

class Lugares {
 public:
  // `todo`: every box and cable counts as showing, as if there were no
  // index (what the index is checked against).
  explicit Lugares(bool todo = false) : todo_(todo) {}

  struct Nodo {
    std::uint64_t id = 0;
    float x = 0.0f, y = 0.0f;
    std::uint32_t filas = 0;  // input pins
  };
  // A cable the canvas draws: from output 0 of `de` into input `pin` of `a`
  // (positions in `nodos()`).
  struct Cable {
    std::uint32_t de = 0, a = 0;
    std::uint16_t pin = 0;
  };

  // Up to date with `doc` at generation `generacion`: built again when the
  // document or the generation is another than last time.
  void al_dia(const core::doc::DocSorvek& doc, std::uint64_t generacion);
  // The generation went from `antes` to `ahora` without a node moving,
  // coming or going, or its pins changing (a knob turned, a time step):
  // what was up to date stays so.
  void sigue(std::uint64_t antes, std::uint64_t ahora);

  // The boxes and cables that may show in a canvas of `ancho` × `alto`
  // pixels at `pan` and `zoom`, with the boxes that routing those cables
  // over the boxes reads; the rest cannot change what is drawn.
  Vistos vistos(std::pair<float, float> pan, float zoom, float ancho, float alto) const;

  const std::vector<Nodo>& nodos() const { return nodos_; }
  const std::vector<Cable>& cables() const { return cables_; }

 private:
  struct Rect {
    float x0, y0, x1, y1;
  };
  using Celdas = std::unordered_map<std::uint64_t, std::vector<std::uint32_t>>;
  static void archivar(Celdas& c, std::vector<std::uint32_t>& siempre, const Rect& r,
                       std::uint32_t i);
  template <class F>
  static void en(const Celdas& c, const Rect& r, F&& f);

  bool todo_ = false;
  const core::doc::DocSorvek* doc_ = nullptr;
  std::uint64_t generacion_ = 0;
  bool hecho_ = false;
  std::size_t cuantos_ = 0, cuantos_cables_ = 0;
  std::vector<Nodo> nodos_;
  std::vector<Cable> cables_;
  std::vector<Rect> zona_;  // by cable: all its curve and its routing may reach
  Celdas cajas_, zonas_;
  // What has a coordinate that is no finite number: always looked at.
  std::vector<std::uint32_t> cajas_siempre_, zonas_siempre_;
  // Marks of the last query, so that each box and cable counts once.
  mutable std::vector<std::uint32_t> marca_nodo_, marca_cable_;
  mutable std::uint32_t ronda_ = 0;
};

}  // namespace sorvek::app_mirvane::lugares
