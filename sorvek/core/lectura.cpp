#include "sorvek/core/lectura_p.hpp"

namespace sorvek::core::doc::cuerpo {

Lectura::Lectura(std::string_view t, const expr::Catalogo& catalogo,
                 std::shared_ptr<const std::vector<DefUnidad>> u)
    : texto(t), unidades(std::move(u)), arbol(expr::parse::parsear_con(t, catalogo, parcela)) {
  if (!*arbol) return;
  std::vector<std::string> v = (*arbol)->variables_libres();
  if (v.size() == 1) {
    uno_ = std::move(v.front());
    hay_uno_ = true;
  } else {
    varios_ = std::move(v);
  }
  if ((*arbol)->tamano() > kNodosGuardados) arbol.reset();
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
  return std::make_shared<const Lectura>(texto, catalogo, std::move(unidades));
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
