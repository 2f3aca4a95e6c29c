// Private insides of the surfaces: the OS surface and swap chain, the frame
// cycle shared by window and raw-handle surfaces, and the acquire procedure
// with its repairs written over replaceable steps so it can be tested alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/hal/superficie.hpp"

namespace mirvane::hal::detail {

struct Nucleo;

// An OS presentation surface; destroyed with the last handle.
struct SuperficieOs {
  std::shared_ptr<Instancia> instancia;
  VkSurfaceKHR vk = VK_NULL_HANDLE;
  SuperficieOs(std::shared_ptr<Instancia> i, VkSurfaceKHR s) : instancia(std::move(i)), vk(s) {}
  ~SuperficieOs();
  SuperficieOs(const SuperficieOs&) = delete;
  SuperficieOs& operator=(const SuperficieOs&) = delete;
};

// One Vulkan swap chain. Frames keep it alive until their blit has run.
struct Cadena {
  std::shared_ptr<Nucleo> nucleo;
  std::shared_ptr<SuperficieOs> os;
  VkSwapchainKHR vk = VK_NULL_HANDLE;
  VkFormat formato = VK_FORMAT_UNDEFINED;
  VkExtent2D extent{};
  std::vector<VkImage> imagenes;
  std::vector<VkSemaphore> listo;  // one per image: blit done, ready to present
  ~Cadena();
};

struct Capacidades {
  VkSurfaceCapabilitiesKHR caps{};
  std::vector<VkFormat> formatos;
  std::vector<PresentMode> modos;
  std::vector<VkCompositeAlphaFlagBitsKHR> alphas;
};
Capacidades capacidades(VkPhysicalDevice fisico, VkSurfaceKHR s);

// Applies `config` to `os`: pre-checks what the driver would not report
// without validation layers, then builds the swap chain (replacing `cadena`).
// A zero window extent (minimised) leaves no swap chain and no error.
std::optional<std::string> configure_checked(Dispositivo& device,
                                             const std::shared_ptr<SuperficieOs>& os,
                                             const ConfiguracionSuperficie& config,
                                             std::shared_ptr<Cadena>& cadena);

// Status of one attempt at the surface's current texture.
enum class Estado {
  Exito,
  Suboptimo,
  Timeout,
  Ocluida,
  Outdated,
  Lost,
  Validacion,
  DispositivoPerdido
};
const char* nombre(Estado e);

struct PasosAdquirir {
  std::function<Estado()> obtener;
  std::function<std::optional<std::string>()> reconfigurar;  // error text or nothing
  std::function<std::optional<std::string>()> recrear;  // error text, or nothing when installed
  std::function<void(std::string)> avisar;
  const char* recreada = "WinitSurface RECREADA tras ";  // start of the recreation notice
};
struct ResultadoAdquirir {
  std::optional<SurfaceError> error;  // nothing: obtener holds a frame
  bool reparacion_fallida = false;    // the surface has no OS surface any more
};
ResultadoAdquirir adquirir_con_reparacion(const PasosAdquirir& pasos);

// What window and raw-handle surfaces share: configuration, swap chain,
// intermediate targets and the frame cycle.
class CuerpoSuperficie {
 public:
  using CrearOs = std::function<platform::Result<VkSurfaceKHR, std::string>(VkInstance)>;

  CuerpoSuperficie(const Hal& hal, std::shared_ptr<SuperficieOs> os, CrearOs crear_os,
                   std::function<bool()> oculta);
  ~CuerpoSuperficie();

  // First configuration: size (each at least 1), format (with the colour
  // report under `etiqueta`), present mode, alpha; then the targets.
  std::optional<std::string> iniciar(std::uint32_t w, std::uint32_t h, const char* etiqueta,
                                     bool alpha_por_preferencia);
  std::optional<std::string> configurar();
  // A new OS surface from the stored recipe, configured and installed; the
  // error text is already prefixed.
  std::optional<std::string> recrear(const char* prefijo_creacion);
  Estado obtener();
  platform::Result<Frame, SurfaceError> entregar();  // the frame obtener got
  void presentar(Frame frame, const Hal& hal, bool mostrar);
  void soltar();
  bool tiene_superficie() const { return os_ != nullptr; }
  bool reemplazar_intermedias(std::shared_ptr<VistaTextura> a, std::shared_ptr<VistaTextura> b);

  ConfiguracionSuperficie config;
  std::shared_ptr<Dispositivo> device;
  std::shared_ptr<Instancia> instance;
  std::shared_ptr<Adaptador> adapter;
  std::shared_ptr<VistaTextura> intermediate_view;
  std::shared_ptr<VistaTextura> intermediate_view_b;

 private:
  struct Slot {
    VkSemaphore adquirida = VK_NULL_HANDLE;
    std::uint64_t submission = 0;
    bool sin_presentar = false;
  };
  std::shared_ptr<SuperficieOs> os_;
  std::shared_ptr<Cadena> cadena_;
  CrearOs crear_os_;
  std::function<bool()> oculta_;
  Slot slots_[2];
  std::uint32_t siguiente_slot_ = 0;
  std::optional<Frame> obtenido_;
};

}  // namespace mirvane::hal::detail
