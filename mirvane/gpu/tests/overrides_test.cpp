/*
 * Checks how the raw text of each start-up override becomes a typed choice, with the text passed
 * in as an argument so that the process environment plays no part. The power, backend and memory
 * deciders return a value with an optional notice; the other functions return the value alone. Bad
 * text is not an error: it falls back to a default or to an empty optional, and the tables fix
 * which cases must also produce a notice.
 */
#include "mirvane/gpu/overrides.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace mirvane::gpu;

namespace {
using Raw = std::optional<std::string_view>;
}

// An empty value switches validation on, while "0", "off" and bytes that are not UTF-8 leave it
// off, as does an unset variable.
TEST(Overrides, ValidationOnlyWhenAskedFor) {
  EXPECT_FALSE(validation_requested(std::nullopt));
  EXPECT_FALSE(validation_requested(Raw("0")));
  EXPECT_FALSE(validation_requested(Raw("off")));
  EXPECT_FALSE(validation_requested(Raw("\xFF")));
  EXPECT_TRUE(validation_requested(Raw("1")));
  EXPECT_TRUE(validation_requested(Raw("")));
}

TEST(Overrides, Power) {
  struct Case {
    Raw v;
    PowerPreference p;
    // Null expects no notice at all; the loop turns it into an empty optional so that text is
    // compared, not pointers.
    const char* notice;
  };
  // Blank text counts as unset, and \xFF, which is not valid UTF-8, falls back in silence. An
  // unknown word is reported after trimming and lower-casing, so " Turbo " is quoted as «turbo».
  const Case cases[] = {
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
  for (const auto& c : cases) {
    auto d = decide_power(c.v);
    EXPECT_EQ(d.value, c.p) << c.v.value_or("<unset>");
    EXPECT_EQ(d.notice, c.notice ? std::optional<std::string>(c.notice) : std::nullopt)
        << c.v.value_or("<unset>");
  }
}

TEST(Overrides, Backend) {
  struct Case {
    Raw v;
    // Empty leaves the choice to the default, which the notices call PRIMARY.
    std::optional<Backends> b;
    const char* notice;
  };
  // Unlike the power setting, a recognised backend is announced too, and blank text is reported as
  // unknown instead of counting as unset. Unknown text is quoted as typed, «Dx12» or three spaces,
  // although matching ignores case and outer spaces, as " vk " shows. Bytes that are not UTF-8
  // give neither a value nor a notice.
  const Case cases[] = {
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
  for (const auto& c : cases) {
    auto d = decide_backend(c.v);
    EXPECT_EQ(d.value, c.b) << c.v.value_or("<unset>");
    EXPECT_EQ(d.notice, c.notice ? std::optional<std::string>(c.notice) : std::nullopt)
        << c.v.value_or("<unset>");
  }
}

TEST(Overrides, Memory) {
  struct Case {
    Raw v;
    DeviceType t;
    MemoryHint m;
    const char* notice;
  };
  // Without a usable word the device type decides: Cpu gives MemoryUsage, the other types listed
  // give Performance. Each accepted word is paired with a device whose own default is the
  // opposite, so a word that was ignored would fail its row. "mucha" appears twice to show that
  // detection still follows the device.
  const Case cases[] = {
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
  for (const auto& c : cases) {
    auto d = decide_memory(c.v, c.t);
    EXPECT_EQ(d.value, c.m) << c.v.value_or("<unset>");
    EXPECT_EQ(d.notice, c.notice ? std::optional<std::string>(c.notice) : std::nullopt)
        << c.v.value_or("<unset>");
  }
}

TEST(Overrides, SimulationPeriod) {
  struct Case {
    Raw v;
    std::optional<std::uint64_t> n;
  };
  // A period is a positive decimal that fits 64 bits, with outer spaces and one leading plus
  // allowed. Zero yields no period, and 18446744073709551616, one above the maximum, is rejected
  // instead of wrapping to 0.
  const Case cases[] = {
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
  for (const auto& c : cases) EXPECT_EQ(simulation_period(c.v), c.n) << c.v.value_or("<unset>");
}

// Unset and unknown words both give an empty optional, so the result does not tell them apart. It
// is the wish alone: what a surface offers is not an input here.
TEST(Overrides, RequestedPresentMode) {
  struct Case {
    Raw v;
    std::optional<PresentMode> m;
  };
  const Case cases[] = {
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
  for (const auto& c : cases)
    EXPECT_EQ(requested_present_mode(c.v), c.m) << c.v.value_or("<unset>");
}
