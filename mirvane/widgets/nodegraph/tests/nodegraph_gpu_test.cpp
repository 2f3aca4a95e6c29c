// Frames of the view, mounted, laid out, painted and rendered on the software
// Vulkan driver the way a frame draws them; the pixels are read back from the
// GPU texture. With MIRVANE_NODEGRAPH_PNG set the frame of two nodes and a
// wire is also written there as a PNG, and with MIRVANE_NODEGRAPH_EDGE_PNG
// the frame of an edge being dragged.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "mirvane/gpu/passes/tests/gpu_common.hpp"
#include "mirvane/gpu/upload/renderer.hpp"
#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/paint/layers.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/text/typesetter.hpp"
#include "mirvane/widgets/nodegraph/view.hpp"

namespace mirvane::widgets::nodegraph {
namespace {

using Px = std::array<std::uint8_t, 4>;

void write_png(const std::vector<std::uint8_t>& rgba, std::uint32_t W, std::uint32_t H,
               const char* path) {
  // cairo's ARGB32 is B, G, R, A in memory here.
  std::vector<std::uint8_t> bgra(rgba);
  for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(bgra.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(W),
                                          static_cast<int>(H), static_cast<int>(W * 4));
  cairo_surface_write_to_png(s, path);
  cairo_surface_destroy(s);
}

Px rgb(const Color& c) {
  auto b = [](float f) { return static_cast<std::uint8_t>(f * 255.0f + 0.5f); };
  return {b(c.r), b(c.g), b(c.b), 255};
}

// One W × H frame of `v`, as RGBA bytes; written to the PNG named by the
// environment variable `png_var` when it is set.
std::vector<std::uint8_t> render(view::View<int> v, std::uint32_t W, std::uint32_t H,
                                 const char* png_var) {
  text::TypesetterParley ts;
  layout::LayoutTree tree;
  auto m = mount::mount(tree, std::move(v));
  auto medir = mount::measure::leaf_measure(ts, m, true);
  auto lay = tree.compute_with_measure_reciclando(m.root, static_cast<float>(W),
                                                  static_cast<float>(H), medir);
  EXPECT_TRUE(lay.has_value());
  if (!lay) return {};
  scene::Scene scene;
  paint::range::paint_range(scene, m.nodes, *lay, ts, 0, m.nodes.size());
  paint::layers::paint_over_at(scene, m.nodes, *lay, ts, 0, 0);

  gpu::Hal hal = gpu::test::open_hal();
  auto ren = gpu::upload::Renderer::new_(hal);
  EXPECT_TRUE(ren.has_value());
  if (!ren) return {};
  auto target = gpu::test::texture(hal, W, H, {});
  EXPECT_TRUE(ren->render_to_view(hal, scene, target.view, W, H, {0, 0, 0, 1}).has_value());
  auto out = gpu::test::read_back(hal, hal.device->create_encoder("lectura"), target);
  if (const char* path = std::getenv(png_var)) write_png(out, W, H, path);
  return out;
}

TEST(NodegraphGpu, TwoNodesAndAWire) {
  NodegraphSpec<int> spec;
  NodeSpec a;
  a.title = "masa";
  a.id = 1;
  a.x = 20;
  a.y = 30;
  a.outputs = {"valor"};
  NodeSpec b;
  b.title = "peso";
  b.id = 2;
  b.x = 250;
  b.y = 80;
  b.inputs = {"masa"};
  spec.nodes = {a, b};
  spec.wires = {{1, 2, 0, 0}};
  spec.is_selected = [](std::uint32_t id) { return id == 2; };
  const NodegraphPalette pal;
  view::View<int> v = nodegraph_view_spec_ext(std::move(spec), NodegraphExtras<int>{});

  constexpr std::uint32_t W = 400, H = 200;
  const auto out = render(std::move(v), W, H, "MIRVANE_NODEGRAPH_PNG");
  ASSERT_EQ(out.size(), std::size_t{W} * H * 4);
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return gpu::test::px(out, W, x, y); };

  EXPECT_TRUE(gpu::test::close_to(at(5, 190), rgb(pal.background))) << "background";
  EXPECT_TRUE(gpu::test::close_to(at(180, 40), rgb(pal.header_fill))) << "title bar";
  EXPECT_TRUE(gpu::test::close_to(at(100, 73), rgb(pal.node_fill))) << "node body";
  // The output circle is centred on node 1's right edge in its pin band, the
  // input circle on node 2's left edge.
  EXPECT_TRUE(gpu::test::close_to(at(210, 61), rgb(pal.output_pin), 2)) << "output pin";
  EXPECT_TRUE(gpu::test::close_to(at(250, 111), rgb(pal.input_pin), 2)) << "input pin";
  // The wire's midpoint: (210, 64) to (250, 114) with 20 px tangents gives
  // (230, 89) at t = 1/2.
  const Px mid = at(230, 89);
  EXPECT_GT(mid[2], 120) << int{mid[2]};
  EXPECT_LT(at(230, 60)[2], 40) << "off the wire";
  // The selected node's border, 2 px of the wire colour along its bottom
  // (the title bar is drawn over it along the top).
  EXPECT_TRUE(gpu::test::close_to(at(350, 125), rgb(pal.wire), 8)) << "selection border";
  EXPECT_TRUE(gpu::test::close_to(at(350, 123), rgb(pal.node_fill), 2)) << "inside the border";
  // The shadow darkens the canvas just below node 1.
  EXPECT_LT(at(100, 77)[0], 13) << int{at(100, 77)[0]};
  // Title text: some bright pixels in node 1's title bar, left of centre.
  int lit = 0;
  for (std::uint32_t y = 30; y < 52; ++y)
    for (std::uint32_t x = 28; x < 80; ++x) lit += at(x, y)[0] > 120;
  EXPECT_GT(lit, 10);
}

// The target end of an edge dragged off its node: the caller keeps the
// position the handle reports and draws the next frame with it.
TEST(NodegraphGpu, AnEdgeEndBeingDragged) {
  const auto spec = [] {
    NodegraphSpec<int> s;
    s.metrics.editable_edges = true;
    NodeSpec a;
    a.title = "masa";
    a.id = 1;
    a.x = 20;
    a.y = 20;
    NodeSpec b = a;
    b.title = "peso";
    b.id = 2;
    b.x = 270;
    b.y = 150;
    s.nodes = {a, b};
    s.edges = {{1, 2}};
    return s;
  };
  auto reported = std::make_shared<std::optional<EdgeEndDrag>>();
  const auto extras = [&] {
    NodegraphExtras<int> x;
    x.on_edge_end_drag = view::make_callback<std::optional<int>(std::uint64_t, ExtremoArista,
                                                                DragPhase, float, float)>(
        [reported](std::uint64_t k, ExtremoArista end, DragPhase, float px,
                   float py) -> std::optional<int> {
          *reported = EdgeEndDrag{k, end, px, py};
          return 1;
        });
    return x;
  };

  // Frame 1: the edge runs from node 1's bottom border to node 2's top
  // border; the target end's handle is grabbed and moved to (380, 40).
  const Vec2f start{115 + 250 * 23.0f / 130, 66};  // (159.23, 66)
  const Vec2f old_end{365 - (start.x - 115), 150};
  {
    view::View<int> first = nodegraph_view_spec_ext(spec(), extras());
    const auto& kids = first.fields.children;
    ASSERT_EQ(kids.size(), 5u);  // layer, two boxes, two handles
    const auto& target_end = kids[4];
    EXPECT_NEAR(target_end.fields.style.inset.left.value, old_end.x - 5, 1e-3);
    EXPECT_EQ((*target_end.fields.rare->draggable)(DragPhase::Move, 380 - old_end.x, 40 - 150), 1);
  }
  ASSERT_TRUE(*reported);
  EXPECT_EQ((*reported)->end, ExtremoArista::Destino);
  EXPECT_NEAR((*reported)->x, 380, 1e-3);
  EXPECT_NEAR((*reported)->y, 40, 1e-3);

  // Frame 2, drawn with the reported end.
  NodegraphExtras<int> dragging = extras();
  dragging.dragging_end = *reported;
  constexpr std::uint32_t W = 480, H = 240;
  const NodegraphPalette pal;
  const auto out = render(nodegraph_view_spec_ext(spec(), std::move(dragging)), W, H,
                          "MIRVANE_NODEGRAPH_EDGE_PNG");
  ASSERT_EQ(out.size(), std::size_t{W} * H * 4);
  const auto at = [&](float x, float y) {
    return gpu::test::px(out, W, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  };

  // Both handles, off the curves that pass through their centres.
  EXPECT_TRUE(gpu::test::close_to(at(380, 43), rgb(pal.output_pin), 2)) << "dragged end's handle";
  EXPECT_TRUE(gpu::test::close_to(at(start.x, 69), rgb(pal.output_pin), 2)) << "fixed end's handle";
  // The edge itself, still to its node: solid, its midpoint at (240, 108).
  bool edge = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      edge = edge ||
             gpu::test::close_to(at(static_cast<float>(240 + dx), static_cast<float>(108 + dy)),
                                 rgb(pal.wire), 12);
  EXPECT_TRUE(edge) << "edge midpoint";
  EXPECT_TRUE(gpu::test::close_to(at(380, 100), rgb(pal.background))) << "background";

  // The preview, dashed in the drop-hover colour, from the fixed end to the
  // dragged point with horizontal tangents of half their distance.
  const double k = (380 - start.x) * 0.5;
  const double p0x = start.x, p0y = 66, c0x = p0x + k, c1x = 380 - k;
  int on = 0, off = 0;
  for (int i = 30; i <= 170; ++i) {
    const double t = i / 200.0, u = 1 - t;
    const double bx = u * u * u * p0x + 3 * u * u * t * c0x + 3 * u * t * t * c1x + t * t * t * 380;
    const double by = u * u * u * p0y + 3 * u * u * t * p0y + 3 * u * t * t * 40 + t * t * t * 40;
    const Px c = at(static_cast<float>(bx), static_cast<float>(by));
    on += gpu::test::close_to(c, rgb(pal.drop_hover), 30);
    off += gpu::test::close_to(c, rgb(pal.background), 6);
  }
  EXPECT_GT(on, 25) << "dashes";
  EXPECT_GT(off, 10) << "gaps between them";
}

}  // namespace
}  // namespace mirvane::widgets::nodegraph
