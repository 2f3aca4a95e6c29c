// Swap-chain format and present-mode choice from what a surface offers and
// what the user asked for (MIRVANE_COLOR, MIRVANE_PRESENT_MODE). The *_con
// forms take the variable's raw value and return the notice instead of
// writing it, so the choice can be tested as a table.
#pragma once

#include <vulkan/vulkan_core.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvane/hal/entorno.hpp"
#include "mirvane/hal/tipos.hpp"

namespace mirvane::hal {

enum class ColorTarget { Srgb8, Rgb10, Float16 };

const char* nombre_informe(ColorTarget t);            // "srgb8", "rgb10", "float16"
std::span<const VkFormat> candidatos(ColorTarget t);  // the target's own formats, in order
std::span<const ColorTarget> objetivos_probados(ColorTarget t);  // itself, then weaker ones

// Format names as the notices write them ("Bgra8Unorm", "Rgb10a2Unorm", ...).
std::string nombre_formato(VkFormat f);
std::string lista_formatos(std::span<const VkFormat> fs);  // "[A, B]"

Decision<std::optional<ColorTarget>> decidir_color(std::optional<std::string_view> crudo);
std::optional<ColorTarget> objetivo_pedido();

// First candidate of the target's tried list that is offered; nullopt if none.
std::optional<VkFormat> elegir_formato(std::span<const VkFormat> ofrecidos, ColorTarget objetivo);

std::string informe_formato(ColorTarget pedido, std::optional<VkFormat> elegido,
                            std::span<const VkFormat> ofrecidos);

// The choice and the notices to write (the colour-request notice first, then
// the "mirvane-hal[label]: " report, only when a request was made).
struct EleccionFormato {
  std::optional<VkFormat> formato;
  std::vector<std::string> avisos;
};
EleccionFormato formato_de_swapchain_con(std::optional<std::string_view> color_crudo,
                                         std::span<const VkFormat> ofrecidos,
                                         std::string_view etiqueta);
// Reads MIRVANE_COLOR once and writes the notices.
std::optional<VkFormat> formato_de_swapchain(std::span<const VkFormat> ofrecidos,
                                             std::string_view etiqueta);

PresentMode choose_present_mode_con(std::optional<std::string_view> modo_crudo,
                                    std::span<const PresentMode> ofrecidos);
PresentMode choose_present_mode(std::span<const PresentMode> ofrecidos);

VkPresentModeKHR a_vk(PresentMode m);
std::optional<PresentMode> desde_vk(VkPresentModeKHR m);

}  // namespace mirvane::hal
