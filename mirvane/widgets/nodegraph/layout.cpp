#include "mirvane/widgets/nodegraph/layout.hpp"

#include <algorithm>

#include "mirvane/widgets/nodegraph/id_map_p.hpp"

namespace mirvane::widgets::nodegraph {

namespace {

// Successor lists by position, each in edge order, in one array (offsets
// into `to`): built in two passes over the edges, no list per node.
struct Adjacency {
  std::vector<std::uint32_t> start;  // n + 1 offsets
  std::vector<std::uint32_t> to;

  Adjacency(std::size_t n, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs)
      : start(n + 1, 0), to(pairs.size()) {
    for (const auto& [a, b] : pairs) ++start[a + 1];
    for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& [a, b] : pairs) to[fill[a]++] = b;
  }
  std::span<const std::uint32_t> of(std::uint32_t u) const {
    return std::span(to).subspan(start[u], start[u + 1] - start[u]);
  }
};

// The cone walk: `forward` follows edges from source to target.
std::vector<std::uint32_t> cone(std::span<const Edge> edges, std::uint32_t root, bool forward) {
  // Dense numbers for the ids the edges name, the root first.
  detail::IdMap dense(edges.size() * 2 + 1);
  std::vector<std::uint32_t> ids{root};
  dense.keep_first(root, 0);
  const auto number = [&](std::uint32_t id) {
    if (auto d = dense.get(id)) return *d;
    const auto d = static_cast<std::uint32_t>(ids.size());
    dense.keep_first(id, d);
    ids.push_back(id);
    return d;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  pairs.reserve(edges.size());
  for (const auto& [a, b] : edges) {
    const std::uint32_t da = number(a);
    const std::uint32_t db = number(b);
    pairs.emplace_back(forward ? da : db, forward ? db : da);
  }
  const Adjacency next(ids.size(), pairs);

  // Depth first with an explicit stack: a long chain costs no call stack.
  std::vector<bool> seen(ids.size(), false);
  std::vector<std::uint32_t> stack{0};
  seen[0] = true;
  std::vector<std::uint32_t> out{root};
  while (!stack.empty()) {
    const std::uint32_t g = stack.back();
    stack.pop_back();
    for (std::uint32_t v : next.of(g)) {
      if (seen[v]) continue;
      seen[v] = true;
      out.push_back(ids[v]);
      stack.push_back(v);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::vector<LayoutPos> layout_por_rango(std::span<const std::uint32_t> ids,
                                        std::span<const Edge> edges,
                                        const NodegraphMetrics& metrics,
                                        const LayoutParams& params) {
  const std::size_t n = ids.size();
  if (n == 0) return {};

  // 1. Id to position; of a repeated id the later position wins.
  detail::IdMap index(n);
  for (std::size_t i = 0; i < n; ++i) index.keep_last(ids[i], static_cast<std::uint32_t>(i));

  // 2. Edges between known ids, every repetition counted.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  pairs.reserve(edges.size());
  std::vector<std::uint32_t> indegree(n, 0);
  for (const auto& [a, b] : edges) {
    const auto pa = index.get(a);
    const auto pb = index.get(b);
    if (!pa || !pb) continue;
    pairs.emplace_back(*pa, *pb);
    ++indegree[*pb];
  }
  const Adjacency next(n, pairs);

  // 3. Longest-path layers in topological order. Nodes on a cycle never
  // enter the queue and keep what their placed predecessors gave them.
  std::vector<std::uint32_t> layer(n, 0);
  std::vector<std::uint32_t> queue;
  queue.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i)
    if (indegree[i] == 0) queue.push_back(i);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t u = queue[head];
    for (std::uint32_t v : next.of(u)) {
      const std::uint32_t r = layer[u] + 1;
      if (r > layer[v]) layer[v] = r;
      if (--indegree[v] == 0) queue.push_back(v);
    }
  }

  // 4. Nodes per layer, and the widest layer.
  std::uint32_t last = 0;
  for (std::uint32_t r : layer) last = r > last ? r : last;
  const std::size_t layers = std::size_t{last} + 1;
  std::vector<std::uint32_t> count(layers, 0);
  std::uint32_t widest = 1;
  for (std::uint32_t r : layer) {
    ++count[r];
    widest = count[r] > widest ? count[r] : widest;
  }

  // 5. Steps along the layers and within one.
  const float sx = metrics.node_width + params.gap_x;
  const float sy = metrics.header_height + metrics.row_height + 6.0f + params.gap_y;
  const float along_step = params.vertical ? sy : sx;
  const float within_step = params.vertical ? sx : sy;

  // 6. Each layer centred against the widest, in input order.
  std::vector<std::uint32_t> slot(layers, 0);
  std::vector<LayoutPos> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = layer[i];
    const std::uint32_t k = slot[r]++;
    const float within = static_cast<float>(widest - count[r]) * within_step * 0.5f +
                         params.margin + static_cast<float>(k) * within_step;
    const float along = params.margin + static_cast<float>(r) * along_step;
    if (params.vertical) {
      out.push_back({ids[i], within, along});
    } else {
      out.push_back({ids[i], along, within});
    }
  }
  return out;
}

std::vector<std::uint32_t> cono_ascendente(std::span<const Edge> edges, std::uint32_t root) {
  return cone(edges, root, false);
}

std::vector<std::uint32_t> cono_descendente(std::span<const Edge> edges, std::uint32_t root) {
  return cone(edges, root, true);
}

}  // namespace mirvane::widgets::nodegraph
