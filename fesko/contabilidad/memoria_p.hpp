// Memory for the large tables of plain values that one pass over a book fills: the
// ledger's postings and texts, and the passes' own scratch. On these machines a page
// fault is a trap that costs as much as filling several pages, so a table of tens of
// MiB filled once pays mostly for its faults; a table of a MiB or more is mapped
// on its own and advised onto huge pages, one fault per 2 MiB. Smaller ones come from
// the heap.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace fesko::contabilidad::detail {

inline constexpr std::size_t kMapeoDesde = std::size_t{1} << 20;

// `bytes` of at least kMapeoDesde, aligned to 2 MiB; throws std::bad_alloc.
void* mapear(std::size_t bytes);
void desmapear(void* p, std::size_t bytes);

// A stateless allocator: the size of a block says where it came from.
template <class T>
struct Asignador {
  using value_type = T;

  Asignador() = default;
  template <class U>
  Asignador(const Asignador<U>&) {}  // NOLINT: rebinding, as the allocator concept asks

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kMapeoDesde) return static_cast<T*>(mapear(bytes));
    return static_cast<T*>(::operator new (bytes, std::align_val_t{alignof(T)}));
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kMapeoDesde) {
      desmapear(p, bytes);
    } else {
      ::operator delete (p, bytes, std::align_val_t{alignof(T)});
    }
  }

  template <class U>
  friend bool operator==(const Asignador&, const Asignador<U>&) {
    return true;
  }
};

template <class T>
using Tabla = std::vector<T, Asignador<T>>;

}  // namespace fesko::contabilidad::detail
