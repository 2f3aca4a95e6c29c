// Two nodes and a wire, mounted, laid out, painted and rendered on the
// software Vulkan driver the way a frame draws them; the pixels are read
// back from the GPU texture. With MIRVANE_NODEGRAPH_PNG set the frame is
// also written there as a PNG.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "mirvane/compositor/capas.hpp"
#include "mirvane/compositor/montaje.hpp"
#include "mirvane/compositor/rango.hpp"
#include "mirvane/compositor/render/medicion.hpp"
#include "mirvane/hal/compositor/tests/gpu_comun.hpp"
#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/raster/gpu/renderer.hpp"
#include "mirvane/text/typesetter.hpp"
#include "mirvane/widgets/nodegraph/view.hpp"

namespace mirvane::widgets::nodegraph {
namespace {

namespace prueba = hal::prueba;
using Px = std::array<std::uint8_t, 4>;
constexpr std::uint32_t W = 400, H = 200;

void write_png(const std::vector<std::uint8_t>& rgba, const char* path) {
  // cairo's ARGB32 is B, G, R, A in memory here.
  std::vector<std::uint8_t> bgra(rgba);
  for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  cairo_surface_t* s = cairo_image_surface_create_for_data(bgra.data(), CAIRO_FORMAT_ARGB32, W, H,
                                                           static_cast<int>(W * 4));
  cairo_surface_write_to_png(s, path);
  cairo_surface_destroy(s);
}

Px rgb(const Color& c) {
  auto b = [](float f) { return static_cast<std::uint8_t>(f * 255.0f + 0.5f); };
  return {b(c.r), b(c.g), b(c.b), 255};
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
  compositor::View<int> v = nodegraph_view_spec_ext(std::move(spec), NodegraphExtras<int>{});

  text::TypesetterParley ts;
  layout::LayoutTree tree;
  auto m = compositor::render::montaje::mount(tree, std::move(v));
  auto medir = compositor::render::medicion::medir_hojas(ts, m, true);
  auto lay = tree.compute_with_measure_reciclando(m.root, W, H, medir);
  ASSERT_TRUE(lay.has_value());
  raster::Scene scene;
  compositor::render::rango::paint_range(scene, m.nodes, *lay, ts, 0, m.nodes.size());
  compositor::render::capas::paint_over_at(scene, m.nodes, *lay, ts, 0, 0);

  hal::Hal hal = prueba::abrir();
  auto ren = raster::Renderer::new_(hal);
  ASSERT_TRUE(ren.has_value());
  auto target = prueba::textura(hal, W, H, {});
  ASSERT_TRUE(ren->render_to_view(hal, scene, target.vista, W, H, {0, 0, 0, 1}).has_value());
  const auto out = prueba::leer(hal, hal.device->crear_codificador("lectura"), target);
  if (const char* path = std::getenv("MIRVANE_NODEGRAPH_PNG")) write_png(out, path);
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return prueba::px(out, W, x, y); };

  EXPECT_TRUE(prueba::cerca(at(5, 190), rgb(pal.background))) << "background";
  EXPECT_TRUE(prueba::cerca(at(180, 40), rgb(pal.header_fill))) << "title bar";
  EXPECT_TRUE(prueba::cerca(at(100, 73), rgb(pal.node_fill))) << "node body";
  // The output circle is centred on node 1's right edge in its pin band, the
  // input circle on node 2's left edge.
  EXPECT_TRUE(prueba::cerca(at(210, 61), rgb(pal.output_pin), 2)) << "output pin";
  EXPECT_TRUE(prueba::cerca(at(250, 111), rgb(pal.input_pin), 2)) << "input pin";
  // The wire's midpoint: (210, 64) to (250, 114) with 20 px tangents gives
  // (230, 89) at t = 1/2.
  const Px mid = at(230, 89);
  EXPECT_GT(mid[2], 120) << int{mid[2]};
  EXPECT_LT(at(230, 60)[2], 40) << "off the wire";
  // The selected node's border, 2 px of the wire colour along its bottom
  // (the title bar is drawn over it along the top).
  EXPECT_TRUE(prueba::cerca(at(350, 125), rgb(pal.wire), 8)) << "selection border";
  EXPECT_TRUE(prueba::cerca(at(350, 123), rgb(pal.node_fill), 2)) << "inside the border";
  // The shadow darkens the canvas just below node 1.
  EXPECT_LT(at(100, 77)[0], 13) << int{at(100, 77)[0]};
  // Title text: some bright pixels in node 1's title bar, left of centre.
  int lit = 0;
  for (std::uint32_t y = 30; y < 52; ++y)
    for (std::uint32_t x = 28; x < 80; ++x) lit += at(x, y)[0] > 120;
  EXPECT_GT(lit, 10);
}

}  // namespace
}  // namespace mirvane::widgets::nodegraph
