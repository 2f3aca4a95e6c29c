#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "mirvane/runtime/signals_p.hpp"

namespace mirvane::runtime::windowing::detail {

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};

// A handler has no way to reach an object: the write end of the live
// watch's pipe is the one thing it reads. -1 while there is no watch.
std::atomic<int> SIGNAL_FD{-1};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> LAST{0};

// Async-signal-safe: an atomic load and a write that never blocks.
extern "C" void on_signal(int sig) {
  const int saved_errno = errno;
  LAST.store(sig, std::memory_order_relaxed);
  const int fd = SIGNAL_FD.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const auto b = static_cast<unsigned char>(sig);
    // A full pipe already holds a wake-up; this one may go.
    [[maybe_unused]] const ssize_t n = ::write(fd, &b, 1);
  }
  errno = saved_errno;
}

}  // namespace

int last_signal() noexcept { return LAST.load(std::memory_order_relaxed); }

platform::Result<std::unique_ptr<EndSignals>, std::string> EndSignals::create(
    std::function<void(int)> notify) {
  std::unique_ptr<EndSignals> s(new EndSignals());
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return platform::Err(std::string("pipe2: ") + std::strerror(errno));
  s->read_fd_ = fds[0];
  s->write_fd_ = fds[1];
  (void)::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  int free_fd = -1;
  if (!SIGNAL_FD.compare_exchange_strong(free_fd, fds[1]))
    return platform::Err(std::string("ya hay quien atiende las señales de fin"));
  s->notify_ = std::move(notify);
  LAST.store(0, std::memory_order_relaxed);
  s->thread_ = std::thread([p = s.get()] { p->drain(); });
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  // Kept after the first: a second signal while the application keeps its
  // work (a repeated Ctrl+C, a session manager that asks again) must not cut
  // that short; SIGKILL is there for a process that no longer answers.
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &sa, &s->previous_[i]);
  return s;
}

EndSignals::~EndSignals() {
  if (thread_.joinable()) {
    // Once one was taken the process is ending because of it, and what it
    // still tears down (the window, the GPU) takes a while: a later signal
    // is ignored, so that its default action cannot turn the exit that
    // follows a kept copy into a kill.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    const bool ending = LAST.load(std::memory_order_relaxed) != 0;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], ending ? &ignore : &previous_[i], nullptr);
    int own_fd = write_fd_;
    SIGNAL_FD.compare_exchange_strong(own_fd, -1);
    // A zero byte is no signal: it stops the thread.
    const unsigned char stop = 0;
    while (::write(write_fd_, &stop, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {
    }
    thread_.join();
  }
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0) ::close(write_fd_);
}

void EndSignals::drain() {
  for (;;) {
    unsigned char b = 0;
    const ssize_t n = ::read(read_fd_, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || b == 0) return;
    notify_(b);
  }
}

}  // namespace mirvane::runtime::windowing::detail
