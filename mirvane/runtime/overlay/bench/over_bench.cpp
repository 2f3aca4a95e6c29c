// The over-layer step of a full frame over 1,000 animated nodes, on a
// headless software GPU: a frame whose over content did not change (the
// fingerprint cache hits, the scratch is only composited) and one whose
// over content changes every frame (its 256 × 64 crop is rasterised and
// uploaded again, then composited).
//
// Timed (manual time, wall clock): `over::paso` as the runtime's over-layer
// hook calls it (existence, box and crop, painting the over scene,
// fingerprint, scratch, raster and upload on a miss, recording the
// composite), then finishing the frame's encoder, submitting it and
// waiting until the GPU is idle, so the upload and the composite draw are
// in the figure. Not timed: animating the nodes' properties, making the
// encoder, and the rest of the frame (main scene, its raster, present).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/gpu/hal.hpp"
#include "mirvane/gpu/passes/compositors.hpp"
#include "mirvane/gpu/upload/renderer.hpp"
#include "mirvane/runtime/overlay/over.hpp"
#include "mirvane/text/typesetter.hpp"

namespace {

using namespace mirvane;
using namespace std::chrono_literals;
namespace over = mirvane::runtime::over;
using N = mount::MountedNode<int>;
using view::Color;

constexpr std::uint32_t W = 1280, H = 800;
constexpr std::size_t kNodes = 1000;
// The over content's box, with its shadow and the 8 pixels of margin,
// snaps to the tiles (320, 192)–(576, 256).
constexpr std::array<std::uint32_t, 2> kCrop{256, 64};

// The device, the renderer, the compositor and the frame's target, made
// once per process.
struct Fixture {
  std::optional<gpu::Hal> hal;
  std::optional<gpu::upload::Renderer> renderer;
  std::optional<gpu::passes::OverlayCompositor> compositor;
  std::shared_ptr<gpu::TextureView> target_tex;
  std::string error;

  Fixture() {
    // Keeps the software driver mapped to the end of the process.
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    auto h = gpu::Hal::new_con_display(nullptr);
    if (!h) {
      error = "no headless device: " + h.error().debug();
      return;
    }
    hal.emplace(std::move(*h));
    auto r = gpu::upload::Renderer::new_(*hal);
    if (!r) {
      error = "no renderer: " + r.error().texto();
      return;
    }
    renderer.emplace(std::move(*r));
    compositor.emplace(gpu::passes::OverlayCompositor::new_(*hal->device));
    gpu::TextureDescriptor d;
    d.label = "mirvane-ui-over-bench-frame";
    d.width = W;
    d.height = H;
    d.usages = gpu::usage::TEXTURE_BINDING | gpu::usage::RENDER_ATTACHMENT | gpu::usage::COPY_DST;
    target_tex = hal->device->create_view(hal->device->create_texture(d));
  }
};

Fixture& fixture() {
  static Fixture g;
  return g;
}

// The environment, or none after skipping the benchmark with its error.
Fixture* ready(benchmark::State& state) {
  Fixture& g = fixture();
  if (g.error.empty()) return &g;
  state.SkipWithError(g.error.c_str());
  return nullptr;
}

text::TypesetterParley& typesetter() {
  static text::TypesetterParley ts;
  return ts;
}

// A canvas of 1,000 nodes: a grid of animated cells, and among them two
// over-layer subtrees (a floating tool card with a label and three chips,
// and a caret beside it).
struct Canvas {
  std::vector<N> nodes;
  layout::ComputedLayout layout;
  std::vector<std::size_t> cells, chips;
  std::size_t caret = 0;

  N& add(layout::Rect r) {
    N& n = nodes.emplace_back();
    n.id = nodes.size();
    n.subtree_end = nodes.size();
    layout.insert(n.id, r);
    return n;
  }
  void cell() {
    const std::size_t k = cells.size();
    cells.push_back(nodes.size());
    N& n = add({static_cast<float>(k % 40) * 32, static_cast<float>(k / 40) * 32, 28, 28});
    n.radius = 4;
    n.rare_block = std::make_unique<view::ViewRare<int>>();
    view::AnimSpec s;
    s.key = k;
    s.duration = 200ms;
    s.enter = true;
    n.rare_block->anim = s;
  }
  void card_view() {
    const std::size_t i = nodes.size();
    N& card = add({336, 204, 200, 36});
    card.over_layer = true;
    card.radius = 6;
    card.background = Color{0.15f, 0.15f, 0.2f, 0.95f};
    card.rare_block = std::make_unique<view::ViewRare<int>>();
    card.rare_block->shadow = view::Shadow{{0, 0, 0, 0.4f}, 2, {0, 2}, 0};
    N& label = add({344, 212, 80, 20});
    view::TextSpec t;
    t.text = "Arrastrar";
    t.size = 12;
    t.color = Color{1, 1, 1, 1};
    label.text = t;
    for (int c = 0; c < 3; ++c) {
      chips.push_back(nodes.size());
      N& chip = add({432 + static_cast<float>(c) * 32, 210, 24, 24});
      chip.radius = 12;
      chip.background = Color{0.3f, 0.6f, 1.0f, 1};
    }
    nodes[i].subtree_end = nodes.size();
  }

  Canvas() {
    add({0, 0, static_cast<float>(W), static_cast<float>(H)});
    while (nodes.size() < kNodes) {
      if (nodes.size() == 500) card_view();
      if (nodes.size() == 700) {
        caret = nodes.size();
        N& c = add({548, 206, 2, 28});
        c.over_layer = true;
        c.background = Color{1, 1, 1, 1};
      }
      cell();
    }
    nodes[0].subtree_end = nodes.size();
  }

  // Frame `f` of the running tweens: every cell shows a new colour; with
  // `over`, the chips and the caret too. No rectangle moves, so the crop
  // stays the same.
  void animate(std::uint64_t f, bool over) {
    const float t = static_cast<float>(f % 60) / 60.0f;
    for (std::size_t i : cells) nodes[i].background = Color{t, 0.5f, 1 - t, 1};
    if (!over) return;
    for (std::size_t i : chips) nodes[i].background = Color{0.3f, t, 1.0f, 1};
    nodes[caret].opacity = 1 - t;
  }
};

// One over-layer step per iteration, after `animar`; `miss` says whether
// the over content changes (every frame must miss) or not (every frame
// must hit).
void over_step(benchmark::State& state, bool miss) {
  Fixture* ge = ready(state);
  if (!ge) return;
  Fixture& g = *ge;
  gpu::Device& dev = *g.hal->device;
  Canvas l;
  over::OverState st;
  const over::NodeList<int> main{l.nodes, l.layout, std::nullopt, std::nullopt};
  // The defaults, whatever the environment says: a switch such as
  // MIRVANE_OVER_NOCACHE would measure another path.
  const over::Switches sw{};
  const over::Gpu::Raster raster = over::raster_of(*g.renderer, *g.hal);
  std::vector<std::string> notices;

  const auto cuadro = [&](std::uint64_t f, double* paso_us, double* espera_us) {
    l.animate(f, miss);
    gpu::CommandEncoder enc = dev.create_encoder("mirvane-ui-over-bench");
    over::Gpu gp{*g.hal,       *g.compositor, enc,
                 g.target_tex, raster,        [&](std::string_view t) { notices.emplace_back(t); }};
    const auto t0 = std::chrono::steady_clock::now();
    const over::Outcome r = over::paso<int>(gp, st, main, nullptr, typesetter(), W, H, sw, true);
    const auto t1 = std::chrono::steady_clock::now();
    std::vector<gpu::CommandBuffer> b;
    b.push_back(enc.finish());
    dev.submit(std::move(b));
    dev.poll(true);
    const auto t2 = std::chrono::steady_clock::now();
    if (paso_us) *paso_us = std::chrono::duration<double, std::micro>(t1 - t0).count();
    if (espera_us) *espera_us = std::chrono::duration<double, std::micro>(t2 - t1).count();
    return r;
  };

  // The first frame makes the scratch and fills the cache.
  std::uint64_t f = 0;
  if (!cuadro(f, nullptr, nullptr).composited || !st.over_scratch) {
    state.SkipWithError("the first frame composited nothing");
    return;
  }
  double paso_us = 0, espera_us = 0, paint_us = 0, tex_us = 0, raster_us = 0, hits = 0;
  for (auto _ : state) {
    double p = 0, e = 0;
    const over::Outcome r = cuadro(++f, &p, &e);
    state.SetIterationTime((p + e) * 1e-6);
    if (!r.composited) {
      state.SkipWithError("a frame composited nothing");
      break;
    }
    if (r.cache_hit == miss) {
      state.SkipWithError(miss ? "a changed over layer hit the cache"
                               : "an unchanged over layer missed the cache");
      break;
    }
    if (st.over_scratch->size != kCrop) {
      state.SkipWithError("the crop is not 256x64");
      break;
    }
    paso_us += p;
    espera_us += e;
    paint_us += r.paint_us;
    tex_us += r.tex_us;
    raster_us += r.raster_us;
    hits += r.cache_hit ? 1 : 0;
  }
  if (!notices.empty()) state.SkipWithError(notices.front().c_str());
  const auto mean = [](double v) {
    return benchmark::Counter(v, benchmark::Counter::kAvgIterations);
  };
  state.counters["nodos"] = static_cast<double>(l.nodes.size());
  state.counters["crop_w"] = st.over_scratch ? st.over_scratch->size[0] : 0;
  state.counters["crop_h"] = st.over_scratch ? st.over_scratch->size[1] : 0;
  state.counters["hit"] = mean(hits);
  // Where the time goes: the step itself (paint, then fingerprint and
  // scratch, then raster and upload), and the submit and wait after it.
  state.counters["paso_us"] = mean(paso_us);
  state.counters["paint_us"] = mean(paint_us);
  state.counters["tex_us"] = mean(tex_us);
  state.counters["raster_us"] = mean(raster_us);
  state.counters["espera_us"] = mean(espera_us);
}

// References for the figures above: the round trip of one submission that
// carries no work (which any frame that submits pays), and the composite of
// a 256 × 64 texture alone, recorded, submitted and waited for.
void round_trip(benchmark::State& state, bool composite) {
  Fixture* ge = ready(state);
  if (!ge) return;
  Fixture& g = *ge;
  gpu::Device& dev = *g.hal->device;
  gpu::TextureDescriptor d;
  d.label = "mirvane-ui-over-bench-source";
  d.width = kCrop[0];
  d.height = kCrop[1];
  d.usages = gpu::usage::TEXTURE_BINDING | gpu::usage::COPY_DST;
  const auto fuente = dev.create_view(dev.create_texture(d));
  for (auto _ : state) {
    gpu::CommandEncoder enc = dev.create_encoder("mirvane-ui-over-bench");
    const auto t0 = std::chrono::steady_clock::now();
    if (composite)
      g.compositor->composite_rect(dev, *g.hal->queue, enc, g.target_tex, fuente, 320, 192,
                                   kCrop[0], kCrop[1], W, H);
    std::vector<gpu::CommandBuffer> b;
    b.push_back(enc.finish());
    dev.submit(std::move(b));
    dev.poll(true);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_EmptySubmit(benchmark::State& state) { round_trip(state, false); }
void BM_CompositeOnly256x64(benchmark::State& state) { round_trip(state, true); }

void BM_OverHit(benchmark::State& state) { over_step(state, false); }
void BM_OverMiss256x64(benchmark::State& state) { over_step(state, true); }
BENCHMARK(BM_OverHit)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverMiss256x64)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptySubmit)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompositeOnly256x64)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
