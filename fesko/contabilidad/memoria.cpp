#include <sys/mman.h>

#include <cstdint>

#include "fesko/contabilidad/memoria_p.hpp"

namespace fesko::contabilidad::detail {
namespace {

constexpr std::size_t kEnorme = std::size_t{2} << 20;

// Whole huge pages: the kernel backs only those with one.
std::size_t redondeado(std::size_t bytes) { return (bytes + kEnorme - 1) & ~(kEnorme - 1); }

}  // namespace

void* mapear(std::size_t bytes) {
  const std::size_t n = redondeado(bytes);
  // Twice what is kept, to cut an aligned run out of it.
  void* raw =
      mmap(nullptr, n + kEnorme, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t alineado = (at + kEnorme - 1) & ~std::uintptr_t{kEnorme - 1};
  const std::size_t cabeza = alineado - at;
  if (cabeza > 0) munmap(raw, cabeza);
  if (kEnorme - cabeza > 0) munmap(reinterpret_cast<void*>(alineado + n), kEnorme - cabeza);
  void* p = reinterpret_cast<void*>(alineado);
  // Only advice: without huge pages the run is backed by small ones and works the same.
  madvise(p, n, MADV_HUGEPAGE);
  return p;
}

void desmapear(void* p, std::size_t bytes) { munmap(p, redondeado(bytes)); }

}  // namespace fesko::contabilidad::detail
