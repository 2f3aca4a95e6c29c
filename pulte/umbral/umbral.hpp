// The one counting rule behind every multi-signature threshold: count distinct
// signers whose signatures are valid, optionally only among allowed signers.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <utility>

namespace pulte::umbral {

// Outcome of a count.
struct Veredicto {
  std::size_t validas = 0;    // valid signatures, repeats included
  std::size_t invalidas = 0;  // invalid signatures
  std::size_t distintas = 0;  // distinct signers among the valid ones

  friend bool operator==(const Veredicto&, const Veredicto&) = default;
};

// One vote: a signer key and whether its signature checked out.
template <class Clave>
struct Voto {
  Clave clave;
  bool valida = false;
};

// Counts `votos` in order. With `permitidos`, votes from keys not on the list
// are ignored outright (an empty list therefore ignores every vote, which is
// not the same as passing no list).
template <class Clave>
Veredicto evaluar(std::span<const Voto<Clave>> votos,
                  std::optional<std::span<const Clave>> permitidos = std::nullopt) {
  std::set<Clave> firmantes;
  Veredicto v;
  for (const Voto<Clave>& voto : votos) {
    if (permitidos) {
      bool en_lista = false;
      for (const Clave& c : *permitidos) {
        if (c == voto.clave) {
          en_lista = true;
          break;
        }
      }
      if (!en_lista) continue;
    }
    if (voto.valida) {
      firmantes.insert(voto.clave);
      ++v.validas;
    } else {
      ++v.invalidas;
    }
  }
  v.distintas = firmantes.size();
  return v;
}

}  // namespace pulte::umbral
