/*
 * Checks the decisions that lead from a raw colour or present-mode request, plus a list of what is
 * offered, to the one a swap chain uses. Both inputs are plain arguments, so no window or device
 * takes part. decide_color turns text into a ColorTarget, formato_de_swapchain_with matches a
 * request to the offer and collects the notices, and elegir_formato is tested alone for the search
 * without its last resort. Notices are compared whole, so a change of wording fails here.
 */
#include "mirvane/gpu/format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mirvane::gpu;

namespace {
using Raw = std::optional<std::string_view>;
using Formats = std::vector<VkFormat>;
constexpr VkFormat BGRA = VK_FORMAT_B8G8R8A8_UNORM;
constexpr VkFormat RGBA = VK_FORMAT_R8G8B8A8_UNORM;
constexpr VkFormat BGRA_SRGB = VK_FORMAT_B8G8R8A8_SRGB;
constexpr VkFormat RGB10 = VK_FORMAT_A2B10G10R10_UNORM_PACK32;
constexpr VkFormat BGR10 = VK_FORMAT_A2R10G10B10_UNORM_PACK32;  // Xvfb at depth 30
constexpr VkFormat F16 = VK_FORMAT_R16G16B16A16_SFLOAT;
}  // namespace

TEST(Format, Names) {
  EXPECT_EQ(format_name(BGRA), "Bgra8Unorm");
  EXPECT_EQ(format_name(BGRA_SRGB), "Bgra8UnormSrgb");
  EXPECT_EQ(format_name(RGB10), "Rgb10a2Unorm");
  EXPECT_EQ(format_name(BGR10), "Bgr10a2Unorm");
  EXPECT_EQ(format_name(F16), "Rgba16Float");
  // A format outside the named ones is printed by its enum number; D32_SFLOAT is 126 in Vulkan.
  EXPECT_EQ(format_name(VK_FORMAT_D32_SFLOAT), "VkFormat(126)");
  EXPECT_EQ(format_list(Formats{RGBA, BGRA_SRGB}), "[Rgba8Unorm, Bgra8UnormSrgb]");
  EXPECT_EQ(format_list(Formats{}), "[]");
}

TEST(Format, ColourRequest) {
  struct Case {
    Raw v;
    // Empty means nothing was asked for, which is kept apart from asking for Srgb8: without a
    // request the swap-chain choice reports nothing.
    std::optional<ColorTarget> t;
    bool notice;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},      {" ", std::nullopt, false},
      {"8", ColorTarget::Srgb8, false},         {"SRGB", ColorTarget::Srgb8, false},
      {"srgb8", ColorTarget::Srgb8, false},     {"10", ColorTarget::Rgb10, false},
      {"10bit", ColorTarget::Rgb10, false},     {"rgb10", ColorTarget::Rgb10, false},
      {"F16", ColorTarget::Float16, false},     {"hdr", ColorTarget::Float16, false},
      {"float16", ColorTarget::Float16, false}, {"12bit", ColorTarget::Srgb8, true},
  };
  for (const auto& c : cases) {
    auto d = decide_color(c.v);
    EXPECT_EQ(d.value, c.t) << c.v.value_or("<unset>");
    EXPECT_EQ(d.notice.has_value(), c.notice) << c.v.value_or("<unset>");
  }
  // The value is trimmed and put in lower case before it is quoted, so " 12BIT " shows as «12bit».
  EXPECT_EQ(decide_color(Raw(" 12BIT ")).notice,
            "mirvane-hal: MIRVANE_COLOR=«12bit» no reconocido; uso srgb8");
}

TEST(Format, SwapchainChoice) {
  struct Case {
    const char* name;
    Raw color;
    Formats offered;
    std::optional<VkFormat> chosen;
    std::vector<std::string> notices;
  };
  // A request is a wish, not a condition: float16 falls to ten bits, then to a linear 8-bit
  // format, so "f16" over {BGRA, RGB10} gives RGB10 and "hdr" over {RGBA, BGRA_SRGB} gives RGBA.
  // Of the two linear 8-bit formats BGRA wins whatever the offered order. If no candidate is
  // offered, as with {F16, BGRA_SRGB} and no request, the first offered format is taken.
  const std::vector<Case> cases = {
      {"sin pedido elige el rgba lineal", std::nullopt, {RGBA, BGRA_SRGB}, RGBA, {}},
      {"hdr degradado",
       "hdr",
       {RGBA, BGRA_SRGB},
       RGBA,
       {"mirvane-hal[ventana]: MIRVANE_COLOR=float16 DEGRADADO a Rgba8Unorm: la surface no ofrece "
        "ninguno de "
        "[Rgba16Float]; ofrece [Rgba8Unorm, Bgra8UnormSrgb]"}},
      {"10bit concedido",
       "10bit",
       {BGRA, RGB10},
       RGB10,
       {"mirvane-hal[ventana]: MIRVANE_COLOR=rgb10 concedido: Rgb10a2Unorm"}},
      {"10bit en Xvfb de 30 bits",
       "10bit",
       {BGR10},
       BGR10,
       {"mirvane-hal[ventana]: MIRVANE_COLOR=rgb10 concedido: Bgr10a2Unorm"}},
      {"sin candidato: el primero ofrecido", std::nullopt, {BGRA_SRGB, F16}, BGRA_SRGB, {}},
      {"sin candidato: el orden ofrecido manda", std::nullopt, {F16, BGRA_SRGB}, F16, {}},
      {"el orden propio manda sobre el ofrecido", std::nullopt, {RGBA, BGRA}, BGRA, {}},
      {"depth 24 de Xvfb", std::nullopt, {BGRA_SRGB, BGRA}, BGRA, {}},
      {"f16 concedido",
       "f16",
       {BGRA, F16},
       F16,
       {"mirvane-hal[ventana]: MIRVANE_COLOR=float16 concedido: Rgba16Float"}},
      {"f16 cae a 10 bits",
       "f16",
       {BGRA, RGB10},
       RGB10,
       {"mirvane-hal[ventana]: MIRVANE_COLOR=float16 DEGRADADO a Rgb10a2Unorm: la surface no "
        "ofrece ninguno de "
        "[Rgba16Float]; ofrece [Bgra8Unorm, Rgb10a2Unorm]"}},
      {"ningún formato",
       "srgb",
       {},
       std::nullopt,
       {"mirvane-hal[ventana]: MIRVANE_COLOR=srgb8: la surface no ofrece ningún formato"}},
      {"ningún formato sin pedido", std::nullopt, {}, std::nullopt, {}},
      {"no reconocido: dos avisos",
       "turbo",
       {BGRA},
       BGRA,
       {"mirvane-hal: MIRVANE_COLOR=«turbo» no reconocido; uso srgb8",
        "mirvane-hal[ventana]: MIRVANE_COLOR=srgb8 concedido: Bgra8Unorm"}},
      {"vacío cuenta como sin pedido", "  ", {BGRA}, BGRA, {}},
  };
  for (const auto& c : cases) {
    auto e = formato_de_swapchain_with(c.color, c.offered, "ventana");
    EXPECT_EQ(e.format, c.chosen) << c.name;
    EXPECT_EQ(e.notices, c.notices) << c.name;
  }
  // The last argument becomes the label in the notice's brackets.
  auto layer = formato_de_swapchain_with(Raw("8"), Formats{BGRA}, "layer");
  EXPECT_EQ(layer.notices, std::vector<std::string>{
                               "mirvane-hal[layer]: MIRVANE_COLOR=srgb8 concedido: Bgra8Unorm"});
}

TEST(Format, ChooseFormatWithoutFallback) {
  // An sRGB format is no candidate for Srgb8, and here nothing steps in for it; taking the first
  // offered is left to formato_de_swapchain_with.
  EXPECT_EQ(elegir_formato(Formats{BGRA_SRGB}, ColorTarget::Srgb8), std::nullopt);
  EXPECT_EQ(elegir_formato(Formats{BGRA_SRGB, RGBA}, ColorTarget::Float16), RGBA);
  // The search does not go up: Rgb10 passes over F16 although it is offered first.
  EXPECT_EQ(elegir_formato(Formats{F16, RGB10}, ColorTarget::Rgb10), RGB10);
}

TEST(Format, PresentModeChoice) {
  using M = PresentMode;
  const std::vector<M> xvfb = {M::Immediate, M::Mailbox, M::Fifo, M::FifoRelaxed};
  const std::vector<M> fifo_only = {M::Fifo};
  const std::vector<M> no_mailbox = {M::Fifo, M::Immediate};
  struct Case {
    Raw v;
    const std::vector<M>* offered;
    M chosen;
  };
  // With no usable request the choice is Mailbox if offered, else Fifo, even where Immediate is
  // available; an unknown word such as "loquesea" counts as no request. A mode that is asked for
  // but not offered also ends in Fifo here, as "immediate" does over fifo_only.
  const Case cases[] = {
      {std::nullopt, &xvfb, M::Mailbox},
      {"fifo", &xvfb, M::Fifo},
      {"VSYNC", &xvfb, M::Fifo},
      {"fiforelaxed", &xvfb, M::FifoRelaxed},
      {"immediate", &xvfb, M::Immediate},
      {"immediate", &fifo_only, M::Fifo},
      {"novsync", &no_mailbox, M::Immediate},
      {"mailbox", &no_mailbox, M::Fifo},
      {"loquesea", &xvfb, M::Mailbox},
      {"", &fifo_only, M::Fifo},
      {std::nullopt, &no_mailbox, M::Fifo},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_present_mode_with(c.v, *c.offered), c.chosen) << c.v.value_or("<unset>");
}
