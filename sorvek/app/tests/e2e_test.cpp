// The program end to end under an X server of its own: keys pressed as a
// person would, the evaluation report and the saved file read back, and the
// window looked at. The report file is the real one, so this runs alone
// with every other user of it (CTest resource lock).
#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) would rename gtest's own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/xvfb/xvfb.hpp"
#include "sorvek/store/guion.hpp"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

const fs::path kInforme = "/tmp/sorvek-diag-eval";

// A counter delay; a subgraph "doble" whose one pin is cabled from outside;
// a unit nobody uses.
const char* kMuestra =
    "unidad legua = 5 km\n"
    "contador = retardo(0) <- siguiente\n"
    "siguiente = contador + 1\n"
    "lado = 4\n"
    "doble = subgrafo\n"
    "  interno = lado * 2\n"
    "fin\n";

std::string leer(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The reports in the file that this program wrote: other test processes
// append their own while the file exists, so ours are told by the muestra's
// node names. Each report starts with a line feed and the header.
std::vector<std::string> informes(const std::string& marca) {
  const std::string texto = leer(kInforme);
  std::vector<std::string> todos;
  const std::string inicio = "\n── sorvek · paso ";
  for (auto at = texto.find(inicio); at != std::string::npos;) {
    const auto sig = texto.find(inicio, at + 1);
    todos.push_back(texto.substr(at, sig == std::string::npos ? std::string::npos : sig - at));
    at = sig;
  }
  std::vector<std::string> nuestros;
  for (auto& r : todos)
    if (r.find(marca) != std::string::npos) nuestros.push_back(std::move(r));
  return nuestros;
}

// Waits until there are `n` reports with `marca`; the last of them.
std::optional<std::string> esperar_informe(const std::string& marca, std::size_t n,
                                           std::chrono::seconds limite = std::chrono::seconds(60)) {
  const auto fin = Reloj::now() + limite;
  while (Reloj::now() < fin) {
    const auto r = informes(marca);
    if (r.size() >= n) return r[n - 1];
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// The line of node `nombre` in a report.
std::string linea_de(const std::string& informe, const std::string& nombre) {
  std::istringstream in(informe);
  std::string l;
  while (std::getline(in, l))
    if (l.rfind("  #", 0) == 0 && l.find(" " + nombre + " ") != std::string::npos) return l;
  return {};
}

class Programa {
 public:
  Programa(const std::vector<std::string>& args,
           const std::vector<std::pair<std::string, std::string>>& env, const fs::path& errores) {
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = ::open(errores.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Programa() {
    if (pid_ > 0 && !fin_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit code (128 + signal when killed); -1 when it did not end in time.
  int esperar(std::chrono::seconds limite) {
    const auto fin = Reloj::now() + limite;
    int st = 0;
    while (Reloj::now() < fin) {
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        fin_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool fin_ = false;
};

// The window's pixels, 0xRRGGBB row by row; none when they could not be read.
struct Imagen {
  int ancho = 0;
  int alto = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t en(int x, int y) const {
    return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(ancho) +
              static_cast<std::size_t>(x)];
  }
};
std::optional<Imagen> pixeles(const std::string& display, unsigned long ventana) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<Imagen> res;
  XWindowAttributes at;
  if (XGetWindowAttributes(d, ventana, &at)) {
    XImage* img = XGetImage(d, ventana, 0, 0, static_cast<unsigned>(at.width),
                            static_cast<unsigned>(at.height), AllPlanes, ZPixmap);
    if (img != nullptr) {
      Imagen im{at.width, at.height, {}};
      im.px.reserve(static_cast<std::size_t>(at.width) * static_cast<std::size_t>(at.height));
      for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x)
          im.px.push_back(static_cast<std::uint32_t>(XGetPixel(img, x, y) & 0xFFFFFF));
      XDestroyImage(img);
      res = std::move(im);
    }
  }
  XCloseDisplay(d);
  return res;
}

// The window's pixels, written as a PNG; false when they could not be read
// or the window shows nothing yet (every pixel black).
bool captura(const std::string& display, unsigned long ventana, const fs::path& png) {
  const auto im = pixeles(display, ventana);
  if (!im) return false;
  bool pintada = false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, im->ancho, im->alto);
  unsigned char* px = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < im->alto; ++y)
    for (int x = 0; x < im->ancho; ++x) {
      pintada = pintada || im->en(x, y) != 0;
      reinterpret_cast<std::uint32_t*>(px + y * stride)[x] = im->en(x, y);
    }
  cairo_surface_mark_dirty(s);
  const bool hecho = cairo_surface_write_to_png(s, png.c_str()) == CAIRO_STATUS_SUCCESS && pintada;
  cairo_surface_destroy(s);
  return hecho;
}

// The box around every canvas pixel above row `hasta` that is not the
// canvas background (the colour at (600, 500), where nothing is drawn):
// {x0, y0, x1, y1}.
std::optional<std::array<int, 4>> caja_dibujada(const Imagen& im, int hasta) {
  if (im.ancho <= 600 || im.alto <= 500) return std::nullopt;
  const std::uint32_t fondo = im.en(600, 500);
  std::optional<std::array<int, 4>> c;
  for (int y = 0; y < std::min(hasta, im.alto); ++y)
    for (int x = 0; x < im.ancho; ++x) {
      if (im.en(x, y) == fondo) continue;
      if (!c) c = std::array<int, 4>{x, y, x, y};
      (*c)[0] = std::min((*c)[0], x);
      (*c)[1] = std::min((*c)[1], y);
      (*c)[2] = std::max((*c)[2], x);
      (*c)[3] = std::max((*c)[3], y);
    }
  return c;
}

// What a window manager sends when the user closes the window.
bool pedir_cierre(const std::string& display, unsigned long ventana) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = ventana;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool hecho = XSendEvent(d, ventana, False, NoEventMask, &e) != 0;
  XSync(d, False);
  XCloseDisplay(d);
  return hecho;
}

class DeCabo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_) << "Xvfb no arrancó";
    char plantilla[] = "/tmp/sorvek-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(plantilla), nullptr);
    dir_ = plantilla;
    // An empty report file that only this user reads switches the reports on.
    std::error_code ec;
    fs::remove(kInforme, ec);
    std::ofstream(kInforme).close();
    fs::permissions(kInforme, fs::perms::owner_read | fs::perms::owner_write, ec);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(kInforme, ec);
    fs::remove_all(dir_, ec);
  }
  // xdotool against our server; its output, or none when it failed.
  std::optional<std::string> xdotool(const std::string& args) {
    return platform::xvfb::run_client("xdotool " + args, x_->display(), nullptr, 30000);
  }
  bool teclas(const std::string& teclas) { return xdotool("key --delay 40 " + teclas).has_value(); }
  bool escribir(const std::string& texto) {
    return xdotool("type --delay 40 '" + texto + "'").has_value();
  }

  // Starts the program on `doc` with SORVEK_OPEN=doble and a home of its
  // own, then finds its window, focuses it and puts the pointer inside it
  // (focus follows the pointer without a window manager).
  std::unique_ptr<Programa> lanzar(const fs::path& doc) {
    auto p = std::make_unique<Programa>(std::vector<std::string>{SORVEK_APP, doc.string()},
                                        std::vector<std::pair<std::string, std::string>>{
                                            {"DISPLAY", x_->display()},
                                            {"SORVEK_OPEN", "doble"},
                                            {"HOME", dir_.string()},
                                            {"XDG_CONFIG_HOME", (dir_ / "conf").string()}},
                                        errores());
    if (p->pid() <= 0) return p;
    const auto buscar = xdotool("search --sync --pid " + std::to_string(p->pid()));
    if (!buscar) return p;
    ventana_ = buscar->substr(0, buscar->find('\n'));
    if (ventana_.empty()) return p;
    if (!xdotool("mousemove --window " + ventana_ + " 1100 60") ||
        !xdotool("windowfocus --sync " + ventana_))
      ventana_.clear();
    return p;
  }
  fs::path errores() const { return dir_ / "stderr.txt"; }
  // Writes `guion` to `doc`, starts the program on it and waits for init's
  // report, which names `nodo`: the program, or null with the failure said.
  std::unique_ptr<Programa> abrir(const fs::path& doc, const std::string& guion,
                                  const std::string& nodo) {
    std::ofstream(doc, std::ios::binary) << guion;
    auto p = lanzar(doc);
    if (p->pid() <= 0) {
      ADD_FAILURE() << "the program did not start";
      return nullptr;
    }
    if (ventana_.empty()) {
      ADD_FAILURE() << "no window: " << leer(errores());
      return nullptr;
    }
    if (!esperar_informe(nodo, 1)) {
      ADD_FAILURE() << "no report of" << nodo << ": " << leer(kInforme) << leer(errores());
      return nullptr;
    }
    return p;
  }
  // Puts window `v` on top, the pointer inside it and the keyboard on it.
  bool enfocar(const std::string& v) {
    ventana_ = v;
    return xdotool("windowraise " + v) && xdotool("mousemove --window " + v + " 1100 60") &&
           xdotool("windowfocus --sync " + v);
  }
  // Waits until the file at `p` satisfies `listo`; its text then, or the
  // last text read.
  template <class Listo>
  static std::string esperar_archivo(const fs::path& p, const Listo& listo) {
    std::string t;
    for (const auto fin = Reloj::now() + std::chrono::seconds(30); Reloj::now() < fin;) {
      t = leer(p);
      if (listo(t)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return t;
  }

  // Frames may lag behind the input: looks at the window every 200 ms until
  // `medir` gives the same answer twice in a row and `listo` takes it (20 s
  // at most); the last answer.
  template <class Medir, class Listo>
  auto asentada(const Medir& medir, const Listo& listo) {
    const unsigned long w = std::stoul(ventana_);
    decltype(medir(Imagen{})) ahora, previa;
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const auto im = pixeles(x_->display(), w);
      previa = std::exchange(ahora, im ? medir(*im) : decltype(ahora){});
      if (ahora && previa == ahora && listo(*ahora)) break;
    }
    return ahora;
  }
  template <class Medir>
  auto asentada(const Medir& medir) {
    return asentada(medir, [](const auto&) { return true; });
  }

  std::optional<platform::xvfb::PrivateXvfb> x_ = platform::xvfb::PrivateXvfb::start();
  fs::path dir_;
  std::string ventana_;  // the program's window id, once found
};

TEST_F(DeCabo, ArrancaConElNodoElegidoYTerminaConCeroPorSigterm) {
  const fs::path doc = dir_ / "lienzo.sorvek";
  std::ofstream(doc, std::ios::binary) << kMuestra;
  auto p = lanzar(doc);
  ASSERT_GT(p->pid(), 0);
  ASSERT_FALSE(ventana_.empty()) << leer(errores());
  // init is done once its report is in: the muestra read, nothing missing.
  const auto inicial = esperar_informe(" contador ", 1);
  ASSERT_TRUE(inicial) << leer(kInforme) << leer(errores());
  EXPECT_NE(inicial->find("── sorvek · paso 0 · 4 nodos · "), std::string::npos) << *inicial;
  EXPECT_NE(linea_de(*inicial, "doble").find(" 8  [exacto·"), std::string::npos) << *inicial;
  // What the window shows, once its first frame is up.
  bool vista = false;
  for (int i = 0; i < 200 && !vista; ++i) {
    vista =
        captura(x_->display(), std::stoul(ventana_), fs::current_path() / "sorvek_app_inicio.png");
    if (!vista) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(vista);
  // SIGTERM becomes a quit: the program ends on its own with 0.
  ASSERT_EQ(kill(p->pid(), SIGTERM), 0);
  EXPECT_EQ(p->esperar(std::chrono::seconds(60)), 0) << leer(errores());
  // No command ran, so no second report came.
  EXPECT_EQ(informes(" contador ").size(), 1u);
}

// Opening the largest generated document (100,000 one-line nodes) blocks the
// window for a while; a SIGTERM meanwhile ends the program all the same.
// The window shows before the document is read, so the signal comes while
// it opens.
TEST_F(DeCabo, UnSigtermMientrasAbreUnDocumentoGrandeLoTermina) {
  const fs::path doc = dir_ / "grande.sorvek";
  {
    std::ofstream f(doc, std::ios::binary);
    for (int i = 0; i < 100000; ++i) f << "n" << i << " = " << i << "\n";
  }
  auto p = lanzar(doc);
  ASSERT_GT(p->pid(), 0);
  ASSERT_FALSE(ventana_.empty()) << leer(errores());
  ASSERT_EQ(kill(p->pid(), SIGTERM), 0);
  EXPECT_NE(p->esperar(std::chrono::seconds(2)), -1) << leer(errores());
}

TEST_F(DeCabo, PasosSubgrafoLineasYGuardado) {
  const fs::path doc = dir_ / "lienzo.sorvek";
  auto p = abrir(doc, kMuestra, " contador ");
  ASSERT_TRUE(p);

  // Two steps (no report), then into the selected subgraph.
  ASSERT_TRUE(teclas("space space ctrl+Return"));
  const auto adentro = esperar_informe(" interno ", 1);
  ASSERT_TRUE(adentro) << leer(kInforme) << leer(errores());
  EXPECT_NE(linea_de(*adentro, "interno").find(" 8  [exacto·"), std::string::npos) << *adentro;

  // Rewrite the inner node: a named line, the subgraph keeps its one head.
  ASSERT_TRUE(escribir("interno = lado * 3"));
  ASSERT_TRUE(teclas("Return"));
  const auto reescrito = esperar_informe(" interno ", 2);
  ASSERT_TRUE(reescrito) << leer(kInforme) << leer(errores());
  EXPECT_NE(linea_de(*reescrito, "interno").find(" 12  [exacto·"), std::string::npos) << *reescrito;

  // Back out: the outer step count and the delay's memory are kept.
  ASSERT_TRUE(teclas("Escape"));
  const auto afuera = esperar_informe(" contador ", 2);
  ASSERT_TRUE(afuera) << leer(kInforme) << leer(errores());
  EXPECT_NE(afuera->find("── sorvek · paso 2 · 4 nodos"), std::string::npos) << *afuera;
  EXPECT_NE(linea_de(*afuera, "contador").find(" 2  [exacto·"), std::string::npos) << *afuera;
  EXPECT_NE(linea_de(*afuera, "doble").find(" 12  [exacto·"), std::string::npos) << *afuera;

  // Two new lines.
  ASSERT_TRUE(escribir("masa = 70 kg"));
  ASSERT_TRUE(teclas("Return"));
  ASSERT_TRUE(esperar_informe(" contador ", 3)) << leer(kInforme) << leer(errores());
  ASSERT_TRUE(escribir("peso = masa * 9.8 m/s^2"));
  ASSERT_TRUE(teclas("Return"));
  const auto lineas = esperar_informe(" contador ", 4);
  ASSERT_TRUE(lineas) << leer(kInforme) << leer(errores());
  const std::string peso = linea_de(*lineas, "peso");
  ASSERT_FALSE(peso.empty()) << *lineas;
  EXPECT_EQ(peso.find("ERROR"), std::string::npos) << peso;
  EXPECT_NE(peso.find(" 686"), std::string::npos) << peso;

  // "y" types, Delete takes the character after the caret, not the selected
  // node, and Ctrl+Z on the empty line takes the typed node back.
  ASSERT_TRUE(escribir("yw = peso * 2"));
  ASSERT_TRUE(teclas("Home Delete Return"));
  const auto con_w = esperar_informe(" contador ", 5);
  ASSERT_TRUE(con_w) << leer(kInforme) << leer(errores());
  EXPECT_NE(con_w->find("── sorvek · paso 2 · 7 nodos"), std::string::npos) << *con_w;
  EXPECT_NE(linea_de(*con_w, "w").find(" 1372"), std::string::npos) << *con_w;
  EXPECT_FALSE(linea_de(*con_w, "peso").empty()) << *con_w;
  ASSERT_TRUE(teclas("ctrl+z"));
  const auto sin_w = esperar_informe(" contador ", 6);
  ASSERT_TRUE(sin_w) << leer(kInforme) << leer(errores());
  EXPECT_NE(sin_w->find("── sorvek · paso 2 · 6 nodos"), std::string::npos) << *sin_w;
  EXPECT_TRUE(linea_de(*sin_w, "w").empty()) << *sin_w;

  // Save, then read the file back.
  ASSERT_TRUE(teclas("ctrl+s"));
  std::optional<sorvek::core::doc::DocSorvek> guardado;
  std::string texto;
  for (const auto fin = Reloj::now() + std::chrono::seconds(30); Reloj::now() < fin;) {
    texto = leer(doc);
    if (texto != kMuestra) {
      if (auto d = sorvek::store::guion::parsear(texto)) {
        guardado = std::move(*d);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(guardado) << texto << leer(errores());
  EXPECT_NE(texto.find("interno = lado * 3"), std::string::npos) << texto;
  EXPECT_NE(texto.find("masa = 70 kg"), std::string::npos) << texto;
  EXPECT_NE(texto.find("peso = masa * 9.8 m/s^2"), std::string::npos) << texto;
  EXPECT_EQ(texto.find("legua"), std::string::npos) << texto;
  EXPECT_TRUE(guardado->unidades.empty());
  EXPECT_EQ(guardado->nodos.size(), 6u);

  // What the window shows now: the file is written inside the update, the
  // frame that shows its status comes after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(
      captura(x_->display(), std::stoul(ventana_), fs::current_path() / "sorvek_app_e2e.png"));
  ASSERT_EQ(kill(p->pid(), SIGTERM), 0);
  EXPECT_EQ(p->esperar(std::chrono::seconds(60)), 0) << leer(errores());
}

// A counter typed line by line and stepped; then the canvas dragged by its
// background, which moves everything drawn on it by the drag.
TEST_F(DeCabo, RetardoTecleadoYArrastreDelFondo) {
  const fs::path doc = dir_ / "lienzo.sorvek";
  auto p = abrir(doc, "lado = 4\n", " lado ");
  ASSERT_TRUE(p);

  ASSERT_TRUE(escribir("sig = cuenta + 1"));
  ASSERT_TRUE(teclas("Return"));
  ASSERT_TRUE(esperar_informe(" lado ", 2)) << leer(kInforme) << leer(errores());
  ASSERT_TRUE(escribir("cuenta = retardo(0) <- sig"));
  ASSERT_TRUE(teclas("Return"));
  const auto retardo = esperar_informe(" lado ", 3);
  ASSERT_TRUE(retardo) << leer(kInforme) << leer(errores());
  EXPECT_NE(linea_de(*retardo, "cuenta").find(" 0  [exacto·"), std::string::npos) << *retardo;
  // Two steps, then a line that reads the counter.
  ASSERT_TRUE(teclas("space space"));
  ASSERT_TRUE(escribir("z = cuenta * 10"));
  ASSERT_TRUE(teclas("Return"));
  const auto pasos = esperar_informe(" lado ", 4);
  ASSERT_TRUE(pasos) << leer(kInforme) << leer(errores());
  EXPECT_NE(pasos->find("── sorvek · paso 2 · 4 nodos"), std::string::npos) << *pasos;
  EXPECT_NE(linea_de(*pasos, "cuenta").find(" 2  [exacto·"), std::string::npos) << *pasos;
  EXPECT_NE(linea_de(*pasos, "z").find(" 20  [exacto·"), std::string::npos) << *pasos;

  // The drawing above the command row, before and after a drag that starts
  // on the background, below every node.
  const unsigned long w = std::stoul(ventana_);
  constexpr int kLienzo = 700;
  const auto caja = [](const Imagen& im) { return caja_dibujada(im, kLienzo); };
  // The report is written before the frame that shows z: wait for z's box
  // (the fourth, 810 to 1000) and for two looks in a row that agree.
  const auto antes = asentada(caja, [](const auto& c) { return c[2] >= 1000; });
  ASSERT_TRUE(antes);
  ASSERT_GE((*antes)[2], 1000) << "z no se dibujó";
  ASSERT_LT((*antes)[3], 400) << "los nodos bajan hasta " << (*antes)[3];
  ASSERT_TRUE(xdotool("mousemove --window " + ventana_ + " 600 500 mousedown 1"));
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(xdotool("mousemove --window " + ventana_ + " " + std::to_string(600 + 12 * i) +
                        " " + std::to_string(500 + 8 * i)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(xdotool("mouseup 1"));
  // Frames may still be catching up with the moves.
  const auto despues = asentada(caja, [&](const auto& c) { return c[2] != (*antes)[2]; });
  ASSERT_TRUE(despues);
  // Everything moved by (120, 80).
  EXPECT_NEAR((*despues)[0] - (*antes)[0], 120, 2);
  EXPECT_NEAR((*despues)[1] - (*antes)[1], 80, 2);
  EXPECT_NEAR((*despues)[2] - (*antes)[2], 120, 2);
  EXPECT_NEAR((*despues)[3] - (*antes)[3], 80, 2);
  EXPECT_TRUE(captura(x_->display(), w, fs::current_path() / "sorvek_app_arrastre.png"));
  ASSERT_EQ(kill(p->pid(), SIGTERM), 0);
  EXPECT_EQ(p->esperar(std::chrono::seconds(60)), 0) << leer(errores());
}

// Typed nodes march off to the right: the view follows the newest, whole and
// clear of the window's edge. A command longer than the row stays on its one
// line, drawn in the row's middle only.
TEST_F(DeCabo, LaVistaSigueYLaLineaLargaNoSeParte) {
  const fs::path doc = dir_ / "lienzo.sorvek";
  auto p = abrir(doc, "ancla = 1\n", " ancla ");
  ASSERT_TRUE(p);
  const char* lineas[] = {"b = ancla + 1", "c = b + 1", "d = c + 1",
                          "e = d + 1",     "f = e + 1", "g = f + 1"};
  std::size_t n = 1;
  for (const char* l : lineas) {
    ASSERT_TRUE(escribir(l));
    ASSERT_TRUE(teclas("Return"));
    ASSERT_TRUE(esperar_informe(" ancla ", ++n)) << leer(kInforme) << leer(errores());
  }
  const unsigned long w = std::stoul(ventana_);
  const auto caja = asentada([](const Imagen& im) { return caja_dibujada(im, 700); });
  ASSERT_TRUE(caja);
  // Seven boxes 250 apart do not fit in 1200: the first ones went out on
  // the left, the newest ends well inside the right edge.
  EXPECT_EQ((*caja)[0], 0);
  EXPECT_LT((*caja)[2], 1180);
  EXPECT_GT((*caja)[2], 1000);

  std::string larga = "larga = 1";
  for (int i = 2; i <= 60; ++i) larga += " + " + std::to_string(i);
  ASSERT_TRUE(escribir(larga));
  // The rows of the command field (y 748 to 776) holding text ink, over
  // the part of the field that lies clear of its rounded ends.
  const auto filas = asentada([](const Imagen& im) -> std::optional<std::array<int, 2>> {
    if (im.alto < 800 || im.ancho < 1200) return std::nullopt;
    std::optional<std::array<int, 2>> f;
    for (int y = 748; y < 777; ++y)
      for (int x = 40; x < 1160; ++x) {
        const std::uint32_t c = im.en(x, y);
        if (((c >> 16) & 0xFF) < 150 || ((c >> 8) & 0xFF) < 150 || (c & 0xFF) < 150) continue;
        if (!f) f = std::array<int, 2>{y, y};
        (*f)[0] = std::min((*f)[0], y);
        (*f)[1] = std::max((*f)[1], y);
      }
    return f;
  });
  EXPECT_TRUE(captura(x_->display(), w, fs::current_path() / "sorvek_app_linea_larga.png"));
  ASSERT_TRUE(filas);
  EXPECT_GE((*filas)[0], 755) << (*filas)[0] << ".." << (*filas)[1];
  EXPECT_LE((*filas)[1], 773) << (*filas)[0] << ".." << (*filas)[1];
  ASSERT_EQ(kill(p->pid(), SIGTERM), 0);
  EXPECT_EQ(p->esperar(std::chrono::seconds(60)), 0) << leer(errores());
}

// Two windows on one file, then a change made by another program while the
// file is open: a save never drops what another wrote without asking. The
// first Ctrl+S after such a change writes nothing; a second one replaces
// the file and keeps what was there beside it.
TEST_F(DeCabo, DosVentanasYUnCambioDeAfueraNoSePisan) {
  const fs::path doc = dir_ / "lienzo.sorvek";
  const fs::path antes = dir_ / "lienzo.antes.sorvek";
  std::ofstream(doc, std::ios::binary) << "base = 1\n";
  auto a = lanzar(doc);
  ASSERT_GT(a->pid(), 0);
  const std::string va = ventana_;
  ASSERT_FALSE(va.empty()) << leer(errores());
  ASSERT_TRUE(esperar_informe(" base ", 1)) << leer(kInforme) << leer(errores());
  auto b = lanzar(doc);
  ASSERT_GT(b->pid(), 0);
  const std::string vb = ventana_;
  ASSERT_FALSE(vb.empty()) << leer(errores());
  ASSERT_NE(va, vb);
  ASSERT_TRUE(esperar_informe(" base ", 2)) << leer(kInforme) << leer(errores());
  const auto tiene = [](const char* que) {
    return [que](const std::string& t) { return t.find(que) != std::string::npos; };
  };

  // A saves its work.
  ASSERT_TRUE(enfocar(va));
  ASSERT_TRUE(escribir("trabajoA = 2"));
  ASSERT_TRUE(teclas("Return"));
  ASSERT_TRUE(esperar_informe(" trabajoA ", 1)) << leer(kInforme) << leer(errores());
  ASSERT_TRUE(teclas("ctrl+s"));
  const std::string de_a = esperar_archivo(doc, tiene("trabajoA"));
  ASSERT_NE(de_a.find("trabajoA = 2"), std::string::npos) << de_a;

  // B's first Ctrl+S leaves A's work alone and says so.
  ASSERT_TRUE(enfocar(vb));
  ASSERT_TRUE(escribir("trabajoB = 3"));
  ASSERT_TRUE(teclas("Return"));
  ASSERT_TRUE(esperar_informe(" trabajoB ", 1)) << leer(kInforme) << leer(errores());
  ASSERT_TRUE(teclas("ctrl+s"));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_EQ(leer(doc), de_a);
  EXPECT_FALSE(fs::exists(antes));
  EXPECT_TRUE(
      captura(x_->display(), std::stoul(vb), fs::current_path() / "sorvek_app_dos_ventanas.png"));
  // The second replaces it, and A's file is kept beside.
  ASSERT_TRUE(teclas("ctrl+s"));
  const std::string de_b = esperar_archivo(doc, tiene("trabajoB"));
  ASSERT_NE(de_b.find("trabajoB = 3"), std::string::npos) << de_b;
  EXPECT_EQ(de_b.find("trabajoA"), std::string::npos) << de_b;
  EXPECT_EQ(esperar_archivo(antes, [&](const std::string& t) { return t == de_a; }), de_a);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(captura(x_->display(), std::stoul(vb),
                      fs::current_path() / "sorvek_app_dos_ventanas_reemplazo.png"));

  // Another program appends a line while A is open: A's Ctrl+S keeps both
  // B's work and that line, until asked again.
  std::ofstream(doc, std::ios::binary | std::ios::app) << "afuera = 5\n";
  const std::string de_afuera = leer(doc);
  ASSERT_TRUE(enfocar(va));
  ASSERT_TRUE(teclas("ctrl+s"));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_EQ(leer(doc), de_afuera);
  ASSERT_TRUE(teclas("ctrl+s"));
  const std::string ultimo = esperar_archivo(doc, tiene("trabajoA"));
  EXPECT_NE(ultimo.find("trabajoA = 2"), std::string::npos) << ultimo;
  EXPECT_EQ(leer(dir_ / "lienzo.antes.1.sorvek"), de_afuera);
  EXPECT_EQ(leer(antes), de_a);

  for (auto* p : {a.get(), b.get()}) {
    ASSERT_EQ(kill(p->pid(), SIGTERM), 0);
    EXPECT_EQ(p->esperar(std::chrono::seconds(60)), 0) << leer(errores());
  }
}

// A window with an unsaved line, the close the user asks for twice: the
// first keeps the window and says so, the second ends it with 0 and writes
// nothing on its own.
TEST_F(DeCabo, CerrarConCambiosSinGuardarPideOtraVez) {
  const fs::path doc = dir_ / "lienzo.sorvek";
  auto p = abrir(doc, "ancla = 1\n", " ancla ");
  ASSERT_TRUE(p);
  ASSERT_TRUE(escribir("masa = 70 kg"));
  ASSERT_TRUE(teclas("Return"));
  ASSERT_TRUE(esperar_informe(" ancla ", 2)) << leer(kInforme) << leer(errores());

  const unsigned long w = std::stoul(ventana_);
  ASSERT_TRUE(pedir_cierre(x_->display(), w));
  // Still running two seconds later.
  EXPECT_EQ(p->esperar(std::chrono::seconds(2)), -1) << leer(errores());
  // The status line's warning, for a person to look at.
  EXPECT_TRUE(captura(x_->display(), w, fs::current_path() / "sorvek_app_cierre_avisado.png"));
  ASSERT_TRUE(pedir_cierre(x_->display(), w));
  EXPECT_EQ(p->esperar(std::chrono::seconds(60)), 0) << leer(errores());
  EXPECT_EQ(leer(doc), "ancla = 1\n");
  EXPECT_FALSE(fs::exists(dir_ / "lienzo.sin-guardar.sorvek"));
}

TEST_F(DeCabo, CerrarSinCambiosTerminaEnSeguida) {
  const fs::path doc = dir_ / "lienzo.sorvek";
  auto p = abrir(doc, kMuestra, " contador ");
  ASSERT_TRUE(p);
  // Steps change no document.
  ASSERT_TRUE(teclas("space space"));
  ASSERT_TRUE(pedir_cierre(x_->display(), std::stoul(ventana_)));
  EXPECT_EQ(p->esperar(std::chrono::seconds(30)), 0) << leer(errores());
}

// A signal that ends the process with an unsaved line: the line is in the
// copy beside the document, standard error names it, and the next start
// says so.
class DeCaboSenal : public DeCabo, public ::testing::WithParamInterface<int> {};

TEST_P(DeCaboSenal, GuardaLosCambiosEnUnaCopia) {
  const fs::path doc = dir_ / "lienzo.sorvek";
  auto p = abrir(doc, "ancla = 1\n", " ancla ");
  ASSERT_TRUE(p);
  ASSERT_TRUE(escribir("masa = 70 kg"));
  ASSERT_TRUE(teclas("Return"));
  ASSERT_TRUE(esperar_informe(" ancla ", 2)) << leer(kInforme) << leer(errores());

  ASSERT_EQ(kill(p->pid(), GetParam()), 0);
  EXPECT_EQ(p->esperar(std::chrono::seconds(60)), 0) << leer(errores());
  const fs::path copia = dir_ / "lienzo.sin-guardar.sorvek";
  const std::string texto = leer(copia);
  EXPECT_NE(texto.find("masa = 70 kg"), std::string::npos) << texto << leer(errores());
  EXPECT_NE(texto.find("ancla = 1"), std::string::npos) << texto;
  EXPECT_NE(leer(errores()).find("los cambios sin guardar quedaron en " + copia.string()),
            std::string::npos)
      << leer(errores());
  EXPECT_EQ(leer(doc), "ancla = 1\n");
}

INSTANTIATE_TEST_SUITE_P(TermYHup, DeCaboSenal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& i) { return i.param == SIGTERM ? "Term" : "Hup"; });

// A second and third end signal while the copy of a document of 5,000 nodes
// is written and the window is taken down (Ctrl+C twice, a session manager
// that asks again) wait for it: the program still ends with 0, the copy
// whole and named. The signals come 30 ms apart, well within that work.
TEST_F(DeCabo, OtraSenalMientrasEscribeLaCopiaLaEspera) {
  const fs::path doc = dir_ / "grande.sorvek";
  {
    std::ofstream f(doc, std::ios::binary);
    f << "ancla = 1\n";
    for (int i = 0; i < 5000; ++i) f << "n" << i << " = " << i << " * 2 m\n";
  }
  auto p = lanzar(doc);
  ASSERT_GT(p->pid(), 0);
  ASSERT_FALSE(ventana_.empty()) << leer(errores());
  ASSERT_TRUE(esperar_informe(" ancla ", 1, std::chrono::seconds(200)))
      << leer(kInforme).size() << leer(errores());
  ASSERT_TRUE(escribir("masa = 70 kg"));
  ASSERT_TRUE(teclas("Return"));
  ASSERT_TRUE(esperar_informe(" ancla ", 2, std::chrono::seconds(200))) << leer(errores());

  for (const int senal : {SIGINT, SIGINT, SIGTERM}) {
    ASSERT_EQ(kill(p->pid(), senal), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(p->esperar(std::chrono::seconds(120)), 0) << leer(errores());
  const fs::path copia = dir_ / "grande.sin-guardar.sorvek";
  const std::string texto = leer(copia);
  EXPECT_NE(texto.find("masa = 70 kg"), std::string::npos) << texto.size() << leer(errores());
  EXPECT_NE(texto.find("n4999 = 4999 * 2 m"), std::string::npos);
  EXPECT_NE(leer(errores()).find("los cambios sin guardar quedaron en " + copia.string()),
            std::string::npos)
      << leer(errores());
}

// The X server goes away under a window with an unsaved line: the copy is
// written before the exit with 3.
TEST_F(DeCabo, SinServidorXGuardaLosCambiosEnUnaCopia) {
  const fs::path doc = dir_ / "lienzo.sorvek";
  auto p = abrir(doc, "ancla = 1\n", " ancla ");
  ASSERT_TRUE(p);
  ASSERT_TRUE(escribir("masa = 70 kg"));
  ASSERT_TRUE(teclas("Return"));
  ASSERT_TRUE(esperar_informe(" ancla ", 2)) << leer(kInforme) << leer(errores());

  x_.reset();  // ends the server and waits for it
  EXPECT_EQ(p->esperar(std::chrono::seconds(60)), 3) << leer(errores());
  const fs::path copia = dir_ / "lienzo.sin-guardar.sorvek";
  EXPECT_NE(leer(copia).find("masa = 70 kg"), std::string::npos) << leer(errores());
  const std::string err = leer(errores());
  EXPECT_NE(err.find("los cambios sin guardar quedaron en " + copia.string()), std::string::npos)
      << err;
  EXPECT_NE(err.find("se perdió la conexión con el servidor X"), std::string::npos) << err;
}

// A copy newer than the document: the window's status line names it.
TEST_F(DeCabo, AlAbrirAvisaDeLaCopiaMasNueva) {
  const fs::path doc = dir_ / "lienzo.sorvek";
  std::ofstream(doc, std::ios::binary) << kMuestra;
  const fs::path copia = dir_ / "lienzo.sin-guardar.sorvek";
  std::ofstream(copia, std::ios::binary) << kMuestra << "masa = 70 kg\n";
  fs::last_write_time(copia, fs::last_write_time(doc) + std::chrono::seconds(5));
  auto p = lanzar(doc);
  ASSERT_GT(p->pid(), 0);
  ASSERT_FALSE(ventana_.empty()) << leer(errores());
  ASSERT_TRUE(esperar_informe(" contador ", 1)) << leer(kInforme) << leer(errores());
  bool vista = false;
  for (int i = 0; i < 100 && !vista; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vista = captura(x_->display(), std::stoul(ventana_),
                    fs::current_path() / "sorvek_app_copia_mas_nueva.png");
  }
  EXPECT_TRUE(vista);
  ASSERT_TRUE(pedir_cierre(x_->display(), std::stoul(ventana_)));
  EXPECT_EQ(p->esperar(std::chrono::seconds(30)), 0) << leer(errores());
}

// A click on a node's title bar selects it, as one on its body does: an
// unnamed line typed next rewrites that node. A lone node of an opened
// script stands at (60, 60), its title bar 22 high.
TEST_F(DeCabo, UnClicEnLaBarraDelTituloEligeElNodo) {
  const fs::path doc = dir_ / "lienzo.sorvek";
  auto p = abrir(doc, "titulado = 4\n", " titulado ");
  ASSERT_TRUE(p);
  // The first frame is up once the node's box is drawn.
  ASSERT_TRUE(asentada([](const Imagen& im) { return caja_dibujada(im, 700); }));
  ASSERT_TRUE(xdotool("mousemove --window " + ventana_ + " 150 71 click 1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(xdotool("mousemove --window " + ventana_ + " 1100 600"));
  ASSERT_TRUE(escribir("7"));
  ASSERT_TRUE(teclas("Return"));
  const auto despues = esperar_informe(" titulado ", 2);
  ASSERT_TRUE(despues) << leer(kInforme) << leer(errores());
  EXPECT_NE(linea_de(*despues, "titulado").find(" 7  [exacto·"), std::string::npos) << *despues;
  EXPECT_NE(despues->find("· 1 nodos"), std::string::npos) << *despues;
  ASSERT_EQ(kill(p->pid(), SIGTERM), 0);
  EXPECT_EQ(p->esperar(std::chrono::seconds(60)), 0) << leer(errores());
}

}  // namespace
