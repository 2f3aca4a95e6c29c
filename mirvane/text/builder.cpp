/*
 * Turns the overlapping ranges pushed into a RichBuilder into disjoint ones for each property
 * kind. The range ends of a kind are sorted into cut points, and a sweep gives each stretch
 * between two neighbouring points to the latest push covering it. It relies on push having dropped
 * empty and reversed ranges, and leaves the pushed list unchanged.
 */
#include "mirvane/text/builder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <queue>

namespace mirvane::text {

std::vector<RichBuilder::Range> RichBuilder::resolve() const {
  std::vector<Range> out;
  // Each kind is resolved on its own: a sweep over the range ends keeps the
  // latest pushed range that covers each stretch.
  constexpr std::size_t kinds = std::variant_size_v<Property>;
  std::array<std::vector<std::size_t>, kinds> by_kind;
  for (std::size_t i = 0; i < pushed_.size(); ++i) by_kind[pushed_[i].p.index()].push_back(i);
  for (const auto& ids : by_kind) {
    if (ids.empty()) continue;
    struct Event {
      std::size_t at;
      std::size_t id;
    };
    std::vector<Event> starts;
    starts.reserve(ids.size());
    for (std::size_t id : ids) starts.push_back({pushed_[id].start, id});
    std::sort(starts.begin(), starts.end(),
              [](const Event& a, const Event& b) { return a.at < b.at; });
    std::vector<std::size_t> points;
    points.reserve(ids.size() * 2);
    for (std::size_t id : ids) {
      points.push_back(pushed_[id].start);
      points.push_back(pushed_[id].end);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // Only the top is ever read, so ended ranges may stay buried below it; they are dropped once
    // they surface.
    std::priority_queue<std::size_t> live;  // highest push order on top
    std::size_t next = 0;
    // No push has this index, so the first stretch of a kind cannot extend a range left by the
    // previous kind.
    std::size_t last_id = SIZE_MAX;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
      // Push 0 on [0,10) and push 1 on [3,5) give the points 0, 3, 5, 10; the winners are 0, 1, 0,
      // so [0,3), [3,5) and [5,10) come out.
      const std::size_t a = points[k], b = points[k + 1];
      while (next < starts.size() && starts[next].at <= a) live.push(starts[next++].id);
      while (!live.empty() && pushed_[live.top()].end <= a) live.pop();
      if (live.empty()) {
        last_id = SIZE_MAX;
        continue;
      }
      const std::size_t w = live.top();
      // A cut made by a losing range does not split the winner's range.
      if (w == last_id && !out.empty() && out.back().end == a) {
        out.back().end = b;
      } else {
        out.push_back({pushed_[w].p, a, b});
        last_id = w;
      }
    }
  }
  return out;
}

}  // namespace mirvane::text
