#include "platform/file/file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform::file {
namespace {

namespace fs = std::filesystem;

class Leer : public ::testing::Test {
 protected:
  void SetUp() override {
    char plantilla[] = "/tmp/archivo-test-XXXXXX";
    ASSERT_NE(::mkdtemp(plantilla), nullptr);
    dir_ = plantilla;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path escribir(const std::string& nombre, const std::string& bytes) {
    const fs::path p = dir_ / nombre;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

TEST_F(Leer, UnArchivoComunDaSusBytesTalCual) {
  const std::string bytes("a = 1\n\0\xff\xfe fin", 14);
  auto r = read(escribir("doc.sorvek", bytes));
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(*r, bytes);
  auto vacio = read(escribir("vacio", ""));
  ASSERT_TRUE(vacio);
  EXPECT_EQ(*vacio, "");
}

TEST_F(Leer, LoQueNoSePuedeLeerDaElTextoDelSistemaOElPropio) {
  struct Case {
    fs::path path;
    ReadError error;
    std::string texto;
  };
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const Case casos[] = {
      {dir_ / "no-existe", {read_failure::System{ENOENT}}, "No such file or directory"},
      {dir_, {read_failure::System{EISDIR}}, "Is a directory"},
      // Without a writer an ordinary open would wait for one forever.
      {dir_ / "fifo", {read_failure::NotRegular{}}, "no es un archivo común"},
      {"/dev/zero", {read_failure::NotRegular{}}, "no es un archivo común"},
  };
  for (const Case& c : casos) {
    auto r = read(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.error) << c.path;
    EXPECT_EQ(r.error().texto(), c.texto) << c.path;
  }
}

TEST_F(Leer, MasAllaDelLimiteNoSeLee) {
  EXPECT_TRUE(read(escribir("justo", std::string(100, 'x')), 100));
  auto r = read(escribir("grande", std::string(101, 'x')), 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (ReadError{read_failure::TooLarge{100}}));
  EXPECT_EQ(r.error().texto(), "pesa más de 100 bytes");
  EXPECT_EQ((ReadError{read_failure::TooLarge{kLimit}}).texto(), "pesa más de 64 MiB");
  // A sparse gigabyte: refused from its size, before any byte is read.
  const fs::path g = dir_ / "giga";
  std::ofstream(g).close();
  fs::resize_file(g, std::uintmax_t{1} << 30);
  auto giga = read(g);
  ASSERT_FALSE(giga);
  EXPECT_EQ(giga.error(), (ReadError{read_failure::TooLarge{kLimit}}));
}

class Escribir : public Leer {
 protected:
  void SetUp() override {
    Leer::SetUp();
    umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(umask_);
    Leer::TearDown();
  }
  std::string contents(const fs::path& p) const {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Every entry of the directory, so a left-over temporary file shows.
  std::vector<std::string> entradas() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  static mode_t modo(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  // The first name a replace of `destino` by this process tries.
  static std::string temporal(const std::string& destino, int k = 0) {
    return "." + destino + ".guardando." + std::to_string(::getpid()) + "." + std::to_string(k);
  }
  mode_t umask_ = 0;
};

// The bits of the new file: the replaced one's exactly, the asked ones under
// the umask, or exactly when so asked.
TEST_F(Escribir, ReemplazaConElModoQueCorresponde) {
  struct Case {
    const char* nombre;
    std::optional<mode_t> before;  // none: no file there yet
    std::optional<Mode> asked;
    mode_t left;
  };
  const Case casos[] = {
      {"nuevo", std::nullopt, std::nullopt, 0644}, {"propio", 0640, std::nullopt, 0640},
      {"abierto", 0666, std::nullopt, 0666},       {"secreto", 0644, Mode{0600}, 0600},
      {"bajo-umask", 0600, Mode{0666}, 0644},      {"exacto", std::nullopt, Mode{0662, true}, 0662},
  };
  std::vector<std::string> esperado;
  for (const Case& c : casos) {
    const fs::path p = dir_ / c.nombre;
    if (c.before) {
      escribir(c.nombre, "viejo");
      ASSERT_EQ(::chmod(p.c_str(), *c.before), 0);
    }
    auto r = replace_atomically(p, std::string("nuevo\0\xff", 7), {.mode = c.asked});
    ASSERT_TRUE(r) << c.nombre << ": " << r.error().texto();
    EXPECT_EQ(contents(p), std::string("nuevo\0\xff", 7)) << c.nombre;
    EXPECT_EQ(modo(p), c.left) << c.nombre;
    esperado.push_back(c.nombre);
  }
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(entradas(), esperado);
}

// A link at the target is replaced, never written through.
TEST_F(Escribir, UnEnlaceEnElDestinoSeReemplaza) {
  const fs::path otro = escribir("otro", "intacto");
  fs::create_symlink("otro", dir_ / "enlace");
  ASSERT_TRUE(replace_atomically(dir_ / "enlace", "nuevo"));
  EXPECT_FALSE(fs::is_symlink(dir_ / "enlace"));
  EXPECT_EQ(contents(dir_ / "enlace"), "nuevo");
  EXPECT_EQ(contents(otro), "intacto");
}

// Links planted at every name an earlier version would have tried (pid and
// 0..99) are never followed nor in the way: the temporary's name cannot be
// guessed, and each save draws another.
TEST_F(Escribir, NuncaEscribeAtravesDeUnEnlacePlantado) {
  const fs::path victima = escribir("victima", "intacta");
  for (int k = 0; k < 100; ++k) fs::create_symlink("victima", dir_ / temporal("doc", k));
  ASSERT_TRUE(replace_atomically(dir_ / "doc", "nuevo"));
  ASSERT_TRUE(replace_atomically(dir_ / "doc", "otro"));
  EXPECT_EQ(contents(dir_ / "doc"), "otro");
  EXPECT_EQ(contents(victima), "intacta");
  EXPECT_FALSE(fs::is_symlink(dir_ / "doc"));
  EXPECT_EQ(entradas().size(), 102u);
}

std::vector<std::string> g_seen;  // the temporaries seen while being written
const fs::path* g_folder = nullptr;
int watch_and_sync(int fd) {
  for (const auto& e : fs::directory_iterator(*g_folder)) {
    const std::string n = e.path().filename().string();
    if (n.find(".guardando.") != std::string::npos) g_seen.push_back(n);
  }
  return ::fsync(fd);
}

TEST_F(Escribir, ElTemporalLlevaUnaParteAlAzar) {
  g_seen.clear();
  g_folder = &dir_;
  SystemCalls calls;
  calls.fsync = watch_and_sync;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(replace_atomically(dir_ / "doc", "x", {.calls = calls}));
  // Seen at the file's sync and at the directory's: once per save.
  std::sort(g_seen.begin(), g_seen.end());
  g_seen.erase(std::unique(g_seen.begin(), g_seen.end()), g_seen.end());
  ASSERT_EQ(g_seen.size(), 3u);
  const std::string prefijo = ".doc.guardando." + std::to_string(::getpid()) + ".";
  for (const auto& n : g_seen) {
    ASSERT_EQ(n.rfind(prefijo, 0), 0u) << n;
    const std::string azar = n.substr(prefijo.size());
    EXPECT_EQ(azar.size(), 12u) << n;
    EXPECT_EQ(azar.find_first_not_of("abcdefghijklmnopqrstuvwxyz234567"), std::string::npos) << n;
  }
  EXPECT_EQ(entradas(), std::vector<std::string>{"doc"});
}

// The bits kept come only from a regular file of the writer's own: a link
// another user planted at the name, or that user's file, hands out none.
TEST_F(Escribir, ElModoSoloSeTomaDeUnArchivoPropio) {
  const fs::path abierto = escribir("abierto", "de otro");
  ASSERT_EQ(::chmod(abierto.c_str(), 0666), 0);
  fs::create_symlink("abierto", dir_ / "copia");
  ASSERT_TRUE(replace_atomically(dir_ / "copia", "secreto"));
  EXPECT_EQ(modo(dir_ / "copia"), 0644u);
  EXPECT_EQ(contents(abierto), "de otro");
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const fs::path ajeno = escribir("ajeno", "de otro");
  ASSERT_EQ(::chmod(ajeno.c_str(), 0666), 0);
  ASSERT_EQ(::chown(ajeno.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(replace_atomically(ajeno, "secreto"));
  EXPECT_EQ(modo(ajeno), 0644u);
}

// The identity a read or a replace gives is the file it read or wrote, even
// when the name leads to another one a moment later.
TEST_F(Escribir, LaIdentidadEsLaDelArchivoLeidoOEscrito) {
  const fs::path p = escribir("doc", "uno");
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  const auto leido = read_with_identity(p);
  ASSERT_TRUE(leido);
  EXPECT_EQ(leido->bytes, "uno");
  EXPECT_EQ(leido->identity, (Identity{st.st_dev, st.st_ino, st.st_uid, 0640}));

  const auto escrito = replace_atomically(p, "dos", {.mode = Mode{0600, true}});
  ASSERT_TRUE(escrito);
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(*escrito, (Identity{st.st_dev, st.st_ino, ::geteuid(), 0600}));
  EXPECT_FALSE(escrito->same_file(leido->identity));
  // Moved away and another file put at the name: the identity is still the
  // written one's.
  fs::rename(p, dir_ / "lejos");
  escribir("doc", "otro");
  ASSERT_EQ(::stat((dir_ / "lejos").c_str(), &st), 0);
  EXPECT_EQ(escrito->inode, st.st_ino);
}

// What stands in the way is named.
TEST_F(Escribir, LoQueEstaEnElCaminoSeNombra) {
  escribir("ocupado", "x");
  auto r = write_new(dir_ / "ocupado", "y");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().in_the_way, dir_ / "ocupado");
  EXPECT_EQ(r.error().texto(), error_text(EEXIST) + ": " + (dir_ / "ocupado").string());

  escribir("archivo", "x");
  auto d = make_private_directories(dir_ / "archivo" / "estado");
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), (WriteError{WriteStep::create, ENOTDIR, dir_ / "archivo"}));
}

TEST_F(Escribir, LasCarpetasNuevasSonPrivadas) {
  fs::create_directory(dir_ / "ya");
  ASSERT_EQ(::chmod((dir_ / "ya").c_str(), 0755), 0);
  ASSERT_TRUE(make_private_directories(dir_ / "ya" / "lorendai" / "sorvek"));
  EXPECT_EQ(modo(dir_ / "ya"), 0755u);
  EXPECT_EQ(modo(dir_ / "ya" / "lorendai"), 0700u);
  EXPECT_EQ(modo(dir_ / "ya" / "lorendai" / "sorvek"), 0700u);
  ASSERT_TRUE(make_private_directories(dir_ / "ya" / "lorendai" / "sorvek"));
}

// Linux takes names of up to 255 bytes and paths of up to 4,095: both save,
// and a long name's temporaries are swept like any other's.
TEST_F(Escribir, NombresYRutasLargos) {
  for (const std::size_t largo : {235u, 240u, 255u}) {
    const std::string nombre(largo, 'n');
    const fs::path p = dir_ / nombre;
    ASSERT_TRUE(replace_atomically(p, "uno")) << largo;
    auto r = replace_atomically(p, "dos");
    ASSERT_TRUE(r) << largo << ": " << r.error().texto();
    EXPECT_EQ(contents(p), "dos");
    // A temporary a dead writer left, named as this version names them.
    const std::string muerto = name_beside(nombre, ".", std::string(34, 'x')).substr(0, 255 - 34) +
                               ".guardando.999999999.abcdefghijkl";
    ASSERT_LE(muerto.size(), 255u);
    escribir(muerto, "x");
    EXPECT_EQ(remove_dead_temporaries(p), 1u) << largo;
    EXPECT_EQ(entradas(), std::vector<std::string>{nombre});
    fs::remove(p);
  }
  fs::path carpeta = dir_;
  while (carpeta.native().size() < 4080 - 300) carpeta /= std::string(200, 'd');
  fs::create_directories(carpeta);
  const std::size_t resto = 4080 - carpeta.native().size() - 1;
  const fs::path p = carpeta / std::string(resto, 'r');
  ASSERT_EQ(p.native().size(), 4080u);
  auto r = replace_atomically(p, "largo");
  ASSERT_TRUE(r) << r.error().texto();
  ASSERT_TRUE(replace_atomically(p, "otro"));
  EXPECT_EQ(contents(p), "otro");
  EXPECT_TRUE(write_new(carpeta / "nuevo", "x"));
}

TEST(NombreJunto, CortaSoloLoQueNoCabe) {
  EXPECT_EQ(name_beside("doc.sorvek", ".", ".x"), ".doc.sorvek.x");
  const std::string justo(250, 'a');
  EXPECT_EQ(name_beside(justo, "", ".orig"), justo + ".orig");
  // "ñ" is two bytes: a cut never splits it.
  std::string largo;
  while (largo.size() < 254) largo += "ñ";
  const std::string a = name_beside(largo + "a", "", ".sin-guardar.sorvek");
  const std::string b = name_beside(largo + "b", "", ".sin-guardar.sorvek");
  EXPECT_LE(a.size(), 255u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.ends_with(".sin-guardar.sorvek")) << a;
  const std::string corte = a.substr(0, a.find('~'));
  EXPECT_EQ(corte.size() % 2, 0u) << a;
  EXPECT_EQ(largo.rfind(corte, 0), 0u);
  EXPECT_EQ(a.size() - corte.size(), 9 + std::string(".sin-guardar.sorvek").size());
}

// The system's sentences come in the user's language when that locale is
// there; the program itself never leaves the "C" locale. The locale is made
// for the test, from Debian's sources.
TEST(TextoDelSistema, EnElIdiomaDelUsuario) {
  EXPECT_EQ(error_text(ENOENT), "No such file or directory");
  char plantilla[] = "/tmp/archivo-locale-XXXXXX";
  ASSERT_NE(::mkdtemp(plantilla), nullptr);
  const fs::path dir = plantilla;
  const std::string hacer =
      "localedef -i es_ES -f UTF-8 " + (dir / "es_ES.UTF-8").string() + " >/dev/null 2>&1";
  if (std::system(hacer.c_str()) != 0 || !fs::exists("/usr/share/locale/es/LC_MESSAGES/libc.mo")) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no es_ES locale can be made here (the locales package is missing)";
  }
  ::setenv("LOCPATH", dir.c_str(), 1);
  ::setenv("LC_ALL", "es_ES.UTF-8", 1);
  const std::string t = error_text(ENOENT);
  ::unsetenv("LC_ALL");
  ::unsetenv("LOCPATH");
  fs::remove_all(dir);
  EXPECT_EQ(t, "No existe el fichero o el directorio");
  EXPECT_EQ(std::string(std::strerror(ENOENT)), "No such file or directory");
}

// Where no file can be made: a missing directory, or one this user may not
// write (root may write anything, so that case runs in a child as another
// user).
TEST_F(Escribir, SinDondeCrearNoHayNada) {
  auto falta = replace_atomically(dir_ / "falta" / "doc", "x");
  ASSERT_FALSE(falta);
  EXPECT_EQ(falta.error(), (WriteError{WriteStep::create, ENOENT}));
  EXPECT_EQ(falta.error().texto(), "No such file or directory");

  fs::create_directory(dir_ / "ro");
  const fs::path p = dir_ / "ro" / "doc";
  escribir("ro/doc", "viejo");
  ASSERT_EQ(::chmod(p.c_str(), 0666), 0);
  ASSERT_EQ(::chmod((dir_ / "ro").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  const auto negado = [&] {
    auto r = replace_atomically(p, "nuevo");
    return !r && r.error() == WriteError{WriteStep::create, EACCES};
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(negado());
  } else {
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      ::_exit(negado() ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(hijo, &st, 0), hijo);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
  EXPECT_EQ(contents(p), "viejo");
  EXPECT_EQ(entradas(), (std::vector<std::string>{"ro"}));
  ASSERT_EQ(::chmod((dir_ / "ro").c_str(), 0755), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "ro"), fs::directory_iterator()), 1);
}

ssize_t disk_full(int, const void*, std::size_t n) {
  // Takes a little, then the disk is full.
  if (n > 4) return 4;
  errno = ENOSPC;
  return -1;
}
ssize_t takes_nothing(int, const void*, std::size_t) { return 0; }
int fail_eio(int) {
  errno = EIO;
  return -1;
}
int close_and_fail(int fd) {
  ::close(fd);
  errno = EIO;
  return -1;
}
int mode_denied(int, mode_t) {
  errno = EPERM;
  return -1;
}
int other_disk(int, const char*, int, const char*) {
  errno = EXDEV;
  return -1;
}

// A failure at any step leaves the old file whole and nothing beside it.
TEST_F(Escribir, UnaFallaEnCadaPasoDejaElViejo) {
  const fs::path p = escribir("doc", "viejo");
  struct Case {
    SystemCalls calls;
    WriteError error;
    std::string texto;
  };
  SystemCalls base;
  const auto con = [&](auto cambiar) {
    SystemCalls c = base;
    cambiar(c);
    return c;
  };
  const Case casos[] = {
      {con([](SystemCalls& c) { c.fchmod = mode_denied; }),
       {WriteStep::mode, EPERM},
       "Operation not permitted"},
      {con([](SystemCalls& c) { c.write = disk_full; }),
       {WriteStep::write, ENOSPC},
       "No space left on device"},
      {con([](SystemCalls& c) { c.write = takes_nothing; }),
       {WriteStep::write, EIO},
       "Input/output error"},
      {con([](SystemCalls& c) { c.fsync = fail_eio; }),
       {WriteStep::sync, EIO},
       "Input/output error"},
      {con([](SystemCalls& c) { c.close = close_and_fail; }),
       {WriteStep::close, EIO},
       "Input/output error"},
      {con([](SystemCalls& c) { c.rename = other_disk; }),
       {WriteStep::rename, EXDEV},
       "Invalid cross-device link"},
  };
  for (const Case& c : casos) {
    auto r = replace_atomically(p, "nuevo y largo", {.calls = c.calls});
    ASSERT_FALSE(r) << c.texto;
    EXPECT_EQ(r.error(), c.error) << c.texto;
    EXPECT_EQ(r.error().texto(), c.texto);
    EXPECT_EQ(contents(p), "viejo");
    EXPECT_EQ(entradas(), std::vector<std::string>{"doc"});
  }
}

int g_directories = 0;  // syncs of a directory seen
int directory_fails(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ++g_directories;
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}

// The directory is synced after the rename; its failure comes too late to
// undo anything, and the new bytes are in place.
TEST_F(Escribir, ElDirectorioSeSincronizaDespues) {
  const fs::path p = escribir("doc", "viejo");
  g_directories = 0;
  SystemCalls calls;
  calls.fsync = directory_fails;
  ASSERT_TRUE(replace_atomically(p, "nuevo", {.calls = calls}));
  EXPECT_EQ(g_directories, 1);
  EXPECT_EQ(contents(p), "nuevo");
  EXPECT_EQ(entradas(), std::vector<std::string>{"doc"});
}

TEST_F(Escribir, UnArchivoNuevoNuncaReemplazaNada) {
  ASSERT_TRUE(write_new(dir_ / "copia", "bytes", {.mode = Mode{0640, true}}));
  EXPECT_EQ(contents(dir_ / "copia"), "bytes");
  EXPECT_EQ(modo(dir_ / "copia"), 0640u);
  ASSERT_TRUE(write_new(dir_ / "comun", "x"));
  EXPECT_EQ(modo(dir_ / "comun"), 0644u);

  fs::create_symlink("copia", dir_ / "enlace");
  fs::create_symlink("no-hay", dir_ / "colgado");
  for (const char* nombre : {"copia", "enlace", "colgado"}) {
    auto r = write_new(dir_ / nombre, "otro");
    ASSERT_FALSE(r) << nombre;
    EXPECT_EQ(r.error(), (WriteError{WriteStep::create, EEXIST, dir_ / nombre})) << nombre;
  }
  EXPECT_EQ(contents(dir_ / "copia"), "bytes");
  EXPECT_FALSE(fs::exists(dir_ / "no-hay"));

  SystemCalls lleno;
  lleno.write = disk_full;
  auto r = write_new(dir_ / "nueva", "no cabe", {.calls = lleno});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (WriteError{WriteStep::write, ENOSPC}));
  EXPECT_EQ(entradas(), (std::vector<std::string>{"colgado", "comun", "copia", "enlace"}));
}

// Only the temporaries of this target whose process is gone go.
TEST_F(Escribir, QuitaSoloLosTemporalesDeProcesosMuertos) {
  const pid_t vivo = ::fork();
  ASSERT_GE(vivo, 0);
  if (vivo == 0) {
    for (;;) ::pause();
  }
  const std::vector<std::string> muertos = {
      ".doc.guardando.999999999.0",
      ".doc.guardando.999999999.99",
      ".doc.guardando.999999999.abcdefghij23",
  };
  const std::vector<std::string> quedan = {
      "doc",
      temporal("doc"),
      ".doc.guardando." + std::to_string(vivo) + ".0",
      ".otro.guardando.999999999.0",
      ".doc.guardando.999999999.100",
      ".doc.guardando.09999.0",
      ".doc.guardando.x1.0",
      ".doc.guardando.999999999.0.bak",
      ".doc.guardando.999999999.abcdefghij2",
      ".doc.guardando.999999999.ABCDEFGHIJ23",
      ".doc.guardando.999999999",
      "doc.guardando.999999999.0",
  };
  for (const auto& n : muertos) escribir(n, "x");
  for (const auto& n : quedan) escribir(n, "x");
  fs::create_directory(dir_ / ".doc.guardando.999999998.0");
  fs::create_symlink("doc", dir_ / ".doc.guardando.999999997.0");

  EXPECT_EQ(remove_dead_temporaries(dir_ / "doc"), muertos.size());
  std::vector<std::string> esperado = quedan;
  esperado.push_back(".doc.guardando.999999998.0");
  esperado.push_back(".doc.guardando.999999997.0");
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(entradas(), esperado);
  ::kill(vivo, SIGKILL);
  ::waitpid(vivo, nullptr, 0);
}

}  // namespace
}  // namespace platform::file
