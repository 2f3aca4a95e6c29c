#include <cairo-ft.h>
#include <ft2build.h>

#include <cstdint>
#include <mutex>

#include "mirvane/scene/replay_fonts_p.hpp"
#include FT_FREETYPE_H

namespace mirvane::scene::detail {

namespace {

// More faces than a canvas shows at once; least recently used go first.
constexpr std::size_t kFacesMax = 64;

// FreeType faces outlive any one replayer: cairo keeps scaled fonts (and with
// them our faces) in caches of its own, released after we are gone. One
// library for the process, used under its lock.
FT_Library ft_library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}
std::mutex& ft_mutex() {
  static std::mutex m;
  return m;
}

struct FtFace {
  FT_Face face = nullptr;
  BlobRef data;  // the face reads its file from these bytes
};
const cairo_user_data_key_t kFaceKey{};

void release_face(void* p) {
  auto* c = static_cast<FtFace*>(p);
  {
    std::lock_guard<std::mutex> g(ft_mutex());
    if (c->face) FT_Done_Face(c->face);
  }
  delete c;
}

}  // namespace

cairo_font_face_t* FontFaces::face(const FontData& font) {
  const std::uint64_t key = mix_key(font.data->id(), font.index);
  if (auto* f = faces_.get(key)) return *f;
  FT_Library lib = ft_library();
  if (!lib) return nullptr;
  auto* c = new FtFace{nullptr, font.data};
  {
    std::lock_guard<std::mutex> g(ft_mutex());
    const auto bytes = font.data->data();
    if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()),
                           static_cast<FT_Long>(font.index), &c->face) != 0)
      c->face = nullptr;
  }
  if (!c->face) {
    delete c;
    return nullptr;
  }
  cairo_font_face_t* ff = cairo_ft_font_face_create_for_ft_face(c->face, 0);
  if (cairo_font_face_set_user_data(ff, &kFaceKey, c, release_face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(ff);
    release_face(c);
    return nullptr;
  }
  faces_.put(key, ff, 1, SIZE_MAX, kFacesMax);
  return ff;
}

}  // namespace mirvane::scene::detail
