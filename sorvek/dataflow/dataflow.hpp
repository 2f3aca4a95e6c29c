// DepGraph: which ids depend on which, with the orders a change needs: the
// full topological order, the order of a subset, the dirty cone downstream of
// a change and the recompute schedule of a change. Built on demand by its
// owner and thrown away; nothing here is cached.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sorvek::dataflow {

template <class Id>
class DepGraph {
 public:
  // Replaces the dependencies of `node`. Repeated ids count once, in the
  // order of their first occurrence; the ids depended on are not added to
  // the graph's nodes.
  void set_deps(Id node, std::vector<Id> deps) {
    // Drop the old registrations (their entries stay, possibly empty).
    if (auto old = deps_.find(node); old != deps_.end()) {
      for (const Id& d : old->second) {
        auto& r = rdeps_[d];
        r.erase(std::remove(r.begin(), r.end(), node), r.end());
      }
    }
    // Keep the first occurrence of each id.
    std::vector<Id> limpia;
    limpia.reserve(deps.size());
    for (const Id& d : deps) {
      if (std::find(limpia.begin(), limpia.end(), d) == limpia.end()) limpia.push_back(d);
    }
    for (const Id& d : limpia) {
      auto& r = rdeps_[d];
      // A node registers once per dependency: the old registrations were
      // removed above and the list has no repeats, so no scan is needed.
      r.push_back(node);
    }
    deps_[node] = std::move(limpia);
    nodes_.insert(node);
  }

  // Every id reachable from `changed` by following dependents, each once, in
  // breadth-first discovery order; the changed ids themselves never appear.
  template <class Seq>
  std::vector<Id> dirty_cone(const Seq& changed) const {
    std::unordered_set<Id> visto;
    std::deque<Id> cola;
    for (const Id& c : changed) {
      if (visto.insert(c).second) cola.push_back(c);
    }
    std::vector<Id> res;
    while (!cola.empty()) {
      Id c = cola.front();
      cola.pop_front();
      auto it = rdeps_.find(c);
      if (it == rdeps_.end()) continue;
      for (const Id& v : it->second) {
        if (visto.insert(v).second) {
          res.push_back(v);
          cola.push_back(v);
        }
      }
    }
    return res;
  }
  std::vector<Id> dirty_cone(const Id& changed) const {
    return dirty_cone(std::vector<Id>{changed});
  }

  // Kahn's algorithm over the members of `within`, with the ready list a queue
  // of batches: first every free id ascending, then the ids each processed id
  // frees, ascending among themselves. Ids on a cycle, and what depends on
  // them, are left out.
  std::vector<Id> topo_within(const std::set<Id>& within) const {
    // Hashed counts: the ready list, not the map, carries the order.
    std::unordered_map<Id, std::size_t> cuenta;
    cuenta.reserve(within.size());
    for (const Id& u : within) cuenta.emplace(u, 0);
    std::vector<Id> listos;
    for (const Id& u : within) {
      std::size_t n = 0;
      if (auto it = deps_.find(u); it != deps_.end()) {
        for (const Id& d : it->second) n += cuenta.count(d);
      }
      cuenta[u] = n;
      if (n == 0) listos.push_back(u);
    }
    std::vector<Id> orden;
    orden.reserve(within.size());
    std::vector<Id> liberados;
    for (std::size_t i = 0; i < listos.size(); ++i) {
      Id m = listos[i];
      orden.push_back(m);
      liberados.clear();
      if (auto it = rdeps_.find(m); it != rdeps_.end()) {
        for (const Id& x : it->second) {
          auto c = cuenta.find(x);
          if (c == cuenta.end() || c->second == 0) continue;
          if (--c->second == 0) liberados.push_back(x);
        }
      }
      std::sort(liberados.begin(), liberados.end());
      listos.insert(listos.end(), liberados.begin(), liberados.end());
    }
    return orden;
  }

  // The order of every node, or nothing when a cycle blocks some of them.
  std::optional<std::vector<Id>> topo_order() const {
    std::vector<Id> o = topo_within(nodes_);
    if (o.size() != nodes_.size()) return std::nullopt;
    return o;
  }

  // The changed ids plus their dirty cone, in topological order. Changed ids
  // unknown to the graph are free at once.
  template <class Seq>
  std::vector<Id> schedule_including(const Seq& changed) const {
    std::set<Id> conjunto(std::begin(changed), std::end(changed));
    for (const Id& v : dirty_cone(changed)) conjunto.insert(v);
    return topo_within(conjunto);
  }
  std::vector<Id> schedule_including(const Id& changed) const {
    return schedule_including(std::vector<Id>{changed});
  }

  const std::set<Id>& nodes() const noexcept { return nodes_; }
  // Looked up by id only; no order of these two is part of any answer.
  const std::unordered_map<Id, std::vector<Id>>& deps() const noexcept { return deps_; }
  const std::unordered_map<Id, std::vector<Id>>& rdeps() const noexcept { return rdeps_; }
  // Room for `n` nodes, for callers that know the size.
  void reserve(std::size_t n) {
    deps_.reserve(n);
    rdeps_.reserve(n);
  }

 private:
  std::set<Id> nodes_;
  std::unordered_map<Id, std::vector<Id>> deps_;
  std::unordered_map<Id, std::vector<Id>> rdeps_;
};

}  // namespace sorvek::dataflow
