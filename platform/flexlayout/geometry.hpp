// Small axis-aware value types shared by the style record and the results.
#pragma once

namespace platform::flexlayout {

template <class T>
struct Size {
  T width{};
  T height{};
  friend bool operator==(const Size&, const Size&) = default;
};

template <class T>
struct Point {
  T x{};
  T y{};
  friend bool operator==(const Point&, const Point&) = default;
};

// Per-side values in the order CSS writes insets: left, right, top, bottom.
template <class T>
struct Edges {
  T left{};
  T right{};
  T top{};
  T bottom{};
  friend bool operator==(const Edges&, const Edges&) = default;
};

}  // namespace platform::flexlayout
