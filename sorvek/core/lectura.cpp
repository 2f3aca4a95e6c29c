#include "sorvek/core/lectura_p.hpp"

namespace sorvek::core::doc::cuerpo {

Lectura::Lectura(std::string_view t, const expr::Catalogo& catalogo,
                 std::shared_ptr<const std::vector<DefUnidad>> u, expr::Parcela* parcela)
    : texto(t),
      unidades(std::move(u)),
      arbol(parcela != nullptr ? expr::parse::parsear_con(t, catalogo, *parcela)
                               : expr::parse::parsear_con(t, catalogo)) {
  if (!*arbol) return;
  std::vector<std::string> v = (*arbol)->variables_libres();
  if (v.size() == 1) {
    uno_ = std::move(v.front());
  } else if (v.size() > 1) {
    varios_ = std::make_unique<const std::vector<std::string>>(std::move(v));
  }
  if ((*arbol)->tamano() > kNodosGuardados) arbol.reset();
}

namespace {

// A reading with room for its tree's first children beside it, in one
// allocation: the room comes first, so that it is there before the tree is
// read into it and still there while the tree is destroyed.
struct Parcelada {
  expr::Parcela parcela;
};
struct LecturaParcelada : Parcelada, Lectura {
  LecturaParcelada(std::string_view t, const expr::Catalogo& catalogo,
                   std::shared_ptr<const std::vector<DefUnidad>> u)
      : Parcelada(), Lectura(t, catalogo, std::move(u), &parcela) {}
};
// A reading moved out of its room, in one allocation with its counter.
struct LecturaSola : Lectura {
  explicit LecturaSola(Lectura&& l) noexcept : Lectura(std::move(l)) {}
};

}  // namespace

std::shared_ptr<const Lectura> Lectura::nueva(std::string_view texto,
                                              const expr::Catalogo& catalogo,
                                              std::shared_ptr<const std::vector<DefUnidad>> u) {
  auto l = std::make_shared<LecturaParcelada>(texto, catalogo, std::move(u));
  // A tree kept with a node in the room stays where it was read. Most texts
  // read to one node (a number, a name), or to a tree too large to keep:
  // their reading moves out of the room it does not use.
  if (l->parcela.usados() > 0 && l->arbol && *l->arbol) return l;
  Lectura& sola = *l;
  return std::make_shared<LecturaSola>(std::move(sola));
}

}  // namespace sorvek::core::doc::cuerpo

namespace sorvek::core::detail {

using doc::cuerpo::Expresion;
using doc::cuerpo::Lectura;

const Lectura* vigente(const Expresion& e, const std::vector<doc::DefUnidad>& unidades) {
  const Lectura* l = e.lectura.get();
  if (l == nullptr || l->texto != e.texto) return nullptr;
  // The same shared definitions are the same definitions.
  if (l->unidades.get() != &unidades && *l->unidades != unidades) return nullptr;
  return l;
}

std::shared_ptr<const Lectura> leer(std::string_view texto, const expr::Catalogo& catalogo,
                                    std::shared_ptr<const std::vector<doc::DefUnidad>> unidades) {
  return Lectura::nueva(texto, catalogo, std::move(unidades));
}

bool releer(doc::DocSorvek& d, const expr::Catalogo& catalogo, std::size_t* pines) {
  std::shared_ptr<const std::vector<doc::DefUnidad>> unidades;
  std::size_t cuenta = 0;
  for (auto& [id, n] : d.nodos) {
    auto* e = n.cuerpo.como<Expresion>();
    if (e == nullptr) {
      ++cuenta;
      continue;
    }
    const Lectura* l = vigente(*e, d.unidades);
    if (l == nullptr) {
      // One copy of the definitions for every reading of this sweep.
      if (!unidades) unidades = d.unidades.compartida();
      e->lectura = leer(e->texto, catalogo, unidades);
      l = e->lectura.get();
    }
    cuenta += l->pines().size();
  }
  if (pines != nullptr) *pines = cuenta;
  return unidades != nullptr;
}

std::span<const std::string> pines(const doc::Nodo& n, const doc::DocSorvek& d,
                                   const expr::Catalogo& catalogo,
                                   std::vector<std::string>& espacio) {
  if (const auto* e = n.cuerpo.como<Expresion>()) {
    if (const Lectura* l = vigente(*e, d.unidades)) return l->pines();
  }
  if (n.cuerpo.es<doc::cuerpo::Constante>() || n.cuerpo.es<doc::cuerpo::Deslizador>()) {
    return {};
  }
  espacio = n.pines(catalogo);
  return espacio;
}

}  // namespace sorvek::core::detail
