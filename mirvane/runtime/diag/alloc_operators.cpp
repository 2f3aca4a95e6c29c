// The `operator new`/`delete` family over ContadorAlloc. Linked only into
// builds that ask for allocation counts; see alloc.hpp.
#include <cstddef>
#include <new>

#include "mirvane/runtime/diag/alloc.hpp"

namespace {

using mirvane::runtime::alloc::ContadorAlloc;

// malloc may return null for zero bytes, and the callers here take null for failure. Such a
// request is therefore counted as one byte.
void* request(std::size_t size, std::size_t alignment) noexcept {
  // Every successful new returns a distinct pointer, even for zero bytes.
  return ContadorAlloc::alloc(size == 0 ? 1 : size, alignment);
}

// The throwing forms retry through the new-handler as the standard ones do.
void* request_or_throw(std::size_t size, std::size_t alignment) {
  // Each pass makes a new request, so failed attempts add to the counts as well. The loop ends
  // with a block, with bad_alloc when no handler is set, or when the handler itself throws or does
  // not return.
  for (;;) {
    if (void* p = request(size, alignment)) return p;
    // Read again on every pass, because a handler may install another one or remove itself.
    std::new_handler h = std::get_new_handler();
    if (h == nullptr) throw std::bad_alloc();
    h();
  }
}

// Runs the same retry loop, new-handler included, and turns its exception into null. The catch
// takes everything because an exception leaving a noexcept function would end the process.
void* request_nothrow(std::size_t size, std::size_t alignment) noexcept {
  try {
    return request_or_throw(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

// Deleting null is legal and must not count as a deallocation, so it stops here.
void release(void* p, std::size_t size, std::size_t alignment) noexcept {
  if (p != nullptr) ContadorAlloc::dealloc(p, size, alignment);
}

constexpr std::size_t a(std::align_val_t al) { return static_cast<std::size_t>(al); }

}  // namespace

// Forms without an alignment pass 0, meaning natural. The array forms call the helpers directly
// instead of the scalar operator, so one new[] is one counted allocation.
void* operator new(std::size_t n) { return request_or_throw(n, 0); }
void* operator new[](std::size_t n) { return request_or_throw(n, 0); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return request_nothrow(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return request_nothrow(n, 0);
}
void* operator new(std::size_t n, std::align_val_t al) { return request_or_throw(n, a(al)); }
void* operator new[](std::size_t n, std::align_val_t al) { return request_or_throw(n, a(al)); }
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  return request_nothrow(n, a(al));
}
void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
  return request_nothrow(n, a(al));
}

// An unsized delete passes 0 for the size it does not know; dealloc uses neither number.
void operator delete(void* p) noexcept { release(p, 0, 0); }
void operator delete[](void* p) noexcept { release(p, 0, 0); }
void operator delete(void* p, std::size_t n) noexcept { release(p, n, 0); }
void operator delete[](void* p, std::size_t n) noexcept { release(p, n, 0); }
// The language calls the nothrow deletes when a constructor throws inside a nothrow new
// expression.
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p, 0, 0); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p, 0, 0); }
void operator delete(void* p, std::align_val_t al) noexcept { release(p, 0, a(al)); }
void operator delete[](void* p, std::align_val_t al) noexcept { release(p, 0, a(al)); }
void operator delete(void* p, std::size_t n, std::align_val_t al) noexcept { release(p, n, a(al)); }
void operator delete[](void* p, std::size_t n, std::align_val_t al) noexcept {
  release(p, n, a(al));
}
void operator delete(void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
  release(p, 0, a(al));
}
void operator delete[](void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
  release(p, 0, a(al));
}
