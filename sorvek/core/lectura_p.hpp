// Reading an expression node's text once: the tree, its input pins and the
// unit definitions it was read under travel with the node (shared by copies),
// so that wiring and every evaluation pass use the same reading. A tree is
// many times the size of its text (a node of some hundred bytes for each
// number or name), so only a small one is kept; a larger text keeps its pins
// and is read again when evaluated. Texts that read alike but for their free
// names ("a + 1", "b + 1") share one kept tree, which each reading answers
// by position: its k-th free name is the reading's k-th pin.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sorvek/core/doc.hpp"
#include "sorvek/expr/parse.hpp"

namespace sorvek::core::doc::cuerpo {

struct Lectura {
  // What reading the text with the catalogue of `unidades` gives. With
  // `formas`, the tree of an earlier reading of the same form is taken
  // instead of a tree of its own.
  static std::shared_ptr<const Lectura> nueva(
      std::string_view texto, const expr::Catalogo& catalogo,
      std::shared_ptr<const std::vector<DefUnidad>> unidades, Formas* formas = nullptr);

  // The tree's free names, in order; none when it fails.
  std::span<const std::string> pines() const noexcept {
    if (varios_) return *varios_;
    return {&uno_, uno_.empty() ? 0u : 1u};
  }
  // The kept tree, or null: for a text that fails or whose tree is too
  // large to keep. Its free names are those of `nombres_del_arbol`, by
  // position the same as `pines`.
  const expr::Expr* arbol() const noexcept { return arbol_; }
  std::span<const std::string> nombres_del_arbol() const noexcept {
    return dueno_ ? dueno_->pines() : pines();
  }
  // Why the text does not read, or null.
  const expr::ErrorSorvek* error() const noexcept { return error_; }

  // The most nodes of a tree that is kept.
  static constexpr std::size_t kNodosGuardados = 8;

  // The definitions the catalogue was built from: the catalogue is a function
  // of them, so equal definitions read the text the same way. The text
  // itself is the body's that keeps the reading.
  std::shared_ptr<const std::vector<DefUnidad>> unidades;

 protected:
  explicit Lectura(std::shared_ptr<const std::vector<DefUnidad>> u) : unidades(std::move(u)) {}
  // The fields of `o`, its own tree or error left with it.
  Lectura(Lectura&& o) noexcept
      : unidades(std::move(o.unidades)), uno_(std::move(o.uno_)), varios_(std::move(o.varios_)) {}
  ~Lectura() = default;

  // The pins of `arbol`, which reads without error.
  void tomar_pines(const expr::Expr& arbol);

  // Most texts read one name: it is kept here rather than in an allocation
  // of its own, which a large document would make and free once per node
  // (no name is empty). Beside the definitions, which are compared before
  // the pins are read, so that a pass over many readings touches as few
  // cache lines of each as it can.
  std::string uno_;
  std::unique_ptr<const std::vector<std::string>> varios_;  // two names or more
  const expr::Expr* arbol_ = nullptr;
  // The reading whose tree `arbol_` is, when it is not this one.
  std::shared_ptr<const Lectura> dueno_;
  const expr::ErrorSorvek* error_ = nullptr;
};

}  // namespace sorvek::core::doc::cuerpo

namespace sorvek::core::detail {

// The kept reading of `e` when it was made under these definitions; else
// null (the units changed since, or it was never read).
const doc::cuerpo::Lectura* vigente(const doc::cuerpo::Expresion& e,
                                    const std::vector<doc::DefUnidad>& unidades);

// What reading the text with the catalogue of `unidades` gives.
std::shared_ptr<const doc::cuerpo::Lectura> leer(
    std::string_view texto, const expr::Catalogo& catalogo,
    std::shared_ptr<const std::vector<doc::DefUnidad>> unidades, doc::Formas* formas = nullptr);

// Brings the reading of every expression node of `d` up to date; `catalogo`
// is the document's own. Whether any text was read. With `pines`, also how
// many pins the expressions have then, counting one for every other node.
bool releer(doc::DocSorvek& d, const expr::Catalogo& catalogo, std::size_t* pines = nullptr);

// The input pins of a node of `d` (the answer of `Nodo::pines` with the
// document's catalogue): borrowed from its kept reading when that still
// holds, else computed into `espacio`.
std::span<const std::string> pines(const doc::Nodo& n, const doc::DocSorvek& d,
                                   const expr::Catalogo& catalogo,
                                   std::vector<std::string>& espacio);

}  // namespace sorvek::core::detail
