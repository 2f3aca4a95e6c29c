#include "mirvane/widgets/text_input/area.hpp"

#include <algorithm>
#include <optional>

#include "mirvane/widgets/text_input/measure_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_input::area {

namespace {

// One logical line with the byte offset of each character boundary, so a
// segment's text is found without walking the line again.
class Linea {
 public:
  explicit Linea(std::string_view t) : t_(t) {
    for (std::size_t i = 0; i < t.size(); i = platform::utf8::next_boundary(t, i))
      off_.push_back(i);
    off_.push_back(t.size());
  }
  std::size_t n() const { return off_.size() - 1; }
  std::string_view char_range(std::size_t a, std::size_t b) const {
    return t_.substr(off_[a], off_[b] - off_[a]);
  }
  bool is_space_at(std::size_t col) const { return t_[off_[col]] == ' '; }

 private:
  std::string_view t_;
  std::vector<std::size_t> off_;
};

// The largest end E in (k, n] with [k, E) no wider than w, or k when not
// even one character fits: gallop with doubling steps, then bisect.
std::size_t widest_end(const Linea& l, std::size_t k, float w, const Metricas& m) {
  const std::size_t n = l.n();
  const auto fits = [&](std::size_t e) { return medir_crudo(l.char_range(k, e), m) <= w; };
  std::size_t fits_until = k;  // fits (the empty segment always does)
  std::size_t upper = n;       // the largest end still in question
  for (std::size_t step = 1;; step *= 2) {
    if (step >= n - k) break;  // reached the line's end without measuring it
    const std::size_t e = k + step;
    if (!fits(e)) {
      upper = e - 1;
      break;
    }
    fits_until = e;
  }
  while (fits_until < upper) {
    const std::size_t mid = fits_until + (upper - fits_until + 1) / 2;
    if (fits(mid)) {
      fits_until = mid;
    } else {
      upper = mid - 1;
    }
  }
  return fits_until;
}

void split_line(const Linea& l, std::size_t linea, float w, const Metricas& m,
                std::vector<VisualRow>& filas) {
  const std::size_t n = l.n();
  std::size_t k = 0;
  while (k < n) {
    // At least one character per row, so every pass moves on.
    const std::size_t e = std::max(widest_end(l, k, w, m), k + 1);
    const std::size_t candidato = std::min(e, n);
    std::size_t fin = candidato;
    if (e >= n) {
      fin = n;
    } else {
      for (std::size_t c = candidato; c > k; --c) {
        if (l.is_space_at(c - 1)) {
          fin = c;  // the space ends the row it is on
          break;
        }
      }
    }
    filas.push_back({linea, k, fin});
    k = fin;
  }
}

}  // namespace

std::vector<VisualRow> visual_layout(std::string_view text, float wrap_width, const Metricas& m) {
  std::vector<VisualRow> filas;
  const bool ajusta = wrap_width > 1.0f;  // NaN: no wrapping
  std::size_t linea = 0;
  std::size_t desde = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', desde);
    const std::string_view t =
        text.substr(desde, nl == std::string_view::npos ? std::string_view::npos : nl - desde);
    if (!ajusta) {
      filas.push_back({linea, 0, platform::utf8::count(t)});
    } else if (t.empty()) {
      filas.push_back({linea, 0, 0});
    } else if (medir_crudo(t, m) <= wrap_width) {
      filas.push_back({linea, 0, platform::utf8::count(t)});
    } else {
      split_line(Linea(t), linea, wrap_width, m, filas);
    }
    if (nl == std::string_view::npos) break;
    desde = nl + 1;
    ++linea;
  }
  return filas;
}

std::size_t caret_vrow(std::span<const VisualRow> rows, std::size_t line, std::size_t col) {
  const auto primera = std::partition_point(rows.begin(), rows.end(),
                                            [&](const VisualRow& r) { return r.line < line; });
  std::optional<std::size_t> al_final;
  for (auto it = primera; it != rows.end() && it->line == line; ++it) {
    const auto i = static_cast<std::size_t>(it - rows.begin());
    if (it->start <= col && col < it->end) return i;
    if (it->end == col) al_final = i;
  }
  return al_final.value_or(0);
}

float seg_width(std::string_view line, std::size_t start, std::size_t end, const Metricas& m) {
  if (start >= end) return 0.0f;
  const std::size_t a = platform::utf8::advance(line, 0, start);
  const std::size_t b = platform::utf8::advance(line, 0, end);
  return medir_crudo(line.substr(a, b - a), m);
}

float medir_con(text::TypesetterParley& ts, std::string_view texto, const Metricas& m) {
  return detail::measure_typesetter(ts, texto, m.tamano, m.familia);
}

float measure_prefix(text::TypesetterParley& ts, std::string_view texto, std::size_t n,
                     const Metricas& m) {
  return detail::prefix_width(texto, n, [&](std::string_view t) { return medir_con(ts, t, m); });
}

std::string_view nth_line(std::string_view text, std::size_t n) {
  std::size_t desde = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t nl = text.find('\n', desde);
    if (nl == std::string_view::npos) return {};
    desde = nl + 1;
  }
  const std::size_t nl = text.find('\n', desde);
  return text.substr(desde, nl == std::string_view::npos ? std::string_view::npos : nl - desde);
}

}  // namespace mirvane::widgets::text_input::area
