/*
 * Checks the text report built from a model and the rules for appending it to a file on disk. The
 * report tests compare informe's whole output with a literal string, so any change of spacing or
 * wording fails them. The file tests hand detail::volcar_en a path in a fresh directory and then
 * look at what is there. A regular file that already exists, belongs to this user and is readable
 * by nobody else gets the report; the other cases must stay as they were.
 */
#include "sorvek/app_mirvane/diag.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sorvek/app_mirvane/diag_p.hpp"

namespace sorvek::app_mirvane::diag {
namespace {

using core::doc::cuerpo::Constante;
using core::doc::cuerpo::Deslizador;
using expr::Magnitud;
using expr::Valor;

modelo::Modelo muestra() {
  core::doc::DocSorvek d;
  // Set before each insertion to choose the ids: the constant gets 1, the expression 12 and the
  // slider, which follows it, 13. This puts ids of one and two digits in the report's id column.
  d.siguiente = 1;
  d.agregar(Constante{Valor::numero(Magnitud::entero(7))});
  (void)d.nombrar(1, "ancho_de_la_caja_grande");
  d.siguiente = 12;
  // Nothing in the document is called q, so this node yields the error line and the free pin.
  d.expresion("q + 1");
  const auto n = [](double x) { return Valor::numero(Magnitud::flotante(x)); };
  d.agregar(Deslizador{n(0), n(10), n(0.1), n(5)});
  modelo::Modelo m = modelo::Modelo::nuevo(d, std::nullopt);
  return m;
}

// The label column is 14 characters and a space: "q + 1" gets 10 spaces after it, while the
// 23-character name is printed whole and pushes its row right. The integer 7 reads as exacto, the
// floating 5 as aprox.
TEST(Informe, Dorado) {
  const std::string esperado =
      "\n── sorvek · paso 0 · 3 nodos · 0 cables · 3 evaluaciones de nodo acumuladas\n"
      "  #1   ancho_de_la_caja_grande cte      vista=numero   7  [exacto·un número sin unidad]\n"
      "  #12  q + 1          expr     vista=error    ERROR falta conectar \"q\"  pines libres: q\n"
      "  #13  5              perilla  vista=perilla  5  [aprox·un número sin unidad]\n";
  EXPECT_EQ(informe(muestra()), esperado);
}

// Assigning doc directly skips Modelo::nuevo, so nothing has been evaluated. The label has 4
// characters but 6 bytes in UTF-8: 11 spaces follow it, where padding by bytes would leave 9.
TEST(Informe, SinEvaluarYRellenoPorCaracteres) {
  core::doc::DocSorvek d;
  d.expresion("añoñ");
  modelo::Modelo m;
  m.doc = d;
  EXPECT_EQ(informe(m),
            "\n── sorvek · paso 0 · 1 nodos · 0 cables · 0 evaluaciones de nodo acumuladas\n"
            "  #0   añoñ           expr     vista=numero   sin evaluar  pines libres: añoñ\n");
}

class Volcar : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart; a directory left by an earlier process
    // with the same id is cleared first.
    dir_ = std::filesystem::temp_directory_path() /
           ("sorvek-diag-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Gives an empty string when the file cannot be opened.
  static std::string leer(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
};

TEST_F(Volcar, SinArchivoNadaSeCrea) {
  const auto p = dir_ / "diag";
  detail::volcar_en(p.c_str(), muestra());
  EXPECT_FALSE(std::filesystem::exists(p));
}

TEST_F(Volcar, AnexaAlArchivoQueExiste) {
  const auto p = dir_ / "diag";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // report is appended.
  std::ofstream(p) << "antes";
  ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
  const auto m = muestra();
  detail::volcar_en(p.c_str(), m);
  detail::volcar_en(p.c_str(), m);
  EXPECT_EQ(leer(p), "antes" + informe(m) + informe(m));
}

// The report shows the document's values: a file group or others can read
// (as the usual umask makes it) gets nothing; one only this user can read
// gets it, whatever else its bits say.
TEST_F(Volcar, SoloUnArchivoQueNadieMasLee) {
  const struct {
    mode_t modo;
    bool anexa;
  } casos[] = {{0644, false}, {0640, false}, {0604, false}, {0666, false},
               {0600, true},  {0200, true},  {0620, true},  {0602, true}};
  const auto m = muestra();
  for (const auto& c : casos) {
    const auto p = dir_ / "diag";
    std::filesystem::remove(p);
    std::ofstream(p) << "antes";
    // Set explicitly, since the umask would alter a mode given at creation. It returns to 0600
    // before leer, because 0200 denies reading even to the owner.
    ASSERT_EQ(::chmod(p.c_str(), c.modo), 0);
    detail::volcar_en(p.c_str(), m);
    ::chmod(p.c_str(), 0600);
    EXPECT_EQ(leer(p), c.anexa ? "antes" + informe(m) : "antes") << std::oct << c.modo;
  }
}

TEST_F(Volcar, NoSigueEnlaces) {
  const auto destino = dir_ / "bashrc";
  std::ofstream(destino) << "x";
  const auto p = dir_ / "diag";
  std::filesystem::create_symlink(destino, p);
  detail::volcar_en(p.c_str(), muestra());
  EXPECT_EQ(leer(destino), "x");
}

TEST_F(Volcar, UnFifoNoBloquea) {
  const auto p = dir_ / "diag";
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  detail::volcar_en(p.c_str(), muestra());  // returns at once: no reader
  // With a reader waiting, still nothing is written: it is no regular file.
  const int r = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(r, 0);
  detail::volcar_en(p.c_str(), muestra());
  char c = 0;
  // An empty pipe gives 0 with no writer and -1 while one holds it open; 1 would mean a byte was
  // written.
  EXPECT_LE(::read(r, &c, 1), 0);
  ::close(r);
}

// A file of another user placed under the name (any user may create one in
// /tmp) gets nothing. Only root can give a file away, so only root checks.
TEST_F(Volcar, UnArchivoAjenoNoSeToca) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
  const auto p = dir_ / "diag";
  std::ofstream(p) << "ajeno";
  ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  ::chmod(p.c_str(), 0666);
  detail::volcar_en(p.c_str(), muestra());
  EXPECT_EQ(leer(p), "ajeno");
}

TEST_F(Volcar, UnDirectorioNoSeToca) {
  const auto p = dir_ / "diag";
  std::filesystem::create_directory(p);
  detail::volcar_en(p.c_str(), muestra());
  EXPECT_TRUE(std::filesystem::is_empty(p));
}

}  // namespace
}  // namespace sorvek::app_mirvane::diag
