/*
 * Turns the user's colour request and the formats a surface offers into one VkFormat plus the
 * notices that explain it, and settles the present mode in a similar way. The raw text goes
 * through decide_color to a target, elegir_formato walks that target's fallback list against the
 * offer, and informe_formato words the outcome. The functions that read the environment are thin
 * shells round those that take the raw value. The tables below hold the order of preference, so
 * reordering one changes which format wins.
 */
#include "mirvane/gpu/format.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::gpu {
namespace {

// Both are equally deep; BGRA comes first and so wins when a surface offers the two.
constexpr VkFormat kSrgb8[] = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
// Vulkan spells the 10-10-10-2 RGBA format in two channel orders; X servers at
// depth 30 offer only the BGR one, which is just as deep.
constexpr VkFormat kRgb10[] = {VK_FORMAT_A2B10G10R10_UNORM_PACK32,
                               VK_FORMAT_A2R10G10B10_UNORM_PACK32};
constexpr VkFormat kFloat16[] = {VK_FORMAT_R16G16B16A16_SFLOAT};

constexpr ColorTarget kTriedSrgb8[] = {ColorTarget::Srgb8};
// Each list starts with the target itself and steps down in depth, so a fallback never gives more
// than was asked for.
constexpr ColorTarget kTriedRgb10[] = {ColorTarget::Rgb10, ColorTarget::Srgb8};
constexpr ColorTarget kTriedFloat16[] = {ColorTarget::Float16, ColorTarget::Rgb10,
                                         ColorTarget::Srgb8};

bool offered_one(std::span<const VkFormat> offered, VkFormat f) {
  return std::find(offered.begin(), offered.end(), f) != offered.end();
}

}  // namespace

const char* report_name(ColorTarget t) {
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

// The spans point at static tables, so callers may keep them. A value outside the enumerators
// gives an empty span, which elegir_formato's loops simply pass over.
std::span<const VkFormat> candidates(ColorTarget t) {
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

std::span<const ColorTarget> tried_targets(ColorTarget t) {
  switch (t) {
    case ColorTarget::Srgb8:
      return kTriedSrgb8;
    case ColorTarget::Rgb10:
      return kTriedRgb10;
    case ColorTarget::Float16:
      return kTriedFloat16;
  }
  return {};
}

// Vulkan's packed names start at the highest bit and these at the lowest, hence A2B10G10R10
// becomes Rgb10a2. Formats that are in no candidate table are named too, since a report lists
// whatever the surface offers.
std::string format_name(VkFormat f) {
  switch (f) {
    case VK_FORMAT_B8G8R8A8_UNORM:
      return "Bgra8Unorm";
    case VK_FORMAT_R8G8B8A8_UNORM:
      return "Rgba8Unorm";
    case VK_FORMAT_B8G8R8A8_SRGB:
      return "Bgra8UnormSrgb";
    case VK_FORMAT_R8G8B8A8_SRGB:
      return "Rgba8UnormSrgb";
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
      return fmt::format("VkFormat({})", static_cast<int>(f));
  }
}

// The separator goes before each name but the first, so an empty span gives "[]".
std::string format_list(std::span<const VkFormat> fs) {
  std::string out = "[";
  for (std::size_t i = 0; i < fs.size(); ++i) {
    if (i) out += ", ";
    out += format_name(fs[i]);
  }
  return out + "]";
}

// Unset or empty text is no request: no value and no notice. An unknown word counts as a request
// for srgb8 and carries a notice, so formato_de_swapchain_with adds both that notice and its
// report.
Decision<std::optional<ColorTarget>> decide_color(std::optional<std::string_view> raw) {
  const auto v = platform::environment::normalized(raw);
  if (!v || v->empty()) return {std::nullopt, std::nullopt};
  if (*v == "8" || *v == "srgb" || *v == "srgb8") return {ColorTarget::Srgb8, std::nullopt};
  if (*v == "10" || *v == "rgb10" || *v == "10bit") return {ColorTarget::Rgb10, std::nullopt};
  if (*v == "f16" || *v == "hdr" || *v == "float16") return {ColorTarget::Float16, std::nullopt};
  return {ColorTarget::Srgb8,
          fmt::format("mirvane-hal: MIRVANE_COLOR=«{}» no reconocido; uso srgb8", *v)};
}

// Nothing is remembered between calls: each one reads the variable again and repeats the notice if
// the word is unknown.
std::optional<ColorTarget> objetivo_pedido() {
  const auto v = platform::environment::variable("MIRVANE_COLOR");
  auto d = decide_color(v ? std::optional<std::string_view>(*v) : std::nullopt);
  if (d.notice) platform::aviso::write("{}", *d.notice);
  return d.value;
}

// Depth comes before channel order, as the outer loop is over targets. For Float16 with R8G8B8A8
// and A2R10G10B10 offered, the float format is missing, then A2B10G10R10 is missing, then
// A2R10G10B10 matches and is returned before any 8-bit format is tried.
std::optional<VkFormat> elegir_formato(std::span<const VkFormat> offered,
                                       ColorTarget target_color) {
  // The order of the offered list plays no part: ours decides.
  for (ColorTarget t : tried_targets(target_color))
    for (VkFormat f : candidates(t))
      if (offered_one(offered, f)) return f;
  return std::nullopt;
}

std::string informe_formato(ColorTarget requested, std::optional<VkFormat> chosen,
                            std::span<const VkFormat> offered) {
  const char* n = report_name(requested);
  // This test must stay first, since the lines below dereference chosen.
  if (!chosen) return fmt::format("MIRVANE_COLOR={}: la surface no ofrece ningún formato", n);
  const auto own_formats = candidates(requested);
  // Granted means one of the target's own formats, in either channel order. A request for rgb10
  // that ended in B8G8R8A8 falls through to the degraded text, which lists what was wanted and
  // what was offered.
  if (std::find(own_formats.begin(), own_formats.end(), *chosen) != own_formats.end())
    return fmt::format("MIRVANE_COLOR={} concedido: {}", n, format_name(*chosen));
  return fmt::format(
      "MIRVANE_COLOR={} DEGRADADO a {}: la surface no ofrece ninguno de {}; ofrece {}", n,
      format_name(*chosen), format_list(own_formats), format_list(offered));
}

FormatChoice formato_de_swapchain_with(std::optional<std::string_view> raw_color,
                                       std::span<const VkFormat> offered, std::string_view label) {
  FormatChoice out;
  auto requested = decide_color(raw_color);
  if (requested.notice) out.notices.push_back(*requested.notice);
  out.format = elegir_formato(offered, requested.value.value_or(ColorTarget::Srgb8));
  // A surface with none of our candidates still gets a format, its own first one: with only R5G6B5
  // offered, that is the result. The format therefore stays empty only when nothing at all is
  // offered.
  if (!out.format && !offered.empty()) out.format = offered.front();
  // The default srgb8 is not a request, so without one the choice is made with no report.
  if (requested.value)
    out.notices.push_back(fmt::format("mirvane-hal[{}]: {}", label,
                                      informe_formato(*requested.value, out.format, offered)));
  return out;
}

std::optional<VkFormat> formato_de_swapchain(std::span<const VkFormat> offered,
                                             std::string_view label) {
  // The view passed on borrows this string, so v must outlive the call; the notices that come back
  // own their text.
  const auto v = platform::environment::variable("MIRVANE_COLOR");
  auto e = formato_de_swapchain_with(v ? std::optional<std::string_view>(*v) : std::nullopt,
                                     offered, label);
  for (const auto& a : e.notices) platform::aviso::write("{}", a);
  return e.format;
}

// A request counts only if the surface offers it; otherwise Mailbox is preferred, then Fifo.
// Asking for Immediate when only Fifo and Mailbox are offered gives Mailbox.
PresentMode choose_present_mode_with(std::optional<std::string_view> raw_mode,
                                     std::span<const PresentMode> offered) {
  auto offers = [&](PresentMode m) {
    return std::find(offered.begin(), offered.end(), m) != offered.end();
  };
  if (auto requested = requested_present_mode(raw_mode); requested && offers(*requested))
    return *requested;
  // Fifo needs no look at the offer, because Vulkan requires every surface that can present to
  // support it.
  return offers(PresentMode::Mailbox) ? PresentMode::Mailbox : PresentMode::Fifo;
}

PresentMode choose_present_mode(std::span<const PresentMode> offered) {
  const auto v = platform::environment::variable("MIRVANE_PRESENT_MODE");
  return choose_present_mode_with(v ? std::optional<std::string_view>(*v) : std::nullopt, offered);
}

VkPresentModeKHR to_vk(PresentMode m) {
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
  return VK_PRESENT_MODE_FIFO_KHR;
}

// Vulkan has further present modes with no PresentMode of ours; they give none instead of being
// mapped to a near one.
std::optional<PresentMode> from_vk(VkPresentModeKHR m) {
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

}  // namespace mirvane::gpu
