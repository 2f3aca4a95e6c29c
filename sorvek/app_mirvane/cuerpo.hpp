// What a node shows under its title on the canvas: its value, a knob track, a
// curve or a field over the knobs upstream, an error, or a yupana.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "mirvane/compositor/view.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/msg.hpp"
#include "sorvek/app_mirvane/tema.hpp"

namespace sorvek::app_mirvane::cuerpo {

// The body of node `id` at zoom `z` and its height in canvas units; none when
// the document has no such node.
std::optional<std::pair<mirvane::compositor::View<modelo::Msg>, float>> de(const modelo::Modelo& m,
                                                                           std::uint64_t id,
                                                                           float z,
                                                                           const tema::Tema& tema);

}  // namespace sorvek::app_mirvane::cuerpo
