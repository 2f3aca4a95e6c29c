#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/file/file.hpp"
#include "sorvek/app_mirvane/app.hpp"
#include "sorvek/app_mirvane/guardar_p.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tests/ayuda.hpp"
#include "sorvek/store/guion.hpp"
#include "sorvek/store/store.hpp"

namespace sorvek::app_mirvane::modelo {
namespace {

namespace fs = std::filesystem;

using ::sorvek::app_mirvane::prueba::contenido;
using ::sorvek::app_mirvane::prueba::leer;

void poner(const fs::path& p, const std::string& t) { std::ofstream(p, std::ios::binary) << t; }

using ::sorvek::app_mirvane::prueba::teclear;

class Guardar : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "sorvek-guardar-XXXXXX").string();
    ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
    dir = plantilla;
  }
  void TearDown() override {
    std::error_code e;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, e);
    fs::remove_all(dir, e);
  }
  // Every entry of the directory, so a left-over temporary file shows.
  std::vector<std::string> entradas() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  fs::path dir;
};

const char* kDoc = "unidad saco = 50 kg\nunidad nada = 3 m\n\na = 2 saco\nb = a * 3\n";

TEST_F(Guardar, SinArchivo) {
  Modelo m = Modelo::nuevo(leer(kDoc), std::nullopt);
  m.guardar();
  EXPECT_EQ(m.mensaje, "sin archivo: abrí con `sorvek-app <archivo>`");
}

TEST_F(Guardar, EscribeYNombra) {
  const fs::path p = dir / "c.sorvek";
  Modelo m = Modelo::nuevo(leer(kDoc), p);
  m.guardar();
  auto esperado = leer(kDoc);
  esperado.podar_unidades();
  EXPECT_EQ(contenido(p), store::guion::escribir(esperado));
  EXPECT_EQ(contenido(p).find("nada"), std::string::npos);
  const auto nombre = store::nombre_de(esperado);
  ASSERT_TRUE(nombre);
  EXPECT_EQ(m.mensaje, "guardado · " + store::hex(*nombre).substr(0, 12));
  const auto primero = m.mensaje;
  m.guardar();
  EXPECT_EQ(m.mensaje, primero);
  EXPECT_EQ(entradas(), std::vector<std::string>{"c.sorvek"});
  teclear(m, "b = a * 4");
  m.guardar();
  EXPECT_NE(m.mensaje, primero);
}

// Both open levels' edits are in the file; the canvas stays inside and the
// open document keeps its unused unit.
TEST_F(Guardar, DosNivelesAbiertos) {
  const fs::path p = dir / "c.sorvek";
  Modelo m = Modelo::nuevo(leer("unidad nada = 3 m\n"
                                "k = 7\n"
                                "m = subgrafo\n"
                                "  n = subgrafo\n"
                                "    o = k * 2\n"
                                "  fin\n"
                                "fin\n"),
                           p);
  m.entrar(1);
  teclear(m, "k = 8");  // feeds n's pin k
  ASSERT_TRUE(m.por_nombre("n"));
  m.entrar(*m.por_nombre("n"));
  teclear(m, "o = k * 5");
  m.guardar();
  ASSERT_TRUE(m.mensaje);
  EXPECT_EQ(m.mensaje->rfind("guardado · ", 0), 0u) << *m.mensaje;
  const std::string t = contenido(p);
  EXPECT_NE(t.find("o = k * 5"), std::string::npos) << t;
  EXPECT_NE(t.find("  k = 8"), std::string::npos) << t;
  EXPECT_EQ(t.find("nada"), std::string::npos) << t;
  EXPECT_EQ(m.escalones.size(), 2u);
  EXPECT_EQ(m.escalones[0].doc.unidades.size(), 1u);
  EXPECT_TRUE(store::guion::parsear(t));
}

// A document the reader refuses is saved, and the user is told that the file
// will not open.
TEST_F(Guardar, AvisaLoQueNoSePodraAbrir) {
  const fs::path p = dir / "c.sorvek";
  // The canvas refuses the edits that make such a document (a subgraph with
  // two heads here); one built by other means is still written, and said so.
  core::doc::DocSorvek dentro = leer("r = 1\nq = 2\n");
  core::doc::DocSorvek d;
  ASSERT_TRUE(d.nombrar(d.agregar(core::doc::cuerpo::Subgrafo{core::doc::CajaDoc(dentro)}), "s"));
  Modelo m = Modelo::nuevo(std::move(d), p);
  m.guardar();
  ASSERT_TRUE(m.mensaje);
  EXPECT_EQ(m.mensaje->rfind("guardado · ", 0), 0u) << *m.mensaje;
  const auto releido = store::guion::parsear(contenido(p));
  ASSERT_FALSE(releido);
  EXPECT_NE(m.mensaje->find(" · no se podrá volver a abrir: " + releido.error().texto()),
            std::string::npos)
      << *m.mensaje;
}

// A cable drawn by hand from a node of another name is written all the same
// (the script has no room for it), and the user hears that reopening loses
// it; inside a subgraph too. Cables that follow the names say nothing.
TEST_F(Guardar, AvisaLosCablesQueNoSiguenLosNombres) {
  const fs::path p = dir / "c.sorvek";
  Modelo m = Modelo::nuevo(leer("a = 2\nb = 3\nc = a + b\ns = subgrafo\n  x = 1\n  y = 2\n  "
                                "z = x * y\n  w = z + x\nfin\n"),
                           p);
  m.aplicar(msg::Conectar{1, 2, 0});  // b into c's pin a
  ASSERT_EQ(m.mensaje, std::nullopt);
  m.guardar();
  ASSERT_TRUE(m.mensaje);
  EXPECT_EQ(m.mensaje->rfind("guardado · ", 0), 0u) << *m.mensaje;
  EXPECT_NE(m.mensaje->find(" · al volver a abrir se pierde el cable b → c.a"), std::string::npos)
      << *m.mensaje;
  // What reopening gives: c fed by a again.
  const auto releido = store::guion::parsear(contenido(p));
  ASSERT_TRUE(releido);
  EXPECT_NE(
      std::find(releido->aristas.begin(), releido->aristas.end(), core::doc::Arista{0, 2, "a"}),
      releido->aristas.end());

  m.entrar(3);
  m.aplicar(msg::Conectar{1, 2, 0});  // y into z's pin x; x still feeds w
  ASSERT_EQ(m.mensaje, std::nullopt);
  m.guardar();
  ASSERT_TRUE(m.mensaje);
  EXPECT_NE(m.mensaje->find(" · al volver a abrir se pierden 2 cables, como b → c.a"),
            std::string::npos)
      << *m.mensaje;

  // Cabled back by name, nothing is lost.
  m.aplicar(msg::Conectar{0, 2, 0});
  m.volver();
  m.aplicar(msg::Conectar{0, 2, 0});
  m.guardar();
  ASSERT_TRUE(m.mensaje);
  EXPECT_EQ(m.mensaje->find(" · al volver"), std::string::npos) << *m.mensaje;
}

TEST_F(Guardar, ConservaModoYEnlace) {
  const fs::path real = dir / "real.sorvek";
  const fs::path enlace = dir / "enlace.sorvek";
  poner(real, "viejo = 1\n");
  ::chmod(real.c_str(), 0640);
  fs::create_symlink("real.sorvek", enlace);
  Modelo m = Modelo::nuevo(leer(kDoc), enlace);
  m.guardar();
  ASSERT_TRUE(m.mensaje);
  EXPECT_EQ(m.mensaje->rfind("guardado · ", 0), 0u) << *m.mensaje;
  EXPECT_TRUE(fs::is_symlink(enlace));
  EXPECT_NE(contenido(real).find("b = a * 3"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entradas(), (std::vector<std::string>{"enlace.sorvek", "real.sorvek"}));
}

ssize_t disco_lleno(int, const void*, std::size_t n) {
  // Takes a little, then the disk is full.
  if (n > 4) return 4;
  errno = ENOSPC;
  return -1;
}
int sync_falla(int) {
  errno = EIO;
  return -1;
}

// A full disk or a failing sync: the old file is whole, nothing is left
// beside it, and the status line says why.
TEST_F(Guardar, FallaDeEscrituraDejaElViejo) {
  const fs::path p = dir / "c.sorvek";
  poner(p, "viejo = 1\n");
  struct Caso {
    platform::file::SystemCalls s;
    int codigo;
  };
  const Caso casos[] = {{{disco_lleno, ::fsync}, ENOSPC}, {{::write, sync_falla}, EIO}};
  for (const auto& c : casos) {
    Modelo m = Modelo::nuevo(leer(kDoc), p);
    m.mensaje = "antes";
    const auto doc = m.doc;
    detail::guardar_con(m, c.s);
    EXPECT_EQ(m.mensaje, "no se pudo guardar: " + detail::ErrorGuardar{c.codigo}.texto());
    EXPECT_EQ(contenido(p), "viejo = 1\n");
    EXPECT_EQ(entradas(), std::vector<std::string>{"c.sorvek"});
    EXPECT_EQ(m.doc, doc);
  }
}

TEST_F(Guardar, RutasQueNoSirven) {
  fs::create_directory(dir / "carpeta");
  fs::create_symlink("no-hay", dir / "colgado");
  ::mkfifo((dir / "fifo").c_str(), 0600);
  struct Caso {
    const char* nombre;
    std::string mensaje;
  };
  const Caso casos[] = {
      {"carpeta", "no se pudo guardar: " + detail::ErrorGuardar{EISDIR}.texto()},
      {"colgado", "no se pudo guardar: " + detail::ErrorGuardar{ENOENT}.texto()},
      {"fifo", "no se pudo guardar: no es un archivo común"},
      {"falta/x.sorvek", "no se pudo guardar: " + detail::ErrorGuardar{ENOENT}.texto()},
  };
  for (const auto& c : casos) {
    Modelo m = Modelo::nuevo(leer(kDoc), dir / c.nombre);
    m.guardar();
    EXPECT_EQ(m.mensaje, c.mensaje) << c.nombre;
  }
  EXPECT_EQ(entradas(), (std::vector<std::string>{"carpeta", "colgado", "fifo"}));
  EXPECT_TRUE(fs::is_empty(dir / "carpeta"));
}

const char* kSinLeer =
    "el archivo del disco no se pudo leer y guardar lo perdería: Ctrl+S otra vez lo reemplaza y "
    "lo conserva al lado";

// A read-only file, or one in a read-only directory, is not replaced. Root
// may write anything, so the save then runs in a child as another user.
TEST_F(Guardar, SoloLectura) {
  const fs::path p = dir / "c.sorvek";
  poner(p, "viejo = 1\n");
  fs::create_directory(dir / "ro");
  const fs::path q = dir / "ro" / "c.sorvek";
  poner(q, "viejo = 2\n");
  ::chmod(p.c_str(), 0444);
  ::chmod(q.c_str(), 0666);
  ::chmod((dir / "ro").c_str(), 0555);
  ::chmod(dir.c_str(), 0777);

  auto intentar = [&](const fs::path& ruta) {
    Modelo m = Modelo::nuevo(leer(kDoc), ruta);
    m.guardar();
    return m.mensaje.value_or("");
  };
  const std::string negado = "no se pudo guardar: " + detail::ErrorGuardar{EACCES}.texto();
  if (::geteuid() != 0) {
    EXPECT_EQ(intentar(p), negado);
    EXPECT_EQ(intentar(q), negado);
  } else {
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      ::_exit(intentar(p) == negado && intentar(q) == negado ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(hijo, &st, 0), hijo);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
  EXPECT_EQ(contenido(p), "viejo = 1\n");
  EXPECT_EQ(contenido(q), "viejo = 2\n");
  EXPECT_EQ(entradas(), (std::vector<std::string>{"c.sorvek", "ro"}));
}

// A file that failed to load is kept beside the save that replaces it (the
// second one asked for), never over an earlier copy, and only once.
TEST_F(Guardar, ConservaElOriginalIlegible) {
  const fs::path p = dir / "c.sorvek";
  poner(p, "esto no = = se lee\xff\n");
  poner(dir / "c.sorvek.orig", "otra copia\n");
  Modelo m = Modelo::nuevo({}, p);
  m.archivo_ilegible = true;
  teclear(m, "x = 1");
  m.guardar();
  EXPECT_EQ(m.mensaje, kSinLeer);
  m.guardar();
  ASSERT_TRUE(m.mensaje);
  EXPECT_EQ(m.mensaje->rfind("guardado · ", 0), 0u) << *m.mensaje;
  EXPECT_NE(m.mensaje->find(" · el original quedó en c.sorvek.orig.1"), std::string::npos)
      << *m.mensaje;
  EXPECT_EQ(contenido(dir / "c.sorvek.orig.1"), "esto no = = se lee\xff\n");
  EXPECT_EQ(contenido(dir / "c.sorvek.orig"), "otra copia\n");
  EXPECT_EQ(contenido(p), "x = 1\n");
  EXPECT_FALSE(m.archivo_ilegible);
  m.guardar();
  EXPECT_EQ(m.mensaje->find("original"), std::string::npos);
  EXPECT_EQ(entradas(), (std::vector<std::string>{"c.sorvek", "c.sorvek.orig", "c.sorvek.orig.1"}));

  // When the copy cannot be kept, nothing is written.
  const fs::path r = dir / "d.sorvek";
  poner(r, "ilegible\n");
  Modelo n = Modelo::nuevo({}, r);
  n.archivo_ilegible = true;
  teclear(n, "x = 1");
  detail::guardar_con(n, {disco_lleno, ::fsync});
  EXPECT_EQ(n.mensaje, kSinLeer);
  detail::guardar_con(n, {disco_lleno, ::fsync});
  EXPECT_EQ(contenido(r), "ilegible\n");
  EXPECT_EQ(n.mensaje->rfind("no se pudo guardar: ", 0), 0u) << *n.mensaje;
  EXPECT_EQ(contenido(dir / "d.sorvek.orig"), "ilegible\n");
}

// The model as start-up makes it from the file, so that it knows what the
// file held.
Modelo abrir(const fs::path& p) {
  Modelo m = app::arrancar({"sorvek-app", p.string()}, nullptr);
  EXPECT_EQ(m.mensaje.value_or(""),
            m.en_disco && m.en_disco->existe ? "" : "archivo nuevo: se crea al guardar");
  return m;
}

// "guardado · " and the name, with or without more.
bool guardado(const Modelo& m) { return m.mensaje && m.mensaje->rfind("guardado · ", 0) == 0; }

const char* kCambio =
    "el archivo cambió en el disco desde que lo abriste: Ctrl+S otra vez lo reemplaza";

// Two windows on one file, and changes made by other programs: the first
// save after a change writes nothing and says so, the second replaces the
// file and keeps what was there beside it.
TEST_F(Guardar, NoPisaLoQueOtroEscribio) {
  ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
  const fs::path p = dir / "c.sorvek";
  poner(p, "base = 1\n");
  Modelo a = abrir(p);
  Modelo b = abrir(p);

  teclear(a, "trabajoA = 2");
  a.guardar();
  ASSERT_TRUE(guardado(a)) << a.mensaje.value_or("");
  const std::string de_a = contenido(p);
  ASSERT_NE(de_a.find("trabajoA"), std::string::npos);

  teclear(b, "trabajoB = 3");
  b.guardar();
  EXPECT_EQ(b.mensaje, kCambio);
  EXPECT_EQ(contenido(p), de_a);
  b.guardar();
  ASSERT_TRUE(guardado(b)) << b.mensaje.value_or("");
  EXPECT_NE(b.mensaje->find(" · lo que había en el disco quedó en c.antes.sorvek"),
            std::string::npos)
      << *b.mensaje;
  EXPECT_NE(contenido(p).find("trabajoB"), std::string::npos);
  EXPECT_EQ(contenido(dir / "c.antes.sorvek"), de_a);
  // Its own file now: the next save asks nothing.
  b.guardar();
  EXPECT_TRUE(guardado(b)) << b.mensaje.value_or("");
  EXPECT_EQ(b.mensaje->find("antes"), std::string::npos) << *b.mensaje;

  // A's next save would drop trabajoB.
  const std::string de_b = contenido(p);
  teclear(a, "otro = 4");
  a.guardar();
  EXPECT_EQ(a.mensaje, kCambio);
  EXPECT_EQ(contenido(p), de_b);

  // Another program appends a line; a second change before the second save
  // asks again; the copy never replaces an earlier one.
  std::ofstream(p, std::ios::app) << "afuera = 5\n";
  b.guardar();
  EXPECT_EQ(b.mensaje, kCambio);
  std::ofstream(p, std::ios::app) << "afuera2 = 6\n";
  b.guardar();
  EXPECT_EQ(b.mensaje, kCambio);
  const std::string de_afuera = contenido(p);
  b.guardar();
  ASSERT_TRUE(guardado(b)) << b.mensaje.value_or("");
  EXPECT_NE(b.mensaje->find(" · lo que había en el disco quedó en c.antes.1.sorvek"),
            std::string::npos)
      << *b.mensaje;
  EXPECT_EQ(contenido(dir / "c.antes.1.sorvek"), de_afuera);
  EXPECT_EQ(contenido(dir / "c.antes.sorvek"), de_a);

  // Touched but not changed, or removed: nothing on disk is lost.
  const std::string propio = contenido(p);
  fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
  b.guardar();
  EXPECT_TRUE(guardado(b)) << b.mensaje.value_or("");
  fs::remove(p);
  b.guardar();
  EXPECT_TRUE(guardado(b)) << b.mensaje.value_or("");
  EXPECT_EQ(contenido(p), propio);
}

// A file that did not exist when the window opened, created meanwhile by
// another window, is not replaced unasked either.
TEST_F(Guardar, UnArchivoNuevoQueOtroCreo) {
  ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
  const fs::path p = dir / "nuevo.sorvek";
  Modelo a = abrir(p);
  Modelo b = abrir(p);
  EXPECT_EQ(b.mensaje, "archivo nuevo: se crea al guardar");
  teclear(a, "x = 1");
  a.guardar();
  ASSERT_TRUE(guardado(a)) << a.mensaje.value_or("");
  teclear(b, "y = 2");
  b.guardar();
  EXPECT_EQ(b.mensaje, kCambio);
  EXPECT_EQ(contenido(p), "x = 1\n");
}

// What the writer drops of the text the user wrote (comments, units no node
// uses, the earlier of two definitions of a unit) is kept beside the first
// save that drops it, and named; a file the writer wrote itself is not.
TEST_F(Guardar, ConservaLoQueElEscritorQuita) {
  ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
  struct Caso {
    const char* texto;
    const char* dicho;  // empty: nothing dropped
  };
  const Caso casos[] = {
      {"a = 2\nb = a * 3\n", ""},
      {"# mis cuentas\na = 2 # dos\nb = a * 3\n", "se quitaron 2 comentarios"},
      {"unidad saco = 50 kg\nunidad nada = 3 m\n\na = 2 saco\n", "se quitó 1 unidad sin uso"},
      {"unidad saco = 40 kg\nunidad saco = 50 kg\na = 2 saco\n", "se quitó 1 definición repetida"},
      {"# uno\n# dos\n# tres\nunidad nada = 1 m\na = 1\n",
       "se quitaron 3 comentarios y 1 unidad sin uso"},
      {"#\nunidad n = 1 m\nunidad n = 2 m\nunidad saco = 1 kg\nunidad saco = 2 kg\n"
       "x = 2 saco\ns = subgrafo\n  # adentro\n  y = 1\nfin\n",
       "se quitaron 2 comentarios, 1 unidad sin uso y 2 definiciones repetidas"},
  };
  int k = 0;
  for (const auto& c : casos) {
    const fs::path p = dir / ("d" + std::to_string(k++) + ".sorvek");
    poner(p, c.texto);
    Modelo m = abrir(p);
    m.guardar();
    ASSERT_TRUE(guardado(m)) << m.mensaje.value_or("");
    const std::string orig = p.filename().string() + ".orig";
    if (*c.dicho == 0) {
      EXPECT_EQ(m.mensaje->find(" · ", 12), std::string::npos)
          << *m.mensaje;  // after "guardado · "
      EXPECT_FALSE(fs::exists(dir / orig)) << c.texto;
      continue;
    }
    EXPECT_NE(m.mensaje->find(std::string(" · ") + c.dicho + " · el original quedó en " + orig),
              std::string::npos)
        << *m.mensaje;
    EXPECT_EQ(contenido(dir / orig), c.texto);
    EXPECT_TRUE(store::guion::parsear(contenido(p))) << contenido(p);
    // Only the first save: the file now holds what the writer writes.
    m.guardar();
    ASSERT_TRUE(guardado(m)) << m.mensaje.value_or("");
    EXPECT_EQ(m.mensaje->find(" · ", 12), std::string::npos) << *m.mensaje;  // after "guardado · "
    EXPECT_FALSE(fs::exists(dir / (orig + ".1")));
  }
}

// A save that a kill -9 cuts short leaves its temporary file; the document
// is always whole, and the next save removes the files whose process is
// gone, and nothing else.
int g_aviso = -1;  // the child tells through this pipe that its file is there
int sync_y_esperar(int) {
  const char c = 1;
  (void)!::write(g_aviso, &c, 1);
  for (;;) ::pause();
}

TEST_F(Guardar, QuitaLosTemporalesDeGuardadosMuertos) {
  const fs::path p = dir / "d.sorvek";
  poner(p, "viejo = 1\n");
  std::string grande;
  for (int i = 0; grande.size() < (1u << 20); ++i) grande += "n" + std::to_string(i) + " = 1\n";
  const std::string prefijo = ".d.sorvek.guardando.";
  const auto temporales = [&] {
    std::vector<std::string> t;
    for (const auto& e : entradas())
      if (e.rfind(prefijo, 0) == 0) t.push_back(e);
    return t;
  };
  // Killed while its file is half written, every time.
  for (int i = 0; i < 4; ++i) {
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      g_aviso = tubo[1];
      (void)detail::reemplazar(p, grande, {::write, sync_y_esperar});
      ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(tubo[0], &c, 1), 1);
    ::close(tubo[0]);
    ::close(tubo[1]);
    ASSERT_EQ(::kill(hijo, SIGKILL), 0);
    ASSERT_EQ(::waitpid(hijo, nullptr, 0), hijo);
    EXPECT_EQ(contenido(p), "viejo = 1\n");
  }
  // Killed at any moment of saves in a loop.
  std::mt19937 azar(44);
  for (int i = 0; i < 40; ++i) {
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      for (;;) (void)detail::reemplazar(p, grande);
    }
    ::usleep(static_cast<useconds_t>(azar() % 20000));
    ASSERT_EQ(::kill(hijo, SIGKILL), 0);
    ASSERT_EQ(::waitpid(hijo, nullptr, 0), hijo);
    const std::string ahora = contenido(p);
    EXPECT_TRUE(ahora == "viejo = 1\n" || ahora == grande) << ahora.size();
  }
  const std::size_t muertos = temporales().size();
  EXPECT_GE(muertos, 4u);

  // What must stay: another document's, a live process's, names that only
  // look alike, and a directory.
  const pid_t vivo = ::fork();
  ASSERT_GE(vivo, 0);
  if (vivo == 0) {
    for (;;) ::pause();
  }
  const std::vector<std::string> quedan = {
      ".d.sorvek.guardando." + std::to_string(vivo) + ".0",
      ".e.sorvek.guardando.999999999.0",
      ".d.sorvek.guardando.x1.0",
      ".d.sorvek.guardando.999999999.0.bak",
      ".d.sorvek.guardando.999999999",
      "d.sorvek.guardando.999999999.0",
  };
  for (const auto& n : quedan) poner(dir / n, "x");
  fs::create_directory(dir / ".d.sorvek.guardando.999999998.0");

  Modelo m = Modelo::nuevo(leer("nuevo = 2\n"), p);
  m.guardar();
  EXPECT_TRUE(guardado(m)) << m.mensaje.value_or("");
  EXPECT_EQ(contenido(p), "nuevo = 2\n");
  std::vector<std::string> esperado = quedan;
  esperado.push_back(".d.sorvek.guardando.999999998.0");
  esperado.push_back("d.sorvek");
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(entradas(), esperado);
  ::kill(vivo, SIGKILL);
  ::waitpid(vivo, nullptr, 0);
}

// A link put at the document's path after the window read it (a new
// document, or one deleted meanwhile), by another user in a shared folder
// such as /tmp, is never written through; one that was there keeps being
// followed only while it leads to the same file.
TEST_F(Guardar, UnEnlacePlantadoNoSeSigue) {
  ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  const fs::path victima = dir / "victima";
  poner(victima, "de la víctima\n");
  const auto plantar = [&](const fs::path& en, const fs::path& a) {
    return prueba::en_otro_proceso([&] { return ::symlink(a.c_str(), en.c_str()) == 0; });
  };
  const auto plantado = [](const std::string& nombre) {
    return "no se pudo guardar: " + nombre +
           " es ahora un enlace simbólico y no lo era al abrirlo: no se escribe a través de él";
  };

  // A new document.
  const fs::path nuevo = dir / "nuevo.sorvek";
  Modelo a = abrir(nuevo);
  teclear(a, "x = 1");
  ASSERT_TRUE(plantar(nuevo, victima));
  for (int vez = 0; vez < 2; ++vez) {
    a.guardar();
    EXPECT_EQ(a.mensaje, plantado("nuevo.sorvek")) << vez;
  }

  // One deleted while open.
  const fs::path borrado = dir / "borrado.sorvek";
  poner(borrado, "y = 2\n");
  Modelo b = abrir(borrado);
  fs::remove(borrado);
  ASSERT_TRUE(plantar(borrado, victima));
  b.guardar();
  EXPECT_EQ(b.mensaje, plantado("borrado.sorvek"));
  EXPECT_EQ(contenido(victima), "de la víctima\n");

  // A link of the user's own, turned to another file.
  poner(dir / "real.sorvek", "z = 3\n");
  const fs::path enlace = dir / "enlace.sorvek";
  fs::create_symlink("real.sorvek", enlace);
  Modelo c = abrir(enlace);
  teclear(c, "w = 4");
  c.guardar();
  ASSERT_TRUE(guardado(c)) << c.mensaje.value_or("");
  fs::remove(enlace);
  fs::create_symlink(victima, enlace);
  c.guardar();
  EXPECT_EQ(c.mensaje,
            "no se pudo guardar: el enlace enlace.sorvek lleva ahora a otro archivo "
            "que al abrirlo: no se escribe a través de él");
  EXPECT_EQ(contenido(victima), "de la víctima\n");
  EXPECT_NE(contenido(dir / "real.sorvek").find("w = 4"), std::string::npos);
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
}

// Names of up to 255 bytes and paths of up to 4,080 save, keep what the
// writer drops beside them, and leave nothing else behind.
TEST_F(Guardar, NombresYRutasLargos) {
  ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
  for (const std::size_t largo : {240u, 255u}) {
    const fs::path p = dir / (std::string(largo - 7, 'n') + ".sorvek");
    poner(p, "# un comentario\na = 1\n");
    Modelo m = abrir(p);
    teclear(m, "b = a + 1");
    m.guardar();
    ASSERT_TRUE(guardado(m)) << largo << ": " << m.mensaje.value_or("");
    EXPECT_NE(contenido(p).find("b = a + 1"), std::string::npos);
    const auto orig = platform::file::name_beside(p.filename().native(), "", ".orig");
    EXPECT_LE(orig.size(), 255u);
    EXPECT_EQ(contenido(dir / orig), "# un comentario\na = 1\n");
    EXPECT_NE(m.mensaje->find("el original quedó en " + orig), std::string::npos) << *m.mensaje;
    teclear(m, "c = 3");
    m.guardar();
    EXPECT_TRUE(guardado(m)) << m.mensaje.value_or("");
    EXPECT_EQ(entradas().size(), 2u);
    fs::remove(p);
    fs::remove(dir / orig);
  }
  const fs::path p = prueba::ruta_larga(dir, 4080);
  ASSERT_EQ(p.native().size(), 4080u);
  poner(p, "a = 1\n");
  Modelo m = abrir(p);
  teclear(m, "b = a + 1");
  m.guardar();
  ASSERT_TRUE(guardado(m)) << m.mensaje.value_or("");
  EXPECT_EQ(contenido(p), "a = 1\nb = a + 1\n");
}

// When every name a kept file could take is taken, the message names one.
TEST_F(Guardar, LoQueEstaEnElCaminoSeNombra) {
  ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
  const fs::path p = dir / "c.sorvek";
  poner(p, "# comentario\na = 1\n");
  poner(dir / "c.sorvek.orig", "x");
  for (int k = 1; k < 100; ++k) poner(dir / ("c.sorvek.orig." + std::to_string(k)), "x");
  Modelo m = abrir(p);
  m.guardar();
  EXPECT_EQ(m.mensaje, "no se pudo guardar: " + platform::file::error_text(EEXIST) + ": " +
                           (dir / "c.sorvek.orig.99").string());
  EXPECT_EQ(contenido(p), "# comentario\na = 1\n");
}

// A document refused at open, whatever refused it (a line that does not
// read, blocks nested past the limit, a file past the size read), opens an
// empty canvas: the first save writes nothing and says that the file on disk
// was not read and would be lost; a second one replaces it, keeping it
// beside. A change of the file in between asks again.
TEST_F(Guardar, UnDocumentoRechazadoNoSePisaSinPedirloDosVeces) {
  ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
  std::string anidado;
  for (int k = 0; k < 70; ++k)
    anidado += std::string(static_cast<std::size_t>(k), ' ') + "s = subgrafo\n";
  anidado += std::string(70, ' ') + "y = x\n";
  for (int k = 69; k >= 0; --k) anidado += std::string(static_cast<std::size_t>(k), ' ') + "fin\n";
  const struct {
    const char* nombre;
    std::string texto;  // empty: a sparse file past the size read
  } casos[] = {{"roto", "= 1\n"}, {"anidado", anidado}, {"grande", ""}};
  for (const auto& c : casos) {
    const fs::path p = dir / (std::string(c.nombre) + ".sorvek");
    if (c.texto.empty()) {
      poner(p, "");
      fs::resize_file(p, platform::file::kLimit + 1);
    } else {
      poner(p, c.texto);
    }
    const auto tamano = fs::file_size(p);
    Modelo m = app::arrancar({"sorvek-app", p.string()}, nullptr);
    ASSERT_TRUE(m.archivo_ilegible) << c.nombre << ": " << m.mensaje.value_or("");
    teclear(m, "x = 1");
    m.guardar();
    EXPECT_EQ(m.mensaje, kSinLeer) << c.nombre;
    EXPECT_EQ(fs::file_size(p), tamano) << c.nombre;
    if (!c.texto.empty()) {
      EXPECT_EQ(contenido(p), c.texto) << c.nombre;
    }
    if (c.nombre == std::string("roto")) {
      // Changed meanwhile: asked again, still nothing written.
      poner(p, "= 2\n");
      m.guardar();
      EXPECT_EQ(m.mensaje, kSinLeer);
      EXPECT_EQ(contenido(p), "= 2\n");
    }
    const std::string antes = c.texto.empty() ? std::string() : contenido(p);
    const auto tamano_antes = fs::file_size(p);
    m.guardar();
    ASSERT_TRUE(guardado(m)) << c.nombre << ": " << m.mensaje.value_or("");
    const fs::path orig = dir / (std::string(c.nombre) + ".sorvek.orig");
    EXPECT_NE(m.mensaje->find(" · el original quedó en " + orig.filename().string()),
              std::string::npos)
        << *m.mensaje;
    EXPECT_EQ(contenido(p), "x = 1\n");
    EXPECT_EQ(fs::file_size(orig), tamano_antes) << c.nombre;
    if (!antes.empty()) {
      EXPECT_EQ(contenido(orig), antes);
    }
    // Its own file now: the next save asks nothing.
    teclear(m, "y = 2");
    m.guardar();
    EXPECT_TRUE(guardado(m)) << m.mensaje.value_or("");
    fs::remove(orig);
    fs::remove(p);
  }
  // A refused file removed since holds nothing to lose.
  const fs::path p = dir / "ido.sorvek";
  poner(p, "= 1\n");
  Modelo m = app::arrancar({"sorvek-app", p.string()}, nullptr);
  fs::remove(p);
  teclear(m, "x = 1");
  m.guardar();
  EXPECT_TRUE(guardado(m)) << m.mensaje.value_or("");
}

// In a shared 0777 folder another user replaces this user's 0600 document
// with a file of their own anyone may read, holding the same text. The
// first save writes nothing and says the file changed; the second replaces
// it with a file of this user that is no wider than the document was, and
// keeps theirs beside.
TEST_F(Guardar, UnArchivoCambiadoPorOtroConElMismoTexto) {
  ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const fs::path p = dir / "clave.sorvek";
  const std::string secreto = "clave = 1234\n";
  poner(p, secreto);
  ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
  Modelo m = abrir(p);
  ASSERT_TRUE(prueba::en_otro_proceso([&] {
    const fs::path suyo = dir / "suyo";
    std::ofstream(suyo, std::ios::binary) << secreto;
    return ::chmod(suyo.c_str(), 0666) == 0 && ::rename(suyo.c_str(), p.c_str()) == 0;
  }));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  const uid_t otro = st.st_uid;
  m.guardar();
  EXPECT_EQ(m.mensaje, kCambio);
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, otro);
  m.guardar();
  ASSERT_TRUE(guardado(m)) << m.mensaje.value_or("");
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(contenido(p), secreto);
  EXPECT_EQ(contenido(dir / "clave.antes.sorvek"), secreto);
  m.guardar();
  EXPECT_TRUE(guardado(m)) << m.mensaje.value_or("");

  // This user's own program puts a wider file at the name: asked, and the
  // replaced file keeps the document's narrower bits.
  const fs::path q = dir / "propio.sorvek";
  poner(q, secreto);
  ASSERT_EQ(::chmod(q.c_str(), 0600), 0);
  Modelo n = abrir(q);
  poner(dir / "nuevo", secreto);
  ASSERT_EQ(::chmod((dir / "nuevo").c_str(), 0644), 0);
  fs::rename(dir / "nuevo", q);
  n.guardar();
  EXPECT_EQ(n.mensaje, kCambio);
  n.guardar();
  ASSERT_TRUE(guardado(n)) << n.mensaje.value_or("");
  ASSERT_EQ(::stat(q.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The same file, its bits changed by its owner since: kept as they are.
  ASSERT_EQ(::chmod(q.c_str(), 0640), 0);
  teclear(n, "otra = 5");
  n.guardar();
  ASSERT_TRUE(guardado(n)) << n.mensaje.value_or("");
  ASSERT_EQ(::stat(q.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
