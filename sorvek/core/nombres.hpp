// Names to ids in one flat table, for the passes that look up every name of
// a large document: a lookup probes a contiguous array and reads one entry,
// where a node-based hash map chases a bucket chain through scattered
// allocations. The names are borrowed: their text must outlive the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvek::core::nombres {

class Tabla {
 public:
  // Room for `n` names before the table grows.
  explicit Tabla(std::size_t n = 0) { dimensionar(n); }

  std::size_t size() const noexcept { return entradas_.size(); }

  // The id stored under `nombre`, or null.
  const std::uint64_t* buscar(std::string_view nombre) const noexcept {
    const std::size_t h = std::hash<std::string_view>{}(nombre);
    for (std::size_t i = h & mascara_;; i = (i + 1) & mascara_) {
      const std::uint64_t c = celdas_[i];
      if (c == 0) return nullptr;
      if (marca(c) == marca_de(h)) {
        const auto& e = entradas_[indice(c)];
        if (e.first == nombre) return &e.second;
      }
    }
  }

  // Stores `id` under `nombre` unless the name is there; whether it was not.
  bool insertar(std::string_view nombre, std::uint64_t id) { return poner(nombre, id, false); }
  // Stores `id` under `nombre`, replacing the id there.
  void asignar(std::string_view nombre, std::uint64_t id) { poner(nombre, id, true); }

 private:
  // A cell: 0 when empty, else the high half of the name's hash beside the
  // entry's index plus one.
  static std::uint32_t marca_de(std::size_t h) noexcept {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(h) >> 32);
  }
  static std::uint32_t marca(std::uint64_t c) noexcept {
    return static_cast<std::uint32_t>(c >> 32);
  }
  static std::size_t indice(std::uint64_t c) noexcept {
    return static_cast<std::size_t>(c & 0xffffffffu) - 1;
  }

  bool poner(std::string_view nombre, std::uint64_t id, bool reemplazar) {
    const std::size_t h = std::hash<std::string_view>{}(nombre);
    for (std::size_t i = h & mascara_;; i = (i + 1) & mascara_) {
      const std::uint64_t c = celdas_[i];
      if (c == 0) {
        entradas_.emplace_back(nombre, id);
        celdas_[i] = static_cast<std::uint64_t>(marca_de(h)) << 32 | entradas_.size();
        if (2 * entradas_.size() > celdas_.size()) dimensionar(entradas_.size());
        return true;
      }
      if (marca(c) == marca_de(h)) {
        auto& e = entradas_[indice(c)];
        if (e.first == nombre) {
          if (reemplazar) e.second = id;
          return false;
        }
      }
    }
  }

  // Cells for `n` names at most half full, the entries placed again.
  void dimensionar(std::size_t n) {
    std::size_t tam = 16;
    while (tam < 2 * n) tam *= 2;
    celdas_.assign(tam, 0);
    mascara_ = tam - 1;
    entradas_.reserve(n);
    for (std::size_t k = 0; k < entradas_.size(); ++k) {
      const std::size_t h = std::hash<std::string_view>{}(entradas_[k].first);
      std::size_t i = h & mascara_;
      while (celdas_[i] != 0) i = (i + 1) & mascara_;
      celdas_[i] = static_cast<std::uint64_t>(marca_de(h)) << 32 | (k + 1);
    }
  }

  std::vector<std::uint64_t> celdas_;
  std::vector<std::pair<std::string_view, std::uint64_t>> entradas_;
  std::size_t mascara_ = 0;
};

}  // namespace sorvek::core::nombres
