// The typesetter: the single entry to text. It owns the font collection with
// the embedded fonts, the monospace family stack and a cache of finished
// plain layouts, and lays texts out in four ways: plain through the cache
// (`layout`, `layout_clamped`), rich text with styled spans, and text with
// coloured runs. One typesetter is used on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mirvane/text/builder.hpp"
#include "mirvane/text/layout.hpp"
#include "mirvane/text/span.hpp"

namespace mirvane::text {

// A coloured byte range of `layout_runs`.
struct TextRun {
  std::size_t start = 0;
  std::size_t end = 0;
  RunBrush brush;
};

// Alignment codes shared by the view's text, the typesetter and text blocks.
inline constexpr std::uint8_t ALIGN_START = 0;
inline constexpr std::uint8_t ALIGN_CENTER = 1;
inline constexpr std::uint8_t ALIGN_END = 2;
inline constexpr std::uint8_t ALIGN_JUSTIFY = 3;

// Every input of a plain layout. Floats are kept as their bit patterns, so
// -0 and 0, or two NaN payloads, are different keys.
struct ShapeKey {
  std::string text;
  std::string features;
  std::string variations;
  std::optional<std::string> family;  // before the monospace substitution
  std::optional<std::uint32_t> max_width;
  std::uint32_t size = 0, line_height = 0, weight = 0, letter_spacing = 0, word_spacing = 0,
                font_width = 0;
  bool italic = false, underline = false, strikethrough = false, break_anywhere = false;
  std::uint8_t align = 0;
  friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

// Two generations of finished plain layouts. A miss that finds the current
// generation full turns it into the previous one; a hit in the previous one
// moves the entry back. A generation is full at CAPACITY entries or at BYTES
// of keys and layouts: a field's text shaped again at every keystroke is a
// new entry each time, as long as the text, and a bound on entries alone
// would keep hundreds of them (memory growing with the square of its
// length). A layout heavier than BYTES still fills a generation by itself,
// so that the frames that draw it find it.
class ShapeCache {
 public:
  static constexpr std::size_t CAPACITY = 512;
  static constexpr std::size_t BYTES = std::size_t{1} << 20;
  ShapeCache();
  std::optional<Layout> get(const ShapeKey& k);
  void insert(ShapeKey k, Layout l);
  void clear();
  std::size_t current_size() const { return current_.size(); }
  std::size_t previous_size() const { return previous_.size(); }
  // What the entries of each generation weigh (keys and layouts), in bytes.
  std::size_t current_bytes() const { return current_bytes_; }
  std::size_t previous_bytes() const { return previous_bytes_; }

 private:
  struct Hash {
    std::uint64_t seed = 0;
    std::size_t operator()(const ShapeKey& k) const;
  };
  using Generation = std::unordered_map<ShapeKey, Layout, Hash>;
  static Generation fresh();
  static std::size_t weight(const ShapeKey& k, const Layout& l);
  void rotate();
  Generation current_;
  Generation previous_;
  std::size_t current_bytes_ = 0;
  std::size_t previous_bytes_ = 0;
};

// "Liberation Mono", followed by the first installed Nerd Font family (the
// "Nerd Font Mono" ones first, then "Nerd Font", then the rest, each by name)
// when there is one.
std::string stack_monospace(std::span<const std::string> families);

class TypesetterParley;

// The font collection of one typesetter, for changes. Fonts added here are
// seen by every later layout of that typesetter.
class FontContext {
 public:
  // Registers font file bytes; false when they hold no usable font.
  bool register_font(std::span<const std::uint8_t> bytes);

 private:
  friend class TypesetterParley;
  explicit FontContext(TypesetterParley& t) : t_(t) {}
  TypesetterParley& t_;
};

class TypesetterParley {
 public:
  TypesetterParley();
  ~TypesetterParley();
  TypesetterParley(const TypesetterParley&) = delete;
  TypesetterParley& operator=(const TypesetterParley&) = delete;
  TypesetterParley(TypesetterParley&&) noexcept;
  TypesetterParley& operator=(TypesetterParley&&) noexcept;

  Layout layout(std::string_view text, float size, std::optional<float> max_width,
                std::uint8_t align, float line_height, bool italic,
                const std::optional<std::string>& family, float weight, bool underline,
                bool strikethrough, float letter_spacing, float word_spacing);

  // At most `max_lines` lines (0 or none: all), the last ending in "…" with
  // `ellipsis` when the text had to be cut.
  Layout layout_clamped(std::string_view text, float size, std::optional<float> max_width,
                        std::uint8_t align, float line_height, bool italic,
                        const std::optional<std::string>& family, float weight,
                        std::optional<std::size_t> max_lines, bool ellipsis, bool underline,
                        bool strikethrough, float letter_spacing, float word_spacing,
                        bool break_anywhere, std::string_view features, std::string_view variations,
                        float font_width);

  // Rich text; spans later in the list win where they overlap. Not cached.
  Layout layout_spans(std::string_view text, float size, RunBrush default_brush, float weight,
                      float line_height, bool italic, const std::optional<std::string>& family,
                      bool underline, bool strikethrough, std::span<const TextSpan> spans,
                      std::optional<float> max_width, std::uint8_t align);

  // Coloured runs on one line per hard break: never wrapped, never slanted.
  Layout layout_runs(std::string_view text, float size, RunBrush default_brush,
                     std::span<const TextRun> runs, std::uint8_t align, float line_height,
                     float weight, bool underline, bool strikethrough,
                     const std::optional<std::string>& family);

  // Empties the shape cache and hands out the font collection for changes.
  FontContext font_context_mut();

  bool hay_fuente_de_emoji() const;
  std::vector<std::string> familias_disponibles() const;
  bool hay_familia(std::string_view name) const;

  const std::string& monospace_stack() const;
  const ShapeCache& shape_cache() const;
  // Layouts shaped so far (cache misses and uncached layouts), for tests.
  std::uint64_t shaped_count() const;
  // Grows whenever the fonts may have changed (`font_context_mut`): layouts
  // kept outside the shape cache are stale once it moves.
  std::uint64_t font_generation() const;
  // For tests: false lays every paragraph out with Pango's own line
  // breaking, which the faster breaker of wrapped prose must match.
  void use_fast_wrap(bool on);
  // Paragraphs that breaker has laid out so far, for tests.
  std::uint64_t fast_wrapped_count() const;

  struct Impl;

 private:
  friend class FontContext;
  Layout plain(const ShapeKey& key);
  std::string family_with_stack(const std::string& family) const;
  std::unique_ptr<Impl> in_;
};

}  // namespace mirvane::text
