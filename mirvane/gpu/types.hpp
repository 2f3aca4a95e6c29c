// Plain values shared by device start-up, surfaces and the environment readers.
#pragma once

#include <cstdint>
#include <string>

namespace mirvane::gpu {

enum class PowerPreference { LowPower, HighPerformance };

enum class MemoryHint { Performance, MemoryUsage };

enum class Backend : std::uint8_t { Noop, Vulkan, Metal, Dx12, Gl, BrowserWebGpu };

// A set of backends as flags. Only Vulkan is real on this platform; instances
// over any other backend find no adapter.
class Backends {
 public:
  static constexpr std::uint8_t NOOP = 1u << 0;
  static constexpr std::uint8_t VULKAN = 1u << 1;
  static constexpr std::uint8_t METAL = 1u << 2;
  static constexpr std::uint8_t DX12 = 1u << 3;
  static constexpr std::uint8_t GL = 1u << 4;
  static constexpr std::uint8_t BROWSER_WEBGPU = 1u << 5;

  constexpr Backends() = default;
  constexpr explicit Backends(std::uint8_t bits) : bits_(bits) {}
  static constexpr Backends primary() { return Backends(VULKAN | METAL | DX12 | BROWSER_WEBGPU); }
  static constexpr Backends all() {
    return Backends(NOOP | VULKAN | METAL | DX12 | GL | BROWSER_WEBGPU);
  }

  constexpr std::uint8_t bits() const { return bits_; }
  constexpr bool contains(std::uint8_t flag) const { return (bits_ & flag) != 0; }
  friend constexpr bool operator==(Backends, Backends) = default;

 private:
  std::uint8_t bits_ = 0;
};

// Flag names joined by " | " ("VULKAN", "GL", ...), the notation of the notices.
std::string name(Backends b);
// "Vulkan", "Gl", ...
const char* name(Backend b);

enum class DeviceType { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };
const char* name(DeviceType t);

enum class PresentMode { Immediate, Mailbox, Fifo, FifoRelaxed };
const char* name(PresentMode m);

}  // namespace mirvane::gpu
