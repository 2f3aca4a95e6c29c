/*
 * Records Vulkan passes that draw one view over another, blur a region or run a region through a
 * colour matrix. Plain CPU functions first turn rectangles, sigma and matrices into uniform
 * contents and scissors, which the compositor classes then hand to the draws. Blur and colour
 * filter go from the target to a scratch texture and back, so that no pass samples the image it
 * renders to, and they keep that scratch between calls until the size changes. The draws are only
 * recorded into the caller's encoder, which is also given a hold on the objects they use.
 */
#include "mirvane/hal/compositor/compositores.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/entorno/entorno.hpp"

namespace mirvane::hal::compositor {

namespace {

// These arrays hold 32-bit words, the unit SPIR-V is made of, filled from includes.
// SPV_PANTALLA_VERT serves both the blur and the colour pipeline.
const std::uint32_t SPV_OVERLAY_VERT[] =
#include "overlay.vert.inc"
    ;
const std::uint32_t SPV_OVERLAY_FRAG[] =
#include "overlay.frag.inc"
    ;
const std::uint32_t SPV_PANTALLA_VERT[] =
#include "pantalla.vert.inc"
    ;
const std::uint32_t SPV_BLUR_FRAG[] =
#include "blur.frag.inc"
    ;
const std::uint32_t SPV_COLOR_FRAG[] =
#include "color.frag.inc"
    ;

// Truncation to unsigned pixels, saturating: negative and NaN give 0.
std::uint32_t a_pixel(float v) {
  // Written as !(v > 0) so that NaN lands here too. The upper test is needed because converting a
  // float beyond the range is undefined. 12.9 gives 12.
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(v);
}

// Views v in place without copying, so v must outlive the span.
template <class T>
std::span<const std::byte> bytes_de(const T& v) {
  return std::as_bytes(std::span<const T, 1>(&v, 1));
}

// The resource arrays given to crear_grupo list texture, sampler and uniform in this same order.
// The overlay makes its uniform visible to the vertex stage, the other two to the fragment stage.
pase::Layout layout_comun(Dispositivo& d, VkShaderStageFlags etapa_uniforme) {
  return pase::crear_layout(d, {{pase::Enlace::Textura, VK_SHADER_STAGE_FRAGMENT_BIT},
                                {pase::Enlace::Sampler, VK_SHADER_STAGE_FRAGMENT_BIT},
                                {pase::Enlace::Uniforme, etapa_uniforme}});
}

BlurScratch crear_scratch(Dispositivo& d, const char* etiqueta, std::uint32_t w, std::uint32_t h) {
  DescriptorTextura desc;
  desc.etiqueta = etiqueta;
  desc.ancho = w;
  desc.alto = h;
  desc.formato = VK_FORMAT_R8G8B8A8_UNORM;
  desc.usos = uso::TEXTURE_BINDING | uso::RENDER_ATTACHMENT;
  BlurScratch s;
  s.texture = d.crear_textura(desc);
  s.view = d.crear_vista(s.texture);
  return s;
}

// One full-target draw from `origen` into `destino` inside the scissor.
void pase_completo(Dispositivo& d, CodificadorComandos& enc, const pase::Pipeline& pipe,
                   const pase::Layout& layout, const pase::Sampler& samp, const Vista& origen,
                   const Vista& destino, std::uint32_t w, std::uint32_t h,
                   const std::shared_ptr<Buffer>& ubo, std::size_t ubo_tam, VkRect2D tijera) {
  const pase::Recurso rec[] = {{origen->vk(), VK_NULL_HANDLE, VK_NULL_HANDLE, 0},
                               {VK_NULL_HANDLE, samp.sampler, VK_NULL_HANDLE, 0},
                               {VK_NULL_HANDLE, VK_NULL_HANDLE, ubo->vk(), ubo_tam}};
  pase::Grupo g = pase::crear_grupo(d, layout, rec);
  if (g.set == VK_NULL_HANDLE) return;
  const VkCommandBuffer cb = enc.vk();
  // Recorded before the pass begins, so that it stands between this draw and the earlier pass that
  // wrote origen.
  enc.barrera();
  pase::begin(cb, {destino->vk(), w, h, false, true, VK_NULL_HANDLE});
  vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe.pipeline);
  vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe.layout, 0, 1, &g.set, 0,
                          nullptr);
  pase::viewport(cb, w, h, tijera);
  vkCmdDraw(cb, 3, 1, 0, 0);
  pase::end(cb);
  // The group and the uniform buffer lose their local owners when the callers return, while the
  // recorded commands still need them at execution.
  enc.retener(g.vida);
  enc.retener(ubo);
  enc.retener(origen);
  enc.retener(destino);
  enc.retener(pipe.vida);
  enc.retener(layout.vida);
  enc.retener(samp.vida);
}

// The scratch for a target of w × h: made on first use and when the size changes.
void asegurar_scratch(Dispositivo& d, std::optional<BlurScratch>& s, std::uint32_t& sw,
                      std::uint32_t& sh, const char* etiqueta, std::uint32_t w, std::uint32_t h) {
  if (s && sw == w && sh == h) return;
  // Commands already recorded may still name the old view; pase_completo gave their encoder a hold
  // on it.
  s = crear_scratch(d, etiqueta, w, h);
  sw = w;
  sh = h;
}

}  // namespace

// ---- CPU side ----------------------------------------------------------------------

std::array<float, 4> destino_ndc(float x, float y, float w, float h, std::uint32_t ancho,
                                 std::uint32_t alto) {
  // The result is left, top, right, bottom with y pointing up. On an 800 × 400 target, x = 100, y
  // = 50, w = 200, h = 100 gives -0.75, 0.75, -0.25, 0.25. A zero size counts as 1 to avoid
  // dividing by zero.
  const float W = static_cast<float>(ancho == 0 ? 1 : ancho);
  const float H = static_cast<float>(alto == 0 ? 1 : alto);
  return {2.0f * x / W - 1.0f, 1.0f - 2.0f * y / H, 2.0f * (x + w) / W - 1.0f,
          1.0f - 2.0f * (y + h) / H};
}

// Three sigmas, rounded up and capped: 2.5 gives 8, while 20 would give 60 and gets 32.
float blur_radius(float sigma) { return std::min(std::ceil(3.0f * sigma), 32.0f); }

// The sizes must not be 0, since they are divisors; blur returns early on such targets. A width of
// 800 gives a horizontal pixel size of 0.00125.
BlurParams blur_params(bool horizontal, std::uint32_t ancho, std::uint32_t alto, float sigma) {
  BlurParams p{};
  p.direction[0] = horizontal ? 1.0f : 0.0f;
  p.direction[1] = horizontal ? 0.0f : 1.0f;
  p.pixel_size[0] = 1.0f / static_cast<float>(ancho);
  p.pixel_size[1] = 1.0f / static_cast<float>(alto);
  p.sigma = sigma;
  p.radius = blur_radius(sigma);
  return p;
}

ColorParams color_params(const std::array<float, 20>& m) {
  ColorParams p{};
  float* filas[4] = {p.r, p.g, p.b, p.a};
  for (std::size_t f = 0; f < 4; ++f) {
    // The matrix is stored in rows of five, four factors and then an offset: m[7] becomes p.g[2]
    // and m[9] becomes p.bias[1].
    for (std::size_t c = 0; c < 4; ++c) filas[f][c] = m[f * 5 + c];
    p.bias[f] = m[f * 5 + 4];
  }
  return p;
}

ColorParams color_identidad() {
  ColorParams p{};
  p.r[0] = p.g[1] = p.b[2] = p.a[3] = 1.0f;
  return p;
}

std::optional<Recorte> recortar(const std::array<float, 4>& region, std::uint32_t ancho,
                                std::uint32_t alto) {
  const float x = region[0], y = region[1], w = region[2], h = region[3];
  const float W = static_cast<float>(ancho), H = static_cast<float>(alto);
  // Edges are truncated, not sizes, and the end is exclusive: x = 10.7 with w = 5 covers columns
  // 10 to 14. On a target 40 wide, x = -5 with w = 50 becomes 0 to 40.
  Recorte r{a_pixel(std::max(x, 0.0f)), a_pixel(std::max(y, 0.0f)),
            a_pixel(std::max(std::min(x + w, W), 0.0f)),
            a_pixel(std::max(std::min(y + h, H), 0.0f))};
  // Also catches negative sizes, regions wholly outside and slivers: x = 10.2 with w = 0.5
  // truncates to 10 at both ends.
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return std::nullopt;
  return r;
}

// Matches the whole word, ignoring case and surrounding blanks: " Straight " is true, while
// "straight alpha" and null are false.
bool blend_recta(const char* valor) {
  if (!valor) return false;
  std::string_view v(valor);
  auto blanco = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!v.empty() && blanco(v.front())) v.remove_prefix(1);
  while (!v.empty() && blanco(v.back())) v.remove_suffix(1);
  constexpr std::string_view STRAIGHT = "straight";
  if (v.size() != STRAIGHT.size()) return false;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(v[i])) != STRAIGHT[i]) return false;
  return true;
}

// ---- overlay ---------------------------------------------------------------------

OverlayCompositor OverlayCompositor::new_(Dispositivo& device) {
  OverlayCompositor c;
  c.layout_ = layout_comun(device, VK_SHADER_STAGE_VERTEX_BIT);
  // Read once per compositor: the blend mode is built into the pipeline, so changing the variable
  // later does not affect this one.
  const auto blend = platform::entorno::variable("MIRVANE_OVERLAY_BLEND");
  c.recta_ = blend_recta(blend ? blend->c_str() : nullptr);
  pase::DescPipeline d;
  d.vs = SPV_OVERLAY_VERT;
  d.fs = SPV_OVERLAY_FRAG;
  // An unset variable or any other word means premultiplied.
  d.mezcla = c.recta_ ? pase::Mezcla::Recta : pase::Mezcla::Premultiplicada;
  d.grupos = {c.layout_.layout};
  c.pipeline_ = pase::crear_pipeline(device, d);
  c.sampler_ = pase::crear_sampler(device, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST);
  return c;
}

void OverlayCompositor::composite_rect(Dispositivo& device, Cola& queue,
                                       CodificadorComandos& encoder, const Vista& target,
                                       const Vista& source, float x, float y, float w, float h,
                                       std::uint32_t target_width,
                                       std::uint32_t target_height) const {
  // The rectangle is scaled by the given size, while the viewport in composite_ndc comes from the
  // view itself, so the two sizes must agree for it to land on the intended pixels.
  composite_ndc(device, queue, encoder, target, source,
                destino_ndc(x, y, w, h, target_width, target_height));
}

void OverlayCompositor::composite(Dispositivo& device, Cola& queue, CodificadorComandos& encoder,
                                  const Vista& target, const Vista& source) const {
  // These are the edges destino_ndc yields for a rectangle covering the full target.
  composite_ndc(device, queue, encoder, target, source, {-1.0f, 1.0f, 1.0f, -1.0f});
}

void OverlayCompositor::composite_ndc(Dispositivo& device, Cola& queue,
                                      CodificadorComandos& encoder, const Vista& target,
                                      const Vista& source, const std::array<float, 4>& dst) const {
  (void)queue;
  if (!pipeline_.valido() || !target || !source) return;
  // Each composite has its own uniform buffer: one shared buffer written
  // through the queue would put every composite of a submission at the
  // rectangle written last.
  auto ubo = pase::uniforme(device, "mirvane-overlay-uniforms", bytes_de(dst));
  const pase::Recurso rec[] = {{source->vk(), VK_NULL_HANDLE, VK_NULL_HANDLE, 0},
                               {VK_NULL_HANDLE, sampler_.sampler, VK_NULL_HANDLE, 0},
                               {VK_NULL_HANDLE, VK_NULL_HANDLE, ubo->vk(), 16}};
  pase::Grupo g = pase::crear_grupo(device, layout_, rec);
  if (g.set == VK_NULL_HANDLE) return;
  const VkCommandBuffer cb = encoder.vk();
  const std::uint32_t w = target->ancho(), h = target->alto();
  encoder.barrera();
  pase::begin(cb, {target->vk(), w, h, false, true, VK_NULL_HANDLE});
  vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline);
  vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.layout, 0, 1, &g.set, 0,
                          nullptr);
  pase::viewport(cb, w, h, VkRect2D{{0, 0}, {w, h}});
  vkCmdDraw(cb, 6, 1, 0, 0);
  pase::end(cb);
  encoder.retener(g.vida);
  encoder.retener(ubo);
  encoder.retener(target);
  encoder.retener(source);
  encoder.retener(pipeline_.vida);
  encoder.retener(layout_.vida);
  encoder.retener(sampler_.vida);
}

// ---- blur ------------------------------------------------------------------------

BlurCompositor BlurCompositor::new_(Dispositivo& device) {
  BlurCompositor c;
  c.layout_ = layout_comun(device, VK_SHADER_STAGE_FRAGMENT_BIT);
  pase::DescPipeline d;
  d.vs = SPV_PANTALLA_VERT;
  d.fs = SPV_BLUR_FRAG;
  d.grupos = {c.layout_.layout};
  c.pipeline_ = pase::crear_pipeline(device, d);
  c.sampler_ = pase::crear_sampler(device, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST);
  return c;
}

void BlurCompositor::blur(Dispositivo& device, Cola& queue, CodificadorComandos& encoder,
                          const Vista& target, std::uint32_t target_width,
                          std::uint32_t target_height, const std::array<float, 4>& region,
                          float sigma) {
  (void)queue;
  // 1. Nothing to do; a non-finite sigma is nothing too.
  if (target_width == 0 || target_height == 0 || !(sigma > 0.0f) || !std::isfinite(sigma)) return;
  // 2.
  const auto r = recortar(region, target_width, target_height);
  // Checked before the scratch is touched, so an empty region allocates nothing.
  if (!r || !pipeline_.valido() || !target) return;
  // 3.
  asegurar_scratch(device, scratch_, ancho_, alto_, "mirvane-blur-scratch", target_width,
                   target_height);
  // 4-6.
  const BlurParams h = blur_params(true, target_width, target_height, sigma);
  const BlurParams v = blur_params(false, target_width, target_height, sigma);
  // Two buffers, because both passes are recorded before either runs: a single one rewritten in
  // between would give both the last direction.
  auto ubo_h = pase::uniforme(device, "mirvane-blur-ubo-h", bytes_de(h));
  auto ubo_v = pase::uniforme(device, "mirvane-blur-ubo-v", bytes_de(v));
  const VkRect2D tijera{{static_cast<std::int32_t>(r->x0), static_cast<std::int32_t>(r->y0)},
                        {r->x1 - r->x0, r->y1 - r->y0}};
  // 7. The horizontal pass also covers the rows the vertical pass reads
  // above and below the region, up to the radius, inside the target.
  const auto radio = static_cast<std::uint32_t>(h.radius);
  // Sigma 4 gives radius 12, so rows 100 to 200 widen to 88 to 212. The comparison avoids unsigned
  // wrap near the top: row 5 gives 0.
  const std::uint32_t y0 = r->y0 > radio ? r->y0 - radio : 0;
  const std::uint32_t y1 = std::min(target_height, r->y1 + radio);
  const VkRect2D tijera_h{{static_cast<std::int32_t>(r->x0), static_cast<std::int32_t>(y0)},
                          {r->x1 - r->x0, y1 - y0}};
  // Columns need no widening, since the second pass has a vertical direction only. Outside this
  // scissor the draw leaves the scratch unwritten, so the vertical pass must not depend on it.
  pase_completo(device, encoder, pipeline_, layout_, sampler_, target, scratch_->view, target_width,
                target_height, ubo_h, sizeof(BlurParams), tijera_h);
  // 8.
  pase_completo(device, encoder, pipeline_, layout_, sampler_, scratch_->view, target, target_width,
                target_height, ubo_v, sizeof(BlurParams), tijera);
  encoder.barrera();
}

// ---- colour filter -----------------------------------------------------------------

ColorFilterCompositor ColorFilterCompositor::new_(Dispositivo& device) {
  ColorFilterCompositor c;
  c.layout_ = layout_comun(device, VK_SHADER_STAGE_FRAGMENT_BIT);
  pase::DescPipeline d;
  d.vs = SPV_PANTALLA_VERT;
  d.fs = SPV_COLOR_FRAG;
  d.grupos = {c.layout_.layout};
  c.pipeline_ = pase::crear_pipeline(device, d);
  // Source and destination have the same size, so nearest filtering reads one texel per pixel
  // without mixing neighbours.
  c.sampler_ = pase::crear_sampler(device, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST);
  return c;
}

void ColorFilterCompositor::apply(Dispositivo& device, Cola& queue, CodificadorComandos& encoder,
                                  const Vista& target, std::uint32_t target_width,
                                  std::uint32_t target_height, const std::array<float, 4>& region,
                                  const std::array<float, 20>& matrix) {
  (void)queue;
  if (target_width == 0 || target_height == 0) return;
  const auto r = recortar(region, target_width, target_height);
  if (!r || !pipeline_.valido() || !target) return;
  asegurar_scratch(device, scratch_, ancho_, alto_, "mirvane-color-filter-scratch", target_width,
                   target_height);
  const ColorParams aplicar = color_params(matrix);
  const ColorParams copia = color_identidad();
  // Separate buffers here too, as the matrix and the identity must both be intact when the two
  // recorded draws run.
  auto ubo_a = pase::uniforme(device, "mirvane-color-filter-ubo-apply", bytes_de(aplicar));
  auto ubo_c = pase::uniforme(device, "mirvane-color-filter-ubo-copy", bytes_de(copia));
  const VkRect2D tijera{{static_cast<std::int32_t>(r->x0), static_cast<std::int32_t>(r->y0)},
                        {r->x1 - r->x0, r->y1 - r->y0}};
  // The matrix is applied once, on the way into the scratch. The parameters carry no radius, so
  // one scissor serves both directions.
  pase_completo(device, encoder, pipeline_, layout_, sampler_, target, scratch_->view, target_width,
                target_height, ubo_a, sizeof(ColorParams), tijera);
  // The copy back is a second draw with the identity matrix.
  pase_completo(device, encoder, pipeline_, layout_, sampler_, scratch_->view, target, target_width,
                target_height, ubo_c, sizeof(ColorParams), tijera);
  encoder.barrera();
}

}  // namespace mirvane::hal::compositor
