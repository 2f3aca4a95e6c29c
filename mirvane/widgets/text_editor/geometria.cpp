/*
 * Turns lines of text into screen rows and back, under wrapping, floor rows and folds. A
 * MapaAjuste records where the rows of each line start at one width. A Disposicion joins an
 * optional map with folds and converts between text positions, visible rows and y. Desplazamiento
 * holds a scroll position as a row plus pixels, and Viewport uses it with a layout to pick the
 * rows to show, bring a row into view or find the text under a point. A map belongs to one text,
 * so after an edit it must be updated or rebuilt before a layout is made from it.
 */
#include "mirvane/widgets/text_editor/geometria.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "mirvane/widgets/text_editor_core/text.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor::geometria {

namespace {

namespace text = text_editor_core::text;

constexpr std::size_t kSizeMax = std::numeric_limits<std::size_t>::max();
constexpr float kAltoFilaMin = 0.1f;
constexpr float kAltoFilaMax = 65536.0f;

std::size_t add_sat(std::size_t a, std::size_t b) { return b > kSizeMax - a ? kSizeMax : a + b; }

// The line without its trailing CRs and LFs.
std::string_view sin_salto(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// v clamped to [0, hi]; NaN gives 0.
double clamp_y(double v, double hi) {
  // Written as a negated test so that NaN lands here too.
  if (!(v > 0.0)) return 0.0;
  return std::min(v, hi);
}

// The viewport's height: its own when measured, else 200 rows.
double viewport_height(float alto, double g) { return alto > 0.0f ? alto : 200.0 * g; }

// Keeps row heights within 0.1..65536, with NaN giving 0.1. Positions are divided by this height,
// so it must not be 0.
double sane_row_height(float h) {
  if (!(h >= kAltoFilaMin)) return kAltoFilaMin;
  return std::min(h, kAltoFilaMax);
}

}  // namespace

// Drops the fraction, so 2.9 gives 2; NaN and negative values give 0. The range is tested first
// because converting an out-of-range double to an integer is undefined.
std::size_t saturar(double value) {
  if (!(value > 0.0)) return 0;
  // 2^64 is exactly representable; every double below it fits.
  if (value >= 18446744073709551616.0) return kSizeMax;
  return static_cast<std::size_t>(value);
}

// --- Breaks and row text ---

namespace {

// White space by the Unicode property, ASCII answered inline.
bool white(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return text::is_white_space(c);
}

// The two overloads let append_breaks run on bytes and on decoded characters. A plain char may be
// signed, so without the cast a byte from 0x80 up could become a huge code point.
char32_t code_point(char c) { return static_cast<unsigned char>(c); }
char32_t code_point(char32_t c) { return c; }

// The breaks of the characters c (no line break among them), appended.
template <class Text>
void append_breaks(const Text& c, std::size_t ancho, std::vector<std::size_t>& out) {
  // A break is the column, counted from the line's start, where the next row begins. "hello world
  // foo" at width 8 gives 6 and 12, for the rows "hello ", "world " and "foo". The width must be
  // at least 1, or the loop would not advance.
  const std::size_t n = c.size();
  std::size_t start = 0;
  while (n - start > ancho) {
    // After the last white space that leaves the row at most `ancho` wide;
    // else after white space at the row's start; else inside the word.
    std::size_t cut = 0;
    // Searches back from the last column that fits. At width 1 it does not run, and the fallback
    // below makes the cut.
    for (std::size_t i = start + ancho - 1; i >= start + 1; --i) {
      if (white(code_point(c[i]))) {
        cut = i + 1;
        break;
      }
    }
    // "abcdefghij" at width 4 is cut inside the word, at 4 and 8. Either choice lies past start,
    // so the loop ends.
    if (cut == 0) cut = white(code_point(c[start])) ? start + 1 : start + ancho;
    out.push_back(cut);
    start = cut;
  }
}

// Whether the bytes [from, from + count) of s are all ASCII, read a word at
// a time (the last word may overlap the one before).
bool ascii_run(std::string_view s, std::size_t from, std::size_t count) {
  const char* p = s.data() + from;
  // With fewer than 8 bytes, the overlapping read below would begin before p.
  if (count < 8) {
    unsigned char any = 0;
    for (std::size_t i = 0; i < count; ++i) any |= static_cast<unsigned char>(p[i]);
    return any < 0x80;
  }
  std::uint64_t any = 0;
  std::uint64_t word = 0;
  for (std::size_t i = 0; i + 8 <= count; i += 8) {
    std::memcpy(&word, p + i, 8);
    any |= word;
  }
  // For 11 bytes the loop reads bytes 0 to 7 and this reads 3 to 10.
  std::memcpy(&word, p + count - 8, 8);
  any |= word;
  // A non-ASCII byte has its top bit set, and the OR keeps that bit from whichever word held it.
  return (any & 0x8080808080808080ULL) == 0;
}

// Breaks of one line of UTF-8, its trailing CRs and LFs left out; ASCII
// lines are read as they stand, others decoded into `scratch`.
void line_breaks(std::string_view linea, std::size_t ancho, std::u32string& scratch,
                 std::vector<std::size_t>& out, std::optional<bool> ascii = std::nullopt) {
  // append_breaks would never finish at width 0.
  if (ancho == 0) return;
  const std::string_view line = sin_salto(linea);
  // A false passed in for an ASCII line only costs a decode; a wrong true would cut by bytes
  // instead of characters.
  if (ascii ? *ascii : ascii_run(line, 0, line.size())) {
    append_breaks(line, ancho, out);
  } else {
    scratch = platform::utf8::decode_all(line);
    append_breaks(scratch, ancho, out);
  }
}

// Where a run of characters ends, with the ASCII answer kept so that line_breaks need not scan the
// bytes again.
struct Advance {
  std::size_t end;
  bool ascii;
};

// Byte offset after `chars` characters of s from `from` (at most s.size()),
// and whether they were all ASCII.
Advance advance_chars(std::string_view s, std::size_t from, std::size_t chars) {
  // Most lines are ASCII: then the characters are the bytes.
  if (chars <= s.size() - from && ascii_run(s, from, chars)) return {from + chars, true};
  return {platform::utf8::advance(s, from, chars), false};
}

// Whether the line ends in a break other than LF (VT, FF, NEL, LS, PS): a
// LF after it is the next line's. CR is left out: a LF after a CR is part
// of the same break.
bool ends_in_other_break(std::string_view line) {
  if (line.empty()) return false;
  const auto last = static_cast<unsigned char>(line.back());
  // Settles most lines by one byte: the breaks that take several bytes in UTF-8 end in one of 0x80
  // or more.
  if (last != '\v' && last != '\f' && last < 0x80) return false;
  const auto ends = [&](std::string_view tail) { return line.ends_with(tail); };
  return ends("\v") || ends("\f") || ends("\u0085") || ends("\u2028") || ends("\u2029");
}

// Appends the rows of lines [first, first + count) of the buffer to the
// map's lists, reading the text once. False when the rows pass 32 bits.
bool append_lines(MapaAjuste& m, std::size_t ancho, std::size_t first, std::size_t count,
                  std::span<const std::size_t> longitudes, const Buffer& buffer) {
  if (count == 0) return true;
  const std::size_t from_char = buffer.pos_to_offset(Pos{first, 0});
  const std::size_t last = first + count - 1;
  const std::size_t to_char =
      last + 1 < buffer.len_lines() ? buffer.pos_to_offset(Pos{last + 1, 0}) : buffer.len_chars();
  const std::string all = buffer.slice(from_char, to_char);
  const std::string_view view(all);
  std::u32string scratch;
  std::vector<std::size_t> cuts;
  // Byte offset of the current line in view. It moves on by the given lengths, so these must be
  // the buffer's own, or later lines would be read from the wrong place.
  std::size_t at = 0;
  for (std::size_t i = first; i <= last; ++i) {
    if (m.columna_de_fila.size() >= kFilaDePiso) return false;
    // The index of the line's first row, so it is taken before that row is added.
    m.inicio_de_linea.push_back(static_cast<std::uint32_t>(m.columna_de_fila.size()));
    m.columna_de_fila.push_back(0);
    // The length counts everything of the line but a final LF.
    const auto [end, ascii] = advance_chars(view, at, longitudes[i]);
    if (longitudes[i] > ancho) {
      cuts.clear();
      line_breaks(view.substr(at, end - at), ancho, scratch, cuts, ascii);
      for (const std::size_t cut : cuts) {
        // Held below kFilaDePiso, which marks a floor row and must not appear as a real column.
        m.columna_de_fila.push_back(
            static_cast<std::uint32_t>(std::min<std::size_t>(cut, kFilaDePiso - 1)));
      }
    }
    // Steps over the line's own LF, which its length leaves out. A LF after U+2028, say, ends the
    // next, empty line and is left for it.
    const bool own_lf =
        end < view.size() && view[end] == '\n' && !ends_in_other_break(view.substr(at, end - at));
    at = own_lf ? end + 1 : end;
  }
  return m.columna_de_fila.size() < kFilaDePiso;
}

}  // namespace

// Breaks a single line without a map, by the rules the maps use. The columns count characters, not
// bytes.
std::vector<std::size_t> cortes_de_linea(std::string_view linea, std::size_t ancho) {
  std::vector<std::size_t> breaks;
  std::u32string scratch;
  line_breaks(linea, ancho, scratch, breaks);
  return breaks;
}

// In "ñandú" column 1 is byte 2, as ñ takes two bytes; in ASCII text column and byte are equal.
std::size_t byte_de_columna(std::string_view s, std::size_t columna) {
  return advance_chars(s, 0, columna).end;
}

// Cuts the row's characters out of its line: in "hello world foo" the row from 6 to 12 is "world
// ". A floor row has no text, and a row that starts past the line's end comes out empty.
std::string texto_de_fila(std::string_view linea, const PosFila& fila) {
  const std::string_view line = sin_salto(linea);
  if (fila.inicio == kFilaDePiso) return {};
  if (fila.inicio == 0 && !fila.siguiente) return std::string(line);
  const std::size_t from = byte_de_columna(line, fila.inicio);
  const std::size_t to = fila.siguiente ? byte_de_columna(line, *fila.siguiente) : line.size();
  if (to <= from) return {};
  return std::string(line.substr(from, to - from));
}

// Counts the whole characters that fit once 20 is taken off, but never fewer than 8. With
// characters 10 wide, a width of 120 gives 10 and a width of 60 gives 8, not 4. A width of 20 or
// less, or a NaN, gives no count.
std::optional<std::size_t> ancho_ajuste_cols(float ancho, const EditorMetrics& metricas) {
  const double w = static_cast<double>(ancho) - 20.0;
  if (!(w > 0.0) || !(metricas.char_width > 0.01f)) return std::nullopt;
  return std::max<std::size_t>(saturar(std::floor(w / metricas.char_width)), 8);
}

// --- Wrap maps ---

std::optional<MapaAjuste> MapaAjuste::construir(std::size_t ancho, std::size_t lineas,
                                                std::span<const std::size_t> longitudes,
                                                const Buffer& buffer) {
  // columna_de_fila holds the starting column of every row, and inicio_de_linea the index of each
  // line's first row, then the total. Lines of 5, 15 and 3 characters, the middle one "hello world
  // foo", give {0, 0, 6, 12, 0} and {0, 1, 4, 5} at width 8. An empty result can mean unusable
  // input, too many rows, or simply that no line wraps.
  if (ancho == 0 || lineas == 0 || longitudes.size() != lineas) return std::nullopt;
  MapaAjuste m;
  m.ancho = ancho;
  m.lineas = lineas;
  m.inicio_de_linea.reserve(lineas + 1);
  m.columna_de_fila.reserve(lineas + lineas / 4);
  if (!append_lines(m, ancho, 0, lineas, longitudes, buffer)) return std::nullopt;
  // No line wrapped: no map.
  if (m.columna_de_fila.size() == lineas) return std::nullopt;
  // The closing total lets the rows of line i be read as [inicio_de_linea[i], inicio_de_linea[i +
  // 1]), the last line included.
  m.inicio_de_linea.push_back(static_cast<std::uint32_t>(m.columna_de_fila.size()));
  return m;
}

// Makes the new text's map from the old one, where `viejas` lines from `primera` on became
// `nuevas` lines. Only the new lines are broken; the rows around them are copied. The lengths and
// the buffer must already be those of the edited text.
std::optional<MapaAjuste> MapaAjuste::actualizar(const MapaAjuste& previo, std::size_t primera,
                                                 std::size_t viejas, std::size_t nuevas,
                                                 std::span<const std::size_t> longitudes,
                                                 const Buffer& buffer) {
  const std::size_t ancho = previo.ancho;
  const std::size_t n = longitudes.size();
  // The counts must agree: if 2 of 100 lines become 3, there must be 101 lengths. The tests stand
  // in this order so that no subtraction wraps below 0.
  const bool fits = previo.inicio_de_linea.size() == previo.lineas + 1 &&
                    primera <= previo.lineas && viejas <= previo.lineas - primera &&
                    previo.lineas - viejas <= n && n - (previo.lineas - viejas) == nuevas;
  const bool floored = std::find(previo.columna_de_fila.begin(), previo.columna_de_fila.end(),
                                 kFilaDePiso) != previo.columna_de_fila.end();
  // A map with floor rows is built afresh and comes back without them, so con_piso must be applied
  // again.
  if (!fits || floored) return construir(ancho, n, longitudes, buffer);
  if (ancho == 0 || n == 0) return std::nullopt;

  MapaAjuste m;
  m.ancho = ancho;
  m.lineas = n;
  m.inicio_de_linea.reserve(n + 1);
  m.columna_de_fila.reserve(previo.columna_de_fila.size() + nuevas * 2);
  // The lines before the edit keep their rows.
  const std::size_t head_rows = previo.inicio_de_linea[primera];
  m.inicio_de_linea.assign(previo.inicio_de_linea.begin(),
                           previo.inicio_de_linea.begin() + static_cast<std::ptrdiff_t>(primera));
  m.columna_de_fila.assign(previo.columna_de_fila.begin(),
                           previo.columna_de_fila.begin() + static_cast<std::ptrdiff_t>(head_rows));
  // The edited lines are broken again.
  if (!append_lines(m, ancho, primera, nuevas, longitudes, buffer)) return std::nullopt;
  // The lines after it keep their rows, shifted.
  const std::size_t tail_line = primera + viejas;
  // When the edit reaches the last line, this reads the closing total and no rows are left to
  // copy.
  const std::size_t tail_rows = previo.inicio_de_linea[tail_line];
  const std::size_t tail_count = previo.columna_de_fila.size() - tail_rows;
  if (m.columna_de_fila.size() + tail_count >= kFilaDePiso) return std::nullopt;
  // Signed, because an edit can remove rows: a tail that moves from row 20 to row 18 gives -2.
  const auto shift =
      static_cast<std::int64_t>(m.columna_de_fila.size()) - static_cast<std::int64_t>(tail_rows);
  for (std::size_t j = tail_line; j < previo.lineas; ++j) {
    m.inicio_de_linea.push_back(
        static_cast<std::uint32_t>(static_cast<std::int64_t>(previo.inicio_de_linea[j]) + shift));
  }
  m.columna_de_fila.insert(m.columna_de_fila.end(),
                           previo.columna_de_fila.begin() + static_cast<std::ptrdiff_t>(tail_rows),
                           previo.columna_de_fila.end());
  if (m.columna_de_fila.size() == n) return std::nullopt;
  m.inicio_de_linea.push_back(static_cast<std::uint32_t>(m.columna_de_fila.size()));
  return m;
}

// One row per line, for a text where construir gives no map but con_piso needs one to add floor
// rows to. No length exceeds the largest width, so no line counts as too long.
std::optional<MapaAjuste> MapaAjuste::identidad(std::size_t lineas) {
  if (lineas == 0 || lineas >= kFilaDePiso) return std::nullopt;
  MapaAjuste m;
  m.ancho = kSizeMax;
  m.lineas = lineas;
  m.inicio_de_linea.resize(lineas + 1);
  for (std::size_t i = 0; i <= lineas; ++i) m.inicio_de_linea[i] = static_cast<std::uint32_t>(i);
  m.columna_de_fila.assign(lineas, 0);
  return m;
}

// Adds rows marked kFilaDePiso after a line's own rows until it reaches its floor, within
// kPisoMaximo and kFilasMaximas. Floors {1, 4, 3} on lines of 1, 3 and 1 rows add none, one and
// two. Floors that do not match the line count leave the map as it was.
MapaAjuste MapaAjuste::con_piso(MapaAjuste mapa, std::span<const std::size_t> pisos) {
  if (pisos.size() != mapa.lineas || mapa.inicio_de_linea.size() != mapa.lineas + 1) return mapa;
  std::vector<std::uint32_t> columnas;
  columnas.reserve(mapa.columna_de_fila.size() + mapa.lineas / 8);
  std::size_t copied = 0;  // rows of the old list already in the new one
  std::size_t shift = 0;   // floor rows added so far
  for (std::size_t i = 0; i < mapa.lineas; ++i) {
    const std::size_t first = mapa.inicio_de_linea[i];
    const std::size_t end = mapa.inicio_de_linea[i + 1];
    // Entry i + 1 keeps its old value until the next pass, which needs it to find that line's rows
    // in the old list.
    mapa.inicio_de_linea[i] = static_cast<std::uint32_t>(first + shift);
    const std::size_t own = end - first;
    const std::size_t want = std::min(pisos[i], kPisoMaximo);
    if (own >= want) continue;
    // The rows up to this line's end in one piece, then its floor rows.
    columnas.insert(columnas.end(),
                    mapa.columna_de_fila.begin() + static_cast<std::ptrdiff_t>(copied),
                    mapa.columna_de_fila.begin() + static_cast<std::ptrdiff_t>(end));
    copied = end;
    const std::size_t room = columnas.size() < kFilasMaximas ? kFilasMaximas - columnas.size() : 0;
    const std::size_t extra = std::min(want - own, room);
    columnas.insert(columnas.end(), extra, kFilaDePiso);
    shift += extra;
  }
  if (shift == 0) return mapa;
  columnas.insert(columnas.end(),
                  mapa.columna_de_fila.begin() + static_cast<std::ptrdiff_t>(copied),
                  mapa.columna_de_fila.end());
  mapa.inicio_de_linea.back() = static_cast<std::uint32_t>(columnas.size());
  mapa.columna_de_fila = std::move(columnas);
  return mapa;
}

// --- Layouts ---

Disposicion::Disposicion(std::size_t lineas, float alto_fila)
    : lineas_(lineas), alto_fila_(static_cast<float>(sane_row_height(alto_fila))) {}

Disposicion Disposicion::con_ajuste(std::shared_ptr<const MapaAjuste> mapa) const& {
  return Disposicion(*this).con_ajuste(std::move(mapa));
}

Disposicion Disposicion::con_ajuste(std::shared_ptr<const MapaAjuste> mapa) && {
  // A map of another text, or a malformed one, is no map.
  if (mapa && (mapa->lineas != lineas_ || mapa->inicio_de_linea.size() != lineas_ + 1 ||
               mapa->filas() == 0 || mapa->inicio_de_linea.back() != mapa->filas())) {
    mapa = nullptr;
  }
  // The row tables depend on both map and folds, so each setter rebuilds them, and the two may be
  // called in either order.
  mapa_ = std::move(mapa);
  reindexar();
  return std::move(*this);
}

Disposicion Disposicion::con_pliegues(std::span<const TramoPlegado> pliegues) const& {
  return Disposicion(*this).con_pliegues(pliegues);
}

Disposicion Disposicion::con_pliegues(std::span<const TramoPlegado> pliegues) && {
  // Only folds that hide real lines below line 0, clamped to the text.
  const std::size_t last = last_line();
  std::vector<TramoPlegado> kept;
  kept.reserve(pliegues.size());
  for (const TramoPlegado& f : pliegues) {
    if (f.desde > f.hasta || f.desde < 1 || f.desde > last) continue;
    kept.push_back({f.desde, std::min(f.hasta, last)});
  }
  // By first hidden line.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const TramoPlegado& a, const TramoPlegado& b) { return a.desde < b.desde; });
  // Touching or overlapping folds merge.
  std::vector<TramoPlegado> merged;
  merged.reserve(kept.size());
  for (const TramoPlegado& f : kept) {
    if (!merged.empty() && f.desde <= merged.back().hasta + 1) {
      merged.back().hasta = std::max(merged.back().hasta, f.hasta);
    } else {
      merged.push_back(f);
    }
  }
  // The merged folds, and the row tables they change.
  pliegues_ = std::move(merged);
  reindexar();
  return std::move(*this);
}

// Works out in rows what each fold hides. Without a map, folds {3, 5} and {10, 11} give
// fila_inicio_ {3, 10}, ocultas_ {3, 2}, acumulado_ {0, 3} (rows hidden by earlier folds) and
// visible_inicio_ {3, 7} (the visible row that follows the fold).
void Disposicion::reindexar() {
  const std::size_t n = pliegues_.size();
  acumulado_.resize(n);
  fila_inicio_.resize(n);
  ocultas_.resize(n);
  visible_inicio_.resize(n);
  std::size_t running = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const TramoPlegado& f = pliegues_[k];
    std::size_t first = 0;
    std::size_t end = 0;
    if (mapa_) {
      // A hidden line takes all its rows with it, so the map turns the fold's lines into a range
      // of rows.
      first = mapa_->inicio_de_linea[std::min(f.desde, mapa_->lineas)];
      end = mapa_->inicio_de_linea[std::min(add_sat(f.hasta, 1), mapa_->lineas)];
    } else {
      first = std::min(f.desde, lineas_);
      end = std::min(add_sat(f.hasta, 1), lineas_);
    }
    acumulado_[k] = running;
    fila_inicio_[k] = first;
    ocultas_[k] = end > first ? end - first : 0;
    visible_inicio_[k] = first - std::min(first, running);
    running += ocultas_[k];
  }
}

std::size_t Disposicion::total_rows() const { return mapa_ ? mapa_->filas() : lineas_; }

std::size_t Disposicion::hidden_rows() const {
  if (pliegues_.empty()) return 0;
  return acumulado_.back() + ocultas_.back();
}

std::size_t Disposicion::visible_rows() const {
  const std::size_t r = total_rows();
  const std::size_t h = hidden_rows();
  return r > h ? r - h : 0;
}

// At least 1 even for a layout with no lines, so filas() - 1 never wraps.
std::size_t Disposicion::filas() const { return std::max<std::size_t>(visible_rows(), 1); }

float Disposicion::alto_total() const {
  return static_cast<float>(static_cast<double>(alto_fila_) * static_cast<double>(filas()));
}

float Disposicion::y_de(std::size_t fila) const {
  return static_cast<float>(static_cast<double>(alto_fila_) *
                            static_cast<double>(std::min(fila, filas())));
}

std::size_t Disposicion::fila_en_y(float y) const {
  if (!(y > 0.0f)) return 0;
  const std::size_t last = filas() - 1;
  // The small addition absorbs float rounding: a y at 2.99995 rows counts as row 3.
  return std::min(saturar(static_cast<double>(y) / alto_fila_ + 0.0001), last);
}

std::optional<TramoPlegado> Disposicion::pliegue_que_oculta(std::size_t linea) const {
  const auto it =
      std::upper_bound(pliegues_.begin(), pliegues_.end(), linea,
                       [](std::size_t l, const TramoPlegado& f) { return l < f.desde; });
  if (it == pliegues_.begin()) return std::nullopt;
  const TramoPlegado& f = *(it - 1);
  if (f.hasta < linea) return std::nullopt;
  return f;
}

bool Disposicion::esta_oculta(std::size_t linea) const {
  return pliegue_que_oculta(linea).has_value();
}

std::size_t Disposicion::fila_de_pos(std::size_t linea, std::size_t columna) const {
  // The line, clamped to the text.
  std::size_t l = std::min(linea, last_line());
  // A hidden position shows on its fold's header line.
  if (const auto f = pliegue_que_oculta(l)) {
    l = f->desde - 1;
    columna = 0;
  }
  // The line's last row starting at or before the column. Floor rows
  // start at the largest column and are never chosen.
  std::size_t row = l;
  if (mapa_) {
    const std::size_t lm = std::min(l, mapa_->lineas - 1);
    const auto first = mapa_->columna_de_fila.begin() + mapa_->inicio_de_linea[lm];
    const auto end = mapa_->columna_de_fila.begin() + mapa_->inicio_de_linea[lm + 1];
    const auto col = static_cast<std::uint32_t>(std::min<std::size_t>(columna, kFilaDePiso - 1));
    // With rows starting at 0, 6 and 12, column 7 finds 12 and steps back to 6; column 6 itself is
    // already in the second row.
    auto it = std::upper_bound(first, end, col);
    if (it != first) --it;
    row = static_cast<std::size_t>(it - mapa_->columna_de_fila.begin());
  }
  // Less the rows hidden above it.
  const auto k = std::upper_bound(fila_inicio_.begin(), fila_inicio_.end(), row);
  if (k != fila_inicio_.begin()) {
    const auto i = static_cast<std::size_t>(k - fila_inicio_.begin()) - 1;
    const std::size_t less = acumulado_[i] + std::min(row - fila_inicio_[i], ocultas_[i]);
    row = row > less ? row - less : 0;
  }
  // Clamped to the layout's rows.
  return std::min(row, filas() - 1);
}

PosFila Disposicion::linea_de_fila(std::size_t fila) const {
  // The row, clamped to the layout's rows.
  std::size_t r = std::min(fila, filas() - 1);
  // Past the rows hidden above it.
  const auto k = std::upper_bound(visible_inicio_.begin(), visible_inicio_.end(), r);
  if (k != visible_inicio_.begin()) {
    const auto i = static_cast<std::size_t>(k - visible_inicio_.begin()) - 1;
    r += acumulado_[i] + ocultas_[i];
    const std::size_t total = total_rows();
    r = std::min(r, total == 0 ? 0 : total - 1);
  }
  // Its line and place there, by the wrap map (or the lines when there is none).
  return linea_de_fg(lineas_, mapa_.get(), r);
}

PosFila Disposicion::linea_de_fg(std::size_t lineas, const MapaAjuste* mapa, std::size_t fila) {
  if (mapa == nullptr || mapa->filas() == 0 || mapa->inicio_de_linea.size() < 2) {
    return PosFila{std::min(fila, lineas == 0 ? 0 : lineas - 1), 0, std::nullopt};
  }
  const std::size_t i = std::min(fila, mapa->filas() - 1);
  const auto lines_end = mapa->inicio_de_linea.end() - 1;  // the total is no line
  const auto it = std::upper_bound(mapa->inicio_de_linea.begin(), lines_end, i);
  const std::size_t linea = it == mapa->inicio_de_linea.begin()
                                ? 0
                                : static_cast<std::size_t>(it - mapa->inicio_de_linea.begin()) - 1;
  PosFila pf{linea, mapa->columna_de_fila[i], std::nullopt};
  if (i + 1 < mapa->inicio_de_linea[linea + 1]) pf.siguiente = mapa->columna_de_fila[i + 1];
  return pf;
}

// --- Scroll positions ---

float Desplazamiento::y_documento(const Desplazamiento& d, const Disposicion& disp) {
  const double g = disp.alto_fila();
  return static_cast<float>(static_cast<double>(d.px) +
                            g * static_cast<double>(std::min(d.fila, disp.filas())));
}

// Splits y into a row and the pixels below its top: with rows of 20, 65 gives row 3 and 5 pixels.
// A y past the end stays on the last row, and px can then reach a full row or more.
Desplazamiento Desplazamiento::desde_y(float y, float x, const Disposicion& disp) {
  const double g = disp.alto_fila();
  const double end = g * static_cast<double>(disp.filas());
  // NaN reads as the top, +inf as the end.
  const double yy = std::isinf(y) && y > 0 ? end : clamp_y(y, std::numeric_limits<double>::max());
  Desplazamiento d;
  d.fila = yy <= 0.0 ? 0 : std::min(saturar(yy / g + 0.0001), disp.filas() - 1);
  // The addition above can pick a row that starts just after yy: with rows of 20, 59.999 goes to
  // row 3, and px must be 0 there, not negative.
  d.px = static_cast<float>(
      std::max(yy - g * static_cast<double>(std::min(d.fila, disp.filas())), 0.0));
  d.x = std::isnan(x) ? 0.0f : x;
  return d;
}

// Carries surplus pixels over into rows: with rows of 20, row 1 and 45 pixels become row 3 and 5
// pixels.
Desplazamiento Desplazamiento::normalizar(const Desplazamiento& d, const Disposicion& disp) {
  const double g = disp.alto_fila();
  const double y =
      g * static_cast<double>(std::min(d.fila, disp.filas())) + static_cast<double>(d.px);
  return desde_y(static_cast<float>(std::max(y, 0.0)), d.x, disp);
}

// --- Measuring ---

float Monoespaciada::ancho(std::string_view s) const {
  return static_cast<float>(static_cast<double>(platform::utf8::count(s)) * ancho_celda_);
}

float Monoespaciada::x_de_columna(std::string_view, std::size_t columna) const {
  return static_cast<float>(static_cast<double>(ancho_celda_) * static_cast<double>(columna));
}

std::size_t Monoespaciada::columna_en_x(std::string_view, float x) const {
  if (!(x > 0.0f)) return 0;
  // Rounds to the nearest column edge: with cells 8 wide, x 11 gives 1 and x 12 gives 2. The text
  // is not looked at, so the column may lie past its end.
  return saturar(std::floor(static_cast<double>(x) / ancho_celda_ + 0.5));
}

// --- Viewports ---

Viewport Viewport::por_lineas(std::size_t filas, const EditorMetrics& metricas) {
  Viewport v;
  const double alto = static_cast<double>(std::max<std::size_t>(filas, 1)) * metricas.line_height;
  v.alto = alto > 0.0 ? static_cast<float>(alto) : 0.0f;
  v.metricas = metricas;
  return v;
}

// The y at which the last row meets the bottom edge: 100 rows of 20 in a height of 300 give 1700.
// A text shorter than the view gives 0.
float Viewport::max_y(const Disposicion& disp) const {
  const double g = disp.alto_fila();
  const double h = viewport_height(alto, g);
  return static_cast<float>(std::max(static_cast<double>(disp.filas()) * g - h, 0.0));
}

Desplazamiento Viewport::desplazar_y(const Disposicion& disp, float dy) const {
  const double y = static_cast<double>(Desplazamiento::y_documento(desplazamiento, disp)) + dy;
  return Desplazamiento::desde_y(static_cast<float>(clamp_y(y, max_y(disp))), desplazamiento.x,
                                 disp);
}

std::size_t Viewport::filas_completas() const {
  if (!(alto > 0.0f)) return 200;
  return std::max<std::size_t>(saturar(alto / sane_row_height(metricas.line_height)), 1);
}

// The two extra rows are the ones cut at the top and bottom edges. A height of 310 holds 15 rows
// of 20, but scrolled by 15 pixels it touches 17.
std::size_t Viewport::filas_a_materializar() const { return add_sat(filas_completas(), 2); }

// The position is normalised first, so that surplus pixels do not leave primera too early. fin is
// one past the last row, and desfase is how far the first row starts above the top edge, as a
// negative number or 0.
RangoFilas Viewport::rango_visible(const Disposicion& disp) const {
  const Desplazamiento n = Desplazamiento::normalizar(desplazamiento, disp);
  RangoFilas r;
  r.primera = std::min(n.fila, disp.filas() - 1);
  r.fin = std::min(disp.filas(), add_sat(r.primera, filas_a_materializar()));
  r.desfase = -n.px;
  return r;
}

// Scrolls no further than needed to show the row with margen rows around it. With rows of 20, a
// height of 300 and a margin of 2, row 20 seen from y 0 gives 40 + 420 - 300 = 160.
Desplazamiento Viewport::asegurar_fila_visible(const Disposicion& disp, std::size_t fila) const {
  const double g = disp.alto_fila();
  const double h = viewport_height(alto, g);
  const double y = Desplazamiento::y_documento(desplazamiento, disp);
  const double row = static_cast<double>(std::min(fila, disp.filas()));
  const double top = g * row;
  const double m = static_cast<double>(margen) * g;
  const double bottom = m + g * (row + 1.0) - h;
  double target = y;
  // The upper edge is tested first, so it wins when the view is too short for the row and both
  // margins.
  if (top - m < y) {
    target = top - m;
  } else if (bottom > y) {
    target = bottom;
  }
  return Desplazamiento::desde_y(static_cast<float>(clamp_y(target, max_y(disp))), desplazamiento.x,
                                 disp);
}

// The y picks a row, the row gives its line and first column, and the measurer finds the column
// within the row's own text. The 7 and the 10 come off the point before the scroll position is
// added.
Pos Viewport::pos_en(const Disposicion& disp, const Buffer& buffer, const MedidorTexto& medidor,
                     float x, float y) const {
  const double g = disp.alto_fila();
  const double doc_y = static_cast<double>(y) - 7.0 +
                       g * static_cast<double>(std::min(desplazamiento.fila, disp.filas())) +
                       static_cast<double>(desplazamiento.px);
  const std::size_t row =
      !(doc_y > 0.0) ? 0 : std::min(saturar(doc_y / g + 0.0001), disp.filas() - 1);
  const PosFila pf = disp.linea_de_fila(row);
  const std::string shown = texto_de_fila(buffer.line(pf.linea), pf);
  const double at = static_cast<double>(x) - 10.0 + static_cast<double>(desplazamiento.x);
  const std::size_t col = medidor.columna_en_x(shown, static_cast<float>(at > 0.0 ? at : 0.0));
  std::size_t column = add_sat(pf.inicio, col);
  // A point past the row's end stops where the next row starts: in a row from 6 to 12, 9 columns
  // in would be 15 and becomes 12.
  if (pf.siguiente && *pf.siguiente < column) column = *pf.siguiente;
  return Pos{pf.linea, column};
}

}  // namespace mirvane::widgets::text_editor::geometria
