/*
 * Runs leer() against real files in a temporary directory, made and removed around each test. The
 * cases cover exact bytes, refusals with their messages, and the size limit on both sides of its
 * edge.
 */
#include "platform/archivo/archivo.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform::archivo {
namespace {

namespace fs = std::filesystem;

class Leer : public ::testing::Test {
 protected:
  void SetUp() override {
    char plantilla[] = "/tmp/archivo-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable array, and dir_ can be
    // set only afterwards.
    ASSERT_NE(::mkdtemp(plantilla), nullptr);
    dir_ = plantilla;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path escribir(const std::string& nombre, const std::string& bytes) {
    const fs::path p = dir_ / nombre;
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // its path is handed to leer().
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

TEST_F(Leer, UnArchivoComunDaSusBytesTalCual) {
  // The explicit length keeps the embedded NUL, which would otherwise end the string.
  const std::string bytes("a = 1\n\0\xff\xfe fin", 14);
  auto r = leer(escribir("doc.sorvek", bytes));
  ASSERT_TRUE(r) << r.error().texto();
  EXPECT_EQ(*r, bytes);
  auto vacio = leer(escribir("vacio", ""));
  ASSERT_TRUE(vacio);
  EXPECT_EQ(*vacio, "");
}

TEST_F(Leer, LoQueNoSePuedeLeerDaElTextoDelSistemaOElPropio) {
  struct Caso {
    fs::path ruta;
    ErrorLectura error;
    std::string texto;
  };
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const Caso casos[] = {
      {dir_ / "no-existe", {falla::Sistema{ENOENT}}, "No such file or directory"},
      {dir_, {falla::Sistema{EISDIR}}, "Is a directory"},
      // Without a writer an ordinary open would wait for one forever.
      {dir_ / "fifo", {falla::NoRegular{}}, "no es un archivo común"},
      {"/dev/zero", {falla::NoRegular{}}, "no es un archivo común"},
  };
  for (const Caso& c : casos) {
    auto r = leer(c.ruta);
    ASSERT_FALSE(r) << c.ruta;
    EXPECT_EQ(r.error(), c.error) << c.ruta;
    EXPECT_EQ(r.error().texto(), c.texto) << c.ruta;
  }
}

TEST_F(Leer, MasAllaDelLimiteNoSeLee) {
  // The limit is inclusive: 100 bytes pass with a limit of 100, and 101 do not.
  EXPECT_TRUE(leer(escribir("justo", std::string(100, 'x')), 100));
  auto r = leer(escribir("grande", std::string(101, 'x')), 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (ErrorLectura{falla::Grande{100}}));
  // The message names the limit, not the file's size. Whole multiples of 2^20 are shown in MiB, so
  // 64 << 20 reads as 64 MiB while 100 stays in bytes.
  EXPECT_EQ(r.error().texto(), "pesa más de 100 bytes");
  EXPECT_EQ((ErrorLectura{falla::Grande{kLimite}}).texto(), "pesa más de 64 MiB");
  // A sparse gigabyte: refused from its size, before any byte is read.
  const fs::path g = dir_ / "giga";
  std::ofstream(g).close();
  // Growing an empty file sets its size without writing data.
  fs::resize_file(g, std::uintmax_t{1} << 30);
  auto giga = leer(g);
  ASSERT_FALSE(giga);
  EXPECT_EQ(giga.error(), (ErrorLectura{falla::Grande{kLimite}}));
}

}  // namespace
}  // namespace platform::archivo
