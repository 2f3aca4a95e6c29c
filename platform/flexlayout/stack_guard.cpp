// Deep trees without deep stacks: when the recursion nears the end of the
// budget it continues on a helper thread with a large stack while the calling
// thread waits, so the pass stays synchronous and single-threaded in effect.
#include <pthread.h>

#include <algorithm>

#include "platform/flexlayout/context_p.hpp"

namespace platform::flexlayout::detail {

namespace {

// Reserved, not committed: pages are touched only as deep as the tree goes.
constexpr std::size_t kFreshStackSize = std::size_t{64} * 1024 * 1024;
constexpr std::size_t kFreshStackReserve = std::size_t{1} * 1024 * 1024;

struct Hop {
  LayoutContext* ctx;
  void (*fn)(void*);
  void* arg;
};

void* hop_main(void* p) {
  auto* hop = static_cast<Hop*>(p);
  const std::uintptr_t saved = hop->ctx->stack_limit;
  hop->ctx->stack_limit =
      stack_limit_below(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)),
                        kFreshStackSize - kFreshStackReserve);
  hop->fn(hop->arg);
  hop->ctx->stack_limit = saved;
  return nullptr;
}

// Room left untouched below the limit for the callback and the C library.
constexpr std::size_t kStackReserve = 256 * 1024;
// Used when the thread's stack cannot be asked about.
constexpr std::size_t kFallbackBudget = 512 * 1024;

}  // namespace

std::uintptr_t calling_thread_stack_limit() {
  // Asking the C library about the main thread's stack reads /proc, so each
  // thread asks once.
  thread_local std::uintptr_t low = [] {
    pthread_attr_t attr;
    void* addr = nullptr;
    std::size_t size = 0;
    std::uintptr_t result = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
        result = reinterpret_cast<std::uintptr_t>(addr);
      }
      pthread_attr_destroy(&attr);
    }
    return result;
  }();
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (low == 0 || frame <= low + kStackReserve) return stack_limit_below(frame, kFallbackBudget);
  return std::max(low + kStackReserve, stack_limit_below(frame, kFallbackBudget * 16));
}

std::uintptr_t stack_limit_below(std::uintptr_t frame, std::size_t budget) {
  return frame > budget ? frame - budget : 0;
}

bool stack_is_low(const LayoutContext& ctx) {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < ctx.stack_limit;
}

void run_on_fresh_stack(LayoutContext& ctx, void (*fn)(void*), void* arg) {
  Hop hop{&ctx, fn, arg};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attr) == 0) {
    if (pthread_attr_setstacksize(&attr, kFreshStackSize) == 0) {
      started = pthread_create(&thread, &attr, hop_main, &hop) == 0;
    }
    pthread_attr_destroy(&attr);
  }
  if (started) {
    pthread_join(thread, nullptr);
    return;
  }
  // No thread to be had: carry on here rather than fail the pass.
  const std::uintptr_t saved = ctx.stack_limit;
  ctx.stack_limit = 0;
  fn(arg);
  ctx.stack_limit = saved;
}

}  // namespace platform::flexlayout::detail
