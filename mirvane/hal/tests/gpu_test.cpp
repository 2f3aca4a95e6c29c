// Headless device tests on lavapipe: no display needed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mirvane/hal/hal.hpp"
#include "mirvane/hal/superficie.hpp"
#include "mirvane/hal/ventana.hpp"
#include "platform/aviso/aviso.hpp"

using namespace mirvane::hal;

namespace {

// The ASSERT_ macros return without a value and cannot be used in a function that returns a Hal,
// so the failure is recorded with ADD_FAILURE. The null window is what makes this a headless
// device.
Hal abrir() {
  auto hal = Hal::new_con_display(nullptr);
  if (!hal) ADD_FAILURE() << hal.error().debug();
  return std::move(hal).value();
}

// Returns a view, not a copy: the vector has to stay alive and unresized while the span is in use.
std::span<const std::byte> bytes(const std::vector<std::uint8_t>& v) {
  return std::as_bytes(std::span(v));
}

}  // namespace

// The 1D and 3D sizes are taken from the adapter as they are, while the 2D size is rounded down to
// a power of two.
TEST(Limites, TexturasDelAdaptador) {
  struct Caso {
    // `e2` is the 2D limit expected after rounding; the other three are the sizes the adapter
    // reports.
    std::uint32_t d1, d2, d3, e2;
  };
  // Rounding goes down, never to the nearest: 16000 becomes 8192 although 16384 is closer. Exact
  // powers such as 16384 stay put, 4097 drops to 4096, and 1 is the smallest case.
  const Caso casos[] = {{16000, 16000, 2048, 8192},
                        {16384, 16384, 4096, 16384},
                        {8192, 12000, 1024, 8192},
                        {1, 1, 1, 1},
                        {4096, 4097, 256, 4096}};
  for (const auto& c : casos) {
    InfoAdaptador a;
    a.max_texture_dimension_1d = c.d1;
    a.max_texture_dimension_2d = c.d2;
    a.max_texture_dimension_3d = c.d3;
    const Limites l = limites_para(a);
    EXPECT_EQ(l.max_texture_dimension_1d, c.d1);
    EXPECT_EQ(l.max_texture_dimension_2d, c.e2) << c.d2;
    EXPECT_EQ(l.max_texture_dimension_3d, c.d3);
    // The remaining limits do not follow the adapter's texture sizes and are the same in all five
    // cases. With a push constant size of 0, a pipeline that relies on push constants does not fit
    // these limits.
    EXPECT_EQ(l.max_bind_groups, 4u);
    EXPECT_EQ(l.max_uniform_buffer_binding_size, 65536u);
    EXPECT_EQ(l.max_non_sampler_bindings, 1'000'000u);
    EXPECT_EQ(l.max_push_constant_size, 0u);
  }
}

// The flags run parallel to the adapter list and say which entries may be chosen. The result is an
// index into that list, not a rank, or nullopt when no entry is allowed.
TEST(Adaptadores, RangoPorPreferencia) {
  auto info = [](DeviceType t) {
    InfoAdaptador a;
    a.tipo = t;
    return a;
  };
  using T = DeviceType;
  const std::vector<InfoAdaptador> tres = {info(T::Cpu), info(T::IntegratedGpu),
                                           info(T::DiscreteGpu)};
  const bool todos[] = {true, true, true};
  const bool sin_discreta[] = {true, true, false};
  const bool solo_cpu[] = {true, false, false};
  const bool ninguno[] = {false, false, false};
  // Index 2 is the discrete GPU; under LowPower the same list gives index 1, the integrated one.
  EXPECT_EQ(elegir_adaptador(tres, todos, PowerPreference::HighPerformance), 2u);
  EXPECT_EQ(elegir_adaptador(tres, todos, PowerPreference::LowPower), 1u);
  // With the discrete GPU ruled out, the integrated one is next and still goes ahead of the CPU at
  // index 0.
  EXPECT_EQ(elegir_adaptador(tres, sin_discreta, PowerPreference::HighPerformance), 1u);
  EXPECT_EQ(elegir_adaptador(tres, solo_cpu, PowerPreference::HighPerformance),
            0u);  // software stays eligible
  EXPECT_EQ(elegir_adaptador(tres, ninguno, PowerPreference::LowPower), std::nullopt);
  const std::vector<InfoAdaptador> dos_cpu = {info(T::Cpu), info(T::Cpu)};
  EXPECT_EQ(elegir_adaptador(dos_cpu, todos, PowerPreference::HighPerformance),
            0u);  // stable among equals
  const std::vector<InfoAdaptador> otros = {info(T::Other), info(T::VirtualGpu)};
  // An adapter of type Other ranks below a virtual GPU, so the later entry wins and list order
  // decides nothing here.
  EXPECT_EQ(elegir_adaptador(otros, todos, PowerPreference::LowPower), 1u);
}

// Expects lavapipe as the adapter and no overriding settings. Finding the PRIMARY set on the
// instance also shows that the first attempt succeeded, since a retry would have left the full set
// there.
TEST(Hal, AbreLavapipe) {
  Hal hal = abrir();
  ASSERT_TRUE(hal.device);
  EXPECT_EQ(hal.instance->backends(), Backends::primary());
  EXPECT_EQ(hal.adapter->info().tipo, DeviceType::Cpu);
  EXPECT_EQ(hal.adapter->info().backend, Backend::Vulkan);
  EXPECT_EQ(hal.device->etiqueta(), "mirvane-hal-device");
  EXPECT_EQ(hal.device->memory_hint(), MemoryHint::MemoryUsage);  // automatic on a CPU device
  const auto max2d = hal.device->limites().max_texture_dimension_2d;
  // Clearing the lowest set bit of a power of two leaves zero, as in 16384 & 16383. The next check
  // then ties the value to the adapter's own size, so that a smaller power of two would not pass.
  EXPECT_EQ(max2d & (max2d - 1), 0u);
  EXPECT_EQ(max2d, std::bit_floor(hal.adapter->info().max_texture_dimension_2d));
  EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL.load());
}

// The factory stands in for instance creation and records which backends were asked for, so both
// the number of attempts and their order can be checked.
TEST(Hal, ReintentaConTodosLosBackends) {
  std::vector<Backends> pedidos;
  auto fabrica = [&](Backends b, const Ventana* v) {
    pedidos.push_back(b);
    // No PRIMARY adapter on this make-believe machine; the rest is real.
    return b == Backends::primary() ? Instancia::vacia(b) : Instancia::crear(b, v);
  };
  auto hal = Hal::new_con_display(nullptr, VK_NULL_HANDLE, fabrica);
  ASSERT_TRUE(hal) << hal.error().debug();
  EXPECT_EQ(pedidos, (std::vector<Backends>{Backends::primary(), Backends::all()}));
  EXPECT_EQ(hal->instance->backends(), Backends::all());
  // The adapter has to come from the second instance: Vulkan handles belong to the instance that
  // produced them and cannot be mixed with another's.
  EXPECT_EQ(hal->adapter->instancia(), hal->instance);
}

// When the retry finds nothing either, the search ends with NoAdapter. The count of 2 pins this
// down: one call for PRIMARY, one for the full set, and no third.
TEST(Hal, SinAdaptadorEnNingunBackend) {
  int llamadas = 0;
  auto fabrica = [&](Backends b, const Ventana*) {
    ++llamadas;
    return Instancia::vacia(b);
  };
  auto hal = Hal::new_con_display(nullptr, VK_NULL_HANDLE, fabrica);
  ASSERT_FALSE(hal);
  EXPECT_EQ(hal.error(), HalError::no_adapter());
  EXPECT_EQ(hal.error().display(), "no GPU adapter available");
  EXPECT_EQ(llamadas, 2);
}

// `display` gives a sentence for people, while `debug` gives the variant name with its text in
// quotes. NoAdapter carries no text, so its debug form is the bare name.
TEST(Hal, TextosDeError) {
  EXPECT_EQ(HalError::no_adapter().debug(), "NoAdapter");
  EXPECT_EQ(HalError::request_device("x").display(), "request_device failed: x");
  EXPECT_EQ(HalError::request_device("x").debug(), "RequestDevice(\"x\")");
  EXPECT_EQ(HalError::create_surface("y").display(), "create_surface failed: y");
  EXPECT_EQ(HalError::create_surface("y").debug(), "CreateSurface(\"y\")");
}

TEST(Hal, DispositivoRechazaLimitesImposibles) {
  Hal hal = abrir();
  DescriptorDispositivo d{"mirvane-hal-device", limites_para(hal.adapter->info()),
                          MemoryHint::Performance};
  // One more than the adapter reports, the smallest value that has to be refused. The limit is
  // changed after `limites_para`, which would have rounded it to something the device accepts.
  d.limites.max_texture_dimension_2d = hal.adapter->info().max_texture_dimension_2d + 1;
  auto r = Dispositivo::crear(*hal.adapter, d);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("max_texture_dimension_2d"), std::string::npos) << r.error();
}

// The global flag speaks for the device opened last. Losing `viejo` prints a report but leaves the
// flag alone; losing `nuevo` prints a report and sets it. Code that polls the flag would otherwise
// rebuild a healthy device because an old one reported late.
TEST(Perdida, MarcaAntesDelAvisoYSoloDelDispositivoEnUso) {
  Hal viejo = abrir();
  Hal nuevo = abrir();  // the newer device is the one in use
  testing::internal::CaptureStderr();
  viejo.device->destroy();  // a late report from a device no longer in use
  EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL.load());
  nuevo.device->destroy();
  EXPECT_TRUE(DEVICE_PERDIDO_GLOBAL.load());
  nuevo.device->destroy();  // reported once per device
  const std::string err = testing::internal::GetCapturedStderr();
  // Three destroy calls, two lines: one from `viejo` and one from the first call on `nuevo`.
  EXPECT_EQ(err,
            "mirvane-hal: DEVICE PERDIDO (Destroyed): Device was destroyed.\n"
            "mirvane-hal: DEVICE PERDIDO (Destroyed): Device was destroyed.\n");
  Hal otro = abrir();  // a new device starts not lost
  EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL.load());
}

// `comprobar` turns a Vulkan result into go or stop and takes the name of the call for its report.
// VK_ERROR_DEVICE_LOST returns false and marks the device as lost; VK_SUBOPTIMAL_KHR is a success
// code and passes in silence.
TEST(Perdida, CodigoDeVulkanInformaLaPerdida) {
  Hal hal = abrir();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(hal.device->comprobar(VK_ERROR_DEVICE_LOST, "vkQueueSubmit"));
  EXPECT_TRUE(hal.device->comprobar(VK_SUBOPTIMAL_KHR, "vkQueuePresentKHR"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "mirvane-hal: DEVICE PERDIDO (Unknown): vkQueueSubmit devolvió VK_ERROR_DEVICE_LOST\n");
  EXPECT_TRUE(hal.device->perdido());
  EXPECT_TRUE(DEVICE_PERDIDO_GLOBAL.load());
  // Work on a lost device is dropped, never submitted.
  auto enc = hal.device->crear_codificador("mirvane-test");
  std::vector<BufferComandos> v;
  v.push_back(enc.finish());
  hal.queue->submit(std::move(v));
  // Nothing is asserted after this: the check is that submitting to a lost device and then polling
  // both return.
  hal.device->poll(true);
}

// With no scope open, an error goes to stderr and the program carries on. An open scope keeps the
// first validation error and swallows later ones, so "segundo" shows up in neither the scope nor
// the output.
TEST(Errores, NoCapturadosSonAvisos) {
  Hal hal = abrir();
  testing::internal::CaptureStderr();
  hal.device->reportar_error(TipoError::Validation, "algo inválido");
  hal.device->push_error_scope();
  hal.device->reportar_error(TipoError::Validation, "primero");
  hal.device->reportar_error(TipoError::Validation, "segundo");
  hal.device->reportar_error(TipoError::OutOfMemory,
                             "sin memoria");  // scopes capture validation only
  const auto capturado = hal.device->pop_error_scope();
  // The single scope was popped on the line before, so this pop meets an empty stack and gives
  // nullopt, not an error.
  EXPECT_EQ(hal.device->pop_error_scope(), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "mirvane-hal: error Validation no capturado (no fatal, ignorado): algo inválido\n"
            "mirvane-hal: error OutOfMemory no capturado (no fatal, ignorado): sin memoria\n");
  EXPECT_EQ(capturado, "primero");
}

// Follows a real validation message through the same two routes as the test above, the scope and
// stderr. Without the Khronos layer there would be no message, hence the skip.
TEST(Errores, CapaDeValidacionLlegaAlManejador) {
  Hal hal = abrir();
  if (!hal.instance->con_validacion()) GTEST_SKIP() << "sin VK_LAYER_KHRONOS_validation";
  DescriptorTextura d{"mirvane-test", 4, 4, VK_FORMAT_R8G8B8A8_UNORM, uso::COPY_DST};
  auto tex = hal.device->crear_textura(d);
  auto enc = hal.device->crear_codificador("mirvane-test");
  // A clear naming a layout clears cannot use: invalid usage the driver ignores.
  const VkClearColorValue c{};
  const VkImageSubresourceRange r{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  hal.device->push_error_scope();
  // Colour clears accept the general, transfer-destination or shared-present layouts, not a
  // shader-read one. The layer complains while the command is being recorded, so the encoder is
  // never finished or submitted and the scope can be popped straight away.
  vkCmdClearColorImage(enc.vk(), tex->vk(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, &c, 1, &r);
  const auto e = hal.device->pop_error_scope();
  ASSERT_TRUE(e.has_value());
  EXPECT_NE(e->find("imageLayout"), std::string::npos) << *e;
  testing::internal::CaptureStderr();
  // The same call with no scope open, so the message has to reach stderr.
  vkCmdClearColorImage(enc.vk(), tex->vk(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, &c, 1, &r);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "mirvane-hal: error Validation no capturado (no fatal, ignorado): "),
            std::string::npos);
}

// `write_buffer` queues the data, and the next submit carries it out ahead of its own commands.
// The buffer is mapped so that the test can look at its memory before and after.
TEST(Cola, EscriturasAntesDelSiguienteSubmit) {
  Hal hal = abrir();
  auto buffer =
      hal.device->crear_buffer("mirvane-test", 16, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
  ASSERT_TRUE(buffer->mapeado());
  std::memset(buffer->mapeado(), 0, 16);
  const std::vector<std::uint8_t> datos = {1, 2, 3, 4};
  hal.queue->write_buffer(*buffer, 4, bytes(datos));
  EXPECT_EQ(static_cast<const std::uint8_t*>(buffer->mapeado())[4], 0);  // not yet
  // An empty submit is enough to flush the queued write. The wait is needed before reading the
  // memory, because submitting does not mean the GPU has finished.
  const auto n = hal.queue->submit({});
  hal.device->esperar_submission(n);
  const auto* p = static_cast<const std::uint8_t*>(buffer->mapeado());
  EXPECT_EQ((std::vector<std::uint8_t>(p + 4, p + 8)), datos);
  // Byte 0 lies before the offset of 4 and must keep its zero.
  EXPECT_EQ(p[0], 0);

  testing::internal::CaptureStderr();
  // Offset 14 plus 4 bytes ends at 18 in a buffer of 16. The write is reported on stderr.
  hal.queue->write_buffer(*buffer, 14, bytes(datos));  // past the end
  EXPECT_NE(testing::internal::GetCapturedStderr().find("write_buffer"), std::string::npos);
}

// Order on the queue is decided by the submit, not by when commands were recorded. The copy is
// recorded first, yet reads the texels written later, because the queued write runs before the
// submitted encoder.
TEST(Cola, TexturaEscritaLaVeElCodificadorGrabadoAntes) {
  Hal hal = abrir();
  DescriptorTextura d{"mirvane-test", 4, 2, VK_FORMAT_R8G8B8A8_UNORM,
                      uso::COPY_SRC | uso::COPY_DST};
  auto tex = hal.device->crear_textura(d);
  auto lectura = hal.device->crear_buffer("mirvane-lectura", 4 * 2 * 4, 0, true);
  auto enc = hal.device->crear_codificador("mirvane-test");
  enc.copiar_a_buffer(tex, lectura);  // recorded before the write...
  std::vector<std::uint8_t> texels(4 * 2 * 4);
  // The largest value is 31 * 3 = 93, so the bytes do not wrap and all differ; a swapped row or
  // texel would show in the comparison.
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(i * 3);
  // 16 is the length of a row in bytes: 4 texels of 4 bytes, for 2 rows, which makes up the 32
  // bytes of data.
  hal.queue->write_texture(*tex, bytes(texels), 16, 4, 2);  // ...but the write runs first
  std::vector<BufferComandos> v;
  v.push_back(enc.finish());
  hal.device->esperar_submission(hal.queue->submit(std::move(v)));
  const auto* p = static_cast<const std::uint8_t*>(lectura->mapeado());
  EXPECT_EQ(std::vector<std::uint8_t>(p, p + texels.size()), texels);
}

// A caller may drop its handles as soon as the commands are recorded. The encoder, and then the
// submission, keep the resources alive until the GPU is done, since destroying an image still in
// use is invalid in Vulkan.
TEST(Codificador, RetieneLoGrabadoHastaSuFence) {
  Hal hal = abrir();
  DescriptorTextura d{"mirvane-test", 8, 8, VK_FORMAT_R8G8B8A8_UNORM,
                      uso::COPY_SRC | uso::COPY_DST | uso::TEXTURE_BINDING};
  auto tex = hal.device->crear_textura(d);
  auto vista = hal.device->crear_vista(tex);
  auto lectura = hal.device->crear_buffer("mirvane-lectura", 8 * 8 * 4, 0, true);
  // A weak pointer sees whether the texture still exists without keeping it alive itself.
  std::weak_ptr<Textura> testigo = tex;
  auto enc = hal.device->crear_codificador("mirvane-test");
  enc.limpiar(vista, {1.0f, 0.0f, 0.0f, 1.0f});
  enc.copiar_a_buffer(tex, lectura);
  // From here on the test owns neither the texture nor the view; what was recorded in `enc` has to
  // hold them.
  tex.reset();
  vista.reset();
  std::vector<BufferComandos> v;
  v.push_back(enc.finish());
  const auto n = hal.queue->submit(std::move(v));
  EXPECT_FALSE(testigo.expired());  // the submission holds it
  hal.device->esperar_submission(n);
  // The texture is expected to be gone once the wait and this poll have both returned, not before.
  hal.device->poll(false);
  EXPECT_TRUE(testigo.expired());
  const auto* p = static_cast<const std::uint8_t*>(lectura->mapeado());
  // In a UNORM format 1.0 is stored as 255 and 0.0 as 0, so the red clear reads back as 255, 0, 0,
  // 255.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[3], 255);
}

// Failure comes back as a value that the caller can act on. The sizes lie just outside the valid
// range at both ends, `max2d + 1` and 0, and the message carries the texture's label.
TEST(Intermedia, ComprobadaDevuelveElError) {
  Hal hal = abrir();
  const auto max2d = hal.device->limites().max_texture_dimension_2d;
  auto ok = create_intermediate_checked(*hal.device, 64, 32);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ((*ok)->formato(), VK_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ((*ok)->textura()->descriptor().etiqueta, "mirvane-intermediate");
  EXPECT_EQ((*ok)->ancho(), 64u);
  auto grande = create_intermediate_checked(*hal.device, max2d + 1, 4);
  ASSERT_FALSE(grande);
  EXPECT_NE(grande.error().find("mirvane-intermediate"), std::string::npos);
  auto cero = create_intermediate_checked(*hal.device, 0, 4);
  EXPECT_FALSE(cero);
}

namespace {
// A window the platform cannot give a surface (no display, say).
class VentanaSinSuperficie final : public Ventana {
 public:
  std::pair<std::uint32_t, std::uint32_t> tamano_fisico() const override { return {0, 0}; }
  bool oculta() const override { return false; }
  // The text of this error has to come out unchanged inside the CreateSurface error that the next
  // test expects.
  platform::Result<VkSurfaceKHR, std::string> crear_superficie(VkInstance) const override {
    return platform::Err(std::string("sin display"));
  }
};
}  // namespace

// The surface error takes the same form by both routes: making a surface on an open Hal, and
// rebuilding the whole stack for a window.
TEST(SinVentana, CrearSuperficieFallaConCreateSurface) {
  std::shared_ptr<Ventana> v = std::make_shared<VentanaSinSuperficie>();
  Hal hal = abrir();
  auto s = WinitSurface::create(hal, v);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), HalError::create_surface("sin display"));
  auto r = Hal::recreate_for_window(v);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), HalError::create_surface("sin display"));
}

// Two things are wrong at once, no adapter and a window that cannot give a surface, and the
// missing adapter is what gets reported. Rebuilding makes the same two attempts as opening for the
// first time.
TEST(SinVentana, ReconstruirSinAdaptadorEsNoAdapter) {
  std::shared_ptr<Ventana> v = std::make_shared<VentanaSinSuperficie>();
  int llamadas = 0;
  auto fabrica = [&](Backends b, const Ventana*) {
    ++llamadas;
    return Instancia::vacia(b);
  };
  auto r = Hal::recreate_for_window(v, fabrica);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), HalError::no_adapter());
  EXPECT_EQ(llamadas, 2);  // PRIMARY, then every backend
}
