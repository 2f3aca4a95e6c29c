// The `operator new`/`delete` family over ContadorAlloc. Linked only into
// builds that ask for allocation counts; see alloc.hpp.
#include <cstddef>
#include <new>

#include "mirvane/runtime/diag/alloc.hpp"

namespace {

using mirvane::runtime::alloc::ContadorAlloc;

void* pedir(std::size_t tam, std::size_t alineacion) noexcept {
  // Every successful new returns a distinct pointer, even for zero bytes.
  return ContadorAlloc::alloc(tam == 0 ? 1 : tam, alineacion);
}

// The throwing forms retry through the new-handler as the standard ones do.
void* pedir_o_lanzar(std::size_t tam, std::size_t alineacion) {
  for (;;) {
    if (void* p = pedir(tam, alineacion)) return p;
    std::new_handler h = std::get_new_handler();
    if (h == nullptr) throw std::bad_alloc();
    h();
  }
}

void* pedir_sin_lanzar(std::size_t tam, std::size_t alineacion) noexcept {
  try {
    return pedir_o_lanzar(tam, alineacion);
  } catch (...) {
    return nullptr;
  }
}

void soltar(void* p, std::size_t tam, std::size_t alineacion) noexcept {
  if (p != nullptr) ContadorAlloc::dealloc(p, tam, alineacion);
}

constexpr std::size_t a(std::align_val_t al) { return static_cast<std::size_t>(al); }

}  // namespace

void* operator new(std::size_t n) { return pedir_o_lanzar(n, 0); }
void* operator new[](std::size_t n) { return pedir_o_lanzar(n, 0); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return pedir_sin_lanzar(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return pedir_sin_lanzar(n, 0);
}
void* operator new(std::size_t n, std::align_val_t al) { return pedir_o_lanzar(n, a(al)); }
void* operator new[](std::size_t n, std::align_val_t al) { return pedir_o_lanzar(n, a(al)); }
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  return pedir_sin_lanzar(n, a(al));
}
void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  return pedir_sin_lanzar(n, a(al));
}

void operator delete(void* p) noexcept { soltar(p, 0, 0); }
void operator delete[](void* p) noexcept { soltar(p, 0, 0); }
void operator delete(void* p, std::size_t n) noexcept { soltar(p, n, 0); }
void operator delete[](void* p, std::size_t n) noexcept { soltar(p, n, 0); }
void operator delete(void* p, const std::nothrow_t&) noexcept { soltar(p, 0, 0); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { soltar(p, 0, 0); }
void operator delete(void* p, std::align_val_t al) noexcept { soltar(p, 0, a(al)); }
void operator delete[](void* p, std::align_val_t al) noexcept { soltar(p, 0, a(al)); }
void operator delete(void* p, std::size_t n, std::align_val_t al) noexcept { soltar(p, n, a(al)); }
void operator delete[](void* p, std::size_t n, std::align_val_t al) noexcept {
  soltar(p, n, a(al));
}
void operator delete(void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
  soltar(p, 0, a(al));
}
void operator delete[](void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
  soltar(p, 0, a(al));
}
