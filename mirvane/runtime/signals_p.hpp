// The signals that ask the process to end (SIGTERM, SIGHUP, SIGINT), turned
// into calls on an ordinary thread. The handler only writes the signal's
// number into a pipe; a thread of this object reads it and calls `avisar`,
// which may do anything a thread may (post an event to the loop, say).
#pragma once

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/result/result.hpp"

namespace mirvane::runtime::windowing::detail {

// The last of these signals received since the live watch was made (0 for
// none), whether or not its call has run yet.
int last_signal() noexcept;

class EndSignals {
 public:
  // One watch per process at a time. Every signal reaches `notify`, the
  // second and later ones too: they never end the process while the watch
  // lives.
  static platform::Result<std::unique_ptr<EndSignals>, std::string> create(
      std::function<void(int)> notify);
  // Puts the previous handlers back, then stops and joins the thread; no
  // `avisar` runs after this.
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  EndSignals() = default;
  void drain();

  int read_fd_ = -1;
  int write_fd_ = -1;
  std::function<void(int)> notify_;
  struct sigaction previous_[3] = {};
  std::thread thread_;
};

}  // namespace mirvane::runtime::windowing::detail
