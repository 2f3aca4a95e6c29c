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

}  // namespace
}  // namespace sorvek::app_mirvane
