// The editor's pure row geometry: text lines and character columns mapped to
// visual rows under soft wrap, per-line row floors and folds; pixel heights
// and scroll positions; fixed-width measuring; word-wrap break points.
// Nothing here touches the editor state.
//
// Columns count characters within a line; a line's trailing CR and LF are
// never part of a row. Rows count from 0; visible rows are those no fold
// hides. Float inputs may be NaN, infinite, zero or negative: every
// float-to-integer step saturates (see `saturate`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "mirvane/widgets/text_editor_core/pos.hpp"

namespace mirvane::widgets::text_editor::geometria {

using text_editor_core::buffer::Buffer;
using text_editor_core::cursor::Pos;

// Floor of a non-negative value as an unsigned size: NaN and negatives give
// 0, values past the range give the largest size.
std::size_t saturate(double value);

struct EditorMetrics {
  float font_size = 12.0f;
  float line_height = 16.8f;   // one visual row, pixels
  float char_width = 7.2f;     // one character cell, pixels
  float gutter_width = 42.0f;  // carried for the view; not read here
  float text_inset = 0.0f;     // carried for the view; not read here
};

// Lines `desde`..`hasta` (inclusive) hidden under the fold headed by
// `desde` − 1.
struct TramoPlegado {
  std::size_t desde = 0;
  std::size_t hasta = 0;

  friend bool operator==(const TramoPlegado&, const TramoPlegado&) = default;
};

// The start column of a row that a floor adds below a line's own rows.
inline constexpr std::uint32_t kFloorRow = 4294967295U;

// Floors are capped so that a host's request cannot exhaust memory or the
// 32-bit row lists: at most kMaxFloor rows per line, and floor rows stop
// being added once the map holds kMaxRows rows.
inline constexpr std::size_t kMaxFloor = 1000;
inline constexpr std::size_t kMaxRows = std::size_t{1} << 22;

// Visual rows of every line, for one wrap width and text version.
struct MapaAjuste {
  std::vector<std::uint32_t> inicio_de_linea;  // first row of each line, then the total
  std::vector<std::uint32_t> columna_de_fila;  // start column of each row
  std::size_t ancho = 0;                       // wrap width; SIZE_MAX for the identity
  std::size_t lineas = 0;

  std::size_t filas() const { return columna_de_fila.size(); }

  // The wrap map at `ancho` columns, given each line's length in characters
  // (the buffer is read only for lines longer than that). Nothing when the
  // width or the line count is 0, or when no line wraps.
  static std::optional<MapaAjuste> construir(std::size_t ancho, std::size_t lineas,
                                             std::span<const std::size_t> longitudes,
                                             const Buffer& buffer);
  // The map of `previo`'s width after an edit that replaced its lines
  // [primera, primera + viejas) with the `nuevas` lines starting at `primera`
  // of the buffer (whose lengths are `longitudes`): only those are broken
  // again. The same result as `construir` over the whole text; a floored or
  // mismatched map is rebuilt whole.
  static std::optional<MapaAjuste> update(const MapaAjuste& previo, std::size_t primera,
                                          std::size_t viejas, std::size_t nuevas,
                                          std::span<const std::size_t> longitudes,
                                          const Buffer& buffer);
  // One row per line; nothing for 0 lines.
  static std::optional<MapaAjuste> identidad(std::size_t lineas);
  // Each line given at least pisos[i] rows (capped as above); unchanged when
  // the floors are not one per line.
  static MapaAjuste con_piso(MapaAjuste mapa, std::span<const std::size_t> pisos);
};

// One visual row: its line, its start column and the start of the line's
// next row (absent on the line's last row).
struct PosFila {
  std::size_t linea = 0;
  std::size_t inicio = 0;
  std::optional<std::size_t> siguiente;

  friend bool operator==(const PosFila&, const PosFila&) = default;
};

// A row layout: a line count, an optional wrap map and merged folds, with the
// per-fold indexes every query searches. Built per query and dropped.
class Disposicion {
 public:
  // Every line one row; the row height at least 0.1 px (and at most 65536).
  Disposicion(std::size_t lineas, float alto_fila);

  // A map for another line count is treated as absent.
  Disposicion con_ajuste(std::shared_ptr<const MapaAjuste> mapa) const&;
  Disposicion con_ajuste(std::shared_ptr<const MapaAjuste> mapa) &&;
  // Folds kept when 1 <= desde <= hasta (line 0 is never hidden), clamped to
  // the text, sorted and merged where they touch or overlap.
  Disposicion con_pliegues(std::span<const TramoPlegado> pliegues) const&;
  Disposicion con_pliegues(std::span<const TramoPlegado> pliegues) &&;
  // Rebuilds the per-fold indexes from the folds and the map.
  void reindexar();

  const std::vector<TramoPlegado>& pliegues() const { return pliegues_; }
  std::size_t lineas() const { return lineas_; }
  const std::shared_ptr<const MapaAjuste>& mapa() const { return mapa_; }
  float alto_fila() const { return alto_fila_; }

  // Visible rows, at least 1.
  std::size_t filas() const;
  float alto_total() const;
  float y_de(std::size_t fila) const;
  // The visible row at a y: 0 above the top, the last one below the end.
  std::size_t fila_en_y(float y) const;
  bool esta_oculta(std::size_t linea) const;
  std::optional<TramoPlegado> pliegue_que_oculta(std::size_t linea) const;
  // The visible row showing the position; a hidden position maps to its
  // fold's header row.
  std::size_t fila_de_pos(std::size_t linea, std::size_t column) const;
  std::size_t fila_de_linea(std::size_t linea) const { return fila_de_pos(linea, 0); }
  PosFila linea_de_fila(std::size_t fila) const;
  // The row of a map (or of the lines when there is none) at an absolute row.
  static PosFila linea_de_fg(std::size_t lineas, const MapaAjuste* mapa, std::size_t fila);

 private:
  std::size_t total_rows() const;    // R
  std::size_t hidden_rows() const;   // H
  std::size_t visible_rows() const;  // V
  std::size_t last_line() const { return lineas_ == 0 ? 0 : lineas_ - 1; }

  std::vector<TramoPlegado> pliegues_;
  std::vector<std::size_t> acumulado_;       // rows hidden by earlier folds
  std::vector<std::size_t> fila_inicio_;     // first hidden row
  std::vector<std::size_t> ocultas_;         // rows hidden
  std::vector<std::size_t> visible_inicio_;  // visible row where they would begin
  std::size_t lineas_;
  std::shared_ptr<const MapaAjuste> mapa_;
  float alto_fila_;
};

// A scroll position: first visible row, pixels into it, horizontal offset.
struct Desplazamiento {
  std::size_t fila = 0;
  float px = 0.0f;
  float x = 0.0f;

  friend bool operator==(const Desplazamiento&, const Desplazamiento&) = default;

  static Desplazamiento normalizar(const Desplazamiento& d, const Disposicion& disp);
  static float y_documento(const Desplazamiento& d, const Disposicion& disp);
  static Desplazamiento desde_y(float y, float x, const Disposicion& disp);
};

// Rows to draw: [primera, fin), the first drawn at y `desfase`.
struct RangoFilas {
  std::size_t primera = 0;
  std::size_t fin = 0;
  float desfase = 0.0f;

  friend bool operator==(const RangoFilas&, const RangoFilas&) = default;
};

// Measures text for hit testing.
class MedidorTexto {
 public:
  virtual ~MedidorTexto() = default;
  virtual float ancho(std::string_view text) const = 0;
  virtual float x_de_columna(std::string_view text, std::size_t column) const = 0;
  virtual std::size_t columna_en_x(std::string_view text, float x) const = 0;

 protected:
  MedidorTexto() = default;
  MedidorTexto(const MedidorTexto&) = default;
  MedidorTexto& operator=(const MedidorTexto&) = default;
};

// Fixed-width cells; the text is consulted only for its character count.
class Monoespaciada final : public MedidorTexto {
 public:
  explicit Monoespaciada(float ancho_celda) : cell_width_(ancho_celda) {}
  float ancho(std::string_view text) const override;
  float x_de_columna(std::string_view text, std::size_t column) const override;
  // Rounded half up; 0 for x <= 0.
  std::size_t columna_en_x(std::string_view text, float x) const override;

 private:
  float cell_width_;
};

// The editor's viewport. A height of 0 or less is not yet measured and
// stands for 200 rows.
struct Viewport {
  Desplazamiento desplazamiento;
  std::size_t margen = 0;  // rows kept visible beyond a revealed row
  float ancho = 0.0f;
  float alto = 0.0f;
  EditorMetrics metricas;

  // A viewport `filas` rows high at the top of the text.
  static Viewport por_lineas(std::size_t filas, const EditorMetrics& metricas);

  Desplazamiento desplazar_y(const Disposicion& disp, float dy) const;
  RangoFilas rango_visible(const Disposicion& disp) const;
  std::size_t filas_completas() const;
  std::size_t filas_a_materializar() const;
  Desplazamiento asegurar_fila_visible(const Disposicion& disp, std::size_t fila) const;
  float max_y(const Disposicion& disp) const;
  // The line and column under a point of the viewport. Not clamped to the
  // line: callers clamp.
  Pos pos_en(const Disposicion& disp, const Buffer& buffer, const MedidorTexto& medidor, float x,
             float y) const;
};

// Columns at which a line's further rows begin, breaking after white space
// where a row allows it; nothing for width 0.
std::vector<std::size_t> cortes_de_linea(std::string_view linea, std::size_t ancho);

// The part of the line shown on the row; empty for a floor row.
std::string texto_de_fila(std::string_view linea, const PosFila& fila);

// The byte offset of a column, or the text's length past its end.
std::size_t byte_de_columna(std::string_view text, std::size_t column);

// The wrap width in columns for a pixel width: at least 8, nothing when the
// width leaves no room or the cell has no width.
std::optional<std::size_t> ancho_ajuste_cols(float ancho, const EditorMetrics& metricas);

}  // namespace mirvane::widgets::text_editor::geometria
