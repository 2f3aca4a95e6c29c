// Headless device tests on lavapipe: no display needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mirvane/gpu/hal.hpp"
#include "mirvane/gpu/surface.hpp"
#include "mirvane/gpu/window.hpp"
#include "platform/aviso/aviso.hpp"

using namespace mirvane::gpu;

namespace {

// Exercises the device layer without a window: choice of limits and adapter, opening and its
// retry, loss and error notices, queue writes, texture moves and the lifetime of recorded
// resources. Most tests open their own Hal here, with no display, and check real results by
// copying a texture into a mapped buffer, submitting, waiting for that submission and only then
// reading the memory. Notices are checked by capturing stderr around the calls that write them.
// The global loss mark is shared by all devices in the process and follows the newest one, so the
// order in which a test opens devices matters.
Hal open_hal() {
  auto hal = Hal::new_con_display(nullptr);
  if (!hal) ADD_FAILURE() << hal.error().debug();
  return std::move(hal).value();
}

// A view of the vector's own storage, not a copy: the vector must stay alive and keep its size
// while the span is in use.
std::span<const std::byte> bytes(const std::vector<std::uint8_t>& v) {
  return std::as_bytes(std::span(v));
}

}  // namespace

// Only the 2D limit is rounded, down to a power of two: 16000 and 12000 both give 8192, 4097 gives
// 4096, and 16384 stays. The 1D and 3D limits pass through as the adapter reports them.
TEST(Limits, TexturesOfTheAdapter) {
  struct Case {
    std::uint32_t d1, d2, d3, e2;
  };
  const Case cases[] = {{16000, 16000, 2048, 8192},
                        {16384, 16384, 4096, 16384},
                        {8192, 12000, 1024, 8192},
                        {1, 1, 1, 1},
                        {4096, 4097, 256, 4096}};
  for (const auto& c : cases) {
    AdapterInfo a;
    a.max_texture_dimension_1d = c.d1;
    a.max_texture_dimension_2d = c.d2;
    a.max_texture_dimension_3d = c.d3;
    const Limits l = limites_para(a);
    EXPECT_EQ(l.max_texture_dimension_1d, c.d1);
    EXPECT_EQ(l.max_texture_dimension_2d, c.e2) << c.d2;
    EXPECT_EQ(l.max_texture_dimension_3d, c.d3);
    // These four are the same for every case, whatever the adapter's texture sizes are.
    EXPECT_EQ(l.max_bind_groups, 4u);
    EXPECT_EQ(l.max_uniform_buffer_binding_size, 65536u);
    EXPECT_EQ(l.max_non_sampler_bindings, 1'000'000u);
    EXPECT_EQ(l.max_push_constant_size, 0u);
  }
}

// The flags run parallel to the adapter list and the result is an index into that list.
// Eligibility comes before rank, so a CPU adapter wins when it is the only one allowed.
TEST(Adapters, RankByPreference) {
  auto info = [](DeviceType t) {
    AdapterInfo a;
    a.kind = t;
    return a;
  };
  using T = DeviceType;
  const std::vector<AdapterInfo> three = {info(T::Cpu), info(T::IntegratedGpu),
                                          info(T::DiscreteGpu)};
  const bool all_[] = {true, true, true};
  const bool no_discrete[] = {true, true, false};
  const bool cpu_only[] = {true, false, false};
  const bool none_eligible[] = {false, false, false};
  EXPECT_EQ(choose_adapter(three, all_, PowerPreference::HighPerformance), 2u);
  EXPECT_EQ(choose_adapter(three, all_, PowerPreference::LowPower), 1u);
  EXPECT_EQ(choose_adapter(three, no_discrete, PowerPreference::HighPerformance), 1u);
  EXPECT_EQ(choose_adapter(three, cpu_only, PowerPreference::HighPerformance),
            0u);  // software stays eligible
  // With nothing eligible the answer is empty, not a fallback to index 0.
  EXPECT_EQ(choose_adapter(three, none_eligible, PowerPreference::LowPower), std::nullopt);
  const std::vector<AdapterInfo> two_cpu = {info(T::Cpu), info(T::Cpu)};
  EXPECT_EQ(choose_adapter(two_cpu, all_, PowerPreference::HighPerformance),
            0u);  // stable among equals
  const std::vector<AdapterInfo> others = {info(T::Other), info(T::VirtualGpu)};
  // A virtual GPU ranks above an adapter of kind Other, even though it comes later in the list.
  EXPECT_EQ(choose_adapter(others, all_, PowerPreference::LowPower), 1u);
}

TEST(Hal, OpensLavapipe) {
  Hal hal = open_hal();
  ASSERT_TRUE(hal.device);
  EXPECT_EQ(hal.instance->backends(), Backends::primary());
  EXPECT_EQ(hal.adapter->info().kind, DeviceType::Cpu);
  EXPECT_EQ(hal.adapter->info().backend, Backend::Vulkan);
  EXPECT_EQ(hal.device->label(), "mirvane-hal-device");
  EXPECT_EQ(hal.device->memory_hint(), MemoryHint::MemoryUsage);  // automatic on a CPU device
  const auto max2d = hal.device->limits().max_texture_dimension_2d;
  // Clearing the lowest set bit of a power of two leaves zero, as in 16384 & 16383 == 0.
  EXPECT_EQ(max2d & (max2d - 1), 0u);
  // Ties the opened device to the rounding tested in Limits: its 2D limit is the adapter's own
  // maximum rounded down, not the raw value.
  EXPECT_EQ(max2d, std::bit_floor(hal.adapter->info().max_texture_dimension_2d));
  EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL.load());
}

// The factory records each request and hides the adapters from the first, so opening succeeds only
// if a second instance is made with all backends.
TEST(Hal, RetriesWithEveryBackend) {
  std::vector<Backends> requested_ones;
  auto factory = [&](Backends b, const Window* v) {
    requested_ones.push_back(b);
    // No PRIMARY adapter on this make-believe machine; the rest is real.
    return b == Backends::primary() ? Instance::without_adapters(b) : Instance::create(b, v);
  };
  auto hal = Hal::new_con_display(nullptr, VK_NULL_HANDLE, factory);
  ASSERT_TRUE(hal) << hal.error().debug();
  EXPECT_EQ(requested_ones, (std::vector<Backends>{Backends::primary(), Backends::all()}));
  EXPECT_EQ(hal->instance->backends(), Backends::all());
  // The adapter must belong to the instance of the second attempt, the one the Hal keeps, not to
  // the one that had no adapters.
  EXPECT_EQ(hal->adapter->instance(), hal->instance);
}

// When the second request finds nothing either, opening stops with NoAdapter: two calls to the
// factory and no more.
TEST(Hal, NoAdapterOnAnyBackend) {
  int calls = 0;
  auto factory = [&](Backends b, const Window*) {
    ++calls;
    return Instance::without_adapters(b);
  };
  auto hal = Hal::new_con_display(nullptr, VK_NULL_HANDLE, factory);
  ASSERT_FALSE(hal);
  EXPECT_EQ(hal.error(), HalError::no_adapter());
  EXPECT_EQ(hal.error().texto(), "no GPU adapter available");
  EXPECT_EQ(calls, 2);
}

// texto() puts the failed operation before the cause, except for validation errors, whose text is
// the cause alone. debug() names the kind and quotes the cause.
TEST(Hal, ErrorTexts) {
  EXPECT_EQ(HalError::no_adapter().debug(), "NoAdapter");
  EXPECT_EQ(HalError::request_device("x").texto(), "request_device failed: x");
  EXPECT_EQ(HalError::request_device("x").debug(), "RequestDevice(\"x\")");
  EXPECT_EQ(HalError::create_surface("y").texto(), "create_surface failed: y");
  EXPECT_EQ(HalError::create_surface("y").debug(), "CreateSurface(\"y\")");
  EXPECT_EQ(HalError::validation("z").texto(), "z");
  EXPECT_EQ(HalError::validation("z").debug(), "Validation(\"z\")");
}

TEST(Hal, DeviceRefusesImpossibleLimits) {
  Hal hal = open_hal();
  DeviceDescriptor d{"mirvane-hal-device", limites_para(hal.adapter->info()),
                     MemoryHint::Performance};
  // Starts from the adapter's raw maximum, not from the rounded limit. An adapter with 16000 gets
  // a limit of 8192, and 8193 would still be within what it supports; 16001 is not.
  d.limits.max_texture_dimension_2d = hal.adapter->info().max_texture_dimension_2d + 1;
  auto r = Device::create(*hal.adapter, d);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HalError::Kind::RequestDevice);
  // The cause has to name the limit that could not be met.
  EXPECT_NE(r.error().cause.find("max_texture_dimension_2d"), std::string::npos)
      << r.error().debug();
}

// Each device reports its own loss on stderr, but only the newest one sets the global mark. Three
// destroy() calls therefore give two lines: one for the old device, one for the new, and none for
// the repeat.
TEST(Loss, MarkBeforeTheNoticeAndOnlyForTheDeviceInUse) {
  Hal old = open_hal();
  Hal fresh_one = open_hal();  // the newer device is the one in use
  // Capture starts after both devices are open, so the exact comparison below covers only what the
  // destroy() calls print.
  testing::internal::CaptureStderr();
  old.device->destroy();  // a late report from a device no longer in use
  EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL.load());
  fresh_one.device->destroy();
  EXPECT_TRUE(DEVICE_PERDIDO_GLOBAL.load());
  fresh_one.device->destroy();  // reported once per device
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "mirvane-hal: DEVICE PERDIDO (Destroyed): Device was destroyed.\n"
            "mirvane-hal: DEVICE PERDIDO (Destroyed): Device was destroyed.\n");
  // The mark is still set from the loss above; opening another device has to clear it, or the new
  // device would look lost from the start.
  Hal other = open_hal();  // a new device starts not lost
  EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL.load());
}

TEST(Loss, VulkanCodeReportsTheLoss) {
  Hal hal = open_hal();
  testing::internal::CaptureStderr();
  // check() returns false for an error and true for a code that lets work go on. VK_SUBOPTIMAL_KHR
  // is a success code in Vulkan, so it adds nothing to the expected notice, which names the
  // failing call and the code.
  EXPECT_FALSE(hal.device->check(VK_ERROR_DEVICE_LOST, "vkQueueSubmit"));
  EXPECT_TRUE(hal.device->check(VK_SUBOPTIMAL_KHR, "vkQueuePresentKHR"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "mirvane-hal: DEVICE PERDIDO (Unknown): vkQueueSubmit devolvió VK_ERROR_DEVICE_LOST\n");
  EXPECT_TRUE(hal.device->lost());
  EXPECT_TRUE(DEVICE_PERDIDO_GLOBAL.load());
  // Work on a lost device is dropped, never submitted.
  auto enc = hal.device->create_encoder("mirvane-test");
  std::vector<CommandBuffer> v;
  v.push_back(enc.finish());
  hal.queue->submit(std::move(v));
  // No expectation follows: the submit and the blocking poll only have to return, although the
  // device is lost.
  hal.device->poll(true);
}

// Of the four reports, the first comes before any scope is open and the last is not a validation
// error, so those two reach stderr. The scope takes the other two, hands back only the first and
// prints neither.
TEST(Errors, UncapturedAreNotices) {
  Hal hal = open_hal();
  testing::internal::CaptureStderr();
  hal.device->report_error(ErrorType::Validation, "algo inválido");
  hal.device->push_error_scope();
  hal.device->report_error(ErrorType::Validation, "primero");
  hal.device->report_error(ErrorType::Validation, "segundo");
  hal.device->report_error(ErrorType::OutOfMemory,
                           "sin memoria");  // scopes capture validation only
  const auto captured = hal.device->pop_error_scope();
  // Popping with no scope open gives an empty result, not an error.
  EXPECT_EQ(hal.device->pop_error_scope(), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "mirvane-hal: error Validation no capturado (no fatal, ignorado): algo inválido\n"
            "mirvane-hal: error OutOfMemory no capturado (no fatal, ignorado): sin memoria\n");
  EXPECT_EQ(captured, "primero");
}

// Calls Vulkan directly, so the error can come only from the validation layer. The encoder is
// never submitted; recording the bad command is enough to raise it.
TEST(Errors, ValidationLayerReachesTheHandler) {
  Hal hal = open_hal();
  if (!hal.instance->has_validation()) GTEST_SKIP() << "sin VK_LAYER_KHRONOS_validation";
  TextureDescriptor d{"mirvane-test", 4, 4, VK_FORMAT_R8G8B8A8_UNORM, usage::COPY_DST};
  auto tex = hal.device->create_texture(d);
  auto enc = hal.device->create_encoder("mirvane-test");
  // A clear naming a layout clears cannot use: invalid usage the driver ignores.
  const VkClearColorValue c{};
  const VkImageSubresourceRange r{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  hal.device->push_error_scope();
  vkCmdClearColorImage(enc.vk(), tex->vk(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, &c, 1, &r);
  // The scope is popped right after the call, so the layer's message must have arrived while the
  // command was being recorded.
  const auto e = hal.device->pop_error_scope();
  ASSERT_TRUE(e.has_value());
  EXPECT_NE(e->find("imageLayout"), std::string::npos) << *e;
  testing::internal::CaptureStderr();
  // The same bad call with no scope open, which turns the error into a notice.
  vkCmdClearColorImage(enc.vk(), tex->vk(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, &c, 1, &r);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "mirvane-hal: error Validation no capturado (no fatal, ignorado): "),
            std::string::npos);
}

// write_buffer() only queues the bytes; the next submit carries them out, even one with no command
// buffers. Reading the mapped memory is meaningful only after waiting for that submission.
TEST(Queue, WritesBeforeTheNextSubmit) {
  Hal hal = open_hal();
  auto buffer =
      hal.device->create_buffer("mirvane-test", 16, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
  ASSERT_TRUE(buffer->mapped());
  std::memset(buffer->mapped(), 0, 16);
  const std::vector<std::uint8_t> data = {1, 2, 3, 4};
  hal.queue->write_buffer(*buffer, 4, bytes(data));
  EXPECT_EQ(static_cast<const std::uint8_t*>(buffer->mapped())[4], 0);  // not yet
  const auto n = hal.queue->submit({});
  hal.device->wait_for_submission(n);
  const auto* p = static_cast<const std::uint8_t*>(buffer->mapped());
  EXPECT_EQ((std::vector<std::uint8_t>(p + 4, p + 8)), data);
  // The write started at offset 4, so the bytes before it keep the zeros set above.
  EXPECT_EQ(p[0], 0);

  testing::internal::CaptureStderr();
  // Four bytes at offset 14 would end at 18 in a buffer of 16; the refusal shows up as a notice
  // that names the call.
  hal.queue->write_buffer(*buffer, 14, bytes(data));  // past the end
  EXPECT_NE(testing::internal::GetCapturedStderr().find("write_buffer"), std::string::npos);
}

TEST(Queue, WrittenTextureIsSeenByAnEncoderRecordedBefore) {
  Hal hal = open_hal();
  TextureDescriptor d{"mirvane-test", 4, 2, VK_FORMAT_R8G8B8A8_UNORM,
                      usage::COPY_SRC | usage::COPY_DST};
  auto tex = hal.device->create_texture(d);
  // Four by two texels of four bytes make 32 bytes, with rows of 16 bytes and no padding, so the
  // readback can be compared with the source as one block.
  auto readback = hal.device->create_buffer("mirvane-lectura", 4 * 2 * 4, 0, true);
  auto enc = hal.device->create_encoder("mirvane-test");
  enc.copy_to_buffer(tex, readback);  // recorded before the write...
  std::vector<std::uint8_t> texels(4 * 2 * 4);
  // The largest value is 31 * 3 = 93, so no byte wraps and all 32 differ: a misplaced texel would
  // show.
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(i * 3);
  hal.queue->write_texture(*tex, bytes(texels), 16, 4, 2);  // ...but the write runs first
  std::vector<CommandBuffer> v;
  v.push_back(enc.finish());
  hal.device->wait_for_submission(hal.queue->submit(std::move(v)));
  const auto* p = static_cast<const std::uint8_t*>(readback->mapped());
  EXPECT_EQ(std::vector<std::uint8_t>(p, p + texels.size()), texels);
}

// A move of a texture's part on the device, after the writes before it,
// leaves what a move of the same texels in memory leaves: in bands for a
// long move, through a buffer for a short one, along either axis.
TEST(Queue, ShiftedTextureIsTheTexelsMoved) {
  Hal hal = open_hal();
  constexpr std::uint32_t W = 96, H = 80;
  TextureDescriptor d{"mirvane-test", W, H, VK_FORMAT_R8G8B8A8_UNORM,
                      usage::COPY_SRC | usage::COPY_DST};
  struct Case {
    std::int32_t dx, dy;
    std::uint32_t x0, y0, x1, y1;
  };
  // The list mixes signs and axes with some edges: 79 of 80 rows leaves a single row to move, H +
  // 9 reaches past the texture and must be clamped, and 90 exceeds the height, so nothing may
  // change.
  const std::vector<Case> cases = {
      {0, 17, 0, 0, W, H},    {0, -23, 0, 0, W, H},   {31, 0, 0, 0, W, H},   {-12, 5, 0, 0, W, H},
      {3, -40, 8, 4, 90, 70}, {0, 1, 0, 10, W, 70},   {-1, 1, 5, 5, 60, 60}, {2, 0, 0, 0, W, H},
      {0, 79, 0, 0, W, H},    {7, 7, 0, 0, W, H + 9}, {0, 90, 0, 0, W, H},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    auto tex = hal.device->create_texture(d);
    std::vector<std::uint8_t> texels(std::size_t{W} * H * 4);
    // A pattern in which neighbouring rows differ at every byte: one row is 384 bytes, which adds
    // 384 * 7919 / 8 = 380112, or 208 modulo 256. A move that is one row off cannot pass
    // unnoticed.
    for (std::size_t i = 0; i < texels.size(); ++i)
      texels[i] = static_cast<std::uint8_t>((i * 7919u) >> 3);
    hal.queue->write_texture(*tex, bytes(texels), W * 4, W, H);
    hal.device->shift_texture(*tex, c.dx, c.dy, c.x0, c.y0, c.x1, c.y1);
    auto readback = hal.device->create_buffer("mirvane-lectura", std::uint64_t{W} * H * 4, 0, true);
    auto enc = hal.device->create_encoder("mirvane-test");
    enc.copy_to_buffer(tex, readback);
    std::vector<CommandBuffer> v;
    v.push_back(enc.finish());
    hal.device->wait_for_submission(hal.queue->submit(std::move(v)));
    // Starting from a copy sets the rule for uncovered texels: those whose source falls outside
    // the part keep their old value instead of being cleared.
    std::vector<std::uint8_t> want = texels;
    // The part is clamped to the texture as signed 64-bit values, because the source coordinates
    // below can go negative.
    const std::int64_t x1 = std::min(c.x1, W), y1 = std::min(c.y1, H);
    // A move as long as the part or longer leaves no overlap, so the whole texture is expected
    // unchanged.
    const bool moves = std::abs(c.dx) < x1 - c.x0 && std::abs(c.dy) < y1 - c.y0;
    for (std::int64_t y = c.y0; y < y1 && moves; ++y)
      for (std::int64_t x = c.x0; x < x1; ++x) {
        // The source of each target texel lies against the move: with dy = 17, row 17 comes from
        // row 0, while rows 0 to 16 have no source and stay as they were.
        const std::int64_t sx = x - c.dx, sy = y - c.dy;
        // Sources are read from `texels` and not from `want`; otherwise a texel already moved
        // could be moved again where source and target overlap.
        if (sx >= c.x0 && sy >= c.y0 && sx < x1 && sy < y1)
          std::memcpy(&want[static_cast<std::size_t>(y * W + x) * 4],
                      &texels[static_cast<std::size_t>(sy * W + sx) * 4], 4);
      }
    const auto* p = static_cast<const std::uint8_t*>(readback->mapped());
    // Compared as a plain bool, so a failure names the case by its index instead of printing two
    // blocks of 30720 bytes.
    EXPECT_TRUE(std::vector<std::uint8_t>(p, p + want.size()) == want) << "caso " << k;
  }
}

// The weak pointer watches the texture without keeping it alive. Once the test drops its own
// texture and view, only what was recorded can hold it, first in the encoder and then in the
// submission.
TEST(Encoder, KeepsWhatItRecordedUntilItsFence) {
  Hal hal = open_hal();
  TextureDescriptor d{"mirvane-test", 8, 8, VK_FORMAT_R8G8B8A8_UNORM,
                      usage::COPY_SRC | usage::COPY_DST | usage::TEXTURE_BINDING};
  auto tex = hal.device->create_texture(d);
  auto view = hal.device->create_view(tex);
  auto readback = hal.device->create_buffer("mirvane-lectura", 8 * 8 * 4, 0, true);
  std::weak_ptr<Texture> witness = tex;
  auto enc = hal.device->create_encoder("mirvane-test");
  enc.clear(view, {1.0f, 0.0f, 0.0f, 1.0f});
  enc.copy_to_buffer(tex, readback);
  tex.reset();
  view.reset();
  std::vector<CommandBuffer> v;
  v.push_back(enc.finish());
  const auto n = hal.queue->submit(std::move(v));
  EXPECT_FALSE(witness.expired());  // the submission holds it
  // Waiting and then polling must let go of the submission's resources; the readback buffer
  // survives because the test still holds it.
  hal.device->wait_for_submission(n);
  hal.device->poll(false);
  EXPECT_TRUE(witness.expired());
  const auto* p = static_cast<const std::uint8_t*>(readback->mapped());
  // Red at 1.0 is stored as 255 in an 8-bit normalised channel, so the first texel reads 255, 0,
  // 0, 255. It also shows that the clear ran before the copy, in recorded order.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[3], 255);
}

// A size the device cannot make comes back as an error value, both one past the 2D limit and zero.
// The cause includes the texture's label, so the message tells which texture failed.
TEST(Intermediate, CheckedReturnsTheError) {
  Hal hal = open_hal();
  const auto max2d = hal.device->limits().max_texture_dimension_2d;
  auto ok = create_intermediate_checked(*hal.device, 64, 32);
  ASSERT_TRUE(ok) << ok.error().debug();
  EXPECT_EQ((*ok)->format(), VK_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ((*ok)->texture()->descriptor().label, "mirvane-intermediate");
  EXPECT_EQ((*ok)->width(), 64u);
  auto big = create_intermediate_checked(*hal.device, max2d + 1, 4);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, HalError::Kind::Validation);
  EXPECT_NE(big.error().cause.find("mirvane-intermediate"), std::string::npos);
  auto zero = create_intermediate_checked(*hal.device, 0, 4);
  EXPECT_FALSE(zero);
}

namespace {
// A window the platform cannot give a surface (no display, say).
class WindowWithoutSurface final : public Window {
 public:
  std::pair<std::uint32_t, std::uint32_t> physical_size() const override { return {0, 0}; }
  bool hidden() const override { return false; }
  // Fails without touching the instance, with a fixed cause that the test below expects to get
  // back unchanged.
  platform::Result<VkSurfaceKHR, HalError> create_surface(VkInstance) const override {
    return platform::Err(HalError::create_surface("sin display"));
  }
};
}  // namespace

// Making a surface on an open Hal and rebuilding the whole stack for the window both return the
// window's own error, with no prefix added to its cause.
TEST(WithoutWindow, CreateSurfaceFailsWithCreateSurface) {
  std::shared_ptr<Window> v = std::make_shared<WindowWithoutSurface>();
  Hal hal = open_hal();
  auto s = WinitSurface::create(hal, v);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), HalError::create_surface("sin display"));
  auto r = Hal::recreate_for_window(v);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), HalError::create_surface("sin display"));
}

// The same window would fail with "sin display", yet the result is NoAdapter: running out of
// adapters decides the outcome, after the same two requests as when opening without a window.
TEST(WithoutWindow, RebuildWithoutAdapterIsNoAdapter) {
  std::shared_ptr<Window> v = std::make_shared<WindowWithoutSurface>();
  int calls = 0;
  auto factory = [&](Backends b, const Window*) {
    ++calls;
    return Instance::without_adapters(b);
  };
  auto r = Hal::recreate_for_window(v, factory);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), HalError::no_adapter());
  EXPECT_EQ(calls, 2);  // PRIMARY, then every backend
}
