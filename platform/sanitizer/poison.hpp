// Memory a pool holds but has not handed out, marked for AddressSanitizer:
// under it, a read or write of such memory is reported as a use after free
// is on the heap; without it, these do nothing. A pool poisons what it takes
// back and unpoisons what it hands out, before it is written.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace platform::sanitizer {

inline void poison(const volatile void* p, std::size_t n) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

inline void unpoison(const volatile void* p, std::size_t n) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace platform::sanitizer
