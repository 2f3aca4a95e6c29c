/*
 * Turns the text of environment variables into graphics settings: power preference, backend set,
 * memory hint, simulation period, present mode and validation. The decidir_ functions map raw text
 * to a Decision, a value plus an optional notice, and write nothing themselves. The override and
 * resolver functions read the variable, pass its text to the matching decidir_ function and hand
 * the result to aplicar, which writes the notice and returns the value. The nombre overloads give
 * printable text for the enums and for a backend set.
 */
#include "mirvane/hal/entorno.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <initializer_list>

#include "platform/aviso/aviso.hpp"
#include "platform/entorno/entorno.hpp"

namespace mirvane::hal {
namespace {

// Matches whole words exactly, so "vul" does not match "vulkan". Callers pass the normalized
// value, not the raw text.
bool es_una_de(std::string_view v, std::initializer_list<std::string_view> palabras) {
  for (auto p : palabras)
    if (v == p) return true;
  return false;
}

}  // namespace

Decision<PowerPreference> decidir_power(std::optional<std::string_view> crudo) {
  const auto v = platform::entorno::normalized(crudo);
  // No request gives the same preference as an unrecognised word, but silently; only the
  // unrecognised word carries a notice.
  if (!v || v->empty()) return {PowerPreference::HighPerformance, std::nullopt};
  if (es_una_de(*v, {"low", "ahorro", "integrada"}))
    return {PowerPreference::LowPower, std::nullopt};
  if (es_una_de(*v, {"high", "alto", "discreta"}))
    return {PowerPreference::HighPerformance, std::nullopt};
  return {
      PowerPreference::HighPerformance,
      fmt::format("mirvane-hal: MIRVANE_WGPU_POWER=«{}» no reconocido; uso HighPerformance", *v)};
}

Decision<std::optional<Backends>> decidir_backend(std::optional<std::string_view> crudo) {
  const auto v = platform::entorno::normalized(crudo);
  if (!v) return {std::nullopt, std::nullopt};
  std::optional<Backends> elegido;
  if (es_una_de(*v, {"gl", "egl", "gles", "opengl"}))
    elegido = Backends(Backends::GL);
  else if (es_una_de(*v, {"vk", "vulkan"}))
    elegido = Backends(Backends::VULKAN);
  else if (*v == "primary")
    elegido = Backends::primary();
  else if (*v == "all")
    elegido = Backends::all();
  // No word matched. The value stays nullopt, as when nothing is set, so the caller tells the two
  // cases apart only by the notice.
  if (!elegido) {
    // Quotes the value exactly as set: untrimmed, case unchanged.
    return {std::nullopt, fmt::format("mirvane-hal: backend «{}» (MIRVANE_WGPU_BACKEND) no "
                                      "reconocido; uso el default (PRIMARY)",
                                      *crudo)};
  }
  // Unlike power and memory, a recognised backend is announced too: "vk" gives "backend VULKAN
  // pedido por MIRVANE_WGPU_BACKEND".
  return {elegido,
          fmt::format("mirvane-hal: backend {} pedido por MIRVANE_WGPU_BACKEND", nombre(*elegido))};
}

Decision<MemoryHint> decidir_memoria(std::optional<std::string_view> crudo, DeviceType tipo) {
  // The adapter type only sets the fallback: a Cpu device leans towards low memory use, the others
  // towards speed. A recognised word overrides it, so "perf" on a Cpu device gives Performance.
  const MemoryHint automatico =
      tipo == DeviceType::Cpu ? MemoryHint::MemoryUsage : MemoryHint::Performance;
  const auto v = platform::entorno::normalized(crudo);
  if (!v || v->empty()) return {automatico, std::nullopt};
  if (es_una_de(*v, {"low", "min", "ram", "memoria"}))
    return {MemoryHint::MemoryUsage, std::nullopt};
  if (es_una_de(*v, {"perf", "performance", "velocidad"}))
    return {MemoryHint::Performance, std::nullopt};
  return {automatico,
          fmt::format("mirvane-hal: MIRVANE_WGPU_MEM=«{}» no reconocido; autodetecto", *v)};
}

// Accepts a positive decimal integer with at most one leading '+'. Everything else, including "+",
// "-5", "1.5" and "0", gives nullopt without a notice.
std::optional<std::uint64_t> periodo_simulacion(std::optional<std::string_view> crudo) {
  auto v = platform::entorno::normalized(crudo);
  if (!v) return std::nullopt;
  std::string_view s = *v;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap silently. With n =
    // 1844674407370955161, d = 5 passes and reaches UINT64_MAX exactly, while d = 6 lowers the
    // limit to 1844674407370955160 and is rejected.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;  // overflow
    n = n * 10 + d;
  }
  if (n == 0) return std::nullopt;
  return n;
}

// An unknown word gives nullopt just like an unset variable, with no notice, so
// choose_present_mode_con treats both as no request.
std::optional<PresentMode> modo_pedido(std::optional<std::string_view> crudo) {
  const auto v = platform::entorno::normalized(crudo);
  if (!v) return std::nullopt;
  if (es_una_de(*v, {"fifo", "vsync"})) return PresentMode::Fifo;
  if (es_una_de(*v, {"fifo_relaxed", "fiforelaxed"})) return PresentMode::FifoRelaxed;
  if (*v == "mailbox") return PresentMode::Mailbox;
  if (es_una_de(*v, {"immediate", "novsync"})) return PresentMode::Immediate;
  return std::nullopt;
}

namespace {
template <class T>
T aplicar(const Decision<T>& d) {
  // The notice goes in as an argument, not as the format string, because it quotes user text that
  // may contain braces.
  if (d.aviso) platform::aviso::write("{}", *d.aviso);
  return d.valor;
}
}  // namespace

bool validacion_pedida(std::optional<std::string_view> crudo) {
  return platform::entorno::present(crudo) && platform::entorno::enabled(crudo);
}

PowerPreference power_preference_override() {
  // v must outlive the call below, since decidir_power receives only a view of its text.
  const auto v = platform::entorno::variable("MIRVANE_WGPU_POWER");
  return aplicar(decidir_power(v ? std::optional<std::string_view>(*v) : std::nullopt));
}

std::optional<Backends> backend_override() {
  const auto v = platform::entorno::variable("MIRVANE_WGPU_BACKEND");
  return aplicar(decidir_backend(v ? std::optional<std::string_view>(*v) : std::nullopt));
}

MemoryHint resolver_memory_hint(DeviceType tipo) {
  const auto v = platform::entorno::variable("MIRVANE_WGPU_MEM");
  return aplicar(decidir_memoria(v ? std::optional<std::string_view>(*v) : std::nullopt, tipo));
}

// Joins the flags in table order, whatever order the set was built in: GL with VULKAN gives
// "VULKAN | GL". An empty set gives "(vacío)".
std::string nombre(Backends b) {
  static constexpr std::pair<std::uint8_t, const char*> kNombres[] = {
      {Backends::NOOP, "NOOP"},   {Backends::VULKAN, "VULKAN"},
      {Backends::METAL, "METAL"}, {Backends::DX12, "DX12"},
      {Backends::GL, "GL"},       {Backends::BROWSER_WEBGPU, "BROWSER_WEBGPU"}};
  std::string out;
  for (auto [flag, n] : kNombres) {
    if (!b.contiene(flag)) continue;
    if (!out.empty()) out += " | ";
    out += n;
  }
  return out.empty() ? std::string("(vacío)") : out;
}

const char* nombre(Backend b) {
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
  // Reached only by a value outside the enumerators listed. With no default case, compiler switch
  // warnings can point out a newly added one.
  return "?";
}

const char* nombre(DeviceType t) {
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

const char* nombre(PresentMode m) {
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

}  // namespace mirvane::hal
