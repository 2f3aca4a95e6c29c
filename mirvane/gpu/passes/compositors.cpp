/*
 * Records the passes as Vulkan draws that all go through draw_pass, with a fresh uniform buffer
 * and descriptor group for each draw. The overlay places its rectangle with vertices and blends
 * the source onto the target in one draw. Blur and colour filter share RegionPasses: prepare clips
 * the region and readies the scratch, a first draw goes from target to scratch, and a second
 * brings the result back inside the scissor. Layout, pipeline and sampler are made once at
 * creation and reused by later calls. Empty regions, missing views and invalid pipelines make a
 * call record nothing.
 */
#include "mirvane/gpu/passes/compositors.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/environment/environment.hpp"

namespace mirvane::gpu::passes {

namespace {

// The included text becomes the array initialiser, so it must be a comma-separated list of 32-bit
// SPIR-V words.
const std::uint32_t SPV_OVERLAY_VERT[] =
#include "overlay.vert.inc"
    ;
const std::uint32_t SPV_OVERLAY_FRAG[] =
#include "overlay.frag.inc"
    ;
// Blur and colour filter share this vertex stage and differ in their fragment shader.
const std::uint32_t SPV_FULLSCREEN_VERT[] =
#include "fullscreen.vert.inc"
    ;
const std::uint32_t SPV_BLUR_FRAG[] =
#include "blur.frag.inc"
    ;
const std::uint32_t SPV_COLOR_FRAG[] =
#include "color.frag.inc"
    ;

// Truncation to unsigned pixels, saturating: negative and NaN give 0.
std::uint32_t to_pixel(float v) {
  // Written as a negated comparison because NaN compares false with everything and so lands here
  // too.
  if (!(v > 0.0f)) return 0;
  // Converting a float outside the integer's range is undefined. The constant rounds to 4294967296
  // as a float, so the largest value that gets past this test is 4294967040, which fits.
  if (v >= 4294967295.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(v);
}

// The span points into v and copies nothing, so v must outlive its use. The bytes are taken as
// they lie in memory, so the struct layout has to match the shader's uniform block.
template <class T>
std::span<const std::byte> bytes_of(const T& v) {
  return std::as_bytes(std::span<const T, 1>(&v, 1));
}

// The order texture, sampler, uniform is the order in which draw_pass fills its resources; change
// both together. The uniform stage differs because the overlay needs its rectangle in the vertex
// shader, while blur and colour filter read their parameters in the fragment shader.
Layout common_layout(Device& d, VkShaderStageFlags uniform_stage) {
  return create_layout(d, {{Binding::Texture, VK_SHADER_STAGE_FRAGMENT_BIT},
                           {Binding::Sampler, VK_SHADER_STAGE_FRAGMENT_BIT},
                           {Binding::Uniform, uniform_stage}});
}

BlurScratch create_scratch(Device& d, const char* label, std::uint32_t w, std::uint32_t h) {
  TextureDescriptor desc;
  desc.label = label;
  desc.width = w;
  desc.height = h;
  desc.format = VK_FORMAT_R8G8B8A8_UNORM;
  // Both usages are needed: the first draw renders into the scratch and the second samples it.
  desc.usages = usage::TEXTURE_BINDING | usage::RENDER_ATTACHMENT;
  BlurScratch s;
  s.texture = d.create_texture(desc);
  s.view = d.create_view(s.texture);
  return s;
}

// The scissor of a cropped region.
VkRect2D scissor_of(const Crop& r) {
  // The far edges are exclusive, so x0 = 10 and x1 = 30 give a width of 20. crop returns no empty
  // or inverted region, which keeps these unsigned subtractions from wrapping.
  return {{static_cast<std::int32_t>(r.x0), static_cast<std::int32_t>(r.y0)},
          {r.x1 - r.x0, r.y1 - r.y0}};
}

// One draw of `vertices` vertices from `source` into `destination` inside the
// scissor, with the uniform block `ubo`; the encoder keeps what it uses.
void draw_pass(Device& d, CommandEncoder& enc, const Pipeline& pipe, const Layout& layout,
               const Sampler& samp, const View& source, const View& destination, std::uint32_t w,
               std::uint32_t h, const std::shared_ptr<Buffer>& ubo, std::size_t ubo_size,
               VkRect2D scissor, std::uint32_t vertices) {
  // One entry per binding, in the order of common_layout, with the handles that do not apply left
  // null.
  const Resource res[] = {{source->vk(), VK_NULL_HANDLE, VK_NULL_HANDLE, 0},
                          {VK_NULL_HANDLE, samp.sampler, VK_NULL_HANDLE, 0},
                          {VK_NULL_HANDLE, VK_NULL_HANDLE, ubo->vk(), ubo_size}};
  Group g = create_group(d, layout, res);
  // Without a descriptor set the draw is skipped before anything has been recorded.
  if (g.set == VK_NULL_HANDLE) return;
  const VkCommandBuffer cb = enc.vk();
  // Recorded before the rendering begins, so that this draw can sample what an earlier one wrote;
  // the second draw of a region pass depends on it.
  enc.barrier();
  begin(cb, {destination->vk(), w, h, false, true, VK_NULL_HANDLE});
  vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe.pipeline);
  vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe.layout, 0, 1, &g.set, 0,
                          nullptr);
  viewport(cb, w, h, scissor);
  vkCmdDraw(cb, vertices, 1, 0, 0);
  end(cb);
  // Vulkan commands record bare handles that the GPU uses after this function has returned. The
  // group and the callers' uniform buffers have no other lasting owner, so without these calls
  // they would be destroyed too early.
  enc.keep(g.keep_alive);
  enc.keep(ubo);
  enc.keep(source);
  enc.keep(destination);
  enc.keep(pipe.keep_alive);
  enc.keep(layout.keep_alive);
  enc.keep(samp.keep_alive);
}

}  // namespace

// ---- CPU side ----------------------------------------------------------------------

std::array<float, 4> ndc_destination(float x, float y, float w, float h, std::uint32_t width,
                                     std::uint32_t height) {
  // A zero size is replaced by 1 to keep the divisions below finite.
  const float W = static_cast<float>(width == 0 ? 1 : width);
  const float H = static_cast<float>(height == 0 ? 1 : height);
  // Pixel y grows downwards and device y upwards, hence the flipped sign. On an 800 × 600 target,
  // x = 200, y = 150, w = 400, h = 300 gives -0.5, 0.5, 0.5, -0.5.
  return {2.0f * x / W - 1.0f, 1.0f - 2.0f * y / H, 2.0f * (x + w) / W - 1.0f,
          1.0f - 2.0f * (y + h) / H};
}

// A sigma of 2.5 gives 8. From about 10.7 upwards the cap of 32 applies, and the kernel then
// covers less than three sigmas.
float blur_radius(float sigma) { return std::min(std::ceil(3.0f * sigma), 32.0f); }

BlurParams blur_params(bool horizontal, std::uint32_t width, std::uint32_t height, float sigma) {
  BlurParams p{};
  p.direction[0] = horizontal ? 1.0f : 0.0f;
  p.direction[1] = horizontal ? 0.0f : 1.0f;
  // Divides by the size, so neither side may be zero; blur ensures this by calling prepare first.
  p.pixel_size[0] = 1.0f / static_cast<float>(width);
  p.pixel_size[1] = 1.0f / static_cast<float>(height);
  p.sigma = sigma;
  p.radius = blur_radius(sigma);
  return p;
}

ColorParams color_params(const std::array<float, 20>& m) {
  ColorParams p{};
  // The pointers lead into p, so the loop fills its four rows in place. Green (f = 1) takes its
  // weights from m[5] to m[8] and its bias from m[9].
  float* rows[4] = {p.r, p.g, p.b, p.a};
  for (std::size_t f = 0; f < 4; ++f) {
    for (std::size_t c = 0; c < 4; ++c) rows[f][c] = m[f * 5 + c];
    p.bias[f] = m[f * 5 + 4];
  }
  return p;
}

ColorParams color_identity() {
  ColorParams p{};
  p.r[0] = p.g[1] = p.b[2] = p.a[3] = 1.0f;
  return p;
}

std::optional<Crop> crop(const std::array<float, 4>& region, std::uint32_t width,
                         std::uint32_t height) {
  const float x = region[0], y = region[1], w = region[2], h = region[3];
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  // The two corners are clipped and truncated separately, so the size is not rounded on its own.
  // On a 100 × 100 target the region 10.6, -4, 20, 20 becomes x 10 to 30 and y 0 to 16.
  Crop r{to_pixel(std::max(x, 0.0f)), to_pixel(std::max(y, 0.0f)),
         to_pixel(std::max(std::min(x + w, W), 0.0f)),
         to_pixel(std::max(std::min(y + h, H), 0.0f))};
  // Catches regions outside the target, negative sizes and slivers that truncate to nothing. A NaN
  // in the region ends here too, since it turns a far edge into 0.
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return std::nullopt;
  return r;
}

bool is_straight_blend(const char* value) {
  // Null stands for an unset variable and selects premultiplied blending.
  if (!value) return false;
  std::string_view v(value);
  auto white = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!v.empty() && white(v.front())) v.remove_prefix(1);
  while (!v.empty() && white(v.back())) v.remove_suffix(1);
  constexpr std::string_view STRAIGHT = "straight";
  // Equal lengths are required first, so the loop can index both strings with i and a longer word
  // starting with "straight" does not match.
  if (v.size() != STRAIGHT.size()) return false;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(v[i])) != STRAIGHT[i]) return false;
  return true;
}

// ---- overlay ---------------------------------------------------------------------

OverlayCompositor OverlayCompositor::new_(Device& device) {
  OverlayCompositor c;
  c.layout_ = common_layout(device, VK_SHADER_STAGE_VERTEX_BIT);
  // Read before the pipeline is created because the blend mode is part of the pipeline; a later
  // change of the variable has no effect on this compositor.
  const auto blend = platform::environment::variable("MIRVANE_OVERLAY_BLEND");
  c.straight_ = is_straight_blend(blend ? blend->c_str() : nullptr);
  PipelineDesc d;
  d.vs = SPV_OVERLAY_VERT;
  d.fs = SPV_OVERLAY_FRAG;
  d.blend = c.straight_ ? Blend::Straight : Blend::Premultiplied;
  d.groups = {c.layout_.layout};
  c.pipeline_ = create_pipeline(device, d);
  c.sampler_ = create_sampler(device, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST);
  return c;
}

void OverlayCompositor::composite_rect(Device& device, Queue& queue, CommandEncoder& encoder,
                                       const View& target, const View& source, float x, float y,
                                       float w, float h, std::uint32_t target_width,
                                       std::uint32_t target_height) const {
  composite_ndc(device, queue, encoder, target, source,
                ndc_destination(x, y, w, h, target_width, target_height));
}

void OverlayCompositor::composite(Device& device, Queue& queue, CommandEncoder& encoder,
                                  const View& target, const View& source) const {
  // These corners are what ndc_destination gives for a rectangle covering the whole target.
  composite_ndc(device, queue, encoder, target, source, {-1.0f, 1.0f, 1.0f, -1.0f});
}

void OverlayCompositor::composite_ndc(Device& device, Queue& queue, CommandEncoder& encoder,
                                      const View& target, const View& source,
                                      const std::array<float, 4>& dst) const {
  (void)queue;
  // Must come before the target's size is read below, since target may be null.
  if (!pipeline_.valid() || !target || !source) return;
  // Each composite has its own uniform buffer: one shared buffer written
  // through the queue would put every composite of a submission at the
  // rectangle written last.
  auto ubo = uniform_buffer(device, "mirvane-overlay-uniforms", bytes_of(dst));
  const std::uint32_t w = target->width(), h = target->height();
  // The 16 bytes are the four floats of dst. Six vertices make the two triangles of the rectangle,
  // and the scissor is the full target because the vertices already bound the drawing.
  draw_pass(device, encoder, pipeline_, layout_, sampler_, source, target, w, h, ubo, 16,
            VkRect2D{{0, 0}, {w, h}}, 6);
}

// ---- the passes over a region ----------------------------------------------------

RegionPasses RegionPasses::create(Device& device, std::span<const std::uint32_t> fragment,
                                  VkFilter filter) {
  RegionPasses p;
  p.layout_ = common_layout(device, VK_SHADER_STAGE_FRAGMENT_BIT);
  PipelineDesc d;
  d.vs = SPV_FULLSCREEN_VERT;
  d.fs = fragment;
  d.groups = {p.layout_.layout};
  p.pipeline_ = create_pipeline(device, d);
  p.sampler_ = create_sampler(device, filter, VK_SAMPLER_MIPMAP_MODE_NEAREST);
  return p;
}

std::optional<Crop> RegionPasses::prepare(Device& device, const View& target, std::uint32_t w,
                                          std::uint32_t h, const std::array<float, 4>& region,
                                          const char* label) {
  // Rejecting zero sizes here also protects the divisions in blur_params.
  if (w == 0 || h == 0) return std::nullopt;
  const auto r = crop(region, w, h);
  if (!r || !pipeline_.valid() || !target) return std::nullopt;
  // Made on first use and when the target's size changes.
  if (!scratch_ || width_ != w || height_ != h) {
    // The scratch has the size of the whole target, not of the region, so a pixel keeps its
    // coordinates in both draws. Views used by draws already recorded stay held by their encoder
    // when this replaces them.
    scratch_ = create_scratch(device, label, w, h);
    width_ = w;
    height_ = h;
  }
  return r;
}

// The geometry spans the whole destination and the scissor alone decides which pixels change.
void RegionPasses::draw(Device& device, CommandEncoder& encoder, const View& source,
                        const View& destination, std::uint32_t w, std::uint32_t h,
                        const std::shared_ptr<Buffer>& ubo, std::size_t ubo_size,
                        VkRect2D scissor) const {
  // A triangle that covers the target.
  draw_pass(device, encoder, pipeline_, layout_, sampler_, source, destination, w, h, ubo, ubo_size,
            scissor, 3);
}

// ---- blur ------------------------------------------------------------------------

BlurCompositor BlurCompositor::new_(Device& device) {
  BlurCompositor c;
  c.passes_ = RegionPasses::create(device, SPV_BLUR_FRAG, VK_FILTER_LINEAR);
  return c;
}

void BlurCompositor::blur(Device& device, Queue& queue, CommandEncoder& encoder, const View& target,
                          std::uint32_t target_width, std::uint32_t target_height,
                          const std::array<float, 4>& region, float sigma) {
  (void)queue;
  // A non-finite sigma blurs nothing.
  if (!(sigma > 0.0f) || !std::isfinite(sigma)) return;
  // prepare has to run before scratch() is dereferenced: a returned crop guarantees that the
  // scratch exists at this size.
  const auto r =
      passes_.prepare(device, target, target_width, target_height, region, "mirvane-blur-scratch");
  if (!r) return;
  // One uniform block per direction.
  const BlurParams h = blur_params(true, target_width, target_height, sigma);
  const BlurParams v = blur_params(false, target_width, target_height, sigma);
  // Two buffers, because both draws run after recording: a single rewritten buffer would give them
  // the same direction.
  auto ubo_h = uniform_buffer(device, "mirvane-blur-ubo-h", bytes_of(h));
  auto ubo_v = uniform_buffer(device, "mirvane-blur-ubo-v", bytes_of(v));
  // The horizontal pass, into the scratch, also covers the rows the vertical
  // pass reads above and below the region, up to the radius, inside the
  // target.
  const auto radius = static_cast<std::uint32_t>(h.radius);
  // The comparison keeps the unsigned subtraction from wrapping near the top edge. With sigma 2
  // the radius is 6, so rows 100 to 200 widen to 94 to 206, while a region starting at row 4
  // widens to row 0.
  const std::uint32_t y0 = r->y0 > radius ? r->y0 - radius : 0;
  const std::uint32_t y1 = std::min(target_height, r->y1 + radius);
  // Columns are not widened: the horizontal pass reads its side neighbours from the target itself,
  // and the vertical pass needs only the region's own columns.
  const VkRect2D scissor_h{{static_cast<std::int32_t>(r->x0), static_cast<std::int32_t>(y0)},
                           {r->x1 - r->x0, y1 - y0}};
  const View& scratch = passes_.scratch()->view;
  passes_.draw(device, encoder, target, scratch, target_width, target_height, ubo_h,
               sizeof(BlurParams), scissor_h);
  // The vertical pass, back into the target over the region alone.
  passes_.draw(device, encoder, scratch, target, target_width, target_height, ubo_v,
               sizeof(BlurParams), scissor_of(*r));
  // draw_pass places a barrier before its draw but none after it, so this one covers what the
  // caller records next on the target.
  encoder.barrier();
}

// ---- colour filter -----------------------------------------------------------------

ColorFilterCompositor ColorFilterCompositor::new_(Device& device) {
  ColorFilterCompositor c;
  // Nearest filtering, since the draws map pixels one to one and must not mix neighbours.
  c.passes_ = RegionPasses::create(device, SPV_COLOR_FRAG, VK_FILTER_NEAREST);
  return c;
}

void ColorFilterCompositor::apply(Device& device, Queue& queue, CommandEncoder& encoder,
                                  const View& target, std::uint32_t target_width,
                                  std::uint32_t target_height, const std::array<float, 4>& region,
                                  const std::array<float, 20>& matrix) {
  (void)queue;
  const auto r = passes_.prepare(device, target, target_width, target_height, region,
                                 "mirvane-color-filter-scratch");
  if (!r) return;
  // apply_notice holds the caller's matrix for the first draw. The second needs its own block, or
  // the matrix would be applied twice.
  const ColorParams apply_notice = color_params(matrix);
  const ColorParams copy_params = color_identity();
  auto ubo_a = uniform_buffer(device, "mirvane-color-filter-ubo-apply", bytes_of(apply_notice));
  auto ubo_c = uniform_buffer(device, "mirvane-color-filter-ubo-copy", bytes_of(copy_params));
  const View& scratch = passes_.scratch()->view;
  // Both draws use the same scissor: a colour matrix needs no neighbouring pixels, so there is no
  // margin as in the blur. The scratch is 8-bit UNORM, so results are clamped to 0 to 1 here.
  passes_.draw(device, encoder, target, scratch, target_width, target_height, ubo_a,
               sizeof(ColorParams), scissor_of(*r));
  // The copy back is a second draw with the identity matrix.
  passes_.draw(device, encoder, scratch, target, target_width, target_height, ubo_c,
               sizeof(ColorParams), scissor_of(*r));
  encoder.barrier();
}

}  // namespace mirvane::gpu::passes
