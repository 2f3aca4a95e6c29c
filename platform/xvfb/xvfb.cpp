/*
 * Starts private Xvfb servers and runs shell commands against a display, both by fork and exec
 * with a pipe back to the parent. A new server writes its display number into the pipe; the parent
 * turns it into ":N" and keeps it with the process id in an object that ends the server when
 * destroyed. That string is what run_client puts into a command's DISPLAY.
 */
#include "platform/xvfb/xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace platform::xvfb {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as a wait without end.
int remaining_ms(Clock::time_point deadline) {
  const auto d = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return d.count() > 0 ? static_cast<int>(d.count()) : 0;
}

void reap(pid_t pid) {
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<PrivateXvfb> PrivateXvfb::start() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t padre = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    // The server ends with the thread that started it even when that one is
    // killed, so a crashed or killed test never leaves its server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would come; the changed parent id
    // tells.
    if (getppid() != padre) _exit(127);
    // The child keeps only the write end, as descriptor 3.
    dup2(fds[1], 3);
    const int nulo = open("/dev/null", O_RDWR);
    if (nulo >= 0) {
      dup2(nulo, 1);
      dup2(nulo, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a child that fails to exec gives end of file at once
  // instead of using up the five seconds.
  close(fds[1]);
  std::string numero;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, remaining_ms(deadline)) <= 0) break;
    char c = 0;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    numero += c;
  }
  close(fds[0]);
  // Nothing was reported before the deadline or end of file; reaping here keeps the failed child
  // from staying a zombie.
  if (numero.empty()) {
    kill(pid, SIGTERM);
    reap(pid);
    return std::nullopt;
  }
  return PrivateXvfb(pid, ":" + numero);
}

// The source is left with -1, so its destructor stops nothing and one object owns the process.
PrivateXvfb::PrivateXvfb(PrivateXvfb&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)), display_(std::move(o.display_)) {}

PrivateXvfb& PrivateXvfb::operator=(PrivateXvfb&& o) noexcept {
  if (this != &o) {
    stop();
    pid_ = std::exchange(o.pid_, -1);
    display_ = std::move(o.display_);
  }
  return *this;
}

PrivateXvfb::~PrivateXvfb() { stop(); }

void PrivateXvfb::stop() noexcept {
  // kill with 0 or -1 would signal a whole set of processes, so an emptied object must return
  // here.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  reap(pid_);
  pid_ = -1;
}

std::optional<std::string> run_client(const std::string& command, const std::string& display,
                                      void (*while_waiting)(), int limit_ms) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    setenv("DISPLAY", display.c_str(), 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string salida;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  bool cortado = false;
  for (;;) {
    if (while_waiting != nullptr) while_waiting();
    if (remaining_ms(deadline) == 0) {
      cortado = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int r = poll(&p, 1, while_waiting != nullptr ? 1 : remaining_ms(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    // A poll that times out goes round again, and the deadline test above decides when to give up.
    if (r == 0) continue;
    char buf[65536];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    salida.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // The kill comes before waitpid, which would otherwise wait on a command that is still running.
  if (cortado) kill(pid, SIGKILL);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (cortado || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return std::nullopt;
  return salida;
}

}  // namespace platform::xvfb
