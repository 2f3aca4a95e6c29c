#include "mirvane/runtime/diag/alloc.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace mirvane::runtime::alloc {

namespace {

// Constant-initialised: valid before any constructor, and thread-locals of
// this kind need no initialisation guard inside `operator new`.
constinit std::atomic<std::uint64_t> ASIGNACIONES{0};
constinit std::atomic<std::uint64_t> LIBERACIONES{0};
constinit std::atomic<std::uint64_t> BYTES{0};
constinit thread_local std::uint64_t HILO_ASIGNACIONES = 0;
constinit thread_local std::uint64_t HILO_LIBERACIONES = 0;
constinit thread_local std::uint64_t HILO_BYTES = 0;

void contar_asignacion(std::size_t tam) noexcept {
  ASIGNACIONES.fetch_add(1, std::memory_order_relaxed);
  BYTES.fetch_add(tam, std::memory_order_relaxed);
  ++HILO_ASIGNACIONES;
  HILO_BYTES += tam;
}

bool natural(std::size_t alineacion) noexcept { return alineacion <= alignof(std::max_align_t); }

void* reservar(std::size_t tam, std::size_t alineacion) noexcept {
  if (natural(alineacion)) return std::malloc(tam);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t redondeado = (tam + alineacion - 1) / alineacion * alineacion;
  if (redondeado < tam) return nullptr;
  return std::aligned_alloc(alineacion, redondeado);
}

}  // namespace

std::uint64_t asignaciones() noexcept { return ASIGNACIONES.load(std::memory_order_relaxed); }
std::uint64_t liberaciones() noexcept { return LIBERACIONES.load(std::memory_order_relaxed); }
std::uint64_t bytes() noexcept { return BYTES.load(std::memory_order_relaxed); }

CuentaHilo hilo() noexcept { return {HILO_ASIGNACIONES, HILO_LIBERACIONES, HILO_BYTES}; }

bool instalado() noexcept { return asignaciones() != 0; }

void* ContadorAlloc::alloc(std::size_t tam, std::size_t alineacion) noexcept {
  contar_asignacion(tam);
  return reservar(tam, alineacion);
}

void* ContadorAlloc::alloc_zeroed(std::size_t tam, std::size_t alineacion) noexcept {
  contar_asignacion(tam);
  if (natural(alineacion)) return std::calloc(1, tam == 0 ? 1 : tam);
  void* p = reservar(tam, alineacion);
  if (p != nullptr) std::memset(p, 0, tam);
  return p;
}

void* ContadorAlloc::realloc(void* bloque, std::size_t tam_viejo, std::size_t alineacion,
                             std::size_t tam_nuevo) noexcept {
  contar_asignacion(tam_nuevo > tam_viejo ? tam_nuevo - tam_viejo : 0);
  if (natural(alineacion)) return std::realloc(bloque, tam_nuevo);
  // realloc keeps only the natural alignment: move by hand.
  void* nuevo = reservar(tam_nuevo, alineacion);
  if (nuevo == nullptr) return nullptr;
  if (bloque != nullptr) {
    std::memcpy(nuevo, bloque, std::min(tam_viejo, tam_nuevo));
    std::free(bloque);
  }
  return nuevo;
}

void ContadorAlloc::dealloc(void* bloque, std::size_t, std::size_t) noexcept {
  LIBERACIONES.fetch_add(1, std::memory_order_relaxed);
  ++HILO_LIBERACIONES;
  std::free(bloque);
}

}  // namespace mirvane::runtime::alloc
