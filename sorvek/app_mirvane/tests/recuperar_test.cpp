// Unsaved changes: what counts as one, the close that asks once, and the
// copy a signal or a lost display leaves behind.
#include "sorvek/app_mirvane/recuperar.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "mirvane/runtime/handle.hpp"
#include "platform/file/file.hpp"
#include "sorvek/app_mirvane/app.hpp"
#include "sorvek/app_mirvane/guardar_p.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tests/ayuda.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane {
namespace {

namespace fs = std::filesystem;
using modelo::Modelo;

using ::sorvek::app_mirvane::prueba::contenido;
using ::sorvek::app_mirvane::prueba::leer;

using ::sorvek::app_mirvane::prueba::teclear;

// An unused unit the save leaves out, a counter, a knob's source and a
// subgraph with one pin fed from outside.
const char* kDoc =
    "unidad nada = 3 m\n"
    "contador = retardo(0) <- sig\n"
    "sig = contador + 1\n"
    "lado = 4\n"
    "doble = subgrafo\n"
    "  interno = lado * 2\n"
    "fin\n";

std::uint64_t id_de(const Modelo& m, const char* nombre) {
  const auto id = m.por_nombre(nombre);
  EXPECT_TRUE(id) << nombre;
  return id.value_or(0);
}

// Whatever road an edit takes, the answer is what a save would write.
TEST(SinGuardar, PorCadaCamino) {
  struct Caso {
    const char* nombre;
    std::function<void(Modelo&)> hacer;
    bool sin_guardar;
  };
  const std::vector<Caso> casos = {
      {"nada", [](Modelo&) {}, false},
      {"pasos", [](Modelo& m) { m.aplicar(modelo::msg::Avanzar{}); }, false},
      {"vista y selección",
       [](Modelo& m) {
         m.aplicar(modelo::msg::Zoom{1.0f});
         m.aplicar(modelo::msg::Seleccionar{0});
       },
       false},
      // No script keeps where a node stands.
      {"mover un nodo",
       [](Modelo& m) {
         m.aplicar(modelo::msg::MoverNodo{0, 40.0f, 10.0f});
       },
       false},
      {"línea nueva", [](Modelo& m) { teclear(m, "masa = 70 kg"); }, true},
      {"reescribir", [](Modelo& m) { teclear(m, "lado = 5"); }, true},
      {"reescribir y deshacerlo a mano",
       [](Modelo& m) {
         teclear(m, "lado = 5");
         teclear(m, "lado = 4");
       },
       false},
      {"cortar",
       [](Modelo& m) {
         m.seleccion = id_de(m, "doble");
         m.borrar();
       },
       true},
      {"perilla", [](Modelo& m) { m.perilla(id_de(m, "lado")); }, true},
      {"dentro de un subgrafo",
       [](Modelo& m) {
         m.entrar(id_de(m, "doble"));
         teclear(m, "interno = lado * 3");
       },
       true},
      {"dentro y fuera otra vez",
       [](Modelo& m) {
         m.entrar(id_de(m, "doble"));
         teclear(m, "interno = lado * 3");
         m.volver();
       },
       true},
      {"una línea y su deshacer",
       [](Modelo& m) {
         teclear(m, "masa = 70 kg");
         m.aplicar(modelo::msg::Deshacer{});
       },
       false},
      {"deshacer y rehacer",
       [](Modelo& m) {
         teclear(m, "masa = 70 kg");
         m.aplicar(modelo::msg::Deshacer{});
         m.aplicar(modelo::msg::Rehacer{});
       },
       true},
      // As an undo that puts an older document back would.
      {"el documento cambiado por otro camino", [](Modelo& m) { m.doc = leer("lado = 4\n"); },
       true},
      {"el documento puesto como estaba",
       [](Modelo& m) {
         const auto antes = m.doc;
         teclear(m, "lado = 9");
         m.doc = antes;
       },
       false},
  };
  for (const Caso& c : casos) {
    Modelo m = Modelo::nuevo(leer(kDoc), std::nullopt);
    c.hacer(m);
    EXPECT_EQ(m.sin_guardar(), c.sin_guardar) << c.nombre;
  }
}

TEST(SinGuardar, GuardarLoPoneAlDia) {
  std::string plantilla = (fs::temp_directory_path() / "sorvek-sin-guardar-XXXXXX").string();
  ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
  const fs::path dir = plantilla;
  Modelo m = Modelo::nuevo(leer(kDoc), dir / "c.sorvek");
  m.entrar(id_de(m, "doble"));
  teclear(m, "interno = lado * 3");
  ASSERT_TRUE(m.sin_guardar());
  m.guardar();
  EXPECT_FALSE(m.sin_guardar()) << m.mensaje.value_or("");
  m.volver();
  teclear(m, "otro = 1");
  EXPECT_TRUE(m.sin_guardar());
  // A save that fails leaves the changes unsaved.
  m.archivo = dir / "no-hay" / "c.sorvek";
  m.guardar();
  EXPECT_TRUE(m.sin_guardar()) << m.mensaje.value_or("");
  fs::remove_all(dir);
}

TEST(Cierre, AvisaUnaVezSiHayCambios) {
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  Modelo m = Modelo::nuevo(leer(kDoc), std::nullopt);
  // Nothing changed: closes at once.
  EXPECT_FALSE(app::Sorvek::on_close_request(m));
  teclear(m, "masa = 70 kg");
  auto msg = app::Sorvek::on_close_request(m);
  ASSERT_TRUE(msg);
  m = app::Sorvek::update(std::move(m), std::move(*msg), h);
  EXPECT_EQ(m.mensaje,
            "cambios sin guardar: Ctrl+S guarda · cerrá otra vez para salir sin guardar");
  // The document is as it was.
  EXPECT_TRUE(m.por_nombre("masa"));
  EXPECT_TRUE(m.sin_guardar());
  // The second request closes.
  EXPECT_FALSE(app::Sorvek::on_close_request(m));
  // Unless something changed after the warning.
  teclear(m, "peso = masa * 9.8 m/s^2");
  msg = app::Sorvek::on_close_request(m);
  ASSERT_TRUE(msg);
  m = app::Sorvek::update(std::move(m), std::move(*msg), h);
  EXPECT_FALSE(app::Sorvek::on_close_request(m));
}

TEST(Cierre, UnGuardadoRearmaElAviso) {
  std::string plantilla = (fs::temp_directory_path() / "sorvek-cierre-XXXXXX").string();
  ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
  const fs::path dir = plantilla;
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  Modelo m = Modelo::nuevo(leer(kDoc), dir / "c.sorvek");
  teclear(m, "masa = 70 kg");
  m = app::Sorvek::update(std::move(m), *app::Sorvek::on_close_request(m), h);
  m.guardar();
  EXPECT_FALSE(app::Sorvek::on_close_request(m));
  teclear(m, "peso = masa * 9.8 m/s^2");
  EXPECT_TRUE(app::Sorvek::on_close_request(m));
  fs::remove_all(dir);
}

class Recuperar : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "sorvek-recuperar-XXXXXX").string();
    ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
    dir = plantilla;
    for (const char* v : {"HOME", "XDG_STATE_HOME"}) {
      const char* x = std::getenv(v);
      previo.emplace_back(v, x ? std::optional<std::string>(x) : std::nullopt);
    }
    ::setenv("HOME", (dir / "casa").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir / "estado").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [v, x] : previo) {
      if (x)
        ::setenv(v.c_str(), x->c_str(), 1);
      else
        ::unsetenv(v.c_str());
    }
    std::error_code e;
    fs::remove_all(dir, e);
  }
  Modelo cambiado(std::optional<fs::path> archivo) {
    Modelo m = Modelo::nuevo(leer(kDoc), std::move(archivo));
    m.entrar(id_de(m, "doble"));
    teclear(m, "interno = lado * 3");
    return m;
  }
  std::vector<std::string> entradas(const fs::path& d) const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(d)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  fs::path estado() const { return dir / "estado" / "lorendai" / "sorvek"; }

  fs::path dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> previo;
};

TEST_F(Recuperar, Nombres) {
  EXPECT_EQ(recuperar::junto_a("/a/b/lienzo.sorvek"), "/a/b/lienzo.sin-guardar.sorvek");
  EXPECT_EQ(recuperar::junto_a("notas"), "notas.sin-guardar.sorvek");
  EXPECT_EQ(recuperar::en_estado(fs::path("/a/lienzo.sorvek")),
            estado() / "lienzo.sin-guardar.sorvek");
  EXPECT_EQ(recuperar::en_estado(std::nullopt), estado() / "sin-nombre.sin-guardar.sorvek");
  // A relative XDG_STATE_HOME is no state folder: HOME's default holds.
  ::setenv("XDG_STATE_HOME", "relativa", 1);
  EXPECT_EQ(recuperar::en_estado(std::nullopt), dir / "casa" / ".local" / "state" / "lorendai" /
                                                    "sorvek" / "sin-nombre.sin-guardar.sorvek");
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(recuperar::en_estado(std::nullopt), std::nullopt);
}

TEST_F(Recuperar, JuntoAlDocumento) {
  const fs::path doc = dir / "lienzo.sorvek";
  std::ofstream(doc, std::ios::binary) << kDoc;
  const Modelo m = cambiado(doc);
  const auto hecho = recuperar::escribir(m);
  ASSERT_TRUE(hecho) << hecho.error();
  EXPECT_EQ(*hecho, dir / "lienzo.sin-guardar.sorvek");
  const std::string t = contenido(*hecho);
  EXPECT_EQ(t, modelo::detail::texto_a_guardar(m));
  EXPECT_NE(t.find("interno = lado * 3"), std::string::npos) << t;
  EXPECT_TRUE(store::guion::parsear(t));
  // The document itself is untouched, and no temporary file is left.
  EXPECT_EQ(contenido(doc), kDoc);
  EXPECT_EQ(entradas(dir),
            (std::vector<std::string>{"lienzo.sin-guardar.sorvek", "lienzo.sorvek"}));
  // A second write replaces the first.
  Modelo n = cambiado(doc);
  n.volver();
  teclear(n, "otro = 2");
  ASSERT_TRUE(recuperar::escribir(n));
  EXPECT_NE(contenido(*hecho).find("otro = 2"), std::string::npos);
}

TEST_F(Recuperar, SinArchivoOCarpetaAusente) {
  const auto sin = recuperar::escribir(cambiado(std::nullopt));
  ASSERT_TRUE(sin) << sin.error();
  EXPECT_EQ(*sin, estado() / "sin-nombre.sin-guardar.sorvek");
  EXPECT_NE(contenido(*sin).find("interno = lado * 3"), std::string::npos);

  const auto ausente = recuperar::escribir(cambiado(dir / "no-hay" / "lienzo.sorvek"));
  ASSERT_TRUE(ausente) << ausente.error();
  EXPECT_EQ(*ausente, estado() / "lienzo.sin-guardar.sorvek");
  EXPECT_FALSE(fs::exists(dir / "no-hay"));
}

// A folder this user may not write: the copy goes to the state folder. Run
// as an ordinary user, since root writes anywhere.
TEST_F(Recuperar, CarpetaSinPermiso) {
  fs::create_directory(dir / "ro");
  const fs::path doc = dir / "ro" / "lienzo.sorvek";
  std::ofstream(doc, std::ios::binary) << kDoc;
  ::chmod((dir / "ro").c_str(), 0555);
  ::chmod(dir.c_str(), 0777);
  const auto probar = [&] {
    const auto hecho = recuperar::escribir(cambiado(doc));
    return hecho && *hecho == estado() / "lienzo.sin-guardar.sorvek" &&
           contenido(*hecho).find("interno = lado * 3") != std::string::npos;
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(probar());
  } else {
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      ::_exit(probar() ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(hijo, &st, 0), hijo);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
  EXPECT_EQ(entradas(dir / "ro"), (std::vector<std::string>{"lienzo.sorvek"}));
  ::chmod((dir / "ro").c_str(), 0755);
}

TEST_F(Recuperar, AlTerminarSinCerrar) {
  const fs::path doc = dir / "lienzo.sorvek";
  std::ofstream(doc, std::ios::binary) << kDoc;
  // Nothing unsaved: nothing written, nothing said.
  ::testing::internal::CaptureStderr();
  app::Sorvek::on_forced_exit(Modelo::nuevo(leer(kDoc), doc));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(dir / "lienzo.sin-guardar.sorvek"));

  ::testing::internal::CaptureStderr();
  app::Sorvek::on_forced_exit(cambiado(doc));
  const fs::path copia = dir / "lienzo.sin-guardar.sorvek";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "sorvek · los cambios sin guardar quedaron en " + copia.string() + "\n");
  EXPECT_TRUE(fs::exists(copia));
}

TEST_F(Recuperar, AlAbrirSeAvisaDeUnaCopiaMasNueva) {
  const fs::path doc = dir / "lienzo.sorvek";
  std::ofstream(doc, std::ios::binary) << kDoc;
  const fs::path junto = dir / "lienzo.sin-guardar.sorvek";
  const fs::path lejos = estado() / "lienzo.sin-guardar.sorvek";
  const auto ahora = fs::last_write_time(doc);
  const auto poner = [](const fs::path& p, fs::file_time_type t) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << "x = 1\n";
    fs::last_write_time(p, t);
  };
  const auto aviso = [&](const fs::path& p) {
    return "hay cambios sin guardar más nuevos en " + p.string();
  };
  EXPECT_EQ(recuperar::mas_nueva(doc), std::nullopt);
  EXPECT_EQ(app::arrancar({"sorvek-app", doc.string()}, nullptr).mensaje, std::nullopt);

  // Older than the document: saved since, nothing to say.
  poner(junto, ahora - std::chrono::seconds(5));
  EXPECT_EQ(recuperar::mas_nueva(doc), std::nullopt);
  EXPECT_EQ(app::arrancar({"sorvek-app", doc.string()}, nullptr).mensaje, std::nullopt);

  poner(junto, ahora + std::chrono::seconds(5));
  EXPECT_EQ(recuperar::mas_nueva(doc), junto);
  const Modelo m = app::arrancar({"sorvek-app", doc.string()}, nullptr);
  EXPECT_EQ(m.mensaje, aviso(junto));
  // The document opened is the document, not the copy.
  EXPECT_TRUE(m.por_nombre("contador"));

  // The newer of the two copies is named.
  poner(lejos, ahora + std::chrono::seconds(9));
  EXPECT_EQ(recuperar::mas_nueva(doc), lejos);
  EXPECT_EQ(app::arrancar({"sorvek-app", doc.string()}, nullptr).mensaje, aviso(lejos));

  // A document never saved, with a copy: the copy is named, then what the
  // opening itself says.
  const fs::path nuevo = dir / "nuevo.sorvek";
  poner(dir / "nuevo.sin-guardar.sorvek", ahora);
  EXPECT_EQ(app::arrancar({"sorvek-app", nuevo.string()}, nullptr).mensaje,
            aviso(dir / "nuevo.sin-guardar.sorvek") + " · archivo nuevo: se crea al guardar");
}

mode_t modo(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A copy is as private as its document, whatever the umask: a 0600
// document's copy is 0600 beside it and in the state folder, one with no
// file is 0600, and the state folders made for it are 0700.
TEST_F(Recuperar, LaCopiaTieneElModoDelDocumento) {
  const mode_t antes = ::umask(022);
  const fs::path doc = dir / "lienzo.sorvek";
  std::ofstream(doc, std::ios::binary) << kDoc;
  ASSERT_EQ(::chmod(doc.c_str(), 0600), 0);
  const auto junto = recuperar::escribir(cambiado(doc));
  ASSERT_TRUE(junto) << junto.error();
  EXPECT_EQ(modo(*junto), 0600u);
  ASSERT_EQ(::chmod(doc.c_str(), 0640), 0);
  ASSERT_TRUE(recuperar::escribir(cambiado(doc)));
  EXPECT_EQ(modo(*junto), 0640u);

  const auto sin = recuperar::escribir(cambiado(std::nullopt));
  ASSERT_TRUE(sin) << sin.error();
  EXPECT_EQ(modo(*sin), 0600u);
  for (const fs::path& d : {dir / "estado" / "lorendai", estado()}) EXPECT_EQ(modo(d), 0700u) << d;
  ::umask(antes);
}

// In a sticky shared folder the user opens a new document, or has their
// 0600 document deleted while it is open, and another user puts a file
// anyone may read and write at its name. The copy written at the end is
// this user's and 0600, as the document the window read was: never the
// mode of the file that appeared since.
TEST_F(Recuperar, LaCopiaNoTomaElModoDeUnArchivoPuestoDespues) {
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  const mode_t antes = ::umask(022);
  const auto plantar = [&](const fs::path& doc) {
    return prueba::en_otro_proceso([&] {
      std::ofstream(doc, std::ios::binary) << "robado = 1\n";
      return ::chmod(doc.c_str(), 0666) == 0;
    });
  };
  const auto revisar = [&](const Modelo& m, const fs::path& doc) {
    const auto hecho = recuperar::escribir(m);
    ASSERT_TRUE(hecho) << hecho.error();
    EXPECT_EQ(modo(*hecho), 0600u) << doc;
    struct stat st {};
    ASSERT_EQ(::lstat(hecho->c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_NE(contenido(*hecho).find("mio = 7"), std::string::npos);
  };

  const fs::path nuevo = dir / "notas.sorvek";
  Modelo a = app::arrancar({"sorvek-app", nuevo.string()}, nullptr);
  teclear(a, "mio = 7");
  ASSERT_TRUE(plantar(nuevo));
  revisar(a, nuevo);

  const fs::path doc = dir / "lienzo.sorvek";
  std::ofstream(doc, std::ios::binary) << kDoc;
  ASSERT_EQ(::chmod(doc.c_str(), 0600), 0);
  Modelo b = app::arrancar({"sorvek-app", doc.string()}, nullptr);
  teclear(b, "mio = 7");
  fs::remove(doc);
  ASSERT_TRUE(plantar(doc));
  revisar(b, doc);
  // Saved as a 0640 file, the copy is 0640: the bits of the file written.
  Modelo c = app::arrancar({"sorvek-app", (dir / "otro.sorvek").string()}, nullptr);
  ::umask(027);
  teclear(c, "x = 1");
  c.guardar();
  teclear(c, "mio = 7");
  const auto hecho = recuperar::escribir(c);
  ASSERT_TRUE(hecho) << hecho.error();
  EXPECT_EQ(modo(*hecho), 0640u);
  ::umask(antes);
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
}

// In a shared folder another user plants a link at the copy's name, to a
// file of theirs anyone may write: the copy never takes that file's mode nor
// writes through it, and the next start offers no such file as newer work.
TEST_F(Recuperar, UnEnlacePlantadoEnLaCopia) {
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  const fs::path doc = dir / "lienzo.sorvek";
  std::ofstream(doc, std::ios::binary) << kDoc;
  ASSERT_EQ(::chmod(doc.c_str(), 0600), 0);
  const fs::path suyo = dir / "suyo";
  const fs::path copia = dir / "lienzo.sin-guardar.sorvek";
  ASSERT_TRUE(prueba::en_otro_proceso([&] {
    std::ofstream(suyo, std::ios::binary) << "x = 1\n";
    return ::chmod(suyo.c_str(), 0666) == 0 && ::symlink(suyo.c_str(), copia.c_str()) == 0;
  }));
  fs::last_write_time(suyo, fs::last_write_time(doc) + std::chrono::seconds(5));
  EXPECT_EQ(recuperar::mas_nueva(doc), std::nullopt);

  const auto hecho = recuperar::escribir(cambiado(doc));
  ASSERT_TRUE(hecho) << hecho.error();
  EXPECT_EQ(modo(*hecho), 0600u);
  EXPECT_EQ(contenido(suyo), "x = 1\n");
  EXPECT_NE(contenido(*hecho).find("interno = lado * 3"), std::string::npos);
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
}

// A copy cut short by a kill leaves its temporary; the next copy there
// sweeps it, beside the document and in the state folder.
TEST_F(Recuperar, BarreLosTemporalesDeCopiasMuertas) {
  const fs::path doc = dir / "lienzo.sorvek";
  std::ofstream(doc, std::ios::binary) << kDoc;
  const std::string viejo = ".lienzo.sin-guardar.sorvek.guardando.999999999.0";
  const std::string nuevo = ".lienzo.sin-guardar.sorvek.guardando.999999999.abcdefghijkl";
  for (const auto& n : {viejo, nuevo}) std::ofstream(dir / n) << "a medias";
  ASSERT_TRUE(recuperar::escribir(cambiado(doc)));
  EXPECT_EQ(entradas(dir),
            (std::vector<std::string>{"lienzo.sin-guardar.sorvek", "lienzo.sorvek"}));

  fs::create_directories(estado());
  const std::string lejos = ".sin-nombre.sin-guardar.sorvek.guardando.999999999.abcdefghijkl";
  std::ofstream(estado() / lejos) << "a medias";
  ASSERT_TRUE(recuperar::escribir(cambiado(std::nullopt)));
  EXPECT_EQ(entradas(estado()), std::vector<std::string>{"sin-nombre.sin-guardar.sorvek"});
}

// Names of 240 and 255 bytes and a path of 4,080 get their copies, and the
// next start finds them.
TEST_F(Recuperar, NombresYRutasLargos) {
  for (const std::size_t largo : {240u, 255u}) {
    const fs::path doc = dir / (std::string(largo - 7, 'n') + ".sorvek");
    std::ofstream(doc, std::ios::binary) << kDoc;
    const auto hecho = recuperar::escribir(cambiado(doc));
    ASSERT_TRUE(hecho) << largo << ": " << hecho.error();
    EXPECT_EQ(hecho->parent_path(), dir);
    EXPECT_LE(hecho->filename().native().size(), 255u);
    EXPECT_TRUE(hecho->filename().native().ends_with(".sin-guardar.sorvek"));
    fs::last_write_time(*hecho, fs::last_write_time(doc) + std::chrono::seconds(5));
    EXPECT_EQ(recuperar::mas_nueva(doc), *hecho);
    // In the state folder too, when the document's folder is no place for it.
    const auto lejos = recuperar::en_estado(doc);
    ASSERT_TRUE(lejos);
    EXPECT_EQ(lejos->filename(), hecho->filename());
  }
  const fs::path doc = prueba::ruta_larga(dir, 4080);
  std::ofstream(doc, std::ios::binary) << kDoc;
  const auto hecho = recuperar::escribir(cambiado(doc));
  ASSERT_TRUE(hecho) << hecho.error();
  EXPECT_EQ(hecho->parent_path(), doc.parent_path());
}

// A name with a line break or bytes that are no UTF-8 is named on standard
// error in a form the shell reads back to the very bytes.
TEST_F(Recuperar, ElAvisoNombraLaCopiaComoSePuedePegar) {
  const fs::path doc = dir / "lí\nnea 'x'\xff.sorvek";
  std::ofstream(doc, std::ios::binary) << kDoc;
  ::testing::internal::CaptureStderr();
  app::Sorvek::on_forced_exit(cambiado(doc));
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string inicio = "sorvek · los cambios sin guardar quedaron en ";
  ASSERT_EQ(err.rfind(inicio, 0), 0u) << err;
  ASSERT_TRUE(err.ends_with("\n"));
  const std::string citado = err.substr(inicio.size(), err.size() - inicio.size() - 1);
  EXPECT_EQ(citado.find('\n'), std::string::npos) << citado;
  EXPECT_EQ(citado.rfind("$'", 0), 0u) << citado;
  // bash is the judge of what reads back.
  const fs::path guion = dir / "pegado.sh";
  const fs::path salida = dir / "salida";
  std::ofstream(guion, std::ios::binary) << "printf %s " << citado << "\n";
  const std::string orden = "bash '" + guion.string() + "' > '" + salida.string() + "'";
  ASSERT_EQ(std::system(orden.c_str()), 0) << citado;
  EXPECT_EQ(contenido(salida), (dir / "lí\nnea 'x'\xff.sin-guardar.sorvek").native());

  // A file in the way of the state folder is named so too.
  const fs::path archivo = dir / "a\nb";
  std::ofstream(archivo) << "x";
  ::setenv("XDG_STATE_HOME", archivo.c_str(), 1);
  ::testing::internal::CaptureStderr();
  app::Sorvek::on_forced_exit(cambiado(std::nullopt));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "sorvek · no pude guardar los cambios sin guardar: " +
                platform::file::error_text(ENOTDIR) + ": $'" + dir.string() + "/a\\nb'\n");
}

}  // namespace
}  // namespace sorvek::app_mirvane
