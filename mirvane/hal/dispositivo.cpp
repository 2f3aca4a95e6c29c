/*
 * Wraps one Vulkan device and its single queue: creation, resources, command recording and
 * submission. Uploads and first layout transitions go into a shared pending command buffer, while
 * callers record their own through an encoder whose finish gives a buffer for submit. submit sends
 * the pending commands first, then the caller's, and files them with a fence in en_vuelo. recoger
 * later retires finished submissions from the oldest on, freeing their command buffers and letting
 * go of the resources they retained. Textures and buffers that could not be created come back as
 * objects with null handles, not as null pointers.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "mirvane/hal/gpu.hpp"
#include "mirvane/hal/gpu_p.hpp"

namespace mirvane::hal {

using detail::Nucleo;

namespace {

// Incremented before use, so the first device gets 1, and devices created at the same time on
// several threads still get different numbers.
std::atomic<std::uint64_t> g_generaciones{0};

// The buffer comes back already recording, so the caller has to end it before submitting. Null
// means the allocation failed.
VkCommandBuffer asignar_cb(Nucleo& n) {
  VkCommandBufferAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  info.commandPool = n.pool;
  info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  info.commandBufferCount = 1;
  VkCommandBuffer cb = VK_NULL_HANDLE;
  if (!n.comprobar(vkAllocateCommandBuffers(n.device, &info, &cb), "vkAllocateCommandBuffers"))
    return VK_NULL_HANDLE;
  VkCommandBufferBeginInfo b{};
  b.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  b.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(cb, &b);
  return cb;
}

// Makes earlier writes on the queue visible to all later work, so no state has to be tracked per
// resource. The source mask names only writes, since earlier reads need ordering but no cache
// flush.
void barrera_total(VkCommandBuffer cb) {
  VkMemoryBarrier m{};
  m.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  m.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  m.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                       0, 1, &m, 0, nullptr, 0, nullptr);
}

// Covers mip 0 and layer 0 of the colour aspect, which is the whole image for textures from
// crear_textura. Passing UNDEFINED as de lets the driver discard the old content.
void transicion(VkCommandBuffer cb, VkImage img, VkImageLayout de, VkImageLayout a) {
  VkImageMemoryBarrier b{};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  b.oldLayout = de;
  b.newLayout = a;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = img;
  b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                       0, 0, nullptr, 0, nullptr, 1, &b);
}

// Unknown bits are ignored. A mask without a known bit gives 0, which crear_textura rejects.
VkImageUsageFlags usos_vk(std::uint32_t u) {
  VkImageUsageFlags f = 0;
  if (u & uso::COPY_SRC) f |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (u & uso::COPY_DST) f |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (u & uso::TEXTURE_BINDING) f |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (u & uso::STORAGE_BINDING) f |= VK_IMAGE_USAGE_STORAGE_BIT;
  if (u & uso::RENDER_ATTACHMENT) f |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  return f;
}

// Formats not listed count as 4 bytes, so a new format of another size needs its own case here for
// the row sizes in write_texture to come out right.
std::uint32_t bytes_por_texel(VkFormat f) {
  switch (f) {
    case VK_FORMAT_R16G16B16A16_SFLOAT:
      return 8;
    case VK_FORMAT_R8_UNORM:
      return 1;
    default:
      return 4;
  }
}

}  // namespace

const char* nombre(TipoError t) {
  switch (t) {
    case TipoError::Validation:
      return "Validation";
    case TipoError::OutOfMemory:
      return "OutOfMemory";
    case TipoError::Internal:
      return "Internal";
  }
  return "?";
}

// ---- device -----------------------------------------------------------------

struct Submission {
  std::uint64_t numero;
  VkFence fence;
  std::vector<VkCommandBuffer> buffers;
  // Owners without a type, because they only need to stay alive; they are released when recoger
  // pops the submission.
  std::vector<std::shared_ptr<const void>> retenidos;
  std::vector<std::shared_ptr<Buffer>> staging;  // back to the pool when done
};

// Staging buffers kept for reuse: a full-window upload every frame would
// otherwise allocate (and fault in) megabytes per frame.
constexpr std::size_t kStagingLibres = 4;

// Holds the submission bookkeeping. Nothing in it takes a lock, so calls that touch it must not
// run at the same time.
struct Dispositivo::Estado {
  std::shared_ptr<Nucleo> n;
  // Queue writes recorded since the last submit; they run before its buffers.
  VkCommandBuffer pendiente = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<const void>> retenidos_pendiente;
  // The pending commands read from these, so they may not be reused until the fence of their
  // submission has signalled.
  std::vector<std::shared_ptr<Buffer>> staging_pendiente;
  std::vector<std::shared_ptr<Buffer>> staging_libres;
  std::deque<Submission> en_vuelo;
  std::vector<VkFence> fences_libres;
  // Starts at 1, so 0 is free to mean no submission and counts as finished from the start.
  std::uint64_t siguiente = 1;
  std::uint64_t terminadas = 0;  // every submission up to this number has finished

  // Opens the buffer on first use after a submit. The result is null if the allocation fails, so
  // callers test it.
  VkCommandBuffer pendiente_abierto() {
    if (pendiente == VK_NULL_HANDLE) pendiente = asignar_cb(*n);
    return pendiente;
  }

  // Retires submissions oldest first and stops at the first unfinished one. With 5, 6 and 7 in
  // flight, recoger(false, 6) blocks on 5 and 6 but only polls 7. With false and 0 it does not
  // block at all.
  void recoger(bool esperar_todo, std::uint64_t hasta) {
    while (!en_vuelo.empty()) {
      auto& s = en_vuelo.front();
      const bool debe = esperar_todo || s.numero <= hasta;
      VkResult r = debe ? vkWaitForFences(n->device, 1, &s.fence, VK_TRUE, UINT64_MAX)
                        : vkGetFenceStatus(n->device, s.fence);
      if (r == VK_NOT_READY || r == VK_TIMEOUT) break;
      if (r != VK_SUCCESS)
        n->comprobar(r, "vkWaitForFences");  // a lost device never signals: drop it anyway
      if (!s.buffers.empty())
        vkFreeCommandBuffers(n->device, n->pool, static_cast<std::uint32_t>(s.buffers.size()),
                             s.buffers.data());
      // Reset before it goes back to the free list, because vkQueueSubmit requires an unsignalled
      // fence.
      vkResetFences(n->device, 1, &s.fence);
      fences_libres.push_back(s.fence);
      // Once four buffers are free, further ones are let go when the submission is popped.
      for (auto& b : s.staging)
        if (staging_libres.size() < kStagingLibres) staging_libres.push_back(std::move(b));
      terminadas = s.numero;
      en_vuelo.pop_front();
    }
    // With nothing in flight, the numbers handed out so far are all done: if siguiente is 8,
    // terminadas becomes 7.
    if (en_vuelo.empty()) terminadas = siguiente - 1;
  }
};

Dispositivo::Dispositivo(std::unique_ptr<Estado> e) : e_(std::move(e)) {}

// The GPU has to be idle before anything is freed. Commands still pending were not submitted, so
// their buffer is freed first and then the resources it names. The command pool and VkDevice are
// left alone here, as other objects may still share the core.
Dispositivo::~Dispositivo() {
  if (!e_ || !e_->n) return;
  vkDeviceWaitIdle(e_->n->device);
  e_->recoger(true, 0);
  if (e_->pendiente != VK_NULL_HANDLE)
    vkFreeCommandBuffers(e_->n->device, e_->n->pool, 1, &e_->pendiente);
  e_->retenidos_pendiente.clear();
  e_->staging_pendiente.clear();
  e_->staging_libres.clear();
  for (VkFence f : e_->fences_libres) vkDestroyFence(e_->n->device, f, nullptr);
}

platform::Result<std::shared_ptr<Dispositivo>, std::string> Dispositivo::crear(
    const Adaptador& adaptador, const DescriptorDispositivo& desc) {
  // familia is an optional that is dereferenced further down, so this test has to stay in front.
  if (!adaptador.familia())
    return platform::Err(std::string("el adaptador no tiene cola de gráficos y cómputo"));
  const auto& info = adaptador.info();
  // Limits the adapter cannot honour refuse the device, as the abstraction does.
  struct Tope {
    const char* nombre;
    std::uint32_t pedido;
    std::uint32_t permitido;
  };
  const Tope topes[] = {
      {"max_texture_dimension_1d", desc.limites.max_texture_dimension_1d,
       info.max_texture_dimension_1d},
      {"max_texture_dimension_2d", desc.limites.max_texture_dimension_2d,
       info.max_texture_dimension_2d},
      {"max_texture_dimension_3d", desc.limites.max_texture_dimension_3d,
       info.max_texture_dimension_3d},
  };
  // Asking for 16384 where 8192 is allowed refuses the device; an equal value passes.
  for (const auto& t : topes)
    if (t.pedido > t.permitido)
      return platform::Err(fmt::format("Limit '{}' value {} is better than allowed {}", t.nombre,
                                       t.pedido, t.permitido));

  const float prioridad = 1.0f;
  VkDeviceQueueCreateInfo q{};
  q.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  q.queueFamilyIndex = *adaptador.familia();
  q.queueCount = 1;
  q.pQueuePriorities = &prioridad;

  std::uint32_t ne = 0;
  vkEnumerateDeviceExtensionProperties(adaptador.vk(), nullptr, &ne, nullptr);
  std::vector<VkExtensionProperties> disponibles(ne);
  vkEnumerateDeviceExtensionProperties(adaptador.vk(), nullptr, &ne, disponibles.data());
  std::vector<const char*> ext;
  // The swap-chain extension is requested only where it is offered, so an adapter without it can
  // still get a device.
  for (const auto& e : disponibles)
    if (std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0)
      ext.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);

  // Dynamic rendering and synchronization2 when the device has them (core in
  // Vulkan 1.3), so passes need no render-pass objects.
  VkPhysicalDeviceVulkan13Features v13{};
  v13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
  VkPhysicalDeviceFeatures2 f2{};
  f2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
  VkPhysicalDeviceProperties props;
  vkGetPhysicalDeviceProperties(adaptador.vk(), &props);
  // The 1.3 feature struct may be chained only for a device that reports 1.3. On older ones v13
  // stays zeroed and is not passed on.
  const bool v13_ok = props.apiVersion >= VK_API_VERSION_1_3;
  if (v13_ok) {
    f2.pNext = &v13;
    vkGetPhysicalDeviceFeatures2(adaptador.vk(), &f2);
  }
  // A second struct carries just the two features wanted; handing back the queried one would
  // switch on every 1.3 feature the device offers.
  VkPhysicalDeviceVulkan13Features v13_pedidas{};
  v13_pedidas.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
  v13_pedidas.dynamicRendering = v13.dynamicRendering;
  v13_pedidas.synchronization2 = v13.synchronization2;

  VkDeviceCreateInfo info_d{};
  info_d.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  info_d.pNext = v13_ok ? &v13_pedidas : nullptr;
  info_d.queueCreateInfoCount = 1;
  info_d.pQueueCreateInfos = &q;
  info_d.enabledExtensionCount = static_cast<std::uint32_t>(ext.size());
  info_d.ppEnabledExtensionNames = ext.data();
  VkDevice device = VK_NULL_HANDLE;
  const VkResult r = vkCreateDevice(adaptador.vk(), &info_d, nullptr, &device);
  if (r != VK_SUCCESS)
    return platform::Err(fmt::format("vkCreateDevice: {}", detail::nombre_resultado(r)));

  auto n = std::make_shared<Nucleo>();
  n->instancia = adaptador.instancia();
  n->fisico = adaptador.vk();
  n->device = device;
  n->familia = *adaptador.familia();
  vkGetDeviceQueue(device, n->familia, 0, &n->cola);
  vkGetPhysicalDeviceMemoryProperties(adaptador.vk(), &n->memoria);
  // The requested limits are stored, not the adapter's possibly larger ones, and later size checks
  // measure against them.
  n->limites = desc.limites;
  n->hint = desc.memoria;
  n->etiqueta = desc.etiqueta;
  n->generacion = ++g_generaciones;
  VkCommandPoolCreateInfo p{};
  p.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  p.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  p.queueFamilyIndex = n->familia;
  if (vkCreateCommandPool(device, &p, nullptr, &n->pool) != VK_SUCCESS)
    return platform::Err(std::string("vkCreateCommandPool falló"));
  // Has to happen before n is moved into Estado below. The instance's record is changed under the
  // instance's own mutex.
  if (n->instancia) {
    std::lock_guard lock(n->instancia->interno_->mutex);
    n->instancia->interno_->dispositivo = n;
  }
  auto e = std::make_unique<Estado>();
  e->n = std::move(n);
  return std::shared_ptr<Dispositivo>(new Dispositivo(std::move(e)));
}

VkDevice Dispositivo::vk() const { return e_->n->device; }
VkPhysicalDevice Dispositivo::fisico() const { return e_->n->fisico; }
VkQueue Dispositivo::cola_vk() const { return e_->n->cola; }
std::uint32_t Dispositivo::familia() const { return e_->n->familia; }
const Limites& Dispositivo::limites() const { return e_->n->limites; }
MemoryHint Dispositivo::memory_hint() const { return e_->n->hint; }
const std::string& Dispositivo::etiqueta() const { return e_->n->etiqueta; }
std::uint64_t Dispositivo::generacion() const { return e_->n->generacion; }
std::shared_ptr<Nucleo> Dispositivo::nucleo() const { return e_->n; }

void Dispositivo::set_device_lost_callback(ManejadorPerdida m) {
  std::lock_guard lock(e_->n->mutex);
  e_->n->on_lost = std::move(m);
}
void Dispositivo::on_uncaptured_error(ManejadorError m) {
  std::lock_guard lock(e_->n->mutex);
  e_->n->on_error = std::move(m);
}
// Scopes nest like a stack, so each push needs one matching pop, as in configure_checked.
void Dispositivo::push_error_scope() {
  std::lock_guard lock(e_->n->mutex);
  e_->n->alcances.emplace_back();
}
// Takes the innermost scope off the stack. With no scope open the answer is nullopt, which a
// caller cannot tell from no error.
std::optional<std::string> Dispositivo::pop_error_scope() {
  std::lock_guard lock(e_->n->mutex);
  if (e_->n->alcances.empty()) return std::nullopt;
  auto r = std::move(e_->n->alcances.back());
  e_->n->alcances.pop_back();
  return r;
}
void Dispositivo::reportar_error(TipoError tipo, std::string texto) {
  e_->n->reportar_error(tipo, std::move(texto));
}
bool Dispositivo::comprobar(VkResult r, std::string_view operacion) {
  return e_->n->comprobar(r, operacion);
}
bool Dispositivo::perdido() const { return e_->n->perdido.load(); }
// Reports the loss and frees nothing itself; the handles are left to the destructors.
void Dispositivo::destroy() { e_->n->reportar_perdida("Destroyed", "Device was destroyed."); }

// The result is not a null pointer even on failure: the texture then simply has no image. A bad
// size or an empty usage reports a validation error, while a device already lost returns without
// one.
std::shared_ptr<Textura> Dispositivo::crear_textura(const DescriptorTextura& desc) {
  auto t = std::make_shared<Textura>(e_->n, desc);
  auto& n = *e_->n;
  const std::uint32_t maximo = n.limites.max_texture_dimension_2d;
  if (desc.ancho == 0 || desc.alto == 0 || desc.ancho > maximo || desc.alto > maximo) {
    n.reportar_error(TipoError::Validation,
                     fmt::format("textura «{}»: tamaño {}x{} fuera de 1..{}", desc.etiqueta,
                                 desc.ancho, desc.alto, maximo));
    return t;
  }
  if (n.perdido) return t;
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = desc.formato;
  info.extent = {desc.ancho, desc.alto, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = usos_vk(desc.usos);
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (info.usage == 0) {
    n.reportar_error(TipoError::Validation, fmt::format("textura «{}»: sin usos", desc.etiqueta));
    return t;
  }
  VkImage img = VK_NULL_HANDLE;
  if (!n.comprobar(vkCreateImage(n.device, &info, nullptr, &img), "vkCreateImage")) return t;
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(n.device, img, &req);
  VkDeviceMemory mem = n.asignar(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, desc.etiqueta);
  // t does not own the image until the assignments below, so it has to be destroyed by hand here.
  if (mem == VK_NULL_HANDLE) {
    vkDestroyImage(n.device, img, nullptr);
    return t;
  }
  vkBindImageMemory(n.device, img, mem, 0);
  t->imagen_ = img;
  t->memoria_ = mem;
  // Into the general layout, once, before anything else touches it.
  if (VkCommandBuffer cb = e_->pendiente_abierto()) {
    transicion(cb, img, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL);
    e_->retenidos_pendiente.push_back(t);  // recorded commands keep what they touch
  }
  return t;
}

// An invalid texture or a failed call still gives a view object, with a null view handle. The
// pointer itself must not be null.
std::shared_ptr<VistaTextura> Dispositivo::crear_vista(const std::shared_ptr<Textura>& textura) {
  VkImageView vista = VK_NULL_HANDLE;
  if (textura->valida()) {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = textura->vk();
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = textura->formato();
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (!comprobar(vkCreateImageView(vk(), &info, nullptr, &vista), "vkCreateImageView"))
      vista = VK_NULL_HANDLE;
  }
  // The texture is passed as owner so that it outlives the view. The layout is GENERAL because
  // crear_textura moves its images there.
  auto v =
      std::make_shared<VistaTextura>(e_->n, textura, textura->vk(), vista, textura->formato(),
                                     textura->ancho(), textura->alto(), VK_IMAGE_LAYOUT_GENERAL);
  v->textura_ = textura;
  return v;
}

std::shared_ptr<Buffer> Dispositivo::crear_buffer(std::string_view etiqueta, std::uint64_t tamano,
                                                  VkBufferUsageFlags usos, bool mapeable) {
  auto b = std::make_shared<Buffer>(e_->n, std::string(etiqueta), tamano);
  auto& n = *e_->n;
  if (tamano == 0 || tamano > n.limites.max_buffer_size) {
    n.reportar_error(TipoError::Validation,
                     fmt::format("buffer «{}»: tamaño {} fuera de 1..{}", etiqueta, tamano,
                                 n.limites.max_buffer_size));
    return b;
  }
  if (n.perdido) return b;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = tamano;
  // Both transfer bits are added whatever the caller asked for, so the buffer can serve as source
  // or target of the copy commands.
  info.usage = usos | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  VkBuffer buf = VK_NULL_HANDLE;
  if (!n.comprobar(vkCreateBuffer(n.device, &info, nullptr, &buf), "vkCreateBuffer")) return b;
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(n.device, buf, &req);
  // Mappable memory is host coherent, so a memcpy into it needs no explicit flush.
  const VkMemoryPropertyFlags props =
      mapeable ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
               : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  VkDeviceMemory mem = n.asignar(req, props, etiqueta);
  if (mem == VK_NULL_HANDLE) {
    vkDestroyBuffer(n.device, buf, nullptr);
    return b;
  }
  vkBindBufferMemory(n.device, buf, mem, 0);
  b->buffer_ = buf;
  b->memoria_ = mem;
  // The mapping lasts as long as the buffer. If it fails, the buffer handle stays and only
  // mapeado_ is null, which is what the upload code tests.
  if (mapeable &&
      !n.comprobar(vkMapMemory(n.device, mem, 0, VK_WHOLE_SIZE, 0, &b->mapeado_), "vkMapMemory"))
    b->mapeado_ = nullptr;
  return b;
}

// On a lost device the encoder gets a null command buffer. Its recording methods then do no more
// than retain resources, and finish gives a buffer that submit skips.
CodificadorComandos Dispositivo::crear_codificador(std::string_view /*etiqueta*/) {
  return CodificadorComandos(e_->n, perdido() ? VK_NULL_HANDLE : asignar_cb(*e_->n));
}

void Dispositivo::poll(bool esperar) { e_->recoger(esperar, 0); }

// Blocks up to numero and only polls anything newer. Numbers already retired return without a
// driver call.
void Dispositivo::esperar_submission(std::uint64_t numero) {
  if (numero <= e_->terminadas) return;
  e_->recoger(false, numero);
}

std::shared_ptr<Buffer> Dispositivo::staging(std::uint64_t tamano) {
  auto& libres = e_->staging_libres;
  // The smallest free buffer that fits, if it is not wastefully large.
  auto mejor = libres.end();
  // Best fit between the requested size and twice that. For 1000 bytes with 1200, 1500 and 4096
  // free, 1200 is taken; with only 4096 free, a new buffer is made.
  for (auto it = libres.begin(); it != libres.end(); ++it)
    if ((*it)->tamano() >= tamano && (*it)->tamano() <= 2 * tamano &&
        (mejor == libres.end() || (*it)->tamano() < (*mejor)->tamano()))
      mejor = it;
  std::shared_ptr<Buffer> b;
  if (mejor != libres.end()) {
    b = std::move(*mejor);
    libres.erase(mejor);
  } else {
    b = crear_buffer("mirvane-staging", tamano, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
  }
  // Registered at once, so the next submit carries it along and recoger can return it to the pool,
  // even if the caller ends up recording no copy.
  if (b->mapeado()) e_->staging_pendiente.push_back(b);
  return b;
}

void Dispositivo::write_buffer(Buffer& destino, std::uint64_t desplazamiento,
                               std::span<const std::byte> datos) {
  if (datos.empty() || !destino.valido() || perdido()) return;
  // In a 256-byte buffer, 100 bytes at offset 200 would end at 300 and are refused as a whole.
  if (desplazamiento + datos.size() > destino.tamano()) {
    reportar_error(TipoError::Validation,
                   fmt::format("write_buffer: {} bytes en {} exceden el buffer de {}", datos.size(),
                               desplazamiento, destino.tamano()));
    return;
  }
  auto staging = this->staging(datos.size());
  if (!staging->mapeado()) return;
  // The data is copied now, so the caller may free its span on return although the GPU copy runs
  // only with the next submit.
  std::memcpy(staging->mapeado(), datos.data(), datos.size());
  VkCommandBuffer cb = e_->pendiente_abierto();
  if (cb == VK_NULL_HANDLE) return;
  VkBufferCopy region{0, desplazamiento, datos.size()};
  vkCmdCopyBuffer(cb, staging->vk(), destino.vk(), 1, &region);
  // shared_from_this needs a destination owned by a shared_ptr, as crear_buffer returns it. The
  // staging buffer is kept alive separately, by staging_pendiente.
  e_->retenidos_pendiente.push_back(destino.shared_from_this());
}

void Dispositivo::write_texture(Textura& destino, std::span<const std::byte> datos,
                                std::uint32_t bytes_por_fila, std::uint32_t ancho,
                                std::uint32_t alto) {
  if (!destino.valida() || perdido() || ancho == 0 || alto == 0) return;
  const std::uint32_t bpt = bytes_por_texel(destino.formato());
  // The last row needs only its texels, not the full stride. For 100x3 at 4 bytes per texel and
  // 512 bytes per row that is 512 * 2 + 400 = 1424 bytes.
  const std::uint64_t necesario =
      std::uint64_t{bytes_por_fila} * (alto - 1) + std::uint64_t{ancho} * bpt;
  // The remainder test is there because Vulkan takes the stride in texels: 512 bytes become a
  // bufferRowLength of 128, while 510 could not be expressed.
  if (ancho > destino.ancho() || alto > destino.alto() || bytes_por_fila < ancho * bpt ||
      datos.size() < necesario || bytes_por_fila % bpt != 0) {
    reportar_error(
        TipoError::Validation,
        fmt::format("write_texture: {}x{} con {} bytes por fila y {} bytes no caben en {}x{}",
                    ancho, alto, bytes_por_fila, datos.size(), destino.ancho(), destino.alto()));
    return;
  }
  auto staging = this->staging(necesario);
  if (!staging->mapeado()) return;
  std::memcpy(staging->mapeado(), datos.data(), static_cast<std::size_t>(necesario));
  VkCommandBuffer cb = e_->pendiente_abierto();
  if (cb == VK_NULL_HANDLE) return;
  // Earlier commands, such as the first layout transition or another upload to this texture, have
  // to finish before the copy.
  barrera_total(cb);
  VkBufferImageCopy region{};
  region.bufferRowLength = bytes_por_fila / bpt;
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {ancho, alto, 1};
  vkCmdCopyBufferToImage(cb, staging->vk(), destino.vk(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
  e_->retenidos_pendiente.push_back(destino.shared_from_this());
}

std::uint64_t Dispositivo::submit(std::vector<BufferComandos> buffers, const Sincronia& sincronia) {
  auto& e = *e_;
  auto& n = *e.n;
  // Retiring first, without blocking, frees finished fences and staging buffers for reuse.
  e.recoger(false, 0);
  Submission s;
  s.numero = e.siguiente++;
  // Pending uploads go ahead of the caller's buffers so that those see the new data. The barrier
  // at their end also covers the command buffers that follow on the queue.
  if (e.pendiente != VK_NULL_HANDLE) {
    barrera_total(e.pendiente);
    vkEndCommandBuffer(e.pendiente);
    s.buffers.push_back(e.pendiente);
    e.pendiente = VK_NULL_HANDLE;
    for (auto& r : e.retenidos_pendiente) s.retenidos.push_back(std::move(r));
    e.retenidos_pendiente.clear();
    s.staging = std::move(e.staging_pendiente);
    e.staging_pendiente.clear();
  }
  // Taking the handle away keeps ~BufferComandos from freeing a buffer the GPU may be using;
  // recoger frees it later. Buffers without a handle are skipped.
  for (auto& b : buffers) {
    if (b.cb_ == VK_NULL_HANDLE) continue;
    s.buffers.push_back(b.cb_);
    b.cb_ = VK_NULL_HANDLE;
    for (auto& r : b.retenidos_) s.retenidos.push_back(std::move(r));
    b.retenidos_.clear();
  }
  // Nothing is queued on a lost device. The number is counted as finished at once, since no fence
  // will ever signal for it.
  if (n.perdido) {
    if (!s.buffers.empty())
      vkFreeCommandBuffers(n.device, n.pool, static_cast<std::uint32_t>(s.buffers.size()),
                           s.buffers.data());
    e.terminadas = std::max(e.terminadas, s.numero);
    return s.numero;
  }
  if (e.fences_libres.empty()) {
    VkFenceCreateInfo fi{};
    fi.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence f = VK_NULL_HANDLE;
    vkCreateFence(n.device, &fi, nullptr, &f);
    e.fences_libres.push_back(f);
  }
  s.fence = e.fences_libres.back();
  e.fences_libres.pop_back();
  VkSubmitInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  // The count may be 0. The submit still happens then, so the fence and the semaphores are served.
  si.commandBufferCount = static_cast<std::uint32_t>(s.buffers.size());
  si.pCommandBuffers = s.buffers.data();
  if (sincronia.esperar != VK_NULL_HANDLE) {
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &sincronia.esperar;
    si.pWaitDstStageMask = &sincronia.etapa;
  }
  if (sincronia.senalar != VK_NULL_HANDLE) {
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &sincronia.senalar;
  }
  // After a refused submit the command buffers are freed, the fence goes back for reuse and the
  // number counts as finished. The retained resources are dropped with s on return.
  if (!n.comprobar(vkQueueSubmit(n.cola, 1, &si, s.fence), "vkQueueSubmit")) {
    vkDeviceWaitIdle(n.device);
    if (!s.buffers.empty())
      vkFreeCommandBuffers(n.device, n.pool, static_cast<std::uint32_t>(s.buffers.size()),
                           s.buffers.data());
    e.fences_libres.push_back(s.fence);
    e.terminadas = std::max(e.terminadas, s.numero);
    return s.numero;
  }
  // s has been moved from after this, so the number is read back from the stored entry.
  e.en_vuelo.push_back(std::move(s));
  return e.en_vuelo.back().numero;
}

std::uint64_t Dispositivo::submit(std::vector<BufferComandos> buffers) {
  return submit(std::move(buffers), Sincronia{});
}

std::uint64_t Cola::submit(std::vector<BufferComandos> buffers) {
  return dispositivo_->submit(std::move(buffers));
}

// ---- resources ----------------------------------------------------------------

Textura::Textura(std::shared_ptr<Nucleo> n, DescriptorTextura desc)
    : nucleo_(std::move(n)), desc_(std::move(desc)) {}
// The image goes before the memory it is bound to.
Textura::~Textura() {
  if (imagen_ != VK_NULL_HANDLE) vkDestroyImage(nucleo_->device, imagen_, nullptr);
  if (memoria_ != VK_NULL_HANDLE) vkFreeMemory(nucleo_->device, memoria_, nullptr);
}

VistaTextura::VistaTextura(std::shared_ptr<Nucleo> n, std::shared_ptr<const void> dueno,
                           VkImage imagen, VkImageView vista, VkFormat formato, std::uint32_t ancho,
                           std::uint32_t alto, VkImageLayout layout)
    : nucleo_(std::move(n)),
      dueno_(std::move(dueno)),
      imagen_(imagen),
      vista_(vista),
      formato_(formato),
      ancho_(ancho),
      alto_(alto),
      layout_(layout) {}
// Only the view handle is destroyed. The image belongs to dueno_, which is released after this
// body.
VistaTextura::~VistaTextura() {
  if (vista_ != VK_NULL_HANDLE) vkDestroyImageView(nucleo_->device, vista_, nullptr);
}

Buffer::Buffer(std::shared_ptr<Nucleo> n, std::string etiqueta, std::uint64_t tamano)
    : nucleo_(std::move(n)), etiqueta_(std::move(etiqueta)), tamano_(tamano) {}
// Freeing the memory also ends its mapping, so a mapped buffer needs no unmap call.
Buffer::~Buffer() {
  if (buffer_ != VK_NULL_HANDLE) vkDestroyBuffer(nucleo_->device, buffer_, nullptr);
  if (memoria_ != VK_NULL_HANDLE) vkFreeMemory(nucleo_->device, memoria_, nullptr);
}

// ---- commands -------------------------------------------------------------------

BufferComandos::BufferComandos(BufferComandos&& o) noexcept
    : nucleo_(std::move(o.nucleo_)),
      cb_(std::exchange(o.cb_, VK_NULL_HANDLE)),
      retenidos_(std::move(o.retenidos_)) {}
// Frees the command buffer held so far, then rebuilds the object in place from o. Without the self
// test, destroying first would also wipe the source.
BufferComandos& BufferComandos::operator=(BufferComandos&& o) noexcept {
  if (this != &o) {
    this->~BufferComandos();
    new (this) BufferComandos(std::move(o));
  }
  return *this;
}
// Frees only a buffer that was not submitted, since submit sets cb_ to null.
BufferComandos::~BufferComandos() {
  if (cb_ != VK_NULL_HANDLE && nucleo_)
    vkFreeCommandBuffers(nucleo_->device, nucleo_->pool, 1, &cb_);
}

CodificadorComandos::CodificadorComandos(std::shared_ptr<Nucleo> n, VkCommandBuffer cb)
    : nucleo_(std::move(n)), cb_(cb) {}
CodificadorComandos::CodificadorComandos(CodificadorComandos&& o) noexcept
    : nucleo_(std::move(o.nucleo_)),
      cb_(std::exchange(o.cb_, VK_NULL_HANDLE)),
      retenidos_(std::move(o.retenidos_)) {}
CodificadorComandos& CodificadorComandos::operator=(CodificadorComandos&& o) noexcept {
  if (this != &o) {
    this->~CodificadorComandos();
    new (this) CodificadorComandos(std::move(o));
  }
  return *this;
}
// An encoder dropped without finish still has a recording buffer, which is ended and freed here.
// finish takes cb_ away, so nothing is left to do after it.
CodificadorComandos::~CodificadorComandos() {
  if (cb_ != VK_NULL_HANDLE && nucleo_) {
    vkEndCommandBuffer(cb_);
    vkFreeCommandBuffers(nucleo_->device, nucleo_->pool, 1, &cb_);
  }
}

// The reference travels from the encoder through finish into the Submission, so the resource lives
// until the GPU is done with it.
void CodificadorComandos::retener(std::shared_ptr<const void> recurso) {
  retenidos_.push_back(std::move(recurso));
}

void CodificadorComandos::barrera() {
  if (cb_ != VK_NULL_HANDLE) barrera_total(cb_);
}

void CodificadorComandos::blit(const std::shared_ptr<VistaTextura>& origen,
                               const std::shared_ptr<VistaTextura>& destino) {
  retener(origen);
  retener(destino);
  if (cb_ == VK_NULL_HANDLE || origen->imagen() == VK_NULL_HANDLE ||
      destino->imagen() == VK_NULL_HANDLE)
    return;
  barrera_total(cb_);
  // A target in PRESENT_SRC layout is taken as a swap-chain image: it goes to TRANSFER_DST for the
  // blit and back afterwards. Other targets stay in their own layout.
  const bool a_presentar = destino->layout() == VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  const VkImageLayout layout_destino =
      a_presentar ? VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL : destino->layout();
  // A swap-chain image's earlier content is not kept: it is overwritten whole.
  if (a_presentar) transicion(cb_, destino->imagen(), VK_IMAGE_LAYOUT_UNDEFINED, layout_destino);
  VkImageBlit region{};
  region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.srcOffsets[1] = {static_cast<std::int32_t>(origen->ancho()),
                          static_cast<std::int32_t>(origen->alto()), 1};
  region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.dstOffsets[1] = {static_cast<std::int32_t>(destino->ancho()),
                          static_cast<std::int32_t>(destino->alto()), 1};
  // With equal sizes nearest copies texel for texel; 1280x720 onto 1920x1080 is stretched with the
  // linear filter. The first offsets stay zero, so both images are covered whole.
  const bool misma_escala =
      origen->ancho() == destino->ancho() && origen->alto() == destino->alto();
  vkCmdBlitImage(cb_, origen->imagen(), origen->layout(), destino->imagen(), layout_destino, 1,
                 &region, misma_escala ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
  // vkQueuePresentKHR needs the image back in this layout.
  if (a_presentar)
    transicion(cb_, destino->imagen(), layout_destino, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  barrera_total(cb_);
}

// The clear names the GENERAL layout, so it is meant for views from crear_vista, whose images are
// kept in it.
void CodificadorComandos::limpiar(const std::shared_ptr<VistaTextura>& vista,
                                  std::array<float, 4> color) {
  retener(vista);
  if (cb_ == VK_NULL_HANDLE || vista->imagen() == VK_NULL_HANDLE) return;
  barrera_total(cb_);
  VkClearColorValue c{};
  std::copy(color.begin(), color.end(), c.float32);
  VkImageSubresourceRange rango{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdClearColorImage(cb_, vista->imagen(), VK_IMAGE_LAYOUT_GENERAL, &c, 1, &rango);
  barrera_total(cb_);
}

void CodificadorComandos::copiar_a_buffer(const std::shared_ptr<Textura>& origen,
                                          const std::shared_ptr<Buffer>& destino) {
  retener(origen);
  retener(destino);
  if (cb_ == VK_NULL_HANDLE || !origen->valida() || !destino->valido()) return;
  barrera_total(cb_);
  // bufferRowLength stays 0, which Vulkan reads as tightly packed rows: a 100x3 texture at 4 bytes
  // per texel needs a destination of at least 1200 bytes.
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {origen->ancho(), origen->alto(), 1};
  vkCmdCopyImageToBuffer(cb_, origen->vk(), VK_IMAGE_LAYOUT_GENERAL, destino->vk(), 1, &region);
  barrera_total(cb_);
}

// Afterwards the encoder has no command buffer, so further recording does nothing and a second
// finish returns a buffer without a handle.
BufferComandos CodificadorComandos::finish() {
  BufferComandos b;
  b.nucleo_ = nucleo_;
  if (cb_ != VK_NULL_HANDLE) {
    vkEndCommandBuffer(cb_);
    b.cb_ = std::exchange(cb_, VK_NULL_HANDLE);
  }
  b.retenidos_ = std::move(retenidos_);
  retenidos_.clear();
  return b;
}

}  // namespace mirvane::hal
