/*
 * Gathers 2D shapes as packed bytes on the CPU and draws them all in one flush. The add methods
 * append floats to one byte vector per kind of shape; flush consumes the batch, cuts those bytes
 * into vertex buffers, draws them into a 4-sample image, resolves that into a texture and
 * composites it onto the target. The batch holds only a pointer to its GpuPipelines, which must
 * outlive it, and the target needs the format they were made for. Drawing is recorded into the
 * caller's encoder while vertex data goes through the queue, so the caller submits the encoder
 * after flush returns.
 */
#include "mirvane/gpu/upload/batch.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirvane::gpu::upload {

namespace {

// Each included file has to supply the whole initialiser, braces too, since none are written here.
// The elements are 32-bit because SPIR-V is a stream of 32-bit words.
const std::uint32_t SPV_VS_TRIS[] =
#include "vs_tris.vert.inc"
    ;
const std::uint32_t SPV_VS_RECTS[] =
#include "vs_rects.vert.inc"
    ;
const std::uint32_t SPV_VS_LINES[] =
#include "vs_lines.vert.inc"
    ;
const std::uint32_t SPV_VS_DISCS[] =
#include "vs_discs.vert.inc"
    ;
const std::uint32_t SPV_VS_QUADS[] =
#include "vs_quads.vert.inc"
    ;
const std::uint32_t SPV_VS_COMPOSITE[] =
#include "vs_composite.vert.inc"
    ;
const std::uint32_t SPV_FS[] =
#include "fs.frag.inc"
    ;
const std::uint32_t SPV_FS_DISC[] =
#include "fs_disc.frag.inc"
    ;
const std::uint32_t SPV_FS_QUAD[] =
#include "fs_quad.frag.inc"
    ;
const std::uint32_t SPV_FS_COMPOSITE[] =
#include "fs_composite.frag.inc"
    ;

constexpr std::uint32_t STRIDE_TRI = 24, STRIDE_RECT = 32, STRIDE_LINE = 36, STRIDE_DISC = 32,
                        STRIDE_QUAD = 48;

// Shader locations are numbered by position in the list, so the order of the pairs has to follow
// the shader's inputs. All of them read from binding 0.
std::vector<VkVertexInputAttributeDescription> attributes(
    std::initializer_list<std::pair<VkFormat, std::uint32_t>> l) {
  std::vector<VkVertexInputAttributeDescription> v;
  std::uint32_t loc = 0;
  for (auto [f, off] : l) v.push_back({loc++, 0, f, off});
  return v;
}

std::uint32_t saturate(float v) {
  // Converting an out-of-range float to an integer is undefined, hence the clamps. The negated
  // test also sends NaN to 0, which v <= 0 would let through.
  if (!(v > 0.0f)) return 0;
  // As a float this constant is rounded to 2^32, so every value below it fits in 32 bits.
  if (v >= 4294967295.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(v);
}

// A multisampled colour image, render attachment only, moved to the general
// layout by the encoder before first use.
struct MsaaImage {
  VkImage image = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  // Owns the two handles above and their memory. Null means that creation failed, which is what
  // flush tests.
  std::shared_ptr<const void> keep_alive;
};

// Returns an empty MsaaImage if the image or its memory cannot be had. On success the image, view
// and memory all belong to keep_alive, and the handles are valid only as long as it lives.
MsaaImage create_msaa(gpu::Device& d, VkFormat format, std::uint32_t w, std::uint32_t h) {
  MsaaImage m;
  VkImageCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  ci.imageType = VK_IMAGE_TYPE_2D;
  ci.format = format;
  ci.extent = {w, h, 1};
  ci.mipLevels = 1;
  ci.arrayLayers = 1;
  // Has to equal the sample count of the batch pipelines in new_, since Vulkan requires a pipeline
  // and its attachments to agree.
  ci.samples = VK_SAMPLE_COUNT_4_BIT;
  ci.tiling = VK_IMAGE_TILING_OPTIMAL;
  ci.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  const VkDevice dev = d.vk();
  if (!d.check(vkCreateImage(dev, &ci, nullptr, &m.image), "vkCreateImage")) return {};
  VkMemoryRequirements req{};
  vkGetImageMemoryRequirements(dev, m.image, &req);
  VkPhysicalDeviceMemoryProperties props{};
  vkGetPhysicalDeviceMemoryProperties(d.physical(), &props);
  // Bit i of memoryTypeBits says that type i may back the image. The first loop wants a
  // device-local type, the second takes whichever is allowed: with bits 0110 and only type 2
  // device-local the result is 2, and with no device-local type it is 1.
  std::uint32_t kind = UINT32_MAX;
  for (std::uint32_t i = 0; i < props.memoryTypeCount && kind == UINT32_MAX; ++i)
    if ((req.memoryTypeBits & (1u << i)) &&
        (props.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
      kind = i;
  for (std::uint32_t i = 0; i < props.memoryTypeCount && kind == UINT32_MAX; ++i)
    if (req.memoryTypeBits & (1u << i)) kind = i;
  VkDeviceMemory mem = VK_NULL_HANDLE;
  VkMemoryAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  ai.allocationSize = req.size;
  ai.memoryTypeIndex = kind;
  const VkImage img = m.image;
  // A missing type is caught before the allocation is tried. Only the image exists at this point,
  // so it is all there is to undo.
  if (kind == UINT32_MAX ||
      !d.check(vkAllocateMemory(dev, &ai, nullptr, &mem), "vkAllocateMemory")) {
    vkDestroyImage(dev, img, nullptr);
    return {};
  }
  // Memory has to be bound before a view of the image may be created.
  vkBindImageMemory(dev, img, mem, 0);
  VkImageViewCreateInfo vi{};
  vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  vi.image = img;
  vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vi.format = format;
  vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCreateImageView(dev, &vi, nullptr, &m.view);
  const VkImageView view = m.view;
  struct Holder {
    std::shared_ptr<const void> device_alive;
    VkDevice dev = VK_NULL_HANDLE;
    VkImage img = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkDeviceMemory mem = VK_NULL_HANDLE;
    // The view goes before its image and the image before its memory. device_alive is a member,
    // released after this body, so the device is still there for these calls.
    ~Holder() {
      if (dev == VK_NULL_HANDLE) return;
      if (view) vkDestroyImageView(dev, view, nullptr);
      vkDestroyImage(dev, img, nullptr);
      vkFreeMemory(dev, mem, nullptr);
    }
  };
  // Filled in place: a temporary would release the image on its way out.
  auto v = std::make_shared<Holder>();
  v->device_alive = d.keep_alive();
  v->dev = dev;
  v->img = img;
  v->view = view;
  v->mem = mem;
  m.keep_alive = std::move(v);
  return m;
}

// Starting from the undefined layout discards the content, which is fine because the pass that
// follows clears the image. The image is new, so there is no earlier access to wait for.
void to_general(VkCommandBuffer cb, VkImage img) {
  VkImageMemoryBarrier b{};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = 0;
  b.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT;
  b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
  b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = img;
  b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                       VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr, 1,
                       &b);
}

// A view of the object's own bytes, not a copy, so v has to outlive it. For an array it covers all
// elements: float[8] gives 32 bytes.
template <class T>
std::span<const std::byte> bytes_of(const T& v) {
  return std::as_bytes(std::span<const T, 1>(&v, 1));
}

}  // namespace

// ---- pipelines -------------------------------------------------------------------

GpuPipelines GpuPipelines::new_(gpu::Device& device, VkFormat target_format) {
  GpuPipelines p;
  p.format = target_format;
  p.main_layout =
      passes::create_layout(device, {{passes::Binding::Uniform, VK_SHADER_STAGE_VERTEX_BIT}});
  // Set 1 of the glyph pipeline. AtlasTextura builds its group from this layout, texture first and
  // sampler second, so the order is shared with it.
  p.atlas_layout =
      passes::create_layout(device, {{passes::Binding::Texture, VK_SHADER_STAGE_FRAGMENT_BIT},
                                     {passes::Binding::Sampler, VK_SHADER_STAGE_FRAGMENT_BIT}});
  // The bindings are in the order of the resources that flush passes when it builds the
  // composite's group.
  p.composite_layout =
      passes::create_layout(device, {{passes::Binding::Texture, VK_SHADER_STAGE_FRAGMENT_BIT},
                                     {passes::Binding::Sampler, VK_SHADER_STAGE_FRAGMENT_BIT},
                                     {passes::Binding::Uniform, VK_SHADER_STAGE_VERTEX_BIT}});
  // Nearest filtering reads single texels, so a glyph's coverage is not mixed with that of its
  // neighbours in the atlas.
  p.atlas_sampler =
      passes::create_sampler(device, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST);
  p.composite_sampler =
      passes::create_sampler(device, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST);

  // What the five kinds have in common: four samples, straight alpha, one vertex binding and the
  // main layout as set 0. Only the glyph pipeline adds the atlas as set 1.
  auto batch = [&](std::span<const std::uint32_t> vs, std::span<const std::uint32_t> fs,
                   std::uint32_t stride, VkVertexInputRate rate,
                   std::vector<VkVertexInputAttributeDescription> at, bool atlas) {
    passes::PipelineDesc d;
    d.vs = vs;
    d.fs = fs;
    d.format = target_format;
    d.blend = passes::Blend::Straight;
    d.samples = VK_SAMPLE_COUNT_4_BIT;
    d.bindings = {{0, stride, rate}};
    d.attributes = std::move(at);
    d.groups = {p.main_layout.layout};
    if (atlas) d.groups.push_back(p.atlas_layout.layout);
    return passes::create_pipeline(device, d);
  };
  using F = std::pair<VkFormat, std::uint32_t>;
  const VkFormat V2 = VK_FORMAT_R32G32_SFLOAT, V4 = VK_FORMAT_R32G32B32A32_SFLOAT,
                 V1 = VK_FORMAT_R32_SFLOAT;
  // Triangles step through their buffer per vertex, the other kinds per instance. The pairs are
  // format and byte offset: here a position at 0 and a colour at 8, after two floats.
  p.tris = batch(SPV_VS_TRIS, SPV_FS, STRIDE_TRI, VK_VERTEX_INPUT_RATE_VERTEX,
                 attributes({F{V2, 0}, F{V4, 8}}), false);
  p.rects = batch(SPV_VS_RECTS, SPV_FS, STRIDE_RECT, VK_VERTEX_INPUT_RATE_INSTANCE,
                  attributes({F{V2, 0}, F{V2, 8}, F{V4, 16}}), false);
  p.lines = batch(SPV_VS_LINES, SPV_FS, STRIDE_LINE, VK_VERTEX_INPUT_RATE_INSTANCE,
                  attributes({F{V4, 0}, F{V4, 16}, F{V1, 32}}), false);
  p.discs = batch(SPV_VS_DISCS, SPV_FS_DISC, STRIDE_DISC, VK_VERTEX_INPUT_RATE_INSTANCE,
                  attributes({F{V2, 0}, F{V2, 8}, F{V4, 16}}), false);
  p.quads = batch(SPV_VS_QUADS, SPV_FS_QUAD, STRIDE_QUAD, VK_VERTEX_INPUT_RATE_INSTANCE,
                  attributes({F{V4, 0}, F{V4, 16}, F{V4, 32}}), true);
  passes::PipelineDesc c;
  c.vs = SPV_VS_COMPOSITE;
  c.fs = SPV_FS_COMPOSITE;
  c.format = target_format;
  // Straight-alpha blending over transparent black leaves colours already multiplied by their
  // alpha. Blending the resolved texture as straight would multiply them a second time and darken
  // soft edges.
  c.blend = passes::Blend::Premultiplied;
  c.groups = {p.composite_layout.layout};
  p.composite = passes::create_pipeline(device, c);
  return p;
}

// ---- chunking ----------------------------------------------------------------------

std::uint32_t units_per_chunk(std::uint64_t unit, std::uint64_t limit, std::uint32_t alignment) {
  // Whole units that fit the limit, rounded down to a multiple of the alignment but never below
  // one aligned group. With unit 24, limit 100 and alignment 3, 4 units fit and 3 are used. With
  // limit 50, 2 fit, which rounds to 0, and the result is still 3, so that a loop stepping by it
  // always advances.
  std::uint64_t n = limit / (unit == 0 ? 1 : unit);
  // Capped before the narrowing cast below, which would otherwise wrap for tiny units under a huge
  // limit.
  n = std::min<std::uint64_t>(n, UINT32_MAX);
  const std::uint64_t a = alignment == 0 ? 1 : alignment;
  n -= n % a;
  return static_cast<std::uint32_t>(std::max(n, a));
}

std::vector<Chunk> chunked_buffers(gpu::Device& device, gpu::Queue& queue, std::string_view label,
                                   std::span<const std::uint8_t> bytes, std::uint64_t unit,
                                   std::uint32_t alignment, std::uint64_t limit) {
  std::vector<Chunk> r;
  if (bytes.empty()) return r;
  const std::uint64_t u = unit == 0 ? 1 : unit;
  // Bytes per buffer, always whole groups. Four triangles are 12 vertices, 288 bytes; under a
  // limit of 100 each buffer takes 72 bytes, giving four buffers of 3 vertices with no triangle
  // split between draws.
  const std::uint64_t per_buffer = u * units_per_chunk(unit, limit, alignment);
  for (std::uint64_t at = 0; at < bytes.size(); at += per_buffer) {
    const std::uint64_t n = std::min<std::uint64_t>(per_buffer, bytes.size() - at);
    auto b = device.create_buffer(
        label, n, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false);
    queue.write_buffer(
        *b, 0,
        std::as_bytes(bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n))));
    // The count is in units, which flush uses as vertices for triangles and as instances for the
    // rest.
    r.push_back({std::move(b), static_cast<std::uint32_t>(n / u)});
  }
  return r;
}

std::optional<Offscreen> offscreen_rect(float viewport_w, float viewport_h,
                                        const std::optional<DirtyRect>& dirty) {
  // A viewport of zero, a negative one or NaN ends up as 1, so the images made from this size are
  // never empty.
  const std::uint32_t vw = std::max(1u, saturate(std::round(viewport_w)));
  const std::uint32_t vh = std::max(1u, saturate(std::round(viewport_h)));
  if (!dirty) return Offscreen{vw, vh, 0, 0, vw, vh};
  // The corner is clamped first so that the unsigned subtractions below cannot wrap. A rectangle
  // wholly outside the viewport then has a side of 0 and yields nothing.
  const std::uint32_t x = std::min(dirty->x, vw), y = std::min(dirty->y, vh);
  const std::uint32_t w = std::min(vw - x, dirty->w), h = std::min(vh - y, dirty->h);
  if (w == 0 || h == 0) return std::nullopt;
  // Even corners, grown by the pixel gained.
  const std::uint32_t ox = x & ~1u, oy = y & ~1u;
  return Offscreen{vw, vh, ox, oy, std::min(vw - ox, w + (x % 2)), std::min(vh - oy, h + (y % 2))};
}

// ---- the batch ------------------------------------------------------------------------

GpuBatch::GpuBatch(const GpuPipelines& pipelines, VkDescriptorSet atlas_bind_group,
                   std::shared_ptr<const void> keep_alive)
    : p_(&pipelines), atlas_(atlas_bind_group), atlas_keep_alive_(std::move(keep_alive)) {}

// Appends the floats' raw bytes in list order, so the lists in the add methods are the memory
// layout that the attribute offsets describe.
void GpuBatch::put(std::vector<std::uint8_t>& v, std::initializer_list<float> fs) {
  const std::size_t at = v.size();
  v.resize(at + fs.size() * 4);
  std::memcpy(v.data() + at, fs.begin(), fs.size() * 4);
}

void GpuBatch::push_tri_vert(float x, float y, Rgba c) {
  put(tris_, {x, y, c[0], c[1], c[2], c[3]});
  // Counts vertices, not triangles.
  ++n_tris_;
}
void GpuBatch::add_tri(float x0, float y0, float x1, float y1, float x2, float y2, Rgba c0, Rgba c1,
                       Rgba c2) {
  push_tri_vert(x0, y0, c0);
  push_tri_vert(x1, y1, c1);
  push_tri_vert(x2, y2, c2);
}
// Takes the points three by three as triangles. Their number has to be a multiple of three, as a
// stray point would shift the grouping of every vertex added after it.
void GpuBatch::add_tri_list(std::span<const std::array<float, 2>> points, Rgba c) {
  for (const auto& p : points) push_tri_vert(p[0], p[1], c);
}
void GpuBatch::add_line(float x0, float y0, float x1, float y1, Rgba c) {
  // The width is stored with each line, so changing line_width_ later affects only lines added
  // after that.
  put(lines_, {x0, y0, x1, y1, c[0], c[1], c[2], c[3], line_width_});
  ++n_lines_;
}
void GpuBatch::add_polyline(std::span<const std::array<float, 2>> points, Rgba c) {
  // n points give n - 1 separate lines; starting at 1 makes an empty list or a single point add
  // nothing.
  for (std::size_t i = 1; i < points.size(); ++i)
    add_line(points[i - 1][0], points[i - 1][1], points[i][0], points[i][1], c);
}
void GpuBatch::add_rect(float x, float y, float w, float h, Rgba c) {
  put(rects_, {x, y, w, h, c[0], c[1], c[2], c[3]});
  ++n_rects_;
}
void GpuBatch::push_disc(float cx, float cy, float r, float stroke, Rgba c) {
  put(discs_, {cx, cy, r, stroke, c[0], c[1], c[2], c[3]});
  ++n_discs_;
}
void GpuBatch::add_disc(float cx, float cy, float r, Rgba c) { push_disc(cx, cy, r, 0.0f, c); }
// Discs and rings share one format, where a stroke of 0 stands for a filled disc. A negative or
// NaN stroke becomes 0 too and so gives the same data as add_disc.
void GpuBatch::add_ring(float cx, float cy, float r, float stroke, Rgba c) {
  push_disc(cx, cy, r, stroke > 0.0f ? stroke : 0.0f, c);
}
// The rectangle on screen, then two corners in the atlas, then the colour. Glyphs are accepted
// without an atlas too, but flush then leaves them out.
void GpuBatch::add_glyph(float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                         Rgba c) {
  put(glyphs_, {x, y, w, h, u0, v0, u1, v1, c[0], c[1], c[2], c[3]});
  ++n_glyphs_;
}

void GpuBatch::flush(GpuBatch b, gpu::Device& device, gpu::Queue& queue,
                     gpu::CommandEncoder& encoder, const std::shared_ptr<gpu::TextureView>& target,
                     float viewport_w, float viewport_h, VkAttachmentLoadOp load,
                     VkAttachmentStoreOp store) {
  // Glyphs count only when there is an atlas to sample, so a batch of glyphs alone without one is
  // treated as empty. An early return records nothing, which means that a clearing load op does
  // not take place either.
  const bool with_atlas = b.atlas_ != VK_NULL_HANDLE;
  // Nothing to draw, or nowhere to draw it.
  if (b.n_lines_ + b.n_tris_ + b.n_rects_ + b.n_discs_ + (with_atlas ? b.n_glyphs_ : 0) == 0)
    return;
  if (!target) return;
  // The offscreen rectangle: the viewport, or the dirty part of it.
  const auto off = offscreen_rect(viewport_w, viewport_h, b.dirty_);
  if (!off) return;
  const GpuPipelines& p = *b.p_;
  // The offscreen rectangle's size and corner, for the vertex shaders.
  const float u[8] = {static_cast<float>(off->rw),
                      static_cast<float>(off->rh),
                      static_cast<float>(off->ox),
                      static_cast<float>(off->oy),
                      0,
                      0,
                      0,
                      0};
  auto ubo = passes::uniform_buffer(device, "mirvane-raster-gpu-u", bytes_of(u));
  const passes::Resource ru[] = {{VK_NULL_HANDLE, VK_NULL_HANDLE, ubo->vk(), sizeof(u)}};
  passes::Group bg = passes::create_group(device, p.main_layout, ru);
  // Each kind's vertex data, in buffers no larger than the device takes.
  const std::uint64_t limit_bytes = b.limit_.value_or(device.limits().max_buffer_size);
  auto lines = chunked_buffers(device, queue, "mirvane-raster-gpu-lines-buf", b.lines_, STRIDE_LINE,
                               1, limit_bytes);
  // The alignment of 3 keeps the vertices of a triangle in one buffer.
  auto tris = chunked_buffers(device, queue, "mirvane-raster-gpu-tris-buf", b.tris_, STRIDE_TRI, 3,
                              limit_bytes);
  auto rects = chunked_buffers(device, queue, "mirvane-raster-gpu-rects-buf", b.rects_, STRIDE_RECT,
                               1, limit_bytes);
  auto discs = chunked_buffers(device, queue, "mirvane-raster-gpu-discs-buf", b.discs_, STRIDE_DISC,
                               1, limit_bytes);
  std::vector<Chunk> quads;
  if (with_atlas)
    quads = chunked_buffers(device, queue, "mirvane-raster-gpu-quads-buf", b.glyphs_, STRIDE_QUAD,
                            1, limit_bytes);
  // The multisampled image the batch draws into and the texture it resolves to.
  MsaaImage msaa = create_msaa(device, p.format, off->rw, off->rh);
  gpu::TextureDescriptor dr;
  dr.label = "mirvane-raster-gpu-resolve";
  dr.width = off->rw;
  dr.height = off->rh;
  dr.format = p.format;
  dr.usages = gpu::usage::TEXTURE_BINDING | gpu::usage::RENDER_ATTACHMENT;
  auto resolve_tex = device.create_texture(dr);
  auto resolve = device.create_view(resolve_tex);
  // Checked before the first command is recorded, so a failure here leaves the encoder without a
  // half-built pass.
  if (!msaa.keep_alive || bg.set == VK_NULL_HANDLE || !resolve) return;
  const VkCommandBuffer cb = encoder.vk();
  // Every kind drawn into the multisampled image, resolved at the pass's end.
  to_general(cb, msaa.image);
  encoder.barrier();
  // Clears at the start, which is needed because the new image's content is undefined, and
  // resolves into the texture that the composite samples.
  passes::begin(cb, {msaa.view, off->rw, off->rh, true, true, resolve->vk()});
  passes::viewport(cb, off->rw, off->rh, VkRect2D{{0, 0}, {off->rw, off->rh}});
  auto draw = [&](const passes::Pipeline& pipe, const std::vector<Chunk>& chunks, bool instances) {
    if (chunks.empty() || !pipe.valid()) return;
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe.pipeline);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe.layout, 0, 1, &bg.set, 0,
                            nullptr);
    // Told apart by address: only the glyph pipeline's layout has a set 1.
    if (&pipe == &p.quads)
      vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe.layout, 1, 1, &b.atlas_, 0,
                              nullptr);
    for (const Chunk& c : chunks) {
      const VkBuffer vb = c.buffer->vk();
      const VkDeviceSize zero = 0;
      vkCmdBindVertexBuffers(cb, 0, 1, &vb, &zero);
      // Instanced kinds have no per-vertex data: the shader makes six vertices, two triangles, out
      // of each instance, so 5 rectangles are a draw of 6 vertices and 5 instances. Triangles are
      // drawn straight from their vertices.
      if (instances)
        vkCmdDraw(cb, 6, c.units, 0, 0);
      else
        vkCmdDraw(cb, c.units, 1, 0, 0);
      // The local chunk lists end with this function, before the commands have run, so the encoder
      // has to hold the buffers.
      encoder.keep(c.buffer);
    }
    encoder.keep(pipe.keep_alive);
  };
  // The kinds are painted in this fixed order, rectangles lowest and glyphs on top, whatever order
  // they were added in. Within a kind the order of adding is kept. Any other stacking takes
  // separate batches, flushed one after another.
  draw(p.rects, rects, true);
  draw(p.discs, discs, true);
  draw(p.tris, tris, false);
  draw(p.lines, lines, true);
  if (with_atlas) {
    draw(p.quads, quads, true);
    encoder.keep(b.atlas_keep_alive_);
  }
  passes::end(cb);
  // The resolved texture composited onto the target, within the dirty rectangle.
  const float cu[8] = {static_cast<float>(off->ox),
                       static_cast<float>(off->oy),
                       static_cast<float>(off->rw),
                       static_cast<float>(off->rh),
                       static_cast<float>(off->vw),
                       static_cast<float>(off->vh),
                       0,
                       0};
  // The corner comes before the size here, the reverse of the first uniform, and the viewport's
  // size follows.
  auto cube = passes::uniform_buffer(device, "mirvane-raster-gpu-composite-u", bytes_of(cu));
  const passes::Resource rc[] = {{resolve->vk(), VK_NULL_HANDLE, VK_NULL_HANDLE, 0},
                                 {VK_NULL_HANDLE, p.composite_sampler.sampler, VK_NULL_HANDLE, 0},
                                 {VK_NULL_HANDLE, VK_NULL_HANDLE, cube->vk(), sizeof(cu)}};
  passes::Group cg = passes::create_group(device, p.composite_layout, rc);
  // The resolve has to be complete before the composite samples its result.
  encoder.barrier();
  if (cg.set != VK_NULL_HANDLE && p.composite.valid()) {
    passes::begin(
        cb, {target->vk(), target->width(), target->height(), load == VK_ATTACHMENT_LOAD_OP_CLEAR,
             store == VK_ATTACHMENT_STORE_OP_STORE, VK_NULL_HANDLE});
    // With a dirty rectangle, drawing is confined to the even-cornered rectangle and pixels
    // outside it are not drawn over.
    const VkRect2D scissor =
        b.dirty_
            ? VkRect2D{{static_cast<std::int32_t>(off->ox), static_cast<std::int32_t>(off->oy)},
                       {off->rw, off->rh}}
            : VkRect2D{{0, 0}, {target->width(), target->height()}};
    // The viewport is the batch's viewport, which the composite maps onto.
    passes::viewport(cb, off->vw, off->vh, scissor);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p.composite.pipeline);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p.composite.layout, 0, 1, &cg.set,
                            0, nullptr);
    // No vertex buffer is bound, as the composite pipeline declares no vertex input; its shader
    // has only the vertex index and the uniform to place the six corners.
    vkCmdDraw(cb, 6, 1, 0, 0);
    passes::end(cb);
  }
  encoder.barrier();
  // The encoder keeps what the recorded passes use.
  for (const auto& r : {bg.keep_alive, cg.keep_alive, msaa.keep_alive, p.main_layout.keep_alive,
                        p.composite_layout.keep_alive, p.composite_sampler.keep_alive,
                        p.composite.keep_alive, p.atlas_layout.keep_alive})
    encoder.keep(r);
  encoder.keep(ubo);
  encoder.keep(cube);
  encoder.keep(resolve);
  encoder.keep(target);
}

}  // namespace mirvane::gpu::upload
