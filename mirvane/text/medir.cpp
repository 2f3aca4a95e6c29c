/*
 * Lays out a wire request once and keeps only the resulting sizes; the layout itself is dropped on
 * return. The presence of styled ranges alone picks which typesetter call is made, and both paths
 * end in the same three numbers.
 */
#include "mirvane/text/medir.hpp"

#include <vector>

namespace mirvane::text::medir {

WireMeasure medir_peticion(TypesetterParley& ts, std::string_view text,
                           const wire_escena::TextoWire& req, std::optional<float> max_width) {
  Layout l;
  if (!req.rangos.empty()) {
    // 1. Ranges become spans without colour; the typesetter skips those off
    // the text or off its character grid.
    std::vector<TextSpan> spans;
    spans.reserve(req.rangos.size());
    for (const wire_escena::RangoWire& r : req.rangos) {
      // The span's colour stays unset, as it has no bearing on the sizes returned.
      TextSpan s;
      s.start = r.start;
      s.end = r.end;
      s.family = r.family;
      s.size = r.size;
      s.weight = r.weight;
      s.italic = r.italic;
      s.underline = r.underline;
      s.strikethrough = r.strikethrough;
      spans.push_back(std::move(s));
    }
    // The opaque black brush only fills the parameter; no colour reaches the result.
    l = ts.layout_spans(text, req.size, RunBrush{0, 0, 0, 1}, req.weight, req.line_height,
                        req.italic, req.family, req.underline, req.strikethrough, spans, max_width,
                        req.align);
  } else {
    // 2. Everything else of the request.
    const std::optional<std::size_t> max_lines =
        req.max_lines ? std::optional<std::size_t>(*req.max_lines) : std::nullopt;
    // An absent line limit is passed on as absent, not as zero.
    l = ts.layout_clamped(text, req.size, max_width, req.align, req.line_height, req.italic,
                          req.family, req.weight, max_lines, req.ellipsis, req.underline,
                          req.strikethrough, req.letter_spacing, req.word_spacing,
                          req.break_anywhere, req.features, req.variations, req.font_width);
  }
  // 3. Both widths and the height.
  return {l.width(), l.full_width(), l.height()};
}

}  // namespace mirvane::text::medir
