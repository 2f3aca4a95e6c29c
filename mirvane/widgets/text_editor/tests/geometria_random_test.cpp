// Layouts on random texts, wrap widths, floors and folds, checked against a
// plain list of the visible rows built line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mirvane/widgets/text_editor/geometria.hpp"

namespace {

namespace g = mirvane::widgets::text_editor::geometria;
using g::Disposicion;
using g::MapaAjuste;
using g::PosFila;
using g::TramoPlegado;
using mirvane::widgets::text_editor_core::buffer::Buffer;

// One expected visible row: its buffer line, its starting column (or kFloorRow for a padding row)
// and the start of the row after it in the same line, empty on the line's last row.
struct Row {
  std::size_t line;
  std::size_t start;
  std::optional<std::size_t> next;
};

// Returns 0 to 40 characters with no line break, so each result stays one buffer line. The
// two-byte é makes byte lengths and character columns differ, which exposes code that mixes them
// up.
std::string random_line(std::mt19937& rng) {
  const std::size_t len = std::uniform_int_distribution<std::size_t>(0, 40)(rng);
  std::string s;
  for (std::size_t i = 0; i < len; ++i) {
    const int k = std::uniform_int_distribution<int>(0, 5)(rng);
    s += k == 0 ? " " : k == 1 ? "\u00e9" : "x";
  }
  return s;
}

TEST(GeometriaRandom, LayoutAgreesWithTheListOfRows) {
  // The fixed seed repeats the same rounds on each run, but the distributions are
  // implementation-defined, so another standard library may draw other texts.
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 25)(rng);
    std::vector<std::string> lines;
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
      lines.push_back(random_line(rng));
      text += lines.back();
      // Breaks go only between lines; one after the last would add an empty line and fail the
      // count check below.
      if (i + 1 < n) text += "\n";
    }
    const Buffer b = Buffer::from_str(text);
    ASSERT_EQ(b.len_lines(), n);
    const bool wrap = rng() % 3 != 0;
    const std::size_t width = std::uniform_int_distribution<std::size_t>(1, 20)(rng);
    const bool floored = rng() % 2 == 0;
    // About two lines in three get floor 0. A floor of 0 or 1 adds nothing, as a line already has
    // one row.
    std::vector<std::size_t> floors(n);
    for (auto& f : floors)
      f = rng() % 3 == 0 ? std::uniform_int_distribution<std::size_t>(0, 4)(rng) : 0;
    std::vector<TramoPlegado> folds;
    const std::size_t fold_count = std::uniform_int_distribution<std::size_t>(0, 4)(rng);
    for (std::size_t k = 0; k < fold_count; ++k) {
      const std::size_t a = std::uniform_int_distribution<std::size_t>(0, n)(rng);
      const std::size_t z = a + std::uniform_int_distribution<std::size_t>(0, 5)(rng);
      folds.push_back({a, z});
    }

    // The map under test.
    std::optional<MapaAjuste> map;
    // The result is empty when no line needs a break, so wrap being on doesn't guarantee a map.
    if (wrap) map = MapaAjuste::construir(width, n, b.line_lens(), b);
    if (floored) {
      // Floors are applied to an existing map, so an unwrapped text first gets one with a single
      // row per line.
      if (!map) map = MapaAjuste::identidad(n);
      map = MapaAjuste::con_piso(*map, floors);
    }
    Disposicion d(n, 16.8f);
    if (map) d = std::move(d).con_ajuste(std::make_shared<const MapaAjuste>(*map));
    d = std::move(d).con_pliegues(folds);

    // The oracle: hidden lines, then every visible row in order.
    std::vector<bool> hidden(n, false);
    for (const TramoPlegado& f : folds) {
      if (f.desde < 1 || f.desde > f.hasta || f.desde >= n) continue;
      for (std::size_t l = f.desde; l <= std::min(f.hasta, n - 1); ++l) hidden[l] = true;
    }
    std::vector<Row> rows;
    std::vector<std::size_t> first_row(n);  // of each visible line
    for (std::size_t l = 0; l < n; ++l) {
      std::vector<std::size_t> starts = {0};
      if (wrap) {
        for (const std::size_t c : g::cortes_de_linea(lines[l], width)) starts.push_back(c);
      }
      const std::size_t own = starts.size();
      if (floored) {
        // Padding only makes up the shortfall: a line with 2 rows of its own and a floor of 4 gets
        // two kFloorRow entries, one with 5 rows gets none.
        for (std::size_t k = own; k < floors[l]; ++k) starts.push_back(g::kFloorRow);
      }
      first_row[l] = rows.size();
      // A hidden line loses all its rows, the padding ones included.
      if (hidden[l]) continue;
      for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::optional<std::size_t> next =
            k + 1 < starts.size() ? std::optional(starts[k + 1]) : std::nullopt;
        rows.push_back({l, starts[k], next});
      }
    }

    ASSERT_EQ(d.filas(), std::max<std::size_t>(rows.size(), 1));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const Row& want = rows[r];
      const PosFila got = d.linea_de_fila(r);
      ASSERT_EQ(got, (PosFila{want.line, want.start, want.next})) << "row " << r;
      const std::string slice = g::texto_de_fila(b.line(want.line), got);
      if (want.start == g::kFloorRow) {
        EXPECT_EQ(slice, "");
      } else {
        // The line gets a buffer of its own so that the expected slice is cut by character
        // columns, not bytes.
        const Buffer line_buffer = Buffer::from_str(lines[want.line]);
        const std::size_t len = line_buffer.len_chars();
        // The last text row ends at the line's length even when a padding row follows. For a
        // 10-character line with starts 0, 6, kFloorRow, the second row covers columns 6 to 10.
        const std::size_t end = want.next && *want.next != g::kFloorRow ? *want.next : len;
        EXPECT_EQ(slice, line_buffer.slice(want.start, end)) << "row " << r;
        // Every column of a real row maps back to it.
        for (std::size_t c = want.start; c < end; ++c) {
          ASSERT_EQ(d.fila_de_pos(want.line, c), r) << "row " << r << " column " << c;
        }
        // Columns past the end belong to the last text row, never to the padding below it. For an
        // empty line this is the only column lookup made, as the loop above has no columns to try.
        if (!want.next || *want.next == g::kFloorRow) {
          EXPECT_EQ(d.fila_de_pos(want.line, len + 5), r) << "past the end, row " << r;
        }
      }
    }
    // A hidden position shows on the row of its fold's header.
    for (std::size_t l = 0; l < n; ++l) {
      if (!hidden[l]) continue;
      std::size_t header = l;
      while (hidden[header]) --header;
      const auto it = std::find_if(rows.begin(), rows.end(),
                                   [&](const Row& row) { return row.line == header; });
      ASSERT_NE(it, rows.end());
      // The column is ignored for a hidden line: the header's first row is expected, even if the
      // header itself wraps before column 3.
      EXPECT_EQ(d.fila_de_pos(l, 3), static_cast<std::size_t>(it - rows.begin())) << "line " << l;
      EXPECT_TRUE(d.esta_oculta(l));
    }
  }
}

// Breaking only the edited lines gives the map of the whole new text.
TEST(GeometriaRandom, UpdateAgreesWithConstruir) {
  std::mt19937 rng(13);
  // Pieces can also combine, a lone CR followed by a lone LF making one CR LF, so line counts are
  // read from the buffer and not from the pieces.
  const std::vector<std::string> pieces = {"x",  "xx ",    " ",      "\n",     "\r\n",
                                           "\r", "\u00e9", "\u0085", "wordy ", "\u2028",
                                           "\v", "\f",     "\u2029"};
  auto random_text = [&](std::size_t max_pieces) {
    std::string s;
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, max_pieces)(rng);
    for (std::size_t i = 0; i < count; ++i) {
      s += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    }
    return s;
  };
  // Makes two optional maps comparable field by field; the leading flag keeps a missing map
  // distinct from a present one.
  auto as_tuple = [](const std::optional<MapaAjuste>& m) {
    if (!m)
      return std::tuple(false, std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{},
                        std::size_t{0}, std::size_t{0});
    return std::tuple(true, m->inicio_de_linea, m->columna_de_fila, m->ancho, m->lineas);
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Buffer b = Buffer::from_str(random_text(60));
    const std::size_t width = std::uniform_int_distribution<std::size_t>(1, 12)(rng);
    const auto old_map = MapaAjuste::construir(width, b.len_lines(), b.line_lens(), b);
    // An update needs an old map to start from, so rounds where nothing wrapped are skipped.
    if (!old_map) continue;
    // Replace a random range of characters, as an edit does.
    const std::size_t len = b.len_chars();
    const std::size_t from = std::uniform_int_distribution<std::size_t>(0, len)(rng);
    // The range is clipped to the text and may be empty, which makes the edit a pure insertion; an
    // empty replacement makes it a pure deletion.
    const std::size_t to =
        std::min(len, from + std::uniform_int_distribution<std::size_t>(0, 8)(rng));
    // Taken before the buffer changes, since the old count is needed afterwards.
    const std::size_t old_lines = b.len_lines();
    // The edited lines: from the line of `from` to the line of `to`, in the
    // old text and then in the new one (a CR LF split or joined at either
    // end counts the neighbouring line too).
    const std::size_t first_line = b.char_to_line(from) > 0 ? b.char_to_line(from) - 1 : 0;
    const std::size_t old_last = std::min(b.char_to_line(to) + 1, old_lines - 1);
    const std::string inserted = random_text(4);
    b.delete_range(from, to);
    b.insert(from, inserted);
    const std::size_t new_lines = b.len_lines();
    const std::size_t viejas = old_last - first_line + 1;
    // These are unsigned counts, so the subtraction below must not go under zero.
    if (new_lines + viejas < old_lines) continue;
    // Lines outside the edited range are equally many before and after. If 10 lines become 12 and
    // viejas is 3, nuevas is 5, leaving 7 untouched on both sides.
    const std::size_t nuevas = new_lines + viejas - old_lines;
    const auto lens = b.line_lens();
    const auto whole = MapaAjuste::construir(width, new_lines, lens, b);
    // The map read line by line from the buffer.
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> columns;
    for (std::size_t l = 0; l < new_lines; ++l) {
      starts.push_back(static_cast<std::uint32_t>(columns.size()));
      columns.push_back(0);
      for (const std::size_t c : g::cortes_de_linea(b.line(l), width)) {
        columns.push_back(static_cast<std::uint32_t>(c));
      }
    }
    // The closing entry is the total row count, so line l owns the rows from starts[l] up to
    // starts[l + 1]. Lines of 1, 3 and 1 rows give 0, 1, 4, 5.
    starts.push_back(static_cast<std::uint32_t>(columns.size()));
    // As many rows as lines means nothing wrapped, and then no map is expected.
    if (columns.size() == new_lines) {
      EXPECT_FALSE(whole.has_value());
    } else {
      ASSERT_TRUE(whole.has_value());
      ASSERT_EQ(whole->inicio_de_linea, starts);
      ASSERT_EQ(whole->columna_de_fila, columns);
    }
    // first_line and viejas index the old map, while nuevas, lens and b describe the new text. The
    // comparison includes the empty case: if the edit removes the last wrapped line, the update
    // must also return no map.
    const auto part = MapaAjuste::update(*old_map, first_line, viejas, nuevas, lens, b);
    ASSERT_EQ(as_tuple(part), as_tuple(whole));
  }
}

}  // namespace
