// Reading an expression node's text once: the tree, its input pins and the
// unit definitions it was read under travel with the node (shared by copies),
// so that wiring and every evaluation pass use the same reading. A tree is
// many times the size of its text (a node of some hundred bytes for each
// number or name), so only a small one is kept; a larger text keeps its pins,
// and a long chain of numbers and names (a sum of thousands of terms) in a
// few bytes a term; any other is read again when evaluated. Texts that read alike but for their
// free names ("a + 1", "b + 1") share one kept tree, which each reading answers by position: its
// k-th free name is the reading's k-th pin.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sorvek/core/doc.hpp"
#include "sorvek/expr/cadena.hpp"
#include "sorvek/expr/parse.hpp"

namespace sorvek::core::doc::cuerpo {

struct Lectura;

// What the readings of one form share: the definitions they were read
// under, the tree (or why the text does not read) and the reading whose free
// names the tree's are. It stands in the allocation of the first reading of
// the form; the others hold that one alive through it.
struct Leido {
  // The definitions the catalogue was built from: the catalogue is a function
  // of them, so equal definitions read a text the same way.
  std::shared_ptr<const std::vector<DefUnidad>> unidades;
  const expr::Expr* arbol = nullptr;
  // A tree too large to keep that is a chain of leaves, in that form.
  const expr::Cadena* cadena = nullptr;
  const expr::ErrorSorvek* error = nullptr;
  const Lectura* dueno = nullptr;
};

struct Lectura {
  // What reading the text with the catalogue of `unidades` gives. With
  // `formas`, the tree of an earlier reading of the same form under the
  // same definitions is taken instead of a tree of its own.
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
  const expr::Expr* arbol() const noexcept { return leido_->arbol; }
  std::span<const std::string> nombres_del_arbol() const noexcept { return leido_->dueno->pines(); }
  // For a tree too large to keep, its chain when it is one (a long sum of
  // numbers and names), or null. Its names are this reading's own text's.
  const expr::Cadena* cadena() const noexcept { return leido_->cadena; }
  // Why the text does not read, or null.
  const expr::ErrorSorvek* error() const noexcept { return leido_->error; }
  // The definitions it was read under. The text itself is the body's that
  // keeps the reading.
  const std::shared_ptr<const std::vector<DefUnidad>>& unidades() const noexcept {
    return leido_->unidades;
  }

  // The most nodes of a tree that is kept.
  static constexpr std::size_t kNodosGuardados = 8;

 protected:
  Lectura() = default;
  // The pins of `o`; what it shares stays with it.
  Lectura(Lectura&& o) noexcept : uno_(std::move(o.uno_)), varios_(std::move(o.varios_)) {}
  ~Lectura() = default;

  // The pins of `arbol`, which reads without error; or the free names given.
  void tomar_pines(const expr::Expr& arbol);
  void tomar_pines(std::vector<std::string> v);
  // `l`, which stands beside this reading in its allocation, as what it
  // shares, read under `u` and named by this reading's pins: held without a
  // count, which would keep the allocation alive.
  void compartir_propio(Leido& l, std::shared_ptr<const std::vector<DefUnidad>> u) noexcept {
    l.unidades = std::move(u);
    l.dueno = this;
    leido_ = std::shared_ptr<const Leido>(std::shared_ptr<const Leido>(), &l);
  }

  // Most texts read one name: it is kept here rather than in an allocation
  // of its own, which a large document would make and free once per node
  // (no name is empty).
  std::string uno_;
  std::unique_ptr<const std::vector<std::string>> varios_;  // two names or more
  // Never null once the reading is made.
  std::shared_ptr<const Leido> leido_;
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
