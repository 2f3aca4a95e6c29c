/*
 * Picks the swap-chain format and present mode from what a surface offers and what the user
 * requested. For formats, decidir_color turns the text into a target, elegir_formato walks that
 * target's fallback list against the offered formats, and informe_formato words the outcome. The
 * _con functions do this on values passed in and write nothing; their counterparts read the
 * environment variable first, and formato_de_swapchain also writes the notices. The remaining
 * functions translate enums to names and to or from Vulkan values.
 */
#include "mirvane/hal/formato.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/aviso/aviso.hpp"
#include "platform/entorno/entorno.hpp"

namespace mirvane::hal {
namespace {

// Order is preference: with both offered, BGRA wins. The _SRGB formats are not candidates, so one
// can be chosen only through the first-offered fallback in formato_de_swapchain_con.
constexpr VkFormat kSrgb8[] = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
// Vulkan spells the 10-10-10-2 RGBA format in two channel orders; X servers at
// depth 30 offer only the BGR one, which is just as deep.
constexpr VkFormat kRgb10[] = {VK_FORMAT_A2B10G10R10_UNORM_PACK32,
                               VK_FORMAT_A2R10G10B10_UNORM_PACK32};
constexpr VkFormat kFloat16[] = {VK_FORMAT_R16G16B16A16_SFLOAT};

// Each list starts with the target itself and goes down in depth. elegir_formato tries them in
// this order, so a request can be lowered but never raised: Rgb10 does not try Float16.
constexpr ColorTarget kProbadosSrgb8[] = {ColorTarget::Srgb8};
constexpr ColorTarget kProbadosRgb10[] = {ColorTarget::Rgb10, ColorTarget::Srgb8};
constexpr ColorTarget kProbadosFloat16[] = {ColorTarget::Float16, ColorTarget::Rgb10,
                                            ColorTarget::Srgb8};

bool ofrecido(std::span<const VkFormat> ofrecidos, VkFormat f) {
  return std::find(ofrecidos.begin(), ofrecidos.end(), f) != ofrecidos.end();
}

}  // namespace

const char* nombre_informe(ColorTarget t) {
  switch (t) {
    case ColorTarget::Srgb8:
      return "srgb8";
    case ColorTarget::Rgb10:
      return "rgb10";
    case ColorTarget::Float16:
      return "float16";
  }
  return "?";
}

// The spans point at constant arrays with static storage, so callers may keep them. A value
// outside the enum gives an empty span, which elegir_formato treats as nothing to try.
std::span<const VkFormat> candidatos(ColorTarget t) {
  switch (t) {
    case ColorTarget::Srgb8:
      return kSrgb8;
    case ColorTarget::Rgb10:
      return kRgb10;
    case ColorTarget::Float16:
      return kFloat16;
  }
  return {};
}

std::span<const ColorTarget> objetivos_probados(ColorTarget t) {
  switch (t) {
    case ColorTarget::Srgb8:
      return kProbadosSrgb8;
    case ColorTarget::Rgb10:
      return kProbadosRgb10;
    case ColorTarget::Float16:
      return kProbadosFloat16;
  }
  return {};
}

std::string nombre_formato(VkFormat f) {
  switch (f) {
    case VK_FORMAT_B8G8R8A8_UNORM:
      return "Bgra8Unorm";
    case VK_FORMAT_R8G8B8A8_UNORM:
      return "Rgba8Unorm";
    case VK_FORMAT_B8G8R8A8_SRGB:
      return "Bgra8UnormSrgb";
    case VK_FORMAT_R8G8B8A8_SRGB:
      return "Rgba8UnormSrgb";
    // Vulkan names packed formats from the highest bits down, so A2B10G10R10 has red in the lowest
    // bits and is written here as Rgb10a2.
    case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
      return "Rgb10a2Unorm";
    case VK_FORMAT_A2R10G10B10_UNORM_PACK32:
      return "Bgr10a2Unorm";
    case VK_FORMAT_R16G16B16A16_SFLOAT:
      return "Rgba16Float";
    case VK_FORMAT_R5G6B5_UNORM_PACK16:
      return "R5g6b5Unorm";
    case VK_FORMAT_B5G6R5_UNORM_PACK16:
      return "B5g6r5Unorm";
    default:
      // Formats without a name here still show up in notices by number, for example "VkFormat(0)"
      // for VK_FORMAT_UNDEFINED.
      return fmt::format("VkFormat({})", static_cast<int>(f));
  }
}

std::string lista_formatos(std::span<const VkFormat> fs) {
  std::string out = "[";
  for (std::size_t i = 0; i < fs.size(); ++i) {
    if (i) out += ", ";
    out += nombre_formato(fs[i]);
  }
  return out + "]";
}

// nullopt means no request, while an unrecognised word counts as a request for Srgb8. The
// difference matters in formato_de_swapchain_con: "12" produces the notice from here and then the
// format report as well, whereas an unset variable produces neither.
Decision<std::optional<ColorTarget>> decidir_color(std::optional<std::string_view> crudo) {
  const auto v = platform::entorno::normalized(crudo);
  if (!v || v->empty()) return {std::nullopt, std::nullopt};
  if (*v == "8" || *v == "srgb" || *v == "srgb8") return {ColorTarget::Srgb8, std::nullopt};
  if (*v == "10" || *v == "rgb10" || *v == "10bit") return {ColorTarget::Rgb10, std::nullopt};
  if (*v == "f16" || *v == "hdr" || *v == "float16") return {ColorTarget::Float16, std::nullopt};
  return {ColorTarget::Srgb8,
          fmt::format("mirvane-hal: MIRVANE_COLOR=«{}» no reconocido; uso srgb8", *v)};
}

// Writes the notice on every call. formato_de_swapchain reads the same variable and writes the
// same notice, so using both with an unrecognised value repeats it.
std::optional<ColorTarget> objetivo_pedido() {
  const auto v = platform::entorno::variable("MIRVANE_COLOR");
  auto d = decidir_color(v ? std::optional<std::string_view>(*v) : std::nullopt);
  if (d.aviso) platform::aviso::write("{}", *d.aviso);
  return d.valor;
}

// For Float16 with B8G8R8A8_UNORM and A2R10G10B10 offered, the 16-bit format and A2B10G10R10 are
// missing, so A2R10G10B10 is returned even though the 8-bit one is listed first.
std::optional<VkFormat> elegir_formato(std::span<const VkFormat> ofrecidos, ColorTarget objetivo) {
  // The order of the offered list plays no part: ours decides.
  for (ColorTarget t : objetivos_probados(objetivo))
    for (VkFormat f : candidatos(t))
      if (ofrecido(ofrecidos, f)) return f;
  return std::nullopt;
}

std::string informe_formato(ColorTarget pedido, std::optional<VkFormat> elegido,
                            std::span<const VkFormat> ofrecidos) {
  const char* n = nombre_informe(pedido);
  if (!elegido) return fmt::format("MIRVANE_COLOR={}: la surface no ofrece ningún formato", n);
  const auto propios = candidatos(pedido);
  // Granted means one of the requested target's own formats. A format reached through a weaker
  // target, or through the first-offered fallback, is reported as degraded together with both
  // lists.
  if (std::find(propios.begin(), propios.end(), *elegido) != propios.end())
    return fmt::format("MIRVANE_COLOR={} concedido: {}", n, nombre_formato(*elegido));
  return fmt::format(
      "MIRVANE_COLOR={} DEGRADADO a {}: la surface no ofrece ninguno de {}; ofrece {}", n,
      nombre_formato(*elegido), lista_formatos(propios), lista_formatos(ofrecidos));
}

EleccionFormato formato_de_swapchain_con(std::optional<std::string_view> color_crudo,
                                         std::span<const VkFormat> ofrecidos,
                                         std::string_view etiqueta) {
  EleccionFormato out;
  auto pedido = decidir_color(color_crudo);
  if (pedido.aviso) out.avisos.push_back(*pedido.aviso);
  // Without a request the choice follows the Srgb8 list, but the report below is skipped.
  out.formato = elegir_formato(ofrecidos, pedido.valor.value_or(ColorTarget::Srgb8));
  // Takes the surface's first format when no candidate is offered, so formato stays empty only
  // when the offered list is empty.
  if (!out.formato && !ofrecidos.empty()) out.formato = ofrecidos.front();
  // Reports on out.formato after the fallback above, so the text names the format really returned.
  if (pedido.valor)
    out.avisos.push_back(fmt::format("mirvane-hal[{}]: {}", etiqueta,
                                     informe_formato(*pedido.valor, out.formato, ofrecidos)));
  return out;
}

std::optional<VkFormat> formato_de_swapchain(std::span<const VkFormat> ofrecidos,
                                             std::string_view etiqueta) {
  const auto v = platform::entorno::variable("MIRVANE_COLOR");
  auto e = formato_de_swapchain_con(v ? std::optional<std::string_view>(*v) : std::nullopt,
                                    ofrecidos, etiqueta);
  for (const auto& a : e.avisos) platform::aviso::write("{}", a);
  return e.formato;
}

PresentMode choose_present_mode_con(std::optional<std::string_view> modo_crudo,
                                    std::span<const PresentMode> ofrecidos) {
  auto ofrece = [&](PresentMode m) {
    return std::find(ofrecidos.begin(), ofrecidos.end(), m) != ofrecidos.end();
  };
  // A requested mode that is not offered is dropped without a notice: "immediate" with only Fifo
  // and Mailbox offered gives Mailbox. An offered request wins, so "fifo" gives Fifo even when
  // Mailbox is available.
  if (auto pedido = modo_pedido(modo_crudo); pedido && ofrece(*pedido)) return *pedido;
  // Fifo is returned without looking in the list, because Vulkan requires FIFO support for
  // presentation.
  return ofrece(PresentMode::Mailbox) ? PresentMode::Mailbox : PresentMode::Fifo;
}

PresentMode choose_present_mode(std::span<const PresentMode> ofrecidos) {
  const auto v = platform::entorno::variable("MIRVANE_PRESENT_MODE");
  return choose_present_mode_con(v ? std::optional<std::string_view>(*v) : std::nullopt, ofrecidos);
}

VkPresentModeKHR a_vk(PresentMode m) {
  switch (m) {
    case PresentMode::Immediate:
      return VK_PRESENT_MODE_IMMEDIATE_KHR;
    case PresentMode::Mailbox:
      return VK_PRESENT_MODE_MAILBOX_KHR;
    case PresentMode::Fifo:
      return VK_PRESENT_MODE_FIFO_KHR;
    case PresentMode::FifoRelaxed:
      return VK_PRESENT_MODE_FIFO_RELAXED_KHR;
  }
  // Falls back to the one mode Vulkan requires to be supported.
  return VK_PRESENT_MODE_FIFO_KHR;
}

// Inverse of a_vk for the four modes handled here. Other Vulkan modes give nullopt, so callers
// must check the result when converting a surface's list.
std::optional<PresentMode> desde_vk(VkPresentModeKHR m) {
  switch (m) {
    case VK_PRESENT_MODE_IMMEDIATE_KHR:
      return PresentMode::Immediate;
    case VK_PRESENT_MODE_MAILBOX_KHR:
      return PresentMode::Mailbox;
    case VK_PRESENT_MODE_FIFO_KHR:
      return PresentMode::Fifo;
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR:
      return PresentMode::FifoRelaxed;
    default:
      return std::nullopt;
  }
}

}  // namespace mirvane::hal
