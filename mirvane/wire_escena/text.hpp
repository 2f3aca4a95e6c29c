// The wire form of a text description: what a peer sends to have a text
// measured. Offsets are bytes of the text the request travels with; nothing
// here is trusted until the measuring side has checked it against that text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirvane::wire_escena {

// One styled byte range [start, end).
struct RangoWire {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::optional<std::string> family;
  std::optional<float> size;
  std::optional<float> weight;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
  // The range's colour as straight RGBA8, carried for peers that draw;
  // presence byte plus four channels on the wire. Measuring ignores it.
  std::optional<std::array<std::uint8_t, 4>> color;
  friend bool operator==(const RangoWire&, const RangoWire&) = default;
};

struct TextoWire {
  std::string features;
  std::string variations;
  std::vector<RangoWire> rangos;
  std::optional<std::string> family;
  std::optional<std::uint32_t> max_lines;
  float size = 16.0f;
  float line_height = 1.2f;
  float weight = 400.0f;
  float letter_spacing = 0.0f;
  float word_spacing = 0.0f;
  float font_width = 100.0f;
  bool italic = false;
  bool ellipsis = false;
  bool underline = false;
  bool strikethrough = false;
  bool no_wrap = false;
  bool break_anywhere = false;
  std::uint8_t align = 0;  // 0 start, 1 centre, 2 end, 3 justify
  friend bool operator==(const TextoWire&, const TextoWire&) = default;
};

}  // namespace mirvane::wire_escena
