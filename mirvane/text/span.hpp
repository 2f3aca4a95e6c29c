// Plain records of rich text shared by the view tree and the typesetter: the
// colour of a run and one styled byte range.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace mirvane::text {

// Red, green, blue, alpha in 0..1.
struct RunBrush {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;
  friend bool operator==(const RunBrush&, const RunBrush&) = default;
};

// Byte range [start, end) of the text with the attributes it overrides.
struct TextSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::optional<std::string> family;
  std::optional<float> size;
  std::optional<float> weight;
  std::optional<RunBrush> color;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> strikethrough;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

class TypesetterParley;

}  // namespace mirvane::text
