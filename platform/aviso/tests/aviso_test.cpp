/*
 * Checks the notice writer through what reaches standard error and through its muted flag. The
 * cases share one path: a forked child gets a pipe or device as its standard error, writes notices
 * there, and reports its verdict as an exit status. The parent compares that status and, where a
 * pipe has a reader, the bytes left in it.
 */
#include "platform/aviso/aviso.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace aviso = platform::aviso;

namespace {

// Output stays under a pipe's capacity: the parent reads only after the child ends.
// Runs `body` in a child whose standard error is `fd`; the muted flag is
// process-wide and never cleared, so every case that may set it runs apart.
int in_child(int fd, void (*body)()) {
  // Text still buffered in stdio would otherwise be copied into the child by the fork.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, STDERR_FILENO);
    body();
    // Ends the child here, so it never returns into the test runner; a body that simply returns
    // counts as status 0.
    _exit(0);
  }
  int estado = 0;
  waitpid(pid, &estado, 0);
  // Death by signal is kept apart from the bodies' own codes: SIGPIPE, 13 on Linux, gives 113.
  return WIFEXITED(estado) ? WEXITSTATUS(estado)
                           : 100 + (WIFSIGNALED(estado) ? WTERMSIG(estado) : 0);
}

// Reads until end of file, which comes only once every write end is closed, so callers close
// theirs first.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

}  // namespace

TEST(Aviso, WritesOneLinePerNotice) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const int rc = in_child(p[1], [] {
    platform::aviso::write("mirvane-hal: sin argumentos");
    platform::aviso::write("");
    platform::aviso::write("mirvane-hal: valor «{}» y {}", "x", 7);
    _exit(platform::aviso::muted() ? 1 : 0);
  });
  close(p[1]);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(read_all(p[0]), "mirvane-hal: sin argumentos\n\nmirvane-hal: valor «x» y 7\n");
  close(p[0]);
}

TEST(Aviso, ABrokenPipeMutesForGood) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Closed before the fork, or the child would inherit a read end and its writes would succeed.
  close(p[0]);  // the reader is gone
  const int rc = in_child(p[1], [] {
    if (platform::aviso::muted()) _exit(2);
    platform::aviso::write("mirvane-hal: primero");  // fails with EPIPE, must not kill us
    if (!platform::aviso::muted()) _exit(3);
    platform::aviso::write("mirvane-hal: después {}", 1);
    _exit(platform::aviso::muted() ? 0 : 4);
  });
  close(p[1]);
  EXPECT_EQ(rc, 0);
}

TEST(Aviso, AnotherErrorDoesNotMute) {
  // Every write to this device fails with ENOSPC.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const int rc = in_child(full, [] {
    platform::aviso::write("mirvane-hal: disco lleno");
    platform::aviso::write("mirvane-hal: otra vez");
    _exit(platform::aviso::muted() ? 1 : 0);
  });
  close(full);
  EXPECT_EQ(rc, 0);
}

TEST(Aviso, ThreadsDoNotInterleave) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const int rc = in_child(p[1], [] {
    // Forty lines of 1001 bytes make 40,040, within Linux's default pipe capacity of 65,536.
    const std::string a(1000, 'a');
    const std::string b(1000, 'b');
    std::thread t1([&] {
      for (int i = 0; i < 20; ++i) platform::aviso::write("{}", a);
    });
    std::thread t2([&] {
      for (int i = 0; i < 20; ++i) platform::aviso::write("{}", b);
    });
    t1.join();
    t2.join();
  });
  close(p[1]);
  EXPECT_EQ(rc, 0);
  const std::string todo = read_all(p[0]);
  close(p[0]);
  std::size_t lineas = 0;
  std::size_t inicio = 0;
  for (std::size_t i = 0; i < todo.size(); ++i) {
    if (todo[i] != '\n') continue;
    const std::string linea = todo.substr(inicio, i - inicio);
    EXPECT_TRUE(linea == std::string(1000, 'a') || linea == std::string(1000, 'b'));
    ++lineas;
    inicio = i + 1;
  }
  // Two threads times 20 notices: a lost line fails here even if the others are whole.
  EXPECT_EQ(lineas, 40u);
}
