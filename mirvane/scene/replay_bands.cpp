#include <algorithm>

#include "mirvane/scene/replay_bands_p.hpp"

namespace mirvane::scene::detail {

std::vector<Band> bands_of(std::span<const PixelRect> rects, std::uint32_t width,
                           std::uint32_t height, std::uint32_t gap) {
  std::vector<PixelRect> in;
  in.reserve(rects.size());
  for (const PixelRect& r : rects) {
    const PixelRect c{r.x0, r.y0, std::min(r.x1, width), std::min(r.y1, height)};
    if (!c.empty()) in.push_back(c);
  }
  std::sort(in.begin(), in.end(),
            [](const PixelRect& a, const PixelRect& b) { return a.y0 < b.y0; });
  std::vector<Band> bands;
  for (const PixelRect& r : in) {
    if (bands.empty() || r.y0 > bands.back().y1 + gap) bands.push_back({r.y0, r.y1, {}});
    Band& b = bands.back();
    b.y1 = std::max(b.y1, r.y1);
    b.rects.push_back(r);
  }
  return bands;
}

}  // namespace mirvane::scene::detail
