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

#include "mirvane/gpu/overrides.hpp"
#include "mirvane/gpu/types.hpp"

namespace mirvane::gpu {

enum class ColorTarget { Srgb8, Rgb10, Float16 };

const char* report_name(ColorTarget t);                     // "srgb8", "rgb10", "float16"
std::span<const VkFormat> candidates(ColorTarget t);        // the target's own formats, in order
std::span<const ColorTarget> tried_targets(ColorTarget t);  // itself, then weaker ones

// Format names as the notices write them ("Bgra8Unorm", "Rgb10a2Unorm", ...).
std::string format_name(VkFormat f);
std::string format_list(std::span<const VkFormat> fs);  // "[A, B]"

Decision<std::optional<ColorTarget>> decide_color(std::optional<std::string_view> raw);
std::optional<ColorTarget> objetivo_pedido();

// First candidate of the target's tried list that is offered; nullopt if none.
std::optional<VkFormat> elegir_formato(std::span<const VkFormat> offered, ColorTarget target_color);

std::string informe_formato(ColorTarget requested, std::optional<VkFormat> chosen,
                            std::span<const VkFormat> offered);

// The choice and the notices to write (the colour-request notice first, then
// the "mirvane-hal[label]: " report, only when a request was made).
struct FormatChoice {
  std::optional<VkFormat> format;
  std::vector<std::string> notices;
};
FormatChoice formato_de_swapchain_with(std::optional<std::string_view> raw_color,
                                       std::span<const VkFormat> offered, std::string_view label);
// Reads MIRVANE_COLOR once and writes the notices.
std::optional<VkFormat> formato_de_swapchain(std::span<const VkFormat> offered,
                                             std::string_view label);

PresentMode choose_present_mode_with(std::optional<std::string_view> raw_mode,
                                     std::span<const PresentMode> offered);
PresentMode choose_present_mode(std::span<const PresentMode> offered);

VkPresentModeKHR to_vk(PresentMode m);
std::optional<PresentMode> from_vk(VkPresentModeKHR m);

}  // namespace mirvane::gpu
