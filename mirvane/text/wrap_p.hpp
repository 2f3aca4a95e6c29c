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
struct WrappedRun {
  PangoItem* item = nullptr;           // owned by the paragraph
  std::size_t offset = 0, length = 0;  // bytes of the paragraph
  std::vector<PangoGlyphInfo> glyphs;
  std::vector<int> log_clusters;  // from `offset`
};

struct WrappedLine {
  std::size_t start = 0, length = 0;
  // The logical extents from the baseline, as Pango's line extents.
  int y = 0, height = 0;
  std::vector<WrappedRun> runs;
};

struct WrappedParagraph {
  std::vector<WrappedLine> lines;
  std::vector<PangoItem*> items;
  WrappedParagraph() = default;
  WrappedParagraph(WrappedParagraph&& o) noexcept;
  WrappedParagraph& operator=(WrappedParagraph&&) = delete;
  ~WrappedParagraph();
};

// The attributes of a paragraph the fast path takes: each covers the whole
// paragraph. `itemization` holds those that choose fonts and line heights;
// `runs` those Pango applies to runs after breaking (underline,
// strikethrough, foreground).
struct ParagraphStyle {
  PangoAttrList* itemization = nullptr;
  GSList* runs = nullptr;
  int line_height_units = 0;  // the absolute line height in Pango units, 0 for none
};

class Wrapper {
 public:
  Wrapper();
  ~Wrapper();
  Wrapper(const Wrapper&) = delete;
  Wrapper& operator=(const Wrapper&) = delete;

  // The lines of `paragraph` wrapped at `wrap_width` Pango units, left-aligned, as
  // Pango's layout would break them; none when the paragraph is not one this
  // path takes.
  std::optional<WrappedParagraph> wrap(PangoContext* context, std::string_view paragraph,
                                       const ParagraphStyle& style, int wrap_width);
  // Fonts may have changed: the kept measures are dropped.
  void forget();

 private:
  struct Vertical {
    int y = 0, height = 0;
  };
  std::optional<Vertical> vertical(PangoContext* context, PangoFont* font, std::string_view sample,
                                   const ParagraphStyle& style);
  hb_buffer_t* buffer_ = nullptr;
  std::map<std::pair<PangoFont*, int>, Vertical> verticals_;
};

}  // namespace mirvane::text::detail
