/*
 * Turns environment text into GPU settings in two layers. The decide functions match normalized
 * text against word lists and hand back a value with an optional notice; the readers fetch a
 * variable, run its decision and pass the result through apply_notice, which writes the notice and
 * returns the bare value. An unrecognised word is not an error: it falls back to a default or to
 * no override. The simulation, present mode and validation parsers take raw text from their caller
 * and write nothing.
 */
#include "mirvane/gpu/overrides.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <initializer_list>

#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::gpu {
namespace {

bool is_one_of(std::string_view v, std::initializer_list<std::string_view> words) {
  for (auto p : words)
    if (v == p) return true;
  return false;
}

}  // namespace

Decision<PowerPreference> decide_power(std::optional<std::string_view> raw) {
  const auto v = platform::environment::normalized(raw);
  // Empty text counts as unset here and stays silent, whereas decide_backend reports it as
  // unrecognised.
  if (!v || v->empty()) return {PowerPreference::HighPerformance, std::nullopt};
  if (is_one_of(*v, {"low", "ahorro", "integrada"}))
    return {PowerPreference::LowPower, std::nullopt};
  if (is_one_of(*v, {"high", "alto", "discreta"}))
    return {PowerPreference::HighPerformance, std::nullopt};
  // The notice quotes the normalized text, so " Turbo " is shown as «turbo».
  return {
      PowerPreference::HighPerformance,
      fmt::format("mirvane-hal: MIRVANE_WGPU_POWER=«{}» no reconocido; uso HighPerformance", *v)};
}

Decision<std::optional<Backends>> decide_backend(std::optional<std::string_view> raw) {
  const auto v = platform::environment::normalized(raw);
  // Only an unset value is silent: empty text matches no word below and leaves with the
  // unrecognised notice. Getting past this line also means raw holds a value, which makes the *raw
  // below valid.
  if (!v) return {std::nullopt, std::nullopt};
  std::optional<Backends> chosen;
  if (is_one_of(*v, {"gl", "egl", "gles", "opengl"}))
    chosen = Backends(Backends::GL);
  else if (is_one_of(*v, {"vk", "vulkan"}))
    chosen = Backends(Backends::VULKAN);
  else if (*v == "primary")
    chosen = Backends::primary();
  else if (*v == "all")
    chosen = Backends::all();
  if (!chosen) {
    // Quotes the value exactly as set: untrimmed, case unchanged.
    return {std::nullopt, fmt::format("mirvane-hal: backend «{}» (MIRVANE_WGPU_BACKEND) no "
                                      "reconocido; uso el default (PRIMARY)",
                                      *raw)};
  }
  return {chosen,
          fmt::format("mirvane-hal: backend {} pedido por MIRVANE_WGPU_BACKEND", name(*chosen))};
}

Decision<MemoryHint> decide_memory(std::optional<std::string_view> raw, DeviceType kind) {
  // Computed first because two exits need it: unset or empty text, and an unrecognised word. A
  // recognised word wins over the device kind, so "perf" gives Performance even on a CPU device.
  const MemoryHint automatic =
      kind == DeviceType::Cpu ? MemoryHint::MemoryUsage : MemoryHint::Performance;
  const auto v = platform::environment::normalized(raw);
  if (!v || v->empty()) return {automatic, std::nullopt};
  if (is_one_of(*v, {"low", "min", "ram", "memoria"}))
    return {MemoryHint::MemoryUsage, std::nullopt};
  if (is_one_of(*v, {"perf", "performance", "velocidad"}))
    return {MemoryHint::Performance, std::nullopt};
  return {automatic,
          fmt::format("mirvane-hal: MIRVANE_WGPU_MEM=«{}» no reconocido; autodetecto", *v)};
}

std::optional<std::uint64_t> simulation_period(std::optional<std::string_view> raw) {
  auto v = platform::environment::normalized(raw);
  if (!v) return std::nullopt;
  std::string_view s = *v;
  // One leading plus is dropped, so "+5" is 5. A lone "+" is then empty, and "++5" fails in the
  // digit loop.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. With n =
    // 1844674407370955161, d = 5 gives a limit equal to n and yields exactly UINT64_MAX; d = 6
    // lowers the limit by one and is rejected.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;  // overflow
    n = n * 10 + d;
  }
  // Zero in any spelling, such as "000", means no simulation, so a returned period is at least 1.
  if (n == 0) return std::nullopt;
  return n;
}

std::optional<PresentMode> requested_present_mode(std::optional<std::string_view> raw) {
  const auto v = platform::environment::normalized(raw);
  if (!v) return std::nullopt;
  if (is_one_of(*v, {"fifo", "vsync"})) return PresentMode::Fifo;
  if (is_one_of(*v, {"fifo_relaxed", "fiforelaxed"})) return PresentMode::FifoRelaxed;
  if (*v == "mailbox") return PresentMode::Mailbox;
  if (is_one_of(*v, {"immediate", "novsync"})) return PresentMode::Immediate;
  return std::nullopt;
}

namespace {
template <class T>
T apply_notice(const Decision<T>& d) {
  // The notice goes in as an argument, not as the format, because it can quote user text that
  // contains braces.
  if (d.notice) platform::aviso::write("{}", *d.notice);
  return d.value;
}
}  // namespace

bool validation_requested(std::optional<std::string_view> raw) {
  return platform::environment::present(raw) && platform::environment::enabled(raw);
}

PowerPreference power_preference_override() {
  // v owns the characters the view points at, so it must stay alive until the decision is made;
  // the notice is a string of its own.
  const auto v = platform::environment::variable("MIRVANE_WGPU_POWER");
  return apply_notice(decide_power(v ? std::optional<std::string_view>(*v) : std::nullopt));
}

std::optional<Backends> backend_override() {
  // A recognised backend writes its line as well, so repeated calls repeat it.
  const auto v = platform::environment::variable("MIRVANE_WGPU_BACKEND");
  return apply_notice(decide_backend(v ? std::optional<std::string_view>(*v) : std::nullopt));
}

MemoryHint resolver_memory_hint(DeviceType kind) {
  const auto v = platform::environment::variable("MIRVANE_WGPU_MEM");
  return apply_notice(decide_memory(v ? std::optional<std::string_view>(*v) : std::nullopt, kind));
}

std::string name(Backends b) {
  // Table order is output order, however the flags were combined: VULKAN with GL gives "VULKAN |
  // GL". A flag without an entry here is left out of the text.
  static constexpr std::pair<std::uint8_t, const char*> kNames[] = {
      {Backends::NOOP, "NOOP"},   {Backends::VULKAN, "VULKAN"},
      {Backends::METAL, "METAL"}, {Backends::DX12, "DX12"},
      {Backends::GL, "GL"},       {Backends::BROWSER_WEBGPU, "BROWSER_WEBGPU"}};
  std::string out;
  for (auto [flag, n] : kNames) {
    if (!b.contains(flag)) continue;
    if (!out.empty()) out += " | ";
    out += n;
  }
  return out.empty() ? std::string("(vacío)") : out;
}

const char* name(Backend b) {
  // There is no default label: a value that matches no case leaves the switch and gives "?".
  switch (b) {
    case Backend::Noop:
      return "Noop";
    case Backend::Vulkan:
      return "Vulkan";
    case Backend::Metal:
      return "Metal";
    case Backend::Dx12:
      return "Dx12";
    case Backend::Gl:
      return "Gl";
    case Backend::BrowserWebGpu:
      return "BrowserWebGpu";
  }
  return "?";
}

const char* name(DeviceType t) {
  switch (t) {
    case DeviceType::Other:
      return "Other";
    case DeviceType::IntegratedGpu:
      return "IntegratedGpu";
    case DeviceType::DiscreteGpu:
      return "DiscreteGpu";
    case DeviceType::VirtualGpu:
      return "VirtualGpu";
    case DeviceType::Cpu:
      return "Cpu";
  }
  return "?";
}

const char* name(PresentMode m) {
  switch (m) {
    case PresentMode::Immediate:
      return "Immediate";
    case PresentMode::Mailbox:
      return "Mailbox";
    case PresentMode::Fifo:
      return "Fifo";
    case PresentMode::FifoRelaxed:
      return "FifoRelaxed";
  }
  return "?";
}

}  // namespace mirvane::gpu
