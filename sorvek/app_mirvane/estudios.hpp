// The studies behind curves and fields, kept while the document they were
// made of stays as it is. Bodies are rebuilt on every redraw, twice per node,
// and a curve costs 64 evaluations, a field 81 gradients: a frame that
// changes nothing must not pay them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sorvek/core/doc.hpp"

namespace sorvek::app_mirvane::modelo {

// Results keyed by their arguments and by the model's generation, which
// every change of the document or its evaluation bumps; a new generation
// empties the memo. What it answers is exactly what the study gives.
//
// Lookups are `const`, since the view reads the model as const; the memo is
// touched on the UI thread only, like the model.
class MemoEstudios {
 public:
  using Barrido = std::optional<std::vector<std::pair<double, double>>>;
  using Campo = std::optional<std::pair<std::vector<float>, std::vector<float>>>;

  Barrido barrido(std::uint64_t generacion, const core::doc::DocSorvek& d, std::uint64_t perilla,
                  std::uint64_t objetivo, std::size_t n) const;
  Campo campo(std::uint64_t generacion, const core::doc::DocSorvek& d, std::uint64_t kx,
              std::uint64_t ky, std::uint64_t objetivo, std::size_t nx, std::size_t ny) const;

  // The knobs upstream of `id` as `perillas` computes them: the view asks for
  // them for the selected node more than once per frame, and each answer
  // walks the schedule of every knob.
  template <class F>
  const std::vector<std::uint64_t>& perillas_arriba(std::uint64_t generacion, std::uint64_t id,
                                                    F&& perillas) const {
    al_dia(generacion);
    for (const auto& [k, v] : arriba_)
      if (k == id) return v;
    hacer_lugar_arriba();
    arriba_.emplace_back(id, perillas());
    return arriba_.back().second;
  }

  // The generation went from `antes` to `ahora` by turning knob `perilla`
  // alone: a curve or a field over that knob sets it at every sample, so
  // what was found for it still holds; the other studies are dropped.
  void sigue_perilla(std::uint64_t antes, std::uint64_t ahora, std::uint64_t perilla) const;

  // How many studies were computed rather than found (for tests).
  std::uint64_t calculados() const noexcept { return calculados_; }

 private:
  // A few entries are plenty: only the selected node shows a study.
  static constexpr std::size_t kEntradas = 8;

  struct EntradaBarrido {
    std::uint64_t perilla, objetivo;
    std::size_t n;
    Barrido valor;
  };
  struct EntradaCampo {
    std::uint64_t kx, ky, objetivo;
    std::size_t nx, ny;
    Campo valor;
  };

  void al_dia(std::uint64_t generacion) const;
  void hacer_lugar_arriba() const;

  mutable std::uint64_t generacion_ = 0;
  mutable std::vector<EntradaBarrido> barridos_;
  mutable std::vector<EntradaCampo> campos_;
  mutable std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> arriba_;
  mutable std::uint64_t calculados_ = 0;
};

}  // namespace sorvek::app_mirvane::modelo
