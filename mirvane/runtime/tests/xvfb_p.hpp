// Window-test helpers: the demo application run as a child process with its
// standard input and error, and reading the windows of the test's own X server.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace runtime_test {

struct Output {
  int codigo = -1;  // exit code, or 128 + signal
  std::string err;
  std::string out;
};

// The demo as a child: lines go to its standard input.
class Process {
 public:
  Process(const std::string& exe, const std::vector<std::string>& args,
          const std::vector<std::pair<std::string, std::optional<std::string>>>& env) {
    int in[2], err[2], out[2];
    if (pipe(in) != 0 || pipe(err) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(in[1]);
      close(err[0]);
      close(out[0]);
      for (const auto& [k, v] : env) {
        if (v)
          setenv(k.c_str(), v->c_str(), 1);
        else
          unsetenv(k.c_str());
      }
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(err[1]);
    close(out[1]);
    in_ = in[1];
    err_ = err[0];
    out_ = out[0];
    fcntl(err_, F_SETFL, O_NONBLOCK);
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Process() {
    if (pid_ > 0 && !terminado_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, err_, out_})
      if (fd >= 0) close(fd);
  }
  void linea(const std::string& s) {
    const std::string l = s + "\n";
    if (write(in_, l.data(), l.size()) < 0) return;
  }
  // Waits for the exit (killed after `limite`).
  Output wait_for(std::chrono::milliseconds limite = std::chrono::milliseconds(20000)) {
    Output s;
    const auto fin = std::chrono::steady_clock::now() + limite;
    int st = 0;
    for (;;) {
      leer(s);
      const pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) break;
      if (std::chrono::steady_clock::now() > fin) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    terminado_ = true;
    leer(s);
    s.err = err_acum_ + s.err;
    s.out = out_acum_ + s.out;
    s.codigo = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return s;
  }
  // What the child wrote to standard output so far.
  const std::string& out_so_far() {
    err_so_far();
    return out_acum_;
  }
  // What the child wrote to standard error so far.
  const std::string& err_so_far() {
    Output s;
    leer(s);
    err_acum_ += s.err;
    out_acum_ += s.out;
    return err_acum_;
  }

 private:
  void leer(Output& s) {
    char buf[4096];
    ssize_t n;
    while ((n = read(err_, buf, sizeof buf)) > 0) s.err.append(buf, static_cast<std::size_t>(n));
    while ((n = read(out_, buf, sizeof buf)) > 0) s.out.append(buf, static_cast<std::size_t>(n));
  }
  pid_t pid_ = -1;
  int in_ = -1, err_ = -1, out_ = -1;
  bool terminado_ = false;
  std::string err_acum_, out_acum_;
};

// A window not yet mapped answers reads with an error; the tests retry
// instead of letting Xlib end the process.
inline int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// A connection of the test's own to the server at `display`, for reading its
// windows, with X errors ignored as above; none when it cannot connect.
inline Display* conectar(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d != nullptr) XSetErrorHandler(ignore_x_error);
  return d;
}

// The top-level window with that title, searched depth first.
inline Window find_window(Display* d, Window w, const char* title) {
  char* nombre = nullptr;
  if (XFetchName(d, w, &nombre) && nombre != nullptr) {
    const bool es = std::strcmp(nombre, title) == 0;
    XFree(nombre);
    if (es) return w;
  }
  Window raiz, padre, *hijos = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &raiz, &padre, &hijos, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && found == 0; ++i) found = find_window(d, hijos[i], title);
  if (hijos) XFree(hijos);
  return found;
}

// A sanitised program on a loaded machine (the whole suite at once) can take
// tens of seconds to put its window up; waiting longer costs only a failure.
inline Window wait_for_window(Display* d, const char* title,
                              std::chrono::milliseconds limite = std::chrono::milliseconds(60000)) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fin) {
    if (Window w = find_window(d, DefaultRootWindow(d), title)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// The window's pixel at (x, y) as 0xRRGGBB.
inline unsigned long pixel(Display* d, Window w, int x, int y) {
  XSync(d, False);
  XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (img == nullptr) return ~0ul;
  const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFFul;
  XDestroyImage(img);
  return p;
}

inline bool sample(Display* d, Window w, int x, int y, unsigned long expected) {
  for (int i = 0; i < 500; ++i) {
    if (pixel(d, w, x, y) == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The window's content as a binary PPM.
inline bool save_ppm(Display* d, Window w, const std::string& ruta) {
  XWindowAttributes at;
  if (!XGetWindowAttributes(d, w, &at)) return false;
  XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(at.width),
                          static_cast<unsigned>(at.height), AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  FILE* f = std::fopen(ruta.c_str(), "wb");
  if (f == nullptr) {
    XDestroyImage(img);
    return false;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", at.width, at.height);
  for (int y = 0; y < at.height; ++y)
    for (int x = 0; x < at.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                    static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, f);
    }
  std::fclose(f);
  XDestroyImage(img);
  return true;
}

// What the window manager would send when the user closes the window.
inline void close_window(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", True);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

}  // namespace runtime_test
