/*
 * Checks the functions that turn the raw text of an environment setting into a decision. They take
 * the value as an optional string view, so the tests need not touch the process environment, and
 * unset stays distinct from set but empty. The power, backend and memory functions return a
 * `valor` with an `aviso`, the exact message to print or nothing; the others return the bare
 * result. After the first test, the rest walk tables of inputs and expected results and name the
 * failing input, with <unset> for a missing one.
 */
#include "mirvane/hal/entorno.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace mirvane::hal;

namespace {
using Crudo = std::optional<std::string_view>;
}

// Unset means off. Set but empty counts as a request, unlike the power and present-mode tables
// below, where an empty value is the same as unset.
TEST(Entorno, LaValidacionSoloSiSePide) {
  EXPECT_FALSE(validacion_pedida(std::nullopt));
  EXPECT_FALSE(validacion_pedida(Crudo("0")));
  EXPECT_FALSE(validacion_pedida(Crudo("off")));
  // The byte 0xFF cannot occur in UTF-8, so this value is set but is not valid text. It counts as
  // off, not as one more non-zero word.
  EXPECT_FALSE(validacion_pedida(Crudo("\xFF")));
  EXPECT_TRUE(validacion_pedida(Crudo("1")));
  EXPECT_TRUE(validacion_pedida(Crudo("")));
}

// Words match after trimming and without regard to case, so "  ALTO " is accepted. Blank and
// non-UTF-8 values fall back to HighPerformance in silence; an unknown word falls back too but is
// reported, quoted in its trimmed, lowercase form.
TEST(Entorno, Power) {
  struct Caso {
    Crudo v;
    PowerPreference p;
    const char* aviso;
  };
  const Caso casos[] = {
      {std::nullopt, PowerPreference::HighPerformance, nullptr},
      {"", PowerPreference::HighPerformance, nullptr},
      {"  ", PowerPreference::HighPerformance, nullptr},
      {"low", PowerPreference::LowPower, nullptr},
      {"Ahorro", PowerPreference::LowPower, nullptr},
      {"integrada", PowerPreference::LowPower, nullptr},
      {"  ALTO ", PowerPreference::HighPerformance, nullptr},
      {"discreta", PowerPreference::HighPerformance, nullptr},
      {" Turbo ", PowerPreference::HighPerformance,
       "mirvane-hal: MIRVANE_WGPU_POWER=«turbo» no reconocido; uso HighPerformance"},
      {"\xFF", PowerPreference::HighPerformance, nullptr},
  };
  for (const auto& c : casos) {
    auto d = decidir_power(c.v);
    EXPECT_EQ(d.valor, c.p) << c.v.value_or("<unset>");
    // A null `aviso` has to become nullopt here, since building a std::string from a null pointer
    // is undefined.
    EXPECT_EQ(d.aviso, c.aviso ? std::optional<std::string>(c.aviso) : std::nullopt)
        << c.v.value_or("<unset>");
  }
}

// Accepted words are trimmed and matched without case, yet the message for an unknown one quotes
// the raw text: «Dx12» keeps its capital and «   » its spaces. An empty value is reported here,
// whereas the power setting ignores it. A stray 0xFF after "vk" gives no backend and no message.
TEST(Entorno, Backend) {
  struct Caso {
    Crudo v;
    // Nullopt means no override and leaves the default to the caller; it is not the same as an
    // explicit `Backends::primary()`, which "primary" yields.
    std::optional<Backends> b;
    const char* aviso;
  };
  const Caso casos[] = {
      {std::nullopt, std::nullopt, nullptr},
      {"gl", Backends(Backends::GL), "mirvane-hal: backend GL pedido por MIRVANE_WGPU_BACKEND"},
      {"OpenGL", Backends(Backends::GL), "mirvane-hal: backend GL pedido por MIRVANE_WGPU_BACKEND"},
      {"egl", Backends(Backends::GL), "mirvane-hal: backend GL pedido por MIRVANE_WGPU_BACKEND"},
      {"gles", Backends(Backends::GL), "mirvane-hal: backend GL pedido por MIRVANE_WGPU_BACKEND"},
      {"VuLkAn", Backends(Backends::VULKAN),
       "mirvane-hal: backend VULKAN pedido por MIRVANE_WGPU_BACKEND"},
      {" vk ", Backends(Backends::VULKAN),
       "mirvane-hal: backend VULKAN pedido por MIRVANE_WGPU_BACKEND"},
      {"primary", Backends::primary(),
       "mirvane-hal: backend VULKAN | METAL | DX12 | BROWSER_WEBGPU pedido por "
       "MIRVANE_WGPU_BACKEND"},
      {"all", Backends::all(),
       "mirvane-hal: backend NOOP | VULKAN | METAL | DX12 | GL | BROWSER_WEBGPU pedido por "
       "MIRVANE_WGPU_BACKEND"},
      {"Dx12", std::nullopt,
       "mirvane-hal: backend «Dx12» (MIRVANE_WGPU_BACKEND) no reconocido; uso el default "
       "(PRIMARY)"},
      {"   ", std::nullopt,
       "mirvane-hal: backend «   » (MIRVANE_WGPU_BACKEND) no reconocido; uso el default (PRIMARY)"},
      {"", std::nullopt,
       "mirvane-hal: backend «» (MIRVANE_WGPU_BACKEND) no reconocido; uso el default (PRIMARY)"},
      {"vk\xFF", std::nullopt, nullptr},
  };
  for (const auto& c : casos) {
    auto d = decidir_backend(c.v);
    EXPECT_EQ(d.valor, c.b) << c.v.value_or("<unset>");
    EXPECT_EQ(d.aviso, c.aviso ? std::optional<std::string>(c.aviso) : std::nullopt)
        << c.v.value_or("<unset>");
  }
}

// A recognised word beats the device type: "velocidad" gives Performance even on a CPU. Unset,
// blank or unknown values go by the type, where Cpu gives MemoryUsage and the other types tried
// give Performance; the unknown word adds a message.
TEST(Entorno, Memoria) {
  struct Caso {
    Crudo v;
    DeviceType t;
    MemoryHint m;
    const char* aviso;
  };
  const Caso casos[] = {
      {std::nullopt, DeviceType::Cpu, MemoryHint::MemoryUsage, nullptr},
      {std::nullopt, DeviceType::DiscreteGpu, MemoryHint::Performance, nullptr},
      {" ", DeviceType::IntegratedGpu, MemoryHint::Performance, nullptr},
      {"RAM", DeviceType::DiscreteGpu, MemoryHint::MemoryUsage, nullptr},
      {"min", DeviceType::DiscreteGpu, MemoryHint::MemoryUsage, nullptr},
      {"memoria", DeviceType::DiscreteGpu, MemoryHint::MemoryUsage, nullptr},
      {"low", DeviceType::DiscreteGpu, MemoryHint::MemoryUsage, nullptr},
      {"velocidad", DeviceType::Cpu, MemoryHint::Performance, nullptr},
      {"Perf", DeviceType::Cpu, MemoryHint::Performance, nullptr},
      {"performance", DeviceType::Cpu, MemoryHint::Performance, nullptr},
      {"mucha", DeviceType::Cpu, MemoryHint::MemoryUsage,
       "mirvane-hal: MIRVANE_WGPU_MEM=«mucha» no reconocido; autodetecto"},
      {"mucha", DeviceType::VirtualGpu, MemoryHint::Performance,
       "mirvane-hal: MIRVANE_WGPU_MEM=«mucha» no reconocido; autodetecto"},
  };
  for (const auto& c : casos) {
    auto d = decidir_memoria(c.v, c.t);
    EXPECT_EQ(d.valor, c.m) << c.v.value_or("<unset>");
    EXPECT_EQ(d.aviso, c.aviso ? std::optional<std::string>(c.aviso) : std::nullopt)
        << c.v.value_or("<unset>");
  }
}

// A period is a positive decimal number with at most one leading plus and optional outer spaces.
// Zero gives no period, as do negative numbers and text.
TEST(Entorno, PeriodoDeSimulacion) {
  struct Caso {
    Crudo v;
    std::optional<std::uint64_t> n;
  };
  // The two long numbers sit on either side of the 64-bit limit: 2^64 - 1 is kept whole, and one
  // more is rejected, not clamped to the maximum.
  const Caso casos[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"3", 3},
      {" +7 ", 7},
      {"0", std::nullopt},
      {"-3", std::nullopt},
      {"abc", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(periodo_simulacion(c.v), c.n) << c.v.value_or("<unset>");
}

// Unknown words give nullopt without a message, exactly like unset, so the fallback mode is left
// to the code that knows what the surface offers.
TEST(Entorno, ModoPedido) {
  struct Caso {
    Crudo v;
    std::optional<PresentMode> m;
  };
  const Caso casos[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"VSync", PresentMode::Fifo},
      {"fifo", PresentMode::Fifo},
      {"fifo_relaxed", PresentMode::FifoRelaxed},
      {"FifoRelaxed", PresentMode::FifoRelaxed},
      {" mailbox", PresentMode::Mailbox},
      {"immediate", PresentMode::Immediate},
      {"novsync", PresentMode::Immediate},
      {"rápido", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(modo_pedido(c.v), c.m) << c.v.value_or("<unset>");
}
