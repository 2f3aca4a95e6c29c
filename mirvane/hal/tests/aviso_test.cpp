/*
 * Checks the notice writer by what arrives on standard error: one line per call, permanent silence
 * after a broken pipe, no silence after other errors, and whole lines under threads. Each case
 * runs its calls in a forked child and reports back through the exit code and, where text matters,
 * a pipe.
 */
#include "mirvane/hal/aviso.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace aviso = mirvane::hal::aviso;

namespace {

// Output stays under a pipe's capacity: the parent reads only after the child ends.
// Runs `cuerpo` in a child whose standard error is `fd`; the muted flag is
// process-wide and never cleared, so every case that may set it runs apart.
int en_hijo(int fd, void (*cuerpo)()) {
  // Empties the stdio buffers before the fork, or the child would inherit a copy of pending text
  // and could print it twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, STDERR_FILENO);
    cuerpo();
    // _exit keeps the child from returning into the test runner and running its exit handlers.
    _exit(0);
  }
  int estado = 0;
  waitpid(pid, &estado, 0);
  // Death by signal maps above the codes used by the cases: SIGPIPE, 13, gives 113.
  return WIFEXITED(estado) ? WEXITSTATUS(estado)
                           : 100 + (WIFSIGNALED(estado) ? WTERMSIG(estado) : 0);
}

std::string leer_todo(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

}  // namespace

TEST(Aviso, EscribeUnaLineaPorAviso) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const int rc = en_hijo(p[1], [] {
    aviso::escribir("mirvane-hal: sin argumentos");
    aviso::escribir("");
    aviso::escribir("mirvane-hal: valor «{}» y {}", "x", 7);
    _exit(aviso::enmudecido() ? 1 : 0);
  });
  // leer_todo ends only when no write end is left open, so the parent must close its own first.
  close(p[1]);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(leer_todo(p[0]), "mirvane-hal: sin argumentos\n\nmirvane-hal: valor «x» y 7\n");
  close(p[0]);
}

TEST(Aviso, TuberiaRotaEnmudeceParaSiempre) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);  // the reader is gone
  // Each code names the check that failed: 2 muted too early, 3 not muted by EPIPE, 4 no longer
  // muted after another call.
  const int rc = en_hijo(p[1], [] {
    if (aviso::enmudecido()) _exit(2);
    aviso::escribir("mirvane-hal: primero");  // fails with EPIPE, must not kill us
    if (!aviso::enmudecido()) _exit(3);
    aviso::escribir("mirvane-hal: después {}", 1);
    _exit(aviso::enmudecido() ? 0 : 4);
  });
  close(p[1]);
  EXPECT_EQ(rc, 0);
}

TEST(Aviso, OtroErrorNoEnmudece) {
  // On Linux every write to /dev/full fails with ENOSPC, an error other than EPIPE.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const int rc = en_hijo(full, [] {
    aviso::escribir("mirvane-hal: disco lleno");
    aviso::escribir("mirvane-hal: otra vez");
    _exit(aviso::enmudecido() ? 1 : 0);
  });
  close(full);
  EXPECT_EQ(rc, 0);
}

TEST(Aviso, HilosNoSeMezclan) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // 40 lines of 1001 bytes make 40040, under the usual 65536 of a Linux pipe.
  const int rc = en_hijo(p[1], [] {
    const std::string a(1000, 'a');
    const std::string b(1000, 'b');
    std::thread t1([&] {
      for (int i = 0; i < 20; ++i) aviso::escribir("{}", a);
    });
    std::thread t2([&] {
      for (int i = 0; i < 20; ++i) aviso::escribir("{}", b);
    });
    t1.join();
    t2.join();
  });
  close(p[1]);
  EXPECT_EQ(rc, 0);
  const std::string todo = leer_todo(p[0]);
  close(p[0]);
  std::size_t lineas = 0;
  std::size_t inicio = 0;
  for (std::size_t i = 0; i < todo.size(); ++i) {
    if (todo[i] != '\n') continue;
    const std::string linea = todo.substr(inicio, i - inicio);
    // A mixed write would show as a line with both letters or the wrong length.
    EXPECT_TRUE(linea == std::string(1000, 'a') || linea == std::string(1000, 'b'));
    ++lineas;
    inicio = i + 1;
  }
  EXPECT_EQ(lineas, 40u);
}
