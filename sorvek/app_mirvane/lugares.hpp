// Where the canvas's boxes and cables stand, in graph units, kept from one
// frame to the next: a frame asks which of them meet the window, instead of
// looking at every node and cable of the document, so that what it costs
// follows what it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sorvek/app_mirvane/celdas_p.hpp"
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

  // What a box's body can be, for how tall it can grow.
  enum class Clase : std::uint8_t { Nodo, Perilla, Subgrafo };
  struct Nodo {
    std::uint64_t id = 0;
    float x = 0.0f, y = 0.0f;
    std::uint32_t filas = 0;  // input pins
    Clase clase = Clase::Nodo;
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
  // The same, when node `id` moved and nothing else changed: only its box
  // and the reaches of the cables are made again.
  void movido(std::uint64_t id, std::uint64_t antes, std::uint64_t ahora);

  // How the boxes are drawn: how tall each can be depends on these.
  struct Dibujo {
    float zoom = 1.0f;
    bool didactico = false;
    std::optional<std::uint64_t> seleccion;
    friend bool operator==(const Dibujo&, const Dibujo&) = default;
  };

  // The boxes and cables that may show in a canvas of `ancho` × `alto`
  // pixels at `pan`, drawn as `d` says, with the boxes that routing those
  // cables over the boxes reads; the rest cannot change what is drawn.
  Vistos vistos(const Dibujo& d, std::pair<float, float> pan, float ancho, float alto) const;

  // Every box and cable, as for a canvas of no known size.
  Vistos todos() const;

  // How many cells' entries the cables' reaches hold for the drawing last
  // asked for: four a cable at most, however far it runs.
  std::size_t entradas_de_cables() const;

  const std::vector<Nodo>& nodos() const { return nodos_; }
  const std::vector<Cable>& cables() const { return cables_; }

 private:
  using Rect = detail::Rect;
  // The grid a cable's reach is filed in: the first whose cells are as
  // large as it.
  static std::size_t nivel(const Rect& r);
  void archivar_zona(const Rect& r, std::uint32_t k) const;
  void desarchivar_zona(const Rect& r, std::uint32_t k) const;
  void mover(const core::doc::DocSorvek& doc);
  // The cables' reaches filed in their grids all at once.
  void llenar_zonas() const;

  bool todo_ = false;
  const core::doc::DocSorvek* doc_ = nullptr;
  std::uint64_t generacion_ = 0;
  bool hecho_ = false;
  std::size_t cuantos_ = 0, cuantos_cables_ = 0;
  std::vector<Nodo> nodos_;
  std::vector<Cable> cables_;
  // What each cable's curve and its routing may reach, for the drawing
  // `dibujo_`: made again when that changes.
  void zonas_para(const Dibujo& d) const;
  mutable std::optional<Dibujo> dibujo_;
  mutable bool movido_ = false;
  std::vector<std::uint64_t> movidos_;  // nodes moved since the last build
  mutable std::vector<Rect> zona_;
  mutable std::vector<detail::Celdas> zonas_;  // by grid, from the finest
  mutable std::vector<std::uint32_t> zonas_siempre_;
  detail::Celdas cajas_;
  // What has a coordinate that is no finite number: always looked at.
  std::vector<std::uint32_t> cajas_siempre_;
  // Marks of the last query, so that each box and cable counts once.
  mutable std::vector<std::uint32_t> marca_nodo_, marca_cable_;
  mutable std::uint32_t ronda_ = 0;
};

}  // namespace sorvek::app_mirvane::lugares
