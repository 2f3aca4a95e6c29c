/*
 * Checks how a requested colour depth and present mode are matched against what a surface offers.
 * The tests build up from format names and the parsing of MIRVANE_COLOR to the swapchain choice,
 * which joins the two and returns a format with its messages in order; the present mode comes
 * last. The offered lists are written by hand, so no device or window is opened and the order of
 * the formats can be varied at will.
 */
#include "mirvane/hal/formato.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mirvane::hal;

namespace {
using Crudo = std::optional<std::string_view>;
using Formatos = std::vector<VkFormat>;
constexpr VkFormat BGRA = VK_FORMAT_B8G8R8A8_UNORM;
constexpr VkFormat RGBA = VK_FORMAT_R8G8B8A8_UNORM;
constexpr VkFormat BGRA_SRGB = VK_FORMAT_B8G8R8A8_SRGB;
// Vulkan names packed components from the high bits down, so A2B10G10R10 keeps red in the lowest
// ten bits. That is why it prints as Rgb10a2Unorm and its mirror image as Bgr10a2Unorm.
constexpr VkFormat RGB10 = VK_FORMAT_A2B10G10R10_UNORM_PACK32;
constexpr VkFormat BGR10 = VK_FORMAT_A2R10G10B10_UNORM_PACK32;  // Xvfb at depth 30
constexpr VkFormat F16 = VK_FORMAT_R16G16B16A16_SFLOAT;
}  // namespace

TEST(Formato, Nombres) {
  EXPECT_EQ(nombre_formato(BGRA), "Bgra8Unorm");
  EXPECT_EQ(nombre_formato(BGRA_SRGB), "Bgra8UnormSrgb");
  EXPECT_EQ(nombre_formato(RGB10), "Rgb10a2Unorm");
  EXPECT_EQ(nombre_formato(BGR10), "Bgr10a2Unorm");
  EXPECT_EQ(nombre_formato(F16), "Rgba16Float");
  // A format without a name of its own prints as its numeric enum value, so a message can still
  // identify it.
  EXPECT_EQ(nombre_formato(VK_FORMAT_D32_SFLOAT), "VkFormat(126)");
  EXPECT_EQ(lista_formatos(Formatos{RGBA, BGRA_SRGB}), "[Rgba8Unorm, Bgra8UnormSrgb]");
  EXPECT_EQ(lista_formatos(Formatos{}), "[]");
}

// Nullopt means nothing was requested. An unknown word is different: it becomes a real request for
// Srgb8 with a message, and the swapchain choice then treats it as one.
TEST(Formato, PedidoDeColor) {
  struct Caso {
    Crudo v;
    std::optional<ColorTarget> t;
    bool aviso;
  };
  const Caso casos[] = {
      {std::nullopt, std::nullopt, false},      {" ", std::nullopt, false},
      {"8", ColorTarget::Srgb8, false},         {"SRGB", ColorTarget::Srgb8, false},
      {"srgb8", ColorTarget::Srgb8, false},     {"10", ColorTarget::Rgb10, false},
      {"10bit", ColorTarget::Rgb10, false},     {"rgb10", ColorTarget::Rgb10, false},
      {"F16", ColorTarget::Float16, false},     {"hdr", ColorTarget::Float16, false},
      {"float16", ColorTarget::Float16, false}, {"12bit", ColorTarget::Srgb8, true},
  };
  for (const auto& c : casos) {
    auto d = decidir_color(c.v);
    EXPECT_EQ(d.valor, c.t) << c.v.value_or("<unset>");
    EXPECT_EQ(d.aviso.has_value(), c.aviso) << c.v.value_or("<unset>");
  }
  // The message quotes the trimmed, lowercase form, not the text as it was typed.
  EXPECT_EQ(decidir_color(Crudo(" 12BIT ")).aviso,
            "mirvane-hal: MIRVANE_COLOR=«12bit» no reconocido; uso srgb8");
}

// A request is tried at its own depth and then at lower ones: f16 against {BGRA, RGB10} takes
// RGB10, although BGRA is offered first. The outcome is reported as granted or degraded when there
// was a request; without one the choice is silent.
TEST(Formato, EleccionDeSwapchain) {
  struct Caso {
    const char* nombre;
    Crudo color;
    Formatos ofrecidos;
    std::optional<VkFormat> elegido;
    // Order matters in the comparison: the message about an unknown word precedes the one about
    // the format.
    std::vector<std::string> avisos;
  };
  // With no request, BGRA is preferred to RGBA whatever the offered order. The sRGB and float
  // formats are not candidates then, so {F16, BGRA_SRGB} falls through to the first one offered,
  // F16. Only an empty list yields no format.
  const std::vector<Caso> casos = {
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
  for (const auto& c : casos) {
    auto e = formato_de_swapchain_con(c.color, c.ofrecidos, "ventana");
    EXPECT_EQ(e.formato, c.elegido) << c.nombre;
    EXPECT_EQ(e.avisos, c.avisos) << c.nombre;
  }
  // The last argument names the kind of surface and ends up in the brackets of the message prefix.
  auto capa = formato_de_swapchain_con(Crudo("8"), Formatos{BGRA}, "layer");
  EXPECT_EQ(capa.avisos, std::vector<std::string>{
                             "mirvane-hal[layer]: MIRVANE_COLOR=srgb8 concedido: Bgra8Unorm"});
}

// This step has no last resort: BGRA_SRGB alone gives nullopt here, while the swapchain choice
// above would accept it as the first offered. Float16 can step down as far as RGBA, and Rgb10 does
// not move up to F16 even when that is listed first.
TEST(Formato, ElegirFormatoSinRespaldo) {
  EXPECT_EQ(elegir_formato(Formatos{BGRA_SRGB}, ColorTarget::Srgb8), std::nullopt);
  EXPECT_EQ(elegir_formato(Formatos{BGRA_SRGB, RGBA}, ColorTarget::Float16), RGBA);
  EXPECT_EQ(elegir_formato(Formatos{F16, RGB10}, ColorTarget::Rgb10), RGB10);
}

// A requested mode is used if it is offered and otherwise becomes Fifo, the mode Vulkan requires
// of every surface. Unset or unknown values prefer Mailbox, then Fifo; Immediate is not picked
// unasked, as the last case shows.
TEST(Formato, ModoDePresentacion) {
  using M = PresentMode;
  const std::vector<M> xvfb = {M::Immediate, M::Mailbox, M::Fifo, M::FifoRelaxed};
  const std::vector<M> solo_fifo = {M::Fifo};
  const std::vector<M> sin_mailbox = {M::Fifo, M::Immediate};
  struct Caso {
    Crudo v;
    // Points at one of the vectors above, which therefore have to outlive the table.
    const std::vector<M>* ofrecidos;
    M elegido;
  };
  const Caso casos[] = {
      {std::nullopt, &xvfb, M::Mailbox},
      {"fifo", &xvfb, M::Fifo},
      {"VSYNC", &xvfb, M::Fifo},
      {"fiforelaxed", &xvfb, M::FifoRelaxed},
      {"immediate", &xvfb, M::Immediate},
      {"immediate", &solo_fifo, M::Fifo},
      {"novsync", &sin_mailbox, M::Immediate},
      {"mailbox", &sin_mailbox, M::Fifo},
      {"loquesea", &xvfb, M::Mailbox},
      {"", &solo_fifo, M::Fifo},
      {std::nullopt, &sin_mailbox, M::Fifo},
  };
  for (const auto& c : casos)
    EXPECT_EQ(choose_present_mode_con(c.v, *c.ofrecidos), c.elegido) << c.v.value_or("<unset>");
}
