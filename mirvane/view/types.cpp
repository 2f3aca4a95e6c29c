/*
 * Holds a shared string's construction, the mapping from a float to a radius kind, the default
 * easing and the records' memberwise special members.
 */
#include "mirvane/view/types.hpp"

#include <cmath>
#include <cstring>

namespace mirvane::view {

SharedStr::SharedStr(std::string_view s) : size_(s.size()) {
  // make_shared of an array: counts and characters in one allocation.
  std::shared_ptr<char[]> buf = std::make_shared<char[]>(s.size() + 1);
  // The array starts zeroed, so the extra byte ends the text. An empty view may hold a null
  // pointer, which memcpy must not get.
  if (!s.empty()) std::memcpy(buf.get(), s.data(), s.size());
  data_ = std::move(buf);
}

ShapeRadiusKind kind_of(const ShapeRadius& r) {
  // NaN compares unequal to every number, so without this test it would fall through to
  // FarthestSideAxis.
  if (std::isnan(r.kind)) return ShapeRadiusKind::Length;
  const float t = std::trunc(r.kind);
  if (t == 0.0f) return ShapeRadiusKind::Length;
  if (t == 1.0f) return ShapeRadiusKind::ClosestSide;
  if (t == 2.0f) return ShapeRadiusKind::FarthestSide;
  if (t == 3.0f) return ShapeRadiusKind::ClosestSideAxis;
  return ShapeRadiusKind::FarthestSideAxis;
}

float ease_identity(float t) { return t; }

#define MIRVANE_VIEW_SPECIAL_MEMBERS(T)    \
  T::T() = default;                        \
  T::T(const T&) = default;                \
  T::T(T&&) noexcept = default;            \
  T& T::operator=(const T&) = default;     \
  T& T::operator=(T&&) noexcept = default; \
  T::~T() = default;
MIRVANE_VIEW_SPECIAL_MEMBERS(TextMeasure)
MIRVANE_VIEW_SPECIAL_MEMBERS(TextSpec)
MIRVANE_VIEW_SPECIAL_MEMBERS(SemanticsSpec)

}  // namespace mirvane::view
