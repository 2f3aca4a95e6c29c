// GrafoDenso: a dependency graph over the positions 0..n-1 in flat arrays,
// for owners that number their nodes once (ascending ids to positions) and
// need the full order of a large graph without a node allocation per id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sorvek::dataflow {

class GrafoDenso {
 public:
  using Pos = std::uint32_t;
  // A dependency: `a` reads `de`.
  struct Arco {
    Pos de = 0;
    Pos a = 0;
  };

  // Arcs in any order; a repeated arc counts once. Every position is < n.
  GrafoDenso(std::size_t n, const std::vector<Arco>& arcos) : n_(n), inicio_(n + 1, 0) {
    // Counting sort by target, then (stably) by source: each source's readers
    // end up ascending, so repeats sit side by side.
    std::vector<Pos> cuenta(n + 1, 0);
    for (const Arco& x : arcos) ++cuenta[x.a + 1];
    for (std::size_t i = 0; i < n; ++i) cuenta[i + 1] += cuenta[i];
    std::vector<Arco> por_lector(arcos.size());
    for (const Arco& x : arcos) por_lector[cuenta[x.a]++] = x;
    for (const Arco& x : por_lector) ++inicio_[x.de + 1];
    for (std::size_t i = 0; i < n; ++i) inicio_[i + 1] += inicio_[i];
    lectores_.resize(arcos.size());
    std::vector<Pos> lleno(inicio_.begin(), inicio_.end() - 1);
    for (const Arco& x : por_lector) lectores_[lleno[x.de]++] = x.a;
    // Drop the repeats in place, closing the gaps.
    std::size_t w = 0;
    for (std::size_t p = 0; p < n; ++p) {
      const std::size_t ini = inicio_[p];
      const std::size_t fin = inicio_[p + 1];
      inicio_[p] = static_cast<Pos>(w);
      for (std::size_t k = ini; k < fin; ++k) {
        if (k == ini || lectores_[k] != lectores_[k - 1]) lectores_[w++] = lectores_[k];
      }
    }
    inicio_[n] = static_cast<Pos>(w);
    lectores_.resize(w);
  }

  std::size_t size() const noexcept { return n_; }

  // Kahn's algorithm with the ready list a queue of batches: first every free
  // position ascending, then the positions each processed one frees,
  // ascending among themselves (the order of DepGraph::topo_within). Positions
  // on a cycle, and what depends on them, are left out.
  std::vector<Pos> orden() const {
    std::vector<Pos> faltan(n_, 0);
    for (Pos x : lectores_) ++faltan[x];
    std::vector<Pos> orden;
    orden.reserve(n_);
    for (std::size_t p = 0; p < n_; ++p) {
      if (faltan[p] == 0) orden.push_back(static_cast<Pos>(p));
    }
    for (std::size_t i = 0; i < orden.size(); ++i) {
      const Pos m = orden[i];
      // Readers are ascending, so each freed batch is too.
      for (Pos k = inicio_[m]; k < inicio_[m + 1]; ++k) {
        if (--faltan[lectores_[k]] == 0) orden.push_back(lectores_[k]);
      }
    }
    return orden;
  }

  // The changed positions plus every position reachable from them by
  // following readers, in the order `orden` gives that part alone (the
  // order of DepGraph::schedule_including): the cone of a change without a
  // set or a hash per position. Positions on a cycle inside it, and what
  // depends on them there, are left out. Every changed position is < n.
  std::vector<Pos> agenda(const std::vector<Pos>& cambiados) const {
    // 1. The cone: marked positions, found breadth first.
    std::vector<std::uint8_t> dentro(n_, 0);
    std::vector<Pos> cono;
    for (Pos c : cambiados) {
      if (dentro[c] == 0) {
        dentro[c] = 1;
        cono.push_back(c);
      }
    }
    for (std::size_t i = 0; i < cono.size(); ++i) {
      for (Pos k = inicio_[cono[i]]; k < inicio_[cono[i] + 1]; ++k) {
        if (dentro[lectores_[k]] == 0) {
          dentro[lectores_[k]] = 1;
          cono.push_back(lectores_[k]);
        }
      }
    }
    // 2. Kahn's algorithm inside the cone, as `orden`: the free positions
    // ascending, then the batches each one frees.
    std::vector<Pos> faltan(n_, 0);
    for (Pos p : cono) {
      for (Pos k = inicio_[p]; k < inicio_[p + 1]; ++k) ++faltan[lectores_[k]];
    }
    std::vector<Pos> orden;
    orden.reserve(cono.size());
    for (std::size_t p = 0; p < n_; ++p) {
      if (dentro[p] != 0 && faltan[p] == 0) orden.push_back(static_cast<Pos>(p));
    }
    for (std::size_t i = 0; i < orden.size(); ++i) {
      const Pos m = orden[i];
      for (Pos k = inicio_[m]; k < inicio_[m + 1]; ++k) {
        if (--faltan[lectores_[k]] == 0) orden.push_back(lectores_[k]);
      }
    }
    return orden;
  }

 private:
  std::size_t n_;
  std::vector<Pos> inicio_;    // readers of p: lectores_[inicio_[p] .. inicio_[p + 1])
  std::vector<Pos> lectores_;  // ascending per source, no repeats
};

}  // namespace sorvek::dataflow
