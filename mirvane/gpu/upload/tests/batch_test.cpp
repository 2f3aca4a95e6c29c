/*
 * Checks the upload batch at two levels: plain CPU tests of the sizing functions and record
 * layouts, and tests that draw on a real device and compare pixels read back. The CPU half runs on
 * tables of worked cases, then on seeded random input checked against bounds instead of exact
 * values. The device half shares a fixture that opens the device, builds the pipelines and offers
 * one helper to flush a batch into a target and read it back. One random generator feeds both
 * halves, so a new kind of record added to it is sized and drawn as well.
 */
#include "mirvane/gpu/upload/batch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "mirvane/gpu/passes/tests/gpu_common.hpp"
#include "mirvane/gpu/upload/atlas.hpp"

namespace mirvane::gpu::upload {
namespace {

using namespace mirvane::gpu::test;
using Px = std::array<std::uint8_t, 4>;

// The size is brought to whole pixels, at least 1 each way, and the origin goes down to an even
// pixel while the far edge stays put. A dirty span from 5 to 15 thus becomes origin 4, width 11;
// one from 95 to 105 is cut at 100 and becomes origin 94, width 6. A rectangle that starts at the
// edge or has no width gives nullopt.
TEST(GpuBatchCpu, RectangleOffScreen) {
  struct Case {
    float vw, vh;
    std::optional<DirtyRect> dirty;
    std::optional<Offscreen> expected;
  };
  const Case cases[] = {
      {100, 50, std::nullopt, Offscreen{100, 50, 0, 0, 100, 50}},
      {100, 50, DirtyRect{5, 0, 10, 10}, Offscreen{100, 50, 4, 0, 11, 10}},
      {100, 50, DirtyRect{95, 0, 10, 10}, Offscreen{100, 50, 94, 0, 6, 10}},
      {100, 50, DirtyRect{100, 0, 10, 10}, std::nullopt},
      {100, 50, DirtyRect{7, 3, 0, 10}, std::nullopt},
      {0.4f, 0.4f, std::nullopt, Offscreen{1, 1, 0, 0, 1, 1}},
      {-5, 99.6f, std::nullopt, Offscreen{1, 100, 0, 0, 1, 100}},
  };
  for (const auto& c : cases) EXPECT_EQ(offscreen_rect(c.vw, c.vh, c.dirty), c.expected) << c.vw;
}

// The result is limit / unit, rounded down to a multiple of align but not below one group. With
// unit 24 and align 3, a limit of 100 fits 4 units and gives 3, while a limit of 10 fits none and
// still gives 3, over the limit. A zero unit or align counts as 1, and a quotient too large for 32
// bits stops at UINT32_MAX.
TEST(GpuBatchCpu, UnitsPerChunk) {
  struct Case {
    std::uint64_t unit, limit;
    std::uint32_t align, expected;
  };
  const Case cases[] = {
      {36, 100, 1, 2}, {24, 100, 3, 3}, {24, 10, 3, 3}, {24, 1, 3, 3},
      {24, 72, 3, 3},  {32, 1, 1, 1},   {0, 5, 0, 5},   {48, 1ull << 40, 1, UINT32_MAX}};
  for (const auto& c : cases)
    EXPECT_EQ(units_per_chunk(c.unit, c.limit, c.align), c.expected) << c.unit << "/" << c.limit;
}

// Seeded wild input for what the batch builds and sizes: values from NaN to
// huge, point lists of any length, any limit and dirty rectangle. The records
// stay whole (bytes = count × stride) and the sizing stays inside its bounds.
struct Random {
  // The fixed seed repeats the same values on each run of one build, so a failure can be
  // reproduced. Adding or removing a draw shifts all that come after it.
  std::mt19937 rng{20261215};
  // Gives an index from 0 to n - 1. n must be at least 1, since n - 1 would wrap at zero.
  std::size_t al(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  }
  float value() {
    constexpr float odd[] = {0.0f,
                             -0.0f,
                             1e-30f,
                             -1.0f,
                             1e30f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    // Two draws in three are ordinary coordinates, some outside the small targets; the third comes
    // from the odd values.
    return al(3) ? std::uniform_real_distribution<float>(-40.0f, 80.0f)(rng)
                 : odd[al(std::size(odd))];
  }
  Rgba color() { return {value(), value(), value(), al(2) ? 1.0f : value()}; }
  void fill_with(GpuBatch& b, int n) {
    for (int k = 0; k < n; ++k) {
      // From 0 to 7 points, so empty lists, lone points and counts that are not a multiple of
      // three all turn up.
      std::vector<std::array<float, 2>> pts(al(8));
      for (auto& p : pts) p = {value(), value()};
      switch (al(9)) {
        case 0:
          b.add_tri(value(), value(), value(), value(), value(), value(), color(), color(),
                    color());
          break;
        case 1:
          b.add_tri_list(pts, color());
          break;
        case 2:
          b.push_tri_vert(value(), value(), color());
          break;
        case 3:
          b.add_line(value(), value(), value(), value(), color());
          break;
        case 4:
          b.add_polyline(pts, color());
          break;
        case 5:
          b.add_rect(value(), value(), value(), value(), color());
          break;
        case 6:
          b.add_ring(value(), value(), value(), value(), color());
          break;
        case 7:
          b.set_line_width(value());
          break;
        default:
          b.add_glyph(value(), value(), value(), value(), value(), value(), value(), value(),
                      color());
          break;
      }
    }
  }
  std::optional<DirtyRect> dirty_rect() {
    if (al(3) == 0) return std::nullopt;
    // Half the fields stay near the targets' size; the others span 32 bits, so origin plus extent
    // can exceed what 32 bits hold.
    auto u = [&] { return static_cast<std::uint32_t>(al(2) ? al(80) : rng()); };
    return DirtyRect{u(), u(), u(), u()};
  }
};

TEST(GpuBatchCpu, RandomInputs) {
  Random az;
  // Adding records and reading their bytes needs no device, so default pipelines are enough here.
  const GpuPipelines no_device;
  for (int pass_ = 0; pass_ < 50; ++pass_) {
    GpuBatch b(no_device);
    az.fill_with(b, 40);
    // A line record takes 36 bytes and a disc record 32. Both sides count what was stored, so the
    // check holds whether or not an odd input is kept.
    EXPECT_EQ(b.line_bytes().size(), std::size_t{b.n_lines()} * 36);
    EXPECT_EQ(b.disc_bytes().size(), std::size_t{b.n_discs()} * 32);

    const std::uint64_t unit = az.al(64), limit = az.al(2) ? az.al(4096) : az.rng();
    const auto align = static_cast<std::uint32_t>(az.al(5));
    const std::uint32_t n = units_per_chunk(unit, limit, align);
    const std::uint32_t a = std::max(align, 1u);
    EXPECT_EQ(n % a, 0u);
    EXPECT_GE(n, a);
    // A single group is the minimum even when it exceeds the limit, so the limit binds only above
    // that.
    if (std::uint64_t{n} > a) {
      EXPECT_LE(std::uint64_t{n} * std::max<std::uint64_t>(unit, 1), limit);
    }

    const float vw = az.value(), vh = az.value();
    const auto d = az.dirty_rect();
    if (const auto o = offscreen_rect(vw, vh, d)) {
      EXPECT_EQ(o->ox % 2, 0u);
      EXPECT_EQ(o->oy % 2, 0u);
      EXPECT_GT(o->rw, 0u);
      EXPECT_GT(o->rh, 0u);
      // Summed in 64 bits so that a wrapped 32-bit sum cannot pass as being in bounds.
      EXPECT_LE(std::uint64_t{o->ox} + o->rw, o->vw);
      EXPECT_LE(std::uint64_t{o->oy} + o->rh, o->vh);
    }
  }
}

class GpuBatchGpu : public ::testing::Test {
 protected:
  // Must stay declared before the pipelines: members are initialised in this order, and the
  // pipelines are built from its device.
  gpu::Hal hal = open_hal();
  GpuPipelines pipes = GpuPipelines::new_(*hal.device, VK_FORMAT_R8G8B8A8_UNORM);
  // Consumes the batch and draws it over what the target already holds, because the load operation
  // keeps the old contents. Tests rely on that to see which pixels stayed untouched.
  std::vector<std::uint8_t> draw(GpuBatch b, Target& o) {
    auto enc = hal.device->create_encoder("prueba");
    GpuBatch::flush(std::move(b), *hal.device, *hal.queue, enc, o.view, static_cast<float>(o.w),
                    static_cast<float>(o.h), VK_ATTACHMENT_LOAD_OP_LOAD,
                    VK_ATTACHMENT_STORE_OP_STORE);
    return read_back(hal, std::move(enc), o);
  }
};

TEST_F(GpuBatchGpu, AddedAndCounts) {
  GpuBatch b(pipes);
  const std::array<float, 2> one[] = {{0, 0}};
  const std::array<float, 2> four[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // A line needs two points, so a single one adds nothing. The four points below give three
  // segments: the path is not closed.
  b.add_polyline(one, {1, 1, 1, 1});
  EXPECT_EQ(b.n_lines(), 0u);
  b.set_line_width(3);
  b.add_polyline(four, {1, 1, 1, 1});
  EXPECT_EQ(b.n_lines(), 3u);
  float w = 0;
  // The width is the last float of the 36-byte line record, at offset 32. It is copied out because
  // the byte buffer promises no float alignment.
  std::memcpy(&w, b.line_bytes().data() + 32, 4);
  EXPECT_EQ(w, 3.0f);
  // add_ring raises a negative stroke to 0, whereas push_disc below stores it as given.
  b.add_ring(5, 5, 4, -2, {1, 0, 0, 1});
  float stroke = 1;
  std::memcpy(&stroke, b.disc_bytes().data() + 12, 4);
  EXPECT_EQ(stroke, 0.0f);
  b.push_disc(5, 5, 4, -2, {1, 0, 0, 1});
  std::memcpy(&stroke, b.disc_bytes().data() + 32 + 12, 4);
  EXPECT_EQ(stroke, -2.0f);
  // The count is not rounded to whole triangles here: four points are stored as four vertices.
  b.add_tri_list(four, {0, 0, 0, 1});
  EXPECT_EQ(b.n_tri_verts(), 4u);
}

TEST_F(GpuBatchGpu, ChunksOfWholeTriangles) {
  std::vector<std::uint8_t> bytes(7 * 24, 0);
  // Seven vertices of 24 bytes with a 72-byte limit split as 3, 3 and 1. A buffer boundary inside
  // a triangle would break it, hence the align of 3.
  const auto c = chunked_buffers(*hal.device, *hal.queue, "prueba", bytes, 24, 3, 72);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].units, 3u);
  EXPECT_EQ(c[1].units, 3u);
  EXPECT_EQ(c[2].units, 1u);
  EXPECT_EQ(c[2].buffer->size(), 24u);
  EXPECT_TRUE(chunked_buffers(*hal.device, *hal.queue, "prueba", {}, 24, 3, 72).empty());
}

// Wild batches drawn for real, split into one-unit buffers, and the atlas fed
// short or oversized regions: the device sees only whole records.
TEST_F(GpuBatchGpu, RandomInputsAreDrawn) {
  Random az;
  auto atlas = AtlasTextura::new_(*hal.device, pipes, 16);
  for (int pass_ = 0; pass_ < 4; ++pass_) {
    // Either exactly the 16 × 16 atlas or an arbitrary length up to 299, paired below with regions
    // that may start or end outside it.
    std::vector<std::uint8_t> data(az.al(2) ? 256 : az.al(300), 200);
    atlas.subir(*hal.queue, data, static_cast<std::uint32_t>(az.al(20)),
                static_cast<std::uint32_t>(az.al(20)), static_cast<std::uint32_t>(az.al(40)),
                static_cast<std::uint32_t>(az.al(40)));
    const std::vector<std::uint8_t> bytes(az.al(200), 1);
    const std::uint64_t unit = 1 + az.al(40);
    const auto align = static_cast<std::uint32_t>(1 + az.al(3));
    // The byte count need not be a multiple of the unit. A tail shorter than one unit must still
    // land in a buffer, though the units reported may not reach past that buffer's end.
    std::uint64_t covered = 0;
    for (const Chunk& c :
         chunked_buffers(*hal.device, *hal.queue, "prueba", bytes, unit, align, az.al(100))) {
      EXPECT_LE(c.units * unit, c.buffer->size());
      covered += c.buffer->size();
    }
    EXPECT_EQ(covered, bytes.size());

    auto o = texture(hal, 16, 16, filled(16, 16, {255, 255, 255, 255}));
    GpuBatch b(pipes, atlas.bind_group(), atlas.bind_group_keep_alive());
    b.max_buffer_bytes(az.al(2) ? 0 : az.al(500));
    b.set_dirty(az.dirty_rect());
    az.fill_with(b, 60);
    // Only the size is checked, as random shapes have no expected picture; the point is that the
    // drawing completes.
    EXPECT_EQ(draw(std::move(b), o).size(), 16u * 16u * 4u);
  }
}

TEST_F(GpuBatchGpu, RectanglesDiscsLinesAndTriangles) {
  auto o = texture(hal, 64, 64, filled(64, 64, {255, 255, 255, 255}));
  GpuBatch b(pipes);
  b.max_buffer_bytes(0);  // one unit per buffer: still drawn whole
  // The shapes do not overlap, so the order in which the kinds are drawn does not affect the
  // expected pixels.
  b.add_rect(2, 2, 10, 10, {1, 0, 0, 1});
  b.add_disc(40, 10, 8, {0, 0, 1, 1});
  b.add_ring(40, 40, 10, 3, {0, 1, 0, 1});
  b.set_line_width(4);
  b.add_line(2, 30, 20, 30, {0, 0, 0, 1});
  b.add_tri(2, 50, 20, 50, 2, 62, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1});
  b.add_rect(30, 2, 2, 2, {0, 0, 0, 0.5f});
  const auto r = draw(std::move(b), o);
  EXPECT_EQ(px(r, 64, 6, 6), (Px{255, 0, 0, 255}));
  EXPECT_EQ(px(r, 64, 14, 6), (Px{255, 255, 255, 255}));
  EXPECT_EQ(px(r, 64, 40, 10), (Px{0, 0, 255, 255}));
  EXPECT_EQ(px(r, 64, 40, 40), (Px{255, 255, 255, 255}));  // ring's hole
  EXPECT_EQ(px(r, 64, 31, 40), (Px{0, 255, 0, 255}));      // on the ring
  EXPECT_EQ(px(r, 64, 10, 30), (Px{0, 0, 0, 255}));
  // A width of 4 centred on y = 30 covers 28 to 32, so row 34 stays white.
  EXPECT_EQ(px(r, 64, 10, 34), (Px{255, 255, 255, 255}));
  EXPECT_EQ(px(r, 64, 5, 52), (Px{255, 0, 0, 255}));
  // Half-opaque black over white is 127.5, so the tolerance absorbs the rounding.
  EXPECT_TRUE(close_to(px(r, 64, 30, 2), {127, 127, 127, 255}, 2));
}

TEST_F(GpuBatchGpu, DirtyRectangleBoundsTheComposite) {
  auto o = texture(hal, 32, 32, filled(32, 32, {255, 255, 255, 255}));
  GpuBatch b(pipes);
  b.set_dirty(DirtyRect{5, 5, 10, 10});
  // Fills the whole target, so only the dirty rectangle can be what limits the result: pixels 4 to
  // 14 each way.
  b.add_rect(0, 0, 32, 32, {0, 0, 1, 1});
  const auto r = draw(std::move(b), o);
  EXPECT_EQ(px(r, 32, 8, 8), (Px{0, 0, 255, 255}));
  EXPECT_EQ(px(r, 32, 4, 4), (Px{0, 0, 255, 255}));  // the corner rounds down to (4, 4)
  EXPECT_EQ(px(r, 32, 3, 8), (Px{255, 255, 255, 255}));
  EXPECT_EQ(px(r, 32, 20, 20), (Px{255, 255, 255, 255}));
}

TEST_F(GpuBatchGpu, GlyphsWithoutAtlasTouchNothing) {
  const auto base = filled(16, 16, {9, 8, 7, 255});
  auto o = texture(hal, 16, 16, base);
  GpuBatch b(pipes);
  // The glyph spans the whole target, so drawing it at all would change the base colour.
  b.add_glyph(0, 0, 16, 16, 0, 0, 1, 1, {1, 0, 0, 1});
  EXPECT_EQ(draw(std::move(b), o), base);
}

TEST_F(GpuBatchGpu, AtlasUploadsRegionsAndColoursGlyphs) {
  auto atlas = AtlasTextura::new_(*hal.device, pipes, 8);
  EXPECT_EQ(AtlasTextura::new_(*hal.device, pipes, 0).side(), 1u);
  // Clears the whole texture first, since a new image has no defined contents and the check below
  // reads each texel.
  atlas.subir(*hal.queue, std::vector<std::uint8_t>(64, 0), 0, 0, 8, 8);
  std::vector<std::uint8_t> coverage(64, 255);
  // Shorter than the whole image: nothing is read or uploaded.
  atlas.subir(*hal.queue, std::span(coverage).first(10), 0, 0, 2, 2);
  atlas.subir(*hal.queue, coverage, 8, 0, 4, 4);  // starts at the edge: nothing
  atlas.subir(*hal.queue, coverage, 6, 6, 4, 4);  // clipped to 2 × 2
  Target atlas_view{atlas.texture(), atlas.view(), 8, 8};
  const auto a = read_back(hal, hal.device->create_encoder("prueba"), atlas_view, 1);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x)
      EXPECT_EQ(a[y * 8 + x], (x >= 6 && y >= 6) ? 255 : 0) << x << "," << y;

  auto o = texture(hal, 16, 16, filled(16, 16, {255, 255, 255, 255}));
  GpuBatch b(pipes, atlas.bind_group(), atlas.bind_group_keep_alive());
  // The covered corner of the atlas, then an empty part of it.
  b.add_glyph(0, 0, 8, 8, 0.75f, 0.75f, 1.0f, 1.0f, {1, 0, 0, 1});
  // On a side of 8, coordinates from 0.75 to 1 pick texels 6 and 7, the only covered ones; 0 to
  // 0.5 pick texels 0 to 3, whose zero coverage leaves the target white.
  b.add_glyph(8, 8, 8, 8, 0.0f, 0.0f, 0.5f, 0.5f, {1, 0, 0, 1});
  const auto r = draw(std::move(b), o);
  EXPECT_EQ(px(r, 16, 4, 4), (Px{255, 0, 0, 255}));
  EXPECT_EQ(px(r, 16, 12, 12), (Px{255, 255, 255, 255}));
}

}  // namespace
}  // namespace mirvane::gpu::upload
