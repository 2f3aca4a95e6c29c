// Names to ids in one flat table, for the passes that look up every name of
// a large document: a lookup probes a contiguous array and reads one entry,
// where a node-based hash map chases a bucket chain through scattered
// allocations. The names are borrowed: their text must outlive the table.
#pragma once

#include <array>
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

  // A name's hash, as the calls below that take one expect it: a pass that
  // looks a name up more than once, or fetches its cell ahead, hashes it once.
  static std::size_t clave(std::string_view nombre) noexcept {
    return std::hash<std::string_view>{}(nombre);
  }

  // Asks the processor for the cell that a lookup of `clave` reads first, so
  // that the wait for it overlaps other work. Only a hint: nothing changes.
  void anticipar(std::size_t clave) const noexcept {
    __builtin_prefetch(&celdas_[clave & mascara_]);
  }

  // The id stored under `nombre`, or null.
  const std::uint64_t* buscar(std::string_view nombre) const noexcept {
    return buscar(nombre, clave(nombre));
  }
  // The same, `h` being `clave(nombre)`.
  const std::uint64_t* buscar(std::string_view nombre, std::size_t h) const noexcept {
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
  bool insertar(std::string_view nombre, std::uint64_t id) {
    return poner(nombre, id, clave(nombre), false);
  }
  bool insertar(std::string_view nombre, std::uint64_t id, std::size_t h) {
    return poner(nombre, id, h, false);
  }
  // Stores `id` under `nombre`, replacing the id there.
  void asignar(std::string_view nombre, std::uint64_t id) {
    poner(nombre, id, clave(nombre), true);
  }
  void asignar(std::string_view nombre, std::uint64_t id, std::size_t h) {
    poner(nombre, id, h, true);
  }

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

  bool poner(std::string_view nombre, std::uint64_t id, std::size_t h, bool reemplazar) {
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
      const std::size_t h = clave(entradas_[k].first);
      std::size_t i = h & mascara_;
      while (celdas_[i] != 0) i = (i + 1) & mascara_;
      celdas_[i] = static_cast<std::uint64_t>(marca_de(h)) << 32 | (k + 1);
    }
  }

  std::vector<std::uint64_t> celdas_;
  std::vector<std::pair<std::string_view, std::uint64_t>> entradas_;
  std::size_t mascara_ = 0;
};

// Lookups announced ahead. A pass that knows the names it will look up a few
// steps later hands each in here with its step: the name is hashed and its
// cell fetched at once, and when the step comes its lookup takes the hash
// back. The wait for the cell then overlaps the steps in between, where in a
// large table each lookup would stall on memory in turn. A name is known
// again by its step and the address and length of its text, so that text
// must not change in between; what does not come back is dropped once a
// later step asks.
class Anticipo {
 public:
  static constexpr std::size_t kCupo = 32;

  explicit Anticipo(const Tabla& t) noexcept : tabla_(&t) {}

  // Whether `k` more names fit.
  bool cabe(std::size_t k) const noexcept { return kCupo - (fin_ - ini_) >= k; }

  // Announces `nombre` for step `paso`; steps come in ascending order. When
  // the queue is full, the oldest announcement gives way.
  void poner(std::size_t paso, std::string_view nombre) noexcept {
    const std::size_t h = Tabla::clave(nombre);
    tabla_->anticipar(h);
    if (fin_ - ini_ == kCupo) ++ini_;
    cola_[fin_++ % kCupo] = Anunciado{paso, nombre.data(), nombre.size(), h};
  }

  // `Tabla::clave(nombre)` for step `paso`, the announced one when it was.
  std::size_t clave(std::size_t paso, std::string_view nombre) noexcept {
    while (ini_ != fin_ && cola_[ini_ % kCupo].paso < paso) ++ini_;
    if (ini_ != fin_) {
      const Anunciado& a = cola_[ini_ % kCupo];
      if (a.paso == paso && a.texto == nombre.data() && a.largo == nombre.size()) {
        ++ini_;
        return a.clave;
      }
    }
    return Tabla::clave(nombre);
  }

 private:
  struct Anunciado {
    std::size_t paso;
    const char* texto;
    std::size_t largo;
    std::size_t clave;
  };

  const Tabla* tabla_;
  std::array<Anunciado, kCupo> cola_{};
  std::size_t ini_ = 0;  // the queue is cola_[ini_ .. fin_) modulo its size
  std::size_t fin_ = 0;
};

}  // namespace sorvek::core::nombres
