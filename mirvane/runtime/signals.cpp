#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "mirvane/runtime/signals_p.hpp"

namespace mirvane::runtime::windowing::detail {

namespace {

constexpr int kSenales[3] = {SIGTERM, SIGHUP, SIGINT};

// A handler has no way to reach an object: the write end of the live
// watch's pipe is the one thing it reads. -1 while there is no watch.
std::atomic<int> FD_SENAL{-1};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> ULTIMA{0};

// Async-signal-safe: an atomic load and a write that never blocks.
extern "C" void al_recibir(int senal) {
  const int guardado = errno;
  ULTIMA.store(senal, std::memory_order_relaxed);
  const int fd = FD_SENAL.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const auto b = static_cast<unsigned char>(senal);
    // A full pipe already holds a wake-up; this one may go.
    [[maybe_unused]] const ssize_t n = ::write(fd, &b, 1);
  }
  errno = guardado;
}

}  // namespace

int ultima_senal() noexcept { return ULTIMA.load(std::memory_order_relaxed); }

platform::Result<std::unique_ptr<SenalesDeFin>, std::string> SenalesDeFin::crear(
    std::function<void(int)> avisar) {
  std::unique_ptr<SenalesDeFin> s(new SenalesDeFin());
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return platform::Err(std::string("pipe2: ") + std::strerror(errno));
  s->leer_fd_ = fds[0];
  s->escribir_fd_ = fds[1];
  (void)::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  int libre = -1;
  if (!FD_SENAL.compare_exchange_strong(libre, fds[1]))
    return platform::Err(std::string("ya hay quien atiende las señales de fin"));
  s->avisar_ = std::move(avisar);
  ULTIMA.store(0, std::memory_order_relaxed);
  s->hilo_ = std::thread([p = s.get()] { p->leer(); });
  struct sigaction sa = {};
  sa.sa_handler = al_recibir;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);  // the high bit: C++20 wraps
  for (int i = 0; i < 3; ++i) ::sigaction(kSenales[i], &sa, &s->previas_[i]);
  return s;
}

SenalesDeFin::~SenalesDeFin() {
  if (hilo_.joinable()) {
    for (int i = 0; i < 3; ++i) ::sigaction(kSenales[i], &previas_[i], nullptr);
    int propio = escribir_fd_;
    FD_SENAL.compare_exchange_strong(propio, -1);
    // A zero byte is no signal: it stops the thread.
    const unsigned char fin = 0;
    while (::write(escribir_fd_, &fin, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {
    }
    hilo_.join();
  }
  if (leer_fd_ >= 0) ::close(leer_fd_);
  if (escribir_fd_ >= 0) ::close(escribir_fd_);
}

void SenalesDeFin::leer() {
  for (;;) {
    unsigned char b = 0;
    const ssize_t n = ::read(leer_fd_, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || b == 0) return;
    avisar_(b);
  }
}

}  // namespace mirvane::runtime::windowing::detail
