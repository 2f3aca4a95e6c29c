/*
 * Answers curve and field requests from short lists of earlier results, running the store's study
 * only when no entry matches. Each lookup first empties the lists if the generation differs, then
 * compares all arguments, then computes and appends. Turning a knob can instead carry some entries
 * into the new generation.
 */
#include "sorvek/app_mirvane/estudios.hpp"

#include <algorithm>

#include "sorvek/store/estudio.hpp"

namespace sorvek::app_mirvane::modelo {

namespace {

// Keeps at most `tope` entries, the oldest leaving first.
template <class E>
void hacer_lugar(std::vector<E>& v, std::size_t tope) {
  // Drops one entry, enough because callers append one at a time right afterwards. A hit does not
  // reorder the list, so age counts from computation, not last use.
  if (v.size() >= tope) v.erase(v.begin());
}

}  // namespace

void MemoEstudios::al_dia(std::uint64_t generacion) const {
  if (generacion == generacion_) return;
  generacion_ = generacion;
  barridos_.clear();
  campos_.clear();
  arriba_.clear();
}

void MemoEstudios::sigue_perilla(std::uint64_t antes, std::uint64_t ahora,
                                 std::uint64_t perilla) const {
  // Entries from any other generation must not be relabelled as current; the next lookup clears
  // them.
  if (generacion_ != antes || antes == ahora) return;
  generacion_ = ahora;
  std::erase_if(barridos_, [&](const EntradaBarrido& e) { return e.perilla != perilla; });
  // Turning knob 5 keeps a field over 5 and 9 but drops one over 7 and 9.
  std::erase_if(campos_, [&](const EntradaCampo& e) { return e.kx != perilla && e.ky != perilla; });
}

// Lets the header's template reach the helper local to this file.
void MemoEstudios::hacer_lugar_arriba() const { hacer_lugar(arriba_, kEntradas); }

MemoEstudios::Barrido MemoEstudios::barrido(std::uint64_t generacion, const core::doc::DocSorvek& d,
                                            std::uint64_t perilla, std::uint64_t objetivo,
                                            std::size_t n) const {
  al_dia(generacion);
  const auto it = std::find_if(barridos_.begin(), barridos_.end(), [&](const EntradaBarrido& e) {
    return e.perilla == perilla && e.objetivo == objetivo && e.n == n;
  });
  // A stored nullopt is a hit too, so a study without a result is not repeated within the
  // generation.
  if (it != barridos_.end()) return it->valor;
  ++calculados_;
  hacer_lugar(barridos_, kEntradas);
  barridos_.push_back({perilla, objetivo, n, store::estudio::barrido(d, perilla, objetivo, n)});
  return barridos_.back().valor;
}

MemoEstudios::Campo MemoEstudios::campo(std::uint64_t generacion, const core::doc::DocSorvek& d,
                                        std::uint64_t kx, std::uint64_t ky, std::uint64_t objetivo,
                                        std::size_t nx, std::size_t ny) const {
  al_dia(generacion);
  const auto it = std::find_if(campos_.begin(), campos_.end(), [&](const EntradaCampo& e) {
    return e.kx == kx && e.ky == ky && e.objetivo == objetivo && e.nx == nx && e.ny == ny;
  });
  if (it != campos_.end()) return it->valor;
  ++calculados_;
  hacer_lugar(campos_, kEntradas);
  campos_.push_back({kx, ky, objetivo, nx, ny, store::estudio::campo(d, kx, ky, objetivo, nx, ny)});
  return campos_.back().valor;
}

}  // namespace sorvek::app_mirvane::modelo
