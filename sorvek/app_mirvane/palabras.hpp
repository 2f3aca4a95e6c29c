// What the canvas draws, in words, for people who do not see it: a node's
// description beside its name (what it holds and what kind of node it is),
// and the text alternatives of the charts a body draws (a curve, a field,
// a yupana), made of the same numbers the chart is drawn from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::palabras {

// "98 N, calculado: masa * 9.8 m/s^2": the value (or the error), then the
// node's kind, with the formula as the script writes it for a computed node.
// A knob served as a slider only its kind: its number is the slider's.
std::string descripcion(const modelo::Modelo& m, std::uint64_t id);

// The node's value over knob `perilla`: the knob with its range, the lowest
// and highest values and where they fall. `puntos` are the chart's own.
std::string curva(const modelo::Modelo& m, std::uint64_t id, std::uint64_t perilla,
                  const std::vector<std::pair<double, double>>& puntos);

// The gradient field over knobs `kx` and `ky`: the two ranges and the
// largest arrow, with where it stands. `u` and `v` are the field's own,
// `nx` by `ny`, rows following `ky`.
std::string campo(const modelo::Modelo& m, std::uint64_t id, std::uint64_t kx, std::uint64_t ky,
                  const std::vector<float>& u, const std::vector<float>& v, std::size_t nx,
                  std::size_t ny);

// The number a yupana shows.
std::string yupana(const modelo::Modelo& m, std::uint64_t id, std::int32_t n);

// The text alternative of the chart node `id`'s body draws now (a curve, a
// field or a yupana), from the same memoised studies the body draws; none
// when it draws no chart.
std::optional<std::string> grafica(const modelo::Modelo& m, std::uint64_t id);

}  // namespace sorvek::app_mirvane::palabras
