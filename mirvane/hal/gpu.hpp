// A thin layer over Vulkan with the few services the window surfaces, the
// renderer and the compositors need beyond the C API: backend sets and
// adapter ranking, device-loss and uncaptured-error reports, validation error
// scopes, queue writes that take effect before the next submit, and command
// encoders that keep what they recorded alive until their submission is done.
//
// Everything runs on the UI thread except the two device handlers, which may
// be called from a driver thread.
#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvane/hal/tipos.hpp"
#include "platform/result/result.hpp"

namespace mirvane::hal {

class Ventana;
class Adaptador;
namespace detail {
struct Nucleo;
struct EstadoInstancia;
}  // namespace detail

// ---- instance and adapters ------------------------------------------------

// A GPU instance over a set of backends. Only Vulkan is real here: without
// VULKAN in the set the instance exists but finds no adapter.
class Instancia : public std::enable_shared_from_this<Instancia> {
 public:
  // `ventana` is the display-handle source; on X11 the display comes from the
  // window's own connection, so it is not needed to create the instance.
  static std::shared_ptr<Instancia> crear(Backends backends, const Ventana* ventana);
  // An instance over `backends` that finds no adapter (platforms without them).
  static std::shared_ptr<Instancia> vacia(Backends backends);
  ~Instancia();
  Instancia(const Instancia&) = delete;
  Instancia& operator=(const Instancia&) = delete;

  Backends backends() const;
  VkInstance vk() const;  // VK_NULL_HANDLE when the set holds no real backend
  bool con_validacion() const;
  std::vector<Adaptador> adaptadores() const;

  struct Interno;

 private:
  explicit Instancia(std::unique_ptr<Interno> interno);
  std::unique_ptr<Interno> interno_;
  friend struct detail::Nucleo;
  friend class Dispositivo;
};

// Makes instances; start-up takes one so that tests can stand in for the
// platform (no adapter on PRIMARY, say) without special hardware.
using FabricaInstancias = std::function<std::shared_ptr<Instancia>(Backends, const Ventana*)>;
FabricaInstancias fabrica_real();

struct InfoAdaptador {
  std::string nombre;
  Backend backend = Backend::Vulkan;
  DeviceType tipo = DeviceType::Other;
  std::uint32_t max_texture_dimension_1d = 0;
  std::uint32_t max_texture_dimension_2d = 0;
  std::uint32_t max_texture_dimension_3d = 0;
};

class Adaptador {
 public:
  Adaptador(std::shared_ptr<Instancia> instancia, VkPhysicalDevice fisico, InfoAdaptador info,
            std::optional<std::uint32_t> familia);
  const InfoAdaptador& info() const { return info_; }
  VkPhysicalDevice vk() const { return fisico_; }
  const std::shared_ptr<Instancia>& instancia() const { return instancia_; }
  // The queue family used for graphics, compute, transfer and present.
  std::optional<std::uint32_t> familia() const { return familia_; }
  bool puede_presentar(VkSurfaceKHR superficie) const;

 private:
  std::shared_ptr<Instancia> instancia_;
  VkPhysicalDevice fisico_ = VK_NULL_HANDLE;
  InfoAdaptador info_;
  std::optional<std::uint32_t> familia_;
};

// Preference order of device types (lower is better). CPU devices stay
// eligible so that a software rasteriser still gives a window.
int rango(DeviceType tipo, PowerPreference power);
// Index of the best candidate among those `aptos`; stable among equals.
std::optional<std::size_t> elegir_adaptador(std::span<const InfoAdaptador> candidatos,
                                            std::span<const bool> aptos, PowerPreference power);
// The instance's best adapter for `power`, able to present to `compatible`
// when one is given. `forzar_fallback` keeps only CPU adapters.
std::optional<Adaptador> pedir_adaptador(const Instancia& instancia, PowerPreference power,
                                         bool forzar_fallback, VkSurfaceKHR compatible);

// ---- device ---------------------------------------------------------------

// The limits a device is asked for (WebGPU's defaults where nothing else is said).
struct Limites {
  std::uint32_t max_texture_dimension_1d = 8192;
  std::uint32_t max_texture_dimension_2d = 8192;
  std::uint32_t max_texture_dimension_3d = 2048;
  std::uint32_t max_texture_array_layers = 256;
  std::uint32_t max_bind_groups = 4;
  std::uint32_t max_bindings_per_bind_group = 1000;
  std::uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
  std::uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 4;
  std::uint32_t max_sampled_textures_per_shader_stage = 16;
  std::uint32_t max_samplers_per_shader_stage = 16;
  std::uint32_t max_storage_buffers_per_shader_stage = 8;
  std::uint32_t max_storage_textures_per_shader_stage = 4;
  std::uint32_t max_uniform_buffers_per_shader_stage = 12;
  std::uint32_t max_uniform_buffer_binding_size = 64u << 10;
  std::uint32_t max_storage_buffer_binding_size = 128u << 20;
  std::uint32_t min_uniform_buffer_offset_alignment = 256;
  std::uint32_t min_storage_buffer_offset_alignment = 256;
  std::uint32_t max_vertex_buffers = 8;
  std::uint64_t max_buffer_size = 256u << 20;
  std::uint32_t max_vertex_attributes = 16;
  std::uint32_t max_vertex_buffer_array_stride = 2048;
  std::uint32_t max_inter_stage_shader_components = 60;
  std::uint32_t max_color_attachments = 8;
  std::uint32_t max_color_attachment_bytes_per_sample = 32;
  std::uint32_t max_compute_workgroup_storage_size = 16384;
  std::uint32_t max_compute_invocations_per_workgroup = 256;
  std::uint32_t max_compute_workgroup_size_x = 256;
  std::uint32_t max_compute_workgroup_size_y = 256;
  std::uint32_t max_compute_workgroup_size_z = 64;
  std::uint32_t max_compute_workgroups_per_dimension = 65535;
  // Beyond WebGPU: all zero except the non-sampler bindings.
  std::uint32_t max_push_constant_size = 0;
  std::uint32_t max_non_sampler_bindings = 1'000'000;
  friend bool operator==(const Limites&, const Limites&) = default;
};

enum class TipoError { Validation, OutOfMemory, Internal };
const char* nombre(TipoError t);

struct DescriptorDispositivo {
  std::string etiqueta;
  Limites limites;
  MemoryHint memoria = MemoryHint::Performance;
};

// Texture usages (the abstraction's names); each maps onto Vulkan usages.
namespace uso {
inline constexpr std::uint32_t COPY_SRC = 1u << 0;
inline constexpr std::uint32_t COPY_DST = 1u << 1;
inline constexpr std::uint32_t TEXTURE_BINDING = 1u << 2;
inline constexpr std::uint32_t STORAGE_BINDING = 1u << 3;
inline constexpr std::uint32_t RENDER_ATTACHMENT = 1u << 4;
}  // namespace uso

struct DescriptorTextura {
  std::string etiqueta;
  std::uint32_t ancho = 1;
  std::uint32_t alto = 1;
  VkFormat formato = VK_FORMAT_R8G8B8A8_UNORM;
  std::uint32_t usos = 0;
};

class Textura;
class VistaTextura;
class Buffer;
class CodificadorComandos;
class BufferComandos;

class Dispositivo {
 public:
  // Opens a device on the adapter; the error is the failure's description.
  static platform::Result<std::shared_ptr<Dispositivo>, std::string> crear(
      const Adaptador& adaptador, const DescriptorDispositivo& desc);
  ~Dispositivo();  // waits for the GPU, then releases what submissions kept alive
  Dispositivo(const Dispositivo&) = delete;
  Dispositivo& operator=(const Dispositivo&) = delete;

  VkDevice vk() const;
  VkPhysicalDevice fisico() const;
  VkQueue cola_vk() const;
  std::uint32_t familia() const;
  const Limites& limites() const;
  MemoryHint memory_hint() const;
  const std::string& etiqueta() const;
  // Process-wide creation number: a later device has a larger one.
  std::uint64_t generacion() const;

  // Called once when the device is lost: reason ("Unknown" or "Destroyed") and message.
  using ManejadorPerdida = std::function<void(std::string_view razon, std::string_view mensaje)>;
  // Called for every error no scope captured: the error's short name and text.
  using ManejadorError = std::function<void(TipoError tipo, std::string_view texto)>;
  void set_device_lost_callback(ManejadorPerdida m);
  void on_uncaptured_error(ManejadorError m);

  // Validation error scopes: errors raised while a scope is open are captured
  // by the innermost one (its first error is kept) instead of reaching the
  // uncaptured-error handler. Out-of-memory and internal errors pass through.
  void push_error_scope();
  std::optional<std::string> pop_error_scope();
  void reportar_error(TipoError tipo, std::string texto);

  // True for success codes; a device-loss code reports the loss, an
  // out-of-memory code an uncaptured error.
  bool comprobar(VkResult r, std::string_view operacion);
  bool perdido() const;
  // Marks the device lost as the abstraction's explicit destroy does
  // (reason "Destroyed"); the Vulkan objects live until the last handle goes.
  void destroy();

  std::shared_ptr<Textura> crear_textura(const DescriptorTextura& desc);
  std::shared_ptr<VistaTextura> crear_vista(const std::shared_ptr<Textura>& textura);
  std::shared_ptr<Buffer> crear_buffer(std::string_view etiqueta, std::uint64_t tamano,
                                       VkBufferUsageFlags usos, bool mapeable);
  CodificadorComandos crear_codificador(std::string_view etiqueta);

  // Releases what finished submissions kept alive; with `esperar`, waits for all.
  void poll(bool esperar);
  // Waits until submission `n` (as returned by submit) has finished.
  void esperar_submission(std::uint64_t n);

  // Queue operations (the queue handle forwards here).
  void write_buffer(Buffer& destino, std::uint64_t desplazamiento,
                    std::span<const std::byte> datos);
  void write_texture(Textura& destino, std::span<const std::byte> datos,
                     std::uint32_t bytes_por_fila, std::uint32_t ancho, std::uint32_t alto);
  struct Sincronia {
    VkSemaphore esperar = VK_NULL_HANDLE;
    VkPipelineStageFlags etapa = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    VkSemaphore senalar = VK_NULL_HANDLE;
  };
  // Submits pending queue writes first, then the buffers; returns the
  // submission's number. Nothing is submitted on a lost device.
  std::uint64_t submit(std::vector<BufferComandos> buffers, const Sincronia& sincronia);
  std::uint64_t submit(std::vector<BufferComandos> buffers);

  std::shared_ptr<detail::Nucleo> nucleo() const;

 private:
  std::shared_ptr<Buffer> staging(std::uint64_t tamano);
  struct Estado;
  explicit Dispositivo(std::unique_ptr<Estado> e);
  std::unique_ptr<Estado> e_;
};

// The device's queue. A shared handle: copies share the device.
class Cola {
 public:
  explicit Cola(std::shared_ptr<Dispositivo> d) : dispositivo_(std::move(d)) {}
  void write_buffer(Buffer& destino, std::uint64_t desplazamiento,
                    std::span<const std::byte> datos) {
    dispositivo_->write_buffer(destino, desplazamiento, datos);
  }
  void write_texture(Textura& destino, std::span<const std::byte> datos,
                     std::uint32_t bytes_por_fila, std::uint32_t ancho, std::uint32_t alto) {
    dispositivo_->write_texture(destino, datos, bytes_por_fila, ancho, alto);
  }
  std::uint64_t submit(std::vector<BufferComandos> buffers);
  VkQueue vk() const { return dispositivo_->cola_vk(); }
  const std::shared_ptr<Dispositivo>& dispositivo() const { return dispositivo_; }

 private:
  std::shared_ptr<Dispositivo> dispositivo_;
};

// ---- resources --------------------------------------------------------------

// A 2D, single-mip, single-sample texture. Kept in the general layout for its
// whole life so that any command may use it without layout bookkeeping.
// An invalid texture (creation failed, the error was reported) has no image.
class Textura : public std::enable_shared_from_this<Textura> {
 public:
  Textura(std::shared_ptr<detail::Nucleo> n, DescriptorTextura desc);
  ~Textura();
  Textura(const Textura&) = delete;
  Textura& operator=(const Textura&) = delete;
  bool valida() const { return imagen_ != VK_NULL_HANDLE; }
  VkImage vk() const { return imagen_; }
  const DescriptorTextura& descriptor() const { return desc_; }
  std::uint32_t ancho() const { return desc_.ancho; }
  std::uint32_t alto() const { return desc_.alto; }
  VkFormat formato() const { return desc_.formato; }

 private:
  friend class Dispositivo;
  std::shared_ptr<detail::Nucleo> nucleo_;
  DescriptorTextura desc_;
  VkImage imagen_ = VK_NULL_HANDLE;
  VkDeviceMemory memoria_ = VK_NULL_HANDLE;
};

// A view of a whole image: of a texture, or of a swap-chain image. It keeps
// its owner alive.
class VistaTextura {
 public:
  friend class Dispositivo;
  VistaTextura(std::shared_ptr<detail::Nucleo> n, std::shared_ptr<const void> dueno, VkImage imagen,
               VkImageView vista, VkFormat formato, std::uint32_t ancho, std::uint32_t alto,
               VkImageLayout layout);
  ~VistaTextura();
  VistaTextura(const VistaTextura&) = delete;
  VistaTextura& operator=(const VistaTextura&) = delete;
  VkImageView vk() const { return vista_; }
  VkImage imagen() const { return imagen_; }
  VkFormat formato() const { return formato_; }
  std::uint32_t ancho() const { return ancho_; }
  std::uint32_t alto() const { return alto_; }
  // The layout the image rests in between commands.
  VkImageLayout layout() const { return layout_; }
  const std::shared_ptr<const void>& dueno() const { return dueno_; }
  // The texture viewed, or null for a swap-chain image.
  const std::shared_ptr<Textura>& textura() const { return textura_; }

 private:
  std::shared_ptr<detail::Nucleo> nucleo_;
  std::shared_ptr<const void> dueno_;
  std::shared_ptr<Textura> textura_;
  VkImage imagen_;
  VkImageView vista_;
  VkFormat formato_;
  std::uint32_t ancho_;
  std::uint32_t alto_;
  VkImageLayout layout_;
};

class Buffer : public std::enable_shared_from_this<Buffer> {
 public:
  Buffer(std::shared_ptr<detail::Nucleo> n, std::string etiqueta, std::uint64_t tamano);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  bool valido() const { return buffer_ != VK_NULL_HANDLE; }
  VkBuffer vk() const { return buffer_; }
  std::uint64_t tamano() const { return tamano_; }
  // Host pointer of a mappable buffer (persistently mapped), else null.
  void* mapeado() const { return mapeado_; }

 private:
  friend class Dispositivo;
  std::shared_ptr<detail::Nucleo> nucleo_;
  std::string etiqueta_;
  std::uint64_t tamano_;
  VkBuffer buffer_ = VK_NULL_HANDLE;
  VkDeviceMemory memoria_ = VK_NULL_HANDLE;
  void* mapeado_ = nullptr;
};

// ---- commands ---------------------------------------------------------------

// Finished commands, ready for submit.
class BufferComandos {
 public:
  BufferComandos() = default;
  BufferComandos(BufferComandos&&) noexcept;
  BufferComandos& operator=(BufferComandos&&) noexcept;
  ~BufferComandos();

 private:
  friend class CodificadorComandos;
  friend class Dispositivo;
  std::shared_ptr<detail::Nucleo> nucleo_;
  VkCommandBuffer cb_ = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<const void>> retenidos_;
};

// Records commands into one Vulkan command buffer. Raw commands may be
// recorded through vk(); whatever they use must be handed to retener().
class CodificadorComandos {
 public:
  CodificadorComandos(CodificadorComandos&&) noexcept;
  CodificadorComandos& operator=(CodificadorComandos&&) noexcept;
  ~CodificadorComandos();

  VkCommandBuffer vk() const { return cb_; }
  void retener(std::shared_ptr<const void> recurso);
  // Makes every earlier command's writes visible to every later command.
  void barrera();
  // Scaled, format-converting copy of a whole view onto a whole view. The
  // target may be a swap-chain image; it is left ready for presentation.
  void blit(const std::shared_ptr<VistaTextura>& origen,
            const std::shared_ptr<VistaTextura>& destino);
  void limpiar(const std::shared_ptr<VistaTextura>& vista, std::array<float, 4> color);
  // Copies a texture's texels, rows tightly packed, into a buffer.
  void copiar_a_buffer(const std::shared_ptr<Textura>& origen,
                       const std::shared_ptr<Buffer>& destino);
  BufferComandos finish();

 private:
  friend class Dispositivo;
  CodificadorComandos(std::shared_ptr<detail::Nucleo> n, VkCommandBuffer cb);
  std::shared_ptr<detail::Nucleo> nucleo_;
  VkCommandBuffer cb_ = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<const void>> retenidos_;
};

}  // namespace mirvane::hal
