// A long chain of binary operators over leaves («1+1+…+1», «a+b+…+z») in a
// few bytes a link: a tree takes a node of a hundred bytes or more for each
// number or name, so a document that keeps its long sums between readings
// keeps them in this form. Evaluating it gives what evaluating the tree
// gives, error for error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sorvek/expr/expr.hpp"

namespace sorvek::expr {

class Cadena {
 public:
  // The chain of `e`: a binary node whose left operands down to the first
  // leaf are binary nodes too, and whose right operands are all numbers or
  // names. None for any other tree, or one of more than kLiterales distinct
  // numbers (the form is for texts that repeat a few).
  static std::optional<Cadena> de(const Expr& e);

  static constexpr std::size_t kLiterales = 16;

  // The first leaf, and the links in the order they are evaluated: each
  // combines what came before with its right leaf.
  const Expr& primera() const noexcept { return hojas_[primera_]; }
  std::size_t eslabones() const noexcept { return eslabones_.size(); }
  OpBin op(std::size_t i) const noexcept { return static_cast<OpBin>(eslabones_[i] >> kBitsHoja); }
  const Expr& derecha(std::size_t i) const noexcept {
    return hojas_[eslabones_[i] & ((std::uint32_t{1} << kBitsHoja) - 1)];
  }
  // The nodes of the tree it stands for.
  std::size_t nodos() const noexcept { return 2 * eslabones_.size() + 1; }
  // The free names, as `Expr::variables_libres` gives them for the tree.
  std::vector<std::string> variables_libres() const;

  // Builds a chain leaf by leaf, left to right.
  class Armador {
   public:
    // The first leaf, then each link with its right leaf; false when the
    // chain cannot be kept (more than kLiterales distinct numbers).
    bool primera(Expr hoja);
    bool eslabon(OpBin op, Expr hoja);
    // A link whose right leaf is one placed before, by its place.
    void eslabon(OpBin op, std::uint32_t hoja);
    // The place of the leaf placed last.
    std::uint32_t ultima() const noexcept { return ultima_; }
    Cadena listo() &&;

   private:
    bool lugar(Expr&& hoja, std::uint32_t& k);
    std::vector<Expr> hojas_;
    std::vector<std::uint32_t> eslabones_;
    std::uint32_t primera_ = 0;
    std::uint32_t ultima_ = 0;
    std::unordered_map<std::string, std::uint32_t> nombres_;
    std::vector<std::uint32_t> literales_;
  };

 private:
  static constexpr unsigned kBitsHoja = 27;  // an operator fits in the rest
  Cadena() = default;
  std::vector<Expr> hojas_;               // each distinct leaf once, in order of first use
  std::vector<std::uint32_t> eslabones_;  // the operator above the leaf's place
  std::uint32_t primera_ = 0;
};

}  // namespace sorvek::expr
