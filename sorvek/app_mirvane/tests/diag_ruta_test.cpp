// Against the real report path; CTest serialises these with a resource lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sorvek/app_mirvane/diag.hpp"

namespace sorvek::app_mirvane::diag {
namespace {

TEST(VolcarRuta, SoloAnexaMientrasElArchivoExiste) {
  const std::filesystem::path p = kRuta;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(p, ec))) {
    GTEST_SKIP() << "the report file is in use";
  }
  modelo::Modelo m;
  volcar(m);
  EXPECT_FALSE(std::filesystem::exists(p));
  std::ofstream(p).close();
  volcar(m);
  EXPECT_EQ(std::filesystem::file_size(p), informe(m).size());
  // Every command line appends one.
  m.entrada.editor.set_text("x = 1");
  m.enviar();
  EXPECT_EQ(std::filesystem::file_size(p), informe(modelo::Modelo{}).size() + informe(m).size());
  std::filesystem::remove(p);
}

}  // namespace
}  // namespace sorvek::app_mirvane::diag
