// Private insides shared by the GPU layer's sources.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/hal/gpu.hpp"

namespace mirvane::hal {

struct Instancia::Interno {
  Backends backends;
  VkInstance instancia = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT mensajero = VK_NULL_HANDLE;
  bool validacion = false;
  // Debug messages are routed to the newest device opened on this instance.
  std::mutex mutex;
  std::weak_ptr<detail::Nucleo> dispositivo;
};

namespace detail {

struct Nucleo {
  std::shared_ptr<Instancia> instancia;
  VkPhysicalDevice fisico = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue cola = VK_NULL_HANDLE;
  std::uint32_t familia = 0;
  VkPhysicalDeviceMemoryProperties memoria{};
  VkCommandPool pool = VK_NULL_HANDLE;
  Limites limites;
  MemoryHint hint = MemoryHint::Performance;
  std::string etiqueta;
  std::uint64_t generacion = 0;
  std::atomic<bool> perdido{false};

  std::mutex mutex;  // handlers and scopes; never held while a handler runs
  Dispositivo::ManejadorPerdida on_lost;
  Dispositivo::ManejadorError on_error;
  std::vector<std::optional<std::string>> alcances;

  ~Nucleo();
  void reportar_error(TipoError tipo, std::string texto);
  void reportar_perdida(std::string_view razon, std::string mensaje);
  bool comprobar(VkResult r, std::string_view operacion);
  std::optional<std::uint32_t> tipo_memoria(std::uint32_t bits,
                                            VkMemoryPropertyFlags preferidas) const;
  // Allocates memory for `req`, reporting an out-of-memory error on failure.
  VkDeviceMemory asignar(const VkMemoryRequirements& req, VkMemoryPropertyFlags props,
                         std::string_view que);
};

// Name of a VkResult as the Vulkan headers spell it.
const char* nombre_resultado(VkResult r);

}  // namespace detail
}  // namespace mirvane::hal
