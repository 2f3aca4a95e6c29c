// Everything the runtime keeps with the main window (`RuntimeState`), what a
// frame leaves for input between frames (`RenderCache`), and the hooks
// through which input, motion, accessibility and device-loss handling join
// the loop.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "mirvane/gpu/hal.hpp"
#include "mirvane/gpu/passes/compositors.hpp"
#include "mirvane/gpu/surface.hpp"
#include "mirvane/gpu/upload/renderer.hpp"
#include "mirvane/hit/hit_index.hpp"
#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/motion/anim.hpp"
#include "mirvane/motion/hero.hpp"
#include "mirvane/motion/ripple.hpp"
#include "mirvane/mount/memo.hpp"
#include "mirvane/mount/retained.hpp"
#include "mirvane/paint/cache.hpp"
#include "mirvane/paint/hints.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/text/typesetter.hpp"
#include "mirvane/ui/app.hpp"
#include "mirvane/ui/estado_entrada.hpp"
#include "mirvane/ui/over/over.hpp"
#include "mirvane/ui/plataforma.hpp"

namespace mirvane::ui {

template <view::Message Msg>
using Mounted = mount::Mounted<Msg>;
using layout::ComputedLayout;

// The window surface as the runtime drives it; the window's own surface in
// production, a stand-in in tests.
class SuperficieUi {
 public:
  virtual ~SuperficieUi() = default;
  virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
  virtual platform::Result<gpu::Frame, gpu::SurfaceError> acquire() = 0;
  virtual void present(gpu::Frame frame, const gpu::Hal& hal) = 0;
  // The size the surface is configured with.
  virtual std::pair<std::uint32_t, std::uint32_t> configurada() const = 0;
  // Releases the OS surface before the GPU stack is rebuilt; every later
  // acquire reports device loss.
  virtual void soltar_vk_surface() {}
};

class SuperficieWinit final : public SuperficieUi {
 public:
  explicit SuperficieWinit(gpu::WinitSurface s) : s_(std::move(s)) {}
  void resize(std::uint32_t w, std::uint32_t h) override { s_.resize(w, h); }
  platform::Result<gpu::Frame, gpu::SurfaceError> acquire() override { return s_.acquire(); }
  void present(gpu::Frame f, const gpu::Hal& hal) override { s_.present(std::move(f), hal); }
  std::pair<std::uint32_t, std::uint32_t> configurada() const override {
    return {s_.config().width, s_.config().height};
  }
  void soltar_vk_surface() override { s_.soltar_vk_surface(); }
  gpu::WinitSurface& winit() { return s_; }

 private:
  gpu::WinitSurface s_;
};

template <view::Message Msg>
struct OverlayCache {
  std::optional<std::size_t> hover;
  Mounted<Msg> mounted;
  ComputedLayout layout;
  hit::Indice indice;  // of `mounted` and `layout`, for hit tests
};

template <view::Message Msg>
struct RenderCache {
  std::optional<std::size_t> drop_target;
  std::optional<OverlayCache<Msg>> overlay;
  Mounted<Msg> mounted;
  ComputedLayout layout;
  hit::Indice indice;  // of `mounted` and `layout`, for hit tests
};

struct LastFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool animating = false;
  bool rippling = false;
  bool overlay = false;
  bool gpu_passes = false;
  friend bool operator==(const LastFrame&, const LastFrame&) = default;
};

template <App A>
struct RuntimeState {
  using Msg = typename A::Msg;

  RuntimeState(std::shared_ptr<plataforma::VentanaUi> w, gpu::Hal h,
               std::unique_ptr<SuperficieUi> s, gpu::upload::Renderer r,
               gpu::passes::OverlayCompositor o, gpu::passes::BlurCompositor b,
               gpu::passes::ColorFilterCompositor c, std::optional<typename A::Model> m,
               text::TypesetterParley ts)
      : window(std::move(w)),
        hal(std::move(h)),
        surface(std::move(s)),
        renderer(std::move(r)),
        overlay_compositor(std::move(o)),
        blur_compositor(std::move(b)),
        color_compositor(std::move(c)),
        model(std::move(m)),
        typesetter(std::move(ts)) {}

  // Window and GPU.
  std::shared_ptr<plataforma::VentanaUi> window;
  gpu::Hal hal;
  std::unique_ptr<SuperficieUi> surface;
  gpu::upload::Renderer renderer;
  gpu::passes::OverlayCompositor overlay_compositor;
  gpu::passes::BlurCompositor blur_compositor;
  gpu::passes::ColorFilterCompositor color_compositor;

  // Accessibility.
  std::array<std::uint8_t, 16> a11y_tree_id{};

  // Model.
  std::optional<typename A::Model> model;

  // Text and layout.
  text::TypesetterParley typesetter;
  layout::LayoutTree layout_tree;
  layout::LayoutTree overlay_tree;
  std::optional<mount::RetainedLayout<Msg>> retained_layout;
  std::optional<Mounted<Msg>> recycled_mounted;
  std::optional<ComputedLayout> recycled_layout;
  mount::MemoRegistry<Msg> memos;

  // Last frame.
  std::optional<RenderCache<Msg>> render_cache;
  scene::Scene scene;
  paint::cache::RepaintCache repaint_cache = paint::cache::RepaintCache::new_();
  std::optional<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> scene_fingerprint;
  std::optional<LastFrame> last_frame;
  std::uint32_t acquire_failures = 0;
  bool device_lost = false;
  // Over-layer scratch, its fingerprint and diagnostics.
  over::EstadoOver over;

  // Motion.
  motion::anim::AnimRegistry anims;
  motion::anim::SizeAnimRegistry size_anims;
  motion::hero::HeroRegistry heroes;
  motion::ripple::RippleRegistry ripples;
  std::optional<paint::hints::DetectorBoundaries> boundaries;

  // Pointer.
  std::optional<std::size_t> hovered;
  std::optional<std::uint64_t> focused_key;
  std::optional<DragState> drag;
  std::optional<Seleccion> selection;
  std::array<double, 2> pointer{0.0, 0.0};
  std::optional<std::pair<float, float>> pending_wheel;
  // Clicks waiting for their release or deadline, the long press, the last
  // tap, and the callbacks of the drag in progress.
  EntradaPuntero<Msg> puntero;
  std::uint8_t cursor_icon = 21;  // none set
  bool dragged_out = false;
  bool fullscreen = false;

  // Drops what the last frame left, so that the next frame mounts again;
  // its list and layout are parked for that frame to recycle.
  void invalidar_render() {
    // 1.
    if (!render_cache) return;
    RenderCache<Msg> rc = std::move(*render_cache);
    render_cache.reset();
    // 2-3.
    recycled_mounted = std::move(rc.mounted);
    recycled_layout = std::move(rc.layout);
    // 4. The overlay part and the drop target go with `rc`.
  }
};

template <App A>
class Runtime;
template <App A>
struct SecondaryState;

// What a full frame hands the motion, paint-over and over-layer hooks.
template <view::Message Msg>
struct ListasCuadro {
  Mounted<Msg>& mounted;
  ComputedLayout& layout;
  OverlayCache<Msg>* overlay;
  std::optional<std::size_t> hover;
  std::optional<std::size_t> drop_target;
  std::uint32_t width = 0, height = 0;  // of the acquired frame
};

// The hooks through which input, motion, accessibility and GPU recovery
// join the loop. SEAM: each defaults to nothing registered, which leaves the
// event ignored or the frame without that effect.
template <App A>
struct Enganches {
  using Msg = typename A::Msg;
  using Rt = Runtime<A>;
  using St = RuntimeState<A>;
  using Ev = plataforma::EventoVentana;

  // Keyboard (keys, typed text), modifiers.
  std::function<void(Rt&, const plataforma::ev::KeyboardInput&)> tecla;
  std::function<void(Rt&, const plataforma::ev::TextInput&)> texto;
  // Pointer: called after the position was stored (selection, long press
  // and click cancelling, drag moves, hover, on_pointer_move).
  std::function<void(Rt&, const plataforma::ev::CursorMoved&)> cursor;
  std::function<void(Rt&, const plataforma::ev::MouseInput&)> raton;
  std::function<void(Rt&, const plataforma::ev::MouseWheel&)> rueda;
  std::function<void(Rt&, const Ev&)> gesto;  // pinch and rotation
  // Window focus lost: cancel a drag.
  std::function<void(Rt&)> foco_perdido;
  // Before the main window's state is dropped on suspend.
  std::function<void(Rt&)> suspendido;
  // Before the loop waits: own key repeat, long press, deferred click. Sets
  // `poll` when the loop must not wait; returns the earliest deadline.
  std::function<std::optional<plataforma::Instante>(Rt&, plataforma::Instante ahora, bool& poll)>
      temporizadores;
  // Accessibility: the tree after a frame, and actions on its nodes.
  std::function<void(St&)> push_a11y_tree;
  std::function<std::optional<std::size_t>(const RenderCache<Msg>*, std::uint64_t id)>
      mounted_idx_for;
  std::function<std::optional<Msg>(St&, std::size_t idx, const AccionPedida&)> accion_propia;
  std::function<std::optional<Msg>(St&, const AccionPedida&)> accion_externa;
  // The frame: a wheel turn left pending, and motion on the mounted list.
  std::function<void(St&, const Handle<Msg>&, float dx, float dy)> process_wheel;
  // Size animations on the fresh view before mounting; then property and
  // hero animations after layout: each true while running.
  std::function<bool(St&, View<Msg>&, plataforma::Instante t_view)> reconciliar_tamanos;
  std::function<bool(St&, const ListasCuadro<Msg>&, plataforma::Instante t_view)>
      reconciliar_movimiento;
  // Exit ghosts, selection, ripples and the drag ghost over the main scene:
  // true while ripples run.
  std::function<bool(St&, const ListasCuadro<Msg>&, plataforma::Instante t_view)> pintar_encima;
  // The text selection's highlight, which `pintar_encima` paints between the
  // exit ghosts and the ripples.
  std::function<void(St&, const ListasCuadro<Msg>&)> pintar_seleccion;
  // The over layer into the frame (statistics on or off).
  std::function<over::Resultado(St&, const ListasCuadro<Msg>&, gpu::CommandEncoder&,
                                const gpu::Frame&, bool stats)>
      over_layer;
  // The accessibility adapter attaches before the window is first shown;
  // then it follows the window's moves.
  std::function<void(Rt&, plataforma::VentanaUi&)> adjuntar_a11y;
  std::function<void(Rt&, const plataforma::ev::Moved&)> ventana_movida;
  // A secondary window's tree after it was drawn, its moves, and its
  // removal before the window goes.
  std::function<void(Rt&, SecondaryState<A>&)> push_a11y_secundaria;
  std::function<void(Rt&, SecondaryState<A>&, const plataforma::ev::Moved&)> secundaria_movida;
  std::function<void(Rt&, SecondaryState<A>&)> secundaria_cerrada;
  // The GPU rebuild after a device loss makes instances and the 2D renderer
  // through these; empty: the platform's own.
  gpu::InstanceFactory fabrica_instancias;
  std::function<platform::Result<gpu::upload::Renderer, gpu::upload::RasterError>(const gpu::Hal&)>
      crear_renderer;
  // The content of a secondary window; empty: an empty view.
  std::function<View<Msg>(const typename A::Model&, std::uint64_t key)> vista_secundaria;
};

}  // namespace mirvane::ui
