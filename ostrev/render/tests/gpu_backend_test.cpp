/*
 * Checks the GPU canvas in two ways. The first test counts the primitives a batch holds after each
 * call, without flushing. The second flushes a batch into a small texture and reads pixels back.
 */
#include "ostrev/render/gpu_backend.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "mirvane/gpu/passes/tests/gpu_common.hpp"

namespace ostrev::render {
namespace {

using namespace mirvane::gpu::test;
namespace upload = mirvane::gpu::upload;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

class GpuSceneCanvasTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, and the pipelines need the device, so hal has to
  // stay first.
  mirvane::gpu::Hal hal = open_hal();
  upload::GpuPipelines pipes = upload::GpuPipelines::new_(*hal.device, VK_FORMAT_R8G8B8A8_UNORM);
};

TEST_F(GpuSceneCanvasTest, PrimitivasPorOperacion) {
  upload::GpuBatch b(pipes);
  GpuSceneCanvas c(b);
  const StrokeStyle s{{0, 0, 0, 1}, 2};
  const float uno[] = {0, 0};
  const float four[] = {0, 0, 10, 0, 10, 10, 0, 10};
  const float cut[] = {0, 0, 10, 0, NaN, 0, 20, 0, 30, 0};
  const Color col[] = {{1, 0, 0, 1}};
  c.stroke_polyline(uno, s);
  // Four floats are two points, one short of a triangle.
  c.fill_triangle_strip(std::span(four).first(4), col);
  c.push_clip({0, 0, 1, 1});
  c.draw_text(0, 0, "x", {0, 0, 0, 1}, 10);
  c.pop_clip();
  EXPECT_EQ(b.n_lines() + b.n_tri_verts() + b.n_rects(), 0u);
  c.stroke_rect({0, 0, 5, 5}, s);
  EXPECT_EQ(b.n_lines(), 4u);
  c.stroke_polyline(four, s);
  // Counts are cumulative: 4 from the rectangle plus 3 joining the four points.
  EXPECT_EQ(b.n_lines(), 7u);
  c.stroke_polyline(cut, s);
  // The NaN splits the five points into two runs of two, adding one line each.
  EXPECT_EQ(b.n_lines(), 9u);
  c.stroke_line(0, 0, NaN, 1, s);
  EXPECT_EQ(b.n_lines(), 9u);
  c.fill_triangle_strip(four, col);
  // Four points make two triangles of three vertices each; the missing colours do not reduce the
  // count.
  EXPECT_EQ(b.n_tri_verts(), 6u);
  c.fill_rect({0, 0, 1, 1}, {0, 1, 0, 1});
  EXPECT_EQ(b.n_rects(), 1u);
}

TEST_F(GpuSceneCanvasTest, LecturaDeUnRectanguloYUnTriangulo) {
  auto o = texture(hal, 32, 32, filled(32, 32, {255, 255, 255, 255}));
  upload::GpuBatch b(pipes);
  GpuSceneCanvas c(b);
  c.fill_rect({2, 2, 8, 8}, {1.2f, 0, 0, 1});
  const float tri[] = {16, 16, 30, 16, 16, 30};
  const Color blue[] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
  c.fill_triangle_strip(tri, blue);
  auto enc = hal.device->create_encoder("prueba");
  // The batch is moved away here while the canvas still refers to it, so drawing has to be
  // finished. The load operation keeps the white background that the last check expects.
  upload::GpuBatch::flush(std::move(b), *hal.device, *hal.queue, enc, o.view, 32, 32,
                          VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE);
  const auto px = read_back(hal, std::move(enc), o);
  const auto at = [&](std::size_t x, std::size_t y) {
    // Pixels are read as tightly packed rows of four bytes: (5, 5) starts at (5 * 32 + 5) * 4 =
    // 660.
    const std::size_t i = (y * 32 + x) * 4;
    return std::array<std::uint8_t, 4>{px[i], px[i + 1], px[i + 2], px[i + 3]};
  };
  EXPECT_EQ(at(5, 5), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(19, 19), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  // The slanted edge runs along x + y = 46, so (19, 19) lies inside and (28, 28) outside.
  EXPECT_EQ(at(28, 28), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace ostrev::render
