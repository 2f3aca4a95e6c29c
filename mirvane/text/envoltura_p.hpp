// Wrapped paragraphs from one shaping. Pango's line breaker shapes a
// paragraph whole, then shapes again every candidate break near the end of
// each line and every line it keeps. Here each item is shaped once, with
// HarfBuzz called as Pango calls it, and the breaker's steps are taken over
// slices of that shaping: a slice between two places HarfBuzz marks safe to
// break is what shaping the piece would give. Pieces cut elsewhere are
// shaped on their own, as Pango does. A paragraph that needs what this does
// not do (tabs, separators, right-to-left text, hyphens, letter spacing,
// glyphs missing from their font) is left to Pango.
#pragma once

#include <hb.h>
#include <pango/pango.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace mirvane::text::detail {

// One run of a line as Pango would hand it over.
struct RunEnvuelto {
  PangoItem* item = nullptr;           // owned by the paragraph
  std::size_t offset = 0, length = 0;  // bytes of the paragraph
  std::vector<PangoGlyphInfo> glyphs;
  std::vector<int> log_clusters;  // from `offset`
};

struct LineaEnvuelta {
  std::size_t start = 0, length = 0;
  // The logical extents from the baseline, as Pango's line extents.
  int y = 0, height = 0;
  std::vector<RunEnvuelto> runs;
};

struct ParrafoEnvuelto {
  std::vector<LineaEnvuelta> lineas;
  std::vector<PangoItem*> items;
  ParrafoEnvuelto() = default;
  ParrafoEnvuelto(ParrafoEnvuelto&& o) noexcept;
  ParrafoEnvuelto& operator=(ParrafoEnvuelto&&) = delete;
  ~ParrafoEnvuelto();
};

// The attributes of a paragraph the fast path takes: each covers the whole
// paragraph. `itemizacion` holds those that choose fonts and line heights;
// `runs` those Pango applies to runs after breaking (underline,
// strikethrough, foreground).
struct EstiloParrafo {
  PangoAttrList* itemizacion = nullptr;
  GSList* runs = nullptr;
  int alto_linea = 0;  // the absolute line height in Pango units, 0 for none
};

class Envoltura {
 public:
  Envoltura();
  ~Envoltura();
  Envoltura(const Envoltura&) = delete;
  Envoltura& operator=(const Envoltura&) = delete;

  // The lines of `parrafo` wrapped at `ancho` Pango units, left-aligned, as
  // Pango's layout would break them; none when the paragraph is not one this
  // path takes.
  std::optional<ParrafoEnvuelto> envolver(PangoContext* context, std::string_view parrafo,
                                          const EstiloParrafo& estilo, int ancho);
  // Fonts may have changed: the kept measures are dropped.
  void olvidar();

 private:
  struct Vertical {
    int y = 0, height = 0;
  };
  std::optional<Vertical> vertical(PangoContext* context, PangoFont* font, std::string_view muestra,
                                   const EstiloParrafo& estilo);
  hb_buffer_t* buffer_ = nullptr;
  std::map<std::pair<PangoFont*, int>, Vertical> verticales_;
};

}  // namespace mirvane::text::detail
