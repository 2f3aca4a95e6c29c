#include <array>
#include <variant>

#include "mirvane/scene/reader_p.hpp"

namespace mirvane::scene::detail {

namespace {

// A draw tag the encoding can hold: a known kind, no flag but DASHED.
bool known_tag(std::uint32_t tag) {
  const std::uint32_t kind = tag & draw_tag::KIND_MASK;
  return (tag & ~(draw_tag::KIND_MASK | draw_tag::DASHED)) == 0 && kind >= draw_tag::COLOR &&
         kind <= draw_tag::GLYPH_RUN;
}

// What the reader knows of each draw kind: what it does, whether it has a
// path, whether it draws with a resource patch.
struct KindFacts {
  Drawn drawn = Drawn::Brushed;
  bool path = false;
  bool resource = false;
};
constexpr std::array<KindFacts, draw_tag::GLYPH_RUN + 1> kKinds = [] {
  std::array<KindFacts, draw_tag::GLYPH_RUN + 1> k{};
  k[draw_tag::COLOR] = {Drawn::Brushed, true, false};
  k[draw_tag::LINEAR] = {Drawn::Brushed, true, true};
  k[draw_tag::RADIAL] = {Drawn::Brushed, true, true};
  k[draw_tag::SWEEP] = {Drawn::Brushed, true, true};
  k[draw_tag::IMAGE] = {Drawn::Brushed, true, true};
  k[draw_tag::BEGIN_CLIP] = {Drawn::LayerBegin, true, false};
  k[draw_tag::END_CLIP] = {Drawn::LayerEnd, false, false};
  k[draw_tag::BLUR_RRECT] = {Drawn::Shadow, true, false};
  k[draw_tag::GLYPH_RUN] = {Drawn::Glyphs, false, true};
  return k;
}();

// Whether [begin, end) is a range of a list of `size`.
bool within(std::uint32_t begin, std::uint32_t end, std::size_t size) {
  return begin <= end && end <= size;
}

}  // namespace

const DrawObject* SceneReader::next() {
  if (fault_ || ended_) return nullptr;
  if (pending_ && !skip_path()) return nullptr;
  if (at_ == e_.draw_tags.size()) {
    ended_ = true;
    if (paths_) check_end();
    return nullptr;
  }
  // Every field set anew: the object is the reader's, read in place.
  DrawObject& o = object_;
  o.stops = {};
  o.image = nullptr;
  o.run = nullptr;
  o.glyphs = {};
  o.index = at_++;
  o.tag = e_.draw_tags[o.index];
  o.kind = o.tag & draw_tag::KIND_MASK;
  if (!known_tag(o.tag)) return fail("draw_tags");
  const KindFacts& facts = kKinds[o.kind];
  o.drawn = facts.drawn;
  // Its words: the kind's, then a dash pattern's count, offset and lengths.
  const std::size_t left = e_.draw_data.size() - dd_;
  std::size_t n = draw_tag::words(o.kind);
  if (o.dashed()) n = left > n ? n + 2 + std::size_t{e_.draw_data[dd_ + n]} : left + 1;
  if (n > left) return fail("draw_data");
  o.at = dd_;
  o.data = std::span<const std::uint32_t>(e_.draw_data).subspan(dd_, n);
  if (o.kind == draw_tag::BEGIN_CLIP) {
    ++open_;
  } else if (o.kind == draw_tag::END_CLIP) {
    if (open_ == 0) return fail("draw_tags");
    --open_;
  }
  if (facts.resource && !resources(o)) return fail("resources");
  dd_ += n;
  pending_ = paths_ && facts.path;
  return &o;
}

// The resource patch of a gradient, an image or a glyph run, next in the
// patch list, and what it points to.
bool SceneReader::resources(DrawObject& o) {
  const Resources& r = e_.resources;
  const auto take = [&]<class P>(const P*& p) {
    p = patch_ < r.patches.size() ? std::get_if<P>(&r.patches[patch_]) : nullptr;
    patch_ += p ? 1 : 0;
    return p != nullptr;
  };
  switch (o.kind) {
    case draw_tag::LINEAR:
    case draw_tag::RADIAL:
    case draw_tag::SWEEP: {
      const PatchRamp* ramp = nullptr;
      if (!take(ramp) || !within(ramp->stops_begin, ramp->stops_end, r.color_stops.size()))
        return false;
      o.stops = std::span<const ColorStop>(r.color_stops)
                    .subspan(ramp->stops_begin, ramp->stops_end - ramp->stops_begin);
      return true;
    }
    case draw_tag::IMAGE: {
      const PatchImage* image = nullptr;
      if (!take(image)) return false;
      o.image = &image->image;
      return true;
    }
    case draw_tag::GLYPH_RUN: {
      // The run is the one its draw data names.
      const PatchGlyphRun* patch = nullptr;
      if (!take(patch) || o.word(0) >= r.glyph_runs.size()) return false;
      const GlyphRun& run = r.glyph_runs[o.word(0)];
      if (!within(run.glyphs_begin, run.glyphs_end, r.glyphs.size()) ||
          !within(run.coords_begin, run.coords_end, r.normalized_coords.size()))
        return false;
      o.run = &run;
      o.glyphs = std::span<const Glyph>(r.glyphs).subspan(run.glyphs_begin,
                                                          run.glyphs_end - run.glyphs_begin);
      return true;
    }
    default:
      return true;
  }
}

// Past the last draw object, nothing is left but markers that no path
// followed (a shape with no segments takes back its path, not them).
void SceneReader::check_end() {
  if (dd_ != e_.draw_data.size()) return (void)fail("draw_data");
  if (patch_ != e_.resources.patches.size()) return (void)fail("resources");
  std::size_t transforms = 0, styles = 0;
  for (std::size_t i = pt_; i < e_.path_tags.size(); ++i) {
    const std::uint8_t t = e_.path_tags[i];
    if (t == path_tag::TRANSFORM) {
      ++transforms;
    } else if (t == path_tag::STYLE) {
      ++styles;
    } else {
      return (void)fail("path_tags");
    }
  }
  if (pd_ != e_.path_data.size()) return (void)fail("path_data");
  if (e_.transforms.size() - xf_ != transforms) return (void)fail("transforms");
  if (e_.styles.size() - st_ != styles) return (void)fail("styles");
}

std::vector<bool> layers_with_masks(const Encoding& e) {
  std::vector<bool> with_mask(e.draw_tags.size(), false);
  std::vector<std::size_t> open;
  SceneReader r(e, false);
  while (const DrawObject* o = r.next()) {
    if (o->kind == draw_tag::BEGIN_CLIP) {
      if (layer_words(*o).luminance && !open.empty()) with_mask[open.back()] = true;
      open.push_back(o->index);
    } else if (o->kind == draw_tag::END_CLIP) {
      open.pop_back();
    }
  }
  return with_mask;
}

}  // namespace mirvane::scene::detail
