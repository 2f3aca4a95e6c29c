// Expr: the expression tree of the language, with value semantics. Each node
// owns its children; copies are deep. Copying, comparing and destroying a tree
// use no recursion, so trees of any depth built by any code are safe to hold.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sorvek/expr/aparte.hpp"
#include "sorvek/expr/unidad.hpp"
#include "sorvek/expr/valor.hpp"

namespace sorvek::expr {

enum class OpUn : std::uint8_t { Neg, Mas, Porciento };

enum class OpBin : std::uint8_t {
  Suma,
  Resta,
  Mult,
  Div,
  Mod,
  Pot,
  Igual,
  Distinto,
  Menor,
  MenorIgual,
  Mayor,
  MayorIgual,
};

// `OpBin` by kind, with its ordinals: the arithmetic operators and the six
// comparisons. A switch over one kind names no case of the other, so the
// comparisons, which most walks treat alike, are listed once, in `clase_de`.
enum class OpAritmetica : std::uint8_t {
  Suma = static_cast<std::uint8_t>(OpBin::Suma),
  Resta = static_cast<std::uint8_t>(OpBin::Resta),
  Mult = static_cast<std::uint8_t>(OpBin::Mult),
  Div = static_cast<std::uint8_t>(OpBin::Div),
  Mod = static_cast<std::uint8_t>(OpBin::Mod),
  Pot = static_cast<std::uint8_t>(OpBin::Pot),
};
enum class OpComparacion : std::uint8_t {
  Igual = static_cast<std::uint8_t>(OpBin::Igual),
  Distinto = static_cast<std::uint8_t>(OpBin::Distinto),
  Menor = static_cast<std::uint8_t>(OpBin::Menor),
  MenorIgual = static_cast<std::uint8_t>(OpBin::MenorIgual),
  Mayor = static_cast<std::uint8_t>(OpBin::Mayor),
  MayorIgual = static_cast<std::uint8_t>(OpBin::MayorIgual),
};
using ClaseOp = std::variant<OpAritmetica, OpComparacion>;
ClaseOp clase_de(OpBin op) noexcept;

// Whether operands that compare as `orden` satisfy the comparison.
bool se_cumple(OpComparacion op, std::weak_ordering orden) noexcept;

class Expr;
class Parcela;

// An owned child node: never null except after being moved from. The node is
// on the heap, or in a `Parcela` that its tree's owner holds: then it is
// destroyed in place and its room goes with the parcel.
class Caja {
 public:
  explicit Caja(Expr e);
  Caja(const Caja& o);
  Caja(Caja&& o) noexcept : p_(o.p_) { o.p_ = 0; }
  Caja& operator=(const Caja& o);
  Caja& operator=(Caja&&) noexcept;
  ~Caja() { soltar(p_); }

  const Expr& operator*() const noexcept { return *puntero(); }
  const Expr* operator->() const noexcept { return puntero(); }
  Expr& operator*() noexcept { return *puntero(); }
  Expr* operator->() noexcept { return puntero(); }
  bool vacia() const noexcept { return p_ == 0; }

  friend bool operator==(const Caja& a, const Caja& b);

 private:
  friend class Expr;
  friend class Parcela;
  // The low bit of the address marks a node placed in a parcel.
  static constexpr std::uintptr_t kColocada = 1;
  Caja() noexcept = default;
  // Only a moved-from box is empty, and it is never read.
  Expr* puntero() const noexcept {
    auto* p = reinterpret_cast<Expr*>(p_ & ~kColocada);
    if (p == nullptr) __builtin_unreachable();
    return p;
  }
  // Destroys the node `p` holds, freeing it unless it is placed.
  static void soltar(std::uintptr_t p) noexcept;
  std::uintptr_t p_ = 0;
};

class Expr {
 public:
  struct Literal {
    Valor valor;
  };
  struct Variable {
    std::string nombre;
  };
  struct Unaria {
    OpUn op;
    Caja hijo;
  };
  struct Binaria {
    OpBin op;
    Caja izq;
    Caja der;
  };
  struct Llamada {
    std::string funcion;  // canonical name
    std::vector<Caja> args;
  };
  struct En {
    Caja interior;
    Aparte<Unidad> unidad;  // rare, and the largest part of any node
  };
  // The stored order of the variants.
  using Variante = std::variant<Literal, Variable, Unaria, Binaria, Llamada, En>;

  static Expr literal(Valor v);
  static Expr variable(std::string nombre);
  static Expr unaria(OpUn op, Expr hijo);
  static Expr binaria(OpBin op, Expr izq, Expr der);
  static Expr llamada(std::string funcion, std::vector<Expr> args);
  static Expr en(Expr interior, Unidad unidad);
  // The same nodes with their children placed in `p` while it has room.
  static Expr unaria(OpUn op, Expr hijo, Parcela& p);
  static Expr binaria(OpBin op, Expr izq, Expr der, Parcela& p);

  Expr(const Expr& o);
  Expr(Expr&& o) noexcept = default;
  Expr& operator=(const Expr& o);
  Expr& operator=(Expr&& o) noexcept;
  ~Expr();

  const Variante& variante() const noexcept { return v_; }
  template <class T>
  bool es() const noexcept {
    return std::holds_alternative<T>(v_);
  }
  template <class T>
  const T* como() const noexcept {
    return std::get_if<T>(&v_);
  }

  // The distinct free names, in order of first occurrence (parent before
  // children, left to right); function names are not variables.
  std::vector<std::string> variables_libres() const;
  // The same walk, appending to `lista` only the names not in it yet.
  void juntar_variables(std::vector<std::string>& lista) const;
  bool es_constante() const;
  // The number of nodes.
  std::size_t tamano() const;
  // Nodes on the longest path from this node to a leaf, this node included.
  std::size_t profundidad() const;

  // Structural: same variant, operator, names and unit texts byte for byte,
  // literals by their values field by field and their `escala` mark.
  friend bool operator==(const Expr& a, const Expr& b);

  // The children in order (none for a literal or a variable).
  std::size_t num_hijos() const noexcept;
  const Expr& hijo(std::size_t i) const noexcept;
  // Moves child `i` out of a tree that is about to be dropped.
  Expr extraer(std::size_t i) && noexcept { return std::move(hijo_mut(i)); }

 private:
  friend class Caja;
  // A cheap placeholder (an unnamed variable), filled in by copies.
  Expr() noexcept : v_(std::in_place_type<Variable>) {}
  explicit Expr(Variante v) noexcept : v_(std::move(v)) {}
  // Built in place, without a variant to move from.
  template <class T>
  Expr(std::in_place_type_t<T> t, T&& x) noexcept : v_(t, std::move(x)) {}
  Expr& hijo_mut(std::size_t i) noexcept;
  bool tiene_nietos() const noexcept;

  Variante v_;
};

// Room for the first children of one tree, held beside the tree's root by
// whoever keeps it, so that building a small tree allocates nothing. It must
// outlive every node placed in it (declare it before the tree), and a tree
// with nodes in it stays where it was built: copies of it are ordinary trees
// on the heap, but moving nodes out to outlive the parcel is not allowed.
// A growing parcel takes every node past its slots too, in blocks of its own:
// a long text read to be dropped soon (a sum of thousands of terms) then
// costs an allocation per block instead of one per node.
class Parcela {
 public:
  static constexpr std::size_t kHuecos = 2;
  struct Creciente {};

  Parcela() noexcept = default;
  explicit Parcela(Creciente) noexcept : crece_(true) {}
  Parcela(const Parcela&) = delete;
  Parcela& operator=(const Parcela&) = delete;
  ~Parcela();

  // A box for `e`, placed here while a slot is free (or always, growing),
  // else on the heap.
  Caja poner(Expr&& e);
  // The slots in use.
  std::size_t usados() const noexcept { return usados_; }

 private:
  struct Hueco {
    alignas(Expr) unsigned char b[sizeof(Expr)];
  };
  Hueco huecos_[kHuecos];
  std::size_t usados_ = 0;
  bool crece_ = false;
  // Blocks of a growing parcel, each twice the one before.
  std::vector<std::unique_ptr<Hueco[]>> bloques_;
  std::size_t en_bloque_ = 0, largo_bloque_ = 0;
};

// Deepest nesting the parser builds (a left-leaning chain of binary operators
// counts once), and the depth to which the recursive algorithms over trees go
// before they take a safe way out.
inline constexpr std::size_t kProfundidadMaxima = 1000;

}  // namespace sorvek::expr
