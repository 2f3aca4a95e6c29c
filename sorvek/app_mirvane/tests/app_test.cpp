// Start-up from the command line, the user's catalogue and SORVEK_OPEN, with
// HOME and XDG_CONFIG_HOME inside a temporary directory; and the four calls
// the runtime makes.
#include "sorvek/app_mirvane/app.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sorvek/app_mirvane/vista.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::app {
namespace {

namespace fs = std::filesystem;

// The file a case puts at "doc" in its directory.
enum class Tipo { Ninguno, Texto, Directorio, Fifo, Giga, Enlace };

// One start-up scenario. A case writes only what differs from the defaults, so leaving out an
// expected field is itself a check: no message, nothing selected, no nodes, a file that is not
// marked unreadable. The table names the fields in designated initializers, which must follow the
// order of declaration here; moving a field means reordering the cases that use it.
struct Caso {
  const char* nombre = "";
  Tipo tipo = Tipo::Ninguno;
  std::string contenido{};  // for Texto
  // Without a value no catalogue file is made at all; an empty string would still create an empty
  // one.
  std::optional<std::string> catalogo{};
  // The arguments after the program; "@" stands for the case's "doc" path.
  std::vector<std::string> args{};
  // Handed straight to `arrancar`, not set in the environment. Null means the variable is not set;
  // "" means set but empty, which is a different case and expects a message.
  const char* sorvek_open = nullptr;
  // Expected; in `mensaje` "@CAT" stands for the catalogue's path, "@" for
  // the document's.
  std::optional<std::string> mensaje{};
  // A node's id, not its name: with `kDoc`, "masa" is 0 and "peso" is 1.
  std::optional<std::uint64_t> seleccion{};
  std::size_t nodos = 0;
  // True for a path that is there but cannot be taken as a document (a folder, a FIFO, bad syntax,
  // too big). A path where nothing exists expects false, even when its message reports an error.
  bool ilegible = false;
};

// Cases print as their names in test output.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

// Three definitions, so three nodes with ids 0, 1 and 2. The last uses "saco", which only a
// catalogue can give; the node is counted either way, so `nodos` is 3 with the catalogue or
// without it.
const char* kDoc = "masa = 70 kg\npeso = masa * 9.8 m/s^2\nmasa2 = 3 saco\n";
// The second line has no "=". The first is valid, yet the cases expect 0 nodes: a script with an
// error is refused whole, not loaded up to the bad line.
const char* kMalo = "a = 1\nesto no tiene igual\n";

// The expected wording comes from the parser itself, so the cases that use it check that start-up
// puts the path in front and passes the reason on, and they survive a change of phrasing. Empty
// when the script parses.
std::string error_de(const std::string& guion) {
  auto d = store::guion::parsear(guion);
  return d ? std::string() : d.error().texto();
}

// Serves both the table's cases and the plain TEST_F tests below. Those have no parameter, so
// nothing in the fixture may call GetParam().
class Arranque : public ::testing::TestWithParam<Caso> {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char plantilla[] = "/tmp/sorvek-arranque-XXXXXX";
    ASSERT_NE(::mkdtemp(plantilla), nullptr);
    dir_ = plantilla;
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "conf").c_str(), 1);
  }
  // Only the folder is undone. HOME and XDG_CONFIG_HOME keep their values, or stay unset after the
  // test that removes them, until the next SetUp sets both again.
  void TearDown() override { fs::remove_all(dir_); }
  // Only the path, under the XDG_CONFIG_HOME that SetUp sets. A test that wants the file must
  // create its parent folders first, since an ofstream makes none.
  fs::path catalogo() const { return dir_ / "conf" / "lorendai" / "sorvek" / "unidades.sorvek"; }
  fs::path dir_;
};

// The search goes on after the text just put in, so a `por` that contains `que` is not replaced
// again. `que` must not be empty: an empty string is found at every position and the loop would
// not end.
std::string reemplazar(std::string s, const std::string& que, const std::string& por) {
  for (auto at = s.find(que); at != std::string::npos; at = s.find(que, at + por.size()))
    s.replace(at, que.size(), por);
  return s;
}
std::string reemplazar(std::string s, const std::string& por) {
  return reemplazar(std::move(s), "@", por);
}

// Lays out the document and the catalogue, starts the program once with them, and compares the
// resulting model field by field.
TEST_P(Arranque, Caso) {
  const Caso& c = GetParam();
  const fs::path doc = dir_ / "doc";
  switch (c.tipo) {
    case Tipo::Ninguno:
      break;
    case Tipo::Texto:
      // The temporary stream is closed at the end of the statement, so the bytes are on disk
      // before `arrancar` reads them.
      std::ofstream(doc, std::ios::binary) << c.contenido;
      break;
    case Tipo::Directorio:
      fs::create_directory(doc);
      break;
    case Tipo::Fifo:
      // Nothing opens the other end, so an ordinary blocking open for reading would hang the test
      // instead of failing it.
      ASSERT_EQ(::mkfifo(doc.c_str(), 0600), 0);
      break;
    case Tipo::Giga:
      std::ofstream(doc).close();
      // Grown by its length alone, with no data written: 2^30 bytes, sixteen times the 64 MiB that
      // the expected message names.
      fs::resize_file(doc, std::uintmax_t{1} << 30);
      break;
    case Tipo::Enlace:
      // The target is relative to the case's directory and is never created, so the link exists
      // but leads nowhere.
      fs::create_symlink("no-hay", doc);
      break;
  }
  if (c.catalogo) {
    fs::create_directories(catalogo().parent_path());
    std::ofstream(catalogo(), std::ios::binary) << *c.catalogo;
  }
  std::vector<std::string> args{"sorvek-app"};
  // "@" is replaced inside an argument too: "@/no/doc" becomes a path below "doc", which that case
  // does not create.
  for (const auto& a : c.args) args.push_back(reemplazar(a, doc.string()));

  const modelo::Modelo m = arrancar(args, c.sorvek_open);

  std::optional<std::string> esperado;
  // "@CAT" has to go first. Replacing the bare "@" before it would turn "@CAT" into the document's
  // path followed by "CAT".
  if (c.mensaje)
    esperado = reemplazar(reemplazar(*c.mensaje, "@CAT", catalogo().string()), "@", doc.string());
  // Both sides are optionals, and two empty ones are equal: a case with no `mensaje` fails if any
  // message appears.
  EXPECT_EQ(m.mensaje, esperado);
  EXPECT_EQ(m.seleccion, c.seleccion);
  EXPECT_EQ(m.doc.nodos.size(), c.nodos);
  EXPECT_EQ(m.archivo_ilegible, c.ilegible);
  if (c.args.empty()) {
    EXPECT_FALSE(m.archivo);
  } else {
    // Only the first argument names the document. The path is kept even when reading it failed.
    EXPECT_EQ(m.archivo, fs::path(reemplazar(c.args[0], doc.string())));
  }
}

const std::string kCat = "unidad saco = 50 kg\nbasura\nmas basura\n";
// Starts with a space because it follows the catalogue's path directly.
const std::string kAvisoCat =
    " línea 2: \"basura\" no tiene la forma `unidad <símbolo> = <expresión>`";

// The length is given because the text holds zero bytes; without it the string would end at the
// first, after seven bytes. Twelve is the eleven bytes written plus the literal's own closing
// zero. The literal is split after the first byte because a hex escape takes every hex digit that
// follows, and the "E" is one.
const std::string kBasura(
    "\x7f"
    "ELF\x02\x01\x01\0\0\xff\xfe",
    12);

// One node more than a script may define. Every start of the test program
// makes every case's text, whichever case it runs: one line at a time through
// a buffer, not five strings a line.
std::string demasiados_nodos() {
  std::string t;
  // Long enough for two 20-digit numbers: 1 + 20 + 3 + 20 + 1 characters and the closing zero make
  // 46.
  char linea[48];
  for (std::size_t i = 0; i <= store::guion::kDefinicionesMaximas; ++i) {
    const int n = std::snprintf(linea, sizeof linea, "n%zu = %zu\n", i, i);
    t.append(linea, static_cast<std::size_t>(n));
  }
  return t;
}

// The model holds one message, and the cases fix which wins: a document's error over a catalogue
// warning, and a SORVEK_OPEN that finds no node over what loading said; one that finds its node
// leaves the message alone. Sizes and offsets are tight: the oversized catalogue is 1 MiB of "#"
// plus a 20-byte line, and "byte 5" counts from 0, after the five bytes of "# caf". Each `nombre`
// becomes part of a test name, so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Casos, Arranque,
    ::testing::Values(Caso{.nombre = "SinArgumento"},
                      // masa2 needs a catalogue unit that is missing here: an error node.
                      Caso{.nombre = "UnDocumento",
                           .tipo = Tipo::Texto,
                           .contenido = kDoc,
                           .args = {"@"},
                           .nodos = 3},
                      Caso{.nombre = "SoloElSegundoArgumento",
                           .tipo = Tipo::Texto,
                           .contenido = kDoc,
                           .args = {"@", "/no/existe", "--otra"},
                           .nodos = 3},
                      // A new document: the first save creates it.
                      Caso{.nombre = "ArchivoQueNoExiste",
                           .args = {"@"},
                           .mensaje = "archivo nuevo: se crea al guardar"},
                      // No save could create it: the reason stays.
                      Caso{.nombre = "ArchivoEnUnaCarpetaQueNoExiste",
                           .args = {"@/no/doc"},
                           .mensaje = "@/no/doc: No such file or directory"},
                      Caso{.nombre = "UnEnlaceColgado",
                           .tipo = Tipo::Enlace,
                           .args = {"@"},
                           .mensaje = "@: No such file or directory"},
                      // A byte-order mark is no part of the first name.
                      Caso{.nombre = "ConMarcaDeOrden",
                           .tipo = Tipo::Texto,
                           .contenido = std::string("\xEF\xBB\xBF") + kDoc,
                           .args = {"@"},
                           .sorvek_open = "masa",
                           .seleccion = 0,
                           .nodos = 3},
                      Caso{.nombre = "CatalogoConMarcaDeOrden",
                           .tipo = Tipo::Texto,
                           .contenido = kDoc,
                           .catalogo = "\xEF\xBB\xBFunidad saco = 50 kg\n",
                           .args = {"@"},
                           .nodos = 3},
                      // A catalogue refused whole says so, and why.
                      Caso{.nombre = "CatalogoQueNoEsUtf8",
                           .tipo = Tipo::Texto,
                           .contenido = kDoc,
                           .catalogo = "unidad saco = 50 kg\n# caf\xe9\n",
                           .args = {"@"},
                           .mensaje = "@CAT no se leyó: línea 2: el texto no es UTF-8 desde el "
                                      "byte 5 de la línea",
                           .nodos = 3},
                      Caso{.nombre = "CatalogoDemasiadoGrande",
                           .tipo = Tipo::Texto,
                           .contenido = kDoc,
                           .catalogo = "unidad saco = 50 kg\n" + std::string(1 << 20, '#'),
                           .args = {"@"},
                           .mensaje = "@CAT no se leyó: pesa más de 1 MiB",
                           .nodos = 3},
                      Caso{.nombre = "ErrorDeSintaxis",
                           .tipo = Tipo::Texto,
                           .contenido = kMalo,
                           .args = {"@"},
                           .mensaje = "@: " + error_de(kMalo),
                           .ilegible = true},
                      Caso{.nombre = "UnDirectorio",
                           .tipo = Tipo::Directorio,
                           .args = {"@"},
                           .mensaje = "@: Is a directory",
                           .ilegible = true},
                      Caso{.nombre = "UnaFifoNoBloquea",
                           .tipo = Tipo::Fifo,
                           .args = {"@"},
                           .mensaje = "@: no es un archivo común",
                           .ilegible = true},
                      Caso{.nombre = "UnDispositivo",
                           .args = {"/dev/zero"},
                           .mensaje = "/dev/zero: no es un archivo común",
                           .ilegible = true},
                      Caso{.nombre = "UnGigabyte",
                           .tipo = Tipo::Giga,
                           .args = {"@"},
                           .mensaje = "@: pesa más de 64 MiB",
                           .ilegible = true},
                      // Past what opens: refused at once, and the window empty.
                      Caso{.nombre = "MasDeLoQueSeAbre",
                           .tipo = Tipo::Texto,
                           .contenido = demasiados_nodos(),
                           .args = {"@"},
                           .mensaje = "@: línea 100001: más de 100000 definiciones (nodos y "
                                      "unidades), el máximo que se abre",
                           .ilegible = true},
                      Caso{.nombre = "BasuraBinaria",
                           .tipo = Tipo::Texto,
                           .contenido = kBasura,
                           .args = {"@"},
                           .mensaje = "@: " + error_de(kBasura),
                           .ilegible = true},
                      Caso{.nombre = "AvisoDelCatalogo",
                           .tipo = Tipo::Texto,
                           .contenido = kDoc,
                           .catalogo = kCat,
                           .args = {"@"},
                           .mensaje = "@CAT" + kAvisoCat,
                           .nodos = 3},
                      Caso{.nombre = "ElErrorDelDocumentoGanaAlAviso",
                           .tipo = Tipo::Texto,
                           .contenido = kMalo,
                           .catalogo = kCat,
                           .args = {"@"},
                           .mensaje = "@: " + error_de(kMalo),
                           .ilegible = true},
                      Caso{.nombre = "SorvekOpenElige",
                           .tipo = Tipo::Texto,
                           .contenido = kDoc,
                           .args = {"@"},
                           .sorvek_open = "peso",
                           .seleccion = 1,
                           .nodos = 3},
                      Caso{.nombre = "SorvekOpenEligeYElAvisoQueda",
                           .tipo = Tipo::Texto,
                           .contenido = kDoc,
                           .catalogo = kCat,
                           .args = {"@"},
                           .sorvek_open = "peso",
                           .mensaje = "@CAT" + kAvisoCat,
                           .seleccion = 1,
                           .nodos = 3},
                      Caso{.nombre = "SorvekOpenSinNodo",
                           .tipo = Tipo::Texto,
                           .contenido = kDoc,
                           .args = {"@"},
                           .sorvek_open = "pes",
                           .mensaje = "SORVEK_OPEN=pes: no hay ningún nodo así",
                           .nodos = 3},
                      Caso{.nombre = "SorvekOpenTapaElErrorDeCarga",
                           .args = {"@"},
                           .sorvek_open = "peso",
                           .mensaje = "SORVEK_OPEN=peso: no hay ningún nodo así"},
                      Caso{.nombre = "SorvekOpenVacio",
                           .tipo = Tipo::Texto,
                           .contenido = kDoc,
                           .args = {"@"},
                           .sorvek_open = "",
                           .mensaje = "SORVEK_OPEN=: no hay ningún nodo así",
                           .nodos = 3},
                      Caso{.nombre = "SorvekOpenQueNoEsUtf8NoCambiaNada",
                           .tipo = Tipo::Texto,
                           .contenido = kDoc,
                           .args = {"@"},
                           .sorvek_open = "pe\xffso",
                           .nodos = 3}),
    [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nombre); });

// With no document, the bad lines of the catalogue cost only themselves: the unit on its first
// line still arrives.
TEST_F(Arranque, ElAvisoDelCatalogoLlevaSuRuta) {
  fs::create_directories(catalogo().parent_path());
  std::ofstream(catalogo(), std::ios::binary) << kCat;
  const modelo::Modelo m = arrancar({"sorvek-app"}, nullptr);
  EXPECT_EQ(m.mensaje, catalogo().string() + kAvisoCat);
  // The catalogue's unit is seeded into the document.
  ASSERT_EQ(m.doc.unidades.size(), 1u);
  EXPECT_EQ(m.doc.unidades[0].simbolo, "saco");
}

TEST_F(Arranque, LasUnidadesDelDocumentoGananALasDelCatalogo) {
  fs::create_directories(catalogo().parent_path());
  std::ofstream(catalogo(), std::ios::binary) << "unidad saco = 50 kg\nunidad legua = 5 km\n";
  const fs::path doc = dir_ / "doc";
  std::ofstream(doc) << "unidad saco = 40 kg\nm = 2 saco\n";
  const modelo::Modelo m = arrancar({"sorvek-app", doc.string()}, nullptr);
  EXPECT_FALSE(m.mensaje);
  // Two and not three: the catalogue's "saco" is dropped because the document defines its own, and
  // "legua" is added after it.
  ASSERT_EQ(m.doc.unidades.size(), 2u);
  EXPECT_EQ(m.doc.unidades[0].expresion, "40 kg");
  EXPECT_EQ(m.doc.unidades[1].simbolo, "legua");
  // Id 0 is the node "m". The unit line before it takes no node id.
  const auto* r = m.estado.valor(0);
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ(expr::a_texto(r->value()), "2 saco");
}

TEST_F(Arranque, SorvekOpenLlevaElLienzoAlNodo) {
  // A chain of 11 is placed in 11 layers, wider than the window.
  const fs::path doc = dir_ / "ancho.sorvek";
  std::ofstream f(doc);
  f << "n0 = 1\n";
  // Each node reads the one before, from "n1 = n0 + 1" to "n10 = n9 + 1", so the ids run from 0 to
  // 10 and match the names.
  for (int i = 1; i <= 10; ++i) f << "n" << i << " = n" << i - 1 << " + 1\n";
  // This stream has a name and would stay open to the end of the test; closing it here flushes the
  // lines before they are read.
  f.close();
  const modelo::Modelo m = arrancar({"sorvek-app", doc.string()}, "n10");
  ASSERT_EQ(m.seleccion, 10u);
  const auto& n = m.doc.nodos.at(10);
  // From document to window coordinates: scale by the zoom, then add the pan.
  const float x = n.x * m.zoom + m.pan.first;
  // Shows that the check means something: at zoom 1 and without a pan the node would lie beyond
  // the 1200-wide window.
  EXPECT_GT(n.x, 1200.0f);
  EXPECT_GE(x, 0.0f);
  EXPECT_LE(x + 190.0f * m.zoom, 1200.0f);
}

TEST_F(Arranque, UnArgumentoQueNoEsUtf8GuardaSusBytes) {
  // The byte 0xE9 followed by "." is not valid UTF-8, so a path that passed through a text
  // conversion would come out different.
  const std::string crudo = (dir_ / "caf\xe9.sorvek").string();
  modelo::Modelo m = arrancar({"sorvek-app", crudo}, nullptr);
  ASSERT_TRUE(m.archivo);
  EXPECT_EQ(m.archivo->native(), crudo);
  EXPECT_EQ(m.mensaje, "archivo nuevo: se crea al guardar");
  // The first save creates the file under the very bytes given.
  m.entrada.editor.set_text("x = 1");
  m.enviar();
  m.guardar();
  // If the file is missing, the model's own message is printed as the likely reason.
  EXPECT_TRUE(fs::exists(fs::path(crudo))) << m.mensaje.value_or("");
}

TEST_F(Arranque, SinHomeNiXdgNoHayCatalogo) {
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  // With neither variable there is nowhere to look for a catalogue, and that is expected to pass
  // in silence rather than as a warning.
  const modelo::Modelo m = arrancar({"sorvek-app"}, nullptr);
  EXPECT_FALSE(m.mensaje);
  EXPECT_TRUE(m.doc.nodos.empty());
}

// Builds its model from a parsed script instead of `arrancar`, so it needs neither the fixture's
// directory nor its environment.
TEST(Sorvek, LasCuatroLlamadas) {
  EXPECT_EQ(Sorvek::window_title(), "sorvek · el lienzo computacional");
  EXPECT_EQ(Sorvek::window_size(), (std::pair{1200.0, 800.0}));
  auto d = store::guion::parsear("a = 1\n");
  ASSERT_TRUE(d);
  modelo::Modelo m = modelo::Modelo::nuevo(std::move(*d), std::nullopt);
  const auto h = mirvane::runtime::Handle<modelo::Msg>::detached();
  // update applies the message.
  m = Sorvek::update(std::move(m), modelo::msg::Seleccionar{0}, h);
  EXPECT_EQ(m.seleccion, 0u);
  // on_key is the key map: Escape at the root clears the selection.
  mirvane::input::KeyEvent esc;
  esc.key = mirvane::input::NamedKey::Escape;
  const auto msg = Sorvek::on_key(m, esc);
  // A key may map to no message, so this must stop the test before the dereference below.
  ASSERT_TRUE(msg);
  EXPECT_TRUE(std::holds_alternative<modelo::msg::Deseleccionar>(*msg));
  // view is the root view: its status line holds the hint.
  const auto v = Sorvek::view(m);
  // Fatal on purpose: the next line indexes the third child.
  ASSERT_EQ(v.fields.children.size(), 3u);
  EXPECT_EQ(v.fields.children[2].fields.text->text, std::string(vista::AYUDA));
}

}  // namespace
}  // namespace sorvek::app_mirvane::app
