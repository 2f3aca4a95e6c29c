// Reach between the nodes of a graph that grows one arc at a time, for the
// loop check of wiring: whether a new cable would close a loop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sorvek::core::detail {

class Alcance {
 public:
  using Pos = std::uint32_t;

  explicit Alcance(std::size_t n) : lectores_(n, kFin), fuentes_(n, kFin), marca_(n, 0) {}

  // `a` reads `de`.
  void unir(Pos de, Pos a) {
    arcos_.push_back({a, lectores_[de]});
    lectores_[de] = static_cast<std::uint32_t>(arcos_.size() - 1);
    arcos_.push_back({de, fuentes_[a]});
    fuentes_[a] = static_cast<std::uint32_t>(arcos_.size() - 1);
  }

  // Whether `hasta` reads `desde`, directly or through other nodes
  // (desde != hasta). The search runs from both ends, one node each in turn,
  // and stops when either side runs out: chains wired in either direction
  // then cost a step or two, not the length of the chain.
  bool alcanza(Pos desde, Pos hasta) {
    // Two marks per round: below = seen from `desde`, above = from `hasta`.
    if (sello_ > UINT32_MAX - 2) {
      std::fill(marca_.begin(), marca_.end(), 0);
      sello_ = 0;
    }
    sello_ += 2;
    const std::uint32_t ida = sello_ - 1;
    const std::uint32_t vuelta = sello_;
    ida_.assign(1, desde);
    vuelta_.assign(1, hasta);
    marca_[desde] = ida;
    marca_[hasta] = vuelta;
    while (!ida_.empty() && !vuelta_.empty()) {
      if (paso(ida_, lectores_, ida, vuelta)) return true;
      if (paso(vuelta_, fuentes_, vuelta, ida)) return true;
    }
    return false;
  }

 private:
  static constexpr std::uint32_t kFin = UINT32_MAX;
  struct Arco {
    Pos otro;
    std::uint32_t sig;
  };

  // Expands one node of a side; true when it meets the other side.
  bool paso(std::vector<Pos>& pila, const std::vector<std::uint32_t>& cabeza, std::uint32_t mia,
            std::uint32_t otra) {
    const Pos c = pila.back();
    pila.pop_back();
    for (std::uint32_t k = cabeza[c]; k != kFin; k = arcos_[k].sig) {
      const Pos x = arcos_[k].otro;
      if (marca_[x] == otra) return true;
      if (marca_[x] != mia) {
        marca_[x] = mia;
        pila.push_back(x);
      }
    }
    return false;
  }

  std::vector<std::uint32_t> lectores_;  // first arc out of each node, to its readers
  std::vector<std::uint32_t> fuentes_;   // first arc out of each node, to its sources
  std::vector<Arco> arcos_;
  // One mark per node: a node is seen by one side at most, as meeting ends
  // the search.
  std::vector<std::uint32_t> marca_;
  std::uint32_t sello_ = 0;
  std::vector<Pos> ida_;
  std::vector<Pos> vuelta_;
};

}  // namespace sorvek::core::detail
