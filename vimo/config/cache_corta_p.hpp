// Private: a process-wide answer kept for a short while (the recording state for
// 500 ms, the power state for 10 s). The monotonic clock is a parameter so that
// tests can move time by hand.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace vimo::config::detail {

template <class T>
class CacheCorta {
 public:
  using Instante = std::chrono::steady_clock::time_point;
  using Monotono = std::function<Instante()>;

  CacheCorta(std::chrono::nanoseconds vida, Monotono monotono)
      : vida_(vida), monotono_(std::move(monotono)) {}

  // The instant is taken at entry and the read runs under the lock, so concurrent
  // callers wait for one read instead of repeating it.
  template <class F>
  T leer_dentro(F&& leer) {
    const Instante t0 = monotono_();
    std::lock_guard<std::mutex> l(m_);
    if (fresca(t0)) return par_->second;
    T v = leer();
    par_.emplace(t0, v);
    return v;
  }

  // The read runs outside the lock and its answer is stored with the instant taken
  // after it; two callers that find it stale may both read, the last store wins.
  template <class F>
  T leer_fuera(F&& leer) {
    {
      std::lock_guard<std::mutex> l(m_);
      if (fresca(monotono_())) return par_->second;
    }
    T v = leer();
    const Instante t = monotono_();
    std::lock_guard<std::mutex> l(m_);
    par_.emplace(t, v);
    return v;
  }

 private:
  bool fresca(Instante t) const {
    if (!par_) return false;
    // An instant after t counts as no time elapsed.
    const auto pasado = t > par_->first ? t - par_->first : Instante::duration::zero();
    return pasado < vida_;
  }

  std::mutex m_;
  std::chrono::nanoseconds vida_;
  Monotono monotono_;
  std::optional<std::pair<Instante, T>> par_;
};

}  // namespace vimo::config::detail
